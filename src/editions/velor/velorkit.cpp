/*
 * Turns a kit's stored attributes into typed answers: which sensors it has, how far its lifecycle
 * has come and which person values apply. The person getters read through intAttribute and wrap
 * each number with its source, so a caller can tell an entered value from a default. Stored state
 * numbers do not follow the lifecycle, so questions of progress go through rank and the table
 * filled by the constructor.
 */
#include "velorkit.h"

#include "heartratebelt.h"
#include "soldierdefaults.h"
#include "utils.h"

namespace {

QJsonObject personValue(VelorKit::SoldierValueSource source, int value)
{
    return QJsonObject{{QStringLiteral("source"), int(source)}, {QStringLiteral("value"), value}};
}

} // namespace

VelorKit::VelorKit(quint64 id) : Kit(id)
{
    // Lifecycle order; UPLOADING and PROCESSING rank below the states they lead to.
    m_ranks = {{STATE_CONFIGURED, 1}, {STATE_INITIALIZED, 2}, {STATE_RUNNING, 3},    {STATE_STOPPED, 4},
               {STATE_UPLOADING, 5},  {STATE_UPLOADED, 6},    {STATE_PROCESSING, 7}, {STATE_PROCESSED, 8}};
}

QString VelorKit::extension()
{
    return QStringLiteral("kqk");
}

bool VelorKit::readFromStream(QDataStream &stream, bool inPlace, Storable *&out)
{
    if (!readKitInto(stream, inPlace ? this : new VelorKit(0), inPlace, out))
        return false;
    // Kits written before belt addresses kept their leading zeros hold fewer than 12 digits; the
    // sensor's set-up takes the address only with all 12.
    auto *kit = static_cast<VelorKit *>(out);
    const QString address = kit->getKitAttribute(ATTR_HR_ADDRESS).toString();
    const QString widened = HrBeltDevice::widenAddressText(address);
    if (widened != address)
        kit->amendReadAttribute(ATTR_HR_ADDRESS, widened);
    return true;
}

quint64 VelorKit::getHipSerial()
{
    return serialAttribute(ATTR_HIP_SERIAL);
}

quint64 VelorKit::getBackpackSerial()
{
    return serialAttribute(ATTR_BACKPACK_SERIAL);
}

// A serial of 0 stands for no sensor and is left out here, whereas uploadSensors keeps an entry
// for both positions.
QList<quint64> VelorKit::deviceSerials()
{
    QList<quint64> serials;
    if (const quint64 hip = getHipSerial())
        serials << hip;
    if (const quint64 backpack = getBackpackSerial())
        serials << backpack;
    return serials;
}

// A state without an entry in the table ranks 0, below CONFIGURED. UPLOADING is stored as 6 and
// UPLOADED as 4, but their ranks 5 and 6 put UPLOADING first.
bool VelorKit::isStateAtLeast(int state, int reference)
{
    return rank(state) >= rank(reference);
}

QList<QPair<quint64, QString>> VelorKit::uploadSensors()
{
    return {{getHipSerial(), tr("Hip")}, {getBackpackSerial(), tr("Backpack")}};
}

// Compares stored numbers, not ranks: UPLOADING is 6 and PROCESSING 7, the two highest. By rank,
// UPLOADED and PROCESSED would pass as well.
bool VelorKit::isUploadingOrProcessing()
{
    return getKitAttribute(ATTR_KIT_STATE).toInt() >= STATE_UPLOADING;
}

bool VelorKit::holdsDerivedResults()
{
    return isStateAtLeast(getKitAttribute(ATTR_KIT_STATE).toInt(), STATE_PROCESSING);
}

// A second call changes nothing, because UPLOADING ranks below PROCESSING.
void VelorKit::withdrawDerivedResults()
{
    if (holdsDerivedResults())
        setKitState(ATTR_KIT_STATE, STATE_UPLOADING);
}

VelorKit *VelorKit::clone()
{
    auto *copy = new VelorKit(getId());
    copyInto(copy);
    return copy;
}

// A failed conversion leaves 0 in value, so callers must check the returned flag before using it.
bool VelorKit::intAttribute(int attribute, int &value)
{
    bool ok = false;
    value = getKitAttribute(attribute).toInt(&ok);
    return ok;
}

QJsonObject VelorKit::getAgeValue()
{
    int age = 0;
    if (intAttribute(ATTR_AGE, age))
        return personValue(VALUE_USER, age);
    return personValue(VALUE_DEFAULT, SoldierDefaults::DEFAULT_SOLDIER_AGE);
}

QJsonObject VelorKit::getHeightValue()
{
    int height = 0;
    if (intAttribute(ATTR_HEIGHT, height) && height > 0)
        return personValue(VALUE_USER, height);
    return personValue(VALUE_DEFAULT, SoldierDefaults::DEFAULT_SOLDIER_HEIGHT);
}

QJsonObject VelorKit::getWeightValue()
{
    int weight = 0;
    if (intAttribute(ATTR_WEIGHT, weight) && weight > 0)
        return personValue(VALUE_USER, weight);
    return personValue(VALUE_DEFAULT, SoldierDefaults::DEFAULT_SOLDIER_WEIGHT);
}

// A user entry wins over a system value, and a stored 0 or negative number counts as not set.
QJsonObject VelorKit::getRestingHrValue()
{
    int value = 0;
    if (intAttribute(ATTR_RESTING_HR_USER, value) && value > 0)
        return personValue(VALUE_USER, value);
    if (intAttribute(ATTR_RESTING_HR_SYSTEM, value) && value > 0)
        return personValue(VALUE_SYSTEM, value);
    return personValue(VALUE_DEFAULT, SoldierDefaults::DEFAULT_SOLDIER_RESTING_HR);
}

// With an age of 30 the prediction is 190: a system value of 185 gives way to 190, marked as
// default, while 195 is returned as system. A user value wins even below the prediction.
QJsonObject VelorKit::getMaxHrValue()
{
    const int predicted = 220 - getAgeValue().value(QStringLiteral("value")).toInt();
    int value = 0;
    if (intAttribute(ATTR_MAX_HEART_RATE_USER, value) && value > 0)
        return personValue(VALUE_USER, value);
    if (intAttribute(ATTR_MAX_HEART_RATE_SYSTEM, value) && value > 0 && value > predicted)
        return personValue(VALUE_SYSTEM, value);
    return personValue(VALUE_DEFAULT, predicted);
}

double VelorKit::getRee()
{
    bool ok = false;
    const double ree = getKitAttribute(ATTR_REE).toDouble(&ok);
    return ok ? ree : 0.0;
}
