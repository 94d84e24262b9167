// Shared QML pieces: the JSON list model and its JSONPath queries, the
// on-screen keyboard's placement, the icon's press, long press and repeat,
// the firmware updater's manual file choice and its unreachable server.
#include "devicemanager.h"
#include "devicesmodel.h"
#include "edition.h"
#include "firmwareupdater.h"
#include "guimanager.h"
#include "korvanhelper.h"
#include "layoutcheck.h"
#include "measurementcontroller.h"
#include "notificationhub.h"
#include "screendriver.h"
#include "testenvironment.h"
#include "timescale.h"
#include "warningcollector.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTranslator>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// The bookstore of the published JSONPath examples.
const char *kStore = R"({"store": {
  "book": [
    {"category": "reference", "author": "Nigel Rees", "title": "Sayings of the Century", "price": 8.95},
    {"category": "fiction", "author": "Evelyn Waugh", "title": "Sword of Honour", "price": 12.99},
    {"category": "fiction", "author": "Herman Melville", "title": "Moby Dick", "isbn": "0-553-21311-3", "price": 8.99},
    {"category": "fiction", "author": "J. R. R. Tolkien", "title": "The Lord of the Rings", "isbn": "0-395-19395-8", "price": 22.99}
  ],
  "bicycle": {"color": "red", "price": 19.95}
}})";

// Stands in for the firmware updater the dialog talks to.
class FakeFirmwareUpdater : public QObject
{
    Q_OBJECT
public:
    // The answer setManualUpdateFile() gives; the test sets it to false to play an updater that
    // refuses the file.
    bool acceptFile = true;
    // One text per recorded call, in call order and with its argument, so a test can compare both
    // the sequence and the values.
    QStringList calls;
public slots:
    // The dialog reaches these slots by name through the context property "fwUpdater", so names
    // and parameters have to match what its QML calls.
    void setEnabled(bool enable) { calls << QStringLiteral("setEnabled %1").arg(enable ? "true" : "false"); }
    void setAutomatic(bool automatic)
    {
        calls << QStringLiteral("setAutomatic %1").arg(automatic ? "true" : "false");
    }
    void start() { calls << QStringLiteral("start"); }
    // Reports success without being recorded, so it does not turn up in the sequences compared by
    // the tests.
    bool downloadLatestFirmware() { return true; }
    // The call is logged before the answer is given, so a refused file is in the list too.
    // manualFirmwareFile() uses this entry to find where the calls after the choice begin.
    bool setManualUpdateFile(QString file)
    {
        calls << QStringLiteral("setManualUpdateFile ") + file;
        return acceptFile;
    }
};

// The host-software side of the dialog, idle and up to date.
class FakeHostUpdater : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int updaterState READ updaterState NOTIFY updaterStateChanged)
    Q_PROPERTY(QString newestBuild READ newestBuild NOTIFY softwareVersionsChanged)
    Q_PROPERTY(QString errorString MEMBER error NOTIFY updaterStateChanged)
    Q_PROPERTY(bool isOutdated MEMBER outdated NOTIFY isOutdatedChanged)
public:
    // The member behind errorString. Assigning it from C++ bypasses the property system and emits
    // no signal, so it has to be set before the dialog reads it.
    QString error;
    bool outdated = false;
    // A fixed state: the tests vary only the error and the outdated flag.
    int updaterState() const { return 0; }
    QString newestBuild() const { return QStringLiteral("2099.01.01.00.00.00"); }
public slots:
    // These do nothing, but they have to exist: a missing method would be a QML error, and its
    // warning would fail cleanup().
    void checkForUpdate() {}
    void startDownloadUpdate() {}
    void launchUpdate() {}
signals:
    // No test emits these. They are declared because QML warns about bindings to properties that
    // have neither a notify signal nor CONSTANT, and warnings fail the test.
    void updaterStateChanged();
    void isOutdatedChanged();
    void softwareVersionsChanged();
};

// A video mapping as the dialog reads it.
class FakeVideoMapping : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString videoFileName MEMBER fileName CONSTANT)
public:
    // Exposed as CONSTANT, so a binding does not follow later changes; fill it before the dialog
    // is created.
    QString fileName;
};

// The measurement side of the video and processor dialogs.
class FakeMeasurement : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant videoMappings READ videoMappings NOTIFY videoMappingsChanged)
    Q_PROPERTY(QString MeasurementIdString MEMBER idString CONSTANT)
public:
    // The id comes back as the first word of the entries that FakeProcessorController queues.
    QString idString = QStringLiteral("7e57");
    // Plain pointers without ownership: the test keeps the mapping objects alive for as long as
    // the dialog can read them.
    QList<QObject *> mappings;
    QStringList calls;
    // A list of QObject pointers in a QVariant can serve directly as a QML model, with one row per
    // object.
    QVariant videoMappings() const { return QVariant::fromValue(mappings); }
    // Only records the request. The mappings stay as they are and no change is signalled, so the
    // dialog's list keeps its rows during the test.
    Q_INVOKABLE void addVideoMapping(QUrl url) { calls << QStringLiteral("add ") + url.toString(); }
    Q_INVOKABLE void deleteVideoMapping(int index) { calls << QStringLiteral("delete %1").arg(index); }
signals:
    void videoMappingsChanged();
};

// Records what the processor chooser queues.
class FakeProcessorController : public QObject
{
    Q_OBJECT
public:
    // One text per queued stage, in the order of the calls.
    QStringList queued;
public slots:
    void addProcessingToQueueQml(QString measurementIdStr, QString deviceIdStr, QString processorIdStr,
                                 bool liveMode)
    {
        // The four arguments become one line, such as "7e57 0 2302 offline", so a single
        // comparison covers all of them.
        queued << QStringList{measurementIdStr, deviceIdStr, processorIdStr, liveMode ? "live" : "offline"}
                      .join(' ');
    }
};

// An object by name anywhere below root, through object children and
// visual children alike (a popup's content hangs below the window's overlay).
QObject *findNamed(QObject *root, const QString &name)
{
    // A null root gives null, so the result of a failed cast or lookup can be passed in directly.
    if (!root)
        return nullptr;
    // The root is tested before what lies below it, and the search goes depth first, so with
    // duplicate names the first one on that path wins.
    if (root->objectName() == name)
        return root;
    QList<QObject *> below = root->children();
    // An item's visual parent can differ from its QObject parent, so both kinds of children are
    // followed. An item that is both is visited twice, which does no harm to a search.
    if (auto *item = qobject_cast<QQuickItem *>(root)) {
        for (QQuickItem *child : item->childItems())
            below << child;
    }
    // The content item is the root of the window's visual tree and is added explicitly, so that
    // the search gets from the window to its items.
    if (auto *window = qobject_cast<QQuickWindow *>(root))
        below << window->contentItem();
    // qAsConst keeps the range loop from detaching, and so copying, the list.
    for (QObject *child : qAsConst(below)) {
        if (QObject *found = findNamed(child, name))
            return found;
    }
    return nullptr;
}

