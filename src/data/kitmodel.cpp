/*
 * Holds the rows of kits that the screens show and works out, from the devices model, how the
 * devices of each kit are doing. Cells are read and written through a table of KitRole entries, so
 * data() and setData() first find the entry and then act on its kind. A change in the devices
 * model enters through update(), which refreshes the matching kit rows, recounts the selected kits
 * and hands the totals to storeCounts(). Rows come either from startScan(), which lists kits as a
 * scan announces them, or from loadKitsForMeasurement(), where the measurement supplies them.
 * Which source is in use decides ownership: only kits parented to this model are disposed of when
 * the model's own list is cleared or a kit is deleted.
 */
#include "kitmodel.h"

#include "archiveextractor.h"
#include "devicesmodel.h"
#include "edition.h"
#include "filteredhrbeltmodel.h"
#include "filteredkitsmodel.h"
#include "kit.h"
#include "korvanhelper.h"
#include "logcategories.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "notificationhub.h"
#include "pebblodevice.h"
#include "track.h"
#include "tracklist.h"
#include "utils.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <memory>

#include <JlCompress.h>

namespace {

// A kit archive holds small records; far more than any kit library needs.
constexpr qint64 kMaxKitArchiveBytes = 16 * 1024 * 1024;
// Battery voltage above which a device counts as charged (volts).
constexpr double kChargedVoltage = 3.6;

QString localPath(const QString &urlOrPath)
{
    const QUrl url(urlOrPath);
    return url.isLocalFile() ? url.toLocalFile() : urlOrPath;
}

} // namespace

// Both pointers may be null: the look-ups then find no device or measurement, and without a
// devices model nothing triggers update() by itself. A kitsOfMeasurement other than 0 makes
// update() count every kit, selected or not.
KitModel::KitModel(DevicesModel *devices, MeasurementController *controller, int kitsOfMeasurement)
    : StandardModel(nullptr, true), m_devices(devices), m_controller(controller),
      m_kitsOfMeasurement(kitsOfMeasurement)
{
    // Kits travel to QML and through the queued scan announcements.
    qRegisterMetaType<Kit *>();
    // update() takes the same three arguments as dataChanged and is virtual, so an override in an
    // edition model is the one that runs.
    if (m_devices)
        connect(m_devices, &QAbstractItemModel::dataChanged, this, &KitModel::update);
}

KitModel::~KitModel() = default;

// A null kitClass switches the class check in data() off. Pointers handed out by roleOf() point
// into this table, so it must not be replaced while one is in use.
void KitModel::setRoles(const QMetaObject *kitClass, QVector<KitRole> roles)
{
    m_rowKitClass = kitClass;
    m_roles = std::move(roles);
}

// Searches in table order, so the first entry with a role number wins; null means the role is
// unknown, which data() and setData() both treat as nothing to do.
const KitRole *KitModel::roleOf(int role) const
{
    for (const KitRole &entry : m_roles) {
        if (entry.role == role)
            return &entry;
    }
    return nullptr;
}

QVariant KitModel::deviceCell(Kit *kit, const KitRole &cell) const
{
    // Parsing the serial and formatting it again brings the stored text into the form
    // idToHexString() produces, which is what the other look-ups pass to getRowOfSerial().
    const QString serial = idToHexString(idFromHexString(kit->getKitAttribute(cell.attribute).toString()));
    const int row = m_devices ? m_devices->getRowOfSerial(serial) : -1;
    const QVariant value =
        row < 0 ? cell.unlistedDevice : m_devices->data(m_devices->index(row, 0), cell.deviceRole);
    // The conversion also applies to unlistedDevice, so an unset one shows as false rather than as
    // an empty value.
    return cell.asBoolean ? QVariant(value.toBool()) : value;
}

QVariant KitModel::data(const QModelIndex &index, int role) const
{
    // Fetching the kit before the validity check is harmless: an invalid index has row -1, for
    // which getKitAt() returns null.
    Kit *kit = getKitAt(index.row());
    const KitRole *cell = roleOf(role);
    if (!index.isValid() || !kit || !cell || (m_rowKitClass && !m_rowKitClass->cast(kit)))
        return QVariant();
    switch (cell->kind) {
    case KitRole::KitId:
        return kit->getKitIdString();
    case KitRole::AttributeText:
        return kit->getKitAttribute(cell->attribute).toString();
    case KitRole::AttributeInt:
        return kit->getKitAttribute(cell->attribute).toInt();
    case KitRole::DeviceValue:
        return deviceCell(kit, *cell);
    case KitRole::Selected:
        return kit->isSelected();
    case KitRole::Computed:
        return cell->compute ? cell->compute(kit) : QVariant();
    }
    return QVariant();
}

