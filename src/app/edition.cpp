/*
 * Keeps the table of facts that differ between editions and the process-wide choice of one. A
 * stored number or a code name becomes an Edition through fromIndex, decode or fromCodeName, which
 * give the unknown edition for input they do not recognise; loadFromSettings makes the stored one
 * current. The accessors then look up their row by id and return a neutral value when there is
 * none. The current edition and the handler for missing registrations are atomics, so one thread
 * may read them while another sets them.
 */
#include "edition.h"

#include "helper.h"

#include <QCoreApplication>
#include <QDebug>

#include <atomic>

namespace {

// Every text but purpose must be non-null, since the accessors convert it unchecked; an empty
// productName makes the welcome use the code name.
struct EditionRow
{
    const char *codeName;
    const char *productName;
    const char *firmwareVariant;
    bool firmwareAnswersBtAddress; // the firmware knows the Bluetooth-address query
    quint16 fixedSamplingRate;
    const char *purpose; // what the edition does, for its welcome; none where it greets no one
};

// Indexed by Edition::Id. Which kit, kit model and set-up controller an edition
// uses is its own code's to say: it registers them (src/editions/<code name>/).
constexpr EditionRow kEditions[] = {
    {"NEMBA", "Korvan NEMBA", "D8RU", true, 0,
     QT_TRANSLATE_NOOP(
         "Edition", "Korvan NEMBA records the sensor tracks you choose from all your devices at one sampling "
                    "frequency, at once or in a timed window, and exports them for your analysis.")},
    {"VELOR", "Korvan VELOR", "V8RU", false, 64,
     QT_TRANSLATE_NOOP(
         "Edition",
         "Korvan VELOR collects precise and relevant soldier activity data with minimum effort for the "
         "operator. Please contact Korvan to receive the kit definitions for your sensors.")},
    {"FELDO", "Korvan FELDO", "F6RU", true, 20,
     QT_TRANSLATE_NOOP("Edition",
                       "Korvan FELDO records the players of a team with their shin sensors and follows their "
                       "positions on the pitch through the anchors placed around it.")},
    {"TEMPA", "Korvan TEMPA", "E8RU", true, 0, nullptr},
    {"zProbe", "Korvan Testings", "NONE", true, 0, nullptr},
    {"WARDI", "Wardi 4.0", "D8RU", true, 0, nullptr},
    {"PULSIK", "", "NONE", true, 0,
     QT_TRANSLATE_NOOP("Edition", "PULSIK records the ECG channels of a cardio shirt together with the "
                                  "movement of this device, shows them live and passes them on.")},
};
// Counted from the table, so the accepted index range follows its rows; a row's position must stay
// equal to its Edition::Id.
constexpr int kEditionCount = int(sizeof(kEditions) / sizeof(kEditions[0]));

std::atomic<int> g_current{Edition::Unknown};
std::atomic<Edition::UnregisteredHandler> g_unregisteredHandler{nullptr};

// Null for Unknown (-1), so each caller tests the result before reading a field.
const EditionRow *row(Edition::Id id)
{
    return id >= 0 && id < kEditionCount ? &kEditions[id] : nullptr;
}

} // namespace

Edition Edition::fromIndex(qint64 index)
{
    // The range is tested on the full 64 bits before the cast, so 256 is refused rather than cut
    // down to 0.
    return index >= 0 && index < kEditionCount ? Edition(Id(index)) : Edition();
}

Edition Edition::decode(const QVariant &stored)
{
    if (!stored.isValid())
        return Edition();
    bool ok = false;
    const qint64 value = stored.toLongLong(&ok);
    // "2" gives the FELDO row, while "7" and "abc" both end as the unknown edition.
    return ok ? fromIndex(value) : Edition();
}

Edition Edition::fromCodeName(const QString &codeName)
{
    for (int i = 0; i < kEditionCount; ++i) {
        if (codeName == QLatin1String(kEditions[i].codeName))
            return Edition(Id(i));
    }
    return Edition();
}

Edition Edition::current()
{
    return Edition(Id(g_current.load(std::memory_order_acquire)));
}

void Edition::setCurrent(Edition edition)
{
    g_current.store(edition.index(), std::memory_order_release);
}

Edition Edition::stored()
{
    return decode(Helper::instance()->getSetting(QStringLiteral("selectedApp")));
}

Edition Edition::loadFromSettings()
{
    const Edition edition = stored();
    setCurrent(edition);
    return edition;
}

QString Edition::codeName() const
{
    const EditionRow *r = row(m_id);
    return r ? QString::fromLatin1(r->codeName) : QString();
}

QString Edition::productName() const
{
    const EditionRow *r = row(m_id);
    return r ? QString::fromLatin1(r->productName) : QString();
}

QString Edition::welcomeTitle() const
{
    // PULSIK has an empty product title, so its welcome reads "Welcome to PULSIK".
    const QString name = productName().isEmpty() ? codeName() : productName();
    return QCoreApplication::translate("Edition", "Welcome to %1").arg(name);
}

QString Edition::welcomeText() const
{
    const EditionRow *r = row(m_id);
    if (!r || !r->purpose)
        return QString();
    const QString name = productName().isEmpty() ? codeName() : productName();
    // The purpose is stored untranslated and looked up here, in the language active at the call;
    // the context must match the "Edition" given to QT_TRANSLATE_NOOP in the table.
    return QCoreApplication::translate("Edition", "Congratulations on your %1 installation!").arg(name) +
           QLatin1Char('\n') + QCoreApplication::translate("Edition", r->purpose);
}

QString Edition::firmwareVariant() const
{
    const EditionRow *r = row(m_id);
    return r ? QString::fromLatin1(r->firmwareVariant) : QStringLiteral("NONE");
}

QString Edition::mainQmlFile() const
{
    return QStringLiteral("qrc:/qml/Screens/") + codeName() + QStringLiteral("/main.qml");
}

bool Edition::firmwareAnswersBtAddress(const QString &variant)
{
    // A single row that says no decides for its variant: "V8RU" gives false. A variant found in no
    // row counts as answering.
    for (const EditionRow &r : kEditions) {
        if (variant == QLatin1String(r.firmwareVariant) && !r.firmwareAnswersBtAddress)
            return false;
    }
    return true;
}

quint16 Edition::fixedSamplingRate() const
{
    const EditionRow *r = row(m_id);
    return r ? r->fixedSamplingRate : 0;
}

void Edition::reportUnregistered(const QString &what) const
{
    const QString message =
        QStringLiteral("The %1 edition registered no %2; the plain one is used").arg(codeName(), what);
    // Logged before the handler runs, so the message is out even if the handler ends the process.
    qCritical().noquote() << message;
    // Loaded once into a local, so a handler replaced by null meanwhile cannot be called as null.
    if (UnregisteredHandler handler = g_unregisteredHandler.load(std::memory_order_acquire))
        handler(message);
}

Edition::UnregisteredHandler Edition::setUnregisteredHandler(UnregisteredHandler handler)
{
    return g_unregisteredHandler.exchange(handler, std::memory_order_acq_rel);
}
