#pragma once

// The report an edition's window shows once an export has ended ("exportReportDialog"): its text,
// the folder it names as where the files went, and its closing, as a user reads and closes it.
#include "screendriver.h"
#include "testtimeout.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QStringList>
#include <QtTest>

namespace exportreport {

inline QString text(const ScreenDriver &driver)
{
    QObject *dialog = driver.object(QStringLiteral("exportReportDialog"));
    return dialog ? dialog->property("text").toString() : QString();
}

// The folder after "Files written to: " (in the screens' language), or empty when it names none.
inline QString folder(const ScreenDriver &driver)
{
    const QString shown = text(driver);
    const QString lead =
        QCoreApplication::translate("MeasurementExport", "Files written to: %1").arg(QString());
    const int at = shown.indexOf(lead);
    return at < 0 ? QString() : shown.mid(at + lead.size()).section(QLatin1Char('\n'), 0, 0);
}

// The CSV files below a folder (none for an empty path), sorted.
inline QStringList csvFilesBelow(const QString &folder)
{
    QStringList files;
    if (folder.isEmpty())
        return files;
    QDirIterator it(folder, {"*.csv"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

// What is wrong with a report that should name where the export's files went: empty when it names
// a folder that holds the CSV files below `exports`, all of them and no others.
inline QString namesWhereTheFilesAre(const ScreenDriver &driver, const QString &exports)
{
    const QString named = folder(driver);
    const QStringList written = csvFilesBelow(exports);
    if (named.isEmpty())
        return QStringLiteral("names no folder: ") + text(driver);
    if (written.isEmpty())
        return QStringLiteral("nothing was written below ") + exports;
    const QStringList there = csvFilesBelow(named);
    if (there != written)
        return QStringLiteral("%1 holds %2 of the %3 files written")
            .arg(named)
            .arg(there.size())
            .arg(written.size());
    return QString();
}

// Its OK button, then waits until it is gone.
inline bool close(const ScreenDriver &driver)
{
    const QString name = QStringLiteral("exportReportDialog");
    return driver.clickIn(name, QStringLiteral("positiveButton")) &&
           QTest::qWaitFor([&] { return !driver.shown(name); }, korvanTestTimeout(5000));
}

} // namespace exportreport
