#pragma once

#include "simrecorder.h"

#include <QCommandLineOption>
#include <QList>
#include <QString>

class QCommandLineParser;

namespace devsim {

class SimDevice;

// The heart-rate belts the devices find when the host asks them to scan:
//   --belt ADDRESS,TYPE[,RSSI[,NAME]]   one belt (the option may be repeated); ADDRESS is 12
//                                       hexadecimal digits, TYPE "t2" or "t3", RSSI in dBm
//                                       (-127 to 0, default -60)
// Needs --recorder: the scan is part of what a recording firmware answers.
class BeltOptions
{
public:
    explicit BeltOptions(QCommandLineParser &parser);

    // After parser.process(): gives every device the belts. False, with a message, when a belt is
    // malformed or the devices do not record.
    bool apply(const QCommandLineParser &parser, const QList<SimDevice *> &devices, QString *error) const;

    // "ADDRESS,TYPE[,RSSI[,NAME]]" -> belt; false with a message when malformed.
    static bool parse(const QString &text, SimBelt *belt, QString *error);

private:
    QCommandLineOption m_belt;
};

} // namespace devsim
