#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <atomic>
#include <functional>

struct mosquitto;

// One connection to an MQTT broker through libmosquitto: the library's own network thread connects,
// reconnects and sends; publish() only queues. Messages go out with QoS 2 in a session the broker
// keeps across reconnects, so a message counts as delivered only once the broker acknowledged it, and
// one resent after an outage is delivered once. Not a QObject: its owner polls the counters.
class MqttConnection
{
public:
    static constexpr int DefaultPort = 1883;
    static constexpr int KeepAliveSeconds = 30;
    static constexpr int RetryMs = 1000;
    static constexpr int QualityOfService = 2;

    MqttConnection();
    ~MqttConnection();
    MqttConnection(const MqttConnection &) = delete;
    MqttConnection &operator=(const MqttConnection &) = delete;

    // "host", "host:port", "[v6 address]:port"; false, with a message, for anything else.
    static bool parseAddress(const QString &text, QString *host, int *port, QString *error);

    // Starts connecting; false, with a message, when the library refused (the broker being away is
    // not a refusal: service() tries again, and once connected the network thread reconnects).
    bool open(const QString &host, int port, QString *error);
    // Tries a connection that never came about again, at most every RetryMs.
    void service();
    // Disconnects and ends the network thread; queued messages not yet acknowledged are dropped.
    void close();

    bool isConnected() const { return m_connected.load(); }
    // Queues one message; false, with a message, when the library refused it. A message the library
    // took while the connection was down stays queued in it and goes out once it reconnected, so it
    // counts as queued: sending it again would deliver it twice.
    bool publish(const QByteArray &topic, const QByteArray &payload, QString *error);
    // Messages queued and messages the broker acknowledged since open().
    quint64 queued() const { return m_queued.load(); }
    quint64 acknowledged() const { return m_acknowledged.load(); }
    // The last connection failure the broker or the network reported; empty while none.
    QString connectionError() const;
    // What a failure (as kept: 0 none, > 0 a CONNACK code, < 0 minus a library error) says, in the
    // screens' language where it is one the user is likely to meet; `errnoCode` for MOSQ_ERR_ERRNO.
    static QString failureText(int failure, int errnoCode);

    // Tests only: called in the publishing thread before each message goes to the library.
    using PublishHook = std::function<void(MqttConnection &)>;
    static void setPublishHookForTests(PublishHook hook);
    // Tests only: breaks the connection as a failing network would and returns once the library
    // noticed it (or after timeoutMs).
    void breakConnectionForTests(int timeoutMs);

private:
    // One attempt to connect; false, with a message, only when the library refused.
    bool tryConnect(QString *error);

    static void onConnect(mosquitto *, void *self, int result);
    static void onDisconnect(mosquitto *, void *self, int result);
    static void onPublish(mosquitto *, void *self, int mid);

    mosquitto *m_handle = nullptr;
    QByteArray m_host;
    int m_port = DefaultPort;
    bool m_loopRunning = false;
    QElapsedTimer m_sinceAttempt;
    std::atomic<bool> m_connected{false};
    std::atomic<quint64> m_queued{0};
    std::atomic<quint64> m_acknowledged{0};
    std::atomic<int> m_lastFailure{0}; // 0 none, > 0 a CONNACK code, < 0 minus a library error
    // errno of a MOSQ_ERR_ERRNO failure, kept when it happened: errno is gone by the time it is read.
    std::atomic<int> m_failureErrno{0};
};
