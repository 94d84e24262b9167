/*
 * Wraps one libmosquitto client for a caller that publishes from its own thread. Opening creates
 * the client and starts a connection; from then on the library's network thread delivers messages,
 * reconnects, and calls the static callbacks, which record connection state, last failure and
 * acknowledgements for the caller to read. Publishing just queues a message. If the first attempt
 * finds no broker, that thread is not started, and the caller has to call service() regularly to
 * try again. Failures share one integer: positive for a broker's refusal, negative for a library
 * error, 0 for none.
 */
#include "mqttconnection.h"

#include "networkfailures.h"

#include <mosquitto.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <sys/socket.h>

namespace {

MqttConnection::PublishHook &publishHook()
{
    static MqttConnection::PublishHook hook;
    return hook;
}

// The library must be initialised before its other functions are used, and its initialisation is
// not thread-safe; call_once covers connections made in several threads.
void initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

} // namespace

MqttConnection::MqttConnection()
{
    initLibrary();
}

MqttConnection::~MqttConnection()
{
    close();
}

// Writes host and port on success and error on failure, never both. "broker" gives the default
// port, "broker:1884" port 1884, and "[::1]:1884" the host "::1" with port 1884.
bool MqttConnection::parseAddress(const QString &text, QString *host, int *port, QString *error)
{
    const QString address = text.trimmed();
    QString hostPart = address;
    QString portPart;
    if (address.startsWith(QLatin1Char('['))) {
        const int end = address.indexOf(QLatin1Char(']'));
        if (end < 0) {
            *error = QObject::tr("The broker address %1 lacks its closing \"]\".").arg(address);
            return false;
        }
        // For "[::1]:1884" the bracket is found at index 4, so three characters from index 1 are
        // the host and ":1884" is the rest.
        hostPart = address.mid(1, end - 1);
        const QString rest = address.mid(end + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':'))) {
                *error = QObject::tr("The broker address %1 is not \"host\" or \"host:port\".").arg(address);
                return false;
            }
            portPart = rest.mid(1);
        }
    } else if (address.count(QLatin1Char(':')) == 1) {
        hostPart = address.section(QLatin1Char(':'), 0, 0);
        portPart = address.section(QLatin1Char(':'), 1);
    } else if (address.contains(QLatin1Char(':'))) {
        *error = QObject::tr("Write an IPv6 broker address in brackets, as [address]:port.");
        return false;
    }
    // Catches empty text and forms such as "broker/path".
    if (hostPart.isEmpty() || hostPart.contains(QLatin1Char(' ')) || hostPart.contains(QLatin1Char('/'))) {
        *error = QObject::tr("The broker address %1 names no host.").arg(address);
        return false;
    }
    int number = DefaultPort;
    // The check for a trailing colon makes "broker:" an error instead of quietly taking the
    // default port.
    if (!portPart.isEmpty() || address.endsWith(QLatin1Char(':'))) {
        bool ok = false;
        number = portPart.toInt(&ok);
        if (!ok || number < 1 || number > 65535) {
            *error = QObject::tr("The broker port %1 is not a number from 1 to 65535.").arg(portPart);
            return false;
        }
    }
    *host = hostPart;
    *port = number;
    return true;
}

bool MqttConnection::open(const QString &host, int port, QString *error)
{
    // Ends the previous client and its network thread first, so that none of its callbacks can
    // alter the values reset below.
    close();
    m_queued = 0;
    m_acknowledged = 0;
    m_lastFailure = 0;
    m_failureErrno = 0;
    // A session the broker keeps across reconnects: with QoS 2 it then knows a message that was
    // resent after an outage and delivers it once. The id is new for every connection.
    const QByteArray clientId = "korvan-" + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    // A session that is kept needs a client id. The library hands `this` back to the callbacks, so
    // the object must stay at its address while the handle exists.
    m_handle = mosquitto_new(clientId.constData(), false, this);
    if (!m_handle) {
        *error = QObject::tr("The MQTT client could not be made.");
        return false;
    }
    mosquitto_connect_callback_set(m_handle, &MqttConnection::onConnect);
    mosquitto_disconnect_callback_set(m_handle, &MqttConnection::onDisconnect);
    mosquitto_publish_callback_set(m_handle, &MqttConnection::onPublish);
    // The library waits 1 second before reconnecting, growing to at most 10 seconds.
    mosquitto_reconnect_delay_set(m_handle, 1, 10, true);
    m_host = host.toUtf8();
    m_port = port;
    // An absent broker counts as success here; what fails is an address the library rejects or a
    // network thread that does not start.
    if (!tryConnect(error)) {
        mosquitto_destroy(m_handle);
        m_handle = nullptr;
        return false;
    }
    return true;
}

