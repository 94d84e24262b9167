/*
 * Keeps the list of places, answers by role for the views and by hexadecimal id and role name for
 * the screens. An edit checks its input, sets the attribute on the place and goes through
 * changed(), which saves the file and refreshes the row. Places read from the folder and newly
 * created ones both enter through addPlace(), so an id is listed once and the model owns what it
 * lists. The selection is kept here as id text, not in the places.
 */
#include "decaplacesmodel.h"

#include "decaplace.h"
#include "measurement.h"
#include "utils.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QSizeF>

DecaPlacesModel::DecaPlacesModel(QObject *parent) : StandardModel(parent) {}

DecaPlacesModel::~DecaPlacesModel()
{
    // A copy is needed because clear() empties the list before the objects are deleted; in this
    // order no row refers to a deleted place.
    const QList<Storable *> items = getItems();
    clear();
    qDeleteAll(items);
}

QHash<int, QByteArray> DecaPlacesModel::roleNames() const
{
    return {{PlaceIDRole, "PlaceID"},
            {PlaceNameRole, "PlaceName"},
            {PlaceSizeRole, "PlaceSize"},
            {PlaceConfigRole, "PlaceConfig"},
            {PlaceRoundTimeRole, "PlaceRoundTime"},
            {PlacePayloadRole, "PlacePayload"},
            {PlaceRecordUWBStatsRole, "PlaceRecordUWBStats"},
            {PlaceAnchorsRole, "PlaceAnchors"},
            {PlaceSelectedRole, "PlaceSelected"}};
}

QVariant DecaPlacesModel::data(const QModelIndex &index, int role) const
{
    const QList<Storable *> &items = getItems();
    if (!index.isValid() || index.row() >= items.size())
        return QVariant();
    auto *place = static_cast<DecaPlace *>(items.at(index.row()));
    switch (role) {
    case PlaceIDRole:
        return idToHexString(place->getId());
    case PlaceNameRole:
        return place->name();
    case PlaceSizeRole:
        return place->size();
    case PlaceConfigRole:
        return place->getAttribute(QStringLiteral("PlaceConfig"), 0).toInt();
    case PlaceRoundTimeRole:
        return place->getAttribute(QStringLiteral("PlaceRoundTime"), 0).toInt();
    case PlacePayloadRole:
        return place->getAttribute(QStringLiteral("PlacePayload"), 0).toInt();
    case PlaceRecordUWBStatsRole:
        return place->getAttribute(QStringLiteral("PlaceRecordUWBStats"), false).toBool();
    case PlaceAnchorsRole: {
        // The list has one entry per position, position p at index p - 1, with an empty text where
        // no anchor stands. Anchors at 1 and 7 alone fill the indices 0 and 6.
        QVariantList anchors;
        for (int p = DecaPlace::FirstPosition; p <= DecaPlace::LastPosition; ++p) {
            const quint64 serial = place->anchorAt(p);
            anchors << (serial ? idToHexString(serial) : QString());
        }
        return anchors;
    }
    case PlaceSelectedRole:
        return idToHexString(place->getId()) == m_selected;
    default:
        return QVariant();
    }
}

void DecaPlacesModel::reloadStorables()
{
    const QList<Storable *> items = getItems();
    clear();
    qDeleteAll(items);
    // The probe is not a listed place: it starts the scan, and the places read arrive through its
    // signal in addPlace(). The list therefore stays empty until the first one comes in.
    auto *probe = new DecaPlace(0);
    connect(probe, &DecaPlace::loadedPlaceFromDisk, this, &DecaPlacesModel::addPlace);
    probe->startScan(true);
}

void DecaPlacesModel::addPlace(DecaPlace *place)
{
    if (!place)
        return;
    if (placeById(idToHexString(place->getId()))) {
        delete place; // listed once, whatever reloads overlap
        return;
    }
    // The model takes ownership as the parent. Qt allows this only between objects of one thread,
    // so a place read in the pool has to be moved here beforehand.
    place->setParent(this);
    addItem(place);
}

DecaPlace *DecaPlacesModel::placeById(const QString &placeId) const
{
    bool ok = false;
    // Ids are compared as numbers, so letter case and leading zeros don't matter: "00ff" and "FF"
    // both look for 255. An empty or non-hexadecimal text finds nothing.
    const quint64 id = placeId.toULongLong(&ok, 16);
    if (!ok)
        return nullptr;
    for (Storable *item : getItems()) {
        if (item && item->getId() == id)
            return static_cast<DecaPlace *>(item);
    }
    return nullptr;
}

