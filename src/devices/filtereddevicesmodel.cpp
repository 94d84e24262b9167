/*
 * Narrows the shared device list to one selection, fixed by the filter type given at construction,
 * after an optional check of the device type. Two of the selections also leave out the serials in
 * an id list, which is filled from a measurement, a running kit or an anchor place. Each of those
 * sources replaces the list, so the last one set counts, and updateFilter() makes the rows follow
 * it.
 */
#include "filtereddevicesmodel.h"

#include "deviceservices.h"
#include "devicesmodel.h"
#include "edition.h"
#include "korvanhelper.h"
#include "pebblodevice.h"
#include "utils.h"

#include <QDebug>

FilteredDevicesModel::FilteredDevicesModel(DevicesModel *source, int filterType,
                                           DeviceMeasurementLookup *measurements, DeviceKitLookup *kits,
                                           QObject *parent)
    : QSortFilterProxyModel(parent), m_devices(source), m_filterType(filterType),
      m_measurements(measurements), m_kits(kits),
      m_deviceTypeLetter(KorvanHelper::instance()->getFirmwareVariant().left(1)),
      m_everyDeviceType(Edition::current().listsEveryDeviceType())
{
    setSourceModel(source);
    connect(source, &StandardModel::modelCountChanged, this, &FilteredDevicesModel::modelCountChanged);
    // A device that changes state (online, assigned) enters or leaves the filter without the source's
    // count changing: the count screens bind to follows this model's own rows.
    connect(this, &QAbstractItemModel::rowsInserted, this, &FilteredDevicesModel::modelCountChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &FilteredDevicesModel::modelCountChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &FilteredDevicesModel::modelCountChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, &FilteredDevicesModel::modelCountChanged);
}

void FilteredDevicesModel::setMeasurementID(QString measurementID)
{
    const quint64 id = idFromHexString(measurementID);
    m_idList = m_measurements ? m_measurements->deviceSerialsOfMeasurement(id) : QList<quint64>();
    KorvanHelper::instance()->applyLoggingFilter();
    qDebug() << "measurementID: " << measurementID << " has " << m_idList.size() << " devices";
    updateFilter();
}

void FilteredDevicesModel::setRunningKitID(QString kitID)
{
    m_idList.clear();
    quint64 left = 0;
    quint64 right = 0;
    if (!m_kits || !m_kits->runningKitSerials(idFromHexString(kitID), left, right))
        return;
    // A serial of 0 counts as no device on that side: left 0x2A with right 0 gives a list of one.
    if (left != 0)
        m_idList.append(left);
    if (right != 0)
        m_idList.append(right);
    updateFilter();
}

// The place's own anchors drop out of the unassigned anchors view. An unknown place gives an empty
// list, which hides none.
void FilteredDevicesModel::setAnchorPlaceID(QString placeID)
{
    m_idList = m_places ? m_places->anchorsOfPlace(placeID) : QList<quint64>();
    updateFilter();
}

void FilteredDevicesModel::updateFilter()
{
    qDebug() << "updating device filter";
    // Rows that enter or leave here already signal the count; the extra signal also covers a run
    // that changes no row.
    invalidateFilter();
    emit modelCountChanged();
}

bool FilteredDevicesModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    Q_UNUSED(sourceParent)
    const PebbloDevice *device = m_devices->getDeviceAt(sourceRow);
    if (!device)
        return false;
    const bool online = device->isOnline();
    if (!m_everyDeviceType &&
        !KorvanHelper::instance()->getSetting(QStringLiteral("ShowAllDeviceTypes")).toBool()) {
        // Compares the thirteenth character of the firmware text: "ABCDEFGHIJKLM" yields "M". A
        // shorter or still empty text yields an empty string and fails against any letter.
        if (device->getFirmware().mid(12, 1) != m_deviceTypeLetter)
            return false;
    }
    const QString serialText = device->getSerialString();
    const uint role = device->getDecaRole();
    switch (m_filterType) {
    case OnlineDevices:
        return online;
    case OfflineDevices:
        return !online;
    case UnassignedDevices:
        // An anchor standing at a place is no sensor to wear as well.
        return online && !(m_kits && m_kits->isDeviceInAnyKit(serialText)) &&
               !(m_places && m_places->isPlacedAnchor(idFromHexString(serialText)));
    case UnassignedAnchors:
        // Time masters count as anchors here.
        return online && (role == PebbloDevice::ROLE_ANCHOR || role == PebbloDevice::ROLE_TIMEMASTER) &&
               (m_idList.isEmpty() || !m_idList.contains(idFromHexString(serialText)));
    case PositioningTags:
        return online && role == PebbloDevice::ROLE_TAG;
    case UnassignedRunningDevices:
        // Online state is not asked for, so offline devices stay in this selection too.
        return !m_idList.contains(idFromHexString(serialText));
    default:
        return true;
    }
}
