#pragma once

#include <QStringList>
#include <QtGlobal>

// Collects every warning (and worse) of the process while installed, and still
// hands each message on, so QTest::ignoreMessage keeps working.
namespace WarningCollector {

inline QStringList &warnings()
{
    static QStringList collected;
    return collected;
}

inline QtMessageHandler &previous()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

inline void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        warnings() << message;
    previous()(type, context, message);
}

inline void install()
{
    previous() = qInstallMessageHandler(collect);
}

inline void uninstall()
{
    qInstallMessageHandler(previous());
}

// The warnings so far; the list starts again empty.
inline QStringList take()
{
    QStringList taken;
    taken.swap(warnings());
    return taken;
}

} // namespace WarningCollector
