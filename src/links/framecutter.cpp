/*
 * Splits a growing receive buffer into pieces ending at an end marker and bounds what stays
 * behind.
 */
#include "framecutter.h"

#include "utils.h"

namespace {
const QByteArray kStart = QByteArrayLiteral("<msg>");
const QByteArray kEnd = QByteArrayLiteral("</msg>\r\n");
} // namespace

QList<QByteArray> FrameCutter::cut(QByteArray &buffer)
{
    QList<QByteArray> pieces;
    int consumed = 0;
    int start = -1; // the first start marker at or after consumed
    for (;;) {
        // A start marker beyond the last cut stays valid, so it is searched for again only once a
        // piece has swallowed it.
        if (start < consumed)
            start = findBytes(buffer, kStart, consumed);
        if (start < 0)
            break;
        // The search begins at consumed, not at start: a stray end marker ahead of the start
        // marker closes a piece of its own.
        const int end = findBytes(buffer, kEnd, consumed);
        if (end < 0)
            break;
        const int pieceEnd = end + kEnd.size();
        pieces.append(buffer.mid(consumed, pieceEnd - consumed));
        consumed = pieceEnd;
    }
    // One removal at the end avoids shifting the buffer for every piece.
    if (consumed > 0)
        buffer.remove(0, consumed);
    return pieces;
}

bool FrameCutter::trim(QByteArray &buffer, int maxBytes)
{
    if (buffer.size() <= maxBytes)
        return false;
    buffer.remove(0, buffer.size() - maxBytes);
    return true;
}
