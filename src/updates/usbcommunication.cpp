/*
 * Runs the update dialogue as a state machine. A constructor loads the image and calls
 * startDialogue; from there incoming bytes collect in m_answer, and handleBootloaderAnswer reads
 * them according to m_stage, which decides what goes out next. Timers cover silence by polling,
 * resending or giving up. Calling sendPacket again resends the same block, since the block number
 * moves on only when an ACK is taken. Success, failure and cancelling all end in finish, which
 * reports one result and releases the port.
 */
#include "usbcommunication.h"

#include "logcategories.h"
#include "timescale.h"

#include <QFile>
#include <QMetaObject>
#include <QTimer>
#include <QUrl>

#include <array>

namespace {

constexpr char Soh = 0x01;
constexpr char Eot = 0x04;
constexpr char Ack = 0x06;
constexpr char Nak = 0x15;
constexpr char Can = 0x18;
constexpr char Padding = 0x1A;

const QByteArray ReadyAnswer = QByteArrayLiteral("ready");
const QByteArray StoredAnswer = QByteArrayLiteral("BootLoader waiting for command\r\n");
const QByteArray ResetAnswer = QByteArrayLiteral("Reset\r\n");

} // namespace

// The timers are created in the initialiser list because finish stops all four even when
// startDialogue was never reached. The image is checked first, so a bad file leaves the port
// unopened.
USBcommunication::USBcommunication(QString portName, QString firmwareFile, QObject *parent)
    : QObject(parent), m_ackTimer(new QTimer(this)), m_readyPollTimer(new QTimer(this)),
      m_rebootTimer(new QTimer(this)), m_overallTimer(new QTimer(this)), m_portName(std::move(portName))
{
    if (!loadImage(firmwareFile)) {
        failLater(QStringLiteral("no usable image"));
        return;
    }
    qCInfo(lcUpdate()) << " Starting update for device on port: " + m_portName;
    m_serialPort = new QSerialPort(m_portName, this);
    m_port = m_serialPort;
    connect(m_serialPort, &QSerialPort::readyRead, this, &USBcommunication::readFromUSB);
    connect(m_serialPort, &QSerialPort::errorOccurred, this, &USBcommunication::portError);
    if (!m_port->open(QIODevice::ReadWrite)) {
        failLater(QStringLiteral("cannot open port: ") + m_port->errorString());
        return;
    }
    startDialogue();
}

USBcommunication::USBcommunication(QIODevice *line, QString firmwareFile, QObject *parent)
    : QObject(parent), m_port(line), m_ackTimer(new QTimer(this)), m_readyPollTimer(new QTimer(this)),
      m_rebootTimer(new QTimer(this)), m_overallTimer(new QTimer(this)), m_portName(QStringLiteral("line"))
{
    if (!loadImage(firmwareFile)) {
        failLater(QStringLiteral("no usable image"));
        return;
    }
    if (!m_port || !m_port->isOpen()) {
        failLater(QStringLiteral("line not open"));
        return;
    }
    startDialogue();
}

// Nothing is sent here: the first "t" goes out when m_readyPollTimer first fires. Only the overall
// timer is single-shot, the others repeat until stopped.
void USBcommunication::startDialogue()
{
    connect(m_ackTimer, &QTimer::timeout, this, &USBcommunication::ackTimeout);
    connect(m_readyPollTimer, &QTimer::timeout, this, &USBcommunication::checkForDeviceReady);
    connect(m_rebootTimer, &QTimer::timeout, this, &USBcommunication::rebootTimeout);
    m_overallTimer->setSingleShot(true);
    connect(m_overallTimer, &QTimer::timeout, this,
            [this] { finish(false, QStringLiteral("transfer timed out")); });
    m_stage = Stage::PollingReady;
    m_ackTimer->setInterval(TimeScale::scaled(AckTimeoutMs));
    m_readyPollTimer->start(TimeScale::scaled(ReadyPollMs));
    m_overallTimer->start(TimeScale::scaled(OverallTimeoutMs));
}

// Emits no result and sends no cancel block; whoever needs either calls cancel() first.
USBcommunication::~USBcommunication()
{
    m_rebootTimer->stop();
    if (m_port) {
        closePort();
        m_port->close();
    }
    qCInfo(lcUpdate()) << "destroy usb update communication for " + m_portName;
}

// Reported once the creator has had the chance to connect.
void USBcommunication::failLater(const QString &why)
{
    // With this object as context, the queued call is dropped if the object is destroyed first.
    // The stage is still Idle, so finish reports the failure without sending a cancel block.
    QMetaObject::invokeMethod(
        this, [this, why] { finish(false, why); }, Qt::QueuedConnection);
}

