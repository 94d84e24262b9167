// The screen tests' layout check on small windows made to show each fault it
// looks for, and on one that has none of them.
#include "languagecheck.h"
#include "layoutcheck.h"
#include "testenvironment.h"
#include "warningcollector.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtTest>

// Qt Test runs the private slots in the order declared, and a slot whose name ends in _data feeds
// the one named without it, once per row. Three inputs are judged here: window fixtures from disk,
// single texts, and charts built from a piece of QML. smallCatalogue() is private too, but it
// returns a value and is not a test itself.
class TestLayoutCheck : public QObject
{
    Q_OBJECT

private slots:
    // One collector serves the whole run, from before the first row until after the last.
    void initTestCase() { WarningCollector::install(); }
    void cleanupTestCase() { WarningCollector::uninstall(); }

    void findsWhatAUserCannotRead_data()
    {
        // The column names must be the ones that QFETCH asks for in the test, with the same types.
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QStringList>("expected"); // a piece of each problem, in order; none for a pass
        // The pieces stop at the opening bracket and go on at the closing one, so the geometry
        // printed between them stays out of the comparison and a shift by a pixel does not break
        // the row.
        QTest::newRow("overlapping texts")
            << "overlapping_texts"
            << QStringList{"'Show Welcome Screen' (", ") overlaps Text 'Date and time"};
        QTest::newRow("caption under a switch")
            << "caption_under_switch"
            << QStringList{"'Show Welcome Screen, applied on next start' (", "overlaps the control Switch"};
        // Here the measured width is part of the text looked for, so the label in the fixture has
        // to stay 60 wide.
        QTest::newRow("elided") << "elided_label"
                                << QStringList{"Text 'Kit Configuration' is elided (60 wide)"};
        QTest::newRow("clipped by its box")
            << "clipped_serial" << QStringList{"Text 'a1b2c3d4e5' (", "is cut by Rectangle"};
        QTest::newRow("out of the window")
            << "text_out_of_window" << QStringList{"is cut by the window's edge"};
        // The size in the message ties this row to a fixture window of 300x200.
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
        // The shortened labels themselves are left out between the pieces, since how much of them
        // is left depends on the font.
        QTest::newRow("chart labels shortened")
            << "chart_labels_elided"
            << QStringList{"chart texts '", "' (in QtCharts::DeclarativeChart)", "are elided"};
        // The counterpart of the row before: a chart whose labels have room must give no problem,
        // which the empty list stands for.
        QTest::newRow("chart labels with room") << "chart_labels_readable" << QStringList{};
        QTest::newRow("message under a dialog")
            << "snackbar_under_dialog"
            << QStringList{"Text 'Pebblo 8e89: the track list could not be stored' (",
                           "of the snackbar lies under the popup"};
        // The first piece ends within the message, without a closing quote, so whatever follows
        // "Pebblo 5" is free. A text only partly covered must be reported just like one covered
        // wholly.
        QTest::newRow("message partly under a dialog")
            << "snackbar_partly_under_dialog"
            << QStringList{"Text 'Pebblo 8e89: the track list could not be stored. Pebblo 5",
                           "of the snackbar lies under the popup"};
        QTest::newRow("readable") << "readable" << QStringList{};
    }

    void findsWhatAUserCannotRead()
    {
        QFETCH(QString, fixture);
        QFETCH(QStringList, expected);
        // The engine is local to the row and owns the window it loads, so both are gone before the
        // next fixture is opened.
        QQmlApplicationEngine engine;
        // The macro has to be a string literal: the compiler joins it with "/%1.qml" before arg()
        // puts in the name of the fixture.
        engine.load(QUrl::fromLocalFile(QStringLiteral(KORVAN_LAYOUT_FIXTURES "/%1.qml").arg(fixture)));
        // load() returns nothing, and a file that fails to load shows only as an empty list of
        // root objects. This has to stand before first() is called.
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(window);
        // The check reads positions and sizes, so it waits until the window is really shown.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QStringList problems = LayoutCheck::check(window);
        const QString all = problems.join('\n');
        if (expected.isEmpty()) {
            QVERIFY2(problems.isEmpty(), qPrintable(all));
        } else {
            // Exactly one problem is allowed. A fixture that also shows a second fault fails here,
            // even when the expected one was found, so a row stands for one fault alone.
            QVERIFY2(problems.size() == 1, qPrintable(all));
            // The pieces are looked for one by one anywhere in the text, and a failure prints the
            // piece along with the whole problem.
            for (const QString &piece : expected)
                QVERIFY2(all.contains(piece), qPrintable(piece + " not in: " + all));
        }
        // A fixture that draws as expected but makes QML complain fails as well.
        QVERIFY2(WarningCollector::warnings().isEmpty(), qPrintable(WarningCollector::take().join('\n')));
    }