// The texts of the visible items anywhere below root, found the same way.
QStringList visibleTexts(QObject *root)
{
    QStringList texts;
    if (!root)
        return texts;
    auto *item = qobject_cast<QQuickItem *>(root);
    // An invisible item ends the walk for its whole subtree. isVisible() is the effective state,
    // which also depends on the parents.
    if (item && !item->isVisible())
        return texts;
    if (item && item->property("text").isValid())
        texts << item->property("text").toString();
    // An item that is both an object child and a visual child is collected twice, so the result
    // suits a test for containment but not a count.
    QList<QObject *> below = root->children();
    if (item) {
        for (QQuickItem *child : item->childItems())
            below << child;
    }
    if (auto *window = qobject_cast<QQuickWindow *>(root))
        below << window->contentItem();
    for (QObject *child : qAsConst(below))
        texts << visibleTexts(child);
    return texts;
}

} // namespace

// Drives the shared QML pieces from C++. create() makes single objects, optionally inside the
// shared window so they receive mouse and key events, while windowWith() gives a dialog a window
// and context of its own, filled with the fakes above. The dialogs are then opened and operated
// through their properties, signals and object names. Settings, time scale, edition and translator
// outlast a single test, so the tests that change them put them back. cleanup() fails a test that
// left warnings.
class TestSharedQml : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQmlEngine> m_engine;
    // The shown window that the keyboard and icon tests share. It is declared after m_engine, so
    // it is also destroyed before it.
    std::unique_ptr<QQuickWindow> m_window;

    // Creation is split in two so that an item already has its visual parent when its bindings are
    // completed and Component.onCompleted runs. The visual parent does not own the item: the
    // returned pointer does. Without a parent the object stands alone, as the JSON model does.
    std::unique_ptr<QObject> create(const QByteArray &qml, QQuickItem *parent = nullptr)
    {
        QQmlComponent component(m_engine.get());
        component.setData(qml, QUrl(QStringLiteral("qrc:/qml/test.qml")));
        std::unique_ptr<QObject> object(component.beginCreate(m_engine->rootContext()));
        // Nothing was begun on failure, so completeCreate() is skipped; callers see a null pointer
        // and the errors are printed as a warning.
        if (!object) {
            qWarning() << component.errorString();
            return object;
        }
        if (auto *item = qobject_cast<QQuickItem *>(object.get()))
            item->setParentItem(parent);
        // Has to follow each successful beginCreate(); until then the object is only partly
        // initialised.
        component.completeCreate();
        return object;
    }

    // A window holding one element of a QML folder, reachable as its property "dialog".
    std::unique_ptr<QObject> windowWith(QQmlContext *context, const QByteArray &folder,
                                        const QByteArray &element, const QByteArray &extra = QByteArray())
    {
        // extra is pasted into the Window's body, so it has to consist of whole QML lines. It
        // supplies properties that the element looks up in its surroundings, such as
        // activeMeasurement for the processor chooser.
        QQmlComponent component(m_engine.get());
        component.setData("import QtQuick 2.15\nimport QtQuick.Window 2.15\nimport \"" + folder +
                              "\"\nWindow { width: 800; height: 700; visible: true\n" + extra +
                              "  property alias dialog: dialog\n  " + element + " { id: dialog }\n}\n",
                          QUrl(QStringLiteral("qrc:/qml/test.qml")));
        // Names resolve first in the given context and then in the engine's root context, where
        // "helper" is. The context has to outlive the window, so the tests declare it first.
        std::unique_ptr<QObject> window(component.create(context));
        if (!window)
            qWarning() << component.errorString();
        return window;
    }

    // Reads one role of all rows as texts through the list model that the JSON model holds in its
    // "model" property.
    QStringList column(QObject *jsonModel, const QString &role)
    {
        auto *model = jsonModel->property("model").value<QAbstractItemModel *>();
        QStringList values;
        if (!model)
            return values;
        // roleNames() maps ids to names, so this is a search by value, with -1 for a role that is
        // not there.
        const int roleId = model->roleNames().key(role.toUtf8(), -1);
        // A model without rows may have no roles yet, and that counts as an empty column: the "no
        // match" query relies on it. With rows present, the missing role is put into the result,
        // so the failed comparison says what was wrong.
        if (roleId < 0)
            return model->rowCount() ? QStringList{QStringLiteral("no role ") + role} : values;
        for (int row = 0; row < model->rowCount(); ++row)
            values << model->data(model->index(row, 0), roleId).toString();
        return values;
    }

