#pragma once

// Expected bytes for the update tests, made by other means than our code.

#include <QByteArray>
#include <QProcess>

// The digest a server publishes beside a file, as the system's sha256sum computes it.
inline QByteArray sha256sumOf(const QByteArray &bytes)
{
    QProcess process;
    process.start(QStringLiteral("sha256sum"), {QStringLiteral("-")});
    process.waitForStarted();
    process.write(bytes);
    process.closeWriteChannel();
    process.waitForFinished();
    return process.readAllStandardOutput().left(64);
}

// An image as the bootloader holds it: whole 128-byte blocks, the tail
// filled with the padding byte 0x1A.
inline QByteArray paddedImage(const QByteArray &image)
{
    const int tail = image.size() % 128;
    return tail == 0 ? image : image + QByteArray(128 - tail, char(0x1A));
}
