#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Small reversible scrambler for single settings values (passwords, stored
// WiFi configurations). Not a cipher in the cryptographic sense: it keeps
// values out of plain sight in the settings file.
//
// Format: version byte 3, flag byte, then the chained body
// (random byte + integrity field + data, each byte XOR key byte XOR previous
// output byte).
class SettingsCipher
{
public:
    enum CompressionMode { CompressionAuto = 0, CompressionAlways = 1, CompressionNever = 2 };
    enum IntegrityProtectionMode { ProtectionNone = 0, ProtectionChecksum = 1, ProtectionHash = 2 };
    enum Error { ErrorNoError = 0, ErrorNoKeySet = 1, ErrorUnknownVersion = 2, ErrorIntegrityFailed = 3 };

    SettingsCipher();
    explicit SettingsCipher(quint64 key);

    void setKey(quint64 key);
    quint64 key() const { return m_key; }

    void setCompressionMode(CompressionMode mode) { m_compressionMode = mode; }
    CompressionMode compressionMode() const { return m_compressionMode; }
    void setIntegrityProtectionMode(IntegrityProtectionMode mode) { m_protectionMode = mode; }
    IntegrityProtectionMode integrityProtectionMode() const { return m_protectionMode; }

    QByteArray encrypt(const QByteArray &plain);
    QByteArray encrypt(const QString &plain);
    QByteArray decrypt(const QByteArray &scrambled);

    Error lastError() const { return m_lastError; }

    // Decompressed values above this size are refused as damaged.
    static constexpr int MaxPlainSize = 16 * 1024 * 1024;

private:
    enum Flags { FlagCompressed = 0x01, FlagChecksum = 0x02, FlagHash = 0x04 };
    static constexpr char Version = 3;

    quint64 m_key = 0;
    QByteArray m_keyBytes;
    CompressionMode m_compressionMode = CompressionAuto;
    IntegrityProtectionMode m_protectionMode = ProtectionChecksum;
    Error m_lastError = ErrorNoError;
};
