/*
 * Clicks and keys are sent to a gallery window, and the outcome is read back from properties,
 * counters and signals of its QML objects. A new engine and window are made before each test or
 * data row and destroyed after it, so no test sees the state another one left in them. Warnings
 * from the message handler and from the engine meet in one global list, and cleanup() fails the
 * test if anything is left in it. Objects are found by their object name, or in the visual tree
 * where they are delegates. Tabs load their content late, so tests that use the controls wait for
 * controlsPage() first.
 */
#include "testenvironment.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

// The Material component library, loaded from the application's resources
// the way the screens import it, driven through a gallery of every component.
namespace {

// A message handler is a plain function without an object, so the list has to be global. init()
// empties it and cleanup() judges it; a test that provokes a warning must clear it itself.
QStringList g_warnings;
// Set when our handler is installed, so that messages can be passed on to the one that was there
// before.
QtMessageHandler g_previousHandler = nullptr;

void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Debug and info messages are passed on but not collected, so the qInfo line with the
    // screenshot's path does not fail a test.
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        g_warnings << message;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

class TestMaterial : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void warningsAreCaught();
    void galleryLoadsAndDraws();
    void everyModuleImports_data();
    void everyModuleImports();
    void pageStackPushAndPop();
    void goBackCanKeepThePage();
    void dialogSignals_data();
    void dialogSignals();
    void snackbarOpensAndCloses();
    void menuFieldSelection();
    void simpleMenuSelection();
    void menuFieldTextRole();
    void actionBarOverflow();
    void sliderKeepsOlderRangeNames();
    void radioButtonCanToggle();
    void checkBoxClicksToggle();
    void textFieldCharacterLimit();
    void drawersOpenAndDismiss_data();
    void drawersOpenAndDismiss();
    void datePickerSelection();
    void timePickerSelection();
    void unitsScale();

private:
    // Never returns null: a missing object ends the whole run with qFatal. Where an object may
    // still be loading, or must be absent, call findChild on the window instead.
    template <typename T = QObject> T *find(const char *name) const
    {
        T *object = m_window->findChild<T *>(QString::fromLatin1(name));
        if (!object)
            qFatal("gallery object %s not found", name);
        return object;
    }
    // An object of this name that is not a visual item counts as not found and ends the run too.
    QQuickItem *item(const char *name) const { return find<QQuickItem>(name); }
    void click(QQuickItem *target, QPointF at = QPointF(-1, -1));
    QQuickItem *findVisual(QQuickItem *root, const std::function<bool(QQuickItem *)> &match) const;
    QQuickItem *visibleDelegate(QQuickItem *list, const QString &text) const;
    QQuickItem *showPickers();
    QObject *controlsPage() const;

    // Declared before the window on purpose of order: members are destroyed from last to first, so
    // the window goes before its engine even if cleanup() did not run.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
};

void TestMaterial::initTestCase()
{
    // Resources linked in from a static library are registered only by this call. It has to come
    // before init() imports anything from qrc:.
    Q_INIT_RESOURCE(material);
    // The style is fixed once the first Quick Controls type is loaded, so it is chosen before any
    // engine exists.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    g_previousHandler = qInstallMessageHandler(collectWarnings);
}

void TestMaterial::init()
{
    // Emptied before the gallery is loaded, so that warnings during loading count for this test.
    g_warnings.clear();
    m_engine = std::make_unique<QQmlEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/qml"));
    // The engine also prints its warnings by default, so one fault may be in the list twice. That
    // does no harm, as the tests ask only whether the list is empty or contains a text.
    QObject::connect(m_engine.get(), &QQmlEngine::warnings, [](const QList<QQmlError> &errors) {
        for (const QQmlError &e : errors)
            g_warnings << e.toString();
    });
    QQmlComponent component(m_engine.get(), QUrl::fromLocalFile(QStringLiteral(KORVAN_GALLERY_QML)));
    // A local file is compiled at once, so create() may follow directly. It returns null on an
    // error, and the reason is then in errorString().
    QObject *root = component.create();
    QVERIFY2(root, qPrintable(component.errorString()));
    // The object made by create() belongs to the caller, and m_window takes it over. The cast
    // gives null when the root is not a window.
    m_window.reset(qobject_cast<QQuickWindow *>(root));
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), korvanTestTimeout(30000)));
}

