#include "kit/progress_arc.h"

#include <QPainter>
#include <QPen>

ProgressArc::ProgressArc(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void ProgressArc::setColor(const QColor& color) {
    if (color == m_color)
        return;
    m_color = color;
    emit colorChanged();
    update();
}

void ProgressArc::setStrokeWidth(qreal width) {
    if (qFuzzyCompare(width, m_strokeWidth))
        return;
    m_strokeWidth = width;
    emit strokeWidthChanged();
    update();
}

void ProgressArc::paint(QPainter* painter) {
    const qreal inset = m_strokeWidth / 2;
    const QRectF ring = QRectF(0, 0, width(), height()).adjusted(inset, inset, -inset, -inset);
    if (ring.width() <= 0 || ring.height() <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    // A faint full track under the moving arc, as platform indicators draw it.
    QColor track = m_color;
    track.setAlphaF(m_color.alphaF() * 0.25);
    painter->setPen(QPen(track, m_strokeWidth));
    painter->drawEllipse(ring);
    QPen arc(m_color, m_strokeWidth);
    arc.setCapStyle(Qt::RoundCap);
    painter->setPen(arc);
    // Angles in sixteenths of a degree, counter-clockwise from three o'clock.
    painter->drawArc(ring, 90 * 16, -270 * 16);
}
