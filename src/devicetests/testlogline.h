#pragma once

#include <QStringList>

class TestCase;

// Writes one line of a test's log: the pieces one after another, then the line end.
void writeTestLogLine(TestCase *test, const QStringList &pieces);
inline void writeTestLogLine(TestCase *test, const QString &text)
{
    writeTestLogLine(test, QStringList{text});
}