void TestMaterial::cleanup()
{
    // The window must go first, since its bindings and items still use the engine. The list is
    // looked at only afterwards, so warnings raised while the gallery is taken down count as well.
    m_window.reset();
    m_engine.reset();
    // Any warning while the gallery ran is a fault of the library.
    QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
}

void TestMaterial::click(QQuickItem *target, QPointF at)
{
    // A failure in this helper leaves only the helper: the test is marked as failed, but the
    // caller goes on with its next line.
    QVERIFY(target->isVisible());
    // A negative x, as in the default argument, stands for the centre: an item of 80x40 is clicked
    // at (40, 20).
    if (at.x() < 0)
        at = QPointF(target->width() / 2, target->height() / 2);
    // The mouse event needs window coordinates, while the point is given in those of the item.
    const QPoint scenePoint = target->mapToScene(at).toPoint();
    // Press and release are delivered before this returns, so callers may read a plain property
    // straight after it. Only what is animated or loaded needs a retrying check.
    QTest::mouseClick(m_window.get(), Qt::LeftButton, Qt::NoModifier, scenePoint);
}

QQuickItem *TestMaterial::findVisual(QQuickItem *root, const std::function<bool(QQuickItem *)> &match) const
{
    // Delegates and repeated items hang in the visual tree only, not the
    // object tree.
    QList<QQuickItem *> pending = root->childItems();
    // The search goes level by level, as children are appended at the end, so the match nearest to
    // the root wins. The root itself is not tested. Items under a hidden parent are not visible
    // either and are never returned.
    while (!pending.isEmpty()) {
        QQuickItem *child = pending.takeFirst();
        if (child->isVisible() && match(child))
            return child;
        pending << child->childItems();
    }
    return nullptr;
}

QQuickItem *TestMaterial::visibleDelegate(QQuickItem *list, const QString &text) const
{
    return findVisual(list, [&](QQuickItem *child) {
        // The delegate's C++ class is private to Quick Controls, so it is recognised by its class
        // name. Null may also mean that the list has not made the delegate yet.
        return child->inherits("QQuickItemDelegate") && child->property("text").toString() == text;
    });
}

QObject *TestMaterial::controlsPage() const
{
    // Returns the push button, not a page: its presence is the sign that the controls tab has been
    // loaded. Until then the result is null, so it is used inside a retrying check.
    return m_window->findChild<QObject *>(QStringLiteral("pushButton"));
}

void TestMaterial::warningsAreCaught()
{
    // The zero-warning checks rest on this: a faulty binding must be seen.
    QQmlComponent component(m_engine.get());
    // The address is not read; it only gives the source a name for messages. An unknown name in a
    // binding is no compile error: the item is created, and the fault shows as a warning when the
    // binding is evaluated.
    component.setData("import QtQuick 2.15\nItem { width: noSuchName }\n",
                      QUrl(QStringLiteral("qrc:/test/Faulty.qml")));
    std::unique_ptr<QObject> object(component.create());
    QVERIFY(object);
    QVERIFY(!g_warnings.isEmpty());
    QVERIFY(g_warnings.join(QLatin1Char(' ')).contains(QLatin1String("noSuchName")));
    // Without this cleanup() would fail the test for the very warning it was meant to provoke.
    g_warnings.clear();
}

