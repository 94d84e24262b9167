/*
 * Moves a simulated device between its own port and a bootloader port, unplugging one before
 * plugging the other. The reboot command and the bootloader's reset request each start a one-shot
 * timer, whose slot does the switch. Both slots first check whether the bootloader is active, so a
 * repeated request changes nothing.
 */
#include "ptybootloader.h"

#include "ptyport.h"
#include "simbootloader.h"
#include "simdevice.h"

#include <QFile>
#include <QTimer>

namespace devsim {

namespace {

// Time the device needs to send its last answer before it drops off the bus.
constexpr int SwitchDelayMs = 30;

} // namespace

PtyBootloader::PtyBootloader(SimDevice *device, PtyPort *devicePort, const QString &bootLinkPath,
                             QObject *parent)
    : QObject(parent), m_device(device), m_devicePort(devicePort),
      m_bootPort(new PtyPort(device, bootLinkPath, this)), m_bootloader(new SimBootloader(device, this))
{
    device->registerCommand("<Reboot>", 2, [this](SimDevice &d, const Request &r) {
        SimDeviceState &state = d.mutableState();
        ++state.rebootCount;
        // High byte first: payload 0x00 0x01 gives mode 1, which starts the switch; other modes
        // are only counted and stored.
        state.lastRebootMode = (quint8(r.payload.at(0)) << 8) | quint8(r.payload.at(1));
        if (state.lastRebootMode == 1)
            QTimer::singleShot(SwitchDelayMs, this, &PtyBootloader::enterBootloader);
        return SimDevice::ok();
    });
    connect(m_bootloader, &SimBootloader::resetRequested, this, [this] {
        QByteArray revision;
        QByteArray variant;
        // Without a readable tag the device keeps its old revision and variant, but still
        // restarts.
        if (SimBootloader::readImageTag(m_bootloader->storedImage(), &revision, &variant)) {
            m_device->mutableState().firmwareRevision = revision;
            m_device->mutableState().variant = variant;
        }
        QTimer::singleShot(SwitchDelayMs, this, &PtyBootloader::leaveBootloader);
    });
}

PtyBootloader::~PtyBootloader()
{
    m_bootloader->setActive(false);
    m_bootPort->unplug();
    // The port's cleanup removes only its link, so the description file has to go here.
    QFile::remove(describingFile(m_bootPort->linkPath()));
}

bool PtyBootloader::inBootloader() const
{
    return m_bootloader->isActive();
}

void PtyBootloader::enterBootloader()
{
    if (inBootloader())
        return;
    m_devicePort->unplug();
    // Written before plug() makes the link, so a host that finds the link can already read the
    // ids.
    QFile description(describingFile(m_bootPort->linkPath()));
    if (description.open(QIODevice::WriteOnly | QIODevice::Truncate))
        description.write(QByteArray::number(SimBootloader::VendorId, 16) + ':' +
                          QByteArray::number(SimBootloader::ProductId, 16) + '\n');
    description.close();
    m_bootloader->setActive(true);
    m_bootPort->plug();
    emit enteredBootloader();
}

void PtyBootloader::leaveBootloader()
{
    if (!inBootloader())
        return;
    m_bootloader->setActive(false);
    m_bootPort->unplug();
    QFile::remove(describingFile(m_bootPort->linkPath()));
    // The device returns on a new terminal under the same link path, so the host must open it
    // again.
    m_devicePort->plug();
    emit leftBootloader();
}

} // namespace devsim
