/*
 * Turns settings, edition data and installed look-ups into the paths, names and texts the
 * application shows or stores under. The path getters append a fixed folder text to getBasePath(),
 * so they follow the session selected at the time of the call. Device and track names come through
 * two pointers that are installed at run time; while a pointer is null or its look-up finds
 * nothing, the getters return a fallback built from the id or a fixed text. The RAM log and
 * waitSeconds depend on a running Qt event loop.
 */
#include "korvanhelper.h"

#include "timescale.h"

#include "devicelookup.h"
#include "edition.h"
#include "korvanbuildinfo.h"
#include "utils.h"

#include <QCoreApplication>
#include <QDate>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>

// The translation catalogue is compiled into this library; make sure its
// resource is registered wherever the helper is used.
static void initShellResources()
{
    // The macro declares the resource's init function where it is used, so it has to stay in a
    // function outside any namespace or it will not link.
    Q_INIT_RESOURCE(korvan_translations);
}

KorvanHelper::KorvanHelper() : Helper(nullptr)
{
    // Done in the constructor so the catalogue is registered before instance() first hands out the
    // object.
    initShellResources();
}

KorvanHelper *KorvanHelper::instance()
{
    // Built on the first call. The object and its RAM log timer belong to the thread that makes
    // that call, so the timer fires only if that thread runs an event loop.
    static KorvanHelper helper;
    return &helper;
}

QString KorvanHelper::folder(const QString &name) const
{
    // Plain joining without a separator: it relies on the trailing "/" of the base path, as in
    // "/srv/s1/" + "Data/" = "/srv/s1/Data/".
    return getBasePath() + name;
}

QString KorvanHelper::getDataPath() const
{
    return folder(QStringLiteral("Data/"));
}
QString KorvanHelper::getDevicesPath() const
{
    return folder(QStringLiteral("Devices/"));
}
QString KorvanHelper::getKitsPath() const
{
    return folder(QStringLiteral("Kits/"));
}
QString KorvanHelper::getInterfacesPath() const
{
    return folder(QStringLiteral("Interfaces/"));
}
QString KorvanHelper::getCalibrationPath() const
{
    return folder(QStringLiteral("Calibration/"));
}
QString KorvanHelper::getHeartRateBeltsPath() const
{
    return folder(QStringLiteral("HeartRateBelts/"));
}
QString KorvanHelper::getExportsPath() const
{
    return folder(QStringLiteral("Exports/"));
}
QString KorvanHelper::exportFilePath(const QString &baseName, const QString &extension)
{
    const QString name = sanitizeFileName(baseName);
    const QString suffix = sanitizeFileName(extension);
    const QString folder = getExportsPath();
    // The folder test stands last, so a rejected name or extension does not create the exports
    // folder.
    if (name.isEmpty() || suffix.isEmpty() || !assureDirectoryExists(folder))
        return QString();
    return folder + name + QLatin1Char('.') + suffix;
}
QString KorvanHelper::getFirmwarePath() const
{
    return folder(QStringLiteral("Firmware/"));
}
QString KorvanHelper::getHostSoftwarePath() const
{
    return folder(QStringLiteral("HostSoftware/"));
}
QString KorvanHelper::getCloudSyncOutDir() const
{
    return folder(QStringLiteral("CloudSync/Outgoing/"));
}
QString KorvanHelper::getCloudSyncInDir() const
{
    return folder(QStringLiteral("CloudSync/Incoming/"));
}
QString KorvanHelper::getTestLogPath() const
{
    return folder(QStringLiteral("TestLog/"));
}
QString KorvanHelper::getTestSettingsPath() const
{
    return folder(QStringLiteral("TestSettings/"));
}
QString KorvanHelper::getJsObjectPath() const
{
    return folder(QStringLiteral("JsObject/"));
}
QString KorvanHelper::getJsonStoragePath() const
{
    return folder(QStringLiteral("JsonStorage/"));
}
QString KorvanHelper::getTempPath() const
{
    return folder(QStringLiteral("Temp"));
}

bool KorvanHelper::assureDirectoryExists(const QString &Path)
{
    return AssureDirectoryExists(Path);
}

