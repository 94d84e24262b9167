#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>

namespace devsim {

class SimDevice;

// What the simulated bootloader does wrong, each once per run, so a test can
// show that the host recovers. Block numbers count from 1; 0 disables.
struct BootFaults
{
    int nakOnceBlock = 0;     // rejects the first copy of this block although it is good
    int dropAckOnceBlock = 0; // stores this block but sends no ACK for its first copy
    int silentAfterBlock = 0; // after storing this block, answers nothing until a cancel block or "t"
};

// The USB bootloader of a sensor device, from the device's side: single-letter
// commands ("t" ready?, "s" serial, "u" upload, "r" restart) and 134-byte
// blocks (0x00, header, number, complement, 128 data bytes, CRC-16/XMODEM high
// byte first). It checks every block's number and CRC, acknowledges with ACK
// or rejects with NAK, and keeps the image once the end block arrives. It
// listens to its device's link through the device's input hook while active.
class SimBootloader : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 VendorId = 0x10C4;
    static constexpr quint16 ProductId = 0x8B43;
    static constexpr int BlockSize = 134;
    static constexpr int DataSize = 128;
    // The device's flash holds no more than this.
    static constexpr int MaxImageBytes = 512 * 1024;
    // An incomplete block older than this is dropped: the host sends the
    // whole block again after its time-out.
    static constexpr int StaleBlockMs = 300;
    // Simulated images begin with this tag, then the 12-digit revision and the
    // 4-character variant the device reports after the restart.
    static constexpr char ImageTag[] = "KVFW";

    explicit SimBootloader(SimDevice *device, QObject *parent = nullptr);
    ~SimBootloader() override;

    // Takes over the device's link (true) or hands it back (false).
    void setActive(bool active);
    bool isActive() const { return m_active; }

    void setFaults(const BootFaults &faults) { m_faults = faults; }

    // Data of the blocks stored so far in this upload, padding included.
    QByteArray receivedData() const { return m_data; }
    // The last image completed by an end block (empty before).
    QByteArray storedImage() const { return m_stored; }
    // How often each block number (counting from 1) arrived with a good CRC.
    int copiesOf(int block) const { return m_copies.value(block); }
    int naksSent() const { return m_naks; }
    int cancels() const { return m_cancels; }

    // CRC-16/XMODEM, computed bit by bit as the bootloader does.
    static quint16 crc16Xmodem(const QByteArray &data);
    // Revision and variant from an image's tag; false when the image has none.
    static bool readImageTag(const QByteArray &image, QByteArray *revision, QByteArray *variant);
    // An image of the given size that starts with the tag.
    static QByteArray taggedImage(const QByteArray &revision, const QByteArray &variant, int size);

signals:
    // "Reset\r\n" has been written: the device restarts with the stored image.
    void resetRequested();
    void imageStored();

private:
    enum class Phase
    {
        Commands,
        Receiving,
        Stored
    };

    void receive(const QByteArray &bytes);
    bool handleOne();
    void handleBlock(const QByteArray &block);
    void answer(const QByteArray &bytes);

    SimDevice *m_device;
    bool m_active = false;
    Phase m_phase = Phase::Commands;
    QByteArray m_input;
    QElapsedTimer m_partialSince;
    int m_expected = 1;
    QByteArray m_data;
    QByteArray m_stored;
    QHash<int, int> m_copies;
    int m_naks = 0;
    int m_cancels = 0;
    bool m_silent = false;
    BootFaults m_faults;
};

} // namespace devsim
