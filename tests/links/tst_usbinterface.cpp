#include "barrier.h"
#include "testenvironment.h"
#include "timescale.h"
#include "usbinterface.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

// Qt's own event dispatcher instead of GLib's: GLib is not built for the race
// checker, and its wake-ups between threads read as races.
static const bool useQtDispatcher = qputenv("QT_NO_GLIB", "1");

class RemoteRelay : public QObject
{
    Q_OBJECT
signals:
    void didConnect(QString identifier);
    void didDisconnect(QString identifier);
    void dataReceived(QString identifier, QByteArray bytes);
};

// Keeps a thread busy until released. Called into that thread by name, so Qt owns the queued
// call's data; the hand-shake goes through a standard mutex, which the race checker sees (Qt's
// own locks are invisible to it).
class Holder : public QObject
{
    Q_OBJECT
public:
    // Returns once the thread is held.
    void hold(QThread *thread)
    {
        m_home = QThread::currentThread();
        moveToThread(thread);
        m_sent.store(1, std::memory_order_release);
        QMetaObject::invokeMethod(this, "block", Qt::QueuedConnection);
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this]() { return m_state == Held; });
    }
    // Lets the thread go on and waits until this object is back home.
    void release()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_state != Held)
            return;
        m_state = Released;
        m_changed.notify_all();
        m_changed.wait(lock, [this]() { return m_state == Home; });
    }
    ~Holder() override { release(); }

    Q_INVOKABLE void block()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_state = Held;
        m_changed.notify_all();
        m_changed.wait(lock, [this]() { return m_state == Released; });
        moveToThread(m_home);
        m_state = Home;
        m_changed.notify_all();
    }

protected:
    bool event(QEvent *event) override
    {
        m_sent.load(std::memory_order_acquire);
        return QObject::event(event);
    }

private:
    enum State
    {
        Idle,
        Held,
        Released,
        Home
    };
    QThread *m_home = nullptr;
    std::atomic<int> m_sent{0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    State m_state = Idle;
};

// Writes as much of data as the terminal takes while nobody reads (the master
// becomes non-blocking), cuts data to what went in and returns its size.
static int writeWhatFits(int master, QByteArray &data)
{
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    int written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(master, data.constData() + written, size_t(data.size() - written));
        if (n <= 0)
            break;
        written += int(n);
    }
    data.truncate(written);
    return written;
}

// The USB link over a pseudo-terminal made here: the test holds the
// terminal's controlling side as the device would, the link opens the
// other side through a symbolic link as it would a device's port.
class TestUsbInterface : public QObject
{
    Q_OBJECT

    struct Pty
    {
        int master = -1;
        QString path;
        bool open(const QString &linkPath)
        {
            int slave = -1;
            char name[256] = {};
            if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
                return false;
            termios attributes{};
            ::tcgetattr(slave, &attributes);
            ::cfmakeraw(&attributes);
            ::tcsetattr(slave, TCSANOW, &attributes);
            ::close(slave);
            path = linkPath;
            return QFile::link(QString::fromLocal8Bit(name), linkPath);
        }
        void closeMaster()
        {
            if (master >= 0)
                ::close(master);
            master = -1;
        }
        QByteArray readAll(int expected)
        {
            QByteArray bytes;
            QDeadlineTimer deadline(korvanTestTimeout(5000));
            ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
            while (bytes.size() < expected && !deadline.hasExpired()) {
                char buffer[256];
                const ssize_t n = ::read(master, buffer, sizeof(buffer));
                if (n > 0)
                    bytes.append(buffer, int(n));
                else
                    QTest::qWait(5);
            }
            return bytes;
        }
        ~Pty() { closeMaster(); }
    };

    // The link on a worker thread of its own, as the manager runs it; its
    // signals reach the test thread queued, through the relay.
    struct RunningLink
    {
        QThread thread;
        USBinterface *link;
        RemoteRelay relay;
        QSignalSpy connected{&relay, &RemoteRelay::didConnect};
        QSignalSpy disconnected{&relay, &RemoteRelay::didDisconnect};
        QSignalSpy data{&relay, &RemoteRelay::dataReceived};
        explicit RunningLink(const QString &port) : link(new USBinterface(port))
        {
            link->setAutoConnect(true);
            // Should the thread's end overtake the queued deleteLater below, the
            // link still goes on its own thread as that thread finishes.
            QObject::connect(&thread, &QThread::finished, link, &QObject::deleteLater);
            QObject::connect(link, &RemoteInterface::didConnect, &relay, &RemoteRelay::didConnect);
            QObject::connect(link, &RemoteInterface::didDisconnect, &relay, &RemoteRelay::didDisconnect);
            QObject::connect(link, QOverload<QString, QByteArray>::of(&RemoteInterface::dataReceived), &relay,
                             &RemoteRelay::dataReceived);
            thread.start();
            link->moveToWorkerThread(&thread, port + QStringLiteral("_Thread"));
        }
        void start() { link->invokeOnThread("init", Qt::QueuedConnection); }
        // Every delivery so far, joined.
        QByteArray received() const
        {
            QByteArray all;
            for (const QList<QVariant> &call : data)
                all += call.at(1).toByteArray();
            return all;
        }
        bool startAndConnect()
        {
            start();
            return QTest::qWaitFor([this]() { return connected.count() == 1; });
        }
        ~RunningLink()
        {
            // The last touch of the link: nothing uses it once its end is posted.
            link->invokeOnThread("deleteLater", Qt::QueuedConnection);
            thread.quit();
            thread.wait();
        }
    };

private slots:
    void passesBytesBothWays()
    {
        QTemporaryDir dir;
        Pty pty;
        QVERIFY(pty.open(dir.filePath(QStringLiteral("port"))));
        RunningLink running(pty.path);
        QVERIFY(running.startAndConnect());
        QCOMPARE(running.connected.first().first().toString(), pty.path);
        QVERIFY(running.link->isConnected());
        QCOMPARE(running.link->identifier(), pty.path);

        const QByteArray out("<msg>\x00<GetSerial></msg>\r\n", 25);
        running.link->invokeOnThread("write", Qt::QueuedConnection, Q_ARG(QByteArray, out));
        QCOMPARE(pty.readAll(out.size()), out);

        const QByteArray in("\x01\x02\x03 device bytes");
        QCOMPARE(::write(pty.master, in.constData(), size_t(in.size())), ssize_t(in.size()));
        QTRY_COMPARE(running.received(), in);
        for (const QList<QVariant> &call : qAsConst(running.data))
            QVERIFY(!call.at(1).toByteArray().isEmpty());
    }

