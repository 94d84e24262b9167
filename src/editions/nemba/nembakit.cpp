#include "nembakit.h"

#include "devicesmodel.h"
#include "logcategories.h"
#include "ownfile.h"
#include "pebblodevice.h"
#include "utils.h"

#include <QCoreApplication>
#include <QDebug>
#include <QQmlEngine>
#include <QThread>

namespace {

// A device record holds at least its format version and serial.
constexpr qint64 kMinDeviceRecordBytes = 16;
// Far more devices than one recording is ever set up with.
constexpr qint64 kMaxKitDevices = 4096;

} // namespace

NembaKit::NembaKit(quint64 id) : Kit(id)
{
    // A child, so it follows the kit into the thread a folder scan hands the kit to.
    m_devicesModel = new DevicesModel();
    m_devicesModel->setParent(this);
    // Removing a row of a kit's copies must never erase the live device's record file.
    m_devicesModel->setEraseOnRemove(false);
    m_devicesModel->setItems(m_deviceItems, &m_devicesMutex);
}

NembaKit::~NembaKit()
{
    // The model goes first: it must not outlive the list it shows.
    delete m_devicesModel;
    m_devicesModel = nullptr;
}

QString NembaKit::label()
{
    return QStringLiteral("NEMBA Kit");
}

QString NembaKit::extension()
{
    return QStringLiteral("kqnk");
}

NembaKit::Record NembaKit::adopt(PebbloDevice *device)
{
    // The copy shares the live record's file name; its own saves would overwrite that record.
    QObject::disconnect(device, &Storable::persistentChanged, device, &Storable::saveToDisk);
    return Record(device, [](PebbloDevice *record) {
        if (record->thread() == QThread::currentThread())
            delete record;
        else
            record->deleteLater();
    });
}

QList<NembaKit::Record> NembaKit::records() const
{
    std::lock_guard<std::mutex> guard(m_devicesMutex);
    return m_records;
}

void NembaKit::setRecords(const QList<Record> &records)
{
    QList<Record> previous;
    {
        std::lock_guard<std::mutex> guard(m_devicesMutex);
        previous = m_records;
        m_records = records;
        m_deviceItems.clear();
        for (const Record &record : records)
            m_deviceItems << record.data();
    }
    // A reset onto the same list: the view forgets the old rows before they may go.
    m_devicesModel->setItems(m_deviceItems, &m_devicesMutex);
    previous.clear();
}

void NembaKit::writeToStream(QDataStream &stream)
{
    const QList<Record> devices = records();
    writeFormatVersion(stream);
    stream << qint64(getId());
    writeAttributes(stream);
    stream << quint32(devices.size());
    for (const Record &device : devices)
        stream << *device;
}

bool NembaKit::readFromStream(QDataStream &stream, bool inPlace, Storable *&out)
{
    NembaKit *target = inPlace ? this : new NembaKit(0);
    target->setLoadMode(loadMode());
    QList<Record> devices;
    qint64 version = 0;
    qint64 kitId = 0;
    quint32 count = 0;
    bool ok = readFormatVersion(stream, version) && readFields(stream, kitId);
    if (ok) {
        target->setId(quint64(kitId));
        ok =
            target->readAttributes(stream) && readCount(stream, count, kMinDeviceRecordBytes, kMaxKitDevices);
    }
    for (quint32 i = 0; ok && i < count; ++i) {
        PebbloDevice *device = nullptr;
        stream >> device;
        ok = device && streamOk(stream);
        if (device)
            devices << adopt(device);
    }
    // Nothing follows the last record; more bytes mean a file of another kind.
    ok = ok && (stream.atEnd() || fail(stream)) && readsOwnFile(stream, target);
    if (!ok) {
        devices.clear();
        if (!inPlace)
            delete target;
        return false;
    }
    // The records go where the kit goes: the thread the folder scan hands it to.
    for (const Record &device : qAsConst(devices))
        moveToHomeThread(device.data());
    target->setRecords(devices);
    moveToHomeThread(target);
    out = target;
    return true;
}

QList<quint64> NembaKit::deviceSerials()
{
    QList<quint64> serials;
    for (const Record &device : records())
        serials << device->getSerial();
    return serials;
}

NembaKit *NembaKit::clone()
{
    auto *copy = new NembaKit(getId());
    copyInto(copy);
    copy->setRecords(records());
    return copy;
}

QObject *NembaKit::getDevicesModel()
{
    qCDebug(lcThreading) << " NembaKit::getDevicesModel() current Thread: " << QThread::currentThread()
                         << " model thread: " << m_devicesModel->thread() << " gui thread is: "
                         << (QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr);
    m_devicesModel->setItems(m_deviceItems, &m_devicesMutex);
    QQmlEngine::setObjectOwnership(m_devicesModel, QQmlEngine::CppOwnership);
    return m_devicesModel;
}

void NembaKit::addDevice(PebbloDevice *device, quint8 position)
{
    if (!device)
        return;
    {
        std::lock_guard<std::mutex> guard(m_devicesMutex);
        if (m_deviceItems.contains(device))
            return;
    }
    const Record copy = adopt(device->clone());
    if (copy->thread() != thread())
        copy->moveToThread(thread());
    copy->setDevicePosition(position);
    {
        std::lock_guard<std::mutex> guard(m_devicesMutex);
        m_records.prepend(copy);
    }
    // Row 0 of the model is the front of the list.
    m_devicesModel->addItem(copy.data());
    emit persistentChanged(this);
}

PebbloDevice *NembaKit::getDevice(quint64 serial)
{
    for (const Record &device : records()) {
        if (device->getSerial() == serial)
            return device.data();
    }
    qCCritical(lcData()).noquote() << "Device with id " + idToHexString(serial) + " not found, returing NULL";
    return nullptr;
}

QList<PebbloDevice *> NembaKit::getDevices()
{
    QList<PebbloDevice *> devices;
    for (const Record &device : records())
        devices << device.data();
    return devices;
}

bool NembaKit::isHighSensitivity()
{
    const QVariant value = getKitAttribute(ATTR_KIT_SENSOR_CONFIG);
    if (value.type() != QVariant::String)
        return value.toBool();
    const QString text = value.toString().trimmed();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    bool isNumber = false;
    const qlonglong number = text.toLongLong(&isNumber);
    return isNumber && number != 0;
}

void NembaKit::setHighSensitivity(bool high)
{
    setKitAttribute(ATTR_KIT_SENSOR_CONFIG,
                    QVariant(high ? QStringLiteral("true") : QStringLiteral("false")));
}
