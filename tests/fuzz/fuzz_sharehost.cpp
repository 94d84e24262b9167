// The share's address setting ("CloudSync/AddressFTP"): its host goes into the share's URLs and, as
// an argument, to the ping of the connectivity check. The first byte picks HTTP or HTTPS.

#include "fuzzsupport.h"

#include "cloudsyncworker.h"

#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool https = data[0] & 1;
    const QString text = QString::fromUtf8(fuzz::bytes(data + 1, size - 1));
    QString host;
    int port = 0;
    if (!CloudSyncWorker::parseHost(text, https, host, port))
        return 0;
    if (host.isEmpty() || host.startsWith(QLatin1Char('-')) || port < 1 || port > 65535)
        __builtin_trap();
    for (const QChar c : host) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('.') && c != QLatin1Char('-') &&
            c != QLatin1Char(':'))
            __builtin_trap();
    }
    // Names one host in a URL, with that port.
    const bool v6 = host.contains(QLatin1Char(':'));
    const QUrl url(QStringLiteral("%1://%2:%3/remote.php/webdav")
                       .arg(https ? QStringLiteral("https") : QStringLiteral("http"),
                            v6 ? QLatin1Char('[') + host + QLatin1Char(']') : host)
                       .arg(port));
    if (!url.isValid() || url.host().isEmpty() || url.port() != port)
        __builtin_trap();
    // Written out again, it reads the same.
    QString hostAgain;
    int portAgain = 0;
    if (!CloudSyncWorker::parseHost((v6 ? QLatin1Char('[') + host + QLatin1Char(']') : host) +
                                        QLatin1Char(':') + QString::number(port),
                                    https, hostAgain, portAgain) ||
        hostAgain != host || portAgain != port)
        __builtin_trap();
    return 0;
}
