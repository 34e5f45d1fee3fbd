#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// How much larger than designed the user wants text: the theme's type sizes are multiplied by
// `factor`. It comes from the platform's own text size (Dynamic Type on iOS through Qt's theme
// font; the desktop's font size elsewhere), follows it while the app runs, and stays within
// 0.8-2.0. NARVEX_TEXT_SCALE (a number) fixes it instead.
class TextScale : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qreal factor READ factor NOTIFY factorChanged FINAL)

public:
    explicit TextScale(QObject* parent = nullptr);

    qreal factor() const { return m_factor; }

    static constexpr qreal kMinimum = 0.8;
    static constexpr qreal kMaximum = 2.0;

signals:
    void factorChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update();

    qreal m_factor = 1.0;
    qreal m_referencePointSize = 0;
    bool m_fixed = false;
};
