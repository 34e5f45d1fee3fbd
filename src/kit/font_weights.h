#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The weight to ask of a family for text of a given weight. Where the family has no face of that
// weight Qt draws the nearest one (Debian's Noto Sans CJK comes in Regular and Bold only: medium
// text is drawn in Regular), and asking for that face's own weight draws the same text while it
// shares the font engine of the other text of that weight; each weight asked for makes an engine
// of its own (the face's metrics, a shaping plan, its own glyph cache). A weight from Bold up
// that only lighter faces have is kept: Qt emboldens the lighter face for it.
class FontWeights : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE int drawn(const QString& family, int weight) const;
};
