#include "imageitem.h"

#include <QPainter>

ImageItem::ImageItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    m_image = QImage(QStringLiteral(":/qml/images/imagelogo_100.png"));
}

void ImageItem::setImage(const QImage &image)
{
    m_image = image;
    emit imageChanged();
    update();
}

QRect ImageItem::placement(const QSize &imageSize, const QRectF &bounds)
{
    const int height = int(bounds.height());
    if (height <= 0 || imageSize.isEmpty())
        return QRect();
    const QSize scaled = imageSize.scaled(QSize(INT_MAX, height), Qt::KeepAspectRatio);
    // Centred to the pixel (a height that fills the item starts at its top,
    // not one row below); too wide or too tall: start at the edge and cut off
    // the far side.
    const QPointF corner = bounds.center() - QPointF(scaled.width() / 2.0, scaled.height() / 2.0);
    return QRect(QPoint(qMax(0, int(corner.x())), qMax(0, int(corner.y()))), scaled);
}

void ImageItem::paint(QPainter *painter)
{
    const QRect target = placement(m_image.size(), boundingRect());
    if (target.isEmpty())
        return;
    painter->drawImage(target.topLeft(),
                       m_image.scaled(target.size(), Qt::KeepAspectRatio, Qt::FastTransformation));
}
