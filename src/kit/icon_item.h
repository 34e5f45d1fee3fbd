#pragma once

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One glyph of the bundled icon font (kit/icon_font.h), in a `size` × `size` square centred in
// the item, in `color`. Every use gives the size and the colour from the theme, which is QML's
// (not required properties: a delegate holding a required property loses its model roles).
// Screen readers pass over it: an icon says nothing the control that holds it does not say.
class IconItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(Icon)
    // The glyph, one of Icons.qml's names.
    Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY iconChanged FINAL)
    Q_PROPERTY(int size READ size WRITE setSize NOTIFY sizeChanged FINAL)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged FINAL)

public:
    explicit IconItem(QQuickItem* parent = nullptr);

    QString icon() const { return m_icon; }
    void setIcon(const QString& icon);
    int size() const { return m_size; }
    void setSize(int size);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    void paint(QPainter* painter) override;

signals:
    void iconChanged();
    void sizeChanged();
    void colorChanged();

private:
    QString m_icon;
    int m_size = 0;
    QColor m_color;
    QPainterPath m_outline;
};