void TestMaterial::galleryLoadsAndDraws()
{
    QTRY_VERIFY(controlsPage());
    // Grab after a frame that already shows the loaded tab.
    QSignalSpy swapped(m_window.get(), &QQuickWindow::frameSwapped);
    m_window->update();
    QVERIFY(swapped.wait());
    // The software render loop's own grab comes back empty on the offscreen
    // platform; the screen grab reads the window's backing store instead.
    const QImage shot = m_window->screen()->grabWindow(m_window->winId()).toImage();
    // The shot is measured in device pixels: a 400x600 window at a ratio of 2 gives 800x1200.
    QCOMPARE(shot.size(), m_window->size() * m_window->effectiveDevicePixelRatio());

    QSet<QRgb> colours;
    // Every fourth pixel in both directions is enough to tell colours apart and reads a sixteenth
    // of the image.
    for (int y = 0; y < shot.height(); y += 4)
        for (int x = 0; x < shot.width(); x += 4)
            colours.insert(shot.pixel(x, y));
    // Bars, cards, text and controls in many colours; a blank or single-fill
    // window has one or two.
    QVERIFY2(colours.size() > 20, qPrintable(QString::number(colours.size())));

    // Without the environment variable the picture goes to the current directory.
    const QString dir = qEnvironmentVariable("KORVAN_TEST_BINARY_DIR", QDir::currentPath());
    const QString file = dir + QStringLiteral("/material-gallery.png");
    QVERIFY(shot.save(file));
    qInfo("gallery screenshot: %s", qPrintable(file));

    // The pickers tab loads its content when first selected.
    QObject *mainPage = find("mainPage");
    // Asked with findChild, because find() would end the run for an object that is rightly missing
    // here.
    QVERIFY(!m_window->findChild<QObject *>(QStringLiteral("datePicker")));
    mainPage->setProperty("selectedTabIndex", 1);
    QTRY_VERIFY(m_window->findChild<QObject *>(QStringLiteral("datePicker")));
    QVERIFY(item("timePicker")->isVisible());
    // Changing the tab hides the first one but does not destroy it: the button is still found,
    // only no longer visible.
    QVERIFY(!item("pushButton")->isVisible());
}

void TestMaterial::everyModuleImports_data()
{
    QTest::addColumn<QString>("imports");
    QTest::addColumn<QString>("type");
    QTest::newRow("Material") << "import Material 0.3"
                              << "Card";
    QTest::newRow("Extras") << "import Material.Extras 0.1"
                            << "Shadow";
    // With "as ListItem" the types are reachable only through that prefix, hence the qualified
    // name in the second column.
    QTest::newRow("ListItems") << "import Material.ListItems 0.1 as ListItem"
                               << "ListItem.Standard";
}

void TestMaterial::everyModuleImports()
{
    QFETCH(QString, imports);
    QFETCH(QString, type);
    QQmlComponent component(m_engine.get());
    // Both places are filled in one call, for example to "import Material 0.3" followed by "Card
    // {}".
    component.setData(QStringLiteral("import QtQuick 2.15\n%1\n%2 {}\n").arg(imports, type).toUtf8(),
                      QUrl(QStringLiteral("qrc:/test/Import.qml")));
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
}

void TestMaterial::pageStackPushAndPop()
{
    QObject *stack = m_window->property("pageStack").value<QObject *>();
    QVERIFY(stack);
    QCOMPARE(stack->property("depth").toInt(), 1);
    QTRY_VERIFY(controlsPage());

    click(item("pushButton"));
    QTRY_COMPARE(stack->property("depth").toInt(), 2);
    // The depth changes before the transition has ended. Waiting for busy to clear lets the page
    // come to rest, so that the later click meets the back button where it is drawn.
    QTRY_VERIFY(!stack->property("busy").toBool());
    QQuickItem *second = item("secondPage");
    QCOMPARE(stack->property("currentItem").value<QQuickItem *>(), second);
    QVERIFY(second->property("canGoBack").toBool());

    // The back button of the second page's bar pops it.
    QQuickItem *back = nullptr;
    // The list may be empty, which the check below catches. With several of the name the last one
    // is taken.
    for (QQuickItem *b : second->findChildren<QQuickItem *>(QStringLiteral("backButton")))
        back = b;
    QVERIFY(back);
    QTRY_VERIFY(back->isVisible());
    click(back);
    QTRY_COMPARE(stack->property("depth").toInt(), 1);
    // One click must have asked the page exactly once.
    QCOMPARE(m_window->property("goBackCount").toInt(), 1);
    QCOMPARE(stack->property("currentItem").value<QQuickItem *>(), item("mainPage"));
    QVERIFY(!item("mainPage")->property("canGoBack").toBool());
}