QString DecaPlacesModel::createPlace()
{
    DecaPlace probe(0);
    const QString folder = probe.storagePath();
    quint64 id = 0;
    // Draws again until the id is not 0, not listed and without a file. The file test covers
    // places that are stored but not listed yet, as during a reload. The ending has to match
    // DecaPlace::extension().
    while (id == 0 || placeById(idToHexString(id)) ||
           QFileInfo::exists(folder + idToHexString(id) + QStringLiteral(".kqpl")))
        id = QRandomGenerator::system()->generate64();
    auto *place = new DecaPlace(id);
    place->setAttribute(QStringLiteral("PlaceName"), QString());
    place->setAttribute(QStringLiteral("PlaceWidth"), 105.0);
    place->setAttribute(QStringLiteral("PlaceHeight"), 68.0);
    // Saved before it is listed, so a failed save leaves no row behind, and the empty id tells the
    // caller.
    if (!place->saveToDisk()) {
        delete place;
        return QString();
    }
    addPlace(place);
    return idToHexString(id);
}

bool DecaPlacesModel::deletePlace(const QString &placeId)
{
    DecaPlace *place = placeById(placeId);
    if (!place)
        return false;
    if (m_selected == placeId)
        m_selected.clear();
    removeItem(place); // erases its file
    // The object goes only when control is back in the event loop, so callers still holding the
    // pointer during this call don't lose it.
    place->deleteLater();
    return true;
}

QString DecaPlacesModel::firstPlaceId() const
{
    const QList<Storable *> &items = getItems();
    return items.isEmpty() ? QString() : idToHexString(items.first()->getId());
}

int DecaPlacesModel::roleOf(const QString &name) const
{
    // A reverse lookup in roleNames(); -1 is no role, so an unknown name ends in the default
    // branch of setDataByID() and in an invalid value from getDataByID().
    return roleNames().key(name.toUtf8(), -1);
}

QVariant DecaPlacesModel::getDataByID(QString placeID, QString roleName) const
{
    DecaPlace *place = placeById(placeID);
    const int role = roleOf(roleName);
    if (!place || role < 0)
        return QVariant();
    // Reading through data() keeps the values given by name the same as those the views get by
    // role.
    return data(index(getItems().indexOf(place), 0), role);
}

bool DecaPlacesModel::setDataByID(QString placeID, QVariant value, QString roleName)
{
    DecaPlace *place = placeById(placeID);
    if (!place)
        return false;
    switch (roleOf(roleName)) {
    case PlaceNameRole:
        place->setAttribute(QStringLiteral("PlaceName"), value.toString().trimmed());
        break;
    case PlaceSizeRole: {
        const QSizeF size = value.toSizeF();
        // A value that is no size converts to an invalid one of -1 by -1 and is refused here as
        // well. The negated comparison also refuses NaN, which a test for <= 0 would let through.
        if (!(size.width() > 0) || !(size.height() > 0))
            return false;
        place->setAttribute(QStringLiteral("PlaceWidth"), size.width());
        place->setAttribute(QStringLiteral("PlaceHeight"), size.height());
        break;
    }
    case PlaceConfigRole:
    case PlaceRoundTimeRole:
    case PlacePayloadRole: {
        bool ok = false;
        const int number = value.toInt(&ok);
        if (!ok || number < 0)
            return false;
        // The role name serves as the attribute key. This works because the three roles of this
        // branch are named like their attributes; the size, kept as two attributes, needs its own
        // branch.
        place->setAttribute(roleName, number);
        break;
    }
    case PlaceRecordUWBStatsRole:
        place->setAttribute(roleName, value.toBool());
        break;
    default:
        return false;
    }
    changed(place);
    return true;
}

bool DecaPlacesModel::addAnchorToPlace(QString placeID, int position, QString serial)
{
    DecaPlace *place = placeById(placeID);
    bool ok = false;
    const quint64 device = serial.toULongLong(&ok, 16);
    // setAnchor() refuses a position out of range and the serial 0, so nothing is saved then. It
    // moves an anchor within this place only; the same serial in another place stays there.
    if (!place || !ok || !place->setAnchor(position, device))
        return false;
    changed(place);
    return true;
}

bool DecaPlacesModel::removeAnchorFromPlace(QString placeID, int position)
{
    DecaPlace *place = placeById(placeID);
    // clearAnchor() ignores a wrong position silently, so it is tested here to report false and to
    // spare the save.
    if (!place || position < DecaPlace::FirstPosition || position > DecaPlace::LastPosition)
        return false;
    place->clearAnchor(position);
    changed(place);
    return true;
}

QString DecaPlacesModel::anchorAt(QString placeID, int position) const
{
    DecaPlace *place = placeById(placeID);
    const quint64 serial = place ? place->anchorAt(position) : 0;
    return serial ? idToHexString(serial) : QString();
}

void DecaPlacesModel::selectPlace(QString placeID)
{
    m_selected = placeById(placeID) ? placeID : QString();
    // All rows are announced, since both the row chosen before and the new one change. An unknown
    // or empty id deselects. The row test avoids building an index in an empty list.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {PlaceSelectedRole});
}

