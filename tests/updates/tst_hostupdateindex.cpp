// Which build of the host-software index is taken.

#include "hostupdateindex.h"
#include "testenvironment.h"

#include <QTest>

// Runs a table of JSON texts through HostUpdateIndex::parse and checks the parsed fields, then
// asks isNewerThan about one fixed own build. Qt Test pairs a test slot with the slot of the same
// name plus _data, so the two names must change together.
class TestHostUpdateIndex : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives its values in the order of the addColumn calls, and QFETCH below finds them
    // by column name and type.
    void newestEntryDecides_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("newestBuild");
        QTest::addColumn<QString>("newestFile");
        QTest::addColumn<bool>("outdated"); // against own build 2020.01.01.00.00.00
        // Newer is strict: an equal build does not make the own one outdated.
        QTest::newRow("same as own") << QByteArray(
                                            R"([{"BuildDate":"2020.01.01.00.00.00","FileName":"a.zip"}])")
                                     << true << "2020.01.01.00.00.00"
                                     << "a.zip" << false;
        // This row and the next hold the same two entries in opposite order, so code that took
        // simply the first or the last entry would fail one of them.
        QTest::newRow("newer then older")
            << QByteArray(R"([{"BuildDate":"2021.05.01.10.00.00","FileName":"new.zip"},
                                                            {"BuildDate":"2019.01.01.00.00.00","FileName":"old.zip"}])")
            << true << "2021.05.01.10.00.00"
            << "new.zip" << true;
        QTest::newRow("older then newer")
            << QByteArray(R"([{"BuildDate":"2019.01.01.00.00.00","FileName":"old.zip"},
                                                            {"BuildDate":"2021.05.01.10.00.00","FileName":"new.zip"}])")
            << true << "2021.05.01.10.00.00"
            << "new.zip" << true;
        // An empty array is a valid index that offers nothing; only a wrong top level or broken
        // JSON makes valid false.
        QTest::newRow("empty array") << QByteArray("[]") << true << ""
                                     << "" << false;
        QTest::newRow("not an array") << QByteArray(R"({"BuildDate":"2021.05.01.10.00.00"})") << false << ""
                                      << "" << false;
        QTest::newRow("broken") << QByteArray("[{") << false << ""
                                << "" << false;
        // A name with a path is dropped but its build still counts, so outdated can be true while
        // newestFile is empty.
        QTest::newRow("path in file name")
            << QByteArray(R"([{"BuildDate":"2021.05.01.10.00.00","FileName":"../x.zip"}])") << true
            << "2021.05.01.10.00.00"
            << "" << true;
        QTest::newRow("folder in file name")
            << QByteArray(R"([{"BuildDate":"2021.05.01.10.00.00","FileName":"a/x.zip"}])") << true
            << "2021.05.01.10.00.00"
            << "" << true;
        // As text "2999" would sort after the own build, so this row shows that an entry of the
        // wrong form is passed over before dates are compared.
        QTest::newRow("date not in build form")
            << QByteArray(R"([{"BuildDate":"2999","FileName":"x.zip"}])") << true << ""
            << "" << false;
    }
    void newestEntryDecides()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        QFETCH(QString, newestBuild);
        QFETCH(QString, newestFile);
        QFETCH(bool, outdated);
        const HostUpdateIndex index = HostUpdateIndex::parse(json);
        QCOMPARE(index.valid, valid);
        QCOMPARE(index.newestBuild, newestBuild);
        QCOMPARE(index.newestFile, newestFile);
        QCOMPARE(index.isNewerThan(QStringLiteral("2020.01.01.00.00.00")), outdated);
    }
};

KORVAN_TEST_MAIN(TestHostUpdateIndex)
#include "tst_hostupdateindex.moc"
