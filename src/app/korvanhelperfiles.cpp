// KorvanHelper: the program's folders, session folders and the screens' JSON files.
#include "korvanhelper.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QUrl>

#include "logcategories.h"

namespace {

// A local path from a "file:" URL or a plain path.
QString toLocalPath(const QString &text)
{
    const QUrl url(text);
    if (url.isLocalFile())
        return url.toLocalFile();
    return url.scheme().isEmpty() ? text : QString();
}

QString cleanAbsolute(const QString &path)
{
    // Brings different spellings to one form for comparing: "/srv/a/../s1/" becomes "/srv/s1".
    // Symbolic links are not resolved.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// A bare file name: no separators, no "." or "..".
bool isPlainName(const QString &name)
{
    // The last test refuses ".." anywhere, so a name like "a..b" is rejected too.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(QLatin1String(".."));
}

} // namespace

QString KorvanHelper::getBinPath() const
{
    return QCoreApplication::applicationDirPath();
}

QString KorvanHelper::getApplicationFilePath() const
{
    return QCoreApplication::applicationFilePath();
}

QString KorvanHelper::binFolderPath() const
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/");
}

bool KorvanHelper::isBasePathWritable() const
{
    const QString base = getBasePath();
    // Qt replaces the X's with a unique text and removes the file when probe goes out of scope. A
    // missing base folder counts as not writable; it is not created.
    QTemporaryFile probe(base + QStringLiteral(".korvan-write-probe-XXXXXX"));
    const bool writable = probe.open();
    qCDebug(lcData) << "Storage " << base << " writable: " << (writable ? 1 : 0);
    return writable;
}

bool KorvanHelper::deleteSession(const QString &storagePath)
{
    const QString local = toLocalPath(storagePath);
    // A relative path would be resolved against the working folder and could hit an unrelated one.
    if (local.isEmpty() || QDir::isRelativePath(local)) {
        qWarning() << "Not deleting a session without an absolute folder:" << storagePath;
        return false;
    }
    const QString target = cleanAbsolute(local);
    // Tested on the cleaned path, so "/srv/.." is recognised as the root.
    if (QDir(target).isRoot() || target == cleanAbsolute(QDir::homePath())) {
        qWarning() << "Not deleting" << target << ": it is not a session folder";
        return false;
    }
    bool listed = false;
    // Both sides are cleaned the same way, so an entry stored as a URL or with a trailing "/"
    // still matches.
    for (const QString &session : getSessionSetting()) {
        const QString path = toLocalPath(session);
        if (!path.isEmpty() && cleanAbsolute(path) == target)
            listed = true;
    }
    // A session holds the folders every session gets at its first use.
    const QDir dir(target);
    const bool looksLikeSession = dir.exists(QStringLiteral("Data")) && dir.exists(QStringLiteral("Devices"));
    if (!listed || !looksLikeSession) {
        qWarning() << "Not deleting" << target << ": it is not a listed session folder";
        return false;
    }
    // On false, part of the folder may already be gone, as Qt carries on past entries it cannot
    // remove. The "sessions" setting keeps its entry; the caller has to update it.
    return QDir(target).removeRecursively();
}

void KorvanHelper::setSessionSetting(const QStringList &l)
{
    // Without sessions no selection can remain, so both keys are emptied. A non-empty list leaves
    // "selectedSession" as it was.
    if (l.isEmpty()) {
        setSetting(QStringLiteral("sessions"), QString());
        setSetting(QStringLiteral("selectedSession"), QString());
        return;
    }
    setSetting(QStringLiteral("sessions"), l);
}

bool KorvanHelper::copyRecursively(const QString &sourceFolder, const QString &destFolder)
{
    const QDir source(sourceFolder);
    if (!source.exists())
        return false;
    QDir dest(destFolder);
    // Each level makes its own folder before descending, so one-level mkdir is enough; only the
    // parent of the topmost destFolder must exist beforehand.
    if (!dest.exists() && !QDir().mkdir(destFolder))
        return false;
    const QString separator = QDir::separator();
    for (const QString &name : source.entryList(QDir::Files)) {
        if (!QFile::copy(sourceFolder + separator + name, destFolder + separator + name))
            return false;
    }
    for (const QString &name : source.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!copyRecursively(sourceFolder + separator + name, destFolder + separator + name))
            return false;
    }
    return true;
}

QString KorvanHelper::localFileFromUrl(const QString &urlString) const
{
    // Unlike toLocalPath, a plain path without "file:" gives an empty text.
    return QUrl(urlString).toLocalFile();
}

QString KorvanHelper::getLastManualFirmwarePath() const
{
    return getSetting(QStringLiteral("LastManualFirmwarePath")).toString();
}

void KorvanHelper::saveJsObject(const QString &FileName, const QVariantMap &objectToSave)
{
    if (!isPlainName(FileName)) {
        qWarning() << "Couldn't open save file: " << FileName;
        return;
    }
    // The data goes to a temporary file that replaces the old one only in commit(), so a failed
    // save keeps the previous content.
    QSaveFile file(getJsObjectPath() + FileName);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "Couldn't open save file: " << FileName;
        return;
    }
    // The result of write() needs no test here: QSaveFile remembers a write error and commit()
    // then fails.
    file.write(QJsonDocument(QJsonObject::fromVariantMap(objectToSave)).toJson(QJsonDocument::Indented));
    if (!file.commit())
        qWarning() << "Couldn't write save file: " << FileName;
}

QVariantMap KorvanHelper::loadJsObject(const QString &FileName)
{
    // Only stores the name; the disk is first touched after isPlainName has accepted it.
    QFile file(getJsObjectPath() + FileName);
    // Nothing saved under the name yet (a page opened for the first time) is no fault.
    if (isPlainName(FileName) && !file.exists())
        return {};
    if (!isPlainName(FileName) || !file.open(QIODevice::ReadOnly)) {
        qWarning() << "Couldn't open save file." << FileName;
        return {};
    }
    // Broken JSON or a top-level array also gives an empty map, which callers cannot tell from
    // nothing saved.
    return QJsonDocument::fromJson(file.readAll()).object().toVariantMap();
}
