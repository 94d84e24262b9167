#include "testprogram.h"

// The main of a program that holds several tests: `<program> tst_name [QTest options]`.
int main(int argc, char *argv[])
{
    return korvanRunNamedTest(argc, argv);
}