void TestMaterial::goBackCanKeepThePage()
{
    QObject *stack = m_window->property("pageStack").value<QObject *>();
    QTRY_VERIFY(controlsPage());
    click(item("pushButton"));
    QTRY_COMPARE(stack->property("depth").toInt(), 2);
    QObject *second = find("secondPage");

    m_window->setProperty("keepSecondPage", true);
    QVariant left;
    // Functions written in QML without types take and return QVariant, so the return argument has
    // to be one too, or the call is not matched and invokeMethod returns false.
    QVERIFY(QMetaObject::invokeMethod(second, "pop", Q_RETURN_ARG(QVariant, left)));
    QCOMPARE(left.toBool(), false);
    // The page was asked, and counted it, but refused: the count is 1 while the depth stays at 2.
    QCOMPARE(m_window->property("goBackCount").toInt(), 1);
    QCOMPARE(stack->property("depth").toInt(), 2);

    // forcePop leaves without asking.
    QVERIFY(QMetaObject::invokeMethod(second, "forcePop", Q_RETURN_ARG(QVariant, left)));
    QCOMPARE(left.toBool(), true);
    QTRY_COMPARE(stack->property("depth").toInt(), 1);
    // Still 1 from the refused pop, which shows that forcePop did not ask.
    QCOMPARE(m_window->property("goBackCount").toInt(), 1);
}

void TestMaterial::dialogSignals_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("accepted");
    QTest::addColumn<int>("rejected");
    QTest::newRow("positive button") << "positive" << 1 << 0;
    QTest::newRow("negative button") << "negative" << 0 << 1;
    // Escape has to count as a rejection, like the negative button, and not merely as a close.
    QTest::newRow("escape") << "escape" << 0 << 1;
}

void TestMaterial::dialogSignals()
{
    QFETCH(QString, how);
    QFETCH(int, accepted);
    QFETCH(int, rejected);
    QTRY_VERIFY(controlsPage());
    QObject *dialog = find("dialog");

    click(item("dialogButton"));
    QTRY_VERIFY(dialog->property("opened").toBool());
    // Nothing may be counted as closed while the dialog has only been opened.
    QCOMPARE(m_window->property("dialogClosed").toInt(), 0);

    if (how == QLatin1String("escape")) {
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
    } else {
        QQuickItem *button =
            dialog->property(how == QLatin1String("positive") ? "positiveButton" : "negativeButton")
                .value<QQuickItem *>();
        QVERIFY(button);
        QCOMPARE(button->property("text").toString(),
                 how == QLatin1String("positive") ? QStringLiteral("Delete") : QStringLiteral("Keep"));
        click(button);
    }
    // The counters are read only after the close was counted. Both are compared, so a dialog that
    // signals accepted and rejected for one click fails.
    QTRY_COMPARE(m_window->property("dialogClosed").toInt(), 1);
    QCOMPARE(m_window->property("dialogAccepted").toInt(), accepted);
    QCOMPARE(m_window->property("dialogRejected").toInt(), rejected);
    QVERIFY(!dialog->property("visible").toBool());
}

void TestMaterial::snackbarOpensAndCloses()
{
    QTRY_VERIFY(controlsPage());
    QQuickItem *snackbar = item("snackbar");
    QVERIFY(!snackbar->isVisible());

    click(item("snackButton"));
    // Read without a retry, because the bar is visible only for a short time and a check that
    // comes late would miss it.
    QVERIFY(snackbar->property("opened").toBool());
    QVERIFY(snackbar->isVisible());
    QCOMPARE(snackbar->property("text").toString(), QStringLiteral("Saved"));
    // The gallery's snackbar lasts 100 ms, then hides by itself.
    QTRY_VERIFY(!snackbar->isVisible());

    QVERIFY(QMetaObject::invokeMethod(snackbar, "open", Q_ARG(QVariant, QStringLiteral("Again"))));
    QVERIFY(snackbar->isVisible());
    // An explicit close takes effect at once, so unlike the timed one it needs no waiting.
    QVERIFY(QMetaObject::invokeMethod(snackbar, "close"));
    QVERIFY(!snackbar->isVisible());
}