QHash<int, QByteArray> KitModel::roleNames() const
{
    // Role numbers must be unique in the table: on a duplicate the hash keeps the last name,
    // whereas roleOf() finds the first entry.
    QHash<int, QByteArray> names;
    for (const KitRole &entry : m_roles)
        names.insert(entry.role, entry.name);
    return names;
}

// Writes by row number rather than by model index. A role that is unknown or not marked writable
// is ignored without a message to the caller.
void KitModel::setData(int row, QVariant value, int role)
{
    Kit *kit = kitToChange(row, value, role);
    const KitRole *cell = roleOf(role);
    if (!kit || !cell || !cell->writable)
        return;
    // The cases are tried in order: a store function replaces the default writing altogether, a
    // Selected cell goes through setKitSelected() so that the counters follow, and anything else
    // writes the attribute. For a writable DeviceValue cell that attribute is the one holding the
    // serial, not the device's own value.
    if (cell->store) {
        cell->store(kit, value);
    } else if (cell->kind == KitRole::Selected) {
        setKitSelected(kit, value.toBool());
    } else {
        kit->setKitAttribute(cell->attribute, value);
        // Saving is tied to the attribute branch; a store function has to save by itself if its
        // change is to reach the disk.
        if (cell->saveOnWrite)
            kit->saveToDisk();
    }
    if (cell->reorderOnWrite)
        reorder();
}

// ---------------------------------------------------------------- hooks

QString KitModel::kitStateToString(int state)
{
    Q_UNUSED(state)
    return tr("Unknown Kit State");
}

void KitModel::addSelectedKitsToMeasurement(QString measurementID)
{
    Q_UNUSED(measurementID)
}

void KitModel::addOnlineKitsToMeasurement(quint64 measurementId)
{
    Q_UNUSED(measurementId)
}

// Each of the three conditions must hold for all devices of the kit. A kit without devices yields
// KIT_NONE and is therefore never ready here.
bool KitModel::isKitReady(Kit *kit)
{
    if (!kit)
        return false;
    return isKitOnline(kit) == KIT_FULLY && isKitInDeviceState(kit, PebbloDevice::STATE_IDLE) == KIT_FULLY &&
           isKitCharged(kit) == KIT_FULLY;
}

void KitModel::checkIfStateRevert(Measurement *measurement)
{
    Q_UNUSED(measurement)
}

// With this base answer, update() counts each running kit as running for another measurement; an
// edition model overrides it to tell its own kits apart.
bool KitModel::isKitStarted(Kit *kit)
{
    Q_UNUSED(kit)
    return false;
}

void KitModel::updateKitState(Kit *kit)
{
    Q_UNUSED(kit)
}

void KitModel::kitUploaded(Kit *kit)
{
    Q_UNUSED(kit)
}

// The calls made after a write, a scan or a measurement load have an effect only where a subclass
// overrides this, for instance with sortKits().
void KitModel::reorder()
{
    // The sort by label is off for kits: every kit has the same storable label.
}

// Qt allows a parent only within one thread, hence the thread check before setParent(). The parent
// set here is the mark by which clearOwnKits() and deleteKitByIdQML() later recognise a kit they
// may dispose of.
void KitModel::addKit(Kit *kit)
{
    if (!kit)
        return;
    // A kit listed on the model's own list (the kits folder) without an owner is the model's; the
    // kits of a measurement stay the measurement's.
    if (!m_measurement && !kit->parent() && kit->thread() == thread())
        kit->setParent(this);
    addItem(kit);
}

void KitModel::clearOwnKits()
{
    // Collected before clear(), since the rows are the only record of which kits were listed. Kits
    // with another parent just leave the list, and disposal comes last so that no row points to a
    // kit that is going away.
    QList<Kit *> owned;
    for (Storable *item : qAsConst(getItems())) {
        auto *kit = qobject_cast<Kit *>(item);
        if (kit && kit->parent() == this)
            owned << kit;
    }
    clear();
    // A processing run may still use a kit; it goes when that run ends.
    for (Kit *kit : qAsConst(owned))
        kit->disposeWhenUnused();
}

// ---------------------------------------------------------------- look-ups

