/*
 * Reads heart-rate belts from the command line and gives the same list to the recorder of each
 * device. The constructor adds the option, so it must run before the parser processes the
 * arguments; apply then sends each value through parse and touches no device until all belts have
 * proved well formed.
 */
#include "beltoptions.h"

#include "simdevice.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace devsim {

BeltOptions::BeltOptions(QCommandLineParser &parser)
    : m_belt(QStringLiteral("belt"),
             QStringLiteral("A heart-rate belt every device finds when it scans: 12 hexadecimal digits of "
                            "address, type t2 or t3, signal strength in dBm (default -60) and name. May be "
                            "repeated. Needs --recorder."),
             QStringLiteral("ADDRESS,TYPE[,RSSI[,NAME]]"))
{
    parser.addOption(m_belt);
}

// belt is written only after all checks have passed; on failure it keeps its old content.
bool BeltOptions::parse(const QString &text, SimBelt *belt, QString *error)
{
    // The name is the rest of the value: it may hold commas; the report ends a belt at a line break.
    const QStringList parts = text.split(QLatin1Char(','));
    static const QRegularExpression address(QStringLiteral("^[0-9A-Fa-f]{12}$"));
    // The size test comes first because it guards both at() calls. The type is case-sensitive:
    // "T2" is refused.
    bool ok = parts.size() >= 2 && address.match(parts.at(0)).hasMatch() &&
              (parts.at(1) == QLatin1String("t2") || parts.at(1) == QLatin1String("t3"));
    int rssi = -60;
    // Without a third part -60 stands. A name needs a strength before it, as an empty third part
    // is not a number.
    if (ok && parts.size() > 2) {
        rssi = parts.at(2).toInt(&ok);
        ok = ok && rssi >= -127 && rssi <= 0;
    }
    // "0123456789ab,t2,-70,A,B" splits into five parts, and the last two are joined again to
    // "A,B".
    const QString name = parts.size() > 3 ? parts.mid(3).join(QLatin1Char(',')) : QString();
    if (!ok || name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('<'))) {
        *error = QStringLiteral("malformed belt \"%1\" (ADDRESS,TYPE[,RSSI[,NAME]])").arg(text);
        return false;
    }
    // Stored in upper case, so both spellings of an address give the same belt.
    belt->address = parts.at(0).toUpper().toLatin1();
    belt->type = parts.at(1).toLatin1();
    belt->rssi = rssi;
    belt->name = name.toUtf8();
    return true;
}

bool BeltOptions::apply(const QCommandLineParser &parser, const QList<SimDevice *> &devices,
                        QString *error) const
{
    // Without the option, devices that have no recorder are fine.
    if (!parser.isSet(m_belt))
        return true;
    QList<SimBelt> belts;
    for (const QString &text : parser.values(m_belt)) {
        SimBelt belt;
        if (!parse(text, &belt, error))
            return false;
        belts << belt;
    }
    for (SimDevice *device : devices) {
        SimRecorder *recorder = SimRecorder::of(device);
        if (!recorder) {
            *error = QStringLiteral("--belt needs --recorder");
            return false;
        }
        recorder->setBelts(belts);
    }
    return true;
}

} // namespace devsim
