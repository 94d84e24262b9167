#pragma once

#include <QCoreApplication>
#include <QString>

class QNetworkReply;
class QWebdav;

// Asks the share how many bytes of a file it holds (a PROPFIND of depth 0 for its length): a 2xx to
// an upload says the share took the request, not that it kept the whole body. A share that answered
// early and closed keeps what it had read by then.
class StoredSize
{
    Q_DECLARE_TR_FUNCTIONS(StoredSize)
public:
    // The answer names one file: a longer one ends the request.
    static constexpr qint64 kMaxAnswerBytes = 64 * 1024;

    // path: below the client's root path, as given to its other operations.
    static QNetworkReply *ask(QWebdav *client, const QString &path);
    // The size the finished answer of ask(path) gives; -1, with why in words for the user, when
    // it gives none.
    static qint64 read(QNetworkReply *reply, const QWebdav *client, const QString &path, QString *why);
};
