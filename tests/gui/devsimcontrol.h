#pragma once

// The simulator's control channel (its standard input and output) as the road tests use it.
#include "testtimeout.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>

// Sends one control line and returns the lines of the answer up to one that starts with `last`.
inline QStringList devsimControl(QProcess &devsim, const QString &line, const QString &last)
{
    devsim.write(line.toLocal8Bit() + '\n');
    QStringList lines;
    const QDeadlineTimer deadline = korvanTestDeadline(10000);
    while (!deadline.hasExpired()) {
        if (!devsim.canReadLine() && !devsim.waitForReadyRead(100))
            continue;
        while (devsim.canReadLine()) {
            const QString read = QString::fromLocal8Bit(devsim.readLine()).trimmed();
            lines << read;
            if (read.startsWith(last))
                return lines;
        }
    }
    return lines;
}

// What the host sent a device, as "<tag> <payload hex>", in order; the log is then cleared.
inline QStringList devsimCommandLog(QProcess &devsim, const QString &serial)
{
    QStringList frames;
    for (const QString &line : devsimControl(devsim, "log " + serial, "end " + serial)) {
        const QStringList words = line.split(' ');
        if (words.size() >= 3 && words.at(0) == "frame")
            frames << (words.at(2) + ' ' + words.value(3)).trimmed();
    }
    return frames;
}