bool USBcommunication::loadImage(const QString &firmwareFile)
{
    const QString path =
        firmwareFile.contains(QLatin1String("file://")) ? QUrl(firmwareFile).toLocalFile() : firmwareFile;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcUpdate()) << "Firmware file not found." << path;
        return false;
    }
    if (file.size() > MaxImageBytes) {
        qCWarning(lcUpdate()) << "Firmware file invalid." << path << "is larger than" << MaxImageBytes
                              << "bytes";
        return false;
    }
    m_image = file.readAll();
    // An empty image would make sendPacket divide by zero for its progress.
    if (m_image.isEmpty()) {
        qCWarning(lcUpdate()) << "Firmware file invalid." << path;
        return false;
    }
    return true;
}

quint16 USBcommunication::crc16Xmodem(const QByteArray &data)
{
    // Built once, on the first call: entry i is the CRC of the single byte i. For i = 1, seven
    // shifts turn 0x0100 into 0x8000, and the eighth drops the top bit and leaves 0x1021.
    static const auto table = [] {
        std::array<quint16, 256> t{};
        for (int i = 0; i < 256; ++i) {
            quint16 crc = quint16(i << 8);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
            t[size_t(i)] = crc;
        }
        return t;
    }();
    quint16 crc = 0;
    for (const char byte : data)
        crc = quint16((crc << 8) ^ table[size_t(((crc >> 8) ^ quint8(byte)) & 0xFF)]);
    return crc;
}

// The 134 bytes are a zero byte, the header, the number, its complement, 128 payload bytes and two
// CRC bytes, high byte first. cancel wins over end when both are set.
QByteArray USBcommunication::composeXModemPacket(int blockNumber, const QByteArray &data, bool end,
                                                 bool cancel)
{
    if (data.size() > DataSize) {
        qCWarning(lcUpdate()) << "Data Packet for composeXModemPacket too big.";
        return {};
    }
    QByteArray block;
    block.reserve(BlockSize);
    block.append('\0');
    block.append(cancel ? Can : end ? Eot : Soh);
    // The number wraps at 256: block 300 goes out as 0x2C with complement 0xD3.
    const quint8 number = quint8(blockNumber & 0xFF);
    block.append(char(number));
    block.append(char(0xFF - number));
    QByteArray payload = data;
    // End and cancel blocks come with no data and so carry 128 padding bytes. The CRC covers the
    // padding but not the four bytes before the payload.
    payload.append(QByteArray(DataSize - data.size(), Padding));
    block.append(payload);
    const quint16 crc = crc16Xmodem(payload);
    block.append(char(crc >> 8));
    block.append(char(crc & 0xFF));
    return block;
}

// Drops the bytes when the port is closed. A lost data block is not noticed here but by the
// missing ACK, which makes ackTimeout resend it.
void USBcommunication::write(const QByteArray &bytes)
{
    if (m_port && m_port->isOpen())
        m_port->write(bytes);
}

void USBcommunication::checkForDeviceReady()
{
    write(QByteArrayLiteral("t"));
}

void USBcommunication::readFromUSB()
{
    if (!m_port)
        return;
    m_answer.append(m_port->readAll());
    if (m_answer.size() > MaxPendingAnswer) {
        qCWarning(lcUpdate()) << "Bootloader on" << m_portName << "sends more than it should, dropping"
                              << m_answer.size() - MaxPendingAnswer << "bytes";
        m_answer = m_answer.right(MaxPendingAnswer);
    }
    while (!m_answer.isEmpty() && handleBootloaderAnswer()) {
    }
}

// Takes one answer off the front of what has arrived; false when what is
// there may still become an answer.
bool USBcommunication::handleBootloaderAnswer()
{
    // Text answers may arrive in pieces: wait while the bytes so far are the
    // start of the one expected, skip bytes before it otherwise.
    auto takeText = [this](const QByteArray &text) {
        const int at = m_answer.indexOf(text);
        if (at >= 0) {
            m_answer.remove(0, at + text.size());
            return 1;
        }
        // Longest match first. With "ready" expected and "xxrea" pending, "xrea" fails and "rea"
        // is kept, so a later "dy" completes it.
        for (int keep = qMin(m_answer.size(), text.size() - 1); keep > 0; --keep) {
            if (text.startsWith(m_answer.right(keep))) {
                m_answer = m_answer.right(keep);
                return 0;
            }
        }
        m_answer.clear();
        return 0;
    };
    switch (m_stage) {
    case Stage::PollingReady:
        if (takeText(ReadyAnswer) <= 0)
            return false;
        m_readyPollTimer->stop();
        m_stage = Stage::WaitingForC;
        write(QByteArrayLiteral("u"));
        return true;
    case Stage::WaitingForC:
        if (takeText(QByteArrayLiteral("C")) <= 0)
            return false;
        m_stage = Stage::Transferring;
        m_attempts = 0;
        sendPacket();
        return true;
    case Stage::Transferring: {
        const char first = m_answer.at(0);
        m_answer.remove(0, 1);
        if (first == Ack) {
            m_ackTimer->stop();
            m_attempts = 0;
            ++m_blockNumber;
            // m_lastBlock was set when the block just acknowledged was sent. A 300-byte image
            // takes blocks 1 to 3, and the end block is number 4.
            if (m_lastBlock) {
                write(composeXModemPacket(m_blockNumber, {}, true, false));
                m_stage = Stage::EndSent;
                qCInfo(lcUpdate()) << "Sent last packet. " << m_blockNumber;
            } else {
                sendPacket();
            }
        } else if (first == Nak) {
            qCInfo(lcUpdate()) << "Repeat packet: " << m_blockNumber;
            sendPacket();
        } else if (first == 'C') {
            sendPacket();
        }
        return true;
    }
    case Stage::EndSent:
        if (takeText(StoredAnswer) <= 0)
            return false;
        qCInfo(lcUpdate()) << "Transfer done.";
        m_stage = Stage::Restarting;
        m_rebootTimer->start(TimeScale::scaled(RebootPollMs));
        return true;
    case Stage::Restarting:
        if (takeText(ResetAnswer) <= 0)
            return false;
        m_rebootTimer->stop();
        finish(true, QString());
        return true;
    default:
        m_answer.clear();
        return false;
    }
}

