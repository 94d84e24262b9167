/*
 * Presents stored measurements to the screens as rows whose values are picked by role number. A
 * fixed set of roles is joined by those registered for the current edition, and both the role
 * names and the values let the edition's roles win. The registry of edition roles is shared by the
 * whole process under a mutex; the rows themselves live in the base class's item list. Searches
 * walk that list from the top, cast each item to a measurement and skip whatever is something
 * else.
 */
#include "measurementsmodel.h"

#include "edition.h"
#include "logcategories.h"
#include "measurement.h"
#include "utils.h"

#include <QDebug>
#include <QQmlEngine>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// The mutex covers both the map and its lists; readers take a copy of a list out under the lock
// and walk that copy without it.
struct AttributeRoles
{
    std::mutex mutex;
    QHash<int, QList<MeasurementsModel::AttributeRole>> byEdition;
};

AttributeRoles &attributeRoles()
{
    // Built on the first call, so code that registers roles during static initialisation finds it
    // ready whatever the order of the source files.
    static AttributeRoles roles;
    return roles;
}

// The roles the current edition adds.
QList<MeasurementsModel::AttributeRole> editionRoles()
{
    AttributeRoles &roles = attributeRoles();
    std::lock_guard<std::mutex> guard(roles.mutex);
    return roles.byEdition.value(Edition::current().id());
}

} // namespace

void MeasurementsModel::registerAttributeRoles(Edition::Id edition, QList<AttributeRole> roles)
{
    // An unknown edition gets no roles. A second registration for the same edition replaces the
    // first list instead of adding to it.
    if (edition == Edition::Unknown)
        return;
    AttributeRoles &registry = attributeRoles();
    std::lock_guard<std::mutex> guard(registry.mutex);
    registry.byEdition.insert(edition, std::move(roles));
}

MeasurementsModel::MeasurementsModel() : StandardModel(nullptr, true)
{
    // Erasing on removal is what lets deleteMeasurement get by with removing the row alone.
    enableSortOnChange();
    setEraseOnRemove(true);
}

MeasurementsModel::~MeasurementsModel()
{
    qDebug() << " Measurements model deleted.";
}

QHash<int, QByteArray> MeasurementsModel::roleNames() const
{
    QHash<int, QByteArray> roles{{MeasurementIDRole, "MeasurementID"},
                                 {UserNameRole, "UserName"},
                                 {LabelTextRole, "LabelText"},
                                 {AppNameRole, "AppName"},
                                 {SetupNameRole, "SetupName"},
                                 {StartTimeRole, "StartTime"},
                                 {StopTimeRole, "StopTime"},
                                 {BtIdentificationsRole, "BtIdentifications"},
                                 {MeasurementTypeRole, "MeasurementType"},
                                 {NumberOfKitsRole, "NumberOfKits"},
                                 {NumberOfDevicesRole, "NumberOfDevices"},
                                 {DurationRole, "Duration"},
                                 {TrackIDsRole, "TrackIDs"},
                                 {MeasurementStatusRole, "MeasurementStatus"}};
    // Inserting under a number already present replaces its name, so an edition can take over a
    // built-in role. data() asks the edition's roles first as well, which keeps name and value in
    // step.
    for (const AttributeRole &extra : editionRoles())
        roles.insert(extra.role, extra.name);
    return roles;
}

// Null for a row out of range, including the -1 of an invalid index, and for an item that is not a
// measurement.
Measurement *MeasurementsModel::getMeasurementAt(int row) const
{
    const QList<Storable *> &items = getItems();
    if (row < 0 || row >= items.size())
        return nullptr;
    return qobject_cast<Measurement *>(items.at(row));
}

