/*
 * Asks a WebDAV share for the contents of one folder and turns the XML answer into sorted entries
 * or an error text. The request goes out through the client; while it runs, its size is watched,
 * and when it ends the HTTP outcome is judged before the body is parsed. Parsing walks the XML as
 * a stream, merges the propstats of a response and decides at its end whether it is a direct child
 * of the folder. An object runs one listing at a time; errorChanged() comes before finished(),
 * after which currentItems() holds the result.
 */
#include "qwebdavdirparser.h"

#include "networkfailures.h"
#include "qwebdav.h"
#include "transferwatchdog.h"

#include <QNetworkReply>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>

namespace {
// A share may answer with absolute URLs or with bare paths; both are reduced to a path, so that
// entryOf() can compare it with the listed folder.
QString hrefPath(const QString &href)
{
    if (href.startsWith(QLatin1String("http")))
        return QUrl(href).path(QUrl::FullyDecoded);
    return href;
}

// What one propstat of a response says.
struct Propstat
{
    bool hasStatus = false;
    int status = 0;
    bool hasProp = false;
    // Kept apart from the value, so that a missing size is not mistaken for a size of 0.
    bool hasSize = false;
    quint64 size = 0;
    bool hasDate = false;
    QString dateText;
    QString dateHint;
    bool collection = false;
};

// One response; its propstats are folded in as they end, so a response
// repeating them costs no memory.
struct Response
{
    bool hasHref = false;
    QString href;
    // Filled while a propstat is open and replaced when the next one starts; only endPropstat()
    // moves its content into values.
    Propstat current;
    Propstat values;     // of the propstats read so far
    bool broken = false; // a propstat without a status, or (unless 404) without a prop

    // Merges the finished propstat into values. One with status 404 names properties the resource
    // does not have, so it is dropped: an empty getcontentlength listed under 404 leaves hasSize
    // false instead of giving a size of 0. For size and date a later propstat replaces an earlier
    // one, while collection stays true once set.
    void endPropstat()
    {
        if (!current.hasStatus || (current.status != 404 && !current.hasProp)) {
            broken = true;
        } else if (current.status != 404) {
            if (current.hasSize) {
                values.hasSize = true;
                values.size = current.size;
            }
            if (current.hasDate) {
                values.hasDate = true;
                values.dateText = current.dateText;
                values.dateHint = current.dateHint;
            }
            values.collection = values.collection || current.collection;
        }
    }
};

// Texts of a listing are short; a longer one is cut, never grown without end.
constexpr int kMaxTextChars = 4096;

// The reader may deliver the text of one element in several pieces, so the limit counts what is
// already there: with 4000 characters held, a piece of 200 adds only its first 96.
void appendText(QString &text, const QStringRef &more)
{
    if (text.size() < kMaxTextChars)
        text += more.left(kMaxTextChars - text.size());
}

// Compares whole segments, so a file named "a..b" is not taken for a step to the parent folder.
bool isSegment(const QString &path, const QString &segment)
{
    return path.split(QLatin1Char('/')).contains(segment);
}

// The entry of one response, or none: the listed folder itself (with or
// without its final "/"), anything not directly inside it, and responses
// whose propstats lack a status or (unless 404) a prop.
bool entryOf(const Response &response, const QString &rootPath, const QString &self, WebdavListEntry &entry)
{
    const QString href = QUrl::fromPercentEncoding(response.href.toUtf8());
    if (href.isEmpty())
        return false;
    QString path = hrefPath(href);
    // A share lists the folder itself along with its children, and may leave out the final slash
    // that self carries.
    if (path == self || path + QLatin1Char('/') == self)
        return false;
    // An href outside the listed folder would be read as an entry of it.
    if (!path.startsWith(self) || isSegment(path, QStringLiteral("..")) ||
        isSegment(path, QStringLiteral(".")))
        return false;
    // Only direct children pass. With self "/dav/Kits/", the rest "a.zip" has no slash and "sub/"
    // has it as its last character, so both are kept; "sub/x" has it at index 3 of 5 characters
    // and is refused.
    const QString rest = path.mid(self.size());
    const int slash = rest.indexOf(QLatin1Char('/'));
    if (rest.isEmpty() || (slash >= 0 && slash != rest.size() - 1))
        return false;

    if (response.broken)
        return false;
    const bool dir = response.values.collection;
    const quint64 size = response.values.size;
    const QDateTime lastModified =
        response.values.hasDate
            ? parseWebdavDate(response.values.dateText.trimmed(), response.values.dateHint)
            : QDateTime();
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString name = parts.isEmpty() ? QStringLiteral("/") : parts.last();
    QString extension;
    if (dir) {
        // Folder paths end in a slash whatever the share sent, which is the form listDirectory()
        // requires to list them in turn.
        if (!path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
    } else {
        // Only the part after the last dot counts: "a.tar.gz" gives "GZ". Folders keep an empty
        // extension, even with a dot in their name.
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0)
            extension = name.mid(dot + 1).toUpper();
    }
    // self begins with rootPath and path begins with self, so this cuts exactly the root: with the
    // root "/dav", "/dav/Kits/a.zip" becomes "/Kits/a.zip".
    path.remove(0, rootPath.size());
    entry = WebdavListEntry(path, name, extension, dir, lastModified, size);
    entry.sizeKnown = response.values.hasSize;
    return true;
}
} // namespace

