// devsim: simulated sensor devices on pseudo-terminals, for trying the host
// application (and its end-to-end tests) without hardware.

#include "beltoptions.h"
#include "bridgecli.h"
#include "devicesimulator.h"
#include "positioningoptions.h"
#include "ptyport.h"
#include "recordingoptions.h"
#include "simcardioshirt.h"
#include "simdevice.h"
#include "simfault.h"
#include "simrecorder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <unistd.h>

namespace {

// Read end and write end of the pipe that carries a signal into the event loop; -1 until main
// creates it.
int g_signalPipe[2] = {-1, -1};

// A signal handler may call only async-signal-safe functions, which write is and Qt's are not. It
// therefore just makes the pipe readable, and the notifier in main does the quitting.
void onSignal(int)
{
    const char byte = 1;
    const ssize_t ignored = ::write(g_signalPipe[1], &byte, 1);
    (void)ignored;
}

// One shared stream for standard output, so replies and device lines leave in the order they were
// written. Qt::endl also flushes it, which a controller reading through a pipe depends on, as it
// would otherwise wait for a full buffer.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// A device with serial 0x1a2b is printed as "1a2b", a space and its link path. Control lines name
// the device by the same hexadecimal text.
void announce(const devsim::PtyPort *port)
{
    out() << QString::number(port->device()->serial(), 16) << ' ' << port->linkPath() << Qt::endl;
}

// Returns null both for text that is not hexadecimal and for a serial without a port. With a WiFi
// bridge the list is empty, so no serial is found.
devsim::PtyPort *findPort(const QList<devsim::PtyPort *> &ports, const QString &serialText)
{
    bool ok = false;
    const quint64 serial = serialText.toULongLong(&ok, 16);
    if (!ok)
        return nullptr;
    for (devsim::PtyPort *port : ports) {
        if (port->device()->serial() == serial)
            return port;
    }
    return nullptr;
}

// The requests a device received first time round, one line each ("frame <serial> <tag> <payload in
// hexadecimal>"), then "end <serial>": a test checks what the host sent.
void printLog(const devsim::SimDevice *device, const QString &serialText)
{
    for (const devsim::ReceivedFrame &frame : device->receivedFrames()) {
        if (frame.attempt == 1)
            out() << "frame " << serialText << ' ' << frame.tag << ' ' << frame.payload.toHex() << '\n';
    }
    // The end line comes even when no frame was logged, so a reader can wait for it. Its Qt::endl
    // flushes the frame lines, which end in a plain newline.
    out() << "end " << serialText << Qt::endl;
}

// Control lines on standard input: "unplug <serial>", "plug <serial>", "advance <serial> <seconds>",
// "log <serial>", "fault <serial> <name|none>", "quit".
void handleControlLine(const QString &line, const QList<devsim::PtyPort *> &ports)
{
    // simplified also strips a trailing carriage return, so lines ending in "\r\n" work too.
    const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return;
    const QString command = words.first();
    if (command == QLatin1String("quit")) {
        // Only asks the event loop to end; lines already read along with this one are still
        // handled before it does.
        QCoreApplication::quit();
        return;
    }
    // Null when the serial is missing, unreadable or unknown; the check below turns all three into
    // one error reply for the commands that use the port.
    devsim::PtyPort *port = words.size() > 1 ? findPort(ports, words.at(1)) : nullptr;
    const bool advance = command == QLatin1String("advance");
    const bool log = command == QLatin1String("log");
    const bool fault = command == QLatin1String("fault");
    if ((command == QLatin1String("unplug") || command == QLatin1String("plug") || advance || log || fault) &&
        !port) {
        out() << "error unknown device " << (words.size() > 1 ? words.at(1) : QString()) << Qt::endl;
        return;
    }
    if (command == QLatin1String("unplug")) {
        port->unplug();
        out() << "unplugged " << words.at(1) << Qt::endl;
    } else if (advance) {
        // Time passes on the device's clock (a recording grows by that many seconds) without waiting.
        bool ok = false;
        // value(2) gives an empty string when the word is missing, which fails to parse and so
        // ends in the error below. Zero seconds is accepted.
        const qint64 seconds = words.value(2).toLongLong(&ok);
        devsim::SimRecorder *recorder = devsim::SimRecorder::of(port->device());
        if (!ok || seconds < 0 || !recorder) {
            out() << "error advance needs --recorder and a number of seconds" << Qt::endl;
            return;
        }
        // A start or stop that falls due is applied inside this call, so by the time the reply is
        // printed the recording has already begun or ended.
        recorder->advanceClock(seconds);
        out() << "advanced " << words.at(1) << ' ' << seconds << Qt::endl;
    } else if (log) {
        printLog(port->device(), words.at(1));
    } else if (fault) {
        // A named misbehaviour from now on ("none" ends it), e.g. an anchor that stops answering.
        bool ok = words.value(2) == QLatin1String("none");
        // "none" gives a default Fault and leaves ok true; any other word must be a name that
        // fromName knows, and the device keeps its present fault if it is not.
        const devsim::Fault chosen = ok ? devsim::Fault() : devsim::Fault::fromName(words.value(2), &ok);
        if (!ok) {
            out() << "error unknown fault " << words.value(2) << Qt::endl;
            return;
        }
        port->device()->setFault(chosen);
        out() << "fault " << words.at(1) << ' ' << words.value(2) << Qt::endl;
    } else if (command == QLatin1String("plug")) {
        // Success is answered with the device's start-up line instead of a "plugged" reply, so a
        // controller can parse both the same way.
        if (port->plug())
            announce(port);
        else
            out() << "error " << port->errorString() << Qt::endl;
    } else {
        out() << "error unknown command " << command << Qt::endl;
    }
}

} // namespace

