// The firmware index as the firmware server publishes it. The name it gives becomes a download
// from the firmware folder and a local file name.

#include "fuzzsupport.h"

#include "firmwareimagename.h"

#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString variant = QStringLiteral("V8RU");
    QString name;
    const quint64 revision = FirmwareImageName::newestInIndex(fuzz::bytes(data, size), variant, &name);
    if (revision == 0)
        return 0;
    // Taken only as an image name of our variant: a plain name inside the firmware folder.
    if (name != FirmwareImageName::make(revision, variant))
        __builtin_trap();
    const QUrl folder(QStringLiteral("https://firmware.invalid/pebblo/"));
    const QUrl image = folder.resolved(QUrl(name));
    if (image.host() != folder.host() || !image.path().startsWith(folder.path()) ||
        image.path().mid(folder.path().size()).contains(QLatin1Char('/')))
        __builtin_trap();
    return 0;
}
