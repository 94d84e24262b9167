/*
 * Holds what is known of one sensor device, converts it to and from its stored form, and tells
 * listeners what changed. Setters announce through volatileChanged or persistentChanged, and state
 * and online changes send further signals after that. writeRecord and readRecord define the byte
 * layout, shared by the device's own file and the stream operators; readFromStream adds the check
 * against the file name. Serial and address form that name, so changing either saves at once and
 * saveToDisk replaces the old file. The measurement and calibration services are pointers shared
 * by all records.
 */
#include "pebblodevice.h"

#include "deviceservices.h"
#include "edition.h"
#include "korvanhelper.h"
#include "utils.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>

#include <atomic>
#include <mutex>

namespace {
// Neither service is owned here. The atomic protects only the pointer, so whoever sets a service
// must set null again before deleting it.
std::atomic<DeviceMeasurementLookup *> g_measurementLookup{nullptr};
std::atomic<DeviceCalibrationSource *> g_calibrationSource{nullptr};

// Versions after which each later field was added to the record.
constexpr quint64 kFirmwareSince = 20161100;
// The comparisons in readRecord are strict: a record of version 20161025 has no label, one of
// 20161026 has.
constexpr quint64 kLabelSince = 20161025;
constexpr quint64 kReserved1Since = 20161027;
constexpr quint64 kReserved2Since = 20161101;
constexpr quint64 kDecaIdsSince = 20161114;
constexpr quint64 kPositionSince = 20170500;
constexpr quint64 kChangeTimeSince = 20190106;

// Fills the slot behind the firmware. readRecord reads it and drops it, so it must stay for the
// later fields to line up.
const QString kRetiredText = QStringLiteral("please recycle");

// Stores value in field; true when that changed it.
template <typename T>
bool assignIfChanged(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

bool sameFile(const QString &a, const QString &b)
{
    // Comparing cleaned absolute paths also works for a file that does not exist yet.
    if (QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath()))
        return true;
    // This catches two paths that meet through a link. The canonical path of a missing file is
    // empty, so without the check two missing files would count as the same.
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}
} // namespace

PebbloDevice::PebbloDevice(QObject *parent)
    : Storable(parent)
{
    // Queued connections can carry the state of newDeviceState only when its type is registered;
    // the static makes that happen once.
    static const int stateType = qRegisterMetaType<PebbloDevice::DeviceState>("PebbloDevice::DeviceState");
    Q_UNUSED(stateType)
}

PebbloDevice::PebbloDevice(quint64 serial, const QString &btAddress, QObject *parent)
    : PebbloDevice(parent)
{
    m_btAddress = btAddress;
    m_serial = serial;
    setId(serial);
    if (serial != 0) {
        // Serial 0x1a2b3c4d gives "Pebblo 3c4d".
        m_label = QStringLiteral("Pebblo ") + getSerialString().right(4);
        emit persistentChanged(this);
    }
}

void PebbloDevice::setMeasurementLookup(DeviceMeasurementLookup *lookup)
{
    g_measurementLookup.store(lookup);
}

void PebbloDevice::setCalibrationSource(DeviceCalibrationSource *source)
{
    g_calibrationSource.store(source);
}

// ---- Storable ------------------------------------------------------------------

QString PebbloDevice::label()
{
    return getSerialString();
}

QString PebbloDevice::getSerialString() const
{
    return idToHexString(m_serial);
}

QString PebbloDevice::generateFileName()
{
    return sanitizeFileName(getSerialString() + QLatin1Char('_') + m_btAddress);
}

