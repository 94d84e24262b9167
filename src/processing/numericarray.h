#pragma once

// The array record the numeric routines exchange vectors and matrices in, with its life-cycle
// operations and the shared non-finite constants. Matrices are stored column by column; a caller
// resizes an array by writing the new extents into `sizes` and calling the ensure-capacity member
// of its element type with the element count the array had before.
struct NumericArray
{
    void *values;
    int *sizes;
    int capacity;
    int dimensionCount;
    bool ownsValues;
};

// The three-double record of the ground-contact routine's events.
struct NumericTriple
{
    double a;
    double b;
    double c;
};

void numericArrayCreate(NumericArray **array, int dimensionCount);
void numericArrayInit(NumericArray **array, int dimensionCount);
void numericArrayFree(NumericArray **array);

// The product of the sizes (1 for no dimension).
long long numericArrayElementCount(const NumericArray *array);

// Grows the block to hold the product of the sizes: from at least 16 elements, doubling, capped at the
// largest int; new space is zero-filled and the first oldCount elements are kept. A block that cannot be
// allocated leaves the array as it was and returns false.
bool numericArrayEnsureCapacity(NumericArray *array, int oldCount, int elementSize);
bool numericArrayEnsureCapacityByte(NumericArray *array, int oldCount);
bool numericArrayEnsureCapacityInt(NumericArray *array, int oldCount);
bool numericArrayEnsureCapacityDouble(NumericArray *array, int oldCount);
bool numericArrayEnsureCapacityTriple(NumericArray *array, int oldCount);

inline double *numericDoubles(NumericArray *array)
{
    return static_cast<double *>(array->values);
}

void numericInitNonFinite();
double numericGetNaN();
float numericGetNaNF();
double numericGetInf();
float numericGetInfF();
double numericGetMinusInf();
float numericGetMinusInfF();
bool numericIsInf(double x);
bool numericIsNaN(double x);