bool MqttConnection::tryConnect(QString *error)
{
    // Restarted before the attempt, so service() measures RetryMs from its beginning.
    m_sinceAttempt.start();
    const int rc = mosquitto_connect_async(m_handle, m_host.constData(), m_port, KeepAliveSeconds);
    if (rc == MOSQ_ERR_ERRNO || rc == MOSQ_ERR_CONN_REFUSED || rc == MOSQ_ERR_EAI) {
        // The broker is not there (yet): the network thread starts only with a connection under way.
        m_failureErrno = errno;
        // Stored negative to keep library codes apart from the broker's positive refusal codes.
        // Returning true with m_loopRunning still false is what lets service() retry.
        m_lastFailure = -rc;
        return true;
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        *error = QObject::tr("The MQTT broker %1 cannot be used: %2")
                     .arg(QString::fromUtf8(m_host), QString::fromUtf8(mosquitto_strerror(rc)));
        return false;
    }
    const int loop = mosquitto_loop_start(m_handle);
    if (loop != MOSQ_ERR_SUCCESS) {
        *error = QObject::tr("The MQTT client could not start: %1")
                     .arg(QString::fromUtf8(mosquitto_strerror(loop)));
        return false;
    }
    // From here the library reconnects by itself and service() has nothing more to do.
    m_loopRunning = true;
    return true;
}

void MqttConnection::service()
{
    if (!m_handle || m_loopRunning || m_sinceAttempt.elapsed() < RetryMs)
        return;
    QString error;
    // The error text has no receiver here, so a general failure code is left for
    // connectionError().
    if (!tryConnect(&error))
        m_lastFailure = -MOSQ_ERR_UNKNOWN;
}

void MqttConnection::close()
{
    if (!m_handle)
        return;
    // The disconnect has to come first: without force, mosquitto_loop_stop waits for the network
    // thread, which ends after a requested disconnect. The handle is destroyed last because that
    // thread uses it. Both counters keep their values until the next open().
    mosquitto_disconnect(m_handle);
    if (m_loopRunning)
        mosquitto_loop_stop(m_handle, false);
    m_loopRunning = false;
    mosquitto_destroy(m_handle);
    m_handle = nullptr;
    m_connected = false;
}

// True means queued, not delivered; delivery shows in the acknowledged count.
bool MqttConnection::publish(const QByteArray &topic, const QByteArray &payload, QString *error)
{
    if (!m_handle) {
        *error = QObject::tr("No MQTT broker is connected.");
        return false;
    }
    if (publishHook())
        publishHook()(*this);
    // No message id is asked for, because acknowledgements are counted and not matched to
    // messages.
    const int rc = mosquitto_publish(m_handle, nullptr, topic.constData(), payload.size(),
                                     payload.constData(), QualityOfService, false);
    // NO_CONN comes after the library queued the message: it sends it once reconnected.
    if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_NO_CONN) {
        *error = QObject::tr("A message to the MQTT broker was refused: %1")
                     .arg(QString::fromUtf8(mosquitto_strerror(rc)));
        return false;
    }
    ++m_queued;
    return true;
}

QString MqttConnection::connectionError() const
{
    return failureText(m_lastFailure.load(), m_failureErrno.load());
}

