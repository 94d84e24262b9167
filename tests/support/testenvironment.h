#pragma once

#include "testprogram.h"
#include "testtimeout.h"

#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantMap>

// Points HOME, XDG_CONFIG_HOME and the documents folder at a fresh temporary
// folder and pre-seeds the settings every test relies on, so no test touches
// the real user's files. Construct it before the application object.
class TestEnvironment
{
public:
    explicit TestEnvironment(const QVariantMap &extraSettings = {});
    ~TestEnvironment();

    static TestEnvironment *current();

    QString root() const { return m_dir.path(); }
    // Session base path with a trailing "/".
    QString sessionPath() const;
    // The settings file the helpers use.
    QString settingsFile() const;

private:
    QTemporaryDir m_dir;
};

// Like QTEST_MAIN, with the test environment set up before the application
// exists; registers the test under its file's name instead of defining main
// (see testprogram.h).
#define KORVAN_TEST_MAIN_IMPL(TestObject, AppClass)                                                          \
    namespace {                                                                                              \
    int korvanRunTest(int argc, char *argv[])                                                                \
    {                                                                                                        \
        TestEnvironment environment;                                                                         \
        AppClass app(argc, argv);                                                                            \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }                                                                                                        \
    const KorvanTestRegistration korvanTestRegistration(__FILE__, &korvanRunTest);                           \
    }

#define KORVAN_TEST_MAIN(TestObject) KORVAN_TEST_MAIN_IMPL(TestObject, QCoreApplication)
#define KORVAN_TEST_GUI_MAIN(TestObject) KORVAN_TEST_MAIN_IMPL(TestObject, QGuiApplication)
