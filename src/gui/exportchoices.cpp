/*
 * Holds the devices, tracks and file options picked for an export. Setting a measurement refills
 * both lists and chooses everything, and later changes edit only the chosen lists. The options
 * move separately, between the members and the settings, when loadOptions() or storeOptions() is
 * called.
 */
#include "exportchoices.h"

#include "korvanhelper.h"
#include "measurement.h"

namespace {

const QString kSeparateFiles = QStringLiteral("Exporter/exportSeparateCSVFiles");
const QString kSingleFile = QStringLiteral("Exporter/exportSingleCSVFile");
const QString kFixedWidth = QStringLiteral("Exporter/exportFixedWidth");
const QString kSeparator = QStringLiteral("Exporter/exportSeparationChar");

bool isTrue(const QVariant &value)
{
    // Accepts a stored text or a real bool, which QVariant also turns into "true". A missing
    // setting reads as false.
    return value.toString() == QLatin1String("true");
}

// A re-chosen entry goes to the end: with A, B, C, dropping A and choosing it again gives B, C, A.
void setChosen(QStringList &list, const QString &entry, bool chosen)
{
    if (chosen && !list.contains(entry))
        list << entry;
    else if (!chosen)
        list.removeAll(entry);
}

} // namespace

ExportChoices::ExportChoices(QObject *parent) : QObject(parent) {}

QObject *ExportChoices::measurement() const
{
    return m_measurement.data();
}

void ExportChoices::setMeasurement(QObject *measurement)
{
    // An object of another type becomes null here, and refresh() then empties the lists.
    m_measurement = qobject_cast<Measurement *>(measurement);
    refresh();
}

void ExportChoices::refresh()
{
    m_devices = m_measurement ? m_measurement->getDeviceSerialsStringInMeasurement() : QStringList();
    m_tracks = m_measurement ? m_measurement->getTrackIDsForMeasurement() : QStringList();
    m_chosenDevices = m_devices;
    m_chosenTracks = m_tracks;
    emit measurementChanged();
    emit chosenChanged();
}

void ExportChoices::loadOptions()
{
    KorvanHelper *helper = KorvanHelper::instance();
    m_separateFiles = isTrue(helper->getSetting(kSeparateFiles));
    m_singleFile = isTrue(helper->getSetting(kSingleFile));
    m_fixedWidth = isTrue(helper->getSetting(kFixedWidth));
    // A missing setting therefore means comma.
    m_commaSeparated = helper->getSetting(kSeparator).toString() != QLatin1String("\t");
    emit optionsChanged();
}

void ExportChoices::storeOptions()
{
    const auto text = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    KorvanHelper::instance()->setSettings(
        {{kFixedWidth, text(m_fixedWidth)},
         {kSingleFile, text(m_singleFile)},
         {kSeparateFiles, text(m_separateFiles)},
         {kSeparator, m_commaSeparated ? QStringLiteral(",") : QStringLiteral("\t")}});
}

void ExportChoices::setDeviceChosen(const QString &serial, bool chosen)
{
    // Serials outside the measurement are ignored, and a call that changes nothing emits no
    // signal.
    if (!m_devices.contains(serial) || isDeviceChosen(serial) == chosen)
        return;
    setChosen(m_chosenDevices, serial, chosen);
    emit chosenChanged();
}

void ExportChoices::setTrackChosen(const QString &trackId, bool chosen)
{
    if (!m_tracks.contains(trackId) || isTrackChosen(trackId) == chosen)
        return;
    setChosen(m_chosenTracks, trackId, chosen);
    emit chosenChanged();
}

void ExportChoices::chooseAllDevices(bool chosen)
{
    m_chosenDevices = chosen ? m_devices : QStringList();
    emit chosenChanged();
}

void ExportChoices::chooseAllTracks(bool chosen)
{
    m_chosenTracks = chosen ? m_tracks : QStringList();
    emit chosenChanged();
}
