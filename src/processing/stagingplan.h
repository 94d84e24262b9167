#pragma once

#include "pathsteps.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtGlobal>

class Kit;

// What a kit records of a processing run's end: kit attributes (by number, as text) and processing
// versions (by processing id).
struct KitRecord
{
    QVariantMap attributes;
    QMap<quint16, double> versions;

    // Into the kit in memory; the caller saves it.
    void applyTo(Kit *kit) const;
};

// The plan of a run's commit, written durably into its staging folder before the first stored file
// moves, so that whatever a kill leaves of the commit can be finished or undone (see ResultStaging).
// Every change the commit and its recovery make on disk goes through the save code's calls (FileIo),
// one rename or removal at a time, so a test can stop them at any one.
namespace StagingPlan {

extern const QString kPlanFile;
extern const QString kDoneFile;
// Where the stored results a commit replaces wait, below the staging folder.
extern const QString kAsideFolder;

struct Plan
{
    quint64 measurementId = 0;
    quint64 kitId = 0;
    // The results' entries, "<device serial hex>/<file or chunk folder name>", relative to the
    // measurement's folder (where they go) and to the staging's copy of it (where they wait).
    QStringList entries;
    // The entries that replace a stored one (moved aside first).
    QStringList replacing;
    // The kit once every new result is in place, and the kit when the earlier results stay.
    KitRecord processed;
    KitRecord kept;
};

bool writePlan(const QString &stagingFolder, const Plan &plan);
// False when the folder holds no readable plan.
bool readPlan(const QString &stagingFolder, Plan *plan);
// The commit was undone: nothing is left to recover.
bool dropPlan(const QString &stagingFolder);
// The commit finished: what is left of the folder is only removed.
bool markDone(const QString &stagingFolder);

using PathSteps::entriesOf;
using PathSteps::exists;
using PathSteps::move;
using PathSteps::removeTree;
// Removes a staging folder, its plan or marker last, so that what a kill leaves of it still says
// what it was.
bool clearFolder(const QString &stagingFolder);

} // namespace StagingPlan
