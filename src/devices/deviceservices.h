#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

class QAbstractItemModel;
class QObject;
class QSortFilterProxyModel;

// What the device registry, its records and views need of the measurements
// (data layer). The measurement controller implements it.
class DeviceMeasurementLookup
{
public:
    virtual ~DeviceMeasurementLookup() = default;
    // The measurements model of one device, made on first use; the
    // implementer keeps it (with a parent or native ownership, since it is
    // handed to QML).
    virtual QObject *measurementsModelOfDevice(quint64 serial) = 0;
    // The device serials of a measurement; empty when there is none.
    virtual QList<quint64> deviceSerialsOfMeasurement(quint64 measurementId) = 0;
    // A new, empty measurements model that the caller owns.
    virtual QObject *createEmptyMeasurementsModel() = 0;
};

// What the device registry and its views need of the kits (data layer). The
// kit model implements it.
class DeviceKitLookup
{
public:
    virtual ~DeviceKitLookup() = default;
    virtual bool isDeviceInAnyKit(const QString &serialText) = 0;
    // The left and right device serials of a running-edition kit; false when
    // there is no such kit.
    virtual bool runningKitSerials(quint64 kitId, quint64 &left, quint64 &right) = 0;
    // The registry's filtered views that read kits, owned by parent: a view
    // of the kits in a kit-view mode (0 online, 1 available, 3 chosen), and a
    // view of the belts in a belt-view mode (1: belts no kit uses).
    virtual QSortFilterProxyModel *createKitView(int mode, DeviceMeasurementLookup *measurements,
                                                 QAbstractItemModel *devices, QObject *parent) = 0;
    virtual QSortFilterProxyModel *createBeltView(QAbstractItemModel *belts, int mode, QObject *parent) = 0;
};

// The anchors assigned to a team-sport place (data layer). The places model implements it.
class DevicePlaceLookup
{
public:
    virtual ~DevicePlaceLookup() = default;
    // Empty for an unknown place.
    virtual QList<quint64> anchorsOfPlace(const QString &placeId) const = 0;
    // Whether the device stands at a position of any place: it is an anchor, not a free sensor.
    virtual bool isPlacedAnchor(quint64 serial) const = 0;
};

// The time of a device's newest magnetometer calibration file (processing
// layer); an invalid time when there is none.
class DeviceCalibrationSource
{
public:
    virtual ~DeviceCalibrationSource() = default;
    virtual QDateTime lastCalibrationTime(quint64 serial) = 0;
};
