/*
 * Defines one accessor per logging category through a macro, each returning a reference to its own
 * category object. The name strings travel with each message as its context category, and
 * LoggingHelper::fileForCategory compares some of them letter by letter, so a renamed category
 * must be changed there too.
 */
#include "logcategories.h"

// The function-local static is built at the first call, so a category can also be used while other
// static objects are being set up.
#define KORVAN_CATEGORY(accessor, name)                                                            \
    const QLoggingCategory &accessor()                                                             \
    {                                                                                              \
        static const QLoggingCategory category(name, QtDebugMsg);                                  \
        return category;                                                                           \
    }

KORVAN_CATEGORY(lcBluetooth, "kv.Bluetooth")
KORVAN_CATEGORY(lcChunk, "kv.Chunk")
KORVAN_CATEGORY(lcCloud, "kv.Cloud")
KORVAN_CATEGORY(lcData, "kv.Data")
KORVAN_CATEGORY(lcDsp, "kv.Dsp")
KORVAN_CATEGORY(lcLive, "kv.Live")
KORVAN_CATEGORY(lcLock, "kv.Lock")
KORVAN_CATEGORY(lcNetwork, "kv.Network")
KORVAN_CATEGORY(lcProcessing, "kv.Processing")
KORVAN_CATEGORY(lcProgress, "kv.Progress")
KORVAN_CATEGORY(lcSetup, "kv.Setup")
KORVAN_CATEGORY(lcTesting, "kv.Testing")
KORVAN_CATEGORY(lcThreading, "kv.Threading")
KORVAN_CATEGORY(lcTiming, "kv.Timing")
KORVAN_CATEGORY(lcUpdate, "kv.Update")
KORVAN_CATEGORY(lcUpload, "kv.Upload")
