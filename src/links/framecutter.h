#pragma once

#include <QByteArray>
#include <QList>

// Cuts device frames out of a link's receive buffer. A piece runs from the
// buffer's first byte through the first end marker "</msg>\r\n", handed over
// only while the buffer holds a start marker "<msg>" as well; bytes before a
// start marker travel at the head of the next piece.
namespace FrameCutter {

// The largest frame a device sends (a flash page answer is 2076 bytes) with
// room to spare; a buffer in which no frame completes keeps no more.
constexpr int MaxBufferedBytes = 4096;

// Removes every complete piece from buffer and returns them in order.
QList<QByteArray> cut(QByteArray &buffer);

// Drops the oldest bytes so at most maxBytes remain; true when it dropped any.
bool trim(QByteArray &buffer, int maxBytes = MaxBufferedBytes);

} // namespace FrameCutter