void TestMaterial::menuFieldSelection()
{
    QTRY_VERIFY(controlsPage());
    QQuickItem *field = item("menuField");
    QCOMPARE(field->property("selectedIndex").toInt(), 0);
    QCOMPARE(field->property("selectedText").toString(), QStringLiteral("Apple"));
    // The signal is declared in QML and has no C++ member to point to, so the spy needs the
    // signature as text.
    QSignalSpy selected(field, SIGNAL(itemSelected(int)));

    click(field);
    QObject *menu = field->findChild<QObject *>(QStringLiteral("menuFieldMenu"));
    QVERIFY(menu);
    QTRY_VERIFY(menu->property("opened").toBool());
    QQuickItem *list = menu->property("contentItem").value<QQuickItem *>();
    QVERIFY(list);
    // Three of four entries fit (maxVisibleItems).
    QCOMPARE(list->height(), 3 * menu->property("itemHeight").toReal());

    QQuickItem *cherry = nullptr;
    // The assignment inside the check is meant: it retries until the list has made the delegate
    // and keeps the pointer for the click. The inner parentheses mark it as intended.
    QTRY_VERIFY((cherry = visibleDelegate(list, QStringLiteral("Cherry"))));
    click(cherry);
    QTRY_VERIFY(!menu->property("visible").toBool());
    QCOMPARE(selected.count(), 1);
    // Indexes count from 0 and Apple is 0, so Cherry as the third entry gives 2. The signal and
    // the property have to agree on it.
    QCOMPARE(selected.at(0).at(0).toInt(), 2);
    QCOMPARE(field->property("selectedIndex").toInt(), 2);
    QCOMPARE(field->property("selectedText").toString(), QStringLiteral("Cherry"));
}

void TestMaterial::simpleMenuSelection()
{
    QTRY_VERIFY(controlsPage());
    QObject *menu = find("simpleMenu");
    QSignalSpy selected(menu, SIGNAL(itemSelected(int)));
    click(item("simpleMenuButton"));
    QTRY_VERIFY(menu->property("opened").toBool());
    QQuickItem *list = menu->property("contentItem").value<QQuickItem *>();
    QQuickItem *current = visibleDelegate(list, QStringLiteral("Two"));
    QVERIFY(current);
    // The entry that was selected before the menu opened is marked, and the other one is not.
    QVERIFY(current->property("highlighted").toBool());
    QQuickItem *one = visibleDelegate(list, QStringLiteral("One"));
    QVERIFY(one);
    QVERIFY(!one->property("highlighted").toBool());
    click(one);
    QTRY_VERIFY(!menu->property("visible").toBool());
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.at(0).at(0).toInt(), 0);
    QCOMPARE(menu->property("selectedIndex").toInt(), 0);
}

void TestMaterial::menuFieldTextRole()
{
    QTRY_VERIFY(controlsPage());
    QQuickItem *field = item("roleMenuField");
    QCOMPARE(field->property("selectedText").toString(), QStringLiteral("Second"));
    field->setProperty("selectedIndex", 0);
    QCOMPARE(field->property("selectedText").toString(), QStringLiteral("First"));
    // An index past the end must give an empty text, and quietly, since a warning from the lookup
    // would fail cleanup().
    field->setProperty("selectedIndex", 5);
    QCOMPARE(field->property("selectedText").toString(), QString());
}

void TestMaterial::actionBarOverflow()
{
    // The bar is reached through the page itself and not through a tab's content, so there is no
    // wait for the controls here.
    QObject *bar = item("mainPage")->property("actionBar").value<QObject *>();
    QVERIFY(bar);
    // Four actions, one hidden, two allowed in the bar: the third overflows.
    QCOMPARE(bar->property("barActions").toList().size(), 2);
    const QVariantList overflow = bar->property("overflowActions").toList();
    QCOMPARE(overflow.size(), 1);
    // Compared by identity, so it is this very action that overflowed and not just some action.
    QCOMPARE(overflow.at(0).value<QObject *>(), find("overflowAction"));
    QQuickItem *overflowButton = nullptr;
    for (QQuickItem *b : item("mainPage")->findChildren<QQuickItem *>(QStringLiteral("overflowButton")))
        overflowButton = b;
    QVERIFY(overflowButton && overflowButton->isVisible());

    click(overflowButton);
    QObject *menu = overflowButton->findChild<QObject *>(QStringLiteral("overflowMenu"));
    QTRY_VERIFY(menu->property("opened").toBool());

    // With room for all three, nothing overflows.
    bar->setProperty("maxActionCount", 3);
    QCOMPARE(bar->property("overflowActions").toList().size(), 0);
    QVERIFY(!overflowButton->isVisible());

    // The text must match the declared signature including its argument type, or the spy connects
    // to nothing and counts 0.
    QSignalSpy triggered(find("searchAction"), SIGNAL(triggered(QObject *)));
    QVERIFY(QMetaObject::invokeMethod(find("searchAction"), "trigger"));
    QCOMPARE(triggered.count(), 1);
    QCOMPARE(m_window->property("actionTriggered").toInt(), 1);
}

