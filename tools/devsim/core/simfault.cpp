/*
 * Translates fault names to Fault values and back through one shared table of modes and spellings.
 * Writing a name appends the suffix for a first-attempt fault, and parsing strips it before the
 * lookup. A new mode needs a row in the table to be named, parsed and listed; without one its name
 * comes out as "none".
 */
#include "simfault.h"

namespace devsim {

namespace {

struct ModeName
{
    FaultMode mode;
    const char *name;
};

const ModeName modeNames[] = {{FaultMode::Drop, "drop"},
                              {FaultMode::Delay, "delay"},
                              {FaultMode::Silence, "silence"},
                              {FaultMode::SplitWrites, "split"},
                              {FaultMode::Garbage, "garbage"},
                              {FaultMode::WrongNumber, "wrong-number"},
                              {FaultMode::WrongLength, "wrong-length"},
                              {FaultMode::Nok, "nok"}};

const QString onceSuffix = QStringLiteral("-once");

} // namespace

QString Fault::name() const
{
    for (const ModeName &m : modeNames) {
        if (m.mode == mode)
            return QLatin1String(m.name) + (firstAttemptOnly ? onceSuffix : QString());
    }
    return QStringLiteral("none");
}

Fault Fault::fromName(const QString &name, bool *ok)
{
    Fault fault;
    QString base = name;
    // "delay-once" is looked up as "delay", with the flag already set on the result.
    if (base.endsWith(onceSuffix)) {
        base.chop(onceSuffix.size());
        fault.firstAttemptOnly = true;
    }
    for (const ModeName &m : modeNames) {
        if (base == QLatin1String(m.name)) {
            fault.mode = m.mode;
            if (ok)
                *ok = true;
            return fault;
        }
    }
    // "none" has no table row, so it is accepted here. The fresh Fault drops a flag set above:
    // "none-once" gives ok false and a plain, inactive fault.
    if (ok)
        *ok = name == QLatin1String("none");
    return Fault();
}

QStringList Fault::names()
{
    QStringList out;
    for (const ModeName &m : modeNames) {
        out << QLatin1String(m.name);
        out << QLatin1String(m.name) + onceSuffix;
    }
    return out;
}

} // namespace devsim