void DecaPlacesModel::deselectPlace()
{
    selectPlace(QString());
}

bool DecaPlacesModel::loadPlaceInMeasurement(Measurement *measurement, int row)
{
    const QList<Storable *> &items = getItems();
    if (!measurement || row < 0 || row >= items.size())
        return false;
    auto *place = static_cast<DecaPlace *>(items.at(row));
    measurement->setAttribute(QStringLiteral("PlaceID"), idToHexString(place->getId()));
    // The values are copied under the same keys, so the measurement keeps the settings of its
    // recording when the place is edited or deleted later.
    for (const char *key : {"PlaceName", "PlaceWidth", "PlaceHeight", "PlaceConfig", "PlaceRoundTime",
                            "PlacePayload", "PlaceRecordUWBStats"})
        measurement->setAttribute(QLatin1String(key), place->getAttribute(QLatin1String(key)));
    // Free positions are written too, as empty texts, which replaces anchors left from a place
    // loaded earlier.
    for (int p = DecaPlace::FirstPosition; p <= DecaPlace::LastPosition; ++p)
        measurement->setAttribute(QStringLiteral("Anchor%1").arg(p),
                                  anchorAt(idToHexString(place->getId()), p));
    return measurement->saveToDisk();
}

bool DecaPlacesModel::isPlacedAnchor(quint64 serial) const
{
    for (Storable *item : getItems()) {
        auto *place = static_cast<DecaPlace *>(item);
        // Without the test for 0 a free position, which reads as 0, would match the serial 0 and
        // report an anchor.
        for (int p = DecaPlace::FirstPosition; p <= DecaPlace::LastPosition; ++p)
            if (serial != 0 && place->anchorAt(p) == serial)
                return true;
    }
    return false;
}

bool DecaPlacesModel::hasTimeMaster(QString placeID) const
{
    DecaPlace *place = placeById(placeID);
    return place && place->anchorAt(DecaPlace::DECA_ANCHOR_POS_BOTTOM_CENTER_TIMEMASTER) != 0;
}

QString DecaPlacesModel::placeIdAt(int row) const
{
    const QList<Storable *> &items = getItems();
    return row >= 0 && row < items.size() ? idToHexString(items.at(row)->getId()) : QString();
}

QVariantMap DecaPlacesModel::measurementPlace(Measurement *measurement) const
{
    if (!measurement || measurement->getAttribute(QStringLiteral("PlaceID"), QString()).toString().isEmpty())
        return {};
    // A place never set up keeps no index: it has the first entry, as its row shows.
    const auto name = [](const QStringList &names, const QVariant &index) {
        bool ok = !index.isValid();
        const int i = index.isValid() ? index.toInt(&ok) : 0;
        // A value that is no number or lies outside the list gives an empty name: for the round
        // times 2 gives "2: 30Hz", while 4 gives nothing.
        return ok && i >= 0 && i < names.size() ? names.at(i) : QString();
    };
    return {
        {QStringLiteral("name"), measurement->getAttribute(QStringLiteral("PlaceName"), QString())},
        {QStringLiteral("width"), measurement->getAttribute(QStringLiteral("PlaceWidth"), 0.0).toDouble()},
        {QStringLiteral("height"), measurement->getAttribute(QStringLiteral("PlaceHeight"), 0.0).toDouble()},
        {QStringLiteral("config"),
         name(configNames(), measurement->getAttribute(QStringLiteral("PlaceConfig"), 0))},
        {QStringLiteral("roundTime"),
         name(roundTimeNames(), measurement->getAttribute(QStringLiteral("PlaceRoundTime"), 0))}};
}

QStringList DecaPlacesModel::roundTimeNames()
{
    // Places and measurements store the index into this list, so a changed order would give stored
    // settings another meaning; new entries belong at the end.
    return {QStringLiteral("0: 20Hz"), QStringLiteral("1: 25Hz"), QStringLiteral("2: 30Hz"),
            QStringLiteral("3: 40Hz")};
}

QStringList DecaPlacesModel::configNames()
{
    // Further radio configurations come with the team-sport set-up.
    return {QStringLiteral(" 0: 110_64_2k_CH1")};
}

QList<quint64> DecaPlacesModel::anchorsOfPlace(const QString &placeId) const
{
    // The serials come in ascending order of position with the free ones left out, so an index
    // here is not a position: anchors at 2 and 7 give a list of two.
    QList<quint64> anchors;
    if (DecaPlace *place = placeById(placeId)) {
        for (int p = DecaPlace::FirstPosition; p <= DecaPlace::LastPosition; ++p) {
            if (const quint64 serial = place->anchorAt(p))
                anchors << serial;
        }
    }
    return anchors;
}

void DecaPlacesModel::changed(DecaPlace *place)
{
    // The row shows the change at once; the file follows (a failed save is logged by the store).
    place->saveToDisk();
    ItemChanged(place);
}
