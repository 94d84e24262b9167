#pragma once

#include "devicerecordkit.h"
#include "kit.h"

#include <QList>
#include <QSharedPointer>

#include <mutex>

class DevicesModel;
class PebbloDevice;

// The kit of the data-logger edition: the devices one recording was set up
// with. It keeps copies of their device records, with their position on the
// body, inside its own file ("kqnk") and shows them as a devices model.
//
// The records are shared with the kit's clones (the copy a measurement keeps):
// each record lives as long as one kit still holds it.
class NembaKit : public Kit, public DeviceRecordKit
{
    Q_OBJECT
public:
    enum NembaKitAttribute
    {
        ATTR_KIT_STATE = 0,
        // The high-sensitivity choice of the recording, as the text "true" or "false".
        ATTR_KIT_SENSOR_CONFIG = 1
    };
    Q_ENUM(NembaKitAttribute)

    // No operation of this edition enters STATE_EXPORTED.
    enum KitState
    {
        STATE_CONFIGURED = 0,
        STATE_RUNNING = 1,
        STATE_STOPPED = 2,
        STATE_UPLOADED = 3,
        STATE_EXPORTED = 4
    };
    Q_ENUM(KitState)

    Q_INVOKABLE explicit NembaKit(quint64 id = 0);
    ~NembaKit() override;

    QString label() override;
    QString extension() override;
    bool readFromStream(QDataStream &stream, bool inPlace, Storable *&out) override;
    void writeToStream(QDataStream &stream) override;
    // The serials of the device records, in list order (newest first).
    QList<quint64> deviceSerials() override;
    // Same id, attributes and device record objects; a devices model of its own.
    NembaKit *clone() override;

    // The kit's records as a devices model (reset onto the current list); owned by the kit.
    Q_INVOKABLE QObject *getDevicesModel();
    // Adds a copy of the record at the given body position (PebbloDevice::HumanDevicePosition), unless
    // the record is one of the kit's own copies.
    void addDevice(PebbloDevice *device, quint8 position) override;
    // The kit's record of that serial; null (logged) when it holds none.
    PebbloDevice *getDevice(quint64 serial);
    QList<PebbloDevice *> getDevices();

    // Attribute 1 read as a boolean: "true" (any case) or a non-zero number; anything else is false.
    bool isHighSensitivity();
    // Stores the choice as the text the screens write ("true" or "false").
    void setHighSensitivity(bool high);

private:
    using Record = QSharedPointer<PebbloDevice>;
    // Takes a record read or copied for this kit: it lives in the kit's file, never in "Devices/".
    static Record adopt(PebbloDevice *device);
    // Replaces every record (the model is reset onto the new list).
    void setRecords(const QList<Record> &records);
    QList<Record> records() const;

    DevicesModel *m_devicesModel = nullptr;
    // The list the devices model shows and the owners of its records, changed together under the mutex
    // (a save or a cloud staging may read them from another thread).
    mutable std::mutex m_devicesMutex;
    QList<Storable *> m_deviceItems;
    QList<Record> m_records;
};
