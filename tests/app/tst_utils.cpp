#include "testenvironment.h"
#include "utils.h"
#include "helper.h"

#include <QtTest>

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
        QTest::newRow("check") << QByteArray("123456789") << 0 << 9 << 0xBB3D;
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
    void crcNull() { QCOMPARE(int(crc16(nullptr, 0, 4)), 0); }

    void sanitize_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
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
        QTest::newRow("overflow") << "1FFFFFFFFFFFFFFFF" << quint64(0) << false;
    }
    void hexIds()
    {
        QFETCH(QString, text);
        QFETCH(quint64, expected);
        QFETCH(bool, ok);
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
        QTest::addColumn<QVariant>("sessions");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("empty");
        QTest::newRow("default") << QVariant() << 0 << false;
        QTest::newRow("single empty") << QVariant(QStringList{QString()}) << 0 << true;
        QTest::newRow("index past end") << QVariant() << 1 << true;
        QTest::newRow("negative index") << QVariant() << -1 << true;
    }
    void sessionPaths()
    {
        QFETCH(QVariant, sessions);
        QFETCH(int, selected);
        QFETCH(bool, empty);
        Helper *helper = Helper::instance();
        const QVariant oldSessions = helper->getSetting("sessions");
        if (sessions.isValid())
            helper->setSetting("sessions", sessions);
        helper->setSetting("selectedSession", selected);
        const QString base = helper->getBasePath();
        helper->setSetting("sessions", oldSessions);
        helper->setSetting("selectedSession", 0);
        if (empty) {
            QVERIFY(base.isEmpty());
        } else {
            QCOMPARE(base, TestEnvironment::current()->sessionPath());
            QCOMPARE(helper->getSessionName(), QString("Storage"));
        }
    }
};

KORVAN_TEST_MAIN(TestUtils)
#include "tst_utils.moc"
