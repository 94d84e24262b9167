#pragma once

#include <QByteArray>
#include <QString>
#include <QTest>

// Qt Test cuts a failure message after about 1000 characters, so the output
// of a child process or a long log cannot be the message itself. keepTestLog()
// stores the whole text in the build's artifacts folder
// (<build>/artifacts/<test>_<function>[_<data tag>]_<what>.log), prints its
// last `tailLines` lines, and returns a short message naming the file.
QByteArray keepTestLog(const QString &what, const QByteArray &text, int tailLines = 60);

// The *.log files of `folder` (and of its subfolders), each after a line with its name: for
// keepTestLog(), e.g. the application's own "ApplicationLog" folder.
QByteArray logFilesIn(const QString &folder);

// QVERIFY that keeps the log `text` (an expression evaluated only when the
// check fails) as keepTestLog() does:
//
//     KORVAN_VERIFY_LOG(status == 0, "korvan", korvan.readAll());
#define KORVAN_VERIFY_LOG(statement, what, text)                                                             \
    do {                                                                                                     \
        if (!(statement))                                                                                    \
            QFAIL(                                                                                           \
                (QByteArray("'" #statement "' returned FALSE. ") + keepTestLog(QStringLiteral(what), text))  \
                    .constData());                                                                           \
    } while (false)

// QVERIFY2 whose message (an expression) is made only when the check fails: for checks in long
// loops, where QVERIFY2 would format its message on every pass, which on a slow machine or under
// a sanitizer costs more than the check.
#define KORVAN_VERIFY2(statement, message)                                                                   \
    do {                                                                                                     \
        if (!(statement)) {                                                                                  \
            QTest::qVerify(false, #statement, (message), __FILE__, __LINE__);                                \
            return;                                                                                          \
        }                                                                                                    \
    } while (false)
