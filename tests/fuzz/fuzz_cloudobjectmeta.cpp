// The share's meta file of an object that is also here, read again by the object's queue item to
// decide between upload, download and nothing.

#include "fuzzsupport.h"

#include "cloudsyncobject.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    CloudSyncObject item(nullptr, nullptr, 0x5d1e, 0, 0);
    const bool read = item.parseRemoteMeta(input);
    // Only a JSON object is a meta file.
    if (read && !QJsonDocument::fromJson(input).isObject())
        __builtin_trap();
    return 0;
}
