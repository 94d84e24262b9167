/*
 * Plays a device's bootloader on its serial line: single-letter commands, and an image upload in
 * numbered, CRC-checked blocks. While active, a hook passes the device's input to receive(), which
 * collects it and lets handleOne() take off one command or block at a time. m_phase carries the
 * order of an upload: 'u' opens it, data blocks fill m_data, an end block moves that to m_stored,
 * and only then does 'r' request a reset. The faults can refuse a block once, drop an answer or
 * silence the device.
 */
#include "simbootloader.h"

#include "simdevice.h"

namespace devsim {

namespace {

// ASCII control characters as XMODEM uses them, except that Eot and Can arrive here as the header
// of a full block, not as single bytes.
constexpr char Soh = 0x01;
constexpr char Eot = 0x04;
constexpr char Ack = 0x06;
constexpr char Nak = 0x15;
constexpr char Can = 0x18;

} // namespace

SimBootloader::SimBootloader(SimDevice *device, QObject *parent) : QObject(parent), m_device(device) {}

// Removes the hook, which captures this. If still active, the device must therefore outlive the
// bootloader.
SimBootloader::~SimBootloader()
{
    setActive(false);
}

// Each real change starts afresh in the command phase, so 'r' needs a new upload even if an image
// was stored before.
void SimBootloader::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    m_input.clear();
    m_phase = Phase::Commands;
    m_silent = false;
    if (active)
        m_device->setInputHook([this](const QByteArray &bytes) { receive(bytes); });
    else
        m_device->setInputHook({});
}

