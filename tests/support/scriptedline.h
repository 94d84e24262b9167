/*
 * An in-memory sequential device: deliver() queues bytes that reads hand out in order, and writes
 * collect in a public array; deliver() emits no readyRead.
 */
#pragma once

#include <QByteArray>
#include <QIODevice>

#include <cstring>

// A serial line whose reads return what the test delivers and whose writes are kept.
class ScriptedLine : public QIODevice
{
public:
    void deliver(const QByteArray &bytes) { m_pending.append(bytes); }
    QByteArray written;

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = qMin<qint64>(maxSize, m_pending.size());
        // With nothing queued n is 0, which means no data yet.
        std::memcpy(data, m_pending.constData(), size_t(n));
        m_pending.remove(0, int(n));
        return n;
    }
    qint64 writeData(const char *data, qint64 size) override
    {
        written.append(data, int(size));
        return size;
    }
    // The base count adds bytes QIODevice has already moved into its own read buffer.
    qint64 bytesAvailable() const override { return m_pending.size() + QIODevice::bytesAvailable(); }
    bool isSequential() const override { return true; }

private:
    QByteArray m_pending;
};
