#pragma once

#include <QList>
#include <QSortFilterProxyModel>
#include <QString>

class DeviceKitLookup;
class DeviceMeasurementLookup;
class DevicePlaceLookup;
class DevicesModel;

// A filtering view of the devices model: online, offline, unassigned,
// positioning anchors and tags, or the devices not in a running-edition kit.
// Devices of another edition's type are left out unless "ShowAllDeviceTypes".
class FilteredDevicesModel : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(int Count READ getCount NOTIFY modelCountChanged)
public:
    enum FilterType
    {
        OnlineDevices = 0,
        OfflineDevices = 1,
        UnassignedDevices = 2,
        UnassignedAnchors = 3,
        PositioningTags = 4,
        UnassignedRunningDevices = 5
    };

    FilteredDevicesModel(DevicesModel *source, int filterType, DeviceMeasurementLookup *measurements,
                         DeviceKitLookup *kits, QObject *parent = nullptr);

    int getCount() const { return rowCount(); }
    int filterType() const { return m_filterType; }
    QList<quint64> idList() const { return m_idList; }

    Q_INVOKABLE void setMeasurementID(QString measurementID = QString());
    // The left and right sensors of that running kit (see DeviceKitLookup::runningKitSerials).
    Q_INVOKABLE void setRunningKitID(QString kitID);
    // The anchors of the positioning network that are not yet at a position of that place.
    Q_INVOKABLE void setAnchorPlaceID(QString placeID);
    // The places: the anchors choice leaves out what stands at the chosen place, the unassigned
    // devices every anchor that stands at any place.
    void setPlaceLookup(DevicePlaceLookup *places) { m_places = places; }
    Q_INVOKABLE void updateFilter();

signals:
    void modelCountChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    DevicesModel *m_devices;
    int m_filterType;
    DeviceMeasurementLookup *m_measurements;
    DeviceKitLookup *m_kits;
    DevicePlaceLookup *m_places = nullptr;
    QList<quint64> m_idList;
    QString m_deviceTypeLetter;
    // The edition lists the devices of every edition (the letter is not checked).
    bool m_everyDeviceType = false;
};