QWebdavDirParser::QWebdavDirParser(QObject *parent) : QObject(parent) {}

QWebdavDirParser::~QWebdavDirParser()
{
    // abort() makes the reply emit finished(), so it is disconnected first; otherwise
    // replyFinished() would run on an object being destroyed.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

bool QWebdavDirParser::listDirectory(QWebdav *client, const QString &path)
{
    // The final slash matters because entryOf() matches by prefix: listing "/Kits" would also take
    // in the neighbour "/Kits2". A refused call returns false, emits nothing and leaves the
    // previous list in place.
    if (m_busy || m_reply || !client || path.isEmpty() || !path.endsWith(QLatin1Char('/')))
        return false;
    m_dirList.clear();
    m_webdav = client;
    m_path = path;
    m_busy = true;
    m_abort = false;
    m_tooLarge = false;
    m_reply = client->list(path, 1);
    connect(m_reply, &QNetworkReply::finished, this, &QWebdavDirParser::replyFinished);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &QWebdavDirParser::bodyProgress);
    return true;
}

QList<WebdavListEntry> QWebdavDirParser::currentItems() const
{
    return m_dirList;
}

// Stops the download on the announced length as well as on the bytes received, so an answer that
// declares itself too large ends early. An unknown total is reported as -1 and passes, leaving the
// received count to decide.
void QWebdavDirParser::bodyProgress(qint64 received, qint64 total)
{
    // The answer is held in memory until it ends: stop it once it is too large to be a listing.
    if (sender() != m_reply || m_tooLarge || (received <= kMaxListingBytes && total <= kMaxListingBytes))
        return;
    // Set before abort(), which emits finished(): answerError() needs the flag to tell this stop
    // from a time-out.
    m_tooLarge = true;
    m_reply->abort();
}