void TestMaterial::sliderKeepsOlderRangeNames()
{
    QTRY_VERIFY(controlsPage());
    QQuickItem *slider = item("slider");
    QCOMPARE(slider->property("from").toReal(), 10.0);
    QCOMPARE(slider->property("to").toReal(), 20.0);
    // The older name reads the same bound as from.
    QCOMPARE(slider->property("minimumValue").toReal(), 10.0);
    QCOMPARE(slider->property("knobLabel").toString(), QStringLiteral("14 Hz"));

    // Keys move by stepSize, within the range.
    slider->forceActiveFocus();
    QTest::keyClick(m_window.get(), Qt::Key_Right);
    // The slider starts at 14 and steps by 2, so one press gives 16. The five presses below lead
    // to 18 and 20, and the remaining three must leave it at the upper end.
    QCOMPARE(slider->property("value").toReal(), 16.0);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(m_window.get(), Qt::Key_Right);
    QCOMPARE(slider->property("value").toReal(), 20.0);
    // Writing through the older name has to move the real bound, which then pulls the value down
    // from 20 to 18.
    slider->setProperty("maximumValue", 18);
    QCOMPARE(slider->property("value").toReal(), 18.0);
}

void TestMaterial::radioButtonCanToggle()
{
    QTRY_VERIFY(controlsPage());
    QQuickItem *a = item("radioA");
    QQuickItem *b = item("radioB");
    QVERIFY(a->property("checked").toBool());

    click(b);
    QVERIFY(b->property("checked").toBool());
    QVERIFY(!a->property("checked").toBool());
    // B may be cleared by a second click; A may not.
    click(b);
    QVERIFY(!b->property("checked").toBool());
    click(a);
    // The first click selects A again after B was cleared, and the second one must change nothing.
    click(a);
    QVERIFY(a->property("checked").toBool());
}

void TestMaterial::checkBoxClicksToggle()
{
    QTRY_VERIFY(controlsPage());
    QQuickItem *a = item("checkA");
    QQuickItem *kept = item("checkKept");
    // Every click that changes a box reaches onToggled.
    click(a);
    QVERIFY(!a->property("checked").toBool());
    click(a);
    QVERIFY(a->property("checked").toBool());
    QCOMPARE(a->property("toggles").toInt(), 2);
    // A box that may not be cleared: checked by the first click, left checked by the second.
    click(kept);
    QVERIFY(kept->property("checked").toBool());
    click(kept);
    QVERIFY(kept->property("checked").toBool());
    // Two clicks but one count: a click that leaves the box as it was must not be signalled.
    QCOMPARE(kept->property("toggles").toInt(), 1);
}

void TestMaterial::textFieldCharacterLimit()
{
    QTRY_VERIFY(controlsPage());
    QQuickItem *field = item("textField");
    QVERIFY(!field->property("hasError").toBool());
    field->setProperty("text", QStringLiteral("Korvan Velor"));
    QVERIFY(field->property("hasError").toBool());
    QQuickItem *counter = field->findChild<QQuickItem *>(QStringLiteral("characterCounter"));
    QVERIFY(counter);
    // "Korvan Velor" has 6 + 1 + 5 = 12 characters against a limit of 10. The text is not cut; it
    // is kept and marked as an error.
    QCOMPARE(counter->property("text").toString(), QStringLiteral("12 / 10"));
}

