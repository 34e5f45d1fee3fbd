#include "icon_item.h"

#include "kit/icon_font.h"

#include <QPainter>

IconItem::IconItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void IconItem::setIcon(const QString& icon) {
    if (icon == m_icon)
        return;
    m_icon = icon;
    // Made here, on the GUI thread: painting may run on the render thread.
    m_outline = kit::iconOutline(icon);
    update();
    emit iconChanged();
}

void IconItem::setSize(int size) {
    if (size == m_size)
        return;
    m_size = size;
    setImplicitSize(size, size);
    update();
    emit sizeChanged();
}

void IconItem::setColor(const QColor& color) {
    if (color == m_color)
        return;
    m_color = color;
    update();
    emit colorChanged();
}

void IconItem::paint(QPainter* painter) {
    if (m_outline.isEmpty() || m_size <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate((width() - m_size) / 2, (height() - m_size) / 2);
    painter->scale(m_size, m_size);
    painter->fillPath(m_outline, m_color);
}
