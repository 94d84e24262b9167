#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>

class Measurement;

// What the export dialog lets a user choose for one measurement: its devices and tracks (all
// chosen at first) and the file options kept in the settings ("Exporter/..."). The dialog shows
// it; the export itself goes to the measurement controller with the chosen lists.
class ExportChoices : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *measurement READ measurement WRITE setMeasurement NOTIFY measurementChanged)
    // Serial texts and track ids (decimal texts) of the measurement.
    Q_PROPERTY(QStringList devices READ devices NOTIFY measurementChanged)
    Q_PROPERTY(QStringList tracks READ tracks NOTIFY measurementChanged)
    Q_PROPERTY(QStringList devicesToExport READ devicesToExport NOTIFY chosenChanged)
    Q_PROPERTY(QStringList tracksToExport READ tracksToExport NOTIFY chosenChanged)
    Q_PROPERTY(bool separateFiles MEMBER m_separateFiles NOTIFY optionsChanged)
    Q_PROPERTY(bool singleFile MEMBER m_singleFile NOTIFY optionsChanged)
    Q_PROPERTY(bool fixedWidth MEMBER m_fixedWidth NOTIFY optionsChanged)
    // False: tab separated.
    Q_PROPERTY(bool commaSeparated MEMBER m_commaSeparated NOTIFY optionsChanged)
    Q_PROPERTY(bool canExport READ canExport NOTIFY optionsChanged)

public:
    explicit ExportChoices(QObject *parent = nullptr);

    QObject *measurement() const;
    void setMeasurement(QObject *measurement);
    QStringList devices() const { return m_devices; }
    QStringList tracks() const { return m_tracks; }
    QStringList devicesToExport() const { return m_chosenDevices; }
    QStringList tracksToExport() const { return m_chosenTracks; }
    // At least one kind of file is asked for.
    bool canExport() const { return m_separateFiles || m_singleFile; }

    // The file options as the settings hold them (a separator other than a tab reads as comma).
    Q_INVOKABLE void loadOptions();
    // Stores the four options, in one write of the settings file.
    Q_INVOKABLE void storeOptions();
    Q_INVOKABLE void setDeviceChosen(const QString &serial, bool chosen);
    Q_INVOKABLE void setTrackChosen(const QString &trackId, bool chosen);
    Q_INVOKABLE bool isDeviceChosen(const QString &serial) const { return m_chosenDevices.contains(serial); }
    Q_INVOKABLE bool isTrackChosen(const QString &trackId) const { return m_chosenTracks.contains(trackId); }
    Q_INVOKABLE void chooseAllDevices(bool chosen);
    Q_INVOKABLE void chooseAllTracks(bool chosen);
    // Fills the lists again from the measurement (its data may have been loaded since) and chooses all.
    Q_INVOKABLE void refresh();

signals:
    void measurementChanged();
    void chosenChanged();
    void optionsChanged();

private:
    QPointer<Measurement> m_measurement;
    QStringList m_devices;
    QStringList m_tracks;
    QStringList m_chosenDevices;
    QStringList m_chosenTracks;
    bool m_separateFiles = false;
    bool m_singleFile = true;
    bool m_fixedWidth = false;
    bool m_commaSeparated = true;
};