// Returns the error text, or an empty string after filling m_dirList. The order of the checks
// matters: the size limit ends the reply by cancelling it, so it must be tested before the general
// case of a cancelled reply.
QString QWebdavDirParser::answerError(QNetworkReply *reply, const QByteArray &body)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString folder = m_path;
    if (m_tooLarge)
        return tr("the share's listing of %1 is larger than %2 MB")
            .arg(folder)
            .arg(kMaxListingBytes / (1024 * 1024));
    // A stop through this class's own abort() does not get here, since it disconnects the reply
    // first. The property, when set, says why the request was ended.
    if (reply->error() == QNetworkReply::OperationCanceledError) {
        const QString why = reply->property(TransferWatchdog::kEndedBecause).toString();
        return why.isEmpty() ? tr("the share did not answer the listing of %1 in time").arg(folder)
                             : tr("the share did not answer the listing of %1 in time (%2)").arg(folder, why);
    }
    if (reply->error() != QNetworkReply::NoError) {
        const QString text = NetworkFailures::describe(reply->error(), reply->errorString());
        // Without a status no HTTP answer arrived at all, so the text points to the connection
        // rather than to the folder.
        if (status == 0)
            return tr("the share does not answer (%1). Check the connection and the share settings.")
                .arg(text);
        const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        return tr("the share answered the listing of %1 with HTTP %2 %3")
            .arg(folder)
            .arg(status)
            .arg(reason)
            .trimmed();
    }
    // A redirect that is not followed is no error to the network layer, so it has to be caught by
    // its status.
    if (status >= 300 && status < 400)
        return tr("the share answered the listing of %1 with a redirect (HTTP %2), which is not followed")
            .arg(folder)
            .arg(status);
    if (status != 207 && status != 200)
        return tr("the share answered the listing of %1 with HTTP %2").arg(folder).arg(status);
    // A web page sent with status 200 is reported with its content type here, instead of as an XML
    // error later.
    const QString contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    if (!contentType.contains(QLatin1String("xml")))
        return tr("the share's listing of %1 is no XML (HTTP %2, \"%3\")")
            .arg(folder)
            .arg(status)
            .arg(contentType);
    QString why;
    m_dirList =
        m_webdav ? parseMultistatus(body, m_webdav->rootPath(), m_path, &why) : QList<WebdavListEntry>();
    if (!why.isEmpty())
        return tr("the share's listing of %1 cannot be read: %2").arg(folder, why);
    return QString();
}

void QWebdavDirParser::replyFinished()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    // m_reply is released here, but m_busy stays set until the queued replyDeleteLater(), so a new
    // listing started from an errorChanged() handler is refused. finished() follows after an error
    // too.
    if (reply == m_reply && !m_abort) {
        QMutexLocker locker(&m_mutex);
        const QByteArray body = m_tooLarge ? QByteArray() : reply->readAll();
        const QString error = answerError(reply, body);
        if (!error.isEmpty()) {
            m_dirList.clear();
            emit errorChanged(error);
        }
        m_reply = nullptr;
    } else if (reply == m_reply) {
        return;
    }
    QMetaObject::invokeMethod(this, "replyDeleteLater", Qt::QueuedConnection, Q_ARG(QNetworkReply *, reply));
}

void QWebdavDirParser::replyDeleteLater(QNetworkReply *reply)
{
    // The client schedules its replies for deletion itself; here the listing only ends.
    reply->disconnect(this);
    m_busy = false;
    emit finished();
}

// Disconnecting before the abort keeps replyFinished() from running, so a listing stopped while
// its request runs emits neither errorChanged() nor finished(). The object can take a new listing
// at once.
void QWebdavDirParser::abort()
{
    m_abort = true;
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
    m_busy = false;
    m_reply = nullptr;
}

