// The updater program's record, read from shared memory another process wrote,
// and the published digest beside a download.

#include "fuzzsupport.h"

#include "filedownloader.h"
#include "updaterhandover.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytes(data, size);
    const UpdaterHandover::Record record = UpdaterHandover::deserialise(bytes);
    record.value(UpdaterHandover::UpdaterConnected).toBool();
    record.value(UpdaterHandover::HostMayQuit).toBool();
    const QByteArray digest = FileDownloader::digestFromSidecar(bytes);
    if (!digest.isEmpty() && digest.size() != 32)
        __builtin_trap();
    return 0;
}
