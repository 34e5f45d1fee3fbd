#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Lines of equal length for wrapped text. Chinese breaks between any two characters, so large
// text on a narrow phone easily leaves one character alone on its last line ("控制" / "台"):
// `width` gives the narrowest width at which the text takes no more lines than at `width`
// itself, so the lines come out of about equal length. Laid out as Qt Quick's Text lays out
// wrapped text (Text.Wrap, design metrics), so the lines are the ones Text draws.
class LineBalance : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE qreal width(const QString& text, const QFont& font, qreal width) const;

    // The number of lines `text` takes at `width`, and the widest of them.
    static int lines(const QString& text, const QFont& font, qreal width, qreal* widest = nullptr);
};
