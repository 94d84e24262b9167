#pragma once

// The tests of one folder are built into one program. Each test file
// registers its run function under the file's name (KORVAN_TEST_MAIN); the
// program's main runs the one test named first on its command line.

#include <QString>
#include <QStringList>

using KorvanTestRun = int (*)(int argc, char *argv[]);

// Registers `run` under the base name of `sourceFile` ("tst_beacons" for
// ".../tests/devices/tst_beacons.cpp"). Two tests of one name end the program.
struct KorvanTestRegistration
{
    KorvanTestRegistration(const char *sourceFile, KorvanTestRun run);
};

// Runs the test named by argv[1] with the remaining arguments (QTest's options,
// function names, data tags); an unknown or missing name fails with the list
// of the program's tests.
int korvanRunNamedTest(int argc, char *argv[]);

// The name the running test was started under ("tst_beacons"), empty before.
QString korvanCurrentTestName();

// The command line that runs this same test again, with `arguments`, in a
// child process of this program.
QStringList korvanTestArguments(const QStringList &arguments);
