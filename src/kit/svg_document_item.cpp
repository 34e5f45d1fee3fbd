#include "kit/svg_document_item.h"

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

SvgDocumentItem::SvgDocumentItem(QQuickItem* parent)
    : QQuickPaintedItem(parent), m_renderer(std::make_unique<QSvgRenderer>()) {
    setAntialiasing(true);
}

SvgDocumentItem::~SvgDocumentItem() = default;

void SvgDocumentItem::setSvg(const QString& svg) {
    if (svg == m_svg)
        return;
    m_svg = svg;
    m_renderer->load(svg.toUtf8());
    emit svgChanged();
    update();
}

void SvgDocumentItem::setRadius(qreal radius) {
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    emit radiusChanged();
    update();
}

void SvgDocumentItem::paint(QPainter* painter) {
    if (!m_renderer->isValid())
        return;
    QSizeF size = m_renderer->defaultSize();
    if (size.isEmpty())
        size = m_renderer->viewBoxF().size();
    if (size.isEmpty())
        size = QSizeF(width(), height());
    size.scale(width(), height(), Qt::KeepAspectRatio);
    const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(),
                        size.height());
    painter->setRenderHint(QPainter::Antialiasing);
    if (m_radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(target, m_radius, m_radius);
        painter->setClipPath(clip);
    }
    m_renderer->render(painter, target);
}

#include "moc_svg_document_item.cpp"
