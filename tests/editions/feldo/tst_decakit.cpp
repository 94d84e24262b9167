// The team-sport edition's player kits: a kit file written in the common kit record before the
// player class existed (the player screens' attribute numbers) reads as a player; created players
// are stored and listed with their rows; the tags are the shin sensors' positioning EUIs.
#include "decakit.h"
#include "decakitmodel.h"
#include "devicesmodel.h"
#include "edition.h"
#include "editions.h"
#include "filefixture.h"
#include "kit.h"
#include "korvanfactory.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "pebblodevice.h"
#include "testenvironment.h"
#include "utils.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QThreadPool>
#include <QtTest>

#include <memory>

namespace {

QString kitsFolder()
{
    // The trailing slash matters, because callers append a file name directly, as in kitsFolder()
    // + "feed01.kqfk".
    return TestEnvironment::current()->sessionPath() + QStringLiteral("Kits/");
}

} // namespace

// The models in each test function are locals built over m_devices, so they are gone before
// cleanup() deletes it.
class TestDecaKit : public QObject
{
    Q_OBJECT

    DevicesModel *m_devices = nullptr;

    // Looks a value up by kit id instead of by row, so the checks do not depend on the order in
    // which kits are listed.
    QVariant role(DecaKitModel &model, const QString &kitId, int role)
    {
        return model.getDataByID(kitId, role);
    }

private slots:
    void initTestCase() { registerEditions(); }
    void init()
    {
        Edition::setCurrent(Edition::fromIndex(Edition::Feldo));
        // The row counts expected below (1 and 2) hold only if no kit of an earlier test function
        // is left. This removes the folder itself too, so a test that places a file there by hand
        // has to create it again.
        QDir(kitsFolder()).removeRecursively();
        m_devices = new DevicesModel();
    }
    void cleanup()
    {
        delete m_devices;
        m_devices = nullptr;
    }

    void editionMakesThePlayerClasses()
    {
        std::unique_ptr<Kit> kit(Kit::createForEdition(Edition::current(), 5));
        QVERIFY(qobject_cast<DecaKit *>(kit.get()));
        std::unique_ptr<KitModel> model(KorvanFactory::getKitModel(false, m_devices, nullptr));
        // The cast gives null for a plain KitModel, so this checks the class the factory chose and
        // not just that it made something.
        QVERIFY(qobject_cast<DecaKitModel *>(model.get()));
    }

    // The common kit record as the plain kit wrote it, with the numbers the player dialog used.
    void earlierKitFileReadsAsAPlayer()
    {
        {
            Kit earlier(0xfeed01);
            // Read back below, 1 is the team, 2 the age, 3 the height, 4 the weight, 5 the name, 6
            // the shirt number, and 7 and 8 the left and right shin sensors. These numbers are in
            // stored files, so changing their meaning would misread existing kits.
            const QList<QPair<int, QString>> attributes = {{1, "2"},   {2, "31"}, {3, "183"},  {4, "77"},
                                                           {5, "Ida"}, {6, "9"},  {7, "a0b1"}, {8, "a0b2"}};
            for (const auto &a : attributes)
                earlier.setKitAttribute(a.first, a.second);
            earlier.setKitState(0, 0);
            // QFile::copy neither creates a missing folder nor overwrites an existing file, so it
            // relies on this call and on the clean-up in init().
            QDir().mkpath(kitsFolder());
            QVERIFY(earlier.saveToDiskImmediate());
            // The file is named after the kit's id in hexadecimal: 0xfeed01 becomes "feed01", the
            // id used for the lookups below.
            QVERIFY(QFile::copy(earlier.getAbsoluteFileName(), kitsFolder() + "feed01.kqfk"));
        }
        DecaKitModel model(m_devices, nullptr, 0);
        // Attached before the reload, so that the row insertions themselves are checked too.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.reloadStorables();
        QTRY_COMPARE(model.rowCount(), 1);
        // Waiting for the pool does not run this thread's event loop, so events its tasks posted
        // here are delivered by the processEvents() that follows.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        auto *player = qobject_cast<DecaKit *>(model.getKitByIdString("feed01"));
        QVERIFY(player);
        QCOMPARE(player->label(), QStringLiteral("Ida"));
        // The serials are parsed as hexadecimal, the left sensor first.
        QCOMPARE(player->deviceSerials(), (QList<quint64>{0xa0b1, 0xa0b2}));
        QCOMPARE(role(model, "feed01", DecaKitModel::KitTeamRole).toString(), QStringLiteral("2"));
        QCOMPARE(role(model, "feed01", DecaKitModel::KitNumberRole).toString(), QStringLiteral("9"));
        QCOMPARE(role(model, "feed01", DecaKitModel::KitAgeRole).toString(), QStringLiteral("31"));
        QCOMPARE(role(model, "feed01", DecaKitModel::KitHeightRole).toString(), QStringLiteral("183"));
        QCOMPARE(role(model, "feed01", DecaKitModel::KitWeightRole).toString(), QStringLiteral("77"));
        QCOMPARE(role(model, "feed01", DecaKitModel::KitShinRightSerialRole).toString(),
                 QStringLiteral("a0b2"));
    }

