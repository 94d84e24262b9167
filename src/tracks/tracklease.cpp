#include "tracklease.h"

#include "logcategories.h"
#include "notificationhub.h"
#include "utils.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

// The reads this thread holds, one entry per read: their leases (what lets a debug check tell a
// leased reader from one that took a raw pointer into another thread) and their holder's
// withdrawal (what a chunk asks before it reads its file).
struct ThreadRead
{
    const TrackLeases *leases = nullptr;
    const std::atomic<bool> *withdrawn = nullptr;
};
thread_local std::vector<ThreadRead> t_reads;
// A test's shortened release wait; 0: TrackLeases::ReleaseWaitMs.
std::atomic<int> s_releaseWaitMs{0};
// The holder's own release this thread is making, innermost first.
thread_local TrackLease::OwnRelease *t_ownRelease = nullptr;

} // namespace

// ---------------------------------------------------------------- TrackLease

TrackLease::Read::Read(Read &&other) noexcept
    : m_leases(std::move(other.m_leases)), m_lists(std::move(other.m_lists)),
      m_withdrawn(std::move(other.m_withdrawn))
{
    other.m_leases.reset();
    other.m_lists.clear();
    other.m_withdrawn.reset();
}

TrackLease::Read &TrackLease::Read::operator=(Read &&other) noexcept
{
    if (this != &other) {
        if (m_leases)
            m_leases->endRead(m_lists, m_withdrawn.get());
        m_leases = std::move(other.m_leases);
        m_lists = std::move(other.m_lists);
        m_withdrawn = std::move(other.m_withdrawn);
        other.m_leases.reset();
        other.m_lists.clear();
        other.m_withdrawn.reset();
    }
    return *this;
}

TrackLease::Read::~Read()
{
    if (m_leases)
        m_leases->endRead(m_lists, m_withdrawn.get());
}

TrackList *TrackLease::Read::list(quint64 serial) const
{
    for (TrackList *list : m_lists) {
        if (list->getDeviceSerial() == serial)
            return list;
    }
    return nullptr;
}

TrackLease::OwnRelease::OwnRelease(const TrackLease &lease)
    : m_leases(lease.m_leases.get()), m_outer(t_ownRelease)
{
    t_ownRelease = this;
}

TrackLease::OwnRelease::~OwnRelease()
{
    t_ownRelease = m_outer;
}

TrackLease &TrackLease::operator=(TrackLease &&other) noexcept
{
    if (this != &other) {
        reset();
        m_leases = std::move(other.m_leases);
        m_ticket = other.m_ticket;
        other.m_leases.reset();
        other.m_ticket = 0;
    }
    return *this;
}

TrackLease::~TrackLease()
{
    reset();
}

void TrackLease::reset()
{
    if (m_leases)
        m_leases->drop(m_ticket);
    m_leases.reset();
    m_ticket = 0;
}

TrackLease::Read TrackLease::read() const
{
    return m_leases ? m_leases->read(m_ticket) : Read();
}

bool TrackLease::isWithdrawn() const
{
    return !m_leases || m_leases->isWithdrawn(m_ticket);
}

// ---------------------------------------------------------------- TrackLeases

TrackLeases::TrackLeases(Lookup lookup) : m_lookup(std::move(lookup)) {}

TrackLease TrackLeases::lease(quint64 serial, std::function<void()> onWithdrawn)
{
    TrackLease lease;
    std::lock_guard<std::mutex> locker(m_mutex);
    Holder holder;
    holder.serial = serial;
    holder.onWithdrawn = std::move(onWithdrawn);
    holder.withdrawn = m_closed;
    lease.m_ticket = m_nextTicket++;
    lease.m_leases = shared_from_this();
    m_holders.emplace(lease.m_ticket, std::move(holder));
    return lease;
}

TrackLease::Read TrackLeases::read(quint64 ticket)
{
    TrackLease::Read read;
    std::lock_guard<std::mutex> locker(m_mutex);
    const auto holder = m_holders.find(ticket);
    if (m_closed || holder == m_holders.end() || holder->second.withdrawn)
        return read;
    read.m_lists = m_lookup(holder->second.serial);
    for (TrackList *list : qAsConst(read.m_lists))
        ++m_reads[list].reads;
    read.m_leases = shared_from_this();
    read.m_withdrawn = holder->second.stopped;
    t_reads.push_back({this, read.m_withdrawn.get()});
    return read;
}

void TrackLeases::endRead(const QList<TrackList *> &lists, const std::atomic<bool> *withdrawn)
{
    const auto mine =
        std::find_if(t_reads.begin(), t_reads.end(), [this, withdrawn](const ThreadRead &entry) {
            return entry.leases == this && entry.withdrawn == withdrawn;
        });
    if (mine != t_reads.end())
        t_reads.erase(mine);
    std::vector<std::function<void()>> frees;
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        for (TrackList *list : lists) {
            const auto it = m_reads.find(list);
            if (it == m_reads.end() || --it->second.reads > 0)
                continue;
            for (auto &free : it->second.frees)
                frees.push_back(std::move(free));
            m_reads.erase(it);
        }
        m_readEnded.notify_all();
    }
    // A release that could not wait for this read left the freeing to it.
    for (auto &free : frees)
        free();
}

void TrackLeases::drop(quint64 ticket)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_holders.erase(ticket);
}

