#include "kit/svg_document_item.h"

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

SvgDocumentItem::SvgDocumentItem(QQuickItem* parent)
    : QQuickPaintedItem(parent), _renderer(std::make_unique<QSvgRenderer>()) {
    setAntialiasing(true);
}

SvgDocumentItem::~SvgDocumentItem() = default;

void SvgDocumentItem::setSvg(const QString& svg) {
    if (svg == _svg)
        return;
    _svg = svg;
    _renderer->load(svg.toUtf8());
    emit svgChanged();
    update();
}

void SvgDocumentItem::setRadius(qreal radius) {
    if (qFuzzyCompare(radius, _radius))
        return;
    _radius = radius;
    emit radiusChanged();
    update();
}

void SvgDocumentItem::paint(QPainter* painter) {
    if (!_renderer->isValid())
        return;
    QSizeF size = _renderer->defaultSize();
    if (size.isEmpty())
        size = _renderer->viewBoxF().size();
    if (size.isEmpty())
        size = QSizeF(width(), height());
    size.scale(width(), height(), Qt::KeepAspectRatio);
    const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(),
                        size.height());
    painter->setRenderHint(QPainter::Antialiasing);
    if (_radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(target, _radius, _radius);
        painter->setClipPath(clip);
    }
    _renderer->render(painter, target);
}
