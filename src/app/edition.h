#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

// The edition this process runs as. It is decoded once at start-up from the
// setting "selectedApp" (loadFromSettings) and every layer asks it what
// differs between editions; nothing else reads or decodes that setting.
//
// A small value type: copies are cheap and current() may be called from any
// thread.
class Edition
{
public:
    // The index stored in "selectedApp" and in measurements (KorvanApp below).
    enum Id
    {
        Unknown = -1,
        Nemba = 0,
        Velor = 1,
        Feldo = 2,
        Tempa = 3,
        ZProbe = 4,
        Wardi = 5,
        Pulsik = 6
    };

    Edition() = default;
    // Any index outside 0..6 gives the unknown edition.
    static Edition fromIndex(qint64 index);
    // The stored "selectedApp" value: the whole value as a decimal integer.
    // Absent, not a number or out of range means no edition (the low byte of
    // a larger number does not pick one).
    static Edition decode(const QVariant &stored);
    // "NEMBA", "VELOR", ... compared case-sensitively; anything else is unknown.
    static Edition fromCodeName(const QString &codeName);

    // The process-wide edition; unknown until loaded or set.
    static Edition current();
    static void setCurrent(Edition edition);
    // The edition the settings store names in "selectedApp".
    static Edition stored();
    // Makes the stored edition current (once at start-up, after the forced
    // settings are written).
    static Edition loadFromSettings();

    Id id() const { return m_id; }
    int index() const { return int(m_id); }
    bool isKnown() const { return m_id != Unknown; }
    bool operator==(Edition other) const { return m_id == other.m_id; }
    bool operator!=(Edition other) const { return m_id != other.m_id; }

    // "NEMBA", "VELOR", ...; empty for the unknown edition.
    QString codeName() const;
    // Product title on screens and in export headers; empty for PULSIK and the unknown edition.
    QString productName() const;
    // The welcome dialog's title and first paragraph ("Congratulations on your ... installation!",
    // a line break, what the edition does); the text is empty for an edition that greets no one.
    QString welcomeTitle() const;
    QString welcomeText() const;
    // Four-letter code of the edition's firmware; "NONE" where it has none.
    QString firmwareVariant() const;
    // Whether firmware of the given variant (its last four characters, "V8RU" ...) answers the
    // Bluetooth-address query once its revision has it; the soldier firmware never does.
    static bool firmwareAnswersBtAddress(const QString &variant);
    // The QML main screen: "qrc:/qml/Screens/" + code name + "/main.qml".
    QString mainQmlFile() const;

    // Team sport keeps every loaded chunk in memory (nothing is released).
    bool keepsAllChunksLoaded() const { return m_id == Feldo; }
    // Team sport: a device's feature bits decide its positioning role.
    bool followsPositioningRole() const { return m_id == Feldo; }
    // Running: kits pair a left and a right sensor, measurements are runs.
    bool recordsRuns() const { return m_id == Tempa; }
    // Device testing: it tests the sensors of every edition, so its device lists show every firmware.
    bool listsEveryDeviceType() const { return m_id == ZProbe; }
    // Soldier activity: the welcome dialog offers the sample measurement shipped beside the program.
    bool offersSampleData() const { return m_id == Velor; }
    // Data logger: a plotter page shows one device of the measurement's kit, with the plots the user
    // chose for that device (kept between openings; with none kept, the plot chooser opens).
    bool choosesPlotsPerDevice() const { return m_id == Nemba; }
    // Soldier activity: its kits are told apart by their names in the processing progress, the
    // other editions' by their ids.
    bool namesKitsInProgress() const { return m_id == Velor; }
    // Soldier activity: with its automatic mode ("VELOR/AutomaticMode") a kit that comes back is
    // uploaded, processed and stopped without a click. An edition that only shows its kits (cardio)
    // holds none in its measurements and runs no such mode.
    bool runsAutomaticMode() const { return m_id == Velor; }
    // Whether a measurement of the given type belongs to this edition.
    bool ownsMeasurementType(int measurementType) const { return isKnown() && measurementType == index(); }

    // Samples per second of a measurement made by this edition; 0 when the
    // measurement's stored rate applies.
    quint16 fixedSamplingRate() const;

    // A registry keyed by edition (kit models, set-up controllers) holds nothing for this known
    // edition: its registration left out what the program asks for. Logs a critical line and tells
    // the handler set below (the tests make it fatal); the caller goes on with the plain default.
    void reportUnregistered(const QString &what) const;
    using UnregisteredHandler = void (*)(const QString &message);
    // Returns the handler it replaces; null means none.
    static UnregisteredHandler setUnregisteredHandler(UnregisteredHandler handler);

private:
    explicit Edition(Id id) : m_id(id) {}

    Id m_id = Unknown;
};

// The edition indices under the names the screens use (QML "AppEnum", type
// "KorvanApp"); the same values as Edition::Id.
namespace KorvanApp {
Q_NAMESPACE
enum App
{
    NEMBA = Edition::Nemba,
    VELOR = Edition::Velor,
    FELDO = Edition::Feldo,
    TEMPA = Edition::Tempa,
    ZPROBE = Edition::ZProbe,
    WARDI = Edition::Wardi,
    PULSIK = Edition::Pulsik
};
Q_ENUM_NS(App)
} // namespace KorvanApp
