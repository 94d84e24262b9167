/*
 * Copies a kit's person attributes into plain numbers, which later changes to the kit do not
 * reach.
 */
#include "velorperson.h"

#include "velorkit.h"

namespace {
// A missing "value" or one that is not a whole number gives 0.
int valueOf(const QJsonObject &personValue)
{
    return personValue.value(QStringLiteral("value")).toInt();
}
} // namespace

VelorPerson VelorPerson::fromKit(VelorKit &kit)
{
    VelorPerson p;
    // An empty or unknown gender counts as male.
    p.male = kit.getKitAttribute(VelorKit::ATTR_GENDER).toString() != QLatin1String("female");
    p.weightKg = valueOf(kit.getWeightValue());
    p.ageYears = valueOf(kit.getAgeValue());
    p.heightCm = valueOf(kit.getHeightValue());
    p.restingHr = valueOf(kit.getRestingHrValue());
    p.maximumHr = valueOf(kit.getMaxHrValue());
    return p;
}
