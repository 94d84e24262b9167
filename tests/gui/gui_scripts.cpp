// The shared script functions of Scripts.qml, the image item and the small
// shared components, loaded the way the screens load them.
#include "guimanager.h"
#include "imageitem.h"
#include "korvanhelper.h"
#include "testenvironment.h"
#include "track.h"
#include "warningcollector.h"

#include <QGuiApplication>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

#include <memory>

// Calls QML and JavaScript helpers from C++ and compares what comes back with literal texts, icon
// names and pixels. initTestCase() builds one engine and one Scripts object that the tests share;
// call() runs a function on that object by name, and create() compiles small QML snippets for the
// components. Many checks are tables: a _data slot fills rows, and the slot of the same name runs
// once per row. cleanup() turns collected warnings into a failure. The tests also share the
// helper's time format, which has to be back at hh:mm:ss after a change.
class TestScripts : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQmlEngine> m_engine;
    // Declared after m_engine: implicit destruction runs in reverse order, so the object goes
    // before the engine it was created in.
    std::unique_ptr<QObject> m_scripts;

    // Functions declared in QML appear to the meta-object system with QVariant parameters and a
    // QVariant result. The lookup goes by name and parameter count, so a caller hands over as many
    // values as the function declares; one meant to stay undefined is passed as an empty
    // QVariant().
    QVariant call(const char *function, const QVariantList &arguments)
    {
        QVariant result;
        // Four slots set the limit for the length of arguments. A slot left default-constructed
        // has no type name, and invokeMethod() stops counting parameters at the first of those.
        // Filled slots hold addresses into arguments, which has to outlive the call.
        QGenericArgument args[4];
        for (int i = 0; i < arguments.size(); ++i)
            args[i] = Q_ARG(QVariant, arguments.at(i));
        const bool ok = QMetaObject::invokeMethod(m_scripts.get(), function, Q_RETURN_ARG(QVariant, result),
                                                  args[0], args[1], args[2], args[3]);
        // An unknown name or a wrong argument count leaves result invalid, which converts to an
        // empty string or false. The warning names the function behind the failed comparison.
        if (!ok)
            qWarning() << "no such script function" << function;
        return result;
    }

    // Compiles the text as if it were a file in qrc:/qml, so relative names resolve there. The
    // object outlives the local component and belongs to the caller. Broken QML gives a null
    // pointer, with the errors printed as a warning.
    std::unique_ptr<QObject> create(const QByteArray &qml)
    {
        QQmlComponent component(m_engine.get());
        component.setData(qml, QUrl(QStringLiteral("qrc:/qml/test.qml")));
        std::unique_ptr<QObject> object(component.create());
        if (!object)
            qWarning() << component.errorString();
        return object;
    }