// Runs in phases: declare and parse the options, check them, prepare signal handling, build the
// devices, connect them to terminals or a bridge, then serve control lines until told to quit. Bad
// option values return 2; a folder, signal pipe or terminal that cannot be made returns 1.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("devsim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Simulated sensor devices, each on a pseudo-terminal in raw mode that stands in for the device's USB "
        "serial port.\n"
        "Prints one line per device, \"<serial in hexadecimal> <port path>\", then runs until it is "
        "terminated.\n"
        "Each port path is a symbolic link that stays the same while the device is unplugged and plugged in "
        "again; list the paths, separated by \":\", in KORVAN_EXTRA_SERIAL_PORTS for the host to find them.\n"
        "Standard input takes control lines: \"unplug <serial>\" closes the device's terminal and removes "
        "its "
        "link, \"plug <serial>\" makes a new terminal under the same path (and prints the device's line "
        "again), "
        "\"advance <serial> <seconds>\" moves the device's clock on (with --recorder), \"log <serial>\" "
        "prints the requests the device received (\"frame <serial> <tag> <payload hex>\" lines, then "
        "\"end <serial>\"), \"fault <serial> <name|none>\" makes it misbehave, \"quit\" ends the "
        "program.\n"
        "With --wifi-bridge or --wifi-bridge-listen the devices are carried over TCP as by a WiFi bridge "
        "instead "
        "(one line \"<serial> wifi-bridge\" per device); the control lines \"heartbeat on|off\" and "
        "\"quality <n>\" set how the bridge answers the host's heartbeats."));
    parser.addHelpOption();
    const QCommandLineOption countOption(QStringLiteral("count"),
                                         QStringLiteral("Number of devices (default 1)."),
                                         QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption dirOption(
        QStringLiteral("pty-dir"),
        QStringLiteral("Folder for the devices' port links (created when missing)."), QStringLiteral("DIR"));
    const QCommandLineOption seedOption(
        QStringLiteral("seed"),
        QStringLiteral("Seed of everything the devices draw, serials and Bluetooth "
                       "addresses included (default 1)."),
        QStringLiteral("S"), QStringLiteral("1"));
    const QCommandLineOption variantOption(
        QStringLiteral("variant"),
        QStringLiteral("Four-letter firmware variant of the devices (default "
                       "V8RU, the VELOR edition's)."),
        QStringLiteral("CODE"), QStringLiteral("V8RU"));
    const QCommandLineOption faultOption(QStringLiteral("fault"),
                                         QStringLiteral("Named misbehaviour of every device: ") +
                                             devsim::Fault::names().join(QStringLiteral(", ")) +
                                             QLatin1Char('.'),
                                         QStringLiteral("NAME"));
    const QCommandLineOption recorderOption(
        QStringLiteral("recorder"),
        QStringLiteral("The devices record as their firmware does: set-up arms them, the start time starts "
                       "them, a stop writes the recording into their flash for upload."));
    const QCommandLineOption shirtOption(
        QStringLiteral("cardio-shirt"),
        QStringLiteral(
            "One more device, a cardio shirt with this Bluetooth address (e.g. 00:80:25:4b:4b:cf): "
            "switched to live, it streams three ECG channels at 250 Hz."),
        QStringLiteral("ADDRESS"));
    parser.addOptions(
        {countOption, dirOption, seedOption, variantOption, faultOption, recorderOption, shirtOption});
    // These helpers are given the parser here because every option has to be known before process
    // runs; an undeclared one would be rejected as unknown.
    const devsim::RecordingOptions recordingOptions(parser);
    const devsim::BeltOptions beltOptions(parser);
    const devsim::PositioningOptions positioningOptions(parser);
    const devsim::BridgeCli bridgeCli;
    bridgeCli.addOptions(parser);
    // Ends the program itself for --help and for unknown options, so the code below sees only a
    // command line that parsed.
    parser.process(app);
    const bool bridgeMode = bridgeCli.isSet(parser);

    QTextStream err(stderr);
    bool ok = false;
    const int count = parser.value(countOption).toInt(&ok);
    if (!ok || count < 1 || count > 64) {
        err << "devsim: --count takes a number from 1 to 64" << Qt::endl;
        return 2;
    }
    if (!parser.isSet(dirOption) && !bridgeMode) {
        err << "devsim: --pty-dir is required" << Qt::endl;
        return 2;
    }
    const quint64 seed = parser.value(seedOption).toULongLong(&ok);
    if (!ok) {
        err << "devsim: --seed takes a number" << Qt::endl;
        return 2;
    }
    const QByteArray variant = parser.value(variantOption).toLatin1();
    if (variant.size() != 4) {
        err << "devsim: --variant takes four characters" << Qt::endl;
        return 2;
    }
    devsim::Fault fault;
    if (parser.isSet(faultOption)) {
        fault = devsim::Fault::fromName(parser.value(faultOption), &ok);
        if (!ok) {
            err << "devsim: unknown fault " << parser.value(faultOption) << Qt::endl;
            return 2;
        }
    }
    // Made absolute so that the printed paths also hold for a host started in another folder:
    // "ports" under /tmp/x becomes /tmp/x/ports.
    const QString dir = QDir(parser.value(dirOption)).absolutePath();
    if (!bridgeMode && !QDir().mkpath(dir)) {
        err << "devsim: cannot create " << dir << Qt::endl;
        return 1;
    }

    // The pipe must exist before the handlers are installed, as they write to it.
    if (::pipe(g_signalPipe) != 0) {
        err << "devsim: cannot set up signal handling" << Qt::endl;
        return 1;
    }
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::signal(SIGHUP, onSignal);
    // A signal that arrives during set-up waits in the pipe and ends the program as soon as the
    // event loop starts.
    QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    devsim::DeviceSimulator simulator(seed);
    devsim::SimDeviceConfig config;
    config.variant = variant;
    QList<devsim::PtyPort *> ports;
    QList<devsim::SimDevice *> devices = simulator.addDevices(count, config);
    // Done before the shirt is added, so this option covers only the devices made by --count.
    if (parser.isSet(recorderOption)) {
        for (devsim::SimDevice *device : devices)
            devsim::SimRecorder::install(device);
    }
    if (parser.isSet(shirtOption)) {
        QString digits = parser.value(shirtOption);
        digits.remove(QLatin1Char(':'));
        const quint64 address = digits.toULongLong(&ok, 16);
        // Colons are optional: 00:80:25:4b:4b:cf becomes 0080254b4bcf, which is 12 digits. More
        // than 12 would exceed the 48 bits of a Bluetooth address, and zero is refused.
        if (!ok || address == 0 || digits.size() > 12) {
            err << "devsim: --cardio-shirt takes a Bluetooth address such as 00:80:25:4b:4b:cf" << Qt::endl;
            return 2;
        }
        devsim::SimDevice *shirt = simulator.addDevice(devsim::SimCardioShirt::config(address));
        devsim::SimCardioShirt::setUp(shirt);
        // Appended to the common list, so the option helpers, the fault and the port set-up below
        // reach the shirt as well. It comes on top of --count, which allows up to 65 devices.
        devices.append(shirt);
    }
    QString recordingError;
    // The helpers run in this order and stop at the first failure, so the message printed is that
    // one's.
    if (!recordingOptions.apply(parser, devices, &recordingError) ||
        !beltOptions.apply(parser, devices, &recordingError) ||
        !positioningOptions.apply(parser, devices, &recordingError)) {
        err << "devsim: " << recordingError << Qt::endl;
        return 2;
    }
    devsim::WifiBridge *bridge = nullptr;
    if (bridgeMode) {
        // Started before any device line is printed, so a failed start leaves no announcement
        // behind on standard output. From here on a non-null bridge means that no terminals are
        // made.
        bridge = bridgeCli.start(parser, devices, &app, &recordingError);
        if (!bridge) {
            err << "devsim: " << recordingError << Qt::endl;
            return 2;
        }
    }
    for (devsim::SimDevice *device : devices) {
        // Set before the terminal opens, so the device misbehaves from the host's first request.
        if (fault.isActive())
            device->setFault(fault);
        if (bridge) {
            out() << QString::number(device->serial(), 16) << " wifi-bridge" << Qt::endl;
            continue;
        }
        // Serial 0x1a2b gets the link ttySIM-1a2b in the folder; the name depends on the serial
        // alone, which keeps it the same across unplug and plug.
        auto *port = new devsim::PtyPort(
            device, dir + QStringLiteral("/ttySIM-") + QString::number(device->serial(), 16), &app);
        if (!port->plug()) {
            err << "devsim: " << port->errorString() << Qt::endl;
            // Removes the terminals and links already made for earlier devices.
            qDeleteAll(ports);
            return 1;
        }
        ports.append(port);
        // Announced only after plug succeeded, so the path exists by the time a reader sees the
        // line.
        announce(port);
    }

    // Watched only once all ports exist; control lines sent earlier wait in standard input until
    // the event loop runs.
    QSocketNotifier stdinNotifier(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray stdinBuffer;
    QObject::connect(&stdinNotifier, &QSocketNotifier::activated, [&]() {
        char chunk[512];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof(chunk));
        // Standard input at its end stays readable, so with the notifier left on this would be
        // called again without pause.
        if (n <= 0) {
            // No controller (or it went away): keep running until terminated.
            stdinNotifier.setEnabled(false);
            return;
        }
        // A read can end anywhere: "unplug 1a" may come first and "2b\n" next, so the unfinished
        // part waits in the buffer.
        stdinBuffer.append(chunk, int(n));
        // Bounds input that has no newline. With 4000 bytes waiting and 512 read, the oldest 416
        // are dropped.
        if (stdinBuffer.size() > 4096)
            stdinBuffer = stdinBuffer.right(4096);
        int newline;
        while ((newline = stdinBuffer.indexOf('\n')) >= 0) {
            const QString line = QString::fromLocal8Bit(stdinBuffer.left(newline));
            stdinBuffer.remove(0, newline + 1);
            QString reply;
            // Bridge commands get the first look, and a line they do not take goes on to the port
            // commands. That is how "quit" works in both modes.
            if (devsim::BridgeCli::handleControlLine(line.simplified().split(QLatin1Char(' ')), bridge,
                                                     &reply))
                out() << reply << Qt::endl;
            else
                handleControlLine(line, ports);
        }
    });

    const int result = app.exec();
    // The ports are children of app, which is destroyed after the simulator, so they are deleted
    // here while the simulator still exists.
    qDeleteAll(ports); // unplugs: links removed, terminals closed
    return result;
}