Kit *KitModel::getKitAt(int row) const
{
    const QList<Storable *> &items = getItems();
    if (row < 0 || row >= items.size())
        return nullptr;
    // The cast gives null for a row that holds some other kind of Storable, so callers must check
    // for null even when the row is in range.
    return qobject_cast<Kit *>(items.at(row));
}

// Linear search; with equal ids the first row wins. The -1 for an unknown id can be passed
// straight to getKitAt(), which turns it into null, and getKitById() relies on that.
int KitModel::getKitIndexById(quint64 kitId) const
{
    const QList<Storable *> &items = getItems();
    for (int row = 0; row < items.size(); ++row) {
        if (items.at(row) && items.at(row)->getId() == kitId)
            return row;
    }
    return -1;
}

Kit *KitModel::getKitById(quint64 kitId) const
{
    return getKitAt(getKitIndexById(kitId));
}

QString KitModel::getKitAttributeById(quint64 kitId, int attribute)
{
    Kit *kit = getKitById(kitId);
    return kit ? kit->getKitAttribute(attribute).toString() : QString();
}

QString KitModel::getKitAttributeQML(QString kitIdStr, int kitAttribute)
{
    return getKitAttributeById(idFromHexString(kitIdStr), kitAttribute);
}

// Goes around the role table: no writable check, saving or sorting takes place here, unlike in
// setDataByID(). An unknown id is ignored.
void KitModel::setKitAttributeQML(QString kitIdStr, int kitAttribute, QString value)
{
    if (Kit *kit = getKitById(idFromHexString(kitIdStr)))
        kit->setKitAttribute(kitAttribute, QVariant(value));
}

// An empty or unknown id gives an empty string, while an unknown role of a listed kit gives an
// invalid value from data().
QVariant KitModel::getDataByID(QString kitID, int roleName)
{
    if (kitID.isEmpty())
        return QString();
    const int row = getKitIndexById(idFromHexString(kitID));
    if (row < 0)
        return QString();
    return data(index(row, 0), roleName);
}

void KitModel::setDataByID(QString kitID, QVariant value, int roleName)
{
    const int row = getKitIndexById(idFromHexString(kitID));
    if (row >= 0)
        setData(row, value, roleName);
}

int KitModel::getKitIndexByIdQML(QString kitID)
{
    return getKitIndexById(idFromHexString(kitID));
}

Kit *KitModel::getKitByIdString(QString id)
{
    Kit *kit = getKitById(idFromHexString(id));
    // QML may take ownership of a parentless object returned from an invokable method and
    // garbage-collect it. Declaring C++ ownership keeps the kit alive while the rows still point
    // to it.
    if (kit)
        QQmlEngine::setObjectOwnership(kit, QQmlEngine::CppOwnership);
    return kit;
}

// Looks at all listed kits, selected or not. An attribute that does not convert to a number reads
// as 0 and so matches a target state of 0.
int KitModel::getKitNumberInState(int stateAttribute, int targetState)
{
    int count = 0;
    for (int row = 0; row < rowCount(); ++row) {
        Kit *kit = getKitAt(row);
        if (kit && kit->getKitAttribute(stateAttribute).toInt() == targetState)
            ++count;
    }
    return count;
}

// Works only while a measurement is set, and one device with at least one sample on the track is
// enough.
bool KitModel::hasDataForTrack(QString kitID, int trackID)
{
    Kit *kit = getKitById(idFromHexString(kitID));
    if (!kit || !m_measurement)
        return false;
    for (quint64 serial : kit->deviceSerials()) {
        TrackList *list = m_measurement->getTrackList(serial);
        Track *track = list ? list->getTrack(quint16(trackID), false) : nullptr;
        if (track && track->getNumberOfSamples() > 0)
            return true;
    }
    return false;
}

QStringList KitModel::getKitIDs()
{
    QStringList ids;
    for (int row = 0; row < rowCount(); ++row) {
        if (Kit *kit = getKitAt(row))
            ids << kit->getKitIdString();
    }
    return ids;
}

bool KitModel::isDeviceInAnyKit(const QString &serialText)
{
    // Comparing parsed numbers instead of text makes the result independent of how the serial was
    // written.
    const quint64 serial = idFromHexString(serialText);
    for (int row = 0; row < rowCount(); ++row) {
        Kit *kit = getKitAt(row);
        if (kit && kit->deviceSerials().contains(serial))
            return true;
    }
    return false;
}