    // Bytes that waited while the link's thread was busy, many times what one read of a terminal
    // hands out, come in one delivery, whole and in order.
    void waitingBytesComeInOneDelivery()
    {
        QTemporaryDir dir;
        Pty pty;
        QVERIFY(pty.open(dir.filePath(QStringLiteral("port"))));
        RunningLink running(pty.path);
        QVERIFY(running.startAndConnect());

        Holder holder;
        holder.hold(&running.thread);
        QByteArray sent(256 * 1024, Qt::Uninitialized);
        for (int i = 0; i < sent.size(); ++i)
            sent[i] = char((i * 7 + i / 251) & 0xFF);
        const int written = writeWhatFits(pty.master, sent);
        // More than two reads' worth (a terminal hands out at most 4 kB per read), or the check
        // below shows nothing.
        QVERIFY2(written > 8 * 1024, qPrintable(QString::number(written)));
        holder.release();

        QTRY_COMPARE(running.received().size(), sent.size());
        QCOMPARE(running.received(), sent);
        QCOMPARE(running.data.count(), 1);
    }

    // The link gathers every delivery in one buffer it keeps: a short delivery after a long one
    // carries its own bytes only, none left over from the one before.
    void shortDeliveryAfterLongOneIsItsOwnBytes()
    {
        QTemporaryDir dir;
        Pty pty;
        QVERIFY(pty.open(dir.filePath(QStringLiteral("port"))));
        RunningLink running(pty.path);
        QVERIFY(running.startAndConnect());

        Holder holder;
        holder.hold(&running.thread);
        QByteArray first(32 * 1024, Qt::Uninitialized);
        for (int i = 0; i < first.size(); ++i)
            first[i] = char((i * 13 + 5) & 0xFF);
        writeWhatFits(pty.master, first);
        holder.release();
        QTRY_COMPARE(running.received(), first);

        const QByteArray second("<msg>\x07<OK></msg>\r\n");
        QCOMPARE(::write(pty.master, second.constData(), size_t(second.size())), ssize_t(second.size()));
        QTRY_COMPARE(running.received().size(), first.size() + second.size());
        QCOMPARE(running.received(), first + second);
        QCOMPARE(running.data.last().at(1).toByteArray(), second);
    }

    // Closing the far side makes the port fail its reads; that is the lost
    // port, reported once, and the port check finding the path gone later
    // adds nothing.
    void farSideClosedIsOneDisconnect()
    {
        QTemporaryDir dir;
        Pty pty;
        QVERIFY(pty.open(dir.filePath(QStringLiteral("port"))));
        // The periodic port check is pushed far out: the failing read alone
        // must end the link.
        TimeScale::setFactor(1000);
        RunningLink running(pty.path);
        QVERIFY(running.startAndConnect());
        TimeScale::setFactor(1);

        pty.closeMaster();
        QTRY_COMPARE(running.disconnected.count(), 1);
        QVERIFY(!running.link->isConnected());
        QFile::remove(pty.path);
        running.link->invokeOnThread("checkPort", Qt::BlockingQueuedConnection);
        running.link->invokeOnThread("doDisconnect", Qt::BlockingQueuedConnection);
        Barrier::drain(&running.thread);
        QCOMPARE(running.disconnected.count(), 1);
    }

    void vanishedPathIsNoticedByThePortCheck()
    {
        QTemporaryDir dir;
        Pty pty;
        QVERIFY(pty.open(dir.filePath(QStringLiteral("port"))));
        RunningLink running(pty.path);
        QVERIFY(running.startAndConnect());

        running.link->invokeOnThread("checkPort", Qt::BlockingQueuedConnection);
        Barrier::drain(&running.thread);
        QCOMPARE(running.disconnected.count(), 0);
        QVERIFY(QFile::remove(pty.path));
        running.link->invokeOnThread("checkPort", Qt::BlockingQueuedConnection);
        QTRY_COMPARE(running.disconnected.count(), 1);
        running.link->invokeOnThread("checkPort", Qt::BlockingQueuedConnection);
        Barrier::drain(&running.thread);
        QCOMPARE(running.disconnected.count(), 1);
    }

    void portThatDoesNotOpenStaysUnconnected()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("plainfile"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        RunningLink running(path);
        running.start();
        running.link->invokeOnThread("doConnect", Qt::QueuedConnection, Q_ARG(bool, false));
        running.link->invokeOnThread("checkPort", Qt::BlockingQueuedConnection);
        Barrier::drain(&running.thread);
        QCOMPARE(running.connected.count(), 0);
        QCOMPARE(running.disconnected.count(), 0);
        QVERIFY(!running.link->isConnected());
    }
};

KORVAN_TEST_MAIN(TestUsbInterface)
#include "tst_usbinterface.moc"
