// The screen tests' layout check on small windows made to show each fault it
// looks for, and on one that has none of them.
#include "languagecheck.h"
#include "layoutcheck.h"
#include "testenvironment.h"
#include "warningcollector.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtTest>

class TestLayoutCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { WarningCollector::install(); }
    void cleanupTestCase() { WarningCollector::uninstall(); }

    void findsWhatAUserCannotRead_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QStringList>("expected"); // a piece of each problem, in order; none for a pass
        QTest::newRow("overlapping texts")
            << "overlapping_texts"
            << QStringList{"'Show Welcome Screen' (", ") overlaps Text 'Date and time"};
        QTest::newRow("caption under a switch")
            << "caption_under_switch"
            << QStringList{"'Show Welcome Screen, applied on next start' (", "overlaps the control Switch"};
        QTest::newRow("elided") << "elided_label"
                                << QStringList{"Text 'Kit Configuration' is elided (60 wide)"};
        QTest::newRow("clipped by its box")
            << "clipped_serial" << QStringList{"Text 'a1b2c3d4e5' (", "is cut by Rectangle"};
        QTest::newRow("out of the window")
            << "text_out_of_window" << QStringList{"is cut by the window's edge"};
        QTest::newRow("popup taller than the window")
            << "popup_too_tall" << QStringList{"does not fit the window (300x200)"};
        QTest::newRow("floating button below what is seen")
            << "floating_button_cut" << QStringList{"ActionButton (", "is cut by Flickable"};
        QTest::newRow("percentage wider than its circle")
            << "percent_out_of_circle"
            << QStringList{"Text '100%' (", "runs out of its control BusyIndicator"};
        QTest::newRow("window larger than the screen")
            << "window_too_big" << QStringList{"does not fit the screen"};
        QTest::newRow("icon button without icon")
            << "blank_icon_button" << QStringList{"IconButton stopButton (", "draws neither icon nor text"};
        QTest::newRow("push button without text")
            << "blank_push_button" << QStringList{"Button uploadButton (", "draws neither icon nor text"};
        QTest::newRow("readable") << "readable" << QStringList{};
    }

    void findsWhatAUserCannotRead()
    {
        QFETCH(QString, fixture);
        QFETCH(QStringList, expected);
        QQmlApplicationEngine engine;
        engine.load(QUrl::fromLocalFile(QStringLiteral(KORVAN_LAYOUT_FIXTURES "/%1.qml").arg(fixture)));
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QStringList problems = LayoutCheck::check(window);
        const QString all = problems.join('\n');
        if (expected.isEmpty()) {
            QVERIFY2(problems.isEmpty(), qPrintable(all));
        } else {
            QVERIFY2(problems.size() == 1, qPrintable(all));
            for (const QString &piece : expected)
                QVERIFY2(all.contains(piece), qPrintable(piece + " not in: " + all));
        }
        QVERIFY2(WarningCollector::warnings().isEmpty(), qPrintable(WarningCollector::take().join('\n')));
    }

    // A layout is checked once every page stands, also a page that a Repeater's page area is
    // still making: the screen tests once checked such a half-made page and found it cut.
    void waitsForAPageStillLoadingInARepeater()
    {
        QQmlApplicationEngine engine;
        engine.load(
            QUrl::fromLocalFile(QStringLiteral(KORVAN_LAYOUT_FIXTURES "/page_loading_in_repeater.qml")));
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(window);
        QQuickItem *loader = nullptr;
        for (QQuickItem *item : window->contentItem()->childItems())
            if (item->objectName() == QLatin1String("pageLoader"))
                loader = item;
        QVERIFY(loader);
        QCOMPARE(loader->property("status").toInt(), 2); // Loader.Loading
        QVERIFY(!LayoutCheck::settled());
        QTRY_VERIFY(LayoutCheck::settled());
        QCOMPARE(loader->property("status").toInt(), 1); // Loader.Ready
        QVERIFY2(WarningCollector::warnings().isEmpty(), qPrintable(WarningCollector::take().join('\n')));
    }

    // The check for English left on translated screens, against a small catalogue: a source
    // with a different translation, one translated alike ("OK"), and German words.
    void findsEnglishLeftOnATranslatedScreen_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("english");
        QTest::newRow("translated") << QStringLiteral("Messung exportieren") << false;
        QTest::newRow("untranslated source") << QStringLiteral("Export Measurement") << true;
        QTest::newRow("source with blanks") << QStringLiteral("  Export Measurement ") << true;
        QTest::newRow("same in both") << QStringLiteral("OK") << false;
        QTest::newRow("English word glued in") << QStringLiteral("Messung Road started") << true;
        QTest::newRow("a hexadecimal id") << QStringLiteral("1e4334efce8df64c470d5started73b6f1") << false;
        QTest::newRow("a file path") << QStringLiteral("Dateien: /home/u/Measurement/started") << false;
        QTest::newRow("the user's name") << QStringLiteral("Road Measurement") << false;
        QTest::newRow("HTML tags") << QStringLiteral("<b>Messung</b> <i>exportieren</i>") << false;
        QTest::newRow("numerus form") << QStringLiteral("2 Dateien") << false;
        QTest::newRow("numerus source") << QStringLiteral("%n file(s)") << true;
    }

    void findsEnglishLeftOnATranslatedScreen()
    {
        QFETCH(QString, shown);
        QFETCH(bool, english);
        QTemporaryDir dir;
        QFile ts(dir.filePath(QStringLiteral("korvan_xx.ts")));
        QVERIFY(ts.open(QIODevice::WriteOnly));
        ts.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\" "
                 "language=\"de_DE\">\n"
                 "<context><name>A</name>\n"
                 "<message><source>Export Measurement</source><translation>Messung "
                 "exportieren</translation></message>\n"
                 "<message><source>OK</source><translation>OK</translation></message>\n"
                 "<message><source>Measurement %1 started</source><translation>Messung %1 "
                 "gestartet</translation></message>\n"
                 "<message numerus=\"yes\"><source>%n file(s)</source><translation><numerusform>%n "
                 "Datei</numerusform>"
                 "<numerusform>%n Dateien</numerusform></translation></message>\n"
                 "</context>\n</TS>\n");
        ts.close();
        const LanguageCheck check(ts.fileName(), {QStringLiteral("Road Measurement")});
        QCOMPARE(check.messages(), 4);
        QCOMPARE(!check.englishIn(shown).isEmpty(), english);
    }
};

KORVAN_TEST_MAIN_IMPL(TestLayoutCheck, QGuiApplication)
#include "gui_layoutcheck.moc"