// No running state is checked here. The first two entries of deviceSerials() become left and
// right, and a missing entry becomes 0: a kit with the single serial 0x1A gives left 0x1A and
// right 0. For an unknown kit the result is false and both outputs keep their earlier values.
bool KitModel::runningKitSerials(quint64 kitId, quint64 &left, quint64 &right)
{
    Kit *kit = getKitById(kitId);
    if (!kit)
        return false;
    const QList<quint64> serials = kit->deviceSerials();
    left = serials.value(0, 0);
    right = serials.value(1, 0);
    return true;
}

QSortFilterProxyModel *KitModel::createKitView(int mode, DeviceMeasurementLookup *measurements,
                                               QAbstractItemModel *devices, QObject *parent)
{
    // The lookup interface is not itself used as a QObject, so dynamic_cast crosses over to the
    // QObject side of the implementing object; the result is null when there is none.
    return new FilteredKitsModel(this, mode, dynamic_cast<QObject *>(measurements), devices, parent);
}

QSortFilterProxyModel *KitModel::createBeltView(QAbstractItemModel *belts, int mode, QObject *parent)
{
    return new FilteredHrBeltModel(belts, mode, this, parent);
}

void KitModel::setKitStateIfChanged(Kit *kit, int attribute, int state)
{
    // An equal state is not set again, so state updates can call this on every device change
    // without repeated setKitState() calls.
    if (kit && kit->getKitAttribute(attribute).toInt() != state)
        kit->setKitState(attribute, state);
}

// ---------------------------------------------------------------- aggregates

QVariant KitModel::getDeviceData(quint64 serial, int role) const
{
    // False stands for "no such device" whatever the role: converted by the callers it reads as
    // offline, as state 0 or as 0 volts.
    if (!m_devices)
        return QVariant(false);
    const int row = m_devices->getRowOfSerial(idToHexString(serial));
    if (row < 0)
        return QVariant(false);
    return m_devices->data(m_devices->index(row, 0), role);
}

// Counts the devices that meet the condition and compares that with the kit's size. With two
// devices, one hit gives KIT_PARTLY, two give KIT_FULLY and none gives KIT_NONE. A null kit or one
// without devices is KIT_NONE, so an empty kit never passes as fully online or charged.
template <typename Condition> KitModel::KitStateStatus KitModel::aggregate(Kit *kit, Condition condition)
{
    if (!kit)
        return KIT_NONE;
    const QList<quint64> serials = kit->deviceSerials();
    if (serials.isEmpty())
        return KIT_NONE;
    int met = 0;
    for (quint64 serial : serials) {
        if (condition(serial))
            ++met;
    }
    if (met == 0)
        return KIT_NONE;
    return met == serials.size() ? KIT_FULLY : KIT_PARTLY;
}

KitModel::KitStateStatus KitModel::isKitOnline(Kit *kit)
{
    return aggregate(
        kit, [this](quint64 serial) { return getDeviceData(serial, DevicesModel::OnlineRole).toBool(); });
}

KitModel::KitStateStatus KitModel::isKitOnlineById(quint64 kitId)
{
    return isKitOnline(getKitById(kitId));
}

KitModel::KitStateStatus KitModel::isKitOnlineQML(QString kitID)
{
    return isKitOnlineById(idFromHexString(kitID));
}

KitModel::KitStateStatus KitModel::isKitInDeviceState(Kit *kit, int deviceState)
{
    return aggregate(kit, [this, kit, deviceState](quint64 serial) {
        const int state = getDeviceData(serial, DevicesModel::StateRole).toInt();
        // The serial is logged in decimal here, while the look-ups and the kit id use hexadecimal.
        qCDebug(lcData()).noquote() << "Kit " + kit->getKitIdString() + " device " + QString::number(serial) +
                                           "is in state " + KorvanHelper::deviceStateToString(state);
        return state == deviceState;
    });
}

KitModel::KitStateStatus KitModel::isKitInDeviceStateQML(Kit *kit, int deviceState)
{
    return isKitInDeviceState(kit, deviceState);
}

KitModel::KitStateStatus KitModel::isKitCharged(Kit *kit)
{
    return aggregate(kit, [this](quint64 serial) {
        // The limit itself does not count: a kit with devices at 3.61 V and 3.60 V is only
        // KIT_PARTLY charged.
        return getDeviceData(serial, DevicesModel::BatteryVoltageRole).toDouble() > kChargedVoltage;
    });
}

// The empty role list tells the views that any role may have changed, which is needed because one
// device can feed several cells of the row.
void KitModel::refreshRow(int row)
{
    // The base model has no columns, so there is no cell to announce.
    if (columnCount() > 0)
        emit dataChanged(index(row, 0), index(row, 0), {});
}

