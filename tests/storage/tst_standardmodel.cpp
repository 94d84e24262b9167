/*
 * Runs StandardModel through a small subclass that shows the records' labels and ids, and checks
 * row order, search, removal, change handling, saving and outside lists. A new folder, model and
 * consistency tester are made before a test runs and torn down after it. The helper that makes
 * records saves them to disk and keeps ownership, while the model works with plain pointers to
 * them. Tests then look at rows, signal counts and the presence of the record files. Teardown must
 * go from tester to model to records, because the earlier ones point to the later ones.
 */
#include "standardmodel.h"
#include "testenvironment.h"
#include "testrecord.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// Supplies the two overrides a concrete model needs here. Role lookups by name go through
// roleNames(), and the column count asserted in the tests equals the number of roles: two here,
// none in the bare model further down.
class RecordModel : public StandardModel
{
public:
    // Qt::UserRole is 256, so these roles are 257 and 258 and stay clear of the built-in ones.
    enum Roles { LabelRole = Qt::UserRole + 1, IdRole };

    explicit RecordModel(bool createList = true) : StandardModel(nullptr, createList) {}

    QHash<int, QByteArray> roleNames() const override { return {{LabelRole, "label"}, {IdRole, "recordId"}}; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // A valid index has no negative row, so the upper bound is the remaining check. The column
        // is not looked at: both columns give the same value for a given role.
        if (!index.isValid() || index.row() >= getItems().size())
            return {};
        Storable *item = getItems().at(index.row());
        switch (role) {
        // The display role answers with the id, which is what makes the fallback for an unknown
        // role name visible in valueSearch().
        case Qt::DisplayRole:
        case IdRole:
            return idToHexString(item->getId());
        case LabelRole:
            return item->label();
        default:
            return {};
        }
    }

    using StandardModel::setSaveOnUpdate;
};

} // namespace

class TestStandardModel : public QObject
{
    Q_OBJECT

private:
    // Held through unique_ptr so the records stay at their addresses when the vector grows; the
    // model and the tests keep raw pointers to them.
    std::vector<std::unique_ptr<TestRecord>> records;
    std::unique_ptr<RecordModel> model;
    // Declared after the model so that plain member destruction also ends it first.
    std::unique_ptr<QAbstractItemModelTester> tester;
    int folderCounter = 0;
    QString currentFolder;

    // A saved record, owned by the test.
    TestRecord *record(const QString &label, quint64 id)
    {
        records.push_back(std::make_unique<TestRecord>(currentFolder, id));
        TestRecord *item = records.back().get();
        item->setLabel(label);
        // The file has to exist from the start, as tests tell an erased record from a kept one by
        // whether its file is still there.
        item->saveToDisk();
        return item;
    }

    // Reads the rows from top to bottom through data(), so comparisons cover the row order a view
    // would see.
    QStringList labels() const
    {
        QStringList result;
        for (int row = 0; row < model->rowCount(); ++row)
            result.append(model->data(model->index(row, 0), RecordModel::LabelRole).toString());
        return result;
    }

    // Looked up by name in the meta-object, the way QML reaches it. A missing property would read
    // as 0, so checks for a non-zero count also prove that it exists.
    int countProperty() const { return model->property("Count").toInt(); }

private slots:
    // QSignalSpy can record the role list of dataChanged only if its type is registered;
    // changeSignalsRefreshRow() reads that argument back.
    void initTestCase() { qRegisterMetaType<QVector<int>>(); }
    void init()
    {
        // The counter lives as long as the test object, so folders run model1, model2 and so on,
        // and record ids can start at 1 again in the next test.
        currentFolder = TestEnvironment::current()->sessionPath() + QStringLiteral("model%1").arg(++folderCounter);
        model = std::make_unique<RecordModel>();
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }
    void cleanup()
    {
        // The tester watches the model, and the model points to the records, so they are released
        // in that order.
        tester.reset();
        model.reset();
        records.clear();
    }

    void newItemsGoToTop();
    void reorderGreatestLabelFirst_data();
    void reorderGreatestLabelFirst();
    void valueSearch();
    void removeRowOutOfRangeChangesNothing();
    void removeRowErasesUnlessTurnedOff();
    void removeItemOnlyForHeldItems();
    void changeSignalsRefreshRow();
    void sortOnChange();
    void updateOnDiskSaves();
    void outsideListAndClear();
};

