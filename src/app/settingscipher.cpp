#include "settingscipher.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QRandomGenerator>
#include <QtEndian>

#include <zlib.h>

namespace {

// qUncompress's form (the plain size as a big-endian quint32, then a zlib
// stream), inflated into at most maxBytes. The stored size only says how much
// to expect: it is written by whoever made the value, so the output itself is
// bounded, and a value whose plain form is longer, shorter or damaged fails.
QByteArray uncompressBounded(const QByteArray &compressed, int maxBytes, bool *ok)
{
    *ok = false;
    if (compressed.size() < 4)
        return {};
    const quint32 expected = qFromBigEndian<quint32>(compressed.constData());
    // Deflate expands at most about 1032-fold; a larger claim is damage, and
    // refusing it here spares allocating for it.
    if (expected > quint32(maxBytes) || quint64(expected) > quint64(compressed.size() - 4) * 1032 + 64)
        return {};
    if (expected == 0 && compressed.size() == 4) {
        *ok = true; // qCompress of nothing
        return {};
    }
    QByteArray plain(int(expected), Qt::Uninitialized);
    char probe = 0;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return {};
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData() + 4));
    zs.avail_in = uInt(compressed.size() - 4);
    zs.next_out = reinterpret_cast<Bytef *>(expected ? plain.data() : &probe);
    zs.avail_out = expected ? uInt(expected) : 1;
    int result = inflate(&zs, Z_FINISH);
    if (expected && result == Z_BUF_ERROR && zs.avail_out == 0) {
        // Full before the stream ended: only its trailer may be left. One more
        // plain byte than stated (or a stream that never ends) is damage.
        zs.next_out = reinterpret_cast<Bytef *>(&probe);
        zs.avail_out = 1;
        result = inflate(&zs, Z_FINISH);
    }
    const bool complete = result == Z_STREAM_END && zs.total_out == expected;
    inflateEnd(&zs);
    if (!complete)
        return {};
    *ok = true;
    return plain;
}

} // namespace

SettingsCipher::SettingsCipher() = default;

SettingsCipher::SettingsCipher(quint64 key)
{
    setKey(key);
}

void SettingsCipher::setKey(quint64 key)
{
    m_key = key;
    m_keyBytes.resize(8);
    for (int i = 0; i < 8; ++i)
        m_keyBytes[i] = char((key >> (8 * i)) & 0xFF);
}

QByteArray SettingsCipher::encrypt(const QString &plain)
{
    return encrypt(plain.toUtf8());
}

QByteArray SettingsCipher::encrypt(const QByteArray &plain)
{
    if (m_keyBytes.isEmpty()) {
        qWarning() << "No key set.";
        m_lastError = ErrorNoKeySet;
        return {};
    }

    QByteArray data = plain;
    char flags = 0;
    if (m_compressionMode == CompressionAlways) {
        data = qCompress(data, 9);
        flags |= FlagCompressed;
    } else if (m_compressionMode == CompressionAuto) {
        const QByteArray compressed = qCompress(data, 9);
        if (compressed.size() < data.size()) {
            data = compressed;
            flags |= FlagCompressed;
        }
    }

    QByteArray integrity;
    if (m_protectionMode == ProtectionChecksum) {
        const quint16 checksum = qChecksum(data.constData(), uint(data.size()));
        integrity.resize(2);
        qToBigEndian(checksum, integrity.data());
        flags |= FlagChecksum;
    } else if (m_protectionMode == ProtectionHash) {
        integrity = QCryptographicHash::hash(data, QCryptographicHash::Sha1);
        flags |= FlagHash;
    }

    // The random lead byte makes two scramblings of one value differ throughout,
    // because the chaining carries it into every following byte.
    const char lead = char(QRandomGenerator::global()->generate() & 0xFF);
    QByteArray body;
    body.reserve(1 + integrity.size() + data.size());
    body.append(lead).append(integrity).append(data);

    char previous = 0;
    for (int i = 0; i < body.size(); ++i) {
        body[i] = char(body[i] ^ m_keyBytes[i % 8] ^ previous);
        previous = body[i];
    }

    QByteArray result;
    result.reserve(2 + body.size());
    result.append(Version).append(flags).append(body);
    m_lastError = ErrorNoError;
    return result;
}

QByteArray SettingsCipher::decrypt(const QByteArray &scrambled)
{
    if (m_keyBytes.isEmpty()) {
        qWarning() << "No key set.";
        m_lastError = ErrorNoKeySet;
        return {};
    }
    if (scrambled.size() < 3)
        return {};
    if (scrambled.at(0) != Version) {
        qWarning() << "Invalid version or not a cyphertext.";
        m_lastError = ErrorUnknownVersion;
        return {};
    }

    const char flags = scrambled.at(1);
    QByteArray body = scrambled.mid(2);
    char previous = 0;
    for (int i = 0; i < body.size(); ++i) {
        const char c = body[i];
        body[i] = char(c ^ previous ^ m_keyBytes[i % 8]);
        previous = c;
    }
    body.remove(0, 1); // the random lead byte

    if (flags & FlagChecksum) {
        if (body.size() < 2) {
            m_lastError = ErrorIntegrityFailed;
            return {};
        }
        const quint16 stored = qFromBigEndian<quint16>(body.constData());
        body.remove(0, 2);
        if (stored != qChecksum(body.constData(), uint(body.size()))) {
            m_lastError = ErrorIntegrityFailed;
            return {};
        }
    } else if (flags & FlagHash) {
        if (body.size() < 20) {
            m_lastError = ErrorIntegrityFailed;
            return {};
        }
        const QByteArray stored = body.left(20);
        body.remove(0, 20);
        if (stored != QCryptographicHash::hash(body, QCryptographicHash::Sha1)) {
            m_lastError = ErrorIntegrityFailed;
            return {};
        }
    }

    if (flags & FlagCompressed) {
        bool ok = false;
        body = uncompressBounded(body, MaxPlainSize, &ok);
        if (!ok) {
            m_lastError = ErrorIntegrityFailed;
            return {};
        }
    }

    m_lastError = ErrorNoError;
    return body;
}