// Starts at 0 and takes the highest bit first, with no final inversion; the text "123456789" gives
// 0x31C3.
quint16 SimBootloader::crc16Xmodem(const QByteArray &data)
{
    quint16 crc = 0;
    for (const char byte : data) {
        crc ^= quint16(quint8(byte)) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

// Expects the tag, 12 digits and 4 variant bytes of any value. The outputs are written only on
// success.
bool SimBootloader::readImageTag(const QByteArray &image, QByteArray *revision, QByteArray *variant)
{
    const QByteArray tag(ImageTag);
    if (!image.startsWith(tag) || image.size() < tag.size() + 16)
        return false;
    const QByteArray digits = image.mid(tag.size(), 12);
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return false;
    }
    *revision = digits;
    *variant = image.mid(tag.size() + 12, 4);
    return true;
}

// Short revisions or variants are not padded, so readImageTag() needs the full 12 and 4 characters
// to read them back.
QByteArray SimBootloader::taggedImage(const QByteArray &revision, const QByteArray &variant, int size)
{
    QByteArray image = QByteArray(ImageTag) + revision.left(12) + variant.left(4);
    // Deterministic filler that is not the padding byte, so padding shows.
    for (int i = image.size(); i < size; ++i)
        image.append(char((i * 7 + 3) & 0x7F));
    return image.left(size);
}

void SimBootloader::answer(const QByteArray &bytes)
{
    if (!m_silent)
        m_device->sendRaw(bytes);
}

void SimBootloader::receive(const QByteArray &bytes)
{
    // Drops a block left unfinished too long, so that a new command is not swallowed as the rest
    // of it.
    if (!m_input.isEmpty() && m_input.at(0) == '\0' && m_partialSince.isValid() &&
        m_partialSince.elapsed() > StaleBlockMs)
        m_input.clear();
    m_input.append(bytes);
    while (!m_input.isEmpty() && handleOne()) {
    }
    // Started by the first piece and not restarted by later ones, so the limit applies to the
    // whole block.
    if (!m_input.isEmpty() && m_input.at(0) == '\0' && !m_partialSince.isValid())
        m_partialSince.start();
}

// Handles the command or block at the front of the input; false when a block
// is still incomplete.
bool SimBootloader::handleOne()
{
    const char first = m_input.at(0);
    // A zero byte opens a block; the command letters are never zero, so one byte tells them apart.
    if (first == '\0') {
        if (m_input.size() < BlockSize)
            return false;
        const QByteArray block = m_input.left(BlockSize);
        m_input.remove(0, BlockSize);
        m_partialSince.invalidate();
        handleBlock(block);
        return true;
    }
    m_input.remove(0, 1);
    switch (first) {
    case 't':
        // A host that starts over ends a silence and whatever upload ran.
        m_silent = false;
        // A stored image survives 't', so 'r' can still start it.
        if (m_phase == Phase::Receiving)
            m_phase = Phase::Commands;
        answer(QByteArrayLiteral("ready"));
        break;
    case 's': {
        QByteArray serial(8, '\0');
        quint64 value = m_device->serial();
        for (int i = 7; i >= 0; --i, value >>= 8)
            serial[i] = char(value & 0xFF);
        answer(serial);
        break;
    }
    // Does not end a silence: the upload opens, but its answer is held back.
    case 'u':
        m_phase = Phase::Receiving;
        m_expected = 1;
        m_data.clear();
        m_copies.clear();
        answer(QByteArrayLiteral("C"));
        break;
    case 'r':
        // Only a complete image is started; otherwise the device stays here.
        if (m_phase == Phase::Stored && !m_silent) {
            answer(QByteArrayLiteral("Reset\r\n"));
            emit resetRequested();
        }
        break;
    default:
        break; // line noise
    }
    return true;
}

void SimBootloader::handleBlock(const QByteArray &block)
{
    // Byte 0 is the zero, followed by header, number and complement; data starts at byte 4 and the
    // CRC is at 132, high byte first.
    const char header = block.at(1);
    const int number = quint8(block.at(2));
    const int complement = quint8(block.at(3));
    const QByteArray data = block.mid(4, DataSize);
    const quint16 crc = quint16((quint8(block.at(132)) << 8) | quint8(block.at(133)));
    if (header == Can) {
        // A host that gives up is heard even by a stalled bootloader.
        m_silent = false;
        ++m_cancels;
        m_phase = Phase::Commands;
        m_data.clear();
        return;
    }
    if (m_silent)
        return;
    // The CRC covers only the data, so the complement guards the number: 5 must come with 250.
    if (m_phase != Phase::Receiving || number + complement != 255 || crc != crc16Xmodem(data) ||
        (header != Soh && header != Eot)) {
        ++m_naks;
        answer(QByteArray(1, Nak));
        return;
    }
    // Numbers wrap at 8 bits while m_expected counts on: block 256 is sent as 0, block 257 as 1.
    const int expectedNumber = m_expected & 0xFF;
    if (header == Eot) {
        // The end block takes the next number, 4 after three data blocks.
        if (number != expectedNumber) {
            ++m_naks;
            answer(QByteArray(1, Nak));
            return;
        }
        m_stored = m_data;
        m_phase = Phase::Stored;
        emit imageStored();
        answer(QByteArrayLiteral("BootLoader waiting for command\r\n"));
        return;
    }
    // Acknowledged without storing the data twice. Before the first block, number 0 would match
    // here, hence the second condition.
    if (number == ((m_expected - 1) & 0xFF) && m_expected > 1) {
        // The host missed our ACK and sent the stored block again.
        ++m_copies[m_expected - 1];
        answer(QByteArray(1, Ack));
        return;
    }
    if (number != expectedNumber || m_data.size() + DataSize > MaxImageBytes) {
        ++m_naks;
        answer(QByteArray(1, Nak));
        return;
    }
    const int copies = ++m_copies[m_expected];
    // The data is not stored and m_expected stays, so the second copy is accepted as the block
    // itself.
    if (m_faults.nakOnceBlock == m_expected && copies == 1) {
        ++m_naks;
        answer(QByteArray(1, Nak));
        return;
    }
    m_data.append(data);
    const int stored = m_expected++;
    if (m_faults.silentAfterBlock == stored) {
        // Cleared so that the fault strikes once; the block is stored, but unanswered.
        m_faults.silentAfterBlock = 0;
        m_silent = true;
        return;
    }
    // The host's repeat then takes the branch for stored blocks above and gets its ACK there.
    if (m_faults.dropAckOnceBlock == stored && copies == 1)
        return;
    answer(QByteArray(1, Ack));
}

} // namespace devsim
