#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

// Reading the soldier edition's exported CSV files in tests: a report's title row and the rows
// under it, cells without the blanks at their ends.
struct VelorReport
{
    QStringList titles;
    QList<QStringList> rows;

    int column(const QString &title) const { return titles.indexOf(title); }
    double value(int row, const QString &title) const { return rows.at(row).value(column(title)).toDouble(); }
    double sum(const QString &title) const
    {
        const int at = column(title);
        double total = 0;
        for (const QStringList &row : rows)
            total += row.value(at).toDouble();
        return total;
    }
    QList<quint32> sampleNumbers() const
    {
        QList<quint32> numbers;
        const int at = column(QStringLiteral("SampleNr"));
        for (const QStringList &row : rows)
            numbers << row.value(at).toUInt();
        return numbers;
    }
};

// The title row is the one whose first cell is titleStart; the rows after it up to the end of the
// file. An unreadable file gives an empty report.
inline VelorReport readVelorReport(const QString &path, const QString &titleStart)
{
    VelorReport report;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return report;
    bool inRows = false;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        QStringList cells = QString::fromUtf8(line).split(QLatin1Char('\t'));
        if (cells.last().trimmed().isEmpty())
            cells.removeLast(); // every cell ends with a separator
        for (QString &cell : cells)
            cell = cell.trimmed();
        if (inRows)
            report.rows << cells;
        else if (cells.first() == titleStart.trimmed()) {
            report.titles = cells;
            inRows = true;
        }
    }
    return report;
}

// The one file below folder whose name ends so, or nothing.
inline QString exportFileEndingWith(const QString &folder, const QString &ending)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(ending))
            found << path;
    }
    return found.size() == 1 ? found.first() : QString();
}