void KitModel::sortKits(const std::function<bool(Kit *, Kit *)> &less)
{
    QList<Kit *> kits;
    for (Storable *item : qAsConst(getItems())) {
        if (auto *kit = qobject_cast<Kit *>(item))
            kits << kit;
    }
    // Stable, so kits that compare equal keep their present order. The comparison must be a strict
    // ordering, and it never receives null because the loop above drops rows that are not kits.
    std::stable_sort(kits.begin(), kits.end(), less);
    QList<Storable *> ordered;
    for (Kit *kit : qAsConst(kits))
        ordered << kit;
    // A dropped row makes the sizes differ, for example 2 kits out of 3 items, and the order is
    // then left alone instead of losing that row.
    if (ordered.size() == getItems().size())
        reorderTo(ordered);
}

// Plain character comparison: "Kit 10" sorts before "Kit 2", and "kit a" and "Kit A" count as
// equal. Neither pointer may be null.
bool KitModel::kitNameLess(Kit *a, Kit *b)
{
    return a->getKitName().toLower() < b->getKitName().toLower();
}

Kit *KitModel::kitToChange(int row, const QVariant &value, int role)
{
    Kit *kit = getKitAt(row);
    if (kit) {
        qCDebug(lcData()).noquote() << "Set value in Kitsmodel. Role: " << role << " value: " << value
                                    << " index: " << row << " Kit: " << kit->getKitIdString();
    }
    return kit;
}

// Does two jobs in one pass: it refreshes the rows of kits that contain the changed device, and it
// computes all counters afresh. The totals therefore never depend on earlier ones or on which
// device changed.
void KitModel::update(QModelIndex indexStart, QModelIndex indexEnd, QVector<int> foo)
{
    Q_UNUSED(indexEnd)
    Q_UNUSED(foo)
    bool hasSerial = false;
    quint64 serial = 0;
    // The first index only serves to find the device's serial. With an invalid index or an
    // unreadable serial no row is refreshed, but the counting still runs.
    if (indexStart.isValid() && m_devices) {
        serial = idFromHexString(m_devices->data(indexStart, DevicesModel::DeviceSerialRole).toString(),
                                 &hasSerial);
    }

    // The counts are nested by the early continues: number >= online >= charged >= ready, and
    // online >= running >= runningOther. For three selected kits, one offline, one online with a
    // low battery and one online, charged and idle, the result is number 3, online 2, charged 1
    // and ready 1.
    int ready = 0, online = 0, charged = 0, running = 0, number = 0, runningOther = 0;
    quint8 memory = 0;
    for (int row = 0; row < rowCount(); ++row) {
        Kit *kit = getKitAt(row);
        if (!kit)
            continue;
        const QList<quint64> serials = kit->deviceSerials();
        if (hasSerial && serials.contains(serial)) {
            // The state hook runs first so that the row announcement and the counting below
            // already see what it changed.
            if (m_kitsOfMeasurement)
                updateKitState(kit);
            refreshRow(row);
            emit modelCountChanged();
        }
        // In a measurement's model every kit counts; in the folder list only the selected ones do.
        if (!kit->isSelected() && !m_kitsOfMeasurement)
            continue;
        ++number;
        qCDebug(lcData()) << "***Kit" << kit->getKitName() << " is selected: total " << number;
        if (isKitOnline(kit) != KIT_FULLY)
            continue;
        ++online;
        // One recording or waiting device is enough to call the kit running, whereas online,
        // charged and ready ask for all devices. A running kit can still count as charged, but not
        // as ready, because not all of its devices are idle.
        if (isKitInDeviceState(kit, PebbloDevice::STATE_RUNNING) != KIT_NONE ||
            isKitInDeviceState(kit, PebbloDevice::STATE_WAIT_RECORD) != KIT_NONE) {
            ++running;
            if (!isKitStarted(kit))
                ++runningOther;
        }
        if (isKitCharged(kit) != KIT_FULLY)
            continue;
        ++charged;
        if (isKitInDeviceState(kit, PebbloDevice::STATE_IDLE) != KIT_FULLY)
            continue;
        ++ready;
        // The memory level is the highest among the online devices of ready kits, and stays 0 when
        // no kit is ready.
        for (quint64 s : serials) {
            PebbloDevice *device = m_devices ? m_devices->getDeviceBySerial(s) : nullptr;
            if (device && device->isOnline())
                memory = qMax(memory, device->getMemoryLevel());
        }
    }
    storeCounts(running, online, ready, charged, memory, number, runningOther);
}

