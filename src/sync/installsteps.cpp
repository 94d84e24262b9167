/*
 * Keeps the record that lets an interrupted install be recovered: a small JSON plan in the
 * install's folder, which is written, read back, and then either deleted or moved to the done
 * marker's name. writePlan and readPlan must agree on the keys Id, Keep and Names. Failures are
 * only returned as false, so the caller has to check each step before it goes on to the next.
 */
#include "installsteps.h"

#include "durablefile.h"
#include "filesystemcalls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace InstallSteps {

const QString kInstallPrefix = QStringLiteral("install-");
const QString kNewFolder = QStringLiteral("new");
const QString kOldFolder = QStringLiteral("old");
const QString kPlanFile = QStringLiteral("plan");
const QString kDoneFile = QStringLiteral("done");

namespace {
// A plan names one object's few files; anything larger is no plan of ours.
constexpr qint64 kMaxPlanBytes = 64 * 1024;

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}
} // namespace

bool writePlan(const QString &installFolder, const Plan &plan)
{
    const QJsonObject json{{QStringLiteral("Id"), plan.hexId},
                           {QStringLiteral("Keep"), plan.keep},
                           {QStringLiteral("Names"), QJsonArray::fromStringList(plan.names)}};
    const QByteArray bytes = QJsonDocument(json).toJson(QJsonDocument::Compact);
    DurableFile file(QDir(installFolder).filePath(kPlanFile));
    // A short write ends the chain before commit(), so a truncated plan is not committed.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

bool readPlan(const QString &installFolder, Plan *plan)
{
    QFile file(QDir(installFolder).filePath(kPlanFile));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPlanBytes)
        return false;
    // Text that is no JSON object gives an empty one here, which the type checks below then
    // refuse.
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{1,16}$"));
    const QJsonValue id = json.value(QStringLiteral("Id"));
    const QJsonValue keep = json.value(QStringLiteral("Keep"));
    const QJsonValue names = json.value(QStringLiteral("Names"));
    if (!id.isString() || !hex.match(id.toString()).hasMatch() || !keep.isBool() || !names.isArray())
        return false;
    plan->hexId = id.toString();
    plan->keep = keep.toBool();
    // The plan is filled while the names are still being checked: with "a" and "b/c" it returns
    // false but leaves "a" in it. Use it only after true.
    plan->names.clear();
    for (const QJsonValue &name : names.toArray()) {
        // A name is one entry of the category folder, never a path.
        const QString text = name.toString();
        if (!name.isString() || text.isEmpty() || text == QLatin1String(".") || text == QLatin1String("..") ||
            text.contains(QLatin1Char('/')))
            return false;
        plan->names << text;
    }
    return true;
}

bool dropPlan(const QString &installFolder)
{
    const QString plan = QDir(installFolder).filePath(kPlanFile);
    // A plan already gone counts as dropped, so the call can be repeated.
    return !exists(plan) || FileIo::unlink(encoded(plan).constData()) == 0;
}

bool markDone(const QString &installFolder)
{
    // Not synced: a "done" lost in a power cut only has the next recovery finish the install again.
    return move(QDir(installFolder).filePath(kPlanFile), QDir(installFolder).filePath(kDoneFile));
}

bool clearInstall(const QString &installFolder)
{
    const QStringList markers{kPlanFile, kDoneFile};
    bool ok = true;
    for (const QString &name : entriesOf(installFolder)) {
        if (!markers.contains(name))
            ok = removeTree(QDir(installFolder).filePath(name)) && ok;
    }
    return ok && removeTree(installFolder);
}

} // namespace InstallSteps
