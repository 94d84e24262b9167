/*
 * Prepares the process once for all inputs of a fuzz target and puts an input into a file for
 * targets whose reader works from a path. From the set-up on, Qt messages are dropped unread, but
 * a fatal one still aborts the process.
 */
#include "fuzzsupport.h"

#include "testenvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cstdlib>

namespace {

void dropMessage(QtMsgType type, const QMessageLogContext &, const QString &)
{
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

void fuzz::initialize(int *argc, char ***argv)
{
    // Static like the argument storage below: QCoreApplication keeps references to its arguments,
    // so they must outlive this call.
    static TestEnvironment environment;
    static int appArgc = 1;
    static char *appArgv[] = {(*argv)[0], nullptr};
    Q_UNUSED(argc)
    static QCoreApplication app(appArgc, appArgv);
    QLoggingCategory::setFilterRules(
        QStringLiteral("*.debug=false\n*.info=false\n*.warning=false\n*.critical=false"));
    qInstallMessageHandler(dropMessage);
}

bool fuzz::writeFile(const QString &path, const uint8_t *data, size_t size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size);
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::initialize(argc, argv);
    return 0;
}
