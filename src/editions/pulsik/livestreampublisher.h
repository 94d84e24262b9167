#pragma once

#include <QObject>
#include <QPointer>
#include <QThread>

class LivePublishWorker;
class Measurement;

// Passes a live measurement on to an MQTT broker: while the stream runs, the samples new since the
// last period go out every "Network/MQTTrate" ms to the broker named in "Network/MQTTBroker". That
// setting is empty by default: then nothing is sent and `configured` says so. The network work runs
// in a thread of its own; this object, made for the screens, lives in the GUI thread.
class LiveStreamPublisher : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool configured READ isConfigured NOTIFY settingsChanged)
    Q_PROPERTY(QString brokerAddress READ brokerAddress NOTIFY settingsChanged)
    Q_PROPERTY(bool streaming READ isStreaming NOTIFY streamingChanged)
    Q_PROPERTY(bool connected READ isConnected NOTIFY statusChanged)
    Q_PROPERTY(quint64 acknowledgedMessages READ acknowledgedMessages NOTIFY statusChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY statusChanged)
public:
    explicit LiveStreamPublisher(QObject *parent = nullptr);
    ~LiveStreamPublisher() override;

    bool isConfigured() const { return !brokerAddress().isEmpty(); }
    QString brokerAddress() const;
    bool isStreaming() const { return m_streaming; }
    bool isConnected() const { return m_connected; }
    quint64 acknowledgedMessages() const { return m_acknowledged; }
    QString lastError() const { return m_error; }
    Measurement *currentMeasurement() const { return m_measurement.data(); }

public slots:
    void setCurrentMeasurement(Measurement *measurement);
    // False (with lastError) when no broker is set, its address is not valid or no measurement is set.
    bool startStream();
    void stopStream();
    // The settings dialog changed the broker address.
    void reloadSettings();

signals:
    void settingsChanged();
    void streamingChanged();
    void statusChanged();
    // The stream ended and the connection is closed.
    void streamStopped();

private:
    void onStatus(bool connected, quint64 acknowledged, const QString &error);
    void setError(const QString &error);
    void stopWithdrawnStream(quint64 stream);

    QThread m_thread;
    LivePublishWorker *m_worker = nullptr;
    QPointer<Measurement> m_measurement;
    bool m_streaming = false;
    quint64 m_streamId = 0; // tells a withdrawal of this stream's lease from one of an earlier stream
    bool m_connected = false;
    quint64 m_acknowledged = 0;
    QString m_error;
};