void TestMaterial::unitsScale()
{
    QQmlComponent component(m_engine.get());
    // setMultiplier is reachable only from QML here, so a small object wraps it and returns the
    // scaled size of 10 dp.
    component.setData("import QtQuick 2.15\nimport Material 0.3\n"
                      "QtObject { property int before: Units.dp(10);"
                      " function scale(m) { Units.setMultiplier(m); return Units.dp(10) } }\n",
                      QUrl(QStringLiteral("qrc:/test/Units.qml")));
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QCOMPARE(object->property("before").toInt(), 10);
    QVariant scaled;
    QVERIFY(QMetaObject::invokeMethod(object.get(), "scale", Q_RETURN_ARG(QVariant, scaled),
                                      Q_ARG(QVariant, 1.5)));
    QCOMPARE(scaled.toInt(), 15);
    // A non-positive multiplier is ignored.
    QVERIFY(
        QMetaObject::invokeMethod(object.get(), "scale", Q_RETURN_ARG(QVariant, scaled), Q_ARG(QVariant, 0)));
    QCOMPARE(scaled.toInt(), 15);
    // Puts the multiplier back to 1, so that the scale of 1.5 does not outlast this test.
    QVERIFY(
        QMetaObject::invokeMethod(object.get(), "scale", Q_RETURN_ARG(QVariant, scaled), Q_ARG(QVariant, 1)));
}

void TestMaterial::drawersOpenAndDismiss_data()
{
    QTest::addColumn<QString>("drawer");
    QTest::addColumn<QString>("opener");
    // The point has to lie beside the open panel. In a window of 400x600 the first row gives (380,
    // 300), near the right edge, and the second (200, 30), near the top.
    QTest::addColumn<QPointF>("outside"); // fraction of the window
    QTest::newRow("navigation drawer") << "drawer"
                                       << "iconButton" << QPointF(0.95, 0.5);
    QTest::newRow("bottom sheet") << "sheet"
                                  << "sheetButton" << QPointF(0.5, 0.05);
}

void TestMaterial::drawersOpenAndDismiss()
{
    QFETCH(QString, drawer);
    QFETCH(QString, opener);
    QFETCH(QPointF, outside);
    QTRY_VERIFY(controlsPage());
    // The temporary byte array lives until the end of the statement, so the pointer is valid
    // throughout the call but must not be stored.
    QObject *panel = find(drawer.toLatin1().constData());
    const QPoint outsidePoint(int(outside.x() * m_window->width()), int(outside.y() * m_window->height()));

    click(item(opener.toLatin1().constData()));
    QTRY_VERIFY(panel->property("opened").toBool());
    // Sent directly and not through click(), which would need an item as its target.
    QTest::mouseClick(m_window.get(), Qt::LeftButton, Qt::NoModifier, outsidePoint);
    QTRY_VERIFY(!panel->property("visible").toBool());

    // Without dismissOnTap a tap outside leaves it open; close() shuts it.
    panel->setProperty("dismissOnTap", false);
    QVERIFY(QMetaObject::invokeMethod(panel, "open"));
    QTRY_VERIFY(panel->property("opened").toBool());
    QTest::mouseClick(m_window.get(), Qt::LeftButton, Qt::NoModifier, outsidePoint);
    // Lets pending events run before the check. A retrying check would be no use here, as it
    // passes at once while the panel is still open.
    QCoreApplication::processEvents();
    QVERIFY(panel->property("opened").toBool());
    QVERIFY(QMetaObject::invokeMethod(panel, "close"));
    QTRY_VERIFY(!panel->property("visible").toBool());

    // A disabled panel does not open.
    panel->setProperty("enabled", false);
    QVERIFY(QMetaObject::invokeMethod(panel, "open"));
    QTRY_VERIFY(!panel->property("visible").toBool());
}

QQuickItem *TestMaterial::showPickers()
{
    item("mainPage")->setProperty("selectedTabIndex", 1);
    QQuickItem *picker = nullptr;
    // QVERIFY cannot be used in a function that returns a pointer, so a timeout is reported as
    // null and the callers verify the result.
    if (!QTest::qWaitFor([&] { return m_window->findChild<QQuickItem *>(QStringLiteral("timePicker")); }))
        return nullptr;
    picker = m_window->findChild<QQuickItem *>(QStringLiteral("timePicker"));
    // Clicks are worked out from the size of the items, so the picker must have been laid out as
    // well as created.
    if (!QTest::qWaitFor([&] { return picker->isVisible() && picker->width() > 0; }))
        return nullptr;
    return picker;
}

