// A folder scan announces each object it reads only once the object is marked
// loaded: a receiver in another thread may use or delete it at once, and must
// neither see it "not loaded" nor race the scanning thread's mark.
#include "heartratebelt.h"
#include "measurement.h"
#include "pebblodevice.h"
#include "testenvironment.h"
#include "velorkit.h"

#include <QDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// One stored class: how to save an instance, and a prototype whose scan
// reports every object read through the given callback.
struct StoredKind
{
    // The caller owns the returned object; the test below holds it in a unique_ptr.
    std::function<Storable *()> makeSaved;
    // The callback is connected before the prototype is returned, so a scan started on it cannot
    // announce anything unheard.
    std::function<Storable *(std::function<void(Storable *)>)> makeScanner;
};

// T and Signal are template parameters because each class announces through its own signal with
// its own pointer type; the generic lambda converts that pointer to Storable. The direct
// connection runs report inside the emit, before the scan goes on. A queued one would run later
// and could find the object marked even if the mark came after the announcement.
template <typename T, typename Signal>
Storable *scanner(T *prototype, Signal signal, std::function<void(Storable *)> report)
{
    QObject::connect(
        prototype, signal, prototype, [report](auto *loaded) { report(loaded); }, Qt::DirectConnection);
    return prototype;
}

// A name that matches none of the three comparisons gets the PebbloDevice pair. The "device" rows
// rely on this, and a misspelt name would end up there too.
StoredKind kind(const QString &name)
{
    if (name == QLatin1String("measurement"))
        return {[] { return new Measurement(nullptr, 0x5A1); },
                [](auto report) {
                    return scanner(new Measurement(nullptr, 0), &Measurement::loadedMeasurementFromDisk,
                                   report);
                }};
    if (name == QLatin1String("kit"))
        return {[] { return new VelorKit(0x5A2); },
                [](auto report) { return scanner(new VelorKit(0), &Kit::loadedKitFromDisk, report); }};
    if (name == QLatin1String("belt"))
        return {[] {
                    return new HrBeltDevice(QDateTime::currentDateTime(), 0xA0B1C2D3E4F5ULL, -61,
                                            QStringLiteral("t2"), QStringLiteral("chest"));
                },
                [](auto report) {
                    return scanner(new HrBeltDevice(), &HrBeltDevice::loadedHrBeltDeviceFromDisk, report);
                }};
    return {
        [] { return new PebbloDevice(0x5A4, QStringLiteral("c0ffee112233")); },
        [](auto report) { return scanner(new PebbloDevice(), &PebbloDevice::loadedDeviceFromDisk, report); }};
}

} // namespace

class TestLoadAnnounce : public QObject
{
    Q_OBJECT
private slots:
    void announcedObjectIsAlreadyLoaded_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("mode");
        // Four names in two load modes give eight rows, because a header-only read must keep the
        // same order of mark and announcement as a full one.
        for (const char *name : {"measurement", "kit", "belt", "device"}) {
            QTest::addRow("%s header", name) << QString::fromLatin1(name) << int(Storable::HeaderOnly);
            QTest::addRow("%s full", name) << QString::fromLatin1(name) << int(Storable::FullData);
        }
    }

    void announcedObjectIsAlreadyLoaded()
    {
        QFETCH(QString, name);
        QFETCH(int, mode);
        const StoredKind stored = kind(name);
        std::unique_ptr<Storable> original(stored.makeSaved());
        // Files left by an earlier row would be announced as well and break the count of one
        // below.
        QDir(original->storagePath()).removeRecursively();
        QVERIFY(original->saveToDisk());

        QList<bool> loadedWhenAnnounced;
        QList<Storable *> announced;
        std::unique_ptr<Storable> prototype(stored.makeScanner([&](Storable *loaded) {
            // The flag is copied at the moment of the announcement. Asking the object after
            // scanFolder() would also pass if the mark had come late.
            loadedWhenAnnounced << loaded->isLoaded();
            announced << loaded;
        }));
        prototype->setLoadMode(mode);
        prototype->scanFolder();

        QCOMPARE(announced.size(), 1);
        QCOMPARE(announced.first()->getId(), original->getId());
        QCOMPARE(loadedWhenAnnounced, QList<bool>{true});
        // The announced objects are separate from both the prototype and the original, which their
        // unique_ptrs delete.
        qDeleteAll(announced);
    }
};

KORVAN_TEST_MAIN(TestLoadAnnounce)
#include "tst_loadannounce.moc"
