/*
 * Manages heap arrays made of a list of dimension sizes and an untyped value buffer that grows but
 * does not shrink. An array is created without a buffer, the caller sets its sizes, an
 * ensure-capacity call then allocates room for their product, and the free routine releases it
 * all. Capacity is counted in elements, not bytes, so an array has to keep one element size for
 * its whole life. The non-finite constants are separate from this and shared by the whole process.
 */
#include "numericarray.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// The constants are fixed bit patterns, so they can be set once up front; the init routine only
// rewrites the same values (callers that expect to have to call it still may).
constexpr unsigned long long kNaNBits = 0xFFF8000000000000ull;
constexpr unsigned int kNaNFBits = 0xFFC00000u;

double nanFromBits()
{
    double value;
    // Copying the bytes keeps the exact bit pattern; a cast would convert the integer's numeric
    // value.
    std::memcpy(&value, &kNaNBits, sizeof value);
    return value;
}

float nanFFromBits()
{
    float value;
    std::memcpy(&value, &kNaNFBits, sizeof value);
    return value;
}

// The members are atomic so that numericInitNonFinite can store them while other threads read
// them.
struct NonFinite
{
    std::atomic<double> nan{nanFromBits()};
    std::atomic<float> nanF{nanFFromBits()};
    std::atomic<double> inf{std::numeric_limits<double>::infinity()};
    std::atomic<float> infF{std::numeric_limits<float>::infinity()};
    std::atomic<double> minusInf{-std::numeric_limits<double>::infinity()};
    std::atomic<float> minusInfF{-std::numeric_limits<float>::infinity()};
};

NonFinite &constants()
{
    // Built on first use, so the getters also work during the initialisation of other static
    // objects.
    static NonFinite values;
    return values;
}

} // namespace

// The sizes start at zero. With no dimensions one int is still allocated, so sizes does not depend
// on what calloc does for a zero count.
void numericArrayCreate(NumericArray **array, int dimensionCount)
{
    auto *created = static_cast<NumericArray *>(std::malloc(sizeof(NumericArray)));
    const int dims = dimensionCount > 0 ? dimensionCount : 0;
    created->values = nullptr;
    created->sizes = static_cast<int *>(std::calloc(size_t(dims > 0 ? dims : 1), sizeof(int)));
    created->capacity = 0;
    created->dimensionCount = dims;
    created->ownsValues = true;
    *array = created;
}

void numericArrayInit(NumericArray **array, int dimensionCount)
{
    numericArrayCreate(array, dimensionCount);
}

// Clears the caller's pointer, so a second call with it does nothing. A buffer the array does not
// own is left to its owner.
void numericArrayFree(NumericArray **array)
{
    if (!array || !*array)
        return;
    NumericArray *a = *array;
    if (a->ownsValues)
        std::free(a->values);
    std::free(a->sizes);
    std::free(a);
    *array = nullptr;
}

// Multiplies in long long, so sizes whose product exceeds an int do not overflow there. No
// dimensions give 1, and any zero size gives 0.
long long numericArrayElementCount(const NumericArray *array)
{
    long long n = 1;
    for (int d = 0; d < array->dimensionCount; ++d)
        n *= array->sizes[d];
    return n;
}

// Capacity starts at 16 and doubles until it fits: 20 elements in a new array get 32. When the
// allocation fails it returns false and leaves the array as it was.
bool numericArrayEnsureCapacity(NumericArray *array, int oldCount, int elementSize)
{
    const long long n = numericArrayElementCount(array);
    if (array->capacity >= n)
        return true;
    long long c = array->capacity < 16 ? 16 : array->capacity;
    // From 2^30 on, doubling would exceed an int, which is how the capacity is stored, so it goes
    // to INT_MAX instead.
    while (c < n)
        c = c < 1073741824 ? 2 * c : INT_MAX;
    // calloc leaves the elements beyond the copied ones at zero.
    void *block = std::calloc(size_t(c), size_t(elementSize));
    if (!block)
        return false;
    if (array->values) {
        // Never read past the old block, whatever count the caller hands in.
        const int keep = oldCount < array->capacity ? oldCount : array->capacity;
        if (keep > 0)
            std::memcpy(block, array->values, size_t(keep) * size_t(elementSize));
        // A borrowed buffer is copied but not freed; from here on the array owns its new block.
        if (array->ownsValues)
            std::free(array->values);
    }
    array->values = block;
    array->capacity = int(c);
    array->ownsValues = true;
    return true;
}

bool numericArrayEnsureCapacityByte(NumericArray *array, int oldCount)
{
    return numericArrayEnsureCapacity(array, oldCount, 1);
}

bool numericArrayEnsureCapacityInt(NumericArray *array, int oldCount)
{
    return numericArrayEnsureCapacity(array, oldCount, 4);
}

bool numericArrayEnsureCapacityDouble(NumericArray *array, int oldCount)
{
    return numericArrayEnsureCapacity(array, oldCount, 8);
}

bool numericArrayEnsureCapacityTriple(NumericArray *array, int oldCount)
{
    return numericArrayEnsureCapacity(array, oldCount, int(sizeof(NumericTriple)));
}

void numericInitNonFinite()
{
    NonFinite &c = constants();
    c.nan.store(nanFromBits());
    c.nanF.store(nanFFromBits());
    c.inf.store(std::numeric_limits<double>::infinity());
    c.infF.store(std::numeric_limits<float>::infinity());
    c.minusInf.store(-std::numeric_limits<double>::infinity());
    c.minusInfF.store(-std::numeric_limits<float>::infinity());
}

double numericGetNaN()
{
    return constants().nan.load();
}

float numericGetNaNF()
{
    return constants().nanF.load();
}

double numericGetInf()
{
    return constants().inf.load();
}

float numericGetInfF()
{
    return constants().infF.load();
}

double numericGetMinusInf()
{
    return constants().minusInf.load();
}

float numericGetMinusInfF()
{
    return constants().minusInfF.load();
}

bool numericIsInf(double x)
{
    return x == numericGetInf() || x == numericGetMinusInf();
}

bool numericIsNaN(double x)
{
    // NaN is the one value unequal to itself. Compiler options that assume finite maths can remove
    // this test.
    return x != x;
}
