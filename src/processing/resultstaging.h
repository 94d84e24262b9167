#pragma once

#include "stagingplan.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>

class Kit;
class Measurement;
class Track;

// The results of one processing run, written apart from the measurement's stored results and put
// in their place only when the run has succeeded. Until then the stored results stay as they were,
// on disk and in the track lists: an abort, a failure or a kill of the program leaves a kit with the
// results of its last complete processing. While a staging lives, the processor's output routines
// of the thread that made it write into it (Processor::replaceTrack) and read its tracks first
// (Processor::findTrack); the run's thread knows it (current()). What is not committed is dropped
// when the staging goes.
//
// The commit is whole or not at all, also across a kill: it writes a plan into the staging folder
// (StagingPlan) before the first stored file moves, moves the stored results aside and the new ones
// in, syncs, saves the kit's new state and marks the plan done. recoverLeftovers() at the next start
// finishes a commit whose new results were all in place (the kit then records them) and undoes any
// other (the earlier results back, the kit as it was), and removes what runs left.
class ResultStaging
{
public:
    // Takes the staged tracks that are dropped once their files are gone; they are deleted in their
    // own thread (see Processor::disposeTracks).
    using Disposal = std::function<void(const QList<Track *> &tracks)>;
    // root: a folder of this run alone, beside the measurement folders. What an earlier run left there
    // is removed first; a commit left half done stays for the next start's recovery, and then nothing
    // is staged (the run fails and the kit keeps what it has).
    ResultStaging(Measurement *measurement, const QString &root, Disposal dispose);
    ~ResultStaging();
    ResultStaging(const ResultStaging &) = delete;
    ResultStaging &operator=(const ResultStaging &) = delete;

    // The staging of the run this thread executes, or null.
    static ResultStaging *current();

    // An empty track for the serial's results of that id, kept apart; one staged before under the
    // same serial and id is emptied and given again.
    Track *stage(quint64 serial, int trackId);
    // The staged track of that serial and id, or null.
    Track *find(quint64 serial, int trackId) const;
    int stagedCount() const { return m_staged.size(); }

    // Puts every staged track in place of the stored one of its serial and id, files first (the
    // stored ones move aside until all the new ones are in), then records the kit as processed
    // (saved), then the tracks go into the serials' track lists (through the run's lease in a run).
    // All or nothing: on failure every file is back where it was, the kit holds kept (unsaved),
    // nothing in the lists changed, why says what failed, and the result is false. kit may be null.
    bool commit(Kit *kit, const KitRecord &processed, const KitRecord &kept, QString *why);
    // Drops every staged track and its files (not those a failed commit could not move back: they
    // stay for the recovery).
    void discard();

    // Finishes or undoes the commits that earlier processes left in the staging folders
    // ".processing_*" of the data folder, and removes those folders. Runs before any measurement's
    // data or kits are read. What cannot be recovered stays, and is tried again at the next start.
    static void recoverLeftovers(const QString &dataFolder);
    // The same for one staging folder; true when nothing of it is left to recover.
    static bool recoverFolder(const QString &dataFolder, const QString &stagingFolder);
    static const QString kFolderPrefix;

private:
    struct Staged
    {
        quint64 serial = 0;
        int trackId = 0;
        Track *track = nullptr;
    };
    // A file or folder moved during a commit, to be moved back if a later step fails.
    struct Move
    {
        QString from;
        QString to;
    };
    bool moveAll(const QStringList &entries, QList<Move> &done, QString *why);
    static bool undo(const QList<Move> &done);
    QStringList entries() const;
    bool recordKit(Kit *kit, const KitRecord &processed, QString *why);

    Measurement *m_measurement;
    QString m_root;
    Disposal m_dispose;
    QList<Staged> m_staged;
    ResultStaging *m_outer;
    // A leftover that could not be recovered, or a commit that could not be undone: the folder
    // holds what the recovery needs and is left alone.
    bool m_unresolved = false;
};