// Signals only the counters that differ. Each value is stored before its signal, so a slot reading
// that property gets the new one; counters handled further down still hold their old values at
// that moment.
void KitModel::storeCounts(int running, int online, int ready, int charged, quint8 memory, int number,
                           int other)
{
    if (running != m_running) {
        m_running = running;
        emit selectedKitsRunningChanged();
    }
    if (online != m_online) {
        m_online = online;
        emit selectedKitsOnlineChanged();
    }
    if (ready != m_ready) {
        m_ready = ready;
        emit selectedKitsReadyChanged();
    }
    if (charged != m_charged) {
        m_charged = charged;
        emit selectedKitsChargedChanged();
    }
    if (memory != m_memoryLevel) {
        m_memoryLevel = memory;
        emit selectedKitsMemoryChanged();
    }
    if (number != m_number) {
        m_number = number;
        emit selectedKitsNumberChanged();
    }
    if (other != m_runningOther) {
        m_runningOther = other;
        emit selectedKitsRunningOtherMeasurementChanged();
    }
}

void KitModel::forceUpdate()
{
    // The invalid indexes name no device, so this recounts without refreshing any row.
    update(QModelIndex(), QModelIndex(), {});
}

void KitModel::updateAllKitStates()
{
    for (int row = 0; row < rowCount(); ++row) {
        if (Kit *kit = getKitAt(row))
            updateKitState(kit);
    }
}

// ---------------------------------------------------------------- selection

void KitModel::setKitSelected(Kit *kit, bool selected)
{
    if (!kit)
        return;
    // The flag has to be set before update() runs below, because the recount reads it.
    kit->setSelected(selected);
    // Passing the device's own index makes update() refresh every kit row that contains the
    // device. A device that is not listed gives an invalid index, which leaves just the recount.
    for (quint64 serial : kit->deviceSerials()) {
        const int row = m_devices ? m_devices->getRowOfSerial(idToHexString(serial)) : -1;
        const QModelIndex device = row >= 0 ? m_devices->index(row, 0) : QModelIndex();
        update(device, device, {});
    }
}

// Every device of every kit causes a full pass of update(): 50 kits with two devices each mean 100
// passes over 50 rows.
void KitModel::setAllKitsSelected(bool selected)
{
    for (int row = 0; row < rowCount(); ++row)
        setKitSelected(getKitAt(row), selected);
}

// Kits already in the measurement are actively deselected, not left as they were. Without a
// measurement the id list is empty and every kit gets selected.
void KitModel::setAllKitsNotInMeasurementSelected(Measurement *measurement)
{
    const QList<quint64> ids = measurement ? measurement->getKitIds() : QList<quint64>();
    for (int row = 0; row < rowCount(); ++row) {
        Kit *kit = getKitAt(row);
        if (kit)
            setKitSelected(kit, !ids.contains(kit->getId()));
    }
}

void KitModel::setAvailableKitsSelected(Measurement *measurement)
{
    const QList<quint64> ids = measurement ? measurement->getKitIds() : QList<quint64>();
    for (int row = 0; row < rowCount(); ++row) {
        Kit *kit = getKitAt(row);
        // isKitReady() is virtual, so the edition model decides what available means; a kit that
        // is not ready is deselected.
        if (kit)
            setKitSelected(kit, !ids.contains(kit->getId()) && isKitReady(kit));
    }
}

// ---------------------------------------------------------------- the open measurement's kits

void KitModel::showOwnList()
{
    setItems(m_ownKits);
}

bool KitModel::loadKitsForMeasurement(Measurement *measurement)
{
    if (m_measurement) {
        disconnect(m_measurement, &Measurement::deviceUploaded, this, &KitModel::deviceUploaded);
        // The handler for destroyed is a lambda, which cannot be named here and for which
        // Qt::UniqueConnection does not work. Dropping all connections from that signal to this
        // model keeps a reload of the same measurement from adding a second handler.
        disconnect(m_measurement, &QObject::destroyed, this, nullptr);
        // Otherwise the earlier measurement would point this model at its own list again.
        m_measurement->releaseKitsModel(this);
    }
    // Stop showing the old list before the measurement rebuilds it.
    showOwnList();
    if (measurement) {
        m_measurement = measurement;
        connect(measurement, &Measurement::deviceUploaded, this, &KitModel::deviceUploaded,
                Qt::UniqueConnection);
        // The measurement deletes the list it shares with this model.
        connect(measurement, &QObject::destroyed, this, [this]() {
            showOwnList();
            m_measurement = nullptr;
        });
        measurement->loadKitsForMeasurement();
        measurement->setKitsModel(this);
        m_ready = m_online = m_charged = m_running = m_number = m_runningOther = 0;
        m_memoryLevel = 0;
        for (Storable *item : qAsConst(*measurement->getKits())) {
            if (auto *kit = qobject_cast<Kit *>(item)) {
                connectItem(kit);
                // Unique, so a kit object that is already connected does not pass each state
                // change on twice.
                connect(kit, &Kit::kitStateChanged, this, &KitModel::kitStateChanged, Qt::UniqueConnection);
            }
        }
        // Comes after the connections, so state changes made by this hook are already relayed
        // through kitStateChanged.
        checkIfStateRevert(measurement);
    }
    reorder();
    emit modelCountChanged();
    emit kitStateChanged();
    return true;
}

