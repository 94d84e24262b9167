#pragma once

// A Mosquitto broker on loopback for the tests of the live stream publisher: its own configuration
// (a free port on 127.0.0.1, anonymous clients, no persistence) in a temporary folder, started and
// stopped by the test. MqttSubscriber listens on it and decodes what the publisher sends, written
// from the payload's description, not with the publisher's code.
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <mosquitto.h>

#include <cstring>
#include <mutex>

class MqttBroker
{
public:
    MqttBroker() = default;
    ~MqttBroker() { stop(); }

    // Starts the broker on a free loopback port and waits until it accepts connections.
    bool start()
    {
        const QString program =
            QStandardPaths::findExecutable(QStringLiteral("mosquitto"), {"/usr/sbin", "/usr/bin"});
        if (program.isEmpty() || !m_dir.isValid())
            return false;
        if (m_port == 0) {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0))
                return false;
            m_port = probe.serverPort();
        }
        QFile config(m_dir.filePath(QStringLiteral("mosquitto.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        config.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous %2\npersistence false\n"
                                    "log_dest stderr\nlog_type error\n")
                         .arg(m_port)
                         .arg(m_anonymous ? QStringLiteral("true") : QStringLiteral("false"))
                         .toUtf8());
        config.write(m_extraConfig);
        config.close();
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, {QStringLiteral("-c"), config.fileName()});
        if (!m_process.waitForStarted(5000))
            return false;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000 && m_process.state() == QProcess::Running) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, m_port);
            if (socket.waitForConnected(200))
                return true;
            QThread::msleep(20);
        }
        return false;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Before start(): further configuration lines ("message_size_limit 100000\n"), and whether
    // clients without a user name are let in (otherwise every client is refused: no users exist).
    void addConfig(const QByteArray &lines) { m_extraConfig += lines; }
    void setAnonymous(bool allowed) { m_anonymous = allowed; }

    quint16 port() const { return m_port; }
    // A port that stays the same across stop and start, chosen before the first start.
    void setPort(quint16 port) { m_port = port; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QByteArray m_extraConfig;
    bool m_anonymous = true;
};

// Subscribes to every live topic and keeps, per topic, the samples received (sample number ->
// value). Payload: version byte 1, then runs of a big-endian u32 first sample number, a u16 count
// and count big-endian IEEE 754 doubles.
class MqttSubscriber
{
public:
    using Samples = QMap<quint32, double>;

    MqttSubscriber()
    {
        static std::once_flag once;
        std::call_once(once, [] { mosquitto_lib_init(); });
        m_handle = mosquitto_new(nullptr, true, this);
        mosquitto_connect_callback_set(m_handle, &MqttSubscriber::onConnect);
        mosquitto_subscribe_callback_set(m_handle, &MqttSubscriber::onSubscribe);
        mosquitto_message_callback_set(m_handle, &MqttSubscriber::onMessage);
    }
    ~MqttSubscriber()
    {
        mosquitto_disconnect(m_handle);
        mosquitto_loop_stop(m_handle, false);
        mosquitto_destroy(m_handle);
    }

    // Connects and subscribes to "korvan/live/#"; true once the broker confirmed the subscription.
    bool subscribe(quint16 port)
    {
        if (mosquitto_connect(m_handle, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS ||
            mosquitto_loop_start(m_handle) != MOSQ_ERR_SUCCESS)
            return false;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            if (m_subscribed.load())
                return true;
            QThread::msleep(10);
        }
        return false;
    }

    QMap<QByteArray, Samples> received() const
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        return m_samples;
    }
    int messages() const
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        return m_messages;
    }
    // Payloads that did not decode, or samples that came twice.
    QStringList faults() const
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        return m_faults;
    }

private:
    static void onConnect(mosquitto *handle, void *, int result)
    {
        if (result == 0)
            mosquitto_subscribe(handle, nullptr, "korvan/live/#", 1);
    }
    static void onSubscribe(mosquitto *, void *self, int, int, const int *)
    {
        static_cast<MqttSubscriber *>(self)->m_subscribed = true;
    }
    static void onMessage(mosquitto *, void *self, const mosquitto_message *message)
    {
        auto *me = static_cast<MqttSubscriber *>(self);
        const QByteArray topic(message->topic);
        const auto *bytes = static_cast<const uchar *>(message->payload);
        const int size = message->payloadlen;
        std::lock_guard<std::mutex> locker(me->m_mutex);
        ++me->m_messages;
        if (size < 1 || bytes[0] != 1) {
            me->m_faults << QStringLiteral("bad version on %1").arg(QString::fromUtf8(topic));
            return;
        }
        int at = 1;
        while (at < size) {
            if (size - at < 6) {
                me->m_faults << QStringLiteral("short run head on %1").arg(QString::fromUtf8(topic));
                return;
            }
            const quint32 first = quint32(bytes[at]) << 24 | quint32(bytes[at + 1]) << 16 |
                                  quint32(bytes[at + 2]) << 8 | bytes[at + 3];
            const int count = bytes[at + 4] << 8 | bytes[at + 5];
            at += 6;
            if (count == 0 || size - at < count * 8) {
                me->m_faults << QStringLiteral("bad run on %1").arg(QString::fromUtf8(topic));
                return;
            }
            for (int k = 0; k < count; ++k, at += 8) {
                quint64 bits = 0;
                for (int b = 0; b < 8; ++b)
                    bits = bits << 8 | bytes[at + b];
                double value;
                std::memcpy(&value, &bits, sizeof(value));
                Samples &samples = me->m_samples[topic];
                if (samples.contains(first + quint32(k)))
                    me->m_faults << QStringLiteral("sample %1 twice on %2")
                                        .arg(first + k)
                                        .arg(QString::fromUtf8(topic));
                samples.insert(first + quint32(k), value);
            }
        }
    }

    mosquitto *m_handle = nullptr;
    std::atomic<bool> m_subscribed{false};
    // A pthread mutex, unlike QMutex, is seen by the race checker: the library's thread writes
    // what the test reads.
    mutable std::mutex m_mutex;
    QMap<QByteArray, Samples> m_samples;
    int m_messages = 0;
    QStringList m_faults;
};
