// Starts the korvan program on a virtual X display (Xvfb) with a fresh session,
// takes a screenshot of the main window from the display's frame buffer, closes
// the window as a user would and checks the way the program ends.
//
// The program is bin/korvan (the edition KORVAN_EDITION) unless KORVAN_XVFB_PROGRAM names
// another edition's program (bin/korvan-tempa, ...) and KORVAN_XVFB_EDITION its
// edition code name. The main window is titled with the edition's product name.
#include "edition.h"
#include "testenvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QtEndian>
#include <QtTest>

#include <xcb/xcb.h>

#include <memory>

namespace {

// The frame buffer that Xvfb -fbdir keeps up to date, as an image (XWD format,
// 32 bits per pixel).
QImage readXwd(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    if (data.size() < 100)
        return {};
    auto field = [&](int index) { return qFromBigEndian<quint32>(data.constData() + 4 * index); };
    const quint32 headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7);
    const quint32 bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
    const qint64 offset = qint64(headerSize) + qint64(colours) * 12;
    if (bitsPerPixel != 32 || byteOrder != 0 || offset + qint64(bytesPerLine) * height > data.size())
        return {};
    QImage image(int(width), int(height), QImage::Format_RGB32);
    for (quint32 y = 0; y < height; ++y)
        memcpy(image.scanLine(int(y)), data.constData() + offset + qint64(y) * bytesPerLine, width * 4);
    return image;
}

// Asks every shown top-level window of process `pid` titled `title` to close
// (WM_DELETE_WINDOW), as a window manager does when the user clicks the close button.
// `shownTitles` receives the titles of all shown windows of the process.
int closeWindows(const QByteArray &display, qint64 pid, const QByteArray &title,
                 QList<QByteArray> *shownTitles = nullptr)
{
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(display.constData(), &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return 0;
    }
    auto atom = [connection](const char *name) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : XCB_ATOM_NONE;
        free(reply);
        return value;
    };
    const xcb_atom_t protocols = atom("WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atom("WM_DELETE_WINDOW");
    const xcb_atom_t windowPid = atom("_NET_WM_PID");
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_query_tree_reply_t *tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr);
    int closed = 0;
    if (tree) {
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_property_reply_t *name = xcb_get_property_reply(
                connection,
                xcb_get_property(connection, 0, children[i], XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 256),
                nullptr);
            const QByteArray text = name ? QByteArray(static_cast<const char *>(xcb_get_property_value(name)),
                                                      xcb_get_property_value_length(name))
                                         : QByteArray();
            free(name);
            xcb_get_property_reply_t *owner = xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, children[i], windowPid, XCB_ATOM_CARDINAL, 0, 1),
                nullptr);
            const bool ours = owner && xcb_get_property_value_length(owner) == 4 &&
                              *static_cast<const quint32 *>(xcb_get_property_value(owner)) == quint32(pid);
            free(owner);
            xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, children[i]), nullptr);
            const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            free(attributes);
            if (ours && shown && shownTitles)
                shownTitles->append(text);
            if (!ours || !shown || text != title)
                continue;
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = children[i];
            event.type = protocols;
            event.data.data32[0] = deleteWindow;
            event.data.data32[1] = XCB_CURRENT_TIME;
            xcb_send_event(connection, 0, children[i], XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char *>(&event));
            ++closed;
        }
        free(tree);
    }
    xcb_flush(connection);
    xcb_disconnect(connection);
    return closed;
}

// Lines that show a fault of the screens: the QML engine names the file and
// line of every warning it reports.
QStringList qmlWarnings(const QString &log)
{
    static const QRegularExpression pattern(
        QStringLiteral("qrc:/|file:/|TypeError|ReferenceError|Binding loop|Unable to assign|Cannot assign|"
                       "is not defined|is not a type|failed to load component"));
    QStringList found;
    // The pages log the address they load; that line is no warning. Neither is
    // the note that the plotter window is not part of this build yet.
    for (const QString &line : log.split(QLatin1Char('\n')))
        if (line.contains(pattern) && !line.contains(QLatin1String("source changed to ")) &&
            !line.contains(QLatin1String("PlotterWindow.qml:-1 No such file")))
            found << line;
    return found;
}

bool waitFor(QProcess &process, QByteArray &log, const QByteArray &text, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!log.contains(text) && clock.elapsed() < timeoutMs && process.state() == QProcess::Running) {
        process.waitForReadyRead(100);
        log += process.readAllStandardOutput();
    }
    return log.contains(text);
}

qint64 loggedNumber(const QByteArray &log, const QString &label)
{
    const QRegularExpression pattern(QRegularExpression::escape(label) + QStringLiteral("\\s*(\\d+)"));
    return pattern.match(QString::fromUtf8(log)).captured(1).toLongLong();
}

} // namespace

class TestKorvanXvfb : public QObject
{
    Q_OBJECT

