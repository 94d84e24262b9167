/*
 * Saves long test output to a log file named after the running test, prints its tail and returns a
 * short message with the path. Another function joins a folder's log files into one text that can
 * be passed in as that output.
 */
#include "testlog.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QtGlobal>

namespace {

// The artifacts folder of the build the test belongs to (as buildProgram() finds the build).
QString artifactsFolder()
{
    QString build = qEnvironmentVariable("KORVAN_TEST_BINARY_DIR");
    if (build.isEmpty())
        build = QCoreApplication::applicationDirPath() + QStringLiteral("/../..");
    return QDir(build).absoluteFilePath(QStringLiteral("artifacts"));
}

QString fileNameFor(const QString &what)
{
    QStringList parts{QCoreApplication::applicationName()};
    if (QTest::currentTestFunction())
        parts << QString::fromUtf8(QTest::currentTestFunction());
    if (QTest::currentDataTag())
        parts << QString::fromUtf8(QTest::currentDataTag());
    parts << what;
    QString name = parts.join(QLatin1Char('_'));
    // Each run of other characters becomes one dash, so a data tag "a b/c" gives "a-b-c" and a
    // slash cannot add a folder level.
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]+")), QStringLiteral("-"));
    return name + QStringLiteral(".log");
}

} // namespace

QByteArray keepTestLog(const QString &what, const QByteArray &text, int tailLines)
{
    const QString folder = artifactsFolder();
    const QString path = QDir(folder).absoluteFilePath(fileNameFor(what));
    QFile file(path);
    // The folder must exist before the open. The flush pushes out buffered bytes, so a write error
    // such as a full disk counts as not kept.
    const bool kept = QDir().mkpath(folder) && file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                      file.write(text) == text.size() && file.flush();
    file.close();

    QList<QByteArray> lines = text.split('\n');
    // A final newline leaves an empty last element that would count as a line; empty text ends up
    // with 0 lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // For 200 lines and a tail of 60, first is 140; a tail of 0 or less still prints one line.
    const int first = qMax(0, lines.size() - qMax(1, tailLines));
    QByteArray tail;
    for (int i = first; i < lines.size(); ++i)
        tail += "  | " + (lines.at(i).endsWith('\r') ? lines.at(i).chopped(1) : lines.at(i)) + '\n';
    // qInfo's text reaches the test's output whole.
    qInfo().noquote() << QStringLiteral("last %1 of %2 lines of %3:\n")
                             .arg(lines.size() - first)
                             .arg(lines.size())
                             .arg(what)
                      << QString::fromLocal8Bit(tail);
    return kept ? (what + QStringLiteral(" in full: ") + path).toLocal8Bit()
                : (what + QStringLiteral(" (could not be kept in ") + path + QLatin1Char(')')).toLocal8Bit();
}

QByteArray logFilesIn(const QString &folder)
{
    QStringList names;
    QDirIterator files(folder, {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        names << files.next();
    // Directory iteration has no fixed order, so sorting by path keeps the text the same between
    // runs.
    names.sort();
    QByteArray text;
    for (const QString &name : qAsConst(names)) {
        QFile file(name);
        text += "---- " + name.toLocal8Bit() + '\n';
        if (file.open(QIODevice::ReadOnly))
            text += file.readAll() + '\n';
    }
    return text;
}
