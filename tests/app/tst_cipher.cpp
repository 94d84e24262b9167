/*
 * Takes apart and builds scrambled settings values by hand and compares them with what
 * SettingsCipher writes and accepts. unchain opens the output of encrypt so that lead byte,
 * integrity field and data can be checked one by one; chain builds values with chosen fields for
 * decrypt to accept or refuse. Slots share the constant key but make their own cipher objects. A
 * failed decrypt gives an empty array, as an empty plain text does, so lastError has to be read
 * right after the call to tell them apart.
 */
#include "settingscipher.h"
#include "testenvironment.h"

#include <QCryptographicHash>
#include <QtEndian>
#include <QtTest>

namespace {

// Reference forms of the chaining, written from the format description:
// out[i] = in[i] ^ key[i % 8] ^ out[i - 1], with out[-1] = 0.
QByteArray keyBytes(quint64 key)
{
    // Least significant byte first, whatever the byte order of the machine: 0x0123456789abcdef
    // gives ef cd ab 89 67 45 23 01.
    QByteArray bytes;
    for (int i = 0; i < 8; ++i)
        bytes.append(char((key >> (8 * i)) & 0xFF));
    return bytes;
}

// Each output byte feeds into the next, so it carries the XOR of all body bytes and key bytes up
// to it. With kKey, the body 00 00 becomes ef and then 00 ^ cd ^ ef = 22.
QByteArray chain(const QByteArray &body, quint64 key)
{
    const QByteArray k = keyBytes(key);
    QByteArray out(body.size(), 0);
    char previous = 0;
    for (int i = 0; i < body.size(); ++i) {
        out[i] = char(body[i] ^ k[i % 8] ^ previous);
        previous = out[i];
    }
    return out;
}

// The inverse of chain for the same key. The feedback is the scrambled input byte here, not the
// output, so a changed scrambled byte alters at most two output bytes: its own and the next.
QByteArray unchain(const QByteArray &body, quint64 key)
{
    const QByteArray k = keyBytes(key);
    QByteArray out(body.size(), 0);
    char previous = 0;
    for (int i = 0; i < body.size(); ++i) {
        out[i] = char(body[i] ^ previous ^ k[i % 8]);
        previous = body[i];
    }
    return out;
}

QByteArray bigEndian16(quint16 value)
{
    QByteArray bytes(2, 0);
    qToBigEndian(value, bytes.data());
    return bytes;
}

constexpr quint64 kKey = Q_UINT64_C(0x0123456789abcdef);

} // namespace

