#pragma once

#include <QList>
#include <QtGlobal>

#include <atomic>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class QObject;
class QThread;
class TrackList;
class TrackLeases;

// Checked in the builds without NDEBUG (the sanitizer trees): Q_ASSERT is off there, since Qt's
// CMake files define QT_NO_DEBUG for every optimised build.
#ifdef NDEBUG
#define KORVAN_CHECK_TRACK_USE(leases, home, where)                                                          \
    do {                                                                                                     \
    } while (false)
#else
#define KORVAN_CHECK_TRACK_USE(leases, home, where) TrackLeases::checkUse((leases), (home), (where))
#endif

// A claim of a thread other than the track thread on a measurement's track lists: one device's
// (serial) or all of them (serial 0). The tracks are read only inside a read(): while a read lives,
// no release frees the lists it returned or their tracks. A release of a device the lease covers
// withdraws the lease for good: later reads return nothing, and onWithdrawn (given when the lease
// was taken) is called once, in the releasing thread, with the leases locked: it only asks the
// holder to stop (a flag, a queued call), never reads the tracks or takes a lease. A holder keeps
// no Track or TrackList pointer past the read that returned it.
class TrackLease
{
public:
    class Read
    {
    public:
        Read() = default;
        Read(Read &&other) noexcept;
        Read &operator=(Read &&other) noexcept;
        ~Read();
        explicit operator bool() const { return m_leases != nullptr; }
        // The lists the lease covers that are there now, by ascending serial.
        const QList<TrackList *> &lists() const { return m_lists; }
        // The device's list, or null.
        TrackList *list(quint64 serial) const;

    private:
        friend class TrackLeases;
        std::shared_ptr<TrackLeases> m_leases;
        QList<TrackList *> m_lists;
        // The holder's withdrawal, as the chunks this thread loads ask it (see readWithdrawnHere).
        std::shared_ptr<const std::atomic<bool>> m_withdrawn;
    };

    // Marks, in this thread, a release the holder makes itself while it reads: a track of a list its
    // read returned replaced by another of that id. That release waits for no read and withdraws no
    // lease: the holder cannot wait for its own read, and another holder of the list may be waiting
    // for something this one holds (two runs of one kit queue on the list's lock with their reads
    // taken). Since no holder keeps a track past its read, the next read of every holder finds the
    // new track; the replaced one is freed when the last read of the list under way ends. Never for
    // a release that frees a list the read returned.
    class OwnRelease
    {
    public:
        explicit OwnRelease(const TrackLease &lease);
        ~OwnRelease();
        OwnRelease(const OwnRelease &) = delete;
        OwnRelease &operator=(const OwnRelease &) = delete;

    private:
        friend class TrackLeases;
        const TrackLeases *m_leases = nullptr;
        OwnRelease *m_outer = nullptr;
    };

    TrackLease() = default;
    TrackLease(TrackLease &&other) noexcept = default;
    TrackLease &operator=(TrackLease &&other) noexcept;
    ~TrackLease();

    // Empty when the lease was withdrawn (or never taken).
    Read read() const;
    bool isWithdrawn() const;
    explicit operator bool() const { return m_leases && !isWithdrawn(); }
    void reset();

private:
    friend class TrackLeases;
    std::shared_ptr<TrackLeases> m_leases;
    quint64 m_ticket = 0;
};

// The leases of one measurement and its releases. Shared by the leases, so a lease outlives the
// measurement and then reads nothing.
class TrackLeases : public std::enable_shared_from_this<TrackLeases>
{
public:
    // The lists of one device (serial) or all (0) as they are now; called with the leases locked.
    using Lookup = std::function<QList<TrackList *>(quint64 serial)>;
    // How long a release waits for the reads under way before it reports them and leaves the
    // freeing to the last of them. Not a product interval the time scale shortens: a reader that
    // is merely slow must not be reported.
    static constexpr int ReleaseWaitMs = 10000;
    // The wait a release makes now: ReleaseWaitMs, unless a test shortened it to reach the end of
    // a wait without waiting it out (0: back to ReleaseWaitMs).
    static int releaseWaitMs();
    static void setReleaseWaitMsForTests(int ms);