bool KorvanHelper::assureAllDirectoriesExist()
{
    // Kits, Interfaces, Calibration, HeartRateBelts, Exports, TestSettings and Temp are not made
    // here. Data and Devices must stay in the list: deleteSession removes only folders that hold
    // both.
    const QString base = getBasePath();
    const QStringList folders{
        base + QStringLiteral("Data/"),
        base + QStringLiteral("Devices/"),
        base + QStringLiteral("Users/"),
        base + QStringLiteral("TestLog/"),
        base + QStringLiteral("Firmware/"),
        base + QStringLiteral("HostSoftware/"),
        getJsObjectPath(),
        base + QStringLiteral("CloudSync/Outgoing/"),
        base + QStringLiteral("CloudSync/Incoming/"),
        getJsonStoragePath(),
    };
    bool allCreated = true;
    // The call stands left of && so that one failure does not skip the remaining folders.
    for (const QString &path : folders)
        allCreated = AssureDirectoryExists(path) && allCreated;
    return allCreated;
}

int KorvanHelper::getSelectedApp() const
{
    return Edition::current().index();
}

QString KorvanHelper::firmwareVariantForApp(int app)
{
    return Edition::fromIndex(app).firmwareVariant();
}

QString KorvanHelper::getAppCodeName() const
{
    return Edition::current().codeName();
}

bool KorvanHelper::choosesPlotsPerDevice() const
{
    return Edition::current().choosesPlotsPerDevice();
}

QString KorvanHelper::nameHostSoftware() const
{
    return Edition::current().productName();
}

int KorvanHelper::scaledInterval(int intervalMs) const
{
    return TimeScale::scaled(intervalMs);
}

QString KorvanHelper::welcomeTitle() const
{
    return Edition::current().welcomeTitle();
}

QString KorvanHelper::welcomeText() const
{
    return Edition::current().welcomeText();
}

QString KorvanHelper::getFirmwareVariant() const
{
    return Edition::current().firmwareVariant();
}

QString KorvanHelper::getDateFormat() const
{
    return getSetting(QStringLiteral("dateFormat")).toString();
}

QString KorvanHelper::getTimeFormat() const
{
    return getSetting(QStringLiteral("timeFormat")).toString();
}

QString KorvanHelper::getDateTimeFormat() const
{
    // Two empty formats still give a single blank, which the file name variant turns into "_".
    return getDateFormat() + QLatin1Char(' ') + getTimeFormat();
}

QString KorvanHelper::getDateTimeFilenameFormat() const
{
    // For example, "dd.MM.yyyy hh:mm" becomes "dd-MM-yyyy_hh-mm". Other characters pass through
    // unchanged.
    QString format = getDateTimeFormat();
    format.replace(QLatin1Char('.'), QLatin1Char('-'));
    format.replace(QLatin1Char('/'), QLatin1Char('-'));
    format.replace(QLatin1Char(':'), QLatin1Char('-'));
    format.replace(QLatin1Char(' '), QLatin1Char('_'));
    return format;
}

void KorvanHelper::setTrackLabelLookup(TrackLabelLookup lookup)
{
    // The release store pairs with the acquire load in trackLabelFromID, so the look-up can be
    // installed on one thread and used on another. Null removes it.
    m_trackLabelLookup.storeRelease(lookup);
}

QString KorvanHelper::trackLabelFromID(int trackID) const
{
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // replaces it in between.
    const TrackLabelLookup lookup = m_trackLabelLookup.loadAcquire();
    const QString label = lookup ? lookup(trackID) : QString();
    return label.isEmpty() ? QString::number(trackID) : label;
}

void KorvanHelper::setDeviceLookup(DeviceLookup *lookup)
{
    // The helper does not take ownership. The object has to live until another pointer or null is
    // installed and look-ups already running have returned.
    m_deviceLookup.storeRelease(lookup);
}

QString KorvanHelper::getDeviceLabelBySerial(quint64 serial) const
{
    QString label;
    const DeviceLookup *lookup = m_deviceLookup.loadAcquire();
    // The return value decides, not the text: an empty label reported as found is passed on,
    // unlike in trackLabelFromID.
    if (lookup && lookup->deviceLabel(serial, &label))
        return label;
    return idToHexString(serial);
}

QString KorvanHelper::getDeviceLabelBySerialString(const QString &devSerial) const
{
    return getDeviceLabelBySerial(idFromHexString(devSerial));
}

QString KorvanHelper::getDeviceFirmwareString(quint64 serial) const
{
    QString firmware;
    const DeviceLookup *lookup = m_deviceLookup.loadAcquire();
    if (lookup && lookup->deviceFirmware(serial, &firmware))
        return firmware;
    return QStringLiteral("DEVICE_OFFLINE");
}

quint64 KorvanHelper::getDeviceFirmwareVersion(quint64 serial) const
{
    bool ok = false;
    // "000100020003-x" gives 100020003. The offline text is cut to "DEVICE_OFFLI", fails to parse
    // and gives 0, as does a dotted version such as "1.4.2".
    const quint64 version = getDeviceFirmwareString(serial).left(12).toULongLong(&ok, 10);
    return ok ? version : 0;
}

