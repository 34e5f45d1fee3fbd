#include "kit/svg_document_item.h"

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QXmlStreamReader>

namespace {
// Whether a document draws from its own text alone. Qt 6.4's renderer follows an <image>'s
// xlink:href to a local file (or a resource) and draws what it finds there: a document from
// elsewhere could show the user a picture of the app's own files. Only references inside the
// document ("#id") and inline bitmaps ("data:") are allowed, and no external entity or
// stylesheet.
bool selfContained(const QString& svg) {
    QXmlStreamReader reader(svg);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD) {
            for (const QXmlStreamEntityDeclaration& entity : reader.entityDeclarations()) {
                if (!entity.systemId().isEmpty() || !entity.publicId().isEmpty())
                    return false;
            }
        }
        // A stylesheet instruction makes the renderer read a CSS file from wherever it names.
        if (token == QXmlStreamReader::ProcessingInstruction &&
            reader.processingInstructionTarget() == QLatin1String("xml-stylesheet"))
            return false;
        if (token != QXmlStreamReader::StartElement)
            continue;
        for (const QXmlStreamAttribute& attribute : reader.attributes()) {
            if (attribute.name() != QLatin1String("href"))
                continue;
            // Inline data may not be an SVG: that one would be drawn by the same rules, unchecked.
            const QStringView target = attribute.value().trimmed();
            const bool inlineBitmap =
                target.startsWith(QLatin1String("data:"), Qt::CaseInsensitive) &&
                !target.left(32).contains(QLatin1String("svg"), Qt::CaseInsensitive);
            if (!target.startsWith(QLatin1Char('#')) && !inlineBitmap)
                return false;
        }
    }
    return !reader.hasError();
}
} // namespace

SvgDocumentItem::SvgDocumentItem(QQuickItem* parent)
    : QQuickPaintedItem(parent), m_renderer(std::make_unique<QSvgRenderer>()) {
    setAntialiasing(true);
}

SvgDocumentItem::~SvgDocumentItem() = default;

void SvgDocumentItem::setSvg(const QString& svg) {
    if (svg == m_svg)
        return;
    m_svg = svg;
    if (selfContained(svg))
        m_renderer->load(svg.toUtf8());
    else
        m_renderer = std::make_unique<QSvgRenderer>(); // draws nothing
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
