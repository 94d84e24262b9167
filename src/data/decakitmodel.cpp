/*
 * Presents kits as list rows for QML, together with the places and their anchors. A row leads to
 * its kit, and the kit's shin sensor serials lead on to the devices model, which supplies online
 * state and positioning EUIs. Created kits are written attribute by attribute, while the row
 * setter changes nothing but the selection. The places model is built for kitsOfMeasurement 0, and
 * the place operations test its pointer first and give an empty or false result without it.
 */
#include "decakitmodel.h"

#include "decakit.h"
#include "decaplace.h"
#include "decaplacesmodel.h"
#include "devicesmodel.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "utils.h"

#include <QFileInfo>
#include <QQmlEngine>
#include <QRandomGenerator>

DecaKitModel::DecaKitModel(DevicesModel *devicesModel, MeasurementController *measurementController,
                           int kitsOfMeasurement)
    : KitModel(devicesModel, measurementController, kitsOfMeasurement)
{
    // This is the one spot that sets m_places, so the pointer has to be null beforehand: the place
    // methods and the destructor rely on that in an instance built with another value.
    if (kitsOfMeasurement == 0) {
        m_places = new DecaPlacesModel;
        // The model is created without a parent, and the QML engine may take over and
        // garbage-collect such an object once an invokable method returns it. CppOwnership leaves
        // the deletion to the destructor.
        QQmlEngine::setObjectOwnership(m_places, QQmlEngine::CppOwnership);
    }
}

DecaKitModel::~DecaKitModel()
{
    delete m_places;
}

QObject *DecaKitModel::places() const
{
    return m_places;
}

void DecaKitModel::reloadStorables()
{
    KitModel::reloadStorables();
    if (m_places)
        m_places->reloadStorables();
}

QString DecaKitModel::createPlaceQML()
{
    return m_places ? m_places->createPlace() : QString();
}

bool DecaKitModel::deletePlaceQML(QString placeID)
{
    return m_places && m_places->deletePlace(placeID);
}

QString DecaKitModel::getFirstPlaceId() const
{
    return m_places ? m_places->firstPlaceId() : QString();
}

QString DecaKitModel::getMeasurementPlace(Measurement *measurement) const
{
    // A missing measurement and a measurement without a PlaceID both read as an empty string, so
    // callers cannot tell the two apart.
    return measurement ? measurement->getAttribute(QStringLiteral("PlaceID"), QString()).toString()
                       : QString();
}

void DecaKitModel::addSelectedKitsToMeasurement(QString measurementID)
{
    // The configured state goes to the kit that addKitCopy returns, not to the selected kit, whose
    // own state is left as it was. A null result is skipped.
    addSelectedKitsTo(measurementID, [](Measurement *measurement, Kit *kit) {
        if (Kit *copy = measurement->addKitCopy(kit))
            copy->setKitAttribute(DecaKit::ATTR_KIT_STATE, int(DecaKit::STATE_CONFIGURED));
    });
}

// Gives one entry for each position from FirstPosition to LastPosition, in that order and also
// where no anchor is set, so the list length does not depend on how many anchors a place has. An
// unknown place gives an empty list.
QVariantList DecaKitModel::updatePlaceDevices(QString placeID) const
{
    DecaPlace *place = m_places ? m_places->placeById(placeID) : nullptr;
    if (!place)
        return {};
    QVariantList anchorSlots;
    for (int position = DecaPlace::FirstPosition; position <= DecaPlace::LastPosition; ++position) {
        const quint64 serial = place->anchorAt(position);
        // Serial 0 means that the position has no anchor: the entry then keeps its defaults (empty
        // serial, offline, 0.0 battery) and the devices model is not asked.
        QVariantMap anchor{{QStringLiteral("position"), position},
                           {QStringLiteral("serial"), serial ? idToHexString(serial) : QString()},
                           {QStringLiteral("online"), false},
                           {QStringLiteral("battery"), 0.0}};
        if (serial) {
            anchor[QStringLiteral("online")] = getDeviceData(serial, DevicesModel::OnlineRole).toBool();
            anchor[QStringLiteral("battery")] =
                getDeviceData(serial, DevicesModel::BatteryVoltageRole).toDouble();
        }
        anchorSlots << anchor;
    }
    return anchorSlots;
}

QHash<int, QByteArray> DecaKitModel::roleNames() const
{
    // QML reaches the roles through these strings, so a renamed string breaks the bindings that
    // use it without a compile error.
    return {{KitIDRole, "KitID"},
            {KitNameRole, "KitName"},
            {KitNumberRole, "KitNumber"},
            {KitTeamRole, "KitTeam"},
            {KitAgeRole, "KitAge"},
            {KitHeightRole, "KitHeight"},
            {KitWeightRole, "KitWeight"},
            {KitTagsRole, "KitTags"},
            {KitShinLeftSerialRole, "KitShinLeftSerial"},
            {KitShinRightSerialRole, "KitShinRightSerial"},
            {KitShinLeftOnlineRole, "KitShinLeftOnline"},
            {KitShinRightOnlineRole, "KitShinRightOnline"},
            {KitStateRole, "KitCurrentState"},
            {KitSelectedRole, "KitSelected"}};
}