    // A layout is checked once every page stands, also a page that a Repeater's page area is
    // still making: the screen tests once checked such a half-made page and found it cut.
    void waitsForAPageStillLoadingInARepeater()
    {
        // There is no wait for the window in this test: the loader's state must be read straight
        // after load(), before the event loop gets a chance to finish the page.
        QQmlApplicationEngine engine;
        engine.load(
            QUrl::fromLocalFile(QStringLiteral(KORVAN_LAYOUT_FIXTURES "/page_loading_in_repeater.qml")));
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(window);
        QQuickItem *loader = nullptr;
        // Only the direct children of the content item are looked at, in the visual tree, which is
        // where a Repeater puts its items. A loader nested deeper would not be found.
        for (QQuickItem *item : window->contentItem()->childItems())
            if (item->objectName() == QLatin1String("pageLoader"))
                loader = item;
        QVERIFY(loader);
        QCOMPARE(loader->property("status").toInt(), 2); // Loader.Loading
        // Without this step the wait below would prove nothing, as a settled() that is true from
        // the start would pass it too.
        QVERIFY(!LayoutCheck::settled());
        // The retrying macro runs the event loop, which the asynchronous loading needs to get on.
        // A plain QVERIFY would find the page as unfinished as before.
        QTRY_VERIFY(LayoutCheck::settled());
        QCOMPARE(loader->property("status").toInt(), 1); // Loader.Ready
        QVERIFY2(WarningCollector::warnings().isEmpty(), qPrintable(WarningCollector::take().join('\n')));
    }

    // The check for English left on translated screens, against a small catalogue: sources with a
    // different translation, one translated alike that German writes the same ("Start"), one left
    // English ("Upload"), and the German words of the translations.
    static QByteArray smallCatalogue()
    {
        // There are eight messages here, and the language test compares that number. The rows of
        // both data functions use these words as well, so a change here can turn their expected
        // results.
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\" "
               "language=\"de_DE\">\n"
               "<context><name>A</name>\n"
               "<message><source>Export Measurement</source><translation>Messung "
               "exportieren</translation></message>\n"
               "<message><source>OK</source><translation>OK</translation></message>\n"
               "<message><source>Start</source><translation>Start</translation></message>\n"
               "<message><source>Upload</source><translation>Upload</translation></message>\n"
               "<message><source>Measurement %1 started</source><translation>Messung %1 "
               "gestartet</translation></message>\n"
               "<message><source>Acceleration [g]</source><translation>Beschleunigung "
               "[g]</translation></message>\n"
               "<message><source>Walking</source><translation>Gehen</translation></message>\n"
               "<message numerus=\"yes\"><source>%n file(s)</source><translation><numerusform>%n "
               "Datei</numerusform>"
               "<numerusform>%n Dateien</numerusform></translation></message>\n"
               "</context>\n</TS>\n";
    }

    // The small catalogue as a file in `dir`; empty when it could not be written.
    static QString writeSmallCatalogue(const QTemporaryDir &dir)
    {
        QFile ts(dir.filePath(QStringLiteral("korvan_xx.ts")));
        // The caller owns the directory and has to keep it for as long as the file is read. An
        // empty name tells it that opening or writing failed.
        if (!ts.open(QIODevice::WriteOnly) || ts.write(smallCatalogue()) < 0)
            return QString();
        // Closing writes out what is still buffered. Handing out the name earlier could let the
        // reader see a cut file.
        ts.close();
        return ts.fileName();
    }