void KitModel::clearKitsInMeasurementList()
{
    QList<Kit *> dropped;
    for (Storable *item : qAsConst(getItems())) {
        if (auto *kit = qobject_cast<Kit *>(item)) {
            // A kit can outlive its row while a processing run still uses it; without this its
            // later state changes would keep reaching the model.
            disconnect(kit, &Kit::kitStateChanged, this, &KitModel::kitStateChanged);
            dropped << kit;
        }
    }
    clear();
    // The copies belong to the open measurement, which reads them again on its next load; the objects
    // of this load are not used any more once the list is empty.
    if (m_kitsOfMeasurement) {
        for (Kit *kit : qAsConst(dropped))
            kit->disposeWhenUnused();
    }
}

void KitModel::deviceUploaded(quint64 deviceSerial, Measurement *measurement)
{
    if (!measurement)
        return;
    // Works on a copy of the list, so a kitUploaded() override that changes the measurement's list
    // does not disturb the loop.
    const QList<Storable *> kits = *measurement->getKits();
    for (Storable *item : kits) {
        auto *kit = qobject_cast<Kit *>(item);
        if (!kit)
            continue;
        const QList<quint64> serials = kit->deviceSerials();
        if (!serials.contains(deviceSerial))
            continue;
        // The hook runs only when the kit's last device is in. With devices A and B, the signal
        // for A finds B still missing and does nothing; the one for B finds both uploaded and
        // calls kitUploaded(). The measurement must already count the device as uploaded when it
        // signals.
        bool all = true;
        for (quint64 serial : serials)
            all = all && measurement->isDeviceUploaded(serial);
        if (all)
            kitUploaded(kit);
    }
}

void KitModel::deleteKitByIdQML(QString kitID)
{
    const int row = getKitIndexById(idFromHexString(kitID));
    if (row < 0)
        return;
    // Fetched before the row is removed, because afterwards the same row number means the next
    // kit. Disposal is limited to kits this model owns.
    Kit *kit = getKitAt(row);
    removeRow(row);
    if (kit && kit->parent() == this)
        kit->disposeWhenUnused();
}

// ---------------------------------------------------------------- kits folder

void KitModel::startScan()
{
    Kit *prototype = Kit::createForEdition(Edition::current(), 0);
    if (!prototype)
        return;
    // Reloads may overlap (the start-up and the main window each ask for one): only the latest
    // scan fills the list, and a kit already listed is not listed again, so each stored kit shows
    // once. What is not listed goes once its scan has finished: the scanning thread still marks
    // each kit loaded after announcing it.
    const quint64 generation = ++m_scanGeneration;
    // Shared by both handlers below, which run after this function has returned; each scan has its
    // own list.
    auto unlisted = std::make_shared<QList<Kit *>>();
    // With this model as context the handler runs in the model's thread, so the generation and the
    // rows need no lock. If a second reload raises the generation from 1 to 2, a kit still
    // arriving from the first scan fails the comparison and is put aside.
    connect(prototype, &Kit::loadedKitFromDisk, this, [this, generation, unlisted](Kit *kit) {
        if (!kit)
            return;
        if (generation == m_scanGeneration && !getKitById(kit->getId()))
            addKit(kit);
        else
            unlisted->append(kit);
    });
    // An outdated scan still deletes the kits it put aside, but leaves the order of the rows to
    // the latest one.
    connect(prototype, &Storable::scanFinished, this, [this, generation, unlisted] {
        qDeleteAll(*unlisted);
        unlisted->clear();
        if (generation == m_scanGeneration)
            reorder();
    });
    prototype->startScan(true);
}

