/*
 * Checks what a start leaves in the settings store. Tests empty the store, run the start-up writes
 * for an edition, then read the result through a separately opened INI store instead of the helper
 * that wrote it. The editions must be registered first, since they bring the defaults. The store
 * outlives a test function, so each test clears it before writing.
 */
#include "editions.h"
#include "helper.h"
#include "korvanhelper.h"
#include "settingsdefaults.h"
#include "settingsexpectations.h"
#include "testenvironment.h"

#include <QSettings>
#include <QUrl>
#include <QtTest>

namespace {

// The file as another program sees it, once the helper's writes have reached it.
QSettings *openStore()
{
    // Flushing comes first: values the helper still holds back would be absent from the store
    // opened next.
    Helper::flushSettings();
    // The caller owns the returned object; the tests hold it in a QScopedPointer.
    return new QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Korvan"),
                         QStringLiteral("Korvan"));
}

void clearStore()
{
    QScopedPointer<QSettings> settings(openStore());
    settings->clear();
}

} // namespace

// What a program's start writes: its edition's forced values and the defaults of every edition's
// settings, which the editions bring when they are registered.
class TestEditionSettings : public QObject
{
    Q_OBJECT
private:
    QString defaultSessionUrl() const
    {
        return QUrl::fromLocalFile(TestEnvironment::current()->root() + "/home/Documents/KorvanVELOR/Storage")
            .toString();
    }
    QVector<ExpectedSetting> expectedDefaults() const
    {
        return loadExpectedDefaults(QFINDTESTDATA("../app/data/settings_defaults.tsv"), "VELOR",
                                    defaultSessionUrl());
    }

    // The start-up writes forced values and defaults in one pass; the two
    // separate steps must leave the same store.
    static void startWrites_data()
    {
        // Qt Test calls a slot's "_data" twin for its rows, so each test that uses startWrites()
        // needs a twin that forwards here.
        QTest::addColumn<bool>("onePass");
        QTest::newRow("one pass") << true;
        QTest::newRow("forced, then defaults") << false;
    }
    static void startWrites()
    {
        // QFETCH reads the running test's current row, so it works in this helper, but not from a
        // test without the onePass column.
        QFETCH(bool, onePass);
        if (onePass) {
            writeStartupSettings(QStringLiteral("VELOR"));
        } else {
            applyEditionSettings(QStringLiteral("VELOR"));
            writeDefaultSettings();
        }
    }

private slots:
    void initTestCase() { registerEditions(); }

    void firstStartWritesForcedValuesAndAllDefaults_data() { startWrites_data(); }
    void firstStartWritesForcedValuesAndAllDefaults()
    {
        clearStore();
        startWrites();

        QScopedPointer<QSettings> raw(openStore());
        const QVector<ExpectedSetting> expected = expectedDefaults();
        // Pins the table's size, so a table that loads short fails here and not as a puzzling
        // difference later.
        QCOMPARE(expected.size(), 126);
        // The forced values that differ from, or have no, default.
        QCOMPARE(raw->value("selectedApp").toInt(), 1);
        QCOMPARE(raw->value("Exporter/exportDate").toString(), QString("true"));
        QCOMPARE(raw->value("Interfaces/AutoConnectBluetooth").toString(), QString("false"));
        const QStringList problems = compareWithDefaults(*raw, expected, Helper::defaultSettingsKey());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        // The 126 defaults plus selectedApp, which has no default: 126 + 1 = 127. Any stray key
        // breaks the sum.
        QCOMPARE(raw->allKeys().size(), 127);
    }

    void restartKeepsUserValuesAndResetsForcedOnes_data() { startWrites_data(); }
    void restartKeepsUserValuesAndResetsForcedOnes()
    {
        clearStore();
        startWrites();
        Helper *helper = KorvanHelper::instance();
        helper->setSetting("Interfaces/AutoConnectBluetooth", true);
        helper->setSetting("Network/HostAnnouncerActive", true);
        helper->setSetting("selectedApp", 3);
        helper->setSetting("Cardio/deviceAddress", "11:22:33:44:55:66");
        helper->setSetting("Gui/GuiLanguage", "ge");
        helper->setSetting("CloudSync/User", "");
        helper->setSetting("sessions", "file:///somewhere/else");

        // The store is not cleared in between, which makes this second pass a restart over the
        // user's changes.
        startWrites();

        QScopedPointer<QSettings> raw(openStore());
        QCOMPARE(raw->value("Interfaces/AutoConnectBluetooth").toString(), QString("false"));
        QCOMPARE(raw->value("Network/HostAnnouncerActive").toString(), QString("false"));
        QCOMPARE(raw->value("selectedApp").toInt(), 1);
        QCOMPARE(raw->value("Cardio/deviceAddress").toString(), QString("00:80:25:4b:4b:cf"));
        QCOMPARE(raw->value("Gui/GuiLanguage").toString(), QString("ge"));
        QCOMPARE(raw->value("CloudSync/User").toString(), QString());
        QCOMPARE(raw->value("sessions").toString(), QString("file:///somewhere/else"));
    }

    void unknownEditionForcesNothing()
    {
        clearStore();
        applyEditionSettings("SOMETHING");
        QScopedPointer<QSettings> raw(openStore());
        QVERIFY(raw->allKeys().isEmpty());
        writeDefaultSettings();
        // Opened anew so that the helper's default writes are flushed before the keys are counted.
        raw.reset(openStore());
        QVERIFY(!raw->contains("selectedApp"));
        QCOMPARE(raw->allKeys().size(), 126);
    }
};

KORVAN_TEST_MAIN(TestEditionSettings)
#include "tst_editionsettings.moc"
