/*
 * Presents player kits as rows whose roles come from stored attributes, from computed values, or
 * from the device registry by way of the shin sensors' serials. A model made with
 * kitsOfMeasurement 0 also owns the list of places; in others m_places stays null, and the place
 * methods answer with an empty value or false. New players are written attribute by attribute and
 * then added to the rows, while a measurement receives copies of the chosen ones.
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
    using R = KitRole;
    // A shin sensor that is not listed shows false.
    const QVariant unlisted(false);
    // Each entry ties a role number to the name it is read by and to its source. The attribute
    // numbers refer to DecaKit, so a change in that enum must be matched here.
    setRoles(&DecaKit::staticMetaObject,
             {R::kitId(KitIDRole, "KitID"), R::text(KitNameRole, "KitName", DecaKit::ATTR_NAME),
              R::text(KitNumberRole, "KitNumber", DecaKit::ATTR_NUMBER),
              // Anything but team "2" plays in team "1".
              R::computed(KitTeamRole, "KitTeam",
                          [](Kit *kit) {
                              return kit->getKitAttribute(DecaKit::ATTR_TEAM).toString() == QLatin1String("2")
                                         ? QStringLiteral("2")
                                         : QStringLiteral("1");
                          }),
              R::text(KitAgeRole, "KitAge", DecaKit::ATTR_AGE),
              R::text(KitHeightRole, "KitHeight", DecaKit::ATTR_HEIGHT),
              R::text(KitWeightRole, "KitWeight", DecaKit::ATTR_WEIGHT),
              R::computed(KitTagsRole, "KitTags",
                          [this](Kit *kit) {
                              // A kit of another class has no shin sensors to look up and yields
                              // an invalid value instead of a crash on a null pointer.
                              auto *player = qobject_cast<DecaKit *>(kit);
                              return player ? QVariant(tagsOf(player)) : QVariant();
                          }),
              R::text(KitShinLeftSerialRole, "KitShinLeftSerial", DecaKit::ATTR_SHIN_LEFT),
              R::text(KitShinRightSerialRole, "KitShinRightSerial", DecaKit::ATTR_SHIN_RIGHT),
              R::device(KitShinLeftOnlineRole, "KitShinLeftOnline", DecaKit::ATTR_SHIN_LEFT,
                        DevicesModel::OnlineRole, unlisted)
                  .boolean(),
              R::device(KitShinRightOnlineRole, "KitShinRightOnline", DecaKit::ATTR_SHIN_RIGHT,
                        DevicesModel::OnlineRole, unlisted)
                  .boolean(),
              R::text(KitStateRole, "KitCurrentState", DecaKit::ATTR_KIT_STATE),
              R::selected(KitSelectedRole, "KitSelected").canWrite()});
    if (kitsOfMeasurement == 0) {
        m_places = new DecaPlacesModel;
        // The places model is made without a parent and deleted in the destructor, so the QML
        // engine must not take it over and collect it while this pointer is still in use.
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

// The place is kept as a "PlaceID" attribute of the measurement; a null measurement and one
// without the attribute both give an empty string.
QString DecaKitModel::getMeasurementPlace(Measurement *measurement) const
{
    return measurement ? measurement->getAttribute(QStringLiteral("PlaceID"), QString()).toString()
                       : QString();
}

void DecaKitModel::addSelectedKitsToMeasurement(QString measurementID)
{
    addSelectedKitsTo(measurementID, [](Measurement *measurement, Kit *kit) {
        // The state is reset on the copy, so a player whose own kit says uploaded still starts as
        // configured in the measurement. Without a copy there is nothing to reset.
        if (Kit *copy = measurement->addKitCopy(kit))
            copy->setKitAttribute(DecaKit::ATTR_KIT_STATE, int(DecaKit::STATE_CONFIGURED));
    });
}

// A known place yields an entry for each position, free or taken, so the caller can rely on the
// slot count; only an unknown place or a model without places gives an empty list.
QVariantList DecaKitModel::updatePlaceDevices(QString placeID) const
{
    DecaPlace *place = m_places ? m_places->placeById(placeID) : nullptr;
    if (!place)
        return {};
    QVariantList anchorSlots;
    for (int position = DecaPlace::FirstPosition; position <= DecaPlace::LastPosition; ++position) {
        const quint64 serial = place->anchorAt(position);
        QVariantMap anchor{{QStringLiteral("position"), position},
                           {QStringLiteral("serial"), serial ? idToHexString(serial) : QString()},
                           {QStringLiteral("online"), false},
                           {QStringLiteral("battery"), 0.0}};
        // A free slot has serial 0 and keeps the offline and 0.0 volt defaults, with no registry
        // lookup.
        if (serial) {
            anchor[QStringLiteral("online")] = getDeviceData(serial, DevicesModel::OnlineRole).toBool();
            anchor[QStringLiteral("battery")] =
                getDeviceData(serial, DevicesModel::BatteryVoltageRole).toDouble();
        }
        anchorSlots << anchor;
    }
    return anchorSlots;
}

QString DecaKitModel::tagsOf(DecaKit *kit) const
{
    QStringList tags;
    for (quint64 serial : {kit->getShinLeftSerial(), kit->getShinRightSerial()}) {
        // Zero stands for both an unset sensor and an EUI not known yet, and either is skipped
        // before joining. With a left EUI of 0x1a2b and no right one the result is "1a2b", without
        // a comma.
        const quint64 eui = serial ? getDeviceData(serial, DevicesModel::DecaEUI).toULongLong() : 0;
        if (eui)
            tags << QString::number(eui, 16);
    }
    return tags.join(QStringLiteral(", "));
}

QString DecaKitModel::createKitQML(QString name, QString number, QString team, QString age, QString height,
                                   QString weight)
{
    // A fresh id that no listed kit and no file of the kits folder uses.
    const QString folder = KorvanHelper::instance()->getKitsPath();
    // Zero means no id, so it starts the loop and is also refused if the generator returns it. The
    // listed kits are checked as well as the files, since either alone could miss a kit.
    quint64 id = 0;
    // The name tested is the id in lowercase hexadecimal without leading zeros plus the extension
    // DecaKit::extension() returns; the two must stay the same or a used id goes unnoticed. The
    // folder is joined as it is, so it has to end with a separator.
    while (id == 0 || getKitById(id) ||
           QFileInfo::exists(folder + QString::number(id, 16) + QStringLiteral(".kqfk")))
        id = QRandomGenerator::system()->generate64();
    auto *kit = new DecaKit(id);
    // Each change saves the kit into the kits folder.
    kit->setKitAttribute(DecaKit::ATTR_NAME, name);
    kit->setKitAttribute(DecaKit::ATTR_NUMBER, number);
    // Unlike the other texts, the team is normalised before it is stored: "2" stays, while "", "3"
    // or "B" become "1", in line with what the team role shows.
    kit->setKitAttribute(DecaKit::ATTR_TEAM, team == QLatin1String("2") ? team : QStringLiteral("1"));
    kit->setKitAttribute(DecaKit::ATTR_AGE, age);
    kit->setKitAttribute(DecaKit::ATTR_HEIGHT, height);
    kit->setKitAttribute(DecaKit::ATTR_WEIGHT, weight);
    // Both sensors start out empty, which reads as no serial, so deviceSerials() of a new player
    // is an empty list.
    kit->setKitAttribute(DecaKit::ATTR_SHIN_LEFT, QString());
    kit->setKitAttribute(DecaKit::ATTR_SHIN_RIGHT, QString());
    setKitStateIfChanged(kit, DecaKit::ATTR_KIT_STATE, DecaKit::STATE_CONFIGURED);
    // The kit joins the rows only now that its attributes are filled in, and the order is worked
    // out after that, when the new row can take its place in it.
    addKit(kit);
    reorder();
    return kit->getKitIdString();
}
