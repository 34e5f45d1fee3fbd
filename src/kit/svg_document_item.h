#pragma once

#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>

class QSvgRenderer;

// An SVG document given as text, drawn scaled to fit the item with its aspect ratio kept and
// clipped to rounded corners. A document that cannot be parsed draws nothing.
class SvgDocumentItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(SvgDocument)
    Q_PROPERTY(QString svg READ svg WRITE setSvg NOTIFY svgChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    explicit SvgDocumentItem(QQuickItem* parent = nullptr);
    ~SvgDocumentItem() override;

    QString svg() const { return _svg; }
    void setSvg(const QString& svg);
    qreal radius() const { return _radius; }
    void setRadius(qreal radius);

    void paint(QPainter* painter) override;

signals:
    void svgChanged();
    void radiusChanged();

private:
    QString _svg;
    qreal _radius = 0;
    std::unique_ptr<QSvgRenderer> _renderer;
};