private slots:
    // The order matters: types are registered before QML that imports them is compiled, and
    // "helper" is in the root context before Scripts is created, so the name resolves from the
    // first evaluation.
    void initTestCase()
    {
        // dateOfLastScan() expects its time with seconds and use24hClock() expects a 24-hour
        // format, so both rest on this value rather than on a default.
        KorvanHelper::instance()->setSetting("timeFormat", "hh:mm:ss");
        WarningCollector::install();
        GuiManager::registerQmlTypes();
        m_engine = std::make_unique<QQmlEngine>();
        GuiManager::prepareMaterial(m_engine.get());
        m_engine->rootContext()->setContextProperty("helper", KorvanHelper::instance());
        m_scripts = create("import QtQuick 2.15\nimport \"qrc:/qml\"\nScripts {}\n");
        QVERIFY(m_scripts);
    }

    // Qt Test runs this after each data row, so a warning is reported against the row that caused
    // it.
    void cleanup()
    {
        const QStringList warnings = WarningCollector::take();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    // The Scripts object is deleted while its engine still exists, and the collector is removed
    // last so that it covers the teardown too.
    void cleanupTestCase()
    {
        m_scripts.reset();
        m_engine.reset();
        WarningCollector::uninstall();
    }

    // Each row names a script function, its arguments and the exact text expected. The duration
    // texts end in a blank because each part brings its own.
    void textFunctions_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<QString>("expected");
        QTest::newRow("battery charging 3.95 V")
            << "getBatteryLevelIcon" << QVariantList{3.95, true} << "device/battery_charging_90";
        QTest::newRow("battery 3.4 V")
            << "getBatteryLevelIcon" << QVariantList{3.4, false} << "device/battery_20";
        QTest::newRow("battery full")
            << "getBatteryLevelIcon" << QVariantList{4.0, false} << "device/battery_full";
        QTest::newRow("battery 3.5 V")
            << "getBatteryLevelIcon" << QVariantList{3.5, false} << "device/battery_30";
        QTest::newRow("battery colour 3.7 V") << "getBatteryLevelColor" << QVariantList{3.7} << "#ffeb3b";
        QTest::newRow("battery colour low") << "getBatteryLevelColor" << QVariantList{3.49} << "#f44336";
        // The second argument picks the smallest unit shown: 1 stops at hours, 2 at minutes, 3 at
        // seconds. 3661 is 3600 + 60 + 1, one of each.
        QTest::newRow("h m s") << "secsToTimeString" << QVariantList{3661, 3} << "1 hour 1 minute 1 second ";
        // Parts that are zero are left out, but when nothing remains the smallest unit is shown
        // with a 0.
        QTest::newRow("nothing to minutes") << "secsToTimeString" << QVariantList{0, 2} << "0 minutes ";
        QTest::newRow("day and hour") << "secsToTimeString" << QVariantList{90000, 1} << "1 day 1 hour ";
        // 172920 seconds are two days and 120 seconds; the hours and seconds are zero and drop out
        // of the middle and the end.
        QTest::newRow("plural") << "secsToTimeString" << QVariantList{2 * 86400 + 120, 3}
                                << "2 days 2 minutes ";
        QTest::newRow("DHM") << "secsToDHMString" << QVariantList{90061, 3} << "1d 1h 1m 1s ";
        // 30 seconds are less than the smallest unit asked for, so they are cut, not rounded up to
        // a minute.
        QTest::newRow("DHM empty") << "secsToDHMString" << QVariantList{30, 2} << "0m ";
        // This format has no day part: 90060 is 25 * 3600 + 60.
        QTest::newRow("HM days into hours") << "secsToHMString" << QVariantList{90060, 2} << "25h 1m ";
        QTest::newRow("HM precision 0 as 1") << "secsToHMString" << QVariantList{59, 0} << "0h ";
        QTest::newRow("ms 60000") << "msToTimeString" << QVariantList{60000} << "01:00.00";
        QTest::newRow("ms 61234") << "msToTimeString" << QVariantList{61234} << "01:01.23";
        // Minutes run on past 59 since there is no hour field: 3605010 ms are 60 minutes and 5.01
        // seconds.
        QTest::newRow("ms over an hour") << "msToTimeString" << QVariantList{3600000 + 5010} << "60:05.01";
        // The increment of two splits is the difference of the times the user reads.
        QTest::newRow("increment of shown times")
            << "splitIncrement"
            << QVariantList{QVariantMap{{"time", "00:04.36"}, {"sample", 4369}},
                            QVariantMap{{"time", "00:07.50"}, {"sample", 7500}}, 1000}
            << "00:03.14";
        // Both samples are 0, so only the shown times can give the difference: 60.00 - 59.99 =
        // 0.01, carried across the minute.
        QTest::newRow("increment over a minute")
            << "splitIncrement"
            << QVariantList{QVariantMap{{"time", "00:59.99"}, {"sample", 0}},
                            QVariantMap{{"time", "01:00.00"}, {"sample", 0}}, 1000}
            << "00:00.01";
        // Neither text parses as a time, so the samples decide: (4500 - 1000) / 1000 per second =
        // 3.5 seconds.
        QTest::newRow("increment from samples when a time is unreadable")
            << "splitIncrement"
            << QVariantList{QVariantMap{{"time", "Start"}, {"sample", 1000}},
                            QVariantMap{{"time", "x"}, {"sample", 4500}}, 1000}
            << "00:03.50";
        QTest::newRow("1024 kB/s") << "toFormattedKilobytesString" << QVariantList{1024} << "1024 kB/s";
        // 1100 / 1024 is 1.07. Exactly 1024, the row above, still counts as kilobytes.
        QTest::newRow("1100 kB/s") << "toFormattedKilobytesString" << QVariantList{1100} << "1.07 MB/s";
        // The undefined width falls back to two digits.
        QTest::newRow("hex padded") << "decimalToHex" << QVariantList{10, QVariant()} << "0a";
        QTest::newRow("hex wide") << "decimalToHex" << QVariantList{255, 4} << "00ff";
        QTest::newRow("pad") << "pad" << QVariantList{7, 3} << "007";
        // The first argument is the report's age in seconds. At 121 even a strong -40 shows no
        // bars, so age wins over strength.
        QTest::newRow("signal old report")
            << "getSignalStrengthIcon" << QVariantList{121, -40} << "device/signal_cellular_0_bar";
        QTest::newRow("signal -60") << "getSignalStrengthIcon" << QVariantList{5, -60}
                                    << "device/signal_cellular_4_bar";
        QTest::newRow("signal -79") << "getSignalStrengthIcon" << QVariantList{5, -79}
                                    << "device/signal_cellular_1_bar";
        QTest::newRow("scan recent") << "btleStatusText" << QVariantList{65, QVariant(), -70}
                                     << "Added 1m 5s ago. Signal: -70dBm";
        QTest::newRow("scan just now")
            << "btleStatusText" << QVariantList{0, QVariant(), -60} << "Added 0s ago. Signal: -60dBm";
        // An rssi of -127 stands for no reading, and the signal part is left out.
        QTest::newRow("scan no rssi")
            << "btleStatusText" << QVariantList{65, QVariant(), -127} << "Added 1m 5s ago";
        // Thirty weeks are 30 * 7 * 86400 = 18144000 seconds; this is one second more.
        QTest::newRow("scan long ago")
            << "btleStatusText" << QVariantList{18144001, QVariant(), -70} << "Not scanned recently";
        QTest::newRow("accelerometer")
            << "getTrackIdIcon" << QVariantList{int(Track::ACC_Y_EARTH_REF)} << "sensor/accelerometer";
        QTest::newRow("gyro") << "getTrackIdIcon" << QVariantList{int(Track::MPU9250_GYR_XYZ_RAW)}
                              << "sensor/gyro";
        QTest::newRow("fusion") << "getTrackIdIcon" << QVariantList{int(Track::MPU9250_FUS_Q_DMP)}
                                << "action/3d_rotation";
        QTest::newRow("temperature") << "getTrackIdIcon" << QVariantList{int(Track::MS5637_TEMP)}
                                     << "sensor/temperature";
        // An id that matches no known track gets the general icon instead of an empty name.
        QTest::newRow("other") << "getTrackIdIcon" << QVariantList{-1} << "sensor/dsp";
        // As the screens pass them: the measurement's track ids are decimal texts.
        QTest::newRow("magnetometer as text")
            << "getTrackIdIcon" << QVariantList{QString::number(Track::MPU9250_MAG_X_RAW)}
            << "sensor/compass";
        QTest::newRow("barometer as text")
            << "getTrackIdIcon" << QVariantList{QString::number(Track::MS5637_PRESS)} << "sensor/barometer";
    }
    void textFunctions()
    {
        QFETCH(QString, function);
        QFETCH(QVariantList, arguments);
        QFETCH(QString, expected);
        // The temporary from toLatin1() lives until the end of the full expression, so the pointer
        // stays valid during the call.
        QCOMPARE(call(function.toLatin1().constData(), arguments).toString(), expected);
    }

    // Durations in German take the singular for one and the plural otherwise, part by part.
    void durationsInGerman_data()
    {
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one second") << QVariantList{1, 3} << "1 Sekunde ";
        QTest::newRow("two seconds") << QVariantList{2, 3} << "2 Sekunden ";
        // 90061 is 86400 + 3600 + 60 + 1, one of each unit; the next row doubles it to reach the
        // plurals.
        QTest::newRow("one of each") << QVariantList{90061, 3} << "1 Tag 1 Stunde 1 Minute 1 Sekunde ";
        QTest::newRow("many of each")
            << QVariantList{2 * 90061, 3} << "2 Tage 2 Stunden 2 Minuten 2 Sekunden ";
        QTest::newRow("nothing to minutes") << QVariantList{0, 2} << "0 Minuten ";
        QTest::newRow("one minute, seconds cut") << QVariantList{61, 2} << "1 Minute ";
    }
    void durationsInGerman()
    {
        QFETCH(QVariantList, arguments);
        QFETCH(QString, expected);
        QTranslator translator;
        QVERIFY(translator.load(KorvanHelper::translationFilePath("ge")));
        QCoreApplication::installTranslator(&translator);
        const QString shown = call("secsToTimeString", arguments).toString();
        // Removed before the comparison, because QCOMPARE leaves the function on a mismatch. The
        // text was already fetched in German.
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(shown, expected);
    }

    void dateOfLastScan()
    {
        // Between two hours and thirty weeks: the report's date and time in the user's format.
        const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));
        const QString text = call("btleStatusText", {7201, when, -70}).toString();
        // The date is built from the helper's own date format, while the time is a literal in the
        // format set by initTestCase(). The signal of -70 does not appear in this form.
        QCOMPARE(text, "Added " + QLocale().toString(when.date(), KorvanHelper::instance()->getDateFormat()) +
                           " 05:06:07");
    }

    void use24hClock()
    {
        QCOMPARE(call("use24hClock", {}).toBool(), true);
        // The "ap" marker is what turns the format into a 12-hour one.
        KorvanHelper::instance()->setSetting("timeFormat", "hh:mm ap");
        QCOMPARE(call("use24hClock", {}).toBool(), false);
        KorvanHelper::instance()->setSetting("timeFormat", "hh:mm:ss");
    }

    // One icon per sensor, in the order the tracks come: the axes of a sensor show once, and
    // sensors with neighbouring track ids (the air sensor's pressure and temperature) each show.
    void sensorIcons_data()
    {
        QTest::addColumn<QVariantList>("ids");
        QTest::addColumn<QStringList>("expected");
        const int x = Track::MPU9250_ACC_X_RAW, y = Track::MPU9250_ACC_Y_RAW, z = Track::MPU9250_ACC_Z_RAW,
                  xyz = Track::MPU9250_ACC_XYZ_RAW;
        QTest::newRow("accelerometer axes")
            << QVariantList{x, y, z, xyz} << QStringList{"sensor/accelerometer"};
        // Three tracks give two icons: the third id adds none, although its neighbour in the list
        // has a different icon.
        QTest::newRow("air sensor") << QVariantList{int(Track::MS5637_PRESS), int(Track::MS5637_TEMP),
                                                    int(Track::MS5637_ASL)}
                                    << QStringList{"sensor/barometer", "sensor/temperature"};
        // As a measurement's record keeps them: decimal texts.
        QTest::newRow("order kept, ids as text")
            << QVariantList{QString::number(Track::MPU9250_MAG_X_RAW), QString::number(z),
                            QString::number(Track::MPU9250_MAG_Z_RAW)}
            << QStringList{"sensor/compass", "sensor/accelerometer"};
        // Two different unknown ids share the general icon, which is therefore listed once.
        QTest::newRow("unknown tracks once")
            << QVariantList{0x1a, 0x1b, x} << QStringList{"sensor/dsp", "sensor/accelerometer"};
        QTest::newRow("none") << QVariantList{} << QStringList{};
    }
    void sensorIcons()
    {
        QFETCH(QVariantList, ids);
        QFETCH(QStringList, expected);
        // The explicit QVariant makes the whole list one argument; bare, the list could be taken
        // for the argument list itself.
        QCOMPARE(call("sensorIcons", {QVariant(ids)}).toStringList(), expected);
    }

    // Icons by group and name come from the bundled font; unknown names draw nothing.
    void iconByName()
    {
        auto icon = create("import QtQuick 2.15\nimport Material 0.3\nItem {\n"
                           "  property string known: Theme.iconGlyph('navigation/close')\n"
                           "  property string unknown: Theme.iconGlyph('navigation/no_such')\n"
                           "  property string family: Theme.iconFontFamily\n}\n");
        QVERIFY(icon);
        QCOMPARE(icon->property("known").toString(), KorvanHelper::instance()->icon("close"));
        QCOMPARE(icon->property("unknown").toString(), QString());
        QCOMPARE(icon->property("family").toString(), QStringLiteral("Material Design Icons"));
        // The script functions return group/name, which maps to :/icons/group/name.svg in the
        // resources.
        QVERIFY(QFile::exists(":/icons/navigation/close.svg"));
        QVERIFY(QFile::exists(":/icons/device/battery_charging_90.svg"));
    }

    void sharedComponentsLoad_data()
    {
        QTest::addColumn<QString>("type");
        for (const char *type : {"FontIcon", "MenuCollapser", "LabelSubtitled", "VersionInfo"})
            QTest::newRow(type) << type;
    }
    void sharedComponentsLoad()
    {
        QFETCH(QString, type);
        auto object =
            create(QStringLiteral("import QtQuick 2.15\nimport \"qrc:/qml\"\n%1 {}\n").arg(type).toUtf8());
        QVERIFY(object);
    }

    void fontIconDrawsTheHelpersGlyph()
    {
        auto icon = create("import QtQuick 2.15\nimport \"qrc:/qml\"\nFontIcon { name: 'bluetooth' }\n");
        QVERIFY(icon);
        QString glyph;
        // The glyph is looked for among the direct visual children, by the presence of a text
        // property, as the text item has no name to search for here.
        for (QQuickItem *child : qobject_cast<QQuickItem *>(icon.get())->childItems())
            if (child->property("text").isValid())
                glyph = child->property("text").toString();
        QCOMPARE(glyph, KorvanHelper::instance()->icon("bluetooth"));
    }

    // The image item: scaled to the item's height, centred, or from the left
    // edge when it is wider than the item.
    void imageItemPlacement_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QSizeF>("item");
        QTest::addColumn<QRect>("expected");
        // 400 x 200 scaled to height 100 is 200 wide, which leaves (300 - 200) / 2 = 50 on the
        // left.
        QTest::newRow("centred") << QSize(400, 200) << QSizeF(300, 100) << QRect(50, 0, 200, 100);
        // Centring would put the left edge at (100 - 400) / 2 = -150; it is held at 0 instead.
        QTest::newRow("wider than item") << QSize(400, 100) << QSizeF(100, 100) << QRect(0, 0, 400, 100);
        QTest::newRow("zero height") << QSize(400, 200) << QSizeF(300, 0) << QRect();
        // The height 50.7 is cut to 50, and the left edge is (200 - 50) / 2 = 75.
        QTest::newRow("fractional height") << QSize(100, 100) << QSizeF(200, 50.7) << QRect(75, 0, 50, 50);
    }
    void imageItemPlacement()
    {
        QFETCH(QSize, image);
        QFETCH(QSizeF, item);
        QFETCH(QRect, expected);
        QCOMPARE(ImageItem::placement(image, QRectF(QPointF(0, 0), item)), expected);
    }

    void imageItemPaints()
    {
        ImageItem item;
        QVERIFY(!item.image().isNull()); // the logo until an image is assigned
        QSignalSpy changed(&item, &ImageItem::imageChanged);
        QImage red(400, 200, QImage::Format_ARGB32);
        red.fill(Qt::red);
        item.setImage(red);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(item.image(), red);
        // With this size the red area covers x from 50 to 249, as in the "centred" row above.
        item.setSize(QSizeF(300, 100));
        QImage canvas(300, 100, QImage::Format_ARGB32);
        // A transparent start lets alpha 0 prove that a pixel was not painted.
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        item.paint(&painter);
        painter.end();
        // Columns 49 and 250 lie just outside the image, 50 and 249 just inside, so a shift by one
        // pixel is noticed.
        QCOMPARE(canvas.pixelColor(49, 50).alpha(), 0);
        QCOMPARE(canvas.pixelColor(50, 0), QColor(Qt::red));
        QCOMPARE(canvas.pixelColor(249, 99), QColor(Qt::red));
        QCOMPARE(canvas.pixelColor(250, 50).alpha(), 0);
    }
};

KORVAN_TEST_GUI_MAIN(TestScripts)
#include "gui_scripts.moc"