    void findsEnglishLeftOnATranslatedScreen_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("english");
        QTest::newRow("translated") << QStringLiteral("Messung exportieren") << false;
        QTest::newRow("untranslated source") << QStringLiteral("Export Measurement") << true;
        // Blanks around a text must not hide it from the comparison with the sources.
        QTest::newRow("source with blanks") << QStringLiteral("  Export Measurement ") << true;
        QTest::newRow("same in both") << QStringLiteral("OK") << false;
        QTest::newRow("German writes it alike") << QStringLiteral("Start") << false;
        QTest::newRow("left English by the catalogue") << QStringLiteral("Upload") << true;
        // The whole text equals no source, yet it must be found: "started" stands in the catalogue
        // only on the English side.
        QTest::newRow("English word glued in") << QStringLiteral("Messung Road started") << true;
        QTest::newRow("library's text in a German sentence")
            << QStringLiteral("Messung gestartet: Connection refused") << true;
        QTest::newRow("never marked for translation") << QStringLiteral("Acc. X") << true;
        // The letters "started" occur here too, but between digits inside one long id, so they
        // must not count as a word.
        QTest::newRow("a hexadecimal id") << QStringLiteral("1e4334efce8df64c470d5started73b6f1") << false;
        // Both "Measurement" and "started" are English words of the catalogue. Within a path they
        // are names of files and must not be reported.
        QTest::newRow("a file path") << QStringLiteral("Dateien: /home/u/Measurement/started") << false;
        // This passes only along with the list given to the constructor in the test, which names
        // exactly this text. Without it "Measurement" would be an English word like in the rows
        // above.
        QTest::newRow("the user's name") << QStringLiteral("Road Measurement") << false;
        QTest::newRow("a product's name and a unit") << QStringLiteral("Korvan VELOR: 72 bpm") << false;
        QTest::newRow("numbers and a date") << QStringLiteral("12.03.2026 10:00, 3.5 m") << false;
        QTest::newRow("HTML tags") << QStringLiteral("<b>Messung</b> <i>exportieren</i>") << false;
        // The number stands where the catalogue has %n, so "2 Dateien" has to be matched with the
        // plural form "%n Dateien".
        QTest::newRow("numerus form") << QStringLiteral("2 Dateien") << false;
        QTest::newRow("numerus source") << QStringLiteral("%n file(s)") << true;
    }

    void findsEnglishLeftOnATranslatedScreen()
    {
        QFETCH(QString, shown);
        QFETCH(bool, english);
        QTemporaryDir dir;
        const QString catalogue = writeSmallCatalogue(dir);
        QVERIFY(!catalogue.isEmpty());
        const LanguageCheck check(catalogue, {QStringLiteral("Road Measurement")});
        // The message with two numerus forms counts once. A catalogue that was read only in part
        // would fail here rather than let the rows with false pass for want of words.
        QCOMPARE(check.messages(), 8);
        QCOMPARE(!check.englishIn(shown).isEmpty(), english);
    }

    // What a chart draws itself is read as the user sees it: the legend's names of shown series,
    // the titles of shown axes and the labels of pie slices; a hidden legend shows no names.
    void findsEnglishThatAChartDraws_data()
    {
        QTest::addColumn<QString>("chart");
        QTest::addColumn<QStringList>("expected"); // the English texts found, in any order
        // The argument must bring its own quotes, as it is put into QML source as it stands. The
        // id y is what the series refer to as their axisY.
        const QString axis = QStringLiteral("ValueAxis { id: y; titleText: %1 }\n");
        QTest::newRow("series named in English, legend shown")
            << QString(axis.arg("\"Beschleunigung [g]\"") +
                       "legend.visible: true\nLineSeries { name: \"Acc. X\"; axisY: y }")
            << QStringList{"Acc. X"};
        // Same chart as in the row before except for the legend, so the different result can come
        // only from whether the name is shown.
        QTest::newRow("series named in English, legend hidden")
            << QString(axis.arg("\"Beschleunigung [g]\"") +
                       "legend.visible: false\nLineSeries { name: \"Acc. X\"; axisY: y }")
            << QStringList{};
        QTest::newRow("hidden series")
            << QString(axis.arg("\"Beschleunigung [g]\"") +
                       "legend.visible: true\nLineSeries { name: \"Acc. X\"; axisY: y; visible: false }")
            << QStringList{};
        // The series has no name and the legend is hidden, which leaves the axis title as the one
        // text to find.
        QTest::newRow("axis title in English")
            << QString(axis.arg("\"Acceleration [g]\"") + "legend.visible: false\nLineSeries { axisY: y }")
            << QStringList{"Acceleration [g]"};
        // Of the two slices only "Walking" may be reported. "Gehen" beside it shows that slice
        // labels are judged by their words and not reported as such.
        QTest::newRow("chart title and pie slice in English")
            << QStringLiteral("title: \"Upload\"\nlegend.visible: false\n"
                              "PieSeries { PieSlice { label: \"Walking\"; value: 1; labelVisible: true }\n"
                              "PieSlice { label: \"Gehen\"; value: 1; labelVisible: true } }")
            << QStringList{"Upload", "Walking"};
        QTest::newRow("all German") << QString(axis.arg("\"Beschleunigung [g]\"") +
                                               "title: \"Messung exportieren\"\nlegend.visible: true\n"
                                               "LineSeries { name: \"Gehen\"; axisY: y }")
                                    << QStringList{};
    }

    void findsEnglishThatAChartDraws()
    {
        QFETCH(QString, chart);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        const QString catalogue = writeSmallCatalogue(dir);
        QVERIFY(!catalogue.isEmpty());
        // No names of the user are passed here, so nothing is exempt on that account.
        const LanguageCheck check(catalogue);
        QQmlApplicationEngine engine;
        engine.loadData(
            QStringLiteral("import QtQuick 2.15\nimport QtQuick.Window 2.15\nimport QtCharts 2.15\n"
                           "Window { width: 400; height: 300; visible: true\n"
                           "ChartView { anchors.fill: parent\n%1\n} }\n")
                .arg(chart)
                .toUtf8());
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QStringList problems = check.check(window->contentItem());
        for (const QString &text : qAsConst(expected)) {
            bool found = false;
            // The closing quote belongs to the comparison: a problem about 'Acc. X2' would not
            // pass for 'Acc. X'.
            for (const QString &problem : problems)
                found = found || problem.startsWith(QLatin1Char('\'') + text + QLatin1Char('\''));
            QVERIFY2(found, qPrintable(text + " not in: " + problems.join('\n')));
        }
        // Together with the loop this makes the two lists agree: all expected texts were found,
        // and an additional problem, such as a third one where two are expected, fails the row.
        QVERIFY2(problems.size() == expected.size(), qPrintable(problems.join('\n')));
        QVERIFY2(WarningCollector::warnings().isEmpty(), qPrintable(WarningCollector::take().join('\n')));
    }
};

// Charts draw with the graphics view, which needs the widgets' application.
KORVAN_TEST_MAIN_IMPL(TestLayoutCheck, QApplication)
#include "gui_layoutcheck.moc"
