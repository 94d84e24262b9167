// The sample arrays' storage: values kept through every way of writing and growing, including
// mappings whose pages are faulted in ahead of the writes, and how far ahead that goes.

#include "mappingpool.h"
#include "podarray.h"

#include <QtTest>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <functional>
#include <vector>

namespace {

// The value written at index i: distinct everywhere, never the zero of a fresh page.
quint32 valueAt(size_t i)
{
    return quint32(i * 2654435761u + 1u);
}

using Writer = std::function<void(PodArray<quint32> &, size_t count)>;

// Appends count values one by one; growth is the array's own.
void oneByOne(PodArray<quint32> &array, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        array.append(valueAt(array.size()));
}

// Appends in runs of odd lengths, so that runs straddle the pages and steps.
void inRuns(PodArray<quint32> &array, size_t count)
{
    std::vector<quint32> run;
    for (size_t done = 0, length = 1; done < count; done += run.size(), length = length * 3 % 9973 + 1) {
        run.resize(std::min(length, count - done));
        for (size_t i = 0; i < run.size(); ++i)
            run[i] = valueAt(array.size() + i);
        array.append(run.data(), run.size());
    }
}

// Reserves, then appends without growth checks, as the offsets of vector samples are written.
void reservedThenAppended(PodArray<quint32> &array, size_t count)
{
    array.reserve(array.size() + count);
    for (size_t i = 0; i < count; ++i)
        array.appendReserved(valueAt(array.size()));
}

// Inserts the values in front of what is there, a run at a time, from the back.
void insertedAtFront(PodArray<quint32> &array, size_t count)
{
    Q_ASSERT(array.isEmpty());
    std::vector<quint32> run;
    for (size_t end = count; end > 0;) {
        const size_t begin = end > 7001 ? end - 7001 : 0;
        run.resize(end - begin);
        for (size_t i = 0; i < run.size(); ++i)
            run[i] = valueAt(begin + i);
        array.reserve(array.size() + run.size());
        array.insertReserved(0, run.data(), run.size());
        end = begin;
    }
}

#if defined(Q_OS_LINUX)
// Resident pages of the mapping that holds the array's block.
size_t residentPages(const void *data, size_t bytes)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> pages((bytes + page - 1) / page);
    if (::mincore(const_cast<void *>(data), bytes, pages.data()) != 0)
        return size_t(-1);
    size_t resident = 0;
    for (unsigned char p : pages)
        resident += p & 1;
    return resident;
}

// Whether this kernel faults in pages on request (Linux 5.14 on); older ones refuse it.
bool populateSupported()
{
#if defined(MADV_POPULATE_WRITE)
    const int populateWrite = MADV_POPULATE_WRITE;
#else
    const int populateWrite = 23;
#endif
    const size_t length = size_t(sysconf(_SC_PAGESIZE));
    void *probe = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED)
        return false;
    const bool supported = ::madvise(probe, length, populateWrite) == 0;
    ::munmap(probe, length);
    return supported;
}
#endif

} // namespace

Q_DECLARE_METATYPE(Writer)

class TestPodArray : public QObject
{
    Q_OBJECT

private slots:
    void valuesSurviveWritesAndGrowth_data();
    void valuesSurviveWritesAndGrowth();
    void freshMappingIsFaultedInOnlyAStepAhead();
};

void TestPodArray::valuesSurviveWritesAndGrowth_data()
{
    QTest::addColumn<Writer>("write");
    QTest::addColumn<size_t>("reserved"); // capacity asked for before writing
    QTest::addColumn<bool>("pooled");     // a released array's mapping waits in the pool
    QTest::addColumn<size_t>("count");

    // 64 Ki values are 256 KiB, where a block becomes a mapping of its own.
    const size_t large = 1500000; // several mapping growths and many steps
    const struct
    {
        const char *name;
        Writer write;
    } writers[] = {{"one by one", oneByOne},
                   {"in runs", inRuns},
                   {"reserved then appended", reservedThenAppended},
                   {"inserted at the front", insertedAtFront}};
    for (const auto &w : writers) {
        QTest::addRow("%s, small block", w.name) << w.write << size_t(0) << false << size_t(1000);
        QTest::addRow("%s, growing into mappings", w.name) << w.write << size_t(0) << false << large;
        QTest::addRow("%s, one large mapping", w.name) << w.write << size_t(2000000) << false << large;
        QTest::addRow("%s, a pooled mapping", w.name) << w.write << size_t(0) << true << large;
    }
}

void TestPodArray::valuesSurviveWritesAndGrowth()
{
    QFETCH(Writer, write);
    QFETCH(size_t, reserved);
    QFETCH(bool, pooled);
    QFETCH(size_t, count);
    MappingPool::trim();
    if (pooled) {
        // Written with other values, then released: its pages come back holding them.
        // A size the arrays that double grow through.
        PodArray<quint32> before;
        before.reserve(size_t(1) << 20);
        for (size_t i = 0; i < before.capacity(); ++i)
            before.append(0xdeadbeefu);
        before.release();
        QVERIFY(MappingPool::bytesHeld() > 0);
    }
    PodArray<quint32> array;
    array.reserve(reserved);
    write(array, count);
    QCOMPARE(array.size(), count);
    for (size_t i = 0; i < count; ++i) {
        if (array[i] != valueAt(i))
            QFAIL(qPrintable(QStringLiteral("value %1 is %2, not %3").arg(i).arg(array[i]).arg(valueAt(i))));
    }
    // Emptied and written again, it holds the new values only.
    array.release();
    write(array, count / 3);
    QCOMPARE(array.size(), count / 3);
    for (size_t i = 0; i < count / 3; ++i)
        QCOMPARE(array[i], valueAt(i));
    array.release();
    MappingPool::trim();
}

// The pages of a fresh mapping are faulted in ahead of the appends, but never the whole mapping
// at once: a chunk's arrays are reserved for all the samples it may take, and an upload's chunks
// must not hold that memory before their samples arrive.
void TestPodArray::freshMappingIsFaultedInOnlyAStepAhead()
{
#if !defined(Q_OS_LINUX)
    QSKIP("mappings of their own are made on Linux only");
#else
    MappingPool::trim();
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t capacity = 4 * 1024 * 1024; // 16 MiB of values
    const size_t mapped = capacity * sizeof(quint32);
    const size_t step = 256 * 1024;
    PodArray<quint32> array;
    array.reserve(capacity);
    QCOMPARE(residentPages(array.data(), mapped), size_t(0));
    for (const size_t written : {size_t(1), size_t(70000), size_t(1000000)}) {
        oneByOne(array, written - array.size());
        const size_t bytes = written * sizeof(quint32);
        const size_t resident = residentPages(array.data(), mapped);
        // Where the kernel faults pages in on request, a step beyond the first value is in.
        const size_t least = populateSupported() ? std::max(bytes, step) / page : (bytes + page - 1) / page;
        QVERIFY2(resident >= least, qPrintable(QString::number(resident)));
        QVERIFY2(resident <= (bytes + step) / page + 1, qPrintable(QString::number(resident)));
    }
    array.release();
#endif
}

QTEST_APPLESS_MAIN(TestPodArray)
#include "tst_podarray.moc"
