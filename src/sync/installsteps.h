#pragma once

#include "pathsteps.h"

#include <QString>
#include <QStringList>

// The file steps of an install and of its recovery (see CloudSyncInstaller):
// every change they make in the session goes through the save code's calls
// (FileIo), one rename or removal at a time, so a test can stop them at any one.
namespace InstallSteps {

extern const QString kInstallPrefix;
extern const QString kNewFolder;
extern const QString kOldFolder;
extern const QString kPlanFile;
extern const QString kDoneFile;

// What an install does, written into its folder before anything in the session moves.
struct Plan
{
    QString hexId;
    // The replaced copy is kept for the user, not removed.
    bool keep = false;
    // The names the new copy brings.
    QStringList names;
};

using PathSteps::entriesOf;
using PathSteps::exists;
using PathSteps::move;
using PathSteps::removeTree;

bool writePlan(const QString &installFolder, const Plan &plan);
// False when the folder holds no readable plan.
bool readPlan(const QString &installFolder, Plan *plan);
// The install was undone: nothing is left to recover.
bool dropPlan(const QString &installFolder);
// The install finished: what is left of its folder is only removed.
bool markDone(const QString &installFolder);
// Removes an install's folder, its plan or marker last, so that what a kill leaves of it always
// still says what it was.
bool clearInstall(const QString &installFolder);

} // namespace InstallSteps
