/*
 * Ties one video URL and its offset to a measurement id and converts the three to and from a
 * stream record. The record starts with a format version and carries no field names, so writing
 * and reading must keep the same fields, order and integer widths.
 */
#include "videomapping.h"

#include "storable.h"

#include <QFileInfo>

VideoMapping::VideoMapping(QObject *parent, quint64 measurementId, const QUrl &videoFile)
    : QObject(parent), m_videoUrl(videoFile), m_measurementId(measurementId)
{
}

QString VideoMapping::getVideoFileName() const
{
    // A remote or empty URL gives an empty name.
    if (!m_videoUrl.isLocalFile())
        return QString();
    return QFileInfo(m_videoUrl.toLocalFile()).fileName();
}

void VideoMapping::setOffset(int offset)
{
    m_offset = offset;
    emit offsetChanged();
    emit persistenChanged();
}

void VideoMapping::writeToStream(QDataStream &stream) const
{
    Storable::writeFormatVersion(stream);
    stream << qint64(m_measurementId) << m_videoUrl << qint32(m_offset);
}

VideoMapping *VideoMapping::readFromStream(QDataStream &stream)
{
    // The version is read and not used: no field of the record depends on it.
    qint64 version = 0;
    qint64 measurementId = 0;
    QUrl url;
    qint32 offset = 0;
    if (!Storable::readFields(stream, version, measurementId, url, offset))
        return nullptr;
    auto *mapping = new VideoMapping(nullptr, quint64(measurementId), url);
    // Set on the member rather than through setOffset, so loading emits no signals and asks for no
    // save.
    mapping->m_offset = offset;
    return mapping;
}