    // A created player is stored; a second model reads the same rows back, the tags follow the shin
    // sensors' EUIs and the online flags their devices.
    void createdPlayerIsStoredAndListed()
    {
        auto *left = new PebbloDevice(0xa0b1, QString());
        left->setOnline(true);
        left->setDecaEUI(0x1122334455667788ULL);
        m_devices->addDevice(left);
        auto *right = new PebbloDevice(0xa0b2, QString());
        // The right sensor gets neither an EUI nor the online flag, which the tag and online
        // checks below depend on.
        m_devices->addDevice(right);

        DecaKitModel model(m_devices, nullptr, 0);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QString id = model.createKitQML("Noa", "10", "2", "25", "170", "65");
        // The team "x" is not a number and reads back as "1" below; age, height and weight are
        // left empty.
        const QString other = model.createKitQML("Ben", "4", "x", "", "", "");
        QVERIFY(!id.isEmpty() && id != other);
        model.setKitAttributeQML(id, DecaKit::ATTR_SHIN_LEFT, "a0b1");
        model.setKitAttributeQML(id, DecaKit::ATTR_SHIN_RIGHT, "a0b2");
        // Only the left sensor has an EUI, so the tags hold that one value, in hexadecimal without
        // a prefix.
        QCOMPARE(role(model, id, DecaKitModel::KitTagsRole).toString(), QStringLiteral("1122334455667788"));
        QCOMPARE(role(model, id, DecaKitModel::KitShinLeftOnlineRole).toBool(), true);
        QCOMPARE(role(model, id, DecaKitModel::KitShinRightOnlineRole).toBool(), false);
        QCOMPARE(role(model, other, DecaKitModel::KitTeamRole).toString(), QStringLiteral("1"));
        // Lets pending pool work end before a second model reads the same folder.
        QThreadPool::globalInstance()->waitForDone();

        DecaKitModel reloaded(m_devices, nullptr, 0);
        reloaded.reloadStorables();
        QTRY_COMPARE(reloaded.rowCount(), 2);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        const QHash<int, QByteArray> names = reloaded.roleNames();
        // Compares stored with live values role by role; a failure prints the role's name.
        for (int r : {DecaKitModel::KitNameRole, DecaKitModel::KitNumberRole, DecaKitModel::KitTeamRole,
                      DecaKitModel::KitAgeRole, DecaKitModel::KitHeightRole, DecaKitModel::KitWeightRole,
                      DecaKitModel::KitShinLeftSerialRole, DecaKitModel::KitShinRightSerialRole,
                      DecaKitModel::KitTagsRole})
            QVERIFY2(role(reloaded, id, r) == role(model, id, r), names.value(r).constData());
        // Two models could also agree on a wrong or empty value, so two roles are checked against
        // the literals given at creation.
        QCOMPARE(role(reloaded, id, DecaKitModel::KitNameRole).toString(), QStringLiteral("Noa"));
        QCOMPARE(role(reloaded, id, DecaKitModel::KitWeightRole).toString(), QStringLiteral("65"));
    }
};

KORVAN_TEST_MAIN(TestDecaKit)

#include "tst_decakit.moc"
