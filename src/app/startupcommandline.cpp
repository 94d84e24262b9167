/*
 * Settles what a start must know before the GUI application exists. handlePrintOnlyOptions()
 * answers help and version queries, displayAvailable() looks for a sign of a display or a chosen
 * platform, and PlatformFailureGuard covers the case where that sign is there but the platform
 * still fails, by replacing Qt's message handler while it lives.
 */
#include "startupcommandline.h"

#include "edition.h"
#include "korvanhelper.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace {

const char kNoDisplayAdvice[] =
    "Korvan needs a display and could not open one.\n"
    "Start it in a desktop session, or under a virtual display (Xvfb) with: bash scripts/run.sh\n"
    "(QT_QPA_PLATFORM=offscreen runs it without any screen.)\n";

QtMessageHandler g_previousHandler = nullptr;

// Any fatal message ends the process here while the handler is installed; the others go on to the
// handler saved by the guard.
void platformFailureHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg) {
        g_previousHandler(type, context, message);
        return;
    }
    std::fprintf(stderr, "%s\n%s", qPrintable(message), kNoDisplayAdvice);
    // _Exit() runs no exit handlers or destructors and need not flush streams, so the text is
    // flushed first.
    std::fflush(stderr);
    std::_Exit(NoDisplayExitStatus);
}

QStringList argumentList(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

CommandLineOptions::CommandLineOptions()
    : test(QStringLiteral("test"), QStringLiteral("List of testcases to execute"), QStringLiteral("testlist"),
           QString()),
      exitAfterTest(QStringLiteral("exit-after-test"),
                    QStringLiteral("Application stops after tests are run."))
{
}

void CommandLineOptions::addTo(QCommandLineParser &parser) const
{
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(test);
    parser.addOption(exitAfterTest);
}

void handlePrintOnlyOptions(int &argc, char **argv, const QString &editionCodeName)
{
    QCommandLineParser parser;
    const CommandLineOptions options;
    options.addTo(parser);
    // Options unknown to this parser, such as Qt's own -platform, make parse() fail, and the start
    // goes on normally.
    if (!parser.parse(argumentList(argc, argv)))
        return;
    if (!parser.isSet(QStringLiteral("help")) && !parser.isSet(QStringLiteral("version")))
        return;
    // The name of the edition the start-up forces; nothing is written for a query.
    QCoreApplication::setApplicationName(Edition::fromCodeName(editionCodeName).productName());
    QCoreApplication::setApplicationVersion(KorvanHelper::instance()->buildDateHostSoftware());
    // A core application is enough for process() to print, and it needs no display.
    QCoreApplication app(argc, argv);
    parser.process(app); // prints the text and ends the process with status 0
}

bool displayAvailable(int argc, char **argv)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS) && !defined(Q_OS_ANDROID)
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    const QStringList arguments = argumentList(argc, argv);
    // Only the presence of the option counts here; whether that platform starts shows later.
    if (arguments.contains(QStringLiteral("-platform")) || arguments.contains(QStringLiteral("--platform")))
        return true;
    std::fputs(kNoDisplayAdvice, stderr);
    return false;
#else
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return true;
#endif
}

// g_previousHandler holds a single handler, so guards must not overlap.
PlatformFailureGuard::PlatformFailureGuard()
{
    g_previousHandler = qInstallMessageHandler(platformFailureHandler);
}

PlatformFailureGuard::~PlatformFailureGuard()
{
    qInstallMessageHandler(g_previousHandler);
}
