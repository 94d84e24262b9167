// The share's meta files ("<id>.json"), downloaded with the category's listing: whatever they hold
// decides whether an object is uploaded, downloaded or left alone.

#include "fuzzsupport.h"

#include "cloudsyncworker.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    const CloudSyncWorker::MetaEntry meta = CloudSyncWorker::parseRemoteMeta(input);
    // Only a JSON object names an object.
    if (meta.id != 0 && !QJsonDocument::fromJson(input).isObject())
        __builtin_trap();
    return 0;
}