void USBcommunication::sendPacket()
{
    // Counts before sending: ten sends go out, the eleventh call gives up.
    if (++m_attempts > MaxAttempts) {
        finish(false,
               QStringLiteral("block %1 not accepted after %2 attempts").arg(m_blockNumber).arg(MaxAttempts));
        return;
    }
    // Blocks count from 1. In a 300-byte image block 3 starts at 256, and 384 >= 300 marks it as
    // the last; its 44 bytes are padded later, and progress is capped from 1.28 to 1.0.
    const qint64 offset = qint64(m_blockNumber - 1) * DataSize;
    emit progress(m_portName, qBound(0.0, double(offset + DataSize) / double(m_image.size()), 1.0));
    if (offset + DataSize >= m_image.size())
        m_lastBlock = true;
    write(composeXModemPacket(m_blockNumber, m_image.mid(int(offset), DataSize), false, false));
    m_ackTimer->start();
}

void USBcommunication::ackTimeout()
{
    // Catches a timer started after the end, as when a slot on progress calls cancel() and
    // sendPacket then carries on.
    if (m_stage != Stage::Transferring) {
        m_ackTimer->stop();
        return;
    }
    qCInfo(lcUpdate()) << "timeout waiting for ack from device, send packet again.";
    sendPacket();
}

void USBcommunication::rebootTimeout()
{
    qCInfo(lcUpdate()) << "Reboot timer: Reboot device";
    write(QByteArrayLiteral("r"));
}

void USBcommunication::cancel()
{
    finish(false, QStringLiteral("cancelled"));
}

// The first result stands; later calls return at once. Slots must not delete this object directly,
// as UpgradeDone is still emitted after the specific signal.
void USBcommunication::finish(bool success, const QString &why)
{
    if (m_stage == Stage::Done || m_stage == Stage::Failed)
        return;
    // Read before m_stage changes below. Before "u" and after the last ACK there is no block
    // transfer to cancel.
    const bool midTransfer = m_stage == Stage::Transferring || m_stage == Stage::WaitingForC;
    m_ackTimer->stop();
    m_readyPollTimer->stop();
    m_rebootTimer->stop();
    m_overallTimer->stop();
    if (!success && midTransfer) {
        // Tells the bootloader to drop what it has; the device stays in its
        // bootloader and a new transfer can start over.
        write(composeXModemPacket(m_blockNumber, {}, false, true));
        // Pushes the cancel block out before the port is closed below.
        if (m_serialPort)
            m_serialPort->flush();
    }
    m_stage = success ? Stage::Done : Stage::Failed;
    closePort();
    // Released at once, so a new transfer can open the port.
    if (m_port)
        m_port->close();
    if (success) {
        emit UpgradeDoneSuccessful(m_portName);
    } else {
        qCWarning(lcUpdate()) << "Firmware update on" << m_portName << "failed:" << why;
        emit UpgradeDoneFailed(m_portName);
    }
    emit UpgradeDone(m_portName);
}

// Only silences the port, so closing it cannot re-enter the slots here; the callers close it
// themselves.
void USBcommunication::closePort()
{
    if (!m_port)
        return;
    qCInfo(lcUpdate()) << "Close USB Port " + m_portName;
    m_port->blockSignals(true);
}

// Counts as a failure even while Restarting, unlike portError.
void USBcommunication::disconnected()
{
    finish(false, QStringLiteral("port disconnected"));
}

void USBcommunication::portError(QSerialPort::SerialPortError error)
{
    // QSerialPort reports ResourceError when the device is removed. Other errors are ignored here;
    // if answers stay away because of them, the timers end the transfer.
    if (error != QSerialPort::ResourceError)
        return;
    qCWarning(lcUpdate()) << " Error happend on USB-communication when updating " + m_portName + " : "
                          << error;
    // Once "Reset" has been asked for, a vanishing port is the restart itself.
    finish(m_stage == Stage::Restarting, QStringLiteral("device vanished"));
}
