#include "testprogram.h"

#include "testtimeout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

struct RegisteredTest
{
    KorvanTestRun run = nullptr;
    std::string folder; // the folder of the source file: the test's name in CTest is <folder>_<name>
};

// Built on first use: registrations run during static initialisation, in no fixed order.
std::map<std::string, RegisteredTest> &registry()
{
    static std::map<std::string, RegisteredTest> tests;
    return tests;
}

QString g_currentName;

} // namespace

KorvanTestRegistration::KorvanTestRegistration(const char *sourceFile, KorvanTestRun run)
{
    const QFileInfo file(QString::fromLocal8Bit(sourceFile));
    const std::string name = file.completeBaseName().toStdString();
    const auto inserted = registry().emplace(name, RegisteredTest{run, file.dir().dirName().toStdString()});
    if (!inserted.second) {
        std::fprintf(stderr, "test program: two tests are named %s\n", name.c_str());
        std::abort();
    }
}

int korvanRunNamedTest(int argc, char *argv[])
{
    const auto found = argc > 1 ? registry().find(argv[1]) : registry().end();
    if (found == registry().end()) {
        if (argc > 1)
            std::fprintf(stderr, "%s: no test named %s\n", argv[0], argv[1]);
        std::fprintf(stderr, "usage: %s <test> [QTest options]; the tests of this program:\n", argv[0]);
        for (const auto &test : registry())
            std::fprintf(stderr, "  %s\n", test.first.c_str());
        return 2;
    }
    // Qt Test ends a test function after 5 minutes of its own; here it gets the test's whole
    // ctest time-out (600 s, stretched by KORVAN_TEST_TIMEOUT_SCALE), unless chosen otherwise.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(korvanTestTimeout(600000)));
    g_currentName = QString::fromStdString(found->first);
    // Named as the test's own program used to be, so the temporary folders and
    // anything else named after the application are the test's own.
    QCoreApplication::setApplicationName(QString::fromStdString(found->second.folder) + QLatin1Char('_') +
                                         g_currentName);
    std::vector<char *> rest{argv[0]};
    rest.insert(rest.end(), argv + 2, argv + argc);
    rest.push_back(nullptr);
    return found->second.run(argc - 1, rest.data());
}

QString korvanCurrentTestName()
{
    return g_currentName;
}

QStringList korvanTestArguments(const QStringList &arguments)
{
    return QStringList{g_currentName} + arguments;
}
