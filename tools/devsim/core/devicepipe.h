#pragma once

#include <QByteArray>

namespace devsim {

// The device's end of a byte link to the host. A front end (in-process
// bridge, pseudo-terminal, TCP) implements it and feeds the host's bytes to
// SimDevice::receiveFromHost. Every call is one write: a front end that can
// keep write boundaries (in-process) delivers each as one chunk.
class DevicePipe
{
public:
    virtual ~DevicePipe() = default;
    virtual void writeToHost(const QByteArray &bytes) = 0;
};

} // namespace devsim
