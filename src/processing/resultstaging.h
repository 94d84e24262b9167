#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>

class Measurement;
class Track;

// The results of one processing run, written apart from the measurement's stored results and put
// in their place only when the run has succeeded. Until then the stored results stay as they were,
// on disk and in the track lists: an abort, a failure or a kill of the program leaves a kit with the
// results of its last complete processing. While a staging lives, the processor's output routines
// of the thread that made it write into it (Processor::replaceTrack) and read its tracks first
// (Processor::findTrack); the run's thread knows it (current()). What is not committed is dropped
// when the staging goes.
class ResultStaging
{
public:
    // Takes the staged tracks that are dropped once their files are gone; they are deleted in their
    // own thread (see Processor::disposeTracks).
    using Disposal = std::function<void(const QList<Track *> &tracks)>;
    // root: a folder of this run alone, emptied first (what a killed run left there goes).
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
    // stored ones move aside until all the new ones are in), then in the serials' track lists
    // (through the run's lease in a run). All or nothing: on failure every file is back where it
    // was, nothing in the lists changed, why says what failed, and the result is false.
    bool commit(QString *why);
    // Drops every staged track and its files.
    void discard();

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
    bool moveAll(QList<Move> &done, QString *why);
    static void undo(const QList<Move> &done);

    Measurement *m_measurement;
    QString m_root;
    Disposal m_dispose;
    QList<Staged> m_staged;
    ResultStaging *m_outer;
};