QVariant MeasurementsModel::data(const QModelIndex &index, int role) const
{
    Measurement *m = getMeasurementAt(index.row());
    if (!m)
        return QVariant();
    for (const AttributeRole &extra : editionRoles()) {
        if (extra.role == role)
            return m->getAttribute(extra.attributeKey, extra.fallback);
    }
    switch (role) {
    case MeasurementIDRole:
        return m->getMeasurementIdString();
    case UserNameRole:
        return m->getUserName();
    case LabelTextRole:
        return m->getLabelText();
    case AppNameRole:
        return m->getAppName();
    case SetupNameRole:
        return m->getSetupName();
    case StartTimeRole:
        return m->getStartTime();
    case StopTimeRole:
        return m->getStopTime();
    case BtIdentificationsRole:
        return m->getDeviceLabelsJoined();
    case MeasurementTypeRole:
        return uint(m->getMeasurementType());
    case NumberOfKitsRole:
        return m->getNumberOfKits();
    case NumberOfDevicesRole:
        return m->getDeviceSerials().size();
    case DurationRole: {
        // Whole seconds, rounded: 1499 ms gives 1 and 1500 ms gives 2. A stop time that is not
        // after the start gives 0, never a negative duration.
        if (m->getStartTime() < m->getStopTime()) {
            const double seconds = double(m->getStartTime().msecsTo(m->getStopTime())) / 1000.0;
            return std::round(seconds);
        }
        return 0;
    }
    case TrackIDsRole:
        return m->getTrackIDsForMeasurement();
    case MeasurementStatusRole:
        return int(m->getMeasurementStatus());
    default:
        return QVariant();
    }
}

void MeasurementsModel::reorder()
{
    QList<Storable *> ordered = getItems();
    // Latest start first; an item that is not a measurement is never placed before another.
    // Stable, so an unchanged list keeps its order and causes no reset.
    std::stable_sort(ordered.begin(), ordered.end(), [](Storable *a, Storable *b) {
        auto *x = qobject_cast<Measurement *>(a);
        auto *y = qobject_cast<Measurement *>(b);
        if (!x || !y)
            return false;
        // The operands are swapped to put the later start first. Equal starts compare false both
        // ways and so keep their places.
        return y->getStartTime() < x->getStartTime();
    });
    reorderTo(ordered);
}

Measurement *MeasurementsModel::findMeasurement(quint64 measurementId) const
{
    for (Storable *item : getItems()) {
        auto *m = qobject_cast<Measurement *>(item);
        if (m && m->getId() == measurementId)
            return m;
    }
    return nullptr;
}

QList<Measurement *> MeasurementsModel::getMeasurements() const
{
    QList<Measurement *> list;
    for (Storable *item : getItems()) {
        if (auto *m = qobject_cast<Measurement *>(item))
            list << m;
    }
    return list;
}

void MeasurementsModel::deleteMeasurement(QString measurementID)
{
    const QList<Storable *> &items = getItems();
    for (int row = 0; row < items.size(); ++row) {
        auto *m = qobject_cast<Measurement *>(items.at(row));
        if (m && m->getMeasurementIdString() == measurementID) {
            // The loop must end here, because items refers to the live list, which has just lost a
            // row. When no id matches, nothing is removed and no signal goes out.
            removeRow(row);
            emit measurementDeleted();
            return;
        }
    }
}

Measurement *MeasurementsModel::getByIdString(QString Id)
{
    const quint64 id = idFromHexString(Id);
    Measurement *m = findMeasurement(id);
    if (!m) {
        qDebug().noquote() << " MeasurementController was asked for non-existing measurement: " +
                                  idToHexString(id);
        return nullptr;
    }
    // An object without a parent that an invokable method returns would otherwise belong to the
    // QML engine, whose garbage collector could delete it while the list still holds it.
    QQmlEngine::setObjectOwnership(m, QQmlEngine::CppOwnership);
    return m;
}

QStringList MeasurementsModel::getMeasurementNames()
{
    QStringList names;
    for (Measurement *m : getMeasurements()) {
        const QString name = m->getLabelText();
        // Keeps the first occurrence of each label, so the names come in row order.
        if (!names.contains(name))
            names << name;
    }
    return names;
}

void MeasurementsModel::updateMeasurementsStatus()
{
    for (Measurement *m : getMeasurements()) {
        // Sent once per changed measurement, so three changes in one pass give three signals.
        if (m->updateMeasurementStatus())
            emit modelCountChanged();
    }
}