void TestStandardModel::newItemsGoToTop()
{
    QCOMPARE(model->parent(), nullptr);
    QSignalSpy counts(model.get(), &StandardModel::modelCountChanged);
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    model->addItem(record(QStringLiteral("A"), 1));
    model->addItem(record(QStringLiteral("B"), 2));
    model->addItem(record(QStringLiteral("C"), 3));
    QCOMPARE(labels(), (QStringList{QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("A")}));
    QCOMPARE(counts.count(), 3);
    QCOMPARE(inserted.count(), 3);
    // The arguments are parent, first row and last row; the first row is 0 for each of the three
    // insertions.
    for (const auto &args : qAsConst(inserted))
        QCOMPARE(args.at(1).toInt(), 0);
    QCOMPARE(countProperty(), 3);
    QCOMPARE(model->columnCount(), 2);
    // QHash has no fixed key order, so the first key may be 257 or 258; the bound holds for both.
    QCOMPARE(model->roleNames().keys().first() >= 257, true);
}

void TestStandardModel::reorderGreatestLabelFirst_data()
{
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("expected");
    // Compared by UTF-16 code units, case-sensitively: lower case above upper case.
    QTest::newRow("mixed case") << QStringList{"b", "C", "a"} << QStringList{"b", "a", "C"};
    // By code unit, U+00E4 is 228, z is 122 and Z is 90. A locale-aware comparison would place the
    // umlaut next to a instead.
    QTest::newRow("non-ascii above ascii") << QStringList{"z", "\u00e4", "Z"} << QStringList{"\u00e4", "z", "Z"};
    // A longer string ranks above its own prefix, so abc precedes ab. The two equal labels must
    // both survive the sort; the row cannot tell which of them comes first.
    QTest::newRow("prefixes and equal labels")
        << QStringList{"ab", "a", "abc", "a"} << QStringList{"abc", "ab", "a", "a"};
    QTest::newRow("empty") << QStringList{} << QStringList{};
}

void TestStandardModel::reorderGreatestLabelFirst()
{
    QFETCH(QStringList, given);
    QFETCH(QStringList, expected);
    // Items go in at the top, so the rows start out as the reverse of the given list: b, C, a is
    // shown as a, C, b before the sort.
    quint64 id = 1;
    for (const QString &label : given)
        model->addItem(record(label, id++));
    // Created after the items are added, so it counts the sort alone. The empty list must give one
    // reset as well.
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
    model->reorder();
    QCOMPARE(labels(), expected);
    QCOMPARE(resets.count(), 1);
    QCOMPARE(countProperty(), expected.size());
}

void TestStandardModel::valueSearch()
{
    QCOMPARE(model->getIndexOfValue(QStringLiteral("x"), QStringLiteral("label")), -1);
    // Rows top to bottom: ids 4, 3, 2, 1 with labels x, y, x, z.
    model->addItem(record(QStringLiteral("z"), 1));
    model->addItem(record(QStringLiteral("x"), 2));
    model->addItem(record(QStringLiteral("y"), 3));
    model->addItem(record(QStringLiteral("x"), 4));
    // Rows 0 and 2 both hold x and the answer is 2: of several matches, the lowest one in the list
    // wins.
    QCOMPARE(model->getIndexOfValue(QStringLiteral("x"), QStringLiteral("label")), 2);
    QCOMPARE(model->getIndexOfValue(QStringLiteral("z"), QStringLiteral("label")), 3);
    QCOMPARE(model->getIndexOfValue(QStringLiteral("3"), QStringLiteral("recordId")), 1);
    // Unknown role name: the display role (here the id).
    QCOMPARE(model->getIndexOfValue(QStringLiteral("4"), QStringLiteral("nosuchrole")), 0);
    // The fallback compares with the displayed id, not the label, so x is not found although two
    // labels have it.
    QCOMPARE(model->getIndexOfValue(QStringLiteral("x"), QStringLiteral("nosuchrole")), -1);
    QCOMPARE(model->getIndexOfValue(QStringLiteral("w"), QStringLiteral("label")), -1);
    // Role names match exactly.
    QCOMPARE(model->getIndexOfValue(QStringLiteral("x"), QStringLiteral("Label")), -1);
}