QString DecaKitModel::tagsOf(DecaKit *kit) const
{
    QStringList tags;
    // The order of this list fixes the order of the text. With EUI 255 on the left and 4096 on the
    // right the result is "ff, 1000"; if the left serial is 0 it is just "1000".
    for (quint64 serial : {kit->getShinLeftSerial(), kit->getShinRightSerial()}) {
        const quint64 eui = serial ? getDeviceData(serial, DevicesModel::DecaEUI).toULongLong() : 0;
        if (eui)
            tags << QString::number(eui, 16);
    }
    return tags.join(QStringLiteral(", "));
}

QVariant DecaKitModel::data(const QModelIndex &index, int role) const
{
    // The cast gives null both for a missing kit and for a kit of another class, and either way
    // the view gets an empty variant.
    auto *kit = qobject_cast<DecaKit *>(getKitAt(index.row()));
    if (!index.isValid() || !kit)
        return QVariant();
    const auto text = [kit](int attribute) { return kit->getKitAttribute(attribute).toString(); };
    switch (role) {
    case KitIDRole:
        return kit->getKitIdString();
    case KitNameRole:
        return text(DecaKit::ATTR_NAME);
    case KitNumberRole:
        return text(DecaKit::ATTR_NUMBER);
    case KitTeamRole:
        // Whatever is stored other than "2", including nothing at all, shows as team "1";
        // createKitQML applies the same rule when it writes the team.
        return text(DecaKit::ATTR_TEAM) == QLatin1String("2") ? QStringLiteral("2") : QStringLiteral("1");
    case KitAgeRole:
        return text(DecaKit::ATTR_AGE);
    case KitHeightRole:
        return text(DecaKit::ATTR_HEIGHT);
    case KitWeightRole:
        return text(DecaKit::ATTR_WEIGHT);
    case KitTagsRole:
        return tagsOf(kit);
    case KitShinLeftSerialRole:
        return text(DecaKit::ATTR_SHIN_LEFT);
    case KitShinRightSerialRole:
        return text(DecaKit::ATTR_SHIN_RIGHT);
    case KitShinLeftOnlineRole:
        return getDeviceData(kit->getShinLeftSerial(), DevicesModel::OnlineRole).toBool();
    case KitShinRightOnlineRole:
        return getDeviceData(kit->getShinRightSerial(), DevicesModel::OnlineRole).toBool();
    case KitStateRole:
        return text(DecaKit::ATTR_KIT_STATE);
    case KitSelectedRole:
        return kit->isSelected();
    default:
        return QVariant();
    }
}

// Only the selection can be changed by row; a value for another role is dropped without notice, as
// is a row without a kit.
void DecaKitModel::setData(int row, QVariant value, int role)
{
    Kit *kit = getKitAt(row);
    if (!kit)
        return;
    if (role == KitSelectedRole)
        setKitSelected(kit, value.toBool());
}

QString DecaKitModel::createKitQML(QString name, QString number, QString team, QString age, QString height,
                                   QString weight)
{
    // A fresh id that no listed kit and no file of the kits folder uses.
    const QString folder = KorvanHelper::instance()->getKitsPath();
    // Starting from 0 forces at least one draw, and a drawn 0 is rejected too. For id 255 the file
    // looked for is "ff.kqfk"; the folder is joined without a separator, so its path has to end
    // with one.
    quint64 id = 0;
    while (id == 0 || getKitById(id) ||
           QFileInfo::exists(folder + QString::number(id, 16) + QStringLiteral(".kqfk")))
        id = QRandomGenerator::system()->generate64();
    auto *kit = new DecaKit(id);
    // Each change saves the kit into the kits folder.
    kit->setKitAttribute(DecaKit::ATTR_NAME, name);
    kit->setKitAttribute(DecaKit::ATTR_NUMBER, number);
    kit->setKitAttribute(DecaKit::ATTR_TEAM, team == QLatin1String("2") ? team : QStringLiteral("1"));
    kit->setKitAttribute(DecaKit::ATTR_AGE, age);
    kit->setKitAttribute(DecaKit::ATTR_HEIGHT, height);
    kit->setKitAttribute(DecaKit::ATTR_WEIGHT, weight);
    kit->setKitAttribute(DecaKit::ATTR_SHIN_LEFT, QString());
    kit->setKitAttribute(DecaKit::ATTR_SHIN_RIGHT, QString());
    setKitStateIfChanged(kit, DecaKit::ATTR_KIT_STATE, DecaKit::STATE_CONFIGURED);
    // The kit joins the list only once its attributes are filled in, so reorder works on the
    // finished kit. The id is then taken from the kit itself, because reordering may have changed
    // its row.
    addKit(kit);
    reorder();
    return kit->getKitIdString();
}
