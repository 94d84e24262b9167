#include "ptyport.h"

#include "simdevice.h"

#include <QDebug>
#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace devsim {

PtyPort::PtyPort(SimDevice *device, const QString &linkPath, QObject *parent)
    : QObject(parent)
    , m_device(device)
    , m_linkPath(linkPath)
{
}

PtyPort::~PtyPort()
{
    unplug();
}

bool PtyPort::fail(const QString &what)
{
    m_error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    qWarning() << "devsim:" << m_error;
    return false;
}

bool PtyPort::plug()
{
    if (isPlugged())
        return true;
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
        return fail(QStringLiteral("openpty"));
    // Raw: no echo, no line discipline, bytes pass as they are.
    termios attributes{};
    if (::tcgetattr(slave, &attributes) == 0) {
        ::cfmakeraw(&attributes);
        ::tcsetattr(slave, TCSANOW, &attributes);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);

    // The link is replaced in one step, so the host never sees it missing
    // or pointing at a half-made terminal.
    const QByteArray target = QByteArray(name);
    const QByteArray link = QFile::encodeName(m_linkPath);
    const QByteArray temporary = link + ".new" + QByteArray::number(::getpid());
    ::unlink(temporary.constData());
    if (::symlink(target.constData(), temporary.constData()) != 0 || ::rename(temporary.constData(), link.constData()) != 0) {
        const bool result = fail(QStringLiteral("link ") + m_linkPath);
        ::unlink(temporary.constData());
        ::close(slave);
        ::close(master);
        return result;
    }
    m_master = master;
    m_ownDeviceSide = slave;
    m_terminalPath = QString::fromLocal8Bit(name);
    m_pendingOutput.clear();

    m_readNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &PtyPort::readFromHost);
    m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &PtyPort::flushOutput);

    m_device->setPipe(this);
    emit pluggedIn();
    return true;
}

void PtyPort::unplug()
{
    if (!isPlugged())
        return;
    if (m_device->pipe() == this)
        m_device->setPipe(nullptr);
    ::unlink(QFile::encodeName(m_linkPath).constData());
    delete m_readNotifier;
    m_readNotifier = nullptr;
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    closeOwnDeviceSide();
    // Closing the controlling side hangs the host's handle up, as pulling
    // the cable does.
    ::close(m_master);
    m_master = -1;
    m_terminalPath.clear();
    m_pendingOutput.clear();
    emit unplugged();
}

bool PtyPort::openOwnDeviceSide()
{
    if (m_ownDeviceSide >= 0)
        return true;
    const int fd = ::open(QFile::encodeName(m_terminalPath).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fail(QStringLiteral("open ") + m_terminalPath);
    m_ownDeviceSide = fd;
    return true;
}

void PtyPort::closeOwnDeviceSide()
{
    if (m_ownDeviceSide < 0)
        return;
    ::close(m_ownDeviceSide);
    m_ownDeviceSide = -1;
}

void PtyPort::readFromHost()
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof(buffer));
        if (n > 0) {
            if (m_ownDeviceSide >= 0) {
                // Bytes from the host: it holds the port now, the own handle
                // is no longer needed.
                closeOwnDeviceSide();
                emit hostOpened();
            }
            m_device->receiveFromHost(QByteArray(buffer, int(n)));
            if (!isPlugged())
                return;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        // EIO: the last handle on the device side was closed, the host let go
        // of the port. Hold it again until the host comes back.
        if (m_ownDeviceSide < 0) {
            if (openOwnDeviceSide()) {
                // Answers the host did not read are not for the next one.
                ::tcflush(m_ownDeviceSide, TCIOFLUSH);
                m_pendingOutput.clear();
                emit hostClosed();
            } else {
                m_readNotifier->setEnabled(false);
            }
        }
        return;
    }
}

void PtyPort::writeToHost(const QByteArray &bytes)
{
    if (!isPlugged() || bytes.isEmpty())
        return;
    m_pendingOutput.append(bytes);
    if (m_pendingOutput.size() > MaxPendingOutput) {
        qWarning() << "devsim: host does not read" << m_linkPath << ", dropping old output";
        m_pendingOutput.remove(0, m_pendingOutput.size() - MaxPendingOutput);
    }
    flushOutput();
}

void PtyPort::flushOutput()
{
    while (!m_pendingOutput.isEmpty() && isPlugged()) {
        const ssize_t n = ::write(m_master, m_pendingOutput.constData(), size_t(m_pendingOutput.size()));
        if (n > 0) {
            m_pendingOutput.remove(0, int(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            m_pendingOutput.clear(); // nobody can read it
        break;
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(!m_pendingOutput.isEmpty());
}

} // namespace devsim