    explicit TrackLeases(Lookup lookup);

    TrackLease lease(quint64 serial, std::function<void()> onWithdrawn = {});
    // Releases the device's list (or its tracks): detach, with the leases locked, takes the list out
    // of reach of new reads and returns it (or returns the list that stays, when one of its tracks
    // goes); every lease on the device is withdrawn; then, once no read holds the list, free runs.
    // A read that does not end within ReleaseWaitMs is reported (unless reportLate is false: the
    // caller says what it means for its work) and free runs when it ends (in its thread): false then.
    bool release(quint64 serial, const std::function<TrackList *()> &detach, std::function<void()> free,
                 bool reportLate = true);
    // The measurement goes: every lease is withdrawn and no read succeeds after.
    void closeAll();
    // Deletes a released list or track (in its own thread), once the application's thread has ended
    // the step of its event loop it is in: that thread uses lists and tracks without a lease, within
    // one step, so no release (made elsewhere, a run replacing its own output, a load in a pool
    // thread, or made by that step itself) frees what it is using. A step is also over when the
    // application ends without running it.
    static void deleteLater(QObject *released);
    // A release is waiting for reads (for tests that force a read across a release).
    bool isWaiting() const;
    // The measurement is going (set before its leases are withdrawn); takes no lock, so an
    // onWithdrawn may ask it.
    bool isClosing() const { return m_closing.load(); }
    // This thread holds a read of these leases now.
    bool isReadHere() const;
    // This thread is making a holder's own release of these leases (TrackLease::OwnRelease): it
    // withdraws nobody, so nobody reading is to stop for it.
    bool isOwnReleaseHere() const;
    // A read this thread holds (of any measurement) belongs to a lease withdrawn since: its holder
    // was told to stop. A chunk asks it before it reads its file, so a long read ends at its next
    // chunk instead of keeping a release waiting; what it returns then is short, and its holder
    // finds its lease withdrawn and uses none of it. No lock: it reads one flag per read held.
    static bool readWithdrawnHere();
    // A caller may use the measurement's lists and tracks directly: it runs in home, the thread they
    // live in, or holds a read of these leases.
    bool mayUseHere(const QThread *home) const;
    // Stops the program when the tracks of `leases` are used here though this thread is neither
    // home, nor the application's own thread, nor reads them (see KORVAN_CHECK_TRACK_USE). No
    // leases: tracks of no measurement.
    static void checkUse(const TrackLeases *leases, const QThread *home, const char *where);

private:
    friend class TrackLease;
    struct Holder
    {
        quint64 serial = 0;
        std::function<void()> onWithdrawn;
        bool withdrawn = false;
        // Set once onWithdrawn has run (so a reader that stops for it finds the holder told); shared
        // with the holder's reads, which may outlive the holder.
        std::shared_ptr<std::atomic<bool>> stopped = std::make_shared<std::atomic<bool>>(false);
    };
    struct Pending
    {
        int reads = 0;
        std::vector<std::function<void()>> frees;
    };

    TrackLease::Read read(quint64 ticket);
    void endRead(const QList<TrackList *> &lists, const std::atomic<bool> *withdrawn);
    void drop(quint64 ticket);
    bool isWithdrawn(quint64 ticket);
    void withdraw(quint64 serial);

    Lookup m_lookup;
    mutable std::mutex m_mutex;
    std::condition_variable m_readEnded;
    std::map<quint64, Holder> m_holders;
    std::map<const TrackList *, Pending> m_reads;
    quint64 m_nextTicket = 1;
    int m_waiting = 0;
    bool m_closed = false;
    std::atomic<bool> m_closing{false};
};