// Returns the sorted direct children of listedPath, with paths relative to rootPath. The result is
// all or nothing: on failure the entries read so far are dropped and the reason goes to error,
// which may be null and is left untouched on success.
QList<WebdavListEntry> QWebdavDirParser::parseMultistatus(const QByteArray &body, const QString &rootPath,
                                                          const QString &listedPath, QString *error)
{
    QList<WebdavListEntry> entries;
    auto fail = [&entries, error](const QString &why) {
        entries.clear();
        if (error)
            *error = why;
        return entries;
    };
    if (body.size() > kMaxListingBytes)
        return fail(tr("it is larger than %1 MB").arg(kMaxListingBytes / (1024 * 1024)));
    const QString self = rootPath + listedPath;
    const QString dav = QStringLiteral("DAV:");

    // Read as a stream with a depth limit: a deeply nested answer must not
    // take the stack, as a recursive document parser would.
    QXmlStreamReader xml(body);
    // What the element at each depth is; only the levels of a multistatus matter.
    enum Kind
    {
        Other,
        Multistatus,
        ResponseElement,
        Href,
        PropstatElement,
        Status,
        Prop,
        Size,
        Date,
        ResourceType
    };
    // Kinds of the elements now open, outermost first; its size is the current depth. An element
    // counts only under the expected parent, so whatever lies inside an unknown element is Other
    // and is ignored.
    QVector<Kind> open;
    Response response;
    QString scratch; // text of a status or size element
    // Where characters go while a text element is open, and null otherwise. It points into
    // response or to scratch, which both outlive the loop.
    QString *text = nullptr;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (open.size() >= kMaxDepth)
                return fail(tr("it is nested more than %1 levels deep").arg(kMaxDepth));
            const QStringRef name = xml.name();
            const Kind parent = open.isEmpty() ? Other : open.last();
            Kind kind = Other;
            if (open.isEmpty()) {
                if (name != QLatin1String("multistatus") || xml.namespaceUri() != dav)
                    return fail(tr("it is not a WebDAV multistatus answer"));
                kind = Multistatus;
            } else if (parent == Multistatus && name == QLatin1String("response")) {
                kind = ResponseElement;
                response = Response();
            } else if (parent == ResponseElement && name == QLatin1String("href") && !response.hasHref) {
                // Only the first href of a response names it; later ones become Other and their
                // text is skipped.
                kind = Href;
                response.hasHref = true;
                text = &response.href;
            } else if (parent == ResponseElement && name == QLatin1String("propstat")) {
                kind = PropstatElement;
                // Only current is reset; what earlier propstats of this response gave stays in
                // values.
                response.current = Propstat();
            } else if (parent == PropstatElement && name == QLatin1String("status") &&
                       !response.current.hasStatus) {
                kind = Status;
                response.current.hasStatus = true;
                scratch.clear();
                text = &scratch;
            } else if (parent == PropstatElement && name == QLatin1String("prop")) {
                kind = Prop;
                response.current.hasProp = true;
            } else if (parent == Prop && xml.namespaceUri() == dav) {
                Propstat &propstat = response.current;
                if (name == QLatin1String("getcontentlength")) {
                    kind = Size;
                    propstat.hasSize = true;
                    scratch.clear();
                    text = &scratch;
                } else if (name == QLatin1String("getlastmodified")) {
                    kind = Date;
                    propstat.hasDate = true;
                    propstat.dateText.clear();
                    text = &propstat.dateText;
                    for (const QXmlStreamAttribute &attribute : xml.attributes()) {
                        if (attribute.name() == QLatin1String("dt"))
                            propstat.dateHint = attribute.value().toString();
                    }
                } else if (name == QLatin1String("resourcetype")) {
                    kind = ResourceType;
                }
            } else if (parent == ResourceType && name == QLatin1String("collection")) {
                response.current.collection = true;
            }
            open.append(kind);
        } else if (token == QXmlStreamReader::DTD) {
            // A listing declares no entities; nothing gets to expand any.
            return fail(tr("it declares a document type"));
        } else if (token == QXmlStreamReader::Characters) {
            // Checking the innermost element keeps the text of a child inside an href or a size
            // out of the value.
            if (text && !open.isEmpty() &&
                (open.last() == Href || open.last() == Status || open.last() == Size || open.last() == Date))
                appendText(*text, xml.text());
        } else if (token == QXmlStreamReader::EndElement) {
            // The reader reports an end only for a matching start, so the stack is not empty here.
            const Kind kind = open.takeLast();
            if (kind == Status || kind == Size) {
                Propstat &propstat = response.current;
                if (kind == Status) {
                    // A status line such as "HTTP/1.1 404 Not Found" gives "404" as its second
                    // part. Without a number there the status is 0, which counts as present but
                    // not as 404.
                    const QStringList parts = scratch.split(QLatin1Char(' '));
                    propstat.status = parts.size() > 1 ? parts.at(1).toInt() : 0;
                } else {
                    propstat.size = scratch.trimmed().toULongLong();
                }
            }
            if (kind == Href || kind == Status || kind == Size || kind == Date)
                text = nullptr;
            if (kind == PropstatElement)
                response.endPropstat();
            if (kind == ResponseElement) {
                // Decided only now, because the href may follow the propstats and a later propstat
                // may still add values.
                WebdavListEntry entry;
                if (entryOf(response, rootPath, self, entry))
                    entries.append(entry);
            }
        }
    }
    // The loop also ends on malformed or cut-off XML, so a listing that breaks off midway is
    // reported as an error and not passed on as a shorter folder.
    if (xml.hasError())
        return fail(xml.errorString());
    std::sort(entries.begin(), entries.end());
    return entries;
}
