// Numeric arrays: growth from 16 elements by doubling with the kept prefix zero-padded, adoption of a
// block the array does not own, the builders of the algorithm processor, and the non-finite tests.

#include "matlabprocessor.h"
#include "numericarray.h"
#include "testenvironment.h"

#include <QtTest>

#include <cstring>
#include <limits>

// Each case drives the array by hand in the way its callers do: write the wanted dimensions into
// sizes, then call an ensure-capacity function with the number of old elements to keep. Capacity
// and ownership are then read straight from the struct.
class TestNumericArray : public QObject
{
    Q_OBJECT

private slots:
    void growth_data();
    void growth();
    void keepsPrefixAndZeroFills();
    void adoptsBlockItDoesNotOwn();
    void matrixCountsAllDimensions();
    void freeNullsTheReference();
    void builders();
    void nonFinite();
};

void TestNumericArray::growth_data()
{
    QTest::addColumn<int>("startCapacity");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("expectedCapacity");
    QTest::newRow("first block is 16") << 0 << 5 << 16;
    QTest::newRow("exactly 16") << 0 << 16 << 16;
    QTest::newRow("17 doubles to 32") << 0 << 17 << 32;
    // Doubling goes 20, 40, 80, 160, 320, 640, 1280; 640 is still short of 1000, so the sixth
    // doubling is needed.
    QTest::newRow("20 to 1000 doubles six times") << 20 << 1000 << 1280;
    QTest::newRow("enough room stays") << 64 << 64 << 64;
}

void TestNumericArray::growth()
{
    QFETCH(int, startCapacity);
    QFETCH(int, count);
    QFETCH(int, expectedCapacity);
    NumericArray *a = nullptr;
    numericArrayCreate(&a, 1);
    // The first call allocates a real block, 32 elements for a start of 20. The capacity is then
    // understated as 20, which stays within that block and makes the next growth start from 20.
    if (startCapacity > 0) {
        a->sizes[0] = startCapacity;
        QVERIFY(numericArrayEnsureCapacityDouble(a, 0));
        // A capacity that is no power of two (as a foreign block may have) grows from itself.
        a->capacity = startCapacity;
    }
    a->sizes[0] = count;
    // The second argument is the number of elements to carry over; zero is enough here because
    // only the capacity is checked.
    QVERIFY(numericArrayEnsureCapacityDouble(a, 0));
    QCOMPARE(a->capacity, expectedCapacity);
    numericArrayFree(&a);
}

void TestNumericArray::keepsPrefixAndZeroFills()
{
    NumericArray *a = nullptr;
    numericArrayCreate(&a, 1);
    QVERIFY(a->values == nullptr);
    QCOMPARE(a->sizes[0], 0);
    QVERIFY(a->ownsValues);
    a->sizes[0] = 5;
    numericArrayEnsureCapacityDouble(a, 0);
    for (int i = 0; i < 5; ++i)
        numericDoubles(a)[i] = i + 1.5;
    a->sizes[0] = 17;
    // Five elements are to be kept while the size is already 17, because the old count can no
    // longer be read from sizes.
    numericArrayEnsureCapacityDouble(a, 5);
    QCOMPARE(a->capacity, 32);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(numericDoubles(a)[i], i + 1.5);
    // The check runs to the capacity of 32, not to the size of 17: the spare room must be zeroed
    // as well.
    for (int i = 5; i < 32; ++i)
        QCOMPARE(numericDoubles(a)[i], 0.0);
    numericArrayFree(&a);
}

void TestNumericArray::adoptsBlockItDoesNotOwn()
{
    double foreign[4] = {1.0, 2.0, 3.0, 4.0};
    NumericArray *a = nullptr;
    numericArrayCreate(&a, 1);
    a->values = foreign;
    a->capacity = 4;
    // The block is on the stack, so the array must not release it, neither when it grows nor when
    // it is freed.
    a->ownsValues = false;
    a->sizes[0] = 6;
    QVERIFY(numericArrayEnsureCapacityDouble(a, 4));
    QVERIFY(a->values != foreign);
    QVERIFY(a->ownsValues);
    // Growing from 4 to hold 6 gives 16 and not 8, since a new block never starts below 16.
    QCOMPARE(a->capacity, 16);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(numericDoubles(a)[i], double(i + 1));
    // Growth copies out of the foreign block and leaves it as it was.
    QCOMPARE(foreign[3], 4.0);
    // A count larger than the old block copies only what the block held.
    double small[2] = {7.0, 8.0};
    NumericArray *b = nullptr;
    numericArrayCreate(&b, 1);
    b->values = small;
    b->capacity = 2;
    b->ownsValues = false;
    b->sizes[0] = 3;
    // The call claims 100 old elements but the block holds 2. Copying by the claim would read past
    // the end of the stack array.
    QVERIFY(numericArrayEnsureCapacityDouble(b, 100));
    QCOMPARE(numericDoubles(b)[1], 8.0);
    QCOMPARE(numericDoubles(b)[2], 0.0);
    numericArrayFree(&a);
    numericArrayFree(&b);
}

