// A share's answer to a streamed upload, fed in pieces. The first byte says how
// many of the next bytes are piece sizes (its low four bits); the pieces then
// take those sizes in turn, and the rest of the input is the answer.

#include "fuzzsupport.h"

#include "httpanswerreader.h"

#include <QStringList>

namespace {

QList<QByteArray> cut(const QByteArray &answer, const QByteArray &sizes)
{
    QList<QByteArray> pieces;
    int turn = 0;
    for (int at = 0; at < answer.size();) {
        const int size = sizes.isEmpty() ? answer.size() : 1 + quint8(sizes.at(turn++ % sizes.size()));
        pieces.append(answer.mid(at, size));
        at += size;
    }
    return pieces;
}

HttpAnswerReader readPieces(const QList<QByteArray> &pieces)
{
    HttpAnswerReader reader;
    for (const QByteArray &piece : pieces)
        reader.feed(piece);
    return reader;
}

bool same(const HttpAnswerReader &a, const HttpAnswerReader &b)
{
    if (a.state() != b.state() || a.failure() != b.failure() || a.status() != b.status() ||
        a.continueSeen() != b.continueSeen() || a.interimAnswers() != b.interimAnswers())
        return false;
    if (a.hasFailed())
        return true;
    return a.reason() == b.reason() && a.headers() == b.headers() && a.body() == b.body() &&
           a.contentLength() == b.contentLength() && a.endsWithConnection() == b.endsWithConnection();
}

// Whatever the bytes, what the reader holds is bounded and consistent.
void checkSound(const HttpAnswerReader &reader)
{
    static const QStringList failures = {QStringLiteral("The share's answer has no end of header"),
                                         QStringLiteral("The share's answer is no HTTP answer"),
                                         QStringLiteral("The share's answer has a broken chunk"),
                                         QStringLiteral("The share's answer has a broken length"),
                                         QStringLiteral("The share's answer is too long")};
    if (reader.hasFailed() != !reader.failure().isEmpty())
        __builtin_trap();
    if (reader.hasFailed() && !failures.contains(reader.failure()))
        __builtin_trap();
    if (reader.body().size() > HttpAnswerReader::kMaxBodyBytes)
        __builtin_trap();
    if (reader.status() != 0 && (reader.status() < 200 || reader.status() > 999))
        __builtin_trap();
    if (reader.headRead() != (reader.status() != 0) || (reader.isComplete() && !reader.headRead()))
        __builtin_trap();
    if (reader.isComplete() && reader.contentLength() >= 0 && reader.body().size() != reader.contentLength())
        __builtin_trap();
    if (reader.endsWithConnection() && (reader.chunked() || reader.contentLength() >= 0))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int sizeCount = qMin<int>(data[0] & 0x0f, int(size) - 1);
    const QByteArray sizes = fuzz::bytes(data + 1, size_t(sizeCount));
    const QByteArray answer = fuzz::bytes(data + 1 + sizeCount, size - 1 - size_t(sizeCount));

    const HttpAnswerReader whole = readPieces({answer});
    checkSound(whole);
    const HttpAnswerReader pieces = readPieces(cut(answer, sizes));
    checkSound(pieces);
    const HttpAnswerReader bytewise = readPieces(cut(answer, QByteArray(1, char(0))));
    // How the bytes were split never changes what was read.
    if (!same(whole, pieces) || !same(whole, bytewise))
        __builtin_trap();
    return 0;
}
