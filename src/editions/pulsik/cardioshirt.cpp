/*
 * Finds the cardio shirt among the known devices by its configured Bluetooth address and keeps one
 * host measurement for it. refresh() runs at construction and on row changes of the devices model,
 * matches the addresses and signals only what differs from the stored serial, address and online
 * state. ensureMeasurement() returns the current measurement or builds, saves and lists a new one;
 * a failed save drops it, so that the next call starts afresh.
 */
#include "cardioshirt.h"

#include "devicemanager.h"
#include "devicesmodel.h"
#include "edition.h"
#include "korvanhelper.h"
#include "logcategories.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "notificationhub.h"
#include "pebblodevice.h"
#include "track.h"
#include "utils.h"

#include <QDateTime>

#include <memory>

CardioShirt::CardioShirt(DeviceManager *devices, MeasurementController *measurements, QObject *parent)
    : QObject(parent), m_devices(devices), m_measurements(measurements)
{
    // Any change of the registry's rows may be the shirt appearing, going or reporting its address.
    if (QAbstractItemModel *model = m_devices ? m_devices->getDevicesModel() : nullptr) {
        connect(model, &QAbstractItemModel::rowsInserted, this, &CardioShirt::refresh);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &CardioShirt::refresh);
        connect(model, &QAbstractItemModel::modelReset, this, &CardioShirt::refresh);
        connect(model, &QAbstractItemModel::dataChanged, this, &CardioShirt::refresh);
    }
    refresh();
}

QString CardioShirt::serialNumber() const
{
    return m_serial ? idToHexString(m_serial) : QString();
}

// Asks the device manager each time; m_online is only the last announced value, which refresh()
// compares to notice a change.
bool CardioShirt::isOnline() const
{
    return m_serial && m_devices && m_devices->isDeviceOnline(m_serial);
}

quint64 CardioShirt::hostSerial()
{
    return idFromHexString(KorvanHelper::instance()->getMobileDeviceSerialString());
}

// Turns an address into a number, so that case and separators do not matter in a comparison: 01:0A
// and 01-0a both give 0x10A, which is 266. At most 12 hexadecimal digits (48 bits) are accepted,
// zero is refused, and `*value` is written only on success.
bool CardioShirt::addressValue(const QString &text, quint64 *value)
{
    QString digits = text.trimmed();
    digits.remove(QLatin1Char(':'));
    digits.remove(QLatin1Char('-'));
    if (digits.isEmpty() || digits.size() > 12)
        return false;
    bool ok = false;
    const quint64 number = digits.toULongLong(&ok, 16);
    if (!ok || number == 0)
        return false;
    *value = number;
    return true;
}

void CardioShirt::refresh()
{
    const QString address =
        KorvanHelper::instance()->getSetting(QStringLiteral("Cardio/deviceAddress")).toString();
    quint64 wanted = 0;
    quint64 found = 0;
    if (addressValue(address, &wanted) && m_devices) {
        for (PebbloDevice *device : m_devices->getAllDevices()) {
            quint64 reported = 0;
            if (addressValue(device->getBtAddress(), &reported) && reported == wanted) {
                found = device->getSerial();
                break;
            }
        }
    }
    const bool online = found && m_devices->isDeviceOnline(found);
    // A changed address setting is announced too, even when the serial stays the same. The fields
    // are set before the signal, so a slot reads the new values.
    if (found != m_serial || address != m_address) {
        m_serial = found;
        m_address = address;
        emit serialNumberChanged();
    }
    if (online != m_online) {
        m_online = online;
        emit onlineChanged();
    }
}

void CardioShirt::measurementNotStored(Measurement *measurement)
{
    const QString path = measurement->getAbsoluteFileName();
    qCCritical(lcData).noquote() << "Cardio shirt: its measurement could not be stored in " + path;
    emit NotificationHub::instance()->error(
        tr("The cardio shirt's measurement could not be stored in %1. Check the free space and the rights "
           "of the session folder; the next start makes a new measurement.")
            .arg(path));
    // Unstored, it would be unknown after a restart: the next start makes a new one.
    m_measurement.clear();
    emit measurementChanged();
}

Measurement *CardioShirt::ensureMeasurement()
{
    if (m_measurement)
        return m_measurement.data();
    Measurement *measurement = m_measurements->generateMeasurementOnHost();
    measurement->setMeasurementType(Edition::current().index());
    measurement->setLabelText(tr("Cardio shirt"));
    measurement->setStartTime(QDateTime::currentDateTime());
    // The host's acceleration is shown beside the ECG; its tracks exist from the start.
    const quint64 host = hostSerial();
    for (int id : {Track::MOBILE_ACC_X, Track::MOBILE_ACC_Y, Track::MOBILE_ACC_Z})
        measurement->addTrackForDevice(host, quint16(id), 0);
    // Known at once where the save is written here; where it was queued, a failure comes later.
    const auto failedNow = std::make_shared<bool>(false);
    // The flag is shared because a queued save calls back after this function has returned. `made`
    // becomes null if the measurement is deleted meanwhile.
    measurement->saveThen(this, [this, failedNow, made = QPointer<Measurement>(measurement)](bool saved) {
        *failedNow = !saved;
        // Only a late failure passes this test: during an immediate save m_measurement does not
        // hold the new measurement yet, and the check of the flag below deals with it.
        if (!saved && made && m_measurement == made)
            measurementNotStored(made.data());
    });
    if (*failedNow || !measurement->saveTrackListOfDevice(host)) {
        qCCritical(lcData).noquote() << "Cardio shirt: its measurement could not be stored in " +
                                            measurement->getAbsoluteFileName();
        // The measurement is deleted before the controller's list and m_measurement take it, so
        // neither is left pointing to it; callers must expect null.
        delete measurement;
        return nullptr;
    }
    m_measurements->addMeasurementOnHostToList(measurement);
    m_measurement = measurement;
    emit measurementChanged();
    return measurement;
}