private slots:
    // The collector comes first so that it also covers registration and engine setup. Types are
    // registered before QML importing them is compiled, and "helper" is set before objects that
    // use it are created.
    void initTestCase()
    {
        WarningCollector::install();
        GuiManager::registerQmlTypes();
        m_engine = std::make_unique<QQmlEngine>();
        GuiManager::prepareMaterial(m_engine.get());
        m_engine->rootContext()->setContextProperty("helper", KorvanHelper::instance());
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(400, 300);
        m_window->show();
        // Simulated mouse events need a window that is really on screen, so the tests do not start
        // before it is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), korvanTestTimeout(30000)));
    }

    void cleanup()
    {
        const QStringList warnings = WarningCollector::take();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    // The window goes before the engine, since items created by the engine may be below it, and
    // the collector goes last.
    void cleanupTestCase()
    {
        m_window.reset();
        m_engine.reset();
        WarningCollector::uninstall();
    }

    // Results that are plain values appear under the role "value"; results that are objects are
    // read through one of their members, here "title".
    void jsonPathQueries_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("expected");
        const QStringList authors{"Nigel Rees", "Evelyn Waugh", "Herman Melville", "J. R. R. Tolkien"};
        const QStringList titles{"Sayings of the Century", "Sword of Honour", "Moby Dick",
                                 "The Lord of the Rings"};
        QTest::newRow("every author") << QString("$.store.book[*].author") << QString("value") << authors;
        QTest::newRow("authors anywhere") << QString("$..author") << QString("value") << authors;
        // The recursive search keeps document order: the four books first, then the bicycle's
        // 19.95.
        QTest::newRow("prices below store") << QString("$.store..price") << QString("value")
                                            << QStringList{"8.95", "12.99", "8.99", "22.99", "19.95"};
        // Indexes count from 0, so [2] is the third book, "Moby Dick".
        QTest::newRow("third book") << QString("$..book[2]") << QString("title") << QStringList{titles[2]};
        // The script is evaluated with @ as the array: its length 4 less 1 gives index 3. The
        // slice in the next row reaches the same book by counting from the end.
        QTest::newRow("last book by script")
            << QString("$..book[(@.length-1)]") << QString("title") << QStringList{titles[3]};
        QTest::newRow("last book by slice")
            << QString("$..book[-1:]") << QString("title") << QStringList{titles[3]};
        QTest::newRow("first two by list")
            << QString("$..book[0,1]") << QString("title") << QStringList(titles.mid(0, 2));
        // The end of a slice is not included: [:2] takes the indexes 0 and 1, like the list in the
        // row above.
        QTest::newRow("first two by slice")
            << QString("$..book[:2]") << QString("title") << QStringList(titles.mid(0, 2));
        // The third part of a slice is the step: from 0 in steps of 2 gives the indexes 0 and 2.
        QTest::newRow("every other") << QString("$.store.book[::2]") << QString("title")
                                     << QStringList{titles[0], titles[2]};
        // A filter that names only a member keeps the entries that have it, here the last two
        // books.
        QTest::newRow("with isbn") << QString("$..book[?(@.isbn)]") << QString("title")
                                   << QStringList(titles.mid(2, 2));
        // The prices 8.95 and 8.99 pass, 12.99 and 22.99 do not, which leaves the indexes 0 and 2.
        QTest::newRow("cheaper than 10")
            << QString("$..book[?(@.price<10)]") << QString("title") << QStringList{titles[0], titles[2]};
        QTest::newRow("quoted member")
            << QString("$['store']['bicycle']['color']") << QString("value") << QStringList{"red"};
        // A missing member is not an error: the model stays empty, and column() returns an empty
        // list although no role exists.
        QTest::newRow("no match") << QString("$.store.car") << QString("value") << QStringList();
    }

    void jsonPathQueries()
    {
        QFETCH(QString, query);
        QFETCH(QString, role);
        QFETCH(QStringList, expected);
        auto model = create("import QtQuick 2.15\nimport \"qrc:/qml/Utilities\"\nJSONListModel {}\n");
        QVERIFY(model);
        // The query is set while there is no text yet. jsonTextChangesRefill() covers the other
        // order, a new query on a text already loaded.
        model->setProperty("query", query);
        model->setProperty("json", QString::fromUtf8(kStore));
        QStringList values = column(model.get(), role);
        // Numbers come back as the model stores them; compare as numbers.
        for (QString &value : values) {
            // Both sides have to end in the same spelling, so what parses as a number is written
            // again with QString::number(), which keeps six significant digits: 8.9499999 would
            // become 8.95. Titles and authors do not parse and stay as they are.
            bool isNumber = false;
            const double number = value.toDouble(&isNumber);
            if (isNumber)
                value = QString::number(number);
        }
        QCOMPARE(values, expected);
        // The model's own count has to agree with the rows read through the role.
        QCOMPARE(model->property("count").toInt(), expected.size());
    }

    // An array fills one element per entry; clearing the text empties the model.
    void jsonTextChangesRefill()
    {
        auto model = create("import QtQuick 2.15\nimport \"qrc:/qml/Utilities\"\nJSONListModel {}\n");
        QVERIFY(model);
        model->setProperty("json", R"([{"name": "a"}, {"name": "b"}, {"name": "c"}])");
        QCOMPARE(column(model.get(), "name"), (QStringList{"a", "b", "c"}));
        // Changing only the query filters the text that is already there; no second assignment of
        // json is needed.
        model->setProperty("query", "$[?(@.name != 'b')]");
        QCOMPARE(column(model.get(), "name"), (QStringList{"a", "c"}));
        model->setProperty("json", QString());
        QCOMPARE(model->property("count").toInt(), 0);
    }

    // A source is fetched with one GET and its answer becomes the json text.
    void sourceIsFetched()
    {
        QTcpServer server;
        // Port 0 lets the system choose a free port, so parallel runs do not collide; serverPort()
        // tells which one it was.
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QByteArray request;
        const QByteArray body = R"([{"id": 1}, {"id": 2}])";
        // The handlers capture locals by reference. That holds because the server is one of those
        // locals, and its connections and sockets go with it.
        connect(&server, &QTcpServer::newConnection, &server, [&] {
            QTcpSocket *socket = server.nextPendingConnection();
            // The socket pointer is captured by value, since the variable belongs to the outer
            // handler and is gone when data arrives.
            connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
                request += socket->readAll();
                // A request may arrive in several pieces; the answer waits for the blank line that
                // ends the headers.
                if (!request.contains("\r\n\r\n"))
                    return;
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                // disconnectFromHost() first sends what is still buffered, so the answer is not
                // cut off.
                socket->disconnectFromHost();
            });
        });
        auto model = create("import QtQuick 2.15\nimport \"qrc:/qml/Utilities\"\nJSONListModel {}\n");
        QVERIFY(model);
        model->setProperty("source",
                           QStringLiteral("http://127.0.0.1:%1/list.json").arg(server.serverPort()));
        // Server and client run in this one thread, so the retrying comparison is needed: its
        // event loop is what lets both of them work.
        QTRY_COMPARE(column(model.get(), "id"), (QStringList{"1", "2"}));
        // request collects the bytes received from the start, so its first line shows the method
        // and path of the first request.
        QVERIFY(request.startsWith("GET /list.json HTTP/1.1\r\n"));
    }

    // Window-wide; out of sight above the window until the input method shows,
    // then on the window's bottom edge.
    void keyboardPlacement()
    {
        // The keyboard's layouts come from the input method's plugin package.
        QQmlComponent probe(m_engine.get());
        probe.setData("import QtQuick.VirtualKeyboard.Plugins 2.3\nimport QtQml 2.15\nQtObject {}\n", QUrl());
        // A missing plugin package makes the import fail when the probe is compiled. That depends
        // on the machine, so the test is skipped rather than failed.
        if (probe.isError())
            QSKIP("the virtual keyboard's layouts (QtQuick.VirtualKeyboard.Plugins) are not installed");
        KorvanHelper::instance()->setSetting("Gui/GuiVirtualKeyboard", true);
        auto scripts = create("import QtQuick 2.15\nimport \"qrc:/qml\"\nScripts {}\n");
        QVERIFY(scripts);
        QVariant created;
        // The script function takes the parent item and returns the new keyboard. The item is
        // wrapped as a plain QObject pointer, a type that QVariant and QML both know.
        QVERIFY(QMetaObject::invokeMethod(
            scripts.get(), "createVirtualKeyboard", Q_RETURN_ARG(QVariant, created),
            Q_ARG(QVariant, QVariant::fromValue<QObject *>(m_window->contentItem()))));
        // The test takes over the keyboard and deletes it at its end, before the next test uses
        // the shared window.
        std::unique_ptr<QQuickItem> keyboard(qobject_cast<QQuickItem *>(created.value<QObject *>()));
        QVERIFY(keyboard);
        QCOMPARE(keyboard->width(), m_window->contentItem()->width());
        QVERIFY(keyboard->height() > 0);
        QVERIFY(!QGuiApplication::inputMethod()->isVisible());
        // Its bottom edge lies on the window's top edge, so no part of it is in view.
        QCOMPARE(keyboard->y(), -keyboard->height());

        auto field =
            create("import QtQuick 2.15\nTextInput { width: 100; height: 20 }\n", m_window->contentItem());
        auto *input = qobject_cast<QQuickItem *>(field.get());
        // The input method works for the item with focus, so the text field has to have it before
        // show() is called.
        input->forceActiveFocus();
        QGuiApplication::inputMethod()->show();
        QTRY_VERIFY(QGuiApplication::inputMethod()->isVisible());
        // Showing takes effect through events and the position may be reached in steps, so the
        // final place is waited for.
        QTRY_COMPARE(keyboard->y() + keyboard->height(), m_window->contentItem()->height());
        QGuiApplication::inputMethod()->hide();
        QTRY_COMPARE(keyboard->y(), -keyboard->height());
        KorvanHelper::instance()->setSetting("Gui/GuiVirtualKeyboard", false);
    }

    // A press shows the ripple; a long press without repeat is still one click.
    void iconPressAndLongPress_data()
    {
        QTest::addColumn<bool>("holdLong");
        QTest::newRow("click") << false;
        QTest::newRow("long press, no repeat") << true;
    }

    // One body serves both rows: the click row releases at once, the other waits for the long
    // press first, and both have to end with exactly one click.
    void iconPressAndLongPress()
    {
        QFETCH(bool, holdLong);
        auto object = create("import QtQuick 2.15\nimport \"qrc:/qml\"\nFontIcon { size: 40 }\n",
                             m_window->contentItem());
        auto *icon = qobject_cast<QQuickItem *>(object.get());
        QVERIFY(icon);
        auto *ripple = icon->findChild<QQuickItem *>("iconRipple");
        auto *wave = icon->findChild<QQuickItem *>("rippleWave");
        QVERIFY(ripple && wave);
        // Shortened to 50 ms so that the long press comes quickly.
        ripple->setProperty("pressAndHoldInterval", 50);
        // clicked() is declared in QML and has no C++ member to point at, so the spy takes the
        // signal by its text signature.
        QSignalSpy clicked(icon, SIGNAL(clicked()));
        QSignalSpy held(ripple, SIGNAL(pressAndHold(QQuickMouseEvent *)));
        // The middle of the 40 x 40 icon, translated to scene coordinates, which are the window's
        // own.
        const QPoint centre = icon->mapToScene(QPointF(20, 20)).toPoint();

        QTest::mousePress(m_window.get(), Qt::LeftButton, Qt::NoModifier, centre);
        QVERIFY(wave->isVisible());
        // The wave grows by animation, so its width is still waited for, while its visibility has
        // to follow the press at once.
        QTRY_VERIFY(wave->width() > 0);
        // Without this wait the button would be released before the hold is recognised, and the
        // row would only repeat the plain click.
        if (holdLong)
            QTRY_COMPARE(held.count(), 1);
        QTest::mouseRelease(m_window.get(), Qt::LeftButton, Qt::NoModifier, centre);
        QVERIFY(!wave->isVisible());
        QCOMPARE(clicked.count(), 1);
        // The icon was created without pressAndHoldEnabled, so even a recognised long press has
        // not started the repeat timer.
        QCOMPARE(icon->findChild<QObject *>("repeatTimer")->property("running").toBool(), false);
    }

    // With repeat on, a long press clicks on every tick, faster the longer it
    // is held (100 ms less a twentieth of the held time, at least 20 ms), and
    // stops on release without a further click.
    void iconRepeatsWhileHeld()
    {
        auto object = create(
            "import QtQuick 2.15\nimport \"qrc:/qml\"\nFontIcon { size: 40; pressAndHoldEnabled: true }\n",
            m_window->contentItem());
        auto *icon = qobject_cast<QQuickItem *>(object.get());
        QVERIFY(icon);
        auto *ripple = icon->findChild<QQuickItem *>("iconRipple");
        QObject *timer = icon->findChild<QObject *>("repeatTimer");
        QVERIFY(ripple && timer);
        ripple->setProperty("pressAndHoldInterval", 50);
        QSignalSpy clicked(icon, SIGNAL(clicked()));
        QSignalSpy held(ripple, SIGNAL(pressAndHold(QQuickMouseEvent *)));
        const QPoint centre = icon->mapToScene(QPointF(20, 20)).toPoint();

        QTest::mousePress(m_window.get(), Qt::LeftButton, Qt::NoModifier, centre);
        // The timer starts with the long press, not with the press itself, so the hold has to be
        // recognised before the timer is looked at.
        QTRY_COMPARE(held.count(), 1);
        QVERIFY(timer->property("running").toBool());
        QCOMPARE(timer->property("interval").toInt(), 100);
        // The ticks, driven directly instead of waited for.
        timer->setProperty("running", false);
        // The test keeps its own account of the held time and derives from it the interval that
        // the icon should show.
        int heldMs = 0;
        int interval = 100;
        for (int tick = 1; tick <= 80; ++tick) {
            // Invoking the signal runs the icon's handler as a real tick would. The timer itself
            // is stopped, so no tick of its own can disturb the counts.
            QVERIFY(QMetaObject::invokeMethod(timer, "triggered"));
            heldMs += interval;
            // Traced from the start: after 100 ms the interval is 100 - 5 = 95; after 195 ms it is
            // 100 - 9.75, cut to 90; after 285 ms it is 85. Once more than 1580 ms have counted,
            // it stays at 20.
            interval = std::max(20, int(100 - heldMs / 20.0));
            QCOMPARE(timer->property("interval").toInt(), interval);
            QCOMPARE(clicked.count(), tick);
        }
        // Confirms that 80 ticks were enough to reach the lower limit, so the loop covered both
        // the falling part and the constant one.
        QCOMPARE(interval, 20);
        // Switched on again so that the release has a running timer to stop.
        timer->setProperty("running", true);
        QTest::mouseRelease(m_window.get(), Qt::LeftButton, Qt::NoModifier, centre);
        QCOMPARE(timer->property("running").toBool(), false);
        // 80 ticks, 80 clicks: the release added none.
        QCOMPARE(clicked.count(), 80);
    }

    // The manual firmware update: only in expert mode; a file the updater
    // accepts starts a manual update and locks the dialog's buttons, a refused
    // one changes nothing.
    void videoAssignerMapsTheFirstChosenFile()
    {
        // The fakes are declared before the context and the window, so they are destroyed after
        // them and the dialog does not outlive what it points to.
        FakeMeasurement measurement;
        FakeVideoMapping mapping;
        mapping.fileName = QStringLiteral("match.mp4");
        measurement.mappings << &mapping;
        QQmlContext context(m_engine->rootContext());
        std::unique_ptr<QObject> window = windowWith(&context, "qrc:/qml/Dialogs", "VideoAssigner");
        QVERIFY(window);
        QObject *dialog = window->property("dialog").value<QObject *>();
        dialog->setProperty("measurmentObj", QVariant::fromValue<QObject *>(&measurement));
        QVERIFY(QMetaObject::invokeMethod(dialog, "open"));
        // "opened" turns true only when the popup has finished opening, which takes events, so it
        // is waited for.
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(findNamed(window.get(), "videoMappingList")->property("count").toInt(), 1);
        // Of three chosen files only the first is mapped.
        const QVariantList chosen{QUrl("file:///v/a.mp4"), QUrl("file:///v/b.mp4"), QUrl("file:///v/c.mp4")};
        // The list is wrapped in one QVariant because assign takes the whole choice as a single
        // argument.
        QVERIFY(QMetaObject::invokeMethod(dialog, "assign", Q_ARG(QVariant, QVariant(chosen))));
        // The delete buttons carry their row's index in the object name. Row 0 is the mapping put
        // in at the start, as the fake does not add a. mp4 to its list.
        QVERIFY(QMetaObject::invokeMethod(findNamed(window.get(), "deleteVideoMapping0"), "clicked"));
        QCOMPARE(measurement.calls, (QStringList{"add file:///v/a.mp4", "delete 0"}));
        QMetaObject::invokeMethod(dialog, "close");
    }

    // The chooser lists what its screen hands it; a click queues every stage of the entry for the
    // page's measurement and opens the progress dialog.
    void processorChooserQueuesTheHandedEntries_data()
    {
        QTest::addColumn<QVariantList>("entries");
        QTest::addColumn<int>("clicked");
        QTest::addColumn<QStringList>("queuedIds");
        // Builds an entry in the form the dialog reads: a name to show and the ids of the stages
        // to queue for it.
        const auto entry = [](const char *name, QVariantList ids) {
            return QVariant(QVariantMap{{"name", QString::fromLatin1(name)}, {"ids", ids}});
        };
        const QVariantList stages{entry("StrideLength", {2301}), entry("Goniometry", {2302}),
                                  entry("Deca Position", {2561, 2562})};
        // clicked counts from 0, so 1 is "Goniometry" with the single id 2302.
        QTest::newRow("one stage") << stages << 1 << QStringList{"2302"};
        // An entry with two ids is queued as two calls, in the order of its ids.
        QTest::newRow("two stages") << stages << 2 << QStringList{"2561", "2562"};
        // -1 means that no entry is clicked; the row only checks that an empty list opens without
        // entries or warnings.
        QTest::newRow("none") << QVariantList{} << -1 << QStringList{};
    }

    void processorChooserQueuesTheHandedEntries()
    {
        QFETCH(QVariantList, entries);
        QFETCH(int, clicked);
        QFETCH(QStringList, queuedIds);
        FakeMeasurement measurement;
        FakeProcessorController processors;
        QQmlContext context(m_engine->rootContext());
        context.setContextProperty("processorController", &processors);
        // The dialog finds activeMeasurement and dialogIO in the window around it. dialogIO is
        // replaced by an object whose open() only counts, so the test can see that the progress
        // dialog was asked for.
        std::unique_ptr<QObject> window =
            windowWith(&context, "qrc:/qml/Dialogs", "ProcessorChooser",
                       "  property var activeMeasurement\n  property int ioOpened: 0\n"
                       "  property QtObject dialogIO: QtObject { function open() { ++ioOpened } }\n");
        QVERIFY(window);
        window->setProperty("activeMeasurement", QVariant::fromValue<QObject *>(&measurement));
        QObject *dialog = window->property("dialog").value<QObject *>();
        // setProperty() returns false for a property the object does not declare, so this also
        // guards the name "entries".
        QVERIFY(dialog->setProperty("entries", entries));
        QVERIFY(QMetaObject::invokeMethod(dialog, "open"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        // Entries are named by index, processorEntry0 onwards; the loop collects their texts until
        // a name is not found, which also gives their number.
        const auto shown = [&] {
            QStringList texts;
            for (int i = 0;; ++i) {
                QObject *item = findNamed(window.get(), QStringLiteral("processorEntry%1").arg(i));
                if (!item)
                    return texts;
                texts << item->property("text").toString();
            }
        };
        QStringList names;
        for (const QVariant &e : entries)
            names << e.toMap().value("name").toString();
        // The entries are created from the list after it was set, so the comparison is retried.
        // For the empty row it holds at once.
        QTRY_COMPARE(shown(), names);
        if (clicked >= 0) {
            QVERIFY(QMetaObject::invokeMethod(
                findNamed(window.get(), QStringLiteral("processorEntry%1").arg(clicked)), "clicked"));
            QStringList expected;
            // For the id 2561 this gives "7e57 0 2561 offline": the fake's measurement id, device
            // 0, the stage, and not live.
            for (const QString &id : queuedIds)
                expected << "7e57 0 " + id + " offline";
            QCOMPARE(processors.queued, expected);
            // Once per click, even when the entry queued two stages.
            QCOMPARE(window->property("ioOpened").toInt(), 1);
        }
        QMetaObject::invokeMethod(dialog, "close");
    }

    // The firmware section as the hub reports: the count of updatable sensors, the state in words,
    // and the percentage inside the progress circle.
    void firmwareSectionFollowsTheHub()
    {
        FakeFirmwareUpdater firmware;
        FakeHostUpdater host;
        QQmlContext context(m_engine->rootContext());
        context.setContextProperty("fwUpdater", &firmware);
        context.setContextProperty("hostUpdater", &host);
        // The hub is the shared instance, so the test can emit its signals in place of a real
        // updater.
        context.setContextProperty("notificationHub", NotificationHub::instance());
        context.setContextProperty("expertMode", false);
        std::unique_ptr<QObject> window = windowWith(&context, "qrc:/qml", "SoftwareUpdater");
        QVERIFY(window);
        QObject *updater = window->property("dialog").value<QObject *>();
        QVERIFY(QMetaObject::invokeMethod(updater, "open"));
        QTRY_VERIFY(updater->property("opened").toBool());
        // Looks the item up anew on each call, so the text is the current one. The name has to
        // exist in the dialog.
        const auto text = [&](const char *name) {
            return findNamed(window.get(), name)->property("text").toString();
        };
        QCOMPARE(text("fwHeading"), QStringLiteral("Korvan Sensor Firmware"));
        QCOMPARE(text("fwCount"), QStringLiteral("Updatable Sensors: 0"));
        // Emitted in this thread, the signal reaches the dialog before the next line runs, so a
        // plain comparison is enough.
        emit NotificationHub::instance()->updatableDevices(2, QStringLiteral("200101120000V8RU"));
        QCOMPARE(text("fwCount"), QStringLiteral("Updatable Sensors: 2"));
        QCOMPARE(text("fwStatus"), QStringLiteral("Update available (200101120000V8RU)"));
        // 0.456 is the share done; the circle shows it rounded, 46%.
        emit NotificationHub::instance()->progressFwUpdate(QString(), 0.456, 2);
        QCOMPARE(text("fwPercent"), QStringLiteral("46%"));
        QCOMPARE(text("fwStatus"), QStringLiteral("Updating. Please wait..."));
        QVERIFY(findNamed(window.get(), "fwPercent")->property("visible").toBool());
        // The dialog's items (this test's window is no screen's size; a plain window's content item is its
        // root).
        const QStringList layout =
            LayoutCheck::checkItem(qobject_cast<QQuickWindow *>(window.get())->contentItem());
        QVERIFY2(layout.isEmpty(), qPrintable(layout.join('\n')));
        // No updatable sensor left: this also has to end the "Updating" text of the step before.
        emit NotificationHub::instance()->updatableDevices(0, QStringLiteral("0"));
        QCOMPARE(text("fwCount"), QStringLiteral("Updatable Sensors: 0"));
        QCOMPARE(text("fwStatus"), QStringLiteral("No update found"));
        QMetaObject::invokeMethod(updater, "close");
    }

    // A firmware server that refuses the connection: the real updater's check fails, and the dialog
    // says so with what to check, also after its next polls (which found no updatable sensor since
    // nothing is known), instead of "No update found" and a count of 0.
    void unreachableFirmwareServerIsNamed()
    {
        // Listening once yields a port that is free on this machine; closing the server again
        // leaves nobody there, so a connection to it is refused at once instead of running into a
        // timeout.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        const QString address = QStringLiteral("http://127.0.0.1:%1/fw/").arg(port);
        // Set before the updater is constructed, so that it finds the local address from the
        // start.
        KorvanHelper::instance()->setSetting(QStringLiteral("Updater/FirmwareUrl"), address);
        // The factor in force is remembered so that the end of the test can put back exactly that
        // value.
        const double scale = TimeScale::factor();
        TimeScale::setFactor(0.05);
        // An edition whose sensors have firmware.
        const Edition edition = Edition::current();
        Edition::setCurrent(Edition::fromIndex(int(KorvanApp::VELOR)));
        // A real updater needs its registry and models. Each object gets pointers to the earlier
        // ones, so this order also makes them go in the reverse one.
        DevicesModel devices;
        MeasurementController measurements;
        DeviceManager registry(&measurements, &devices, nullptr);
        FirmwareUpdater firmware(&registry, &measurements);
        FakeHostUpdater host;
        QQmlContext context(m_engine->rootContext());
        context.setContextProperty("fwUpdater", &firmware);
        context.setContextProperty("hostUpdater", &host);
        context.setContextProperty("notificationHub", NotificationHub::instance());
        context.setContextProperty("expertMode", false);
        std::unique_ptr<QObject> window = windowWith(&context, "qrc:/qml", "SoftwareUpdater");
        QVERIFY(window);
        QObject *updater = window->property("dialog").value<QObject *>();
        // Both spies exist before the dialog opens, so the first check and the first polls are not
        // missed.
        QSignalSpy fetched(&firmware, &FirmwareUpdater::latestFirmwareFetched);
        QSignalSpy polls(NotificationHub::instance(), &NotificationHub::updatableDevices);
        QVERIFY(QMetaObject::invokeMethod(updater, "open"));
        QTRY_VERIFY(updater->property("opened").toBool());
        QTRY_COMPARE_WITH_TIMEOUT(fetched.count(), 1, 30000);
        // The first argument tells whether the fetch worked; here it has to be false.
        QCOMPARE(fetched.first().at(0).toBool(), false);
        // The polls go on while the dialog is open: two more, and the words stay.
        const int pollsBefore = polls.count();
        // Counting from the value after the failed fetch makes sure that two polls came later than
        // the error, which is when they could have overwritten it.
        QTRY_VERIFY_WITH_TIMEOUT(polls.count() >= pollsBefore + 2, 20000);
        const QString status = findNamed(window.get(), "fwStatus")->property("text").toString();
        // The folder address extends the configured one. The message has to show the full form, so
        // the expected text is built from the updater's own address.
        QVERIFY(firmware.firmwareFolderAddress().startsWith(address));
        QCOMPARE(status, QStringLiteral("The firmware server could not be reached: the server refused the "
                                        "connection. Check its address (%1) and the network connection.")
                             .arg(firmware.firmwareFolderAddress()));
        // A count of 0 would read as a finding, so the whole line is hidden.
        QVERIFY(!findNamed(window.get(), "fwCount")->property("visible").toBool());
        const QStringList layout =
            LayoutCheck::checkItem(qobject_cast<QQuickWindow *>(window.get())->contentItem());
        QVERIFY2(layout.isEmpty(), qPrintable(layout.join('\n')));
        ScreenDriver(qobject_cast<QQuickWindow *>(window.get()))
            .screenshot(QStringLiteral("software_updater_unreachable"));
        // The dialog closes before the warnings are read. They have to be taken in this test,
        // because cleanup() accepts none and the refused downloads are expected to leave some.
        QMetaObject::invokeMethod(updater, "close");
        // The updater logs the refused downloads; nothing else may have warned.
        for (const QString &warning : WarningCollector::take())
            QVERIFY2(warning.contains(QStringLiteral("127.0.0.1:%1").arg(port)) ||
                         warning.contains(QLatin1String("refused the connection")),
                     qPrintable(warning));
        // Factor, edition and address are shared with the tests that follow, so all three are
        // changed back.
        TimeScale::setFactor(scale);
        Edition::setCurrent(edition);
        KorvanHelper::instance()->setSetting(QStringLiteral("Updater/FirmwareUrl"), QString());
    }

    // Every device state reads whole in a device row on a laptop's list width, in English and in
    // German, whose state texts are longer (the state's column was a fixed 120 dp and its text ran
    // under the button beside it).
    void deviceStateReadsWhole_data()
    {
        QTest::addColumn<QString>("language");
        // "en" is the source language and gets no translator; "ge" is the key that
        // translationFilePath() takes for German.
        QTest::newRow("English") << QStringLiteral("en");
        QTest::newRow("German") << QStringLiteral("ge");
    }

    void deviceStateReadsWhole()
    {
        QFETCH(QString, language);
        // Declared before the guard below, so the guard runs first and the translator is still
        // alive when it is removed.
        QTranslator translator;
        if (language != QLatin1String("en")) {
            QVERIFY(translator.load(KorvanHelper::translationFilePath(language)));
            QCoreApplication::installTranslator(&translator);
        }
        // QVERIFY and QCOMPARE leave the function on failure, so the removal is tied to the scope.
        // For English nothing was installed, and removing it has no effect.
        const auto removeTranslator = qScopeGuard([&] { QCoreApplication::removeTranslator(&translator); });
        // One row per state the device record can hold, and one for an unknown code.
        QByteArray rows;
        // From -1 to 7 makes nine rows. The state texts are translated here, while the rows are
        // being built, so the translator has to be installed already.
        for (int state = -1; state <= 7; ++state)
            rows +=
                "ListElement { Name: \"4b5670d832dcafe3\"; DeviceLabel: \"Pebblo afe3\"; Online: true; "
                "UsbConnected: true; BtConnected: false; BatteryVoltage: 4.1; IsCharging: false; DevState: " +
                QByteArray::number(state) + "; DevStateString: \"" +
                KorvanHelper::deviceStateToString(state).toUtf8() + "\" }\n";
        QQmlContext context(m_engine->rootContext());
        QQmlComponent component(m_engine.get());
        component.setData(
            "import QtQuick 2.15\nimport QtQuick.Window 2.15\nimport \"qrc:/qml/Components\"\n"
            "Window { width: 1040; height: 600; visible: true\n"
            "  QtObject { id: commonScripts\n"
            "    function getBatteryLevelIcon(volts, charging) { return \"device/battery_full\" }\n"
            "    function getBatteryLevelColor(volts) { return \"green\" } }\n"
            "  ListView { objectName: \"rows\"; anchors.fill: parent\n"
            "    model: ListModel {\n" +
                rows +
                "    }\n"
                "    delegate: DeviceListDelegate { width: ListView.view.width } }\n}\n",
            QUrl(QStringLiteral("qrc:/qml/test.qml")));
        std::unique_ptr<QObject> window(component.create(&context));
        QVERIFY2(window, qPrintable(component.errorString()));
        auto *quick = qobject_cast<QQuickWindow *>(window.get());
        // The rows are measured once the window is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(quick, korvanTestTimeout(30000)));
        QList<QQuickItem *> labels;
        ScreenDriver::collect(quick->contentItem(), QStringLiteral("deviceStateLabel"), labels);
        // One label for each state from -1 to 7. A ListView creates delegates only for rows in or
        // near its view, so the window has to be high enough for all nine.
        QCOMPARE(labels.size(), 9);
        // The first row holds -1, the unknown code. The expected text goes through the same
        // translation, so the check holds in both languages.
        QVERIFY(labels.first()->property("text").toString() ==
                QCoreApplication::translate("KorvanHelper", "Unknown Device State"));
        // A plain window's content item is its root.
        const QStringList layout = LayoutCheck::checkItem(quick->contentItem());
        QVERIFY2(layout.isEmpty(), qPrintable(layout.join('\n')));
    }

    // Why the host software could not be checked or fetched is shown, and never "up-to-date" beside it.
    void hostUpdateErrorShown_data()
    {
        QTest::addColumn<bool>("outdated");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("upToDateShown");
        QTest::newRow("up to date") << false << QString() << true;
        // Not outdated, yet not known to be current either: the error has to keep the "up-to-date"
        // text away.
        QTest::newRow("index unreadable")
            << false << QStringLiteral("The update server's index is not readable.") << false;
        QTest::newRow("newer build not downloadable")
            << true
            << QStringLiteral("Build 2099.01.01.00.00.00 is published, but its archive name cannot be used.")
            << false;
    }
    void hostUpdateErrorShown()
    {
        QFETCH(bool, outdated);
        QFETCH(QString, error);
        QFETCH(bool, upToDateShown);
        // Switched on for this test and off again at its end.
        KorvanHelper::instance()->setSetting("Updater/UpdaterActive", true);
        QQmlContext context(m_engine->rootContext());
        FakeFirmwareUpdater firmware;
        context.setContextProperty("fwUpdater", &firmware);
        FakeHostUpdater host;
        // Both values are set before the window exists, because assigning the members emits no
        // signal that would update a binding.
        host.outdated = outdated;
        host.error = error;
        context.setContextProperty("hostUpdater", &host);
        context.setContextProperty("notificationHub", NotificationHub::instance());
        std::unique_ptr<QObject> window = windowWith(&context, "qrc:/qml", "SoftwareUpdater");
        QVERIFY(window);
        QObject *updater = window->property("dialog").value<QObject *>();
        QVERIFY(updater);
        QVERIFY(QMetaObject::invokeMethod(updater, "open"));
        QTRY_VERIFY(updater->property("opened").toBool());
        auto *shown = qobject_cast<QQuickItem *>(findNamed(window.get(), "hostUpdateError"));
        QVERIFY(shown);
        // isVisible() also depends on the parents, so this comparison means something only while
        // the dialog is open.
        QCOMPARE(shown->isVisible(), !error.isEmpty());
        QCOMPARE(shown->property("text").toString(), error);
        // The whole window is searched, hidden items left out, so the text counts only if a user
        // could read it.
        QCOMPARE(visibleTexts(window.get()).contains(QStringLiteral("Version is up-to-date")), upToDateShown);
        KorvanHelper::instance()->setSetting("Updater/UpdaterActive", false);
        QMetaObject::invokeMethod(updater, "close");
    }

    void manualFirmwareFile_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::newRow("accepted") << true;
        QTest::newRow("refused") << false;
    }

    void manualFirmwareFile()
    {
        QFETCH(bool, accepted);
        FakeFirmwareUpdater firmware;
        firmware.acceptFile = accepted;
        // The file dialog is expected to start in the remembered folder; the test's own root
        // directory gives a known value to compare with.
        KorvanHelper::instance()->setSetting("LastManualFirmwarePath", TestEnvironment::current()->root());
        QQmlContext context(m_engine->rootContext());
        context.setContextProperty("fwUpdater", &firmware);
        FakeHostUpdater host;
        context.setContextProperty("hostUpdater", &host);
        context.setContextProperty("notificationHub", NotificationHub::instance());
        context.setContextProperty("expertMode", true);
        std::unique_ptr<QObject> window = windowWith(&context, "qrc:/qml", "SoftwareUpdater");
        QVERIFY(window);
        QObject *updater = window->property("dialog").value<QObject *>();
        QVERIFY(updater);
        QVERIFY(QMetaObject::invokeMethod(updater, "open"));
        QTRY_VERIFY(updater->property("opened").toBool());
        // Opening the dialog is what enables the updater, so this call is in the list before a
        // file is chosen.
        QVERIFY(firmware.calls.contains("setEnabled true"));

        auto *manual = qobject_cast<QQuickItem *>(findNamed(window.get(), "fwManualButton"));
        QVERIFY(manual);
        // Changing a context property makes the bindings that use it evaluate again, so the button
        // follows the mode while the dialog is open.
        context.setContextProperty("expertMode", false);
        QCOMPARE(manual->property("visible").toBool(), false);
        context.setContextProperty("expertMode", true);
        QCOMPARE(manual->property("visible").toBool(), true);

        QVERIFY(QMetaObject::invokeMethod(manual, "clicked"));
        // The file dialog sits in a Loader; its item is looked at only after the click that asks
        // for it.
        QObject *loader = findNamed(window.get(), "firmwareFile");
        QVERIFY(loader);
        QObject *dialog = loader->property("item").value<QObject *>();
        QVERIFY(dialog);
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("Choose Firmware update file"));
        QCOMPARE(dialog->property("nameFilters").toStringList(),
                 (QStringList{"Korvan firmware files (*.bin)", "All files (*)"}));
        QCOMPARE(dialog->property("folder").toUrl(), QUrl::fromLocalFile(TestEnvironment::current()->root()));

        const QUrl chosen = QUrl::fromLocalFile(TestEnvironment::current()->root() + "/image_1234.bin");
        QVariant result;
        // Hands the chosen file to the function directly, so no selection in a file dialog has to
        // be simulated. The file need not exist: the fake's acceptFile decides.
        QVERIFY(QMetaObject::invokeMethod(updater, "startManualUpdate", Q_RETURN_ARG(QVariant, result),
                                          Q_ARG(QVariant, chosen.toString())));
        QCOMPARE(result.toBool(), accepted);
        // Cuts off what was called while the dialog opened, such as "setEnabled true", and keeps
        // the calls from the file choice on.
        const QStringList afterChoice =
            firmware.calls.mid(firmware.calls.indexOf("setManualUpdateFile " + chosen.toString()));
        if (accepted) {
            // The order is part of the check: the file is set, automatic mode goes off, and only
            // then the update starts.
            QCOMPARE(afterChoice, (QStringList{"setManualUpdateFile " + chosen.toString(),
                                               "setAutomatic false", "start"}));
            QCOMPARE(updater->property("fwStatus").toString(), QStringLiteral("Entering update mode..."));
            QCOMPARE(manual->property("enabled").toBool(), false);
            // An update that ends without success says so in the updater's words, and the dialog
            // can be used (and closed) again.
            const QString failed = QStringLiteral(
                "Update failed: device 1a2b did not come back within 180 s. Reconnect the device and start "
                "the update again.");
            // Sent through the hub, as a real updater's report would be; the dialog has to take
            // its text unchanged.
            NotificationHub::instance()->sendProgressFwUpdate(failed, -1.0f, 1.0f);
            QCOMPARE(updater->property("fwStatus").toString(), failed);
            QCOMPARE(manual->property("enabled").toBool(), true);
            QObject *positive = updater->property("positiveButton").value<QObject *>();
            QVERIFY(positive);
            QCOMPARE(positive->property("enabled").toBool(), true);
            ScreenDriver(qobject_cast<QQuickWindow *>(window.get()))
                .screenshot(QStringLiteral("software_updater_failed"));
        } else {
            // The file is the last call recorded: after a refusal neither the mode changes nor an
            // update starts.
            QCOMPARE(afterChoice, QStringList{"setManualUpdateFile " + chosen.toString()});
            QCOMPARE(manual->property("enabled").toBool(), true);
        }
        QMetaObject::invokeMethod(dialog, "close");
    }
};

// A main function of its own, because the input method has to be in the environment before
// QGuiApplication is constructed.
int main(int argc, char *argv[])
{
    // The on-screen keyboard needs its input method from the start.
    qputenv("QT_IM_MODULE", "qtvirtualkeyboard");
    // Software rendering makes the tests independent of a graphics driver; a backend already
    // chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    // Created before the application and destroyed after it, so the environment is in place for
    // the application's whole life.
    TestEnvironment environment;
    QGuiApplication app(argc, argv);
    // As the program names itself: the file chooser keeps its own settings.
    QCoreApplication::setOrganizationName(QStringLiteral("Korvan"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("korvan.example"));
    // Declared last, so the test object is destroyed while the application still exists.
    TestSharedQml tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "gui_sharedqml.moc"
