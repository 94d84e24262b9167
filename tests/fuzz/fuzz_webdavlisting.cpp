// The folder listing a WebDAV share answers (a PROPFIND multistatus).

#include "fuzzsupport.h"

#include "qwebdavdirparser.h"

namespace {
const QString kRoot = QStringLiteral("/remote.php/webdav");
const QString kListed = QStringLiteral("/S/Kits/");
// The locale-aware comparison keeps a collator for good from its first use:
// made here, before the first input, it is not taken for that input's leak.
const int kCollatorMade = QString::localeAwareCompare(QStringLiteral("a"), QStringLiteral("b"));
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString error;
    const QList<WebdavListEntry> entries =
        QWebdavDirParser::parseMultistatus(fuzz::bytes(data, size), kRoot, kListed, &error);
    if (!error.isEmpty() && !entries.isEmpty())
        __builtin_trap();
    for (const WebdavListEntry &entry : entries) {
        // Every entry lies directly inside the listed folder.
        if (!entry.path.startsWith(kListed) || entry.path.size() == kListed.size())
            __builtin_trap();
        const int slash = entry.path.indexOf(QLatin1Char('/'), kListed.size());
        if (slash >= 0 && !(entry.dir && slash == entry.path.size() - 1))
            __builtin_trap();
        if (entry < entry)
            __builtin_trap();
    }
    // The order std::sort was given is a strict weak order: sorted, and
    // transitive for every triple (listings here are small).
    const int n = qMin(entries.size(), 24);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const bool ij = entries.at(i) < entries.at(j);
            if (ij && entries.at(j) < entries.at(i))
                __builtin_trap();
            if (i < j && entries.at(j) < entries.at(i))
                __builtin_trap();
            for (int k = 0; k < n; ++k) {
                const bool jk = entries.at(j) < entries.at(k);
                if (ij && jk && !(entries.at(i) < entries.at(k)))
                    __builtin_trap();
                // Incomparability is transitive too.
                const bool iEquivJ = !ij && !(entries.at(j) < entries.at(i));
                const bool jEquivK = !jk && !(entries.at(k) < entries.at(j));
                if (iEquivJ && jEquivK && (entries.at(i) < entries.at(k) || entries.at(k) < entries.at(i)))
                    __builtin_trap();
            }
        }
    }
    return 0;
}