bool TrackLeases::isWithdrawn(quint64 ticket)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    const auto holder = m_holders.find(ticket);
    return m_closed || holder == m_holders.end() || holder->second.withdrawn;
}

void TrackLeases::withdraw(quint64 serial)
{
    for (auto &entry : m_holders) {
        Holder &holder = entry.second;
        if (holder.withdrawn || (serial != 0 && holder.serial != 0 && holder.serial != serial))
            continue;
        holder.withdrawn = true;
        if (holder.onWithdrawn)
            holder.onWithdrawn();
        holder.stopped->store(true);
    }
}

int TrackLeases::releaseWaitMs()
{
    const int shortened = s_releaseWaitMs.load();
    return shortened > 0 ? shortened : ReleaseWaitMs;
}

void TrackLeases::setReleaseWaitMsForTests(int ms)
{
    s_releaseWaitMs.store(qMax(0, ms));
}

bool TrackLeases::release(quint64 serial, const std::function<TrackList *()> &detach,
                          std::function<void()> free, bool reportLate)
{
    // Made by a holder through its own lease: its own read is not waited for.
    const bool own = isOwnReleaseHere();
    std::unique_lock<std::mutex> locker(m_mutex);
    TrackList *const list = detach ? detach() : nullptr;
    if (own) {
        // The replaced track outlives every read of its list under way, the holder's own included.
        const auto it = m_reads.find(list);
        if (it != m_reads.end() && it->second.reads > 0) {
            if (free)
                it->second.frees.push_back(std::move(free));
            return true;
        }
        locker.unlock();
        if (free)
            free();
        return true;
    }
    withdraw(serial);
    const auto unread = [this, list] {
        const auto it = m_reads.find(list);
        return it == m_reads.end() || it->second.reads == 0;
    };
    const int waitMs = releaseWaitMs();
    ++m_waiting;
    const bool ended = m_readEnded.wait_for(locker, std::chrono::milliseconds(waitMs), unread);
    --m_waiting;
    if (!ended) {
        // Never freed under a reader: the last read frees it.
        if (free)
            m_reads[list].frees.push_back(std::move(free));
        locker.unlock();
        if (!reportLate)
            return false;
        const QString text =
            QCoreApplication::translate("TrackLeases",
                                        "A reader of device %1's data did not stop within %2 s of the "
                                        "data's release; the data is freed once it stops.")
                .arg(idToHexString(serial))
                .arg(qMax(1, waitMs / 1000));
        qCCritical(lcData()).noquote() << text;
        NotificationHub::instance()->warning(text);
        return false;
    }
    locker.unlock();
    if (free)
        free();
    return true;
}

void TrackLeases::closeAll()
{
    m_closing.store(true);
    std::lock_guard<std::mutex> locker(m_mutex);
    withdraw(0);
    m_closed = true;
}

bool TrackLeases::isWaiting() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_waiting > 0;
}

bool TrackLeases::isReadHere() const
{
    return std::any_of(t_reads.cbegin(), t_reads.cend(),
                       [this](const ThreadRead &entry) { return entry.leases == this; });
}

bool TrackLeases::isOwnReleaseHere() const
{
    // The innermost one, as release() tells them apart.
    return t_ownRelease && t_ownRelease->m_leases == this;
}

bool TrackLeases::readWithdrawnHere()
{
    return std::any_of(t_reads.cbegin(), t_reads.cend(),
                       [](const ThreadRead &entry) { return entry.withdrawn && entry.withdrawn->load(); });
}

bool TrackLeases::mayUseHere(const QThread *home) const
{
    return QThread::currentThread() == home || isReadHere();
}

void TrackLeases::deleteLater(QObject *released)
{
    if (!released)
        return;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || released->thread() == app->thread()) {
        // Its own thread deletes it after the step it is in, whoever asks.
        released->deleteLater();
        return;
    }
    // It lives in another thread (the track thread), which would delete it at its next event, while
    // the application's thread may be within a step that uses it, the one making this release
    // included. So it is deleted once the queued call is done with in the application's thread, or
    // dropped unrun.
    std::shared_ptr<QObject> owner(released, [](QObject *object) {
        // A thread that has ended (the application's end, a test's own track thread) deletes
        // nothing more: then it goes here, the thread no longer touching it.
        const QThread *home = object->thread();
        if (home && home->isRunning())
            object->deleteLater();
        else
            delete object;
    });
    QMetaObject::invokeMethod(app, [owner] {}, Qt::QueuedConnection);
}

void TrackLeases::checkUse(const TrackLeases *leases, const QThread *home, const char *where)
{
    // The application's own thread sets up, shows and deletes measurements and their lists (it
    // parses every device answer: live and upload headers); it keeps no list or track past a step
    // of its event loop, and every release frees only after that step (deleteLater), so the step is
    // its lease. Every other thread goes through a lease.
    const QCoreApplication *app = QCoreApplication::instance();
    if (!leases || leases->mayUseHere(home) || (app && QThread::currentThread() == app->thread()))
        return;
    const QThread *current = QThread::currentThread();
    qFatal("%s: a measurement's tracks used in thread \"%s\" (%p) without a read of its lease; they "
           "belong to thread \"%s\" (%p)",
           where, qPrintable(current->objectName()), static_cast<const void *>(current),
           home ? qPrintable(home->objectName()) : "", static_cast<const void *>(home));
}