void TestStandardModel::removeRowOutOfRangeChangesNothing()
{
    TestRecord *a = record(QStringLiteral("a"), 1);
    TestRecord *b = record(QStringLiteral("b"), 2);
    model->addItem(a);
    model->addItem(b);
    QSignalSpy counts(model.get(), &StandardModel::modelCountChanged);
    // Listening to the announcing signals shows that a refused call does not even begin a removal
    // or a reset.
    QSignalSpy removing(model.get(), &QAbstractItemModel::rowsAboutToBeRemoved);
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelAboutToBeReset);
    // With two rows, 2 is the first row past the end and -1 the last one before the start.
    for (int row : {-1, 2, 100}) {
        QVERIFY(!model->removeRow(row));
        QVERIFY(!model->removeRow(row, QModelIndex()));
    }
    QCOMPARE(counts.count(), 0);
    QCOMPARE(removing.count(), 0);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(countProperty(), 2);
    QVERIFY(QFileInfo::exists(a->getAbsoluteFileName()));
    QVERIFY(QFileInfo::exists(b->getAbsoluteFileName()));
}

void TestStandardModel::removeRowErasesUnlessTurnedOff()
{
    TestRecord *a = record(QStringLiteral("a"), 1);
    TestRecord *b = record(QStringLiteral("b"), 2);
    TestRecord *c = record(QStringLiteral("c"), 3);
    model->addItem(a);
    model->addItem(b);
    model->addItem(c); // rows: c, b, a
    QSignalSpy counts(model.get(), &StandardModel::modelCountChanged);
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);

    QVERIFY(model->removeRow(1));
    // The file is gone but the object is not: b is still asked for its path, and the records
    // vector remains its owner. A model that deleted removed items would break both.
    QVERIFY(!QFileInfo::exists(b->getAbsoluteFileName()));
    QCOMPARE(labels(), (QStringList{QStringLiteral("c"), QStringLiteral("a")}));
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(1).toInt(), 1);

    // From here a removal takes the row away and leaves the file, so c disappears from the labels
    // but stays on disk.
    model->setEraseOnRemove(false);
    QVERIFY(model->removeRow(0));
    QVERIFY(QFileInfo::exists(c->getAbsoluteFileName()));
    QCOMPARE(labels(), QStringList{QStringLiteral("a")});
    QCOMPARE(counts.count(), 2);
    QCOMPARE(countProperty(), 1);
}

void TestStandardModel::removeItemOnlyForHeldItems()
{
    TestRecord *held = record(QStringLiteral("held"), 1);
    TestRecord *other = record(QStringLiteral("other"), 2);
    model->addItem(held);
    QSignalSpy counts(model.get(), &StandardModel::modelCountChanged);
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);

    // The other record has a file but no row. Removing it must neither touch that file nor send a
    // signal.
    model->removeItem(other);
    QVERIFY(QFileInfo::exists(other->getAbsoluteFileName()));
    QCOMPARE(countProperty(), 1);
    QCOMPARE(counts.count(), 0);
    QCOMPARE(resets.count(), 0);

    model->removeItem(held);
    QVERIFY(!QFileInfo::exists(held->getAbsoluteFileName()));
    QCOMPARE(countProperty(), 0);
    QCOMPARE(counts.count(), 1);
    // Removal by item is announced as a model reset, unlike removal by row, which sends
    // rowsRemoved.
    QCOMPARE(resets.count(), 1);
}

void TestStandardModel::changeSignalsRefreshRow()
{
    TestRecord *a = record(QStringLiteral("a"), 1);
    TestRecord *b = record(QStringLiteral("b"), 2);
    model->addItem(a);
    model->addItem(b); // rows: b, a
    model->connectItem(a); // a second connection adds nothing
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);

    emit a->volatileChanged(a);
    QCOMPARE(changed.count(), 1);
    // Record a was added first and then pushed down by b, so its row is 1. Both corners name
    // column 0 of that row.
    QCOMPARE(changed.at(0).at(0).toModelIndex(), model->index(1, 0));
    QCOMPARE(changed.at(0).at(1).toModelIndex(), model->index(1, 0));
    // In Qt an empty role list means that any role may have changed.
    QVERIFY(changed.at(0).at(2).value<QVector<int>>().isEmpty());

    // A persistent change refreshes the row and saves the item.
    QVERIFY(QFile::remove(b->getAbsoluteFileName()));
    emit b->persistentChanged(b);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(1).at(0).toModelIndex(), model->index(0, 0));
    QVERIFY(QFileInfo::exists(b->getAbsoluteFileName()));

    // An item the model does not hold refreshes nothing.
    model->ItemChanged(record(QStringLiteral("x"), 9));
    QCOMPARE(changed.count(), 2);

    // A model without roles has no columns and so no cell to refresh.
    class NoRoles : public StandardModel
    {
    public:
        QHash<int, QByteArray> roleNames() const override { return {}; }
        QVariant data(const QModelIndex &, int) const override { return {}; }
    } bare;
    QAbstractItemModelTester bareTester(&bare, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The record is now held by two models at once, and its signal reaches both. The spy below
    // listens to the bare one.
    bare.addItem(a);
    QSignalSpy bareChanged(&bare, &QAbstractItemModel::dataChanged);
    emit a->volatileChanged(a);
    QCOMPARE(bareChanged.count(), 0);
    QCOMPARE(bare.columnCount(), 0);
}