void KorvanHelper::resetCounters()
{
    // The counters are cleared one after another, so reset while no counted objects are being made
    // or destroyed. Objects alive at the reset later count as destroyed without a matching
    // creation.
    for (QAtomicInteger<quint64> *counter :
         {&m_tracksCreated, &m_tracksDestroyed, &m_trackListsCreated, &m_trackListsDestroyed,
          &m_measurementsCreated, &m_measurementsDestroyed})
        counter->storeRelaxed(0);
}

QString KorvanHelper::buildDateHostSoftware() const
{
    const QString date = QStringLiteral(KORVAN_BUILD_DATE);
    qDebug() << " Build Date Host: " << date;
    return date;
}

void KorvanHelper::applyLoggingFilter()
{
    const QString rules = getSetting(QStringLiteral("Logging/LoggingFilter")).toString();
    // setFilterRules replaces the rules set by an earlier call, so passing an empty text would
    // clear them.
    if (!rules.isEmpty())
        QLoggingCategory::setFilterRules(rules);
}

QString KorvanHelper::translationFilePath(const QString &language)
{
    // "ge" gives "://Translations/korvan_ge.qm"; the leading ":" selects the compiled-in resources
    // instead of the disk.
    return QStringLiteral("://Translations/korvan_") + language + QStringLiteral(".qm");
}

QString KorvanHelper::scanStatusText(bool scanning)
{
    // The context is named outright because tr() would look under "KorvanHelper" and miss entries
    // filed under "QObject".
    return scanning ? QCoreApplication::translate("QObject", "Scanning")
                    : QCoreApplication::translate("QObject", "Scan");
}

void KorvanHelper::startRamLog()
{
    m_ramLogTimer.setInterval(5000);
    // The unique connection keeps a second startRamLog call from logging twice per tick; it only
    // restarts the 5 s period.
    connect(&m_ramLogTimer, &QTimer::timeout, this, &KorvanHelper::updateRamLog, Qt::UniqueConnection);
    m_ramLogTimer.start();
}

void KorvanHelper::updateRamLog()
{
    // Resident set size from the kernel's status line "VmRSS:   1234 kB".
    qint32 currentMb = 0;
    // Where this file cannot be opened, the reading stays 0 and is logged as 0MB. A value of
    // 204800 kB gives 200; the division rounds down.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                currentMb = qint32(line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024);
        }
    }
    // The highest of the 5 s samples, so a short peak between two of them is missed.
    m_maxRamMb = qMax(m_maxRamMb, currentMb);
    qDebug().nospace() << "Ram usage: " << currentMb << "MB (Max: " << m_maxRamMb << "MB)";
}

void KorvanHelper::waitSeconds(qint32 seconds)
{
    // A monotonic clock: a wait across midnight or a clock change lasts the full time.
    QElapsedTimer timer;
    timer.start();
    // Widened before multiplying, since 32 bits would overflow from 2147484 seconds on. Zero or
    // negative seconds return at once.
    const qint64 total = qint64(seconds) * 1000;
    while (timer.elapsed() < total) {
        // The nested loop keeps timers, signals and the screen running, so other slots can run
        // before this call returns; callers must allow for state changing meanwhile.
        QEventLoop loop;
        QTimer::singleShot(int(qMin<qint64>(100, total - timer.elapsed())), &loop, &QEventLoop::quit);
        loop.exec();
    }
}

QString KorvanHelper::revisionHostSoftware() const
{
    return QStringLiteral(KORVAN_REVISION);
}

QString KorvanHelper::getMobileDeviceSerialString() const
{
    // The same text on every machine: "5233b", lower-case hexadecimal without a prefix.
    return QString::number(336699, 16);
}

QVariantMap KorvanHelper::returnObject() const
{
    return {{QStringLiteral("language"), QStringLiteral("QML")},
            {QStringLiteral("released"), QDate(2010, 9, 21)}};
}

QString KorvanHelper::msToTimeString(quint32 ms)
{
    const QLatin1Char zero('0');
    // 3725042 ms gives "01:02:05:042". The widths are minimums, so the largest input, 4294967295,
    // gives "1193:02:47:295".
    return QStringLiteral("%1:%2:%3:%4")
        .arg(ms / 3600000, 2, 10, zero)
        .arg((ms % 3600000) / 60000, 2, 10, zero)
        .arg((ms % 60000) / 1000, 2, 10, zero)
        .arg(ms % 1000, 3, 10, zero);
}
