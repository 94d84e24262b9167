/*
 * Backs the athlete list and drives each kit's state through a run. States advance in
 * updateKitState and kitUploaded, and checkIfStateRevert takes an upload back when its data is
 * gone; addKitToMeasurement resets the listed kit before copying it into a run. The split report
 * reads the averages that the processor stored under the kit's id, so it stays empty until that
 * track exists. renameOldSplits works on the user tags from which those averages are cut.
 */
#include "tempakitmodel.h"

#include "devicesmodel.h"
#include "listreadlock.h"
#include "logcategories.h"
#include "measurement.h"
#include "pebblodevice.h"
#include "tempakit.h"
#include "tempasplits.h"
#include "track.h"
#include "utils.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {

constexpr int kTempaStateAttribute = TempaKit::ATTR_KIT_STATE;
// The highest 32-bit sample number, used as the end of a range to cover a whole track.
constexpr quint32 kLastSample = 0xFFFFFFFFu;

// A split without values of a kind (no contacts of a foot) holds NaN there: it goes out as null,
// which the report shows as missing rather than as a number.
QJsonValue figure(double value)
{
    return std::isfinite(value) ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}

QString indentedJson(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented));
}

} // namespace

// Each entry ties a role and its QML name to a kit attribute. The device roles take the serial in
// that attribute and show a value of the matching row of the devices model, so they follow the
// sensor and not the kit. The state role is not writable: the state is changed by the methods
// below.
TempaKitModel::TempaKitModel(DevicesModel *devicesModel, MeasurementController *measurementController,
                             int kitsOfMeasurement)
    : KitModel(devicesModel, measurementController, kitsOfMeasurement)
{
    using R = KitRole;
    // A foot sensor that is not listed shows false.
    const QVariant unlisted(false);
    // The athlete list's check box writes the selection through its role.
    setRoles(&TempaKit::staticMetaObject,
             {R::kitId(KitIDRole, "KitID"),
              R::text(KitNameRole, "KitName", TempaKit::ATTR_KIT_NAME).canWrite().reordersOnWrite(),
              R::text(KitStateRole, "KitCurrentState", kTempaStateAttribute),
              R::text(KitLeftDeviceRole, "KitLeftSerial", TempaKit::ATTR_LEFT_SERIAL).canWrite(),
              R::text(KitRightDeviceRole, "KitRightSerial", TempaKit::ATTR_RIGHT_SERIAL).canWrite(),
              R::device(KitLeftOnlineRole, "KitLeftOnline", TempaKit::ATTR_LEFT_SERIAL,
                        DevicesModel::OnlineRole, unlisted)
                  .boolean(),
              R::device(KitRightOnlineRole, "KitRightOnline", TempaKit::ATTR_RIGHT_SERIAL,
                        DevicesModel::OnlineRole, unlisted)
                  .boolean(),
              R::device(KitLeftBatteryRole, "KitLeftBattery", TempaKit::ATTR_LEFT_SERIAL,
                        DevicesModel::BatteryVoltageRole, unlisted),
              R::device(KitRightBatteryRole, "KitRightBattery", TempaKit::ATTR_RIGHT_SERIAL,
                        DevicesModel::BatteryVoltageRole, unlisted),
              R::device(KitLeftMemoryRole, "KitLeftMemory", TempaKit::ATTR_LEFT_SERIAL,
                        DevicesModel::MemoryLevelRole, unlisted),
              R::device(KitRightMemoryRole, "KitRightMemory", TempaKit::ATTR_RIGHT_SERIAL,
                        DevicesModel::MemoryLevelRole, unlisted),
              R::selected(KitSelectedRole, "KitSelected").canWrite()});
}

// Puts the rows in name order; createKitQML calls it because a new kit has to find its place among
// the others.
void TempaKitModel::reorder()
{
    qCDebug(lcData()) << " Before ordering TEMPA Kits Model";
    sortKits(&KitModel::kitNameLess);
    qCDebug(lcData()) << " After ordering TEMPA Kits Model";
}

// ---------------------------------------------------------------- kits

QString TempaKitModel::createKitQML(QString kitName, QString sensorLeft, QString sensorRight)
{
    auto *kit = new TempaKit(random64());
    // Each change saves the kit into the kits folder.
    kit->setKitAttribute(TempaKit::ATTR_KIT_NAME, kitName);
    kit->setKitAttribute(TempaKit::ATTR_LEFT_SERIAL, sensorLeft);
    kit->setKitAttribute(TempaKit::ATTR_RIGHT_SERIAL, sensorRight);
    setKitStateIfChanged(kit, kTempaStateAttribute, TempaKit::STATE_CONFIGURED);
    // Added after the name and serials are set, so that the row is complete when it appears and
    // reorder has a name to sort by.
    addKit(kit);
    reorder();
    return kit->getKitIdString();
}