void TestStandardModel::sortOnChange()
{
    TestRecord *a = record(QStringLiteral("a"), 1);
    TestRecord *b = record(QStringLiteral("b"), 2);
    model->addItem(b);
    model->addItem(a); // rows: a, b
    model->enableSortOnChange();
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    // The sort and the row refresh both happen for one change: a single reset and a single
    // dataChanged.
    emit a->volatileChanged(a);
    QCOMPARE(labels(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    QCOMPARE(resets.count(), 1);
    QCOMPARE(changed.count(), 1);

    // A foreign item's change re-sorts but refreshes no row.
    b->setLabel(QStringLiteral("0"));
    model->ItemChanged(record(QStringLiteral("x"), 9));
    // The character 0 has code 48 and a has 97, so the renamed record drops to the bottom.
    QCOMPARE(labels(), (QStringList{QStringLiteral("a"), QStringLiteral("0")}));
    QCOMPARE(resets.count(), 2);
    QCOMPARE(changed.count(), 1);
}

void TestStandardModel::updateOnDiskSaves()
{
    TestRecord *a = record(QStringLiteral("a"), 1);
    model->addItem(a);
    // With the file out of the way, its return can only be the work of updateOnDisk().
    QVERIFY(QFile::remove(a->getAbsoluteFileName()));
    model->updateOnDisk(a);
    QVERIFY(QFileInfo::exists(a->getAbsoluteFileName()));

    QVERIFY(QFile::remove(a->getAbsoluteFileName()));
    model->setSaveOnUpdate(false);
    model->updateOnDisk(a);
    QVERIFY(!QFileInfo::exists(a->getAbsoluteFileName()));
}

void TestStandardModel::outsideListAndClear()
{
    // A model without a list of its own shows nothing until it gets one.
    tester.reset();
    // The assignment destroys the previous model, so the tester watching it had to go first.
    model = std::make_unique<RecordModel>(false);
    tester = std::make_unique<QAbstractItemModelTester>(model.get(),
                                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(countProperty(), 0);

    QList<Storable *> outside{record(QStringLiteral("p"), 1), record(QStringLiteral("q"), 2)};
    QSignalSpy counts(model.get(), &StandardModel::modelCountChanged);
    model->setItems(outside);
    // Compares addresses, not contents: the model works directly on the caller's list. This is why
    // later additions and clearing show up in the list outside, which must stay alive while the
    // model uses it.
    QCOMPARE(&model->getItems(), &outside);
    // A list handed over keeps its order; new items going to the top applies to addItem().
    QCOMPARE(labels(), (QStringList{QStringLiteral("p"), QStringLiteral("q")}));
    QCOMPARE(countProperty(), 2);

    // Items of the outside list are connected.
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    emit outside.at(1)->volatileChanged(outside.at(1));
    QCOMPARE(changed.count(), 1);

    model->addItem(record(QStringLiteral("r"), 3));
    QCOMPARE(outside.size(), 3);

    model->clear();
    QVERIFY(outside.isEmpty());
    QCOMPARE(countProperty(), 0);
    // One signal each for setting the list, adding r and clearing.
    QCOMPARE(counts.count(), 3);
    // Clearing deletes and erases nothing.
    QVERIFY(QFileInfo::exists(records.front()->getAbsoluteFileName()));
}

// The Q_OBJECT class is defined in a source file, so its generated moc code has to be included
// below.
KORVAN_TEST_MAIN(TestStandardModel)
#include "tst_standardmodel.moc"
