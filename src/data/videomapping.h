#pragma once

#include <QDataStream>
#include <QObject>
#include <QUrl>

// Links one video file to a measurement with the offset between video and
// data (video position = plot time in milliseconds + offset). Stored inside
// the measurement's file, not in a file of its own.
class VideoMapping : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString videoFileName READ getVideoFileName NOTIFY videoFileNameChanged)
    Q_PROPERTY(QUrl videoUrl READ getVideoUrl NOTIFY videoUrlChanged)
    Q_PROPERTY(int offset READ getOffset WRITE setOffset NOTIFY offsetChanged)
public:
    VideoMapping(QObject *parent = nullptr, quint64 measurementId = 0, const QUrl &videoFile = QUrl());

    QString getVideoFileName() const;
    Q_INVOKABLE QUrl getVideoUrl() const { return m_videoUrl; }
    int getOffset() const { return m_offset; }
    // Stores without comparing and always asks for the measurement to be saved.
    void setOffset(int offset);
    quint64 getMeasurementId() const { return m_measurementId; }

    // The record embedded in the measurement file.
    void writeToStream(QDataStream &stream) const;
    // A new mapping (no parent) read from the stream, or null when the stream failed.
    static VideoMapping *readFromStream(QDataStream &stream);

signals:
    void videoUrlChanged();
    void videoFileNameChanged();
    void offsetChanged();
    // So spelt: the measurement connects to it by this name.
    void persistenChanged();

private:
    QUrl m_videoUrl;
    int m_offset = 0;
    quint64 m_measurementId = 0;
};