// The sign picks the table: 5 reads as "not authorised", -MOSQ_ERR_CONN_LOST as a lost connection,
// and 0 gives an empty text. errnoCode matters for MOSQ_ERR_ERRNO alone.
QString MqttConnection::failureText(int failure, int errnoCode)
{
    // QT_TRANSLATE_NOOP merely marks the literals for extraction; the lookup happens here, under
    // the same context name.
    const auto text = [](const char *english) {
        return QCoreApplication::translate("MqttConnection", english);
    };
    if (failure > 0) {
        // The refusals an MQTT 3.1.1 broker answers a connection with (CONNACK return codes).
        switch (failure) {
        case 1:
            return text(QT_TRANSLATE_NOOP(
                "MqttConnection", "the broker refused this client: it does not speak this version of MQTT"));
        case 2:
            return text(QT_TRANSLATE_NOOP(
                "MqttConnection", "the broker refused this client: it does not accept its client id"));
        case 3:
            return text(QT_TRANSLATE_NOOP(
                "MqttConnection", "the broker refused this client: its MQTT service is not available"));
        case 4:
            return text(QT_TRANSLATE_NOOP("MqttConnection",
                                          "the broker refused this client: bad user name or password"));
        case 5:
            return text(
                QT_TRANSLATE_NOOP("MqttConnection", "the broker refused this client: not authorised"));
        default:
            return QString::fromUtf8(mosquitto_connack_string(failure));
        }
    }
    // Without an errno the system's text would describe success, so a general sentence is used.
    if (failure == -MOSQ_ERR_ERRNO)
        return errnoCode ? NetworkFailures::describeErrno(errnoCode,
                                                          QString::fromLocal8Bit(std::strerror(errnoCode)))
                         : text(QT_TRANSLATE_NOOP("MqttConnection", "The connection could not be made."));
    switch (-failure) {
    case 0:
        return QString();
    case MOSQ_ERR_CONN_LOST:
        return text(QT_TRANSLATE_NOOP("MqttConnection", "the connection to the broker was lost"));
    case MOSQ_ERR_EAI:
        // MOSQ_ERR_EAI is a failed host name lookup, hence Qt's matching socket error.
        return NetworkFailures::describe(QAbstractSocket::HostNotFoundError,
                                         QString::fromUtf8(mosquitto_strerror(-failure)));
    case MOSQ_ERR_CONN_REFUSED:
        return text(QT_TRANSLATE_NOOP("MqttConnection", "the broker refused this client"));
    case MOSQ_ERR_PROTOCOL:
        return text(QT_TRANSLATE_NOOP("MqttConnection", "the broker answered outside the MQTT protocol"));
    case MOSQ_ERR_NO_CONN:
        return text(QT_TRANSLATE_NOOP("MqttConnection", "no connection to the broker"));
    default:
        return QString::fromUtf8(mosquitto_strerror(-failure));
    }
}

// The hook is shared by all connections of the process and runs in publish() just before the
// message goes to the library.
void MqttConnection::setPublishHookForTests(PublishHook hook)
{
    publishHook() = std::move(hook);
}

// Shuts the socket down without telling the library, which then sees a loss rather than a
// requested disconnect. Returns once onDisconnect has cleared m_connected, or after timeoutMs.
void MqttConnection::breakConnectionForTests(int timeoutMs)
{
    if (!m_handle)
        return;
    const int socket = mosquitto_socket(m_handle);
    if (socket >= 0)
        ::shutdown(socket, SHUT_RDWR);
    QDeadlineTimer deadline(timeoutMs);
    while (m_connected.load() && !deadline.hasExpired())
        QThread::msleep(2);
}

// Result is the broker's CONNACK code: 0 means accepted and also clears an earlier failure.
void MqttConnection::onConnect(mosquitto *, void *self, int result)
{
    auto *connection = static_cast<MqttConnection *>(self);
    connection->m_connected = result == 0;
    connection->m_lastFailure = result;
}

// A result of 0 is a disconnect the client asked for and is no failure. After a refusal with 5,
// m_connected was never set and m_lastFailure is 5, so the 5 stays; after an accepted connection
// the loss is recorded.
void MqttConnection::onDisconnect(mosquitto *, void *self, int result)
{
    auto *connection = static_cast<MqttConnection *>(self);
    const bool wasConnected = connection->m_connected.exchange(false);
    // A broker that refused the client closes the connection after its CONNACK: the refusal is what
    // the user needs to read, not the loss that follows it.
    if (result != 0 && (wasConnected || connection->m_lastFailure.load() <= 0))
        connection->m_lastFailure = -MOSQ_ERR_CONN_LOST;
}

// Above quality of service 0, the library calls this once the exchange with the broker for a
// message is complete.
void MqttConnection::onPublish(mosquitto *, void *self, int)
{
    ++static_cast<MqttConnection *>(self)->m_acknowledged;
}
