// The synchronisation ledger, a JSON file in the session's cloud-sync folder that another
// machine's copy of the session (or a damaged disk) may have written. What it holds must survive a
// save and a second load unchanged.

#include "fuzzsupport.h"

#include "cloudsyncledger.h"
#include "testenvironment.h"

#include <QDir>
#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString folder = TestEnvironment::current()->root() + QStringLiteral("/fuzzledger");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/ledger.json");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            __builtin_trap();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    CloudSyncLedger ledger;
    ledger.load(path);
    CloudSyncLedger::Entry before;
    const bool known = ledger.find(QStringLiteral("Kits"), 0x1a2b, before);
    CloudSyncLedger::Entry written;
    written.local = {1700000000, 2, QByteArray(32, '\x5a')};
    written.remote = {1700000100, 0, QByteArray()};
    ledger.set(QStringLiteral("Devices"), 0x77, written);
    if (!ledger.save())
        __builtin_trap();
    CloudSyncLedger again;
    again.load(path);
    CloudSyncLedger::Entry after;
    if (!again.find(QStringLiteral("Devices"), 0x77, after) || !(after == written))
        __builtin_trap();
    if (again.find(QStringLiteral("Kits"), 0x1a2b, after) != known || (known && !(after == before)))
        __builtin_trap();
    return 0;
}