void KitModel::reloadStorables()
{
    // The list must be empty before the scan: a kit whose id is still listed would be put aside,
    // and its file would not replace the old object.
    clearOwnKits();
    startScan();
}

QString KitModel::exportKitsTo(QString targetPath)
{
    const QString kitsFolder = KorvanHelper::instance()->getKitsPath();
    // The time is written with underscores because a colon is not allowed in Windows file names.
    const QString archive = localPath(targetPath) + QStringLiteral("/KitsExport_") +
                            QDateTime::currentDateTime().toString(QStringLiteral("yyyy_MM_dd_HH_mm_ss")) +
                            QStringLiteral(".zip");
    qCInfo(lcData()).noquote() << "export kits in " + kitsFolder + " to " + archive;
    // The last argument includes subfolders of the kits folder.
    if (!JlCompress::compressDir(archive, kitsFolder, true)) {
        emit NotificationHub::instance()->error(tr("Kits could not be exported to %1").arg(archive));
        return QString();
    }
    return archive;
}

bool KitModel::importKitsFrom(QString zipFile)
{
    clearOwnKits();
    const QString archive = localPath(zipFile);
    const QString kitsFolder = KorvanHelper::instance()->getKitsPath();
    const Edition edition = Edition::current();
    std::unique_ptr<Kit> prototype(Kit::createForEdition(edition, 0));
    // Stays false when no prototype exists for the edition; nothing is extracted then.
    bool accepted = false;
    int imported = 0;
    if (prototype) {
        // Only kit files of this edition named by a hexadecimal kit id, nothing else.
        const QRegularExpression kitFile(
            QStringLiteral("^[0-9a-f]{1,16}\\.%1$").arg(QRegularExpression::escape(prototype->extension())));
        // The pattern must match the whole name, so a path with a folder part or an id in capitals
        // is not taken. Sixteen hexadecimal digits of 4 bits fill the 64 bits of a kit id, and the
        // extension is escaped so that its characters are matched literally.
        auto filter = [&kitFile](const QString &name) { return kitFile.match(name).hasMatch(); };
        // Every file must read as a kit whose id is its name.
        auto validator = [edition](const QString &staging, const QStringList &files) {
            // One file that cannot be read makes the check fail for the whole set, without looking
            // at the remaining files.
            for (const QString &name : files) {
                std::unique_ptr<Kit> probe(Kit::createForEdition(edition, 0));
                Kit *read = nullptr;
                // The kit is caught through a reference to a local variable, so it has to be
                // announced during loadFromFile(). The connection ends with the probe at the close
                // of each pass.
                QObject::connect(probe.get(), &Kit::loadedKitFromDisk, [&read](Kit *kit) { read = kit; });
                const bool ok = probe->loadFromFile(QDir(staging).filePath(name), false);
                // The kit was read only for the check, so it is deleted on success and failure
                // alike; deleting null is allowed when none was announced.
                delete read;
                if (!ok)
                    return false;
            }
            return true;
        };
        const ArchiveExtractor::Result result =
            ArchiveExtractor::extract(archive, kitsFolder, KorvanHelper::instance()->getTempPath(),
                                      kMaxKitArchiveBytes, filter, validator);
        accepted = result.ok;
        imported = result.files.size();
        if (!result.ok) {
            emit NotificationHub::instance()->error(
                tr("Kits could not be imported from %1: %2").arg(archive, result.error));
        }
    }
    qCInfo(lcData()).noquote() << "imported << " + QString::number(imported) + " kits to " + kitsFolder +
                                      " from " + archive;
    // Runs after a refused archive too, because the list was emptied at the start and has to be
    // filled again from the folder. The scan needs an empty list to take in every stored kit.
    clearOwnKits();
    startScan();
    return accepted;
}

void KitModel::addSelectedKitsTo(const QString &measurementID,
                                 const std::function<void(Measurement *, Kit *)> &add)
{
    Measurement *measurement =
        m_controller ? m_controller->getMeasurement(idFromHexString(measurementID)) : nullptr;
    if (!measurement)
        return;
    for (int row = 0; row < rowCount(); ++row) {
        Kit *kit = getKitAt(row);
        if (!kit || !kit->isSelected())
            continue;
        kit->setSelected(false);
        add(measurement, kit);
    }
    // One save after the loop covers all added kits; it also runs when no kit was selected.
    if (!measurement->saveToDisk())
        emit NotificationHub::instance()->error(
            tr("The kits of the measurement %1 could not be stored. Check the free space and the rights of "
               "the session folder.")
                .arg(measurement->getLabelText()));
}
