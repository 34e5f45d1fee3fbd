#include "icon_item.h"

#include "kit/icon_font.h"

#include <QPainter>
#include <QPainterPath>

IconItem::IconItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void IconItem::setIcon(const QString& icon) {
    if (icon == m_icon)
        return;
    m_icon = icon;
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
    const QRawFont& font = kit::iconFont();
    if (!font.isValid() || m_icon.isEmpty() || m_size <= 0)
        return;
    const QList<quint32> glyphs = font.glyphIndexesForString(m_icon);
    if (glyphs.isEmpty() || glyphs.first() == 0)
        return;
    // The font's glyphs fill its em square, the baseline at the ascent: the square is the icon.
    const qreal scale = m_size / font.pixelSize();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate((width() - m_size) / 2, (height() - m_size) / 2 + font.ascent() * scale);
    painter->scale(scale, scale);
    painter->fillPath(font.pathForGlyph(glyphs.first()), m_color);
}
