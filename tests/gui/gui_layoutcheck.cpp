// The screen tests' layout check on small windows made to show each fault it
// looks for, and on one that has none of them.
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
};

KORVAN_TEST_MAIN_IMPL(TestLayoutCheck, QGuiApplication)
#include "gui_layoutcheck.moc"