QString PebbloDevice::storagePath()
{
    QString path = KorvanHelper::instance()->getDevicesPath();
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

bool PebbloDevice::saveToDisk()
{
    if (m_serial == 0)
        return false;
    // Held from the choice of the name until m_savedPath is updated, so that two saves of this
    // record cannot mix up the old and the new file.
    std::lock_guard<Storable> guard(*this);
    const QString path = getAbsoluteFileName();
    // A rename needs a remembered file that differs from the new path and still exists. A first
    // save has no remembered file and takes the plain way.
    const bool renamed = !m_savedPath.isEmpty() && !sameFile(m_savedPath, path) && QFile::exists(m_savedPath);
    if (!renamed) {
        if (!Storable::saveToDisk())
            return false;
        m_savedPath = path;
        return true;
    }
    // The file under the old name goes only once the new one is in place.
    if (!queueSave().get())
        return false;
    // A failed removal is only logged, and the save still counts, because the record is already
    // written under its new name.
    if (!QFile::remove(m_savedPath))
        qDebug() << " Failed to erase Device file: " << m_savedPath;
    m_savedPath = path;
    return true;
}

void PebbloDevice::writeToStream(QDataStream &stream)
{
    writeRecord(stream);
}

void PebbloDevice::writeRecord(QDataStream &stream) const
{
    Storable::writeFormatVersion(stream);
    // The order and the integer widths are the file format, and readRecord must mirror them. A new
    // field belongs at the end, with its own version constant. Link state, battery and memory
    // level are not stored.
    stream << qint64(m_serial) << m_btAddress << m_usbPort << m_firmware << kRetiredText << m_label << m_reserved1
           << m_reserved2 << qint64(m_decaNID) << qint64(m_decaEUI) << qint8(m_devicePosition) << m_location
           << qint8(0) << qint8(m_decaRole) << getLocalChangeTime();
}

bool PebbloDevice::readRecord(QDataStream &stream)
{
    qint64 version = 0;
    if (!Storable::readFormatVersion(stream, version))
        return false;
    const quint64 v = quint64(version);
    qint64 serial = 0;
    QString btAddress, usbPort;
    if (!Storable::readFields(stream, serial, btAddress, usbPort))
        return false;
    // Fields that an older record lacks keep the object's present values; in a new object these
    // are the defaults from the header.
    QString firmware = m_firmware, retired, label = m_label, reserved1 = m_reserved1, reserved2 = m_reserved2;
    qint64 nid = qint64(m_decaNID), eui = qint64(m_decaEUI);
    qint8 position = qint8(m_devicePosition), reservedByte = 0, role = qint8(m_decaRole);
    QVector3D location = m_location;
    QDateTime changeTime;
    // The version limits do not rise in reading order: a record of version 20161050 has the label
    // and the first reserved text, but no firmware.
    if (v > kFirmwareSince)
        stream >> firmware >> retired;
    if (v > kLabelSince)
        stream >> label;
    if (v > kReserved1Since)
        stream >> reserved1;
    if (v > kReserved2Since)
        stream >> reserved2;
    if (v > kDecaIdsSince)
        stream >> nid >> eui;
    if (v > kPositionSince)
        stream >> position >> location >> reservedByte >> role;
    if (v > kChangeTimeSince)
        stream >> changeTime;
    // Everything has gone into local variables up to here, so a damaged record leaves the object's
    // fields unchanged.
    if (!Storable::streamOk(stream))
        return false;

    m_serial = quint64(serial);
    setId(m_serial);
    m_btAddress = btAddress;
    m_usbPort = usbPort;
    m_firmware = firmware;
    m_label = label;
    m_reserved1 = reserved1;
    m_reserved2 = reserved2;
    m_decaNID = quint64(nid);
    m_decaEUI = quint64(eui);
    m_devicePosition = quint8(position);
    m_location = location;
    m_decaRole = quint8(role);
    // An older record carries no change time, and passing on the empty one would replace what the
    // object has.
    if (v > kChangeTimeSince)
        setLocalChangeTime(changeTime);
    return true;
}

bool PebbloDevice::readFromStream(QDataStream &stream, bool inPlace, Storable *&out)
{
    PebbloDevice *target = inPlace ? this : new PebbloDevice();
    target->setLoadMode(loadMode());
    bool ok = target->readRecord(stream);
    // A record file must carry the serial and address its name gives; one
    // that does not belongs elsewhere and is refused.
    if (ok) {
        // Only a stream over a file with this record's extension is checked. A record embedded in
        // another kind of file has no name of its own to compare with.
        const auto *file = qobject_cast<QFileDevice *>(stream.device());
        if (file && QFileInfo(file->fileName()).suffix() == extension()
            && QFileInfo(file->fileName()).completeBaseName() != target->generateFileName()) {
            qDebug() << " Device record does not match its file name: " << file->fileName();
            ok = Storable::fail(stream);
        }
    }
    if (!ok) {
        if (!inPlace)
            delete target;
        return false;
    }
    // Remembering the file it came from lets a later change of serial or address remove that file
    // after the new one is written.
    if (const auto *file = qobject_cast<QFileDevice *>(stream.device()))
        target->m_savedPath = QFileInfo(file->fileName()).absoluteFilePath();
    moveToHomeThread(target);
    out = target;
    return true;
}

void PebbloDevice::announceLoaded(Storable *loaded)
{
    auto *device = static_cast<PebbloDevice *>(loaded);
    // Read before the announcement: a receiver may take the record over.
    QString address = device->m_btAddress;
    address.remove(QLatin1Char(':'));
    const quint64 btAddress = idFromHexString(address);
    const quint64 serial = device->m_serial;
    emit loadedDeviceFromDisk(device);
    // An address that converts to 0 is not announced.
    if (btAddress != 0)
        emit foundKnownBluetoothAddress(btAddress, serial);
}

PebbloDevice *PebbloDevice::clone() const
{
    // The copy has no parent and belongs to the caller. Fields are assigned directly, because
    // setters would send signals and, for serial and address, write files. The saved path is left
    // out, so a copy that is renamed never removes the original's file.
    auto *copy = new PebbloDevice();
    copy->m_btAddress = m_btAddress;
    copy->m_usbPort = m_usbPort;
    copy->m_usbConnected = m_usbConnected;
    copy->m_btConnected = m_btConnected;
    copy->m_wifiConnected = m_wifiConnected;
    copy->m_serial = m_serial;
    copy->setId(m_serial);
    copy->m_online = m_online;
    copy->m_state = m_state;
    copy->m_firmware = m_firmware;
    copy->m_batteryVoltage = m_batteryVoltage;
    copy->m_memoryLevel = m_memoryLevel;
    copy->m_charging = m_charging;
    copy->m_label = m_label;
    copy->m_reserved1 = m_reserved1;
    copy->m_reserved2 = m_reserved2;
    copy->m_decaEUI = m_decaEUI;
    copy->m_decaNID = m_decaNID;
    copy->m_decaRole = m_decaRole;
    copy->m_devicePosition = m_devicePosition;
    copy->m_location = m_location;
    copy->m_wifiQuality = m_wifiQuality;
    copy->m_pingTime = m_pingTime;
    return copy;
}

QDataStream &operator<<(QDataStream &stream, const PebbloDevice &device)
{
    device.writeRecord(stream);
    return stream;
}

QDataStream &operator>>(QDataStream &stream, PebbloDevice *&device)
{
    // The new object belongs to the caller. Whatever the pointer held before is overwritten
    // without being deleted.
    auto *read = new PebbloDevice();
    if (read->readRecord(stream)) {
        device = read;
    } else {
        delete read;
        device = nullptr;
    }
    return stream;
}

// ---- Derived getters -------------------------------------------------------------

quint8 PebbloDevice::getDecaAddress() const
{
    // The address is one byte of the EUI, chosen by role: with 0x1234 a tag or time master gets
    // 0x34, an anchor 0x12.
    switch (m_decaRole) {
    case ROLE_TAG:
    case ROLE_TIMEMASTER:
        return quint8(m_decaEUI & 0xFF);
    case ROLE_ANCHOR:
        return quint8((m_decaEUI >> 8) & 0xFF);
    default:
        return 0;
    }
}

QString PebbloDevice::getStateString() const
{
    return KorvanHelper::deviceStateToString(m_state);
}

qint8 PebbloDevice::getWifiQuality() const
{
    // The last quality is kept while the link is down and shows again once Wi-Fi is connected,
    // until a new value arrives.
    return m_wifiConnected ? m_wifiQuality : qint8(0);
}

quint8 PebbloDevice::getChargingCurrent() const
{
    return m_charging ? m_chargingCurrent : quint8(0);
}

QString PebbloDevice::getBtIdentification() const
{
    // Takes the first ten characters, so "a1b2c3d4e5f6" gives "A1B2C3-D4E5".
    return m_btAddress.mid(0, 6).toUpper() + QLatin1Char('-') + m_btAddress.mid(6, 4).toUpper();
}

QObject *PebbloDevice::getMeasurementsOnDeviceModel()
{
    // Loaded once into a local, so that the null test and the call use the same pointer even if
    // another thread changes the service.
    DeviceMeasurementLookup *lookup = g_measurementLookup.load();
    return lookup ? lookup->createEmptyMeasurementsModel() : nullptr;
}

// ---- Setters -----------------------------------------------------------------------

void PebbloDevice::setUsbConnected(bool connected)
{
    // A repeated report of the same value sends no signal; the setters built on assignIfChanged
    // all rely on this.
    if (assignIfChanged(m_usbConnected, connected))
        changed();
}

void PebbloDevice::setBtConnected(bool connected)
{
    if (assignIfChanged(m_btConnected, connected))
        changed();
}

void PebbloDevice::setWifiConnected(bool connected)
{
    if (assignIfChanged(m_wifiConnected, connected))
        changed();
}

void PebbloDevice::setBatteryVoltage(quint16 millivolt)
{
    if (assignIfChanged(m_batteryVoltage, millivolt))
        changed();
}

void PebbloDevice::setMemoryLevel(quint8 percent)
{
    if (assignIfChanged(m_memoryLevel, percent))
        changed();
}

void PebbloDevice::setCharging(bool charging)
{
    if (assignIfChanged(m_charging, charging))
        changed();
}

void PebbloDevice::setChargingCurrent(quint8 milliampere)
{
    if (assignIfChanged(m_chargingCurrent, milliampere))
        changed();
}

void PebbloDevice::newWifiLinkQuality(qint8 quality)
{
    if (assignIfChanged(m_wifiQuality, quality))
        changed();
}

void PebbloDevice::newPingTime(double time)
{
    if (assignIfChanged(m_pingTime, time))
        changed();
}

void PebbloDevice::setLocation(const QVector3D &location)
{
    // The coordinates are compared exactly, so even a tiny move is announced.
    if (m_location.x() == location.x() && m_location.y() == location.y() && m_location.z() == location.z())
        return;
    m_location = location;
    changed();
}

void PebbloDevice::setFirmware(const QString &firmware)
{
    if (assignIfChanged(m_firmware, firmware))
        emit persistentChanged(this);
}

void PebbloDevice::setDecaNID(quint64 nid)
{
    if (assignIfChanged(m_decaNID, nid))
        emit persistentChanged(this);
}

void PebbloDevice::setDecaEUI(quint64 eui)
{
    if (assignIfChanged(m_decaEUI, eui))
        emit persistentChanged(this);
}

void PebbloDevice::setLabel(const QString &label)
{
    // Unlike setFirmware, this announces even an unchanged label; setDevicePosition does the same.
    m_label = label;
    emit persistentChanged(this);
}

void PebbloDevice::setDevicePosition(quint8 position)
{
    m_devicePosition = position;
    emit persistentChanged(this);
}

void PebbloDevice::setBtAddress(const QString &address)
{
    if (m_btAddress == address)
        return;
    m_btAddress = address;
    // Saved before the signal, so that listeners run after the file has been given its new name.
    // The address changes even if the save fails, as it does while the serial is 0.
    saveToDisk();
    emit persistentChanged(this);
}

void PebbloDevice::setSerial(quint64 serial)
{
    if (m_serial == serial)
        return;
    m_serial = serial;
    // The id must follow the serial before the record is saved and announced. The old file is
    // replaced as for a new address; a serial of 0 is not saved.
    setId(serial);
    saveToDisk();
    emit persistentChanged(this);
}

void PebbloDevice::setState(int state)
{
    if (m_state == state)
        return;
    // The new state is stored before any signal, so receivers already read it. Idle and running
    // have a signal of their own, sent before the general one; other states send only the general
    // one.
    m_state = state;
    changed();
    if (state == STATE_IDLE)
        emit deviceIdle();
    else if (state == STATE_RUNNING)
        emit deviceRunning();
    emit newDeviceState(DeviceState(state));
}

void PebbloDevice::setOnline(bool online)
{
    if (m_online == online)
        return;
    m_online = online;
    // Offline and "not connected" in one change: a reader of the change (the kit lifecycle) must not
    // see the device offline in its old state, say IDLE, and take the kit for stopped.
    const bool lostState = !online && m_state != STATE_NOT_CONNECTED;
    // Assigned directly because setState would send a volatileChanged of its own.
    if (lostState)
        m_state = STATE_NOT_CONNECTED;
    changed();
    // Going online leaves the state alone: it stays as it was until setState brings a reported
    // one.
    if (online) {
        emit connected(this);
        return;
    }
    // A device that was running sends volatileChanged, newDeviceState and then disconnected; one
    // already in the not-connected state skips the middle signal.
    if (lostState)
        emit newDeviceState(STATE_NOT_CONNECTED);
    emit disconnected(this);
}

void PebbloDevice::setFeatures(quint64 features)
{
    if (m_features == features)
        return;
    m_features = features;
    // Other editions keep the role they have, for example the one read from the record.
    if (Edition::current().followsPositioningRole()) {
        quint8 role = ROLE_TAG;
        // Bit 28 is tested first and wins: 0x18000000 has both bits set and gives the time master,
        // 0x08000000 alone an anchor, neither bit a tag.
        if (features & (quint64(1) << 28))
            role = ROLE_TIMEMASTER;
        else if (features & (quint64(1) << 27))
            role = ROLE_ANCHOR;
        if (role != m_decaRole) {
            m_decaRole = role;
            emit persistentChanged(this);
        }
    }
    changed();
}

void PebbloDevice::setMemoryLevelFromAddress(quint32 lastAddress)
{
    // The address packs the LUN in the top 8 bits, the block in the middle 16 and the page in the
    // low 8.
    const quint32 lun = lastAddress >> 24;
    const quint32 block = (lastAddress >> 8) & 0xFFFF;
    const quint32 page = lastAddress & 0xFF;
    qDebug() << "----got LUN: " << lun << " block: " << block << " page " << page;
    // Counts 64 pages to a block and 262144 to a LUN, with 524288 as the full memory. Address
    // 0x00080010 is block 2048, page 16: 131088 pages, which the integer division turns into 25
    // percent. The 64-bit type keeps the multiplication by 100 from overflowing.
    const quint64 pages = quint64(lun) * 262144 + quint64(block) * 64 + page;
    const quint8 level = quint8(pages * 100 / 524288);
    setMemoryLevel(level);
}

void PebbloDevice::updateLastCalibration()
{
    DeviceCalibrationSource *source = g_calibrationSource.load();
    // Without a source the time is invalid, which equals the initial value, so a device never
    // calibrated sends no signal. If the source is taken away later, a known time is cleared and
    // announced.
    const QDateTime time = source ? source->lastCalibrationTime(m_serial) : QDateTime();
    if (time == m_lastCalibration)
        return;
    m_lastCalibration = time;
    emit persistentChanged(this);
}