    QProcess m_xvfb;
    QByteArray m_display;
    std::unique_ptr<QTemporaryDir> m_frameBuffer;

private slots:
    void initTestCase()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        QVERIFY2(!xvfb.isEmpty(), "Xvfb is missing: bash scripts/setup.sh installs it");
        m_frameBuffer = std::make_unique<QTemporaryDir>();
        // -displayfd: Xvfb picks a free display and writes its number once it accepts clients.
        m_xvfb.start(xvfb, {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-fbdir",
                            m_frameBuffer->path(), "-nolisten", "tcp"});
        QVERIFY(m_xvfb.waitForStarted());
        QByteArray number;
        QElapsedTimer clock;
        clock.start();
        while (!number.contains('\n') && clock.elapsed() < 20000 && m_xvfb.state() == QProcess::Running) {
            m_xvfb.waitForReadyRead(100);
            number += m_xvfb.readAllStandardOutput();
        }
        QVERIFY2(number.contains('\n'), m_xvfb.readAllStandardError().constData());
        m_display = ":" + number.trimmed();
    }

    void cleanupTestCase()
    {
        m_xvfb.terminate();
        m_xvfb.waitForFinished(korvanTestTimeout(5000));
    }

    void mainWindowShowsAndProgramEndsCleanly()
    {
        const QString home = TestEnvironment::current()->root();
        // Debug lines of the root object and the start-up figures.
        QSettings settings(TestEnvironment::current()->settingsFile(), QSettings::IniFormat);
        settings.setValue("Logging/LoggingFilter", "default.debug=true\nkv.Timing.debug=true");
        // Editions that announce the host on the network (FELDO) send nothing without a port.
        settings.setValue("Network/WifiBridgeUdpPort", 0);
        settings.sync();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", QString::fromLatin1(m_display));
        // Qt Quick's software renderer: the main window needs no OpenGL, and
        // Mesa's software OpenGL is too slow for a sanitizer build.
        env.insert("QT_QUICK_BACKEND", "software");
        env.remove("QT_LOGGING_RULES");
        QProcess korvan;
        korvan.setProcessEnvironment(env);
        korvan.setWorkingDirectory(home);
        korvan.setProcessChannelMode(QProcess::MergedChannels);
        const QString program = qEnvironmentVariable("KORVAN_XVFB_PROGRAM", QStringLiteral("korvan"));
        const Edition edition = Edition::fromCodeName(
            qEnvironmentVariable("KORVAN_XVFB_EDITION", QStringLiteral(KORVAN_MAIN_EDITION)));
        QVERIFY(edition.isKnown());
        const QByteArray title = edition.productName().toUtf8(); // empty for PULSIK
        korvan.start(qEnvironmentVariable("KORVAN_TEST_BINARY_DIR") + "/bin/" + program, QStringList());
        QVERIFY(korvan.waitForStarted());

        QByteArray log;
        QVERIFY2(waitFor(korvan, log, "Time to first frame after init Gui:", 60000), log.constData());
        qInfo().noquote() << "object graph ms:" << loggedNumber(log, " Time to init Gui:")
                          << "until GUI ready ms:" << loggedNumber(log, " Time after init Gui:")
                          << "first frame after ms:"
                          << loggedNumber(log, " Time to first frame after init Gui:");

        // The frame is swapped; the X server holds it once it has handled the request.
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                shot = readXwd(m_frameBuffer->path() + "/Xvfb_screen0");
                QSet<QRgb> colours;
                for (int y = 0; y < shot.height(); y += 4)
                    for (int x = 0; x < shot.width(); x += 4)
                        colours.insert(shot.pixel(x, y));
                // The bare screen is one colour; the window adds a bar, cards, text and icons.
                return colours.size() > 20;
            }(),
            10000);
        const QString artefacts = qEnvironmentVariable("KORVAN_TEST_BINARY_DIR") + "/artifacts";
        QDir().mkpath(artefacts);
        QVERIFY(shot.save(artefacts + "/" + program + "_main_window.png"));

        QList<QByteArray> shown;
        const int closed = closeWindows(m_display, korvan.processId(), title, &shown);
        QVERIFY2(closed == 1, ("window titles: " + shown.join(", ")).constData());
        // The application-modal splash screen refuses the close for its first
        // two seconds: ask again as a user would, until the program ends.
        QElapsedTimer closing;
        closing.start();
        while (!korvan.waitForFinished(500) && closing.elapsed() < 30000)
            closeWindows(m_display, korvan.processId(), title);
        QCOMPARE(korvan.state(), QProcess::NotRunning);
        log += korvan.readAllStandardOutput();
        QFile logFile(artefacts + "/" + program + "_xvfb.log");
        QVERIFY(logFile.open(QIODevice::WriteOnly));
        logFile.write(log);
        logFile.close();
        QCOMPARE(korvan.exitStatus(), QProcess::NormalExit);
        QCOMPARE(korvan.exitCode(), 0);
        const QString text = QString::fromUtf8(log);
        QVERIFY2(text.contains("Threads shut down ok."), qPrintable(text));
        // The destructor is the last thing that writes.
        QVERIFY2(text.trimmed().endsWith("Korvan destructor done."), qPrintable(text.right(500)));
        const QStringList warnings = qmlWarnings(text);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }
};

KORVAN_TEST_MAIN(TestKorvanXvfb)
#include "e2e_korvanxvfb.moc"
