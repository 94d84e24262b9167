// The updater program's own reading of the application's hand-over record: shared memory that any
// process of the user can write. A record it accepts holds only bools and strings and reads the
// same again once written back in QDataStream's form.

#include "fuzzsupport.h"

#include "handoverrecord.h"

#include <QDataStream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Record record;
    if (!readHandoverRecord(fuzz::bytes(data, size), &record))
        return 0;
    for (const QVariant &value : qAsConst(record)) {
        if (value.userType() != QMetaType::Bool && value.userType() != QMetaType::QString)
            __builtin_trap();
    }
    QByteArray written;
    {
        QDataStream stream(&written, QIODevice::WriteOnly);
        stream << record;
    }
    Record again;
    if (!readHandoverRecord(written, &again) || again != record)
        __builtin_trap();
    return 0;
}