QString TempaKitModel::addKitToMeasurement(Measurement *measurement, QString kitID)
{
    Kit *kit = getKitById(idFromHexString(kitID));
    if (!kit)
        return QString();
    qCDebug(lcData()).noquote() << "adding kit " + kit->getKitName() + " to measurement";
    // The athlete starts every run configured; the copy takes that state with it.
    kit->setKitAttribute(kTempaStateAttribute, QVariant(int(TempaKit::STATE_CONFIGURED)));
    // Tested after the reset, so a listed kit goes back to configured even when there is no run to
    // copy it into.
    if (!measurement)
        return QString();
    Kit *copy = measurement->addKitCopy(kit);
    return copy ? copy->getKitIdString() : QString();
}

// ---------------------------------------------------------------- state machine

void TempaKitModel::updateKitState(Kit *kit)
{
    if (!kit)
        return;
    // Moves at most one step per call: a configured kit whose feet are already idle again stays
    // configured until they have been seen recording or waiting.
    switch (kit->getKitAttribute(kTempaStateAttribute).toInt()) {
    case TempaKit::STATE_CONFIGURED:
        // All feet recording or all waiting for the recording; a mix of the two does not count.
        if (isKitInDeviceState(kit, PebbloDevice::STATE_RUNNING) == KIT_FULLY ||
            isKitInDeviceState(kit, PebbloDevice::STATE_WAIT_RECORD) == KIT_FULLY)
            setKitStateIfChanged(kit, kTempaStateAttribute, TempaKit::STATE_RUNNING);
        break;
    case TempaKit::STATE_RUNNING:
        // Both feet must be idle; while one of them still records, the kit counts as running.
        if (isKitInDeviceState(kit, PebbloDevice::STATE_IDLE) == KIT_FULLY)
            setKitStateIfChanged(kit, kTempaStateAttribute, TempaKit::STATE_STOPPED);
        break;
    // Stopped and uploaded kits ignore what their sensors do, so a sensor started again does not
    // pull a finished kit back to running.
    default:
        break;
    }
}

// Sets the state whatever it was before, without passing through the steps of updateKitState.
void TempaKitModel::kitUploaded(Kit *kit)
{
    setKitStateIfChanged(kit, kTempaStateAttribute, TempaKit::STATE_UPLOADED);
}

// Takes kits beyond STATE_STOPPED back to it when a foot's upload is missing from the measurement.
// With left uploaded and right deleted, the kit is stopped again and its upload counts as still to
// be done.
void TempaKitModel::checkIfStateRevert(Measurement *measurement)
{
    if (!measurement)
        return;
    // An upload whose data is gone (deleted or never written) counts as not done.
    measurement->removeUploadedDevicesWithoutData();
    for (int row = 0; row < rowCount(); ++row) {
        auto *kit = qobject_cast<TempaKit *>(getKitAt(row));
        // States up to STATE_STOPPED claim no upload, so there is nothing to take back.
        if (!kit || kit->getKitAttribute(kTempaStateAttribute).toInt() <= TempaKit::STATE_STOPPED)
            continue;
        const quint64 left = kit->getLeftSerial();
        const quint64 right = kit->getRightSerial();
        // A serial of 0 is no missing upload: a kit with a single sensor stays uploaded as long as
        // that one has its data.
        if ((left && !measurement->isDeviceUploaded(left)) ||
            (right && !measurement->isDeviceUploaded(right)))
            setKitStateIfChanged(kit, kTempaStateAttribute, TempaKit::STATE_STOPPED);
    }
}

// ---------------------------------------------------------------- split report

QString TempaKitModel::splitLabel(int entry, int entries) const
{
    // Entry 0 is the whole run and the others are its parts. With 4 entries the labels are "Start
    // - Finish", "Start - Split 1", "Split 1 - Split 2" and "Split 2 - Finish"; the last takes its
    // number from entries - 2.
    const QString start = tr("Start");
    const QString finish = tr("Finish");
    const QString split = tr("Split ");
    const QString dash = QStringLiteral(" - ");
    if (entry == 0)
        return start + dash + finish;
    if (entry == 1)
        return start + dash + split + QString::number(1);
    if (entry < entries - 1)
        return split + QString::number(entry - 1) + dash + split + QString::number(entry);
    return split + QString::number(entries - 2) + dash + finish;
}

