#pragma once

#include <QImage>
#include <QQuickPaintedItem>

// Paints an image that native code made, scaled to the item's height with its
// aspect kept and centred; an image wider than the item starts at its left
// edge. Shows the logo until an image is assigned.
class ImageItem : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)
public:
    explicit ImageItem(QQuickItem *parent = nullptr);

    QImage image() const { return m_image; }
    Q_INVOKABLE void setImage(const QImage &image);

    void paint(QPainter *painter) override;
    // Where paint puts the scaled image inside the given bounds.
    static QRect placement(const QSize &imageSize, const QRectF &bounds);

signals:
    void imageChanged();

private:
    QImage m_image;
};
