/*
 * Checks the list model of known links and the file each of its items is stored in. The first test
 * fills a model and reads it back through its role numbers, while Qt's model tester watches the
 * changes. The second saves an item, reads the file once by hand and once through the item class,
 * and then shortens it to see that loading fails without leaving an object behind.
 */
#include "interfacemodel.h"
#include "testenvironment.h"

#include <QAbstractItemModelTester>
#include <QDataStream>
#include <QFile>
#include <QtTest>

class TestInterfaceModel : public QObject
{
    Q_OBJECT

private slots:
    void rolesAndTester()
    {
        InterfaceModel model;
        // Attached while the model is still empty, so that it checks both insertions as they
        // happen.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.addItem(new InterfaceItem(0xa1b2c3ULL, QStringLiteral("first"), nullptr));
        model.addItem(new InterfaceItem(0x0000ff00ULL, QStringLiteral("second"), nullptr));
        QCOMPARE(model.rowCount(), 2);
        // The roles are given as plain numbers, 257 being Qt::UserRole + 1, so a change in their
        // order or values fails here.
        QCOMPARE(model.roleNames().value(257), QByteArray("Address"));
        QCOMPARE(model.roleNames().value(258), QByteArray("Name"));
        QCOMPARE(model.roleNames().value(259), QByteArray("IsPaired"));
        // Newest first.
        QCOMPARE(model.data(model.index(0, 0), 258).toString(), QStringLiteral("second"));
        // The address is shown in hexadecimal without leading zeros: 0x0000ff00 gives "ff00".
        QCOMPARE(model.data(model.index(0, 0), 257).toString(), QStringLiteral("ff00"));
        QCOMPARE(model.data(model.index(1, 0), 257).toString(), QStringLiteral("a1b2c3"));
        QCOMPARE(model.data(model.index(1, 0), 259), QVariant(false));
        // Role 260 is past the last role and row 5 past the last row; both give an invalid value.
        QVERIFY(!model.data(model.index(1, 0), 260).isValid());
        QVERIFY(!model.data(model.index(5, 0), 257).isValid());
        QVERIFY(model.hasAddress(0xff00));
        QVERIFY(!model.hasAddress(0xff01));
        // The items have no parent and the test deletes them itself, after the last read from the
        // model.
        qDeleteAll(model.getItems());
    }

    void itemFileRoundTrip()
    {
        // The name tests how file names are made: each of the two blanks becomes an underscore,
        // while the slash and the umlaut are dropped. The stored name keeps them.
        InterfaceItem item(0xc0ffee123456ULL, QStringLiteral("Belt  one/ä"), nullptr);
        QVERIFY(item.saveToDisk());
        const QString path = TestEnvironment::current()->sessionPath() + QStringLiteral("Interfaces/Belt__one.kqi");
        QVERIFY2(QFile::exists(path), qPrintable(item.getAbsoluteFileName()));

        // Layout: version (qint64), name (QString), address (qint64).
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QDataStream raw(&file);
        qint64 version = 0;
        QString name;
        qint64 address = 0;
        raw >> version >> name >> address;
        QCOMPARE(version, qint64(20190107));
        QCOMPARE(name, QStringLiteral("Belt  one/ä"));
        QCOMPARE(quint64(address), 0xc0ffee123456ULL);
        file.close();

        // Starts with address 0 and no name, so the values compared below can only come from the
        // file.
        InterfaceItem probe(0, QString(), nullptr);
        QVERIFY(probe.loadFromFile(path, true));
        QCOMPARE(probe.address(), 0xc0ffee123456ULL);
        QCOMPARE(probe.name(), QStringLiteral("Belt  one/ä"));

        // A truncated file gives no item.
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The address is the last field, so 5 of its 8 bytes remain; version and name are still
        // readable and the failure has to be noticed at the very end.
        QVERIFY(file.resize(file.size() - 3));
        file.close();
        InterfaceItem reader(0, QString(), nullptr);
        Storable *out = nullptr;
        QVERIFY(file.open(QIODevice::ReadOnly));
        QDataStream stream(&file);
        Storable::prepareStream(stream);
        QVERIFY(!reader.readFromStream(stream, false, out));
        QVERIFY(!out);
    }
};

KORVAN_TEST_MAIN(TestInterfaceModel)
#include "tst_interfacemodel.moc"