QJsonObject TempaKitModel::getSplitBasedModels(Measurement *measurement, QString kitIDString)
{
    const quint64 kitId = idFromHexString(kitIDString);
    if (kitId == 0 || !measurement)
        return {};
    // The split averages are kept in the kit's own track list (the kit id in place of a serial).
    ListReadLock lists(measurement, kitId);
    // The lock lives to the end of the method, so the track is both looked up and read under it.
    Track *track = lists.track(Track::DSP_SPLIT_BASED_AVERAGES);
    if (!track)
        return {};
    // The processor stores the whole run at sample 0 and each part at the sample of its first tag.
    // Tags at 500, 1500 and 4000 give the numbers 0, 500 and 1500, hence three rows. The labels go
    // by position, so they depend on this order.
    const QList<quint32> boundaries = track->getSampleNumbers(0, kLastSample);
    const int count = boundaries.size();
    // Two boundaries (start and finish) make one entry, not a duplicate of it.
    const int entries = count == 2 ? 1 : count;
    // Without columns the rows are still appended, but as empty objects, so both arrays keep one
    // row per entry.
    const bool hasColumns = track->getNumberOfColumns() > 0;
    QJsonArray contact, steps;
    // Paired with releaseData over the same range after the loop; the reads of the samples belong
    // between the two.
    track->requestData(0, kLastSample);
    for (int entry = 0; entry < entries; ++entry) {
        bool exact = false, inexact = false;
        const QList<double> values = track->getVectorSample(boundaries.at(entry), &exact, &inexact, 0);
        QJsonObject contactRow, stepsRow;
        if (hasColumns) {
            const QString label = splitLabel(entry, entries);
            // The positions are those written by calcSplitBasedAverages: both feet, left, right,
            // number of steps, step rate. A change of order there has to be made here too. A
            // position beyond the end of the list reads as 0, not as missing.
            contactRow = {{QStringLiteral("LabelText"), label},
                          {QStringLiteral("Both"), figure(values.value(0))},
                          {QStringLiteral("Left"), figure(values.value(1))},
                          {QStringLiteral("Right"), figure(values.value(2))}};
            stepsRow = {{QStringLiteral("LabelText"), label},
                        {QStringLiteral("Steps"), figure(values.value(3))},
                        {QStringLiteral("Rate"), figure(values.value(4))}};
        }
        contact.append(contactRow);
        steps.append(stepsRow);
    }
    track->releaseData(0, kLastSample);
    // Both values are JSON text inside the object, not nested arrays, so the reader has to parse
    // them.
    return {{QStringLiteral("gct"), indentedJson(contact)}, {QStringLiteral("steps"), indentedJson(steps)}};
}

int TempaKitModel::renameOldSplits(Measurement *measurement, QString kitIDString, qint64 runMilliseconds)
{
    if (!measurement || idFromHexString(kitIDString) == 0)
        return 0;
    // The order of this list matters: renamedOldSplits takes the first entry for the start and the
    // last for the end.
    const QVariantList stored = measurement->getAnnotationsQml(kitIDString, Track::USER_TAG_ONE);
    QList<TempaSplits::Split> splits;
    for (const QVariant &entry : stored) {
        const QVariantMap map = entry.toMap();
        splits.append({map.value(QStringLiteral("sampleNumber")).toUInt(),
                       map.value(QStringLiteral("text")).toString(),
                       map.value(QStringLiteral("time")).toString()});
    }
    // The result has the size and order of its input, so one index means the same split in stored,
    // splits and renamed.
    const QList<TempaSplits::Split> renamed = TempaSplits::renamedOldSplits(splits, runMilliseconds);
    int rewritten = 0;
    for (int i = 0; i < renamed.size(); ++i) {
        // Splits that already have today's name and time are not written again, and they do not
        // count in the result.
        if (renamed.at(i) == splits.at(i))
            continue;
        // Starts from the stored map so that keys other than text and time survive. The sample
        // number is taken out because it is passed as an argument of its own; renaming leaves it
        // unchanged, so the annotation keeps its place.
        QVariantMap annotation = stored.at(i).toMap();
        annotation.remove(QStringLiteral("sampleNumber"));
        annotation.insert(QStringLiteral("text"), renamed.at(i).text);
        annotation.insert(QStringLiteral("time"), renamed.at(i).time);
        measurement->insertUserAnnotationQml(kitIDString, Track::USER_TAG_ONE, renamed.at(i).sample,
                                             annotation);
        ++rewritten;
    }
    return rewritten;
}