class TestCipher : public QObject
{
    Q_OBJECT
private slots:
    void checksumCheckValue()
    {
        // CRC-16/X-25 check value over "123456789".
        QCOMPARE(qChecksum("123456789", 9), quint16(0x906E));
    }

    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<int>("compression");
        QTest::addColumn<int>("protection");
        const QByteArray repetitive = QByteArray("password").repeated(200);
        QByteArray binary;
        for (int i = 0; i < 300; ++i)
            binary.append(char((i * 37) & 0xFF));
        // In the utf8 row the literal is split after \x9f because a hex escape takes in every hex
        // digit that follows, and the e would be read as part of it.
        const QList<QPair<const char *, QByteArray>> texts{
            {"empty", QByteArray()},
            {"short", QByteArray("secret")},
            {"utf8", QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                                       "e \xe2\x82\xac")
                         .toUtf8()},
            {"repetitive", repetitive},
            {"binary", binary},
        };
        for (const auto &text : texts) {
            for (int compression : {0, 1, 2}) {
                for (int protection : {0, 1, 2}) {
                    QTest::addRow("%s c%d p%d", text.first, compression, protection)
                        << text.second << compression << protection;
                }
            }
        }
    }
    void roundTrip()
    {
        QFETCH(QByteArray, plain);
        QFETCH(int, compression);
        QFETCH(int, protection);
        SettingsCipher cipher(kKey);
        cipher.setCompressionMode(SettingsCipher::CompressionMode(compression));
        cipher.setIntegrityProtectionMode(SettingsCipher::IntegrityProtectionMode(protection));
        const QByteArray scrambled = cipher.encrypt(plain);
        QCOMPARE(cipher.lastError(), SettingsCipher::ErrorNoError);

        // Layout: version, flags, then the chained body (lead byte, integrity field, data).
        QCOMPARE(scrambled.at(0), char(3));
        const int flags = quint8(scrambled.at(1));
        const QByteArray compressed = qCompress(plain, 9);
        // Mode 1 always compresses, mode 0 only when that makes the data smaller, mode 2 not at
        // all. "secret" has 6 bytes and qCompress adds a 4-byte size and zlib framing, so mode 0
        // stores it plain.
        const bool expectCompressed =
            compression == 1 || (compression == 0 && compressed.size() < plain.size());
        QCOMPARE(bool(flags & 0x01), expectCompressed);
        QCOMPARE(bool(flags & 0x02), protection == 1);
        QCOMPARE(bool(flags & 0x04), protection == 2);

        // mid(2) leaves out version and flags, which are not chained; mid(1) then drops the lead
        // byte, whose random value cannot be predicted.
        const QByteArray body = unchain(scrambled.mid(2), kKey).mid(1);
        const QByteArray data = expectCompressed ? compressed : plain;
        // The integrity field covers the data as stored, after compression; for protection 0 it
        // stays empty.
        QByteArray integrity;
        if (protection == 1)
            integrity = bigEndian16(qChecksum(data.constData(), uint(data.size())));
        else if (protection == 2)
            integrity = QCryptographicHash::hash(data, QCryptographicHash::Sha1);
        QCOMPARE(body, integrity + data);

        // reader keeps its default modes, so decrypt has to take compression and protection from
        // the flags byte of the value.
        SettingsCipher reader(kKey);
        QCOMPARE(reader.decrypt(scrambled), plain);
        QCOMPARE(reader.lastError(), SettingsCipher::ErrorNoError);
        // The text overload scrambles the UTF-8 bytes.
        const QString text = QString::fromUtf8(plain);
        // Compared with text.toUtf8() and not with plain, because the binary row is not valid
        // UTF-8: its fifth byte, 4 * 37 = 0x94, is a lone continuation byte that fromUtf8
        // replaces.
        QCOMPARE(reader.decrypt(cipher.encrypt(text)), text.toUtf8());
    }

    // One byte each for version, flags and lead byte plus two for the checksum, and no data. Flags
    // 0x02 also pin the defaults: checksum on, compression left out because it cannot shrink empty
    // input.
    void emptyTextIsFiveBytes()
    {
        SettingsCipher cipher(kKey);
        const QByteArray scrambled = cipher.encrypt(QString());
        QCOMPARE(scrambled.size(), 5);
        QCOMPARE(scrambled.at(0), char(3));
        QCOMPARE(scrambled.at(1), char(0x02));
        QCOMPARE(unchain(scrambled.mid(2), kKey).mid(1), bigEndian16(qChecksum("", 0)));
        QCOMPARE(cipher.decrypt(scrambled), QByteArray());
        QCOMPARE(cipher.lastError(), SettingsCipher::ErrorNoError);
    }

    // The lead byte enters the chain first, so a difference in it carries into every later byte.
    // If two lead bytes differ by 0x20, each pair of body bytes differs by 0x20 too.
    void leadByteChangesEveryByte()
    {
        SettingsCipher cipher(kKey);
        const QByteArray first = cipher.encrypt(QByteArray("the same text"));
        QByteArray second;
        // Draw until the random lead bytes differ (1 in 256 draws repeats).
        for (int attempt = 0; attempt < 64; ++attempt) {
            second = cipher.encrypt(QByteArray("the same text"));
            if (unchain(second.mid(2), kKey).at(0) != unchain(first.mid(2), kKey).at(0))
                break;
        }
        QVERIFY(unchain(second.mid(2), kKey).at(0) != unchain(first.mid(2), kKey).at(0));
        QCOMPARE(first.size(), second.size());
        for (int i = 2; i < first.size(); ++i)
            QVERIFY2(first.at(i) != second.at(i), qPrintable(QStringLiteral("byte %1 equal").arg(i)));
        QCOMPARE(cipher.decrypt(first), QByteArray("the same text"));
        QCOMPARE(cipher.decrypt(second), QByteArray("the same text"));
    }

    void flippedByteFailsIntegrity_data()
    {
        QTest::addColumn<int>("protection");
        QTest::newRow("checksum") << 1;
        QTest::newRow("sha1") << 2;
    }
    // Once unchained, a flipped byte applies its mask to that body byte and to the next. At
    // position 2 it hits the lead byte, which no integrity field covers, but also the first
    // integrity byte, so this damage is noticed too.
    void flippedByteFailsIntegrity()
    {
        QFETCH(int, protection);
        SettingsCipher cipher(kKey);
        cipher.setIntegrityProtectionMode(SettingsCipher::IntegrityProtectionMode(protection));
        const QByteArray scrambled = cipher.encrypt(QByteArray("cloud password 123"));
        for (int position = 2; position < scrambled.size(); ++position) {
            for (quint8 mask : {quint8(0x01), quint8(0x80), quint8(0xFF)}) {
                QByteArray damaged = scrambled;
                damaged[position] = char(damaged[position] ^ mask);
                QCOMPARE(cipher.decrypt(damaged), QByteArray());
                QCOMPARE(cipher.lastError(), SettingsCipher::ErrorIntegrityFailed);
            }
        }
    }

    void wrongKeyFailsIntegrity()
    {
        SettingsCipher writer(kKey);
        const QByteArray scrambled = writer.encrypt(QByteArray("wifi configuration"));
        // Only the lowest key byte changes, ef to ff, and it is used at body indexes 0, 8 and 16.
        // Index 0 is the unchecked lead byte; 8 and 16 fall into the text, so the checksum no
        // longer fits.
        SettingsCipher reader(kKey ^ 0x10);
        QCOMPARE(reader.decrypt(scrambled), QByteArray());
        QCOMPARE(reader.lastError(), SettingsCipher::ErrorIntegrityFailed);
    }

    void wrongVersion()
    {
        SettingsCipher cipher(kKey);
        QByteArray scrambled = cipher.encrypt(QByteArray("abc"));
        scrambled[0] = char(2);
        QTest::ignoreMessage(QtWarningMsg, "Invalid version or not a cyphertext.");
        QCOMPARE(cipher.decrypt(scrambled), QByteArray());
        QCOMPARE(cipher.lastError(), SettingsCipher::ErrorUnknownVersion);
    }

    void noKey()
    {
        SettingsCipher cipher;
        QTest::ignoreMessage(QtWarningMsg, "No key set.");
        QCOMPARE(cipher.encrypt(QByteArray("x")), QByteArray());
        QCOMPARE(cipher.lastError(), SettingsCipher::ErrorNoKeySet);
        QTest::ignoreMessage(QtWarningMsg, "No key set.");
        // The length is given because the value holds zero bytes, at which a plain C string would
        // end.
        QCOMPARE(cipher.decrypt(QByteArray("\x03\x02\x00\x00\x00", 5)), QByteArray());
        QCOMPARE(cipher.lastError(), SettingsCipher::ErrorNoKeySet);
    }

    // A first failure puts a known error in place; the two-byte value, which ends before the lead
    // byte, is then refused without touching it. After such input lastError still tells of an
    // earlier call.
    void tooShortLeavesErrorUnchanged()
    {
        SettingsCipher cipher(kKey);
        QByteArray bad = cipher.encrypt(QByteArray("x"));
        bad[0] = char(7);
        QTest::ignoreMessage(QtWarningMsg, "Invalid version or not a cyphertext.");
        cipher.decrypt(bad);
        QCOMPARE(cipher.lastError(), SettingsCipher::ErrorUnknownVersion);
        QCOMPARE(cipher.decrypt(QByteArray("\x03\x02", 2)), QByteArray());
        QCOMPARE(cipher.lastError(), SettingsCipher::ErrorUnknownVersion);
    }

    void truncatedIntegrityField_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("bodyBytes");
        // Three bytes in total, one more than the value that leaves the error unchanged, and here
        // the error is set. A checksum needs 2 bytes after the lead byte, SHA-1 needs 20.
        QTest::newRow("checksum, lead byte only") << 0x02 << 0;
        QTest::newRow("checksum, one byte") << 0x02 << 1;
        QTest::newRow("sha1, 19 bytes") << 0x04 << 19;
    }
    void truncatedIntegrityField()
    {
        QFETCH(int, flags);
        QFETCH(int, bodyBytes);
        const QByteArray body = QByteArray(1, char(0x5a)) + QByteArray(bodyBytes, char(0x11));
        const QByteArray scrambled = QByteArray(1, char(3)) + char(flags) + chain(body, kKey);
        SettingsCipher cipher(kKey);
        QCOMPARE(cipher.decrypt(scrambled), QByteArray());
        QCOMPARE(cipher.lastError(), SettingsCipher::ErrorIntegrityFailed);
    }

    void hugeCompressedSizeIsRefused()
    {
        // A damaged value without integrity field whose compressed form claims 4 GB.
        const QByteArray data = QByteArray::fromHex("fffffff0") + QByteArray(16, char(0x42));
        // Flag 0x01 alone means compressed data without an integrity field, so the refusal has to
        // come from the handling of the compressed data. Its first four bytes state the size, here
        // 4294967280.
        const QByteArray scrambled = QByteArray(1, char(3)) + char(0x01) + chain(char(0) + data, kKey);
        SettingsCipher cipher(kKey);
        QCOMPARE(cipher.decrypt(scrambled), QByteArray());
        QCOMPARE(cipher.lastError(), SettingsCipher::ErrorIntegrityFailed);
    }

    void compressedSizeMustMatchOutput_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<quint32>("statedSize");
        // Beyond the cap while claiming one byte: the output must be bounded,
        // not the claim trusted.
        const QByteArray overCap(SettingsCipher::MaxPlainSize + 1, 'a');
        QTest::newRow("over the cap, claims 1") << overCap << quint32(1);
        QTest::newRow("over the cap, claims the cap") << overCap << quint32(SettingsCipher::MaxPlainSize);
        const QByteArray text = QByteArray("stored wifi configuration ").repeated(40);
        QTest::newRow("claims less") << text << quint32(text.size() - 1);
        QTest::newRow("claims more") << text << quint32(text.size() + 1);
        QTest::newRow("claims nothing") << text << quint32(0);
    }
    void compressedSizeMustMatchOutput()
    {
        QFETCH(QByteArray, plain);
        QFETCH(quint32, statedSize);
        QByteArray data = qCompress(plain, 9);
        // qCompress puts the plain size in front as four big-endian bytes. They are overwritten
        // before the checksum is taken, so the checksum fits and the size is the only thing wrong.
        qToBigEndian(statedSize, data.data());
        const QByteArray body =
            char(0x33) + bigEndian16(qChecksum(data.constData(), uint(data.size()))) + data;
        const QByteArray scrambled = QByteArray(1, char(3)) + char(0x03) + chain(body, kKey);
        SettingsCipher cipher(kKey);
        const QByteArray result = cipher.decrypt(scrambled);
        QCOMPARE(result.size(), 0);
        QCOMPARE(cipher.lastError(), SettingsCipher::ErrorIntegrityFailed);

        // The same stream with its true size decodes (up to the cap).
        qToBigEndian(quint32(plain.size()), data.data());
        // The checksum is taken anew because the size bytes it covers have changed; the old one
        // would fail by itself and hide the size check.
        const QByteArray trueBody =
            char(0x33) + bigEndian16(qChecksum(data.constData(), uint(data.size()))) + data;
        const QByteArray honest = QByteArray(1, char(3)) + char(0x03) + chain(trueBody, kKey);
        if (plain.size() <= SettingsCipher::MaxPlainSize) {
            QCOMPARE(cipher.decrypt(honest), plain);
            QCOMPARE(cipher.lastError(), SettingsCipher::ErrorNoError);
        } else {
            QCOMPARE(cipher.decrypt(honest).size(), 0);
            QCOMPARE(cipher.lastError(), SettingsCipher::ErrorIntegrityFailed);
        }
    }

    void handMadeValueDecodes()
    {
        // Built from the format description alone: lead byte, checksum, plain data.
        const QByteArray data("hand made");
        const QByteArray body =
            char(0x77) + bigEndian16(qChecksum(data.constData(), uint(data.size()))) + data;
        // Nine data bytes, two of checksum and the lead byte make a value of 14 bytes with version
        // and flags. The first chained byte is 0x77 ^ 0xef = 0x98.
        const QByteArray scrambled = QByteArray(1, char(3)) + char(0x02) + chain(body, kKey);
        SettingsCipher cipher(kKey);
        QCOMPARE(cipher.decrypt(scrambled), data);
        QCOMPARE(cipher.lastError(), SettingsCipher::ErrorNoError);
    }
};

KORVAN_TEST_MAIN(TestCipher)
#include "tst_cipher.moc"