void TestNumericArray::matrixCountsAllDimensions()
{
    NumericArray *m = nullptr;
    numericArrayCreate(&m, 2);
    m->sizes[0] = 3;
    m->sizes[1] = 7;
    QCOMPARE(numericArrayElementCount(m), 21LL);
    // Capacity counts elements, not doubles: 3 by 7 is 21 triples, which rounds up to 32, so index
    // 20 is the last one in use.
    QVERIFY(numericArrayEnsureCapacityTriple(m, 0));
    QCOMPARE(m->capacity, 32);
    auto *triples = static_cast<NumericTriple *>(m->values);
    triples[20] = NumericTriple{1.0, 2.0, 3.0};
    QCOMPARE(triples[20].c, 3.0);
    // The count is a product, so one zero dimension empties the whole matrix.
    m->sizes[1] = 0;
    QCOMPARE(numericArrayElementCount(m), 0LL);
    numericArrayFree(&m);
}

void TestNumericArray::freeNullsTheReference()
{
    NumericArray *a = nullptr;
    // Both a null array and a null reference must be accepted without effect, so clean-up code
    // needs no checks of its own.
    numericArrayFree(&a);
    numericArrayFree(nullptr);
    numericArrayInit(&a, 1);
    QVERIFY(a);
    numericArrayFree(&a);
    QVERIFY(a == nullptr);
}

void TestNumericArray::builders()
{
    NumericArray *numbers = MatlabProcessor::numericArrayFromSampleNumbers({3, 7, 9});
    QCOMPARE(numbers->dimensionCount, 1);
    QCOMPARE(numbers->sizes[0], 3);
    QCOMPARE(numericDoubles(numbers)[0], 3.0);
    QCOMPARE(numericDoubles(numbers)[1], 7.0);
    QCOMPARE(numericDoubles(numbers)[2], 9.0);
    // An empty list still gives an array object with size 0, not a null pointer, so the size can
    // be read at once.
    NumericArray *empty = MatlabProcessor::numericArrayFromSampleNumbers({});
    QCOMPARE(empty->sizes[0], 0);
    NumericArray *zeros = MatlabProcessor::newNumericArray(4);
    QCOMPARE(zeros->sizes[0], 4);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(numericDoubles(zeros)[i], 0.0);
    // The value 4e300 is far beyond the range of a float, so it comes back intact only if the
    // elements stay doubles throughout.
    NumericArray *values = MatlabProcessor::numericArrayFromValues({-1.25, 4e300});
    QCOMPARE(numericDoubles(values)[1], 4e300);
    NumericArray *missing =
        MatlabProcessor::trackToNumericArray({}, 1, Track::MPU9250_ACC_X_RAW, 0, 10, true);
    QCOMPARE(missing->sizes[0], 0);
    // The builders hand their arrays to the caller to free. The loop variable is a copy, so the
    // named pointers are not nulled and must not be used afterwards.
    for (NumericArray *a : {numbers, empty, zeros, values, missing})
        numericArrayFree(&a);
}

void TestNumericArray::nonFinite()
{
    numericInitNonFinite();
    const double nan = numericGetNaN();
    quint64 bits = 0;
    // A NaN compares unequal even to itself, so the bits are copied into an integer and compared
    // there.
    std::memcpy(&bits, &nan, sizeof bits);
    QCOMPARE(bits, quint64(0xFFF8000000000000ull));
    const float nanF = numericGetNaNF();
    quint32 bitsF = 0;
    std::memcpy(&bitsF, &nanF, sizeof bitsF);
    QCOMPARE(bitsF, quint32(0xFFC00000u));
    QVERIFY(numericIsInf(numericGetInf()));
    QVERIFY(numericIsInf(numericGetMinusInf()));
    QVERIFY(numericIsInf(double(numericGetInfF())));
    QVERIFY(numericIsInf(double(numericGetMinusInfF())));
    QVERIFY(numericGetMinusInf() < 0);
    QVERIFY(!numericIsInf(nan));
    // The largest finite double guards against a test for infinity that is only a comparison with
    // a big limit.
    QVERIFY(!numericIsInf(std::numeric_limits<double>::max()));
    QVERIFY(numericIsNaN(nan));
    // The library's NaN may differ in its sign bit from the one above, so the test must accept
    // more than a single bit pattern.
    QVERIFY(numericIsNaN(std::numeric_limits<double>::quiet_NaN()));
    QVERIFY(!numericIsNaN(numericGetInf()));
    QVERIFY(!numericIsNaN(0.0));
}

KORVAN_TEST_MAIN(TestNumericArray)
#include "tst_numericarray.moc"