void TestMaterial::datePickerSelection()
{
    QVERIFY(showPickers());
    QQuickItem *picker = item("datePicker");
    QCOMPARE(picker->property("selectedDate").toDateTime().date(), QDate(2026, 2, 14));
    // 1 February 2026 is a Sunday: six empty cells in a week that starts on Monday.
    QCOMPARE(picker->property("firstWeekday").toInt(), 6);
    QCOMPARE(picker->property("daysInMonth").toInt(), 28);

    auto dayCell = [&](int day) {
        return findVisual(picker, [day](QQuickItem *cell) {
            // An item without this property gives an invalid variant, which would turn into 0, so
            // only real day cells are compared.
            const QVariant value = cell->property("day");
            return value.isValid() && value.toInt() == day;
        });
    };
    QQuickItem *cell = dayCell(20);
    QVERIFY(cell);
    click(cell);
    QCOMPARE(picker->property("selectedDate").toDateTime().date(), QDate(2026, 2, 20));

    click(item("nextMonth"));
    QCOMPARE(picker->property("month").toInt(), 2); // March, counted from 0
    QCOMPARE(picker->property("daysInMonth").toInt(), 31);
    // Turning the page of the calendar changes what is shown, not what is selected: the date stays
    // on 20 February.
    QCOMPARE(picker->property("selectedDate").toDateTime().date(), QDate(2026, 2, 20));
    click(item("previousMonth"));
    click(item("previousMonth"));
    QCOMPARE(picker->property("month").toInt(), 0);
    // Two steps back lead from March (2) to January (0). The cell is looked up anew, since the
    // earlier pointer belongs to what February showed.
    QVERIFY((cell = dayCell(31)));
    click(cell);
    QCOMPARE(picker->property("selectedDate").toDateTime().date(), QDate(2026, 1, 31));
}

void TestMaterial::timePickerSelection()
{
    QQuickItem *picker = showPickers();
    QVERIFY(picker);
    QVERIFY(picker->property("isHours").toBool());
    auto dialCell = [&](int value) {
        return findVisual(picker, [value](QQuickItem *cell) {
            // Other items have a value too, so a cell of the dial is recognised by its having the
            // property inner.
            return cell->property("inner").isValid() && cell->property("value").toInt() == value;
        });
    };

    // The 24-hour dial holds 13..0 inside; choosing the hour turns to minutes.
    QQuickItem *cell = dialCell(19);
    QVERIFY(cell);
    QVERIFY(cell->property("inner").toBool());
    click(cell);
    QCOMPARE(picker->property("hours").toInt(), 19);
    QVERIFY(!picker->property("isHours").toBool());

    // The same search now gives a minute, because choosing the hour has changed what the dial
    // shows.
    QVERIFY((cell = dialCell(40)));
    click(cell);
    QCOMPARE(picker->property("minutes").toInt(), 40);
    QVariant now;
    QVERIFY(QMetaObject::invokeMethod(picker, "getCurrentTime", Q_RETURN_ARG(QVariant, now)));
    QCOMPARE(now.toDateTime().time(), QTime(19, 40));

    // On the 12-hour dial the hour keeps its half of the day.
    picker->setProperty("prefer24Hour", false);
    // The choice of the hour had turned the dial to minutes, so it is set back before each further
    // hour.
    picker->setProperty("isHours", true);
    QVERIFY((cell = dialCell(7)));
    click(cell);
    // The hour was 19, in the second half of the day, so 7 becomes 7 + 12 = 19. As that equals the
    // old value, choosing 8 to get 20 below shows that the click really counts.
    QCOMPARE(picker->property("hours").toInt(), 19);
    picker->setProperty("isHours", true);
    QVERIFY((cell = dialCell(8)));
    click(cell);
    QCOMPARE(picker->property("hours").toInt(), 20);
}

KORVAN_TEST_GUI_MAIN(TestMaterial)
#include "gui_material.moc"
