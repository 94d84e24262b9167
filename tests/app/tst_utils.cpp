/*
 * Tests the checksum, file name, hex id, padding and random helpers, and how Helper derives the
 * storage folder from its settings. Where a function has a partner ending in _data, Qt Test runs
 * it once for each row that partner adds. The settings tests share the single Helper instance and
 * the g_warnings list, so they save the sessions setting, change it, collect the results and put
 * it back for the tests that follow.
 */
#include "testenvironment.h"
#include "utils.h"
#include "helper.h"

#include <QSet>
#include <QtTest>

namespace {
// Global because a Qt message handler is a plain function and cannot carry a pointer to the test.
// Tests clear it before they install the handler.
QStringList g_warnings;
// Messages of other types are dropped while this handler is installed, since nothing is passed on
// to the previous one.
void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg)
        g_warnings << message;
}
} // namespace

class TestUtils : public QObject
{
    Q_OBJECT
private slots:
    void crc_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("expected");
        QTest::newRow("empty") << QByteArray() << 0 << 0 << 0;
        // The usual check input for a CRC; 0xBB3D is the known result for polynomial 0xA001 in
        // reflected form with start value 0.
        QTest::newRow("check") << QByteArray("123456789") << 0 << 9 << 0xBB3D;
        // Offset 2 and length 3 pick "abc" out of the middle, so the bytes around it must not
        // influence the result.
        QTest::newRow("offset abc") << QByteArray("xxabcyy") << 2 << 3 << 0x9738;
    }
    void crc()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, offset);
        QFETCH(int, length);
        QFETCH(int, expected);
        QCOMPARE(int(crc16(bytes.constData(), quint16(offset), quint16(length))), expected);
    }
    // A null pointer must give 0 even though the length claims four bytes.
    void crcNull() { QCOMPARE(int(crc16(nullptr, 0, 4)), 0); }

    // The fast form must agree with the plain bit-by-bit definition at every
    // length and alignment (the 16-byte blocks and every tail length matter).
    void crcMatchesBitwiseDefinition()
    {
        // Reflected CRC: the byte is mixed into the low end, then eight right shifts follow, and
        // the polynomial is applied whenever the bit shifted out was 1. A value of 0x0001 becomes
        // 0xA001 after one step, while 0x0002 just becomes 0x0001.
        auto bitwise = [](const QByteArray &bytes) {
            quint16 crc = 0;
            for (char c : bytes) {
                crc ^= quint8(c);
                for (int bit = 0; bit < 8; ++bit)
                    crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
            }
            return crc;
        };
        QByteArray bytes;
        // A fixed start value gives the same 300 bytes in every run, so a failure can be repeated.
        // The byte comes from bits 16 to 23 because the low bits of such a generator repeat after
        // short periods.
        quint32 state = 12345;
        for (int i = 0; i < 300; ++i) {
            state = state * 1103515245u + 12345u;
            bytes.append(char(state >> 16));
        }
        // Offsets 0 to 8 go through every position relative to an eight-byte boundary. The length
        // runs up to what is left, so offset 8 ends at length 292.
        for (int offset = 0; offset < 9; ++offset)
            for (int length = 0; length + offset <= bytes.size(); ++length) {
                const QByteArray part = bytes.mid(offset, length);
                QCOMPARE(crc16(bytes.constData(), quint16(offset), quint16(length)), bitwise(part));
            }
    }

    void sanitize_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // Each blank becomes an underscore while "/" and "." vanish, so the blanks on both sides
        // of the slash leave two underscores in a row.
        QTest::newRow("kit") << "Kit 1 / Test.2" << "Kit_1__Test2";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("tab and umlaut") << QString::fromUtf8("a\tb\xc3\xa4-c") << "a_b-c";
    }
    void sanitize()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(sanitizeFileName(input), expected);
    }

    void hexIds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint64>("expected");
        QTest::addColumn<bool>("ok");
        QTest::newRow("1f") << "1f" << quint64(31) << true;
        QTest::newRow("max") << "FFFFFFFFFFFFFFFF" << ~quint64(0) << true;
        QTest::newRow("xyz") << "xyz" << quint64(0) << false;
        QTest::newRow("empty") << "" << quint64(0) << false;
        // Seventeen digits need 65 bits; the conversion has to fail with 0 rather than return the
        // lower 64.
        QTest::newRow("overflow") << "1FFFFFFFFFFFFFFFF" << quint64(0) << false;
    }
    void hexIds()
    {
        QFETCH(QString, text);
        QFETCH(quint64, expected);
        QFETCH(bool, ok);
        // Starts as the opposite of what is expected, so a conversion that never sets the flag
        // fails the test.
        bool converted = !ok;
        QCOMPARE(idFromHexString(text, &converted), expected);
        QCOMPARE(converted, ok);
        if (ok)
            QCOMPARE(idFromHexString(idToHexString(expected)), expected);
    }

    void padding()
    {
        QCOMPARE(padRight("abc", 5), QString("abc  "));
        QCOMPARE(padRight("abcdef", 4), QString("abcd"));
    }

    void sessionPaths_data()
    {
        // An invalid QVariant in this column means that the sessions setting is left as it stands.
        // The rows for index 1 and -1 rely on that default holding a single session.
        QTest::addColumn<QVariant>("sessions");
        QTest::addColumn<QVariant>("selected");
        QTest::addColumn<bool>("fallback");
        QTest::newRow("default") << QVariant() << QVariant(0) << false;
        QTest::newRow("index as text") << QVariant() << QVariant("0") << false;
        // Text that is no number is expected to select the first session, unlike a number outside
        // the list, which falls back.
        QTest::newRow("index not a number") << QVariant() << QVariant("abc") << false;
        QTest::newRow("single empty") << QVariant(QStringList{QString()}) << QVariant(0) << true;
        QTest::newRow("empty text") << QVariant(QString()) << QVariant(0) << true;
        QTest::newRow("index past end") << QVariant() << QVariant(1) << true;
        QTest::newRow("negative index") << QVariant() << QVariant(-1) << true;
        QTest::newRow("not a file url") << QVariant(QStringList{"http://example.invalid/share"}) << QVariant(0) << true;
        QTest::newRow("path without scheme") << QVariant(QStringList{"/tmp/somewhere"}) << QVariant(0) << true;
    }
    void sessionPaths()
    {
        QFETCH(QVariant, sessions);
        QFETCH(QVariant, selected);
        QFETCH(bool, fallback);
        Helper *helper = Helper::instance();
        const QVariant oldSessions = helper->getSetting("sessions");
        if (sessions.isValid())
            helper->setSetting("sessions", sessions);
        helper->setSetting("selectedSession", selected);
        g_warnings.clear();
        QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
        const QString base = helper->getBasePath();
        const QString name = helper->getSessionName();
        qInstallMessageHandler(previous);
        // Settings and message handler are restored before the comparisons, because a failing
        // QCOMPARE returns from the function at once and would leave the changed values to later
        // tests.
        helper->setSetting("sessions", oldSessions);
        helper->setSetting("selectedSession", 0);
        // A session that names no local folder falls back to the default
        // storage folder below the documents folder, never "/" or the working folder.
        const QString expected = fallback
            ? TestEnvironment::current()->root() + "/home/Documents/KorvanVELOR/Storage/"
            : TestEnvironment::current()->sessionPath();
        QCOMPARE(base, expected);
        QCOMPARE(name, QString("Storage"));
    }

    void sessionSettingList()
    {
        Helper *helper = Helper::instance();
        const QVariant oldSessions = helper->getSetting("sessions");
        // A list holding just an empty string must read as no sessions at all, and a plain string
        // further down as a list of one.
        helper->setSetting("sessions", QStringList{QString()});
        QCOMPARE(helper->getSessionSetting(), QStringList());
        helper->setSetting("sessions", "file:///a/b");
        QCOMPARE(helper->getSessionSetting(), QStringList{"file:///a/b"});
        helper->setSetting("sessions", oldSessions);
    }

    void fallbackWarnsOncePerConfiguration()
    {
        Helper *helper = Helper::instance();
        const QVariant oldSessions = helper->getSetting("sessions");
        helper->setSetting("sessions", "ftp://example.invalid/x");
        g_warnings.clear();
        QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
        const QString first = helper->getBasePath();
        const QString second = helper->getBasePath();
        // A different unusable address counts as a new configuration. The three calls therefore
        // give two warnings: one for x, none for its repeat, one for y.
        helper->setSetting("sessions", "ftp://example.invalid/y");
        const QString third = helper->getBasePath();
        qInstallMessageHandler(previous);
        helper->setSetting("sessions", oldSessions);
        QCOMPARE(second, first);
        QCOMPARE(third, first);
        // One warning per configuration, not one per path built from it.
        QCOMPARE(g_warnings.size(), 2);
        QVERIFY(g_warnings.first().contains("not a local folder"));
    }

    void random64Differs()
    {
        // 64-bit draws from the system generator: a repeat among a few thousand would be a fault.
        QSet<quint64> seen;
        // 4096 draws form about 8.4 million pairs, so with 64-bit values the chance of an
        // accidental repeat is around 1 in 2^41.
        for (int i = 0; i < 4096; ++i)
            seen.insert(random64());
        QCOMPARE(seen.size(), 4096);
    }
};

KORVAN_TEST_MAIN(TestUtils)
#include "tst_utils.moc"
