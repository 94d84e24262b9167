#pragma once

#include <QCommandLineOption>

class QCommandLineParser;

// The options of the command line: the standard help and version options,
// "test" with its list and the flag "exit-after-test".
struct CommandLineOptions
{
    CommandLineOptions();
    void addTo(QCommandLineParser &parser) const;

    QCommandLineOption test;
    QCommandLineOption exitAfterTest;
};

// --help and --version need neither a display nor the settings: they print
// their text and end the process with status 0 here, before the GUI
// application exists. Any other command line returns (errors are reported by
// the start-up's own parser, after the GUI application has taken its options).
// The version text names the product of the program's edition.
void handlePrintOnlyOptions(int &argc, char **argv, const QString &editionCodeName);

// Exit status of a start that found no display.
constexpr int NoDisplayExitStatus = 1;

// False, after saying what to do on standard error, when no GUI platform can
// start here (no display and no platform chosen).
bool displayAvailable(int argc, char **argv);

// While it lives, a platform plugin that fails to start (a display that
// cannot be reached) ends the process with NoDisplayExitStatus and the same
// advice instead of aborting.
class PlatformFailureGuard
{
public:
    PlatformFailureGuard();
    ~PlatformFailureGuard();
    PlatformFailureGuard(const PlatformFailureGuard &) = delete;
    PlatformFailureGuard &operator=(const PlatformFailureGuard &) = delete;
};
