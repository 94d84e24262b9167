#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace devsim {

// How a simulated device misbehaves when it answers.
enum class FaultMode
{
    None,
    Drop,        // processes the request, sends no answer
    Delay,       // answers after delayMs
    Silence,     // neither processes nor answers
    SplitWrites, // writes the answer in splitPieces separate writes
    Garbage,     // writes garbageBytes stray bytes (never "<") before the answer
    WrongNumber, // answers with the request's number + 1
    WrongLength, // answers with one payload byte too many
    Nok          // refuses with "<NOK>" + nokCode, state unchanged
};

// A named fault. Names: "drop", "delay", "silence", "split", "garbage",
// "wrong-number", "wrong-length", "nok"; with the suffix "-once" the fault
// hits only the first attempt of a request (a resend of the same frame gets
// a good answer), so a test can show that a retry recovers.
struct Fault
{
    FaultMode mode = FaultMode::None;
    bool firstAttemptOnly = false;
    QByteArray onlyTag; // empty: every request; else only requests with this tag ("<GetState>")
    int delayMs = 200;
    qint8 nokCode = -1;
    int splitPieces = 3;
    int splitGapMs = 0; // pause between the pieces of a split answer
    int garbageBytes = 7;

    bool isActive() const { return mode != FaultMode::None; }
    QString name() const;
    // The fault of that name with default parameters; ok false (and no fault) for an unknown name.
    static Fault fromName(const QString &name, bool *ok = nullptr);
    // Every named fault, each plain and in its "-once" form.
    static QStringList names();
};

} // namespace devsim
