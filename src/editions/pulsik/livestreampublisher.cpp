#include "livestreampublisher.h"

#include "korvanhelper.h"
#include "livepublishworker.h"
#include "logcategories.h"
#include "measurement.h"
#include "mqttconnection.h"
#include "timescale.h"

#include <QCoreApplication>

#include <mutex>

namespace {

// Calls go to the worker's thread through Qt's event queue, which orders the post before the call;
// its lock is invisible to the race checker, so this one states the same order in its terms: taken
// around the post, and by the call before it reads what it carries. The track lease does not make it
// redundant: the start carries the lease itself (a copy made here, read there), and the lease orders
// only what is read through it once the worker holds it; the stop carries nothing, but its order is
// what puts this thread's last uses of the worker before the worker's deletion in its own thread.
std::mutex &publisherHandOverLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

LiveStreamPublisher::LiveStreamPublisher(QObject *parent) : QObject(parent)
{
    m_thread.setObjectName(QStringLiteral("liveStreamPublisherThread"));
    m_worker = new LivePublishWorker;
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &LivePublishWorker::status, this, &LiveStreamPublisher::onStatus);
    connect(m_worker, &LivePublishWorker::stopped, this, &LiveStreamPublisher::streamStopped);
    m_thread.start();
}

LiveStreamPublisher::~LiveStreamPublisher()
{
    // The worker closes its connection as it goes, in its own thread.
    m_thread.quit();
    m_thread.wait();
}

QString LiveStreamPublisher::brokerAddress() const
{
    return KorvanHelper::instance()->getSetting(QStringLiteral("Network/MQTTBroker")).toString().trimmed();
}

void LiveStreamPublisher::setCurrentMeasurement(Measurement *measurement)
{
    m_measurement = measurement;
}

bool LiveStreamPublisher::startStream()
{
    if (m_streaming)
        return true;
    QString host, error;
    int port = 0;
    if (!isConfigured()) {
        setError(tr("No MQTT broker is set: the live data is not published. Set one under Settings, "
                    "\"MQTT Broker\"."));
        return false;
    }
    if (!MqttConnection::parseAddress(brokerAddress(), &host, &port, &error)) {
        setError(error);
        return false;
    }
    if (!m_measurement) {
        setError(tr("No measurement to publish."));
        return false;
    }
    bool ok = false;
    int period = KorvanHelper::instance()->getSetting(QStringLiteral("Network/MQTTrate")).toInt(&ok);
    if (!ok || period <= 0)
        period = 100;
    m_streaming = true;
    setError(QString());
    const int scaled = TimeScale::scaled(period);
    // The worker reads the tracks only through this lease; a release of the measurement's data
    // withdraws it and stops the stream here.
    const QPointer<LiveStreamPublisher> self(this);
    const quint64 stream = ++m_streamId;
    auto lease = std::make_shared<TrackLease>(m_measurement->leaseTracks(0, [self, stream] {
        if (QCoreApplication *application = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                application,
                [self, stream] {
                    if (LiveStreamPublisher *publisher = self.data())
                        publisher->stopWithdrawnStream(stream);
                },
                Qt::QueuedConnection);
        }
    }));
    const quint64 measurementId = m_measurement->getId();
    std::lock_guard<std::mutex> made(publisherHandOverLock());
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, lease, measurementId, host, port, scaled] {
            std::unique_lock<std::mutex> read(publisherHandOverLock());
            const QString copiedHost = host;
            LivePublishWorker *const target = worker;
            const std::shared_ptr<TrackLease> held = lease;
            const quint64 id = measurementId;
            const int copiedPort = port;
            const int period = scaled;
            read.unlock();
            target->start(held, id, copiedHost, copiedPort, period);
        },
        Qt::QueuedConnection);
    emit streamingChanged();
    return true;
}

void LiveStreamPublisher::stopStream()
{
    if (!m_streaming)
        return;
    m_streaming = false;
    std::lock_guard<std::mutex> made(publisherHandOverLock());
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker] {
            std::unique_lock<std::mutex> read(publisherHandOverLock());
            LivePublishWorker *const target = worker;
            read.unlock();
            target->stop();
        },
        Qt::QueuedConnection);
    emit streamingChanged();
}

void LiveStreamPublisher::stopWithdrawnStream(quint64 stream)
{
    // Stopped meanwhile, or started afresh since: not the stream whose data went.
    if (!m_streaming || stream != m_streamId)
        return;
    stopStream();
    setError(LivePublishWorker::withdrawnMessage());
}

void LiveStreamPublisher::reloadSettings()
{
    emit settingsChanged();
}

void LiveStreamPublisher::onStatus(bool connected, quint64 acknowledged, const QString &error)
{
    m_connected = connected;
    m_acknowledged = acknowledged;
    if (!error.isEmpty() && error != m_error)
        qCWarning(lcData).noquote() << "Live stream publisher: " + error;
    m_error = error;
    emit statusChanged();
}

void LiveStreamPublisher::setError(const QString &error)
{
    m_error = error;
    emit statusChanged();
}
