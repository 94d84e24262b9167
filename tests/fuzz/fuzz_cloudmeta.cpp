// The share's meta files ("<id>.json"), downloaded with the category's listing: whatever they hold
// decides whether an object is uploaded, downloaded or left alone.

#include "fuzzsupport.h"

#include "cloudsyncworker.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    CloudSyncWorker::MetaEntry meta;
    const bool read = CloudSyncWorker::parseRemoteMeta(input, &meta);
    // Only a JSON object names an object, and only an object that was read has an id.
    if ((read && !QJsonDocument::fromJson(input).isObject()) || (read != (meta.id != 0)))
        __builtin_trap();
    return 0;
}
