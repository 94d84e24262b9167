#include "testenvironment.h"

#include "edition.h"
#include "helper.h"
#include "korvanhelper.h"
#include "storablewriter.h"

#include <QDir>
#include <QSettings>
#include <QUrl>

namespace {
TestEnvironment *g_current = nullptr;

// An edition whose registration left out what a test asks for is a fault, not a quiet fallback.
void failOnUnregistered(const QString &message)
{
    qFatal("%s", qPrintable(message));
}
} // namespace

TestEnvironment::TestEnvironment(const QVariantMap &extraSettings)
{
    const QString home = m_dir.path() + QStringLiteral("/home");
    QDir().mkpath(home + QStringLiteral("/.config"));
    QDir().mkpath(home + QStringLiteral("/Documents"));
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", m_dir.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings files land below XDG_CONFIG_HOME; the helpers use these names.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home + QStringLiteral("/.config"));

    for (Helper *helper : {static_cast<Helper *>(KorvanHelper::instance()), Helper::instance()})
        helper->setSettingsNames(QStringLiteral("Korvan"), QStringLiteral("Korvan"));

    const QString storage = m_dir.path() + QStringLiteral("/Storage");
    QDir().mkpath(storage);
    QVariantMap seeded{
        {QStringLiteral("sessions"), QStringList{QUrl::fromLocalFile(storage).toString()}},
        {QStringLiteral("selectedSession"), 0},
        {QStringLiteral("selectedApp"), 1}, // the edition this build forces
        {QStringLiteral("CloudSync/Enabled"), false},
        {QStringLiteral("Proximity/BeaconReceiverEnabled"), false},
        {QStringLiteral("Logging/WriteLogToStdOut"), true},
        {QStringLiteral("Logging/WriteApplicationLog"), false},
    };
    for (auto it = extraSettings.cbegin(); it != extraSettings.cend(); ++it)
        seeded.insert(it.key(), it.value());
    for (auto it = seeded.cbegin(); it != seeded.cend(); ++it)
        Helper::instance()->setSetting(it.key(), it.value());
    // Programs a test starts read the file.
    Helper::flushSettings();
    // As at start-up: the edition is decoded once the settings are in place.
    Edition::loadFromSettings();
    Edition::setUnregisteredHandler(&failOnUnregistered);
    g_current = this;
}

TestEnvironment::~TestEnvironment()
{
    // Nothing may land in the folder after it is removed.
    Helper::flushSettings();
    StorableWriter::instance().flush();
    if (g_current == this)
        g_current = nullptr;
}

TestEnvironment *TestEnvironment::current()
{
    return g_current;
}

QString TestEnvironment::sessionPath() const
{
    return m_dir.path() + QStringLiteral("/Storage/");
}

QString TestEnvironment::settingsFile() const
{
    return m_dir.path() + QStringLiteral("/home/.config/Korvan/Korvan.ini");
}
