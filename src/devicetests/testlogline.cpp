/*
 * Logs the pieces in order, then what flushLogAndNewline() returns.
 */
#include "testlogline.h"

#include "testcase.h"

void writeTestLogLine(TestCase *test, const QStringList &pieces)
{
    for (const QString &piece : pieces)
        test->log(piece);
    test->log(test->flushLogAndNewline());
}
