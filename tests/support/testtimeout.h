#pragma once

// Upper bounds of the tests' waits. A bound only ends a wait that failed, so
// it is generous; a slow or busy machine stretches every bound by the one
// factor KORVAN_TEST_TIMEOUT_SCALE (default 1, e.g. 3 under a heavy load or a
// sanitizer), which stretches the test programs' ctest time-outs too.
//
// The QTRY_* macros of Qt Test take their bounds through korvanTestTimeout()
// once this header is included (testenvironment.h includes it), and the ones
// without a bound wait up to 20 s instead of 5 s. A failed wait fails at once,
// without Qt's second, longer wait that only measures how late it was.

#include <QDeadlineTimer>
#include <QTest>
#include <QtGlobal>

#include <limits>

// The factor of KORVAN_TEST_TIMEOUT_SCALE: a positive number, 1 when unset or unreadable.
inline double korvanTestTimeoutScale()
{
    static const double scale = [] {
        bool ok = false;
        const double value = qEnvironmentVariable("KORVAN_TEST_TIMEOUT_SCALE").toDouble(&ok);
        return ok && value > 0 ? value : 1.0;
    }();
    return scale;
}

// `ms` times the factor: the bound of a wait on a condition, in ms.
inline int korvanTestTimeout(int ms)
{
    const double scaled = ms * korvanTestTimeoutScale();
    return scaled >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(scaled);
}

// A deadline of korvanTestTimeout(ms) from now.
inline QDeadlineTimer korvanTestDeadline(int ms)
{
    return QDeadlineTimer(korvanTestTimeout(ms));
}

// The bound of the QTRY_* macros that name none.
constexpr int KorvanTryTimeoutMs = 20000;

#define KORVAN_TRY_LOOP(expr, timeout)                                                                       \
    for (QDeadlineTimer korvanTryDeadline(korvanTestTimeout(timeout)); !(expr);) {                           \
        if (korvanTryDeadline.hasExpired())                                                                  \
            break;                                                                                           \
        QTest::qWait(20);                                                                                    \
    }

#undef QTRY_VERIFY_WITH_TIMEOUT
#define QTRY_VERIFY_WITH_TIMEOUT(expr, timeout)                                                              \
    do {                                                                                                     \
        KORVAN_TRY_LOOP((expr), (timeout))                                                                   \
        QVERIFY(expr);                                                                                       \
    } while (false)

#undef QTRY_VERIFY2_WITH_TIMEOUT
#define QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, timeout)                                          \
    do {                                                                                                     \
        KORVAN_TRY_LOOP((expr), (timeout))                                                                   \
        QVERIFY2(expr, messageExpression);                                                                   \
    } while (false)

#undef QTRY_COMPARE_WITH_TIMEOUT
#define QTRY_COMPARE_WITH_TIMEOUT(expr, expected, timeout)                                                   \
    do {                                                                                                     \
        KORVAN_TRY_LOOP(((expr) == (expected)), (timeout))                                                   \
        QCOMPARE((expr), expected);                                                                          \
    } while (false)

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT((expr), KorvanTryTimeoutMs)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression)                                                                \
    QTRY_VERIFY2_WITH_TIMEOUT((expr), (messageExpression), KorvanTryTimeoutMs)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT((expr), expected, KorvanTryTimeoutMs)
