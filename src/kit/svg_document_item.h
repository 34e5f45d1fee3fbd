#pragma once

#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>

class QSvgRenderer;

// An SVG document given as text, drawn scaled to fit the item with its aspect ratio kept and
// clipped to rounded corners. A document that cannot be parsed, or that refers to anything outside
// itself (a file, a resource, an address), draws nothing.
class SvgDocumentItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(SvgDocument)
    Q_PROPERTY(QString svg READ svg WRITE setSvg NOTIFY svgChanged FINAL)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged FINAL)

public:
    explicit SvgDocumentItem(QQuickItem* parent = nullptr);
    ~SvgDocumentItem() override;

    QString svg() const { return m_svg; }
    void setSvg(const QString& svg);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

    void paint(QPainter* painter) override;

signals:
    void svgChanged();
    void radiusChanged();

private:
    QString m_svg;
    qreal m_radius = 0;
    std::unique_ptr<QSvgRenderer> m_renderer;
};
