#pragma once

// Measurements the exporter tests write out, built sample by sample so every
// expected cell can be worked out by hand.
#include "../tracks/trackfixtures.h"
#include "edition.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "notificationhub.h"
#include "track.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QObject>
#include <QVariantMap>

#include <mutex>

namespace exportfixtures {

constexpr quint64 kGoldenSerial = 0xa1b2;

// Rate 4 Hz from 15.01.26 10:00:00 UTC, one device with:
//   Acceleration (275, vector X/Y/Z)   2: (1, -2, 0.5)   6: (0.25, 0, -1)
//   Pressure (528)                     0..3 and 8..11: 1000 + s / 4
//   Temperature (529)                  0: -1.5   4: 21.125   8: 0.0625
//   User Tag One (2049, map)           5: {b: 2, a: x}   9: {note: say "hi", ok}
inline Measurement *goldenMeasurement(quint64 id)
{
    auto *m = new Measurement(nullptr, id);
    m->setMeasurementType(KorvanApp::NEMBA);
    m->setLabelText(QStringLiteral("=Golden, run"));
    m->setStartTime(QDateTime(QDate(2026, 1, 15), QTime(10, 0), Qt::UTC));
    m->setStopTime(QDateTime(QDate(2026, 1, 15), QTime(10, 0, 3), Qt::UTC));
    m->setSamplingRate(4);
    m->addDevice(kGoldenSerial);
    Track *acc = m->addTrackForDevice(kGoldenSerial, Track::MPU9250_ACC_XYZ_RAW, 0);
    acc->addVectorSample(2, {1.0, -2.0, 0.5});
    acc->addVectorSample(6, {0.25, 0.0, -1.0});
    Track *pressure = m->addTrackForDevice(kGoldenSerial, Track::MS5637_PRESS, 0);
    for (quint32 s : {0u, 1u, 2u, 3u, 8u, 9u, 10u, 11u})
        pressure->addScalarSample(s, 1000.0 + s / 4.0);
    Track *temperature = m->addTrackForDevice(kGoldenSerial, Track::MS5637_TEMP, 0);
    temperature->addScalarSample(0, -1.5);
    temperature->addScalarSample(4, 21.125);
    temperature->addScalarSample(8, 0.0625);
    Track *tag = m->addTrackForDevice(kGoldenSerial, Track::USER_TAG_ONE, 0);
    tag->AddVariantMapSample(5, {{QStringLiteral("b"), 2}, {QStringLiteral("a"), QStringLiteral("x")}});
    tag->AddVariantMapSample(9, {{QStringLiteral("note"), QStringLiteral("say \"hi\", ok")}});
    return m;
}

// The export settings at their defaults, with the given ones changed, and the default date and
// time formats.
inline void applyExportSettings(const QVariantMap &changes = {})
{
    const QVariantMap defaults = {{"Exporter/exportSeparationChar", "\t"},
                                  {"Exporter/exportFixedWidth", false},
                                  {"Exporter/exportEmptyLines", true},
                                  {"Exporter/exportSingleCSVFile", true},
                                  {"Exporter/exportSeparateCSVFiles", false},
                                  {"Exporter/exportSampleNr", true},
                                  {"Exporter/offsetSampleNr", false},
                                  {"Exporter/exportSampleTime", false},
                                  {"Exporter/exportSecond", true},
                                  {"Exporter/exportDate", true},
                                  {"Exporter/exportStringValues", true},
                                  {"Exporter/sampleLookupTolerance", 10},
                                  {"dateFormat", "dd.MM.yy"},
                                  {"timeFormat", "hh:mm:ss"}};
    for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it)
        KorvanHelper::instance()->setSetting(it.key(), changes.value(it.key(), it.value()));
}

// The hub's IO progress reports with the time they came, from whatever thread sent them.
class ProgressLog
{
public:
    struct Report
    {
        qint64 ms;
        QString text;
        double progress;
    };

    ProgressLog()
    {
        m_clock.start();
        m_connection = QObject::connect(
            NotificationHub::instance(), &NotificationHub::progressIO, NotificationHub::instance(),
            [this](const QString &text, double progress) {
                std::lock_guard<std::mutex> locker(m_mutex);
                m_reports.append({m_clock.elapsed(), text, progress});
            },
            Qt::DirectConnection);
    }
    ~ProgressLog() { QObject::disconnect(m_connection); }

    QList<Report> reports() const
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        return m_reports;
    }
    int count(const QString &text) const
    {
        int n = 0;
        for (const Report &report : reports())
            n += report.text == text ? 1 : 0;
        return n;
    }

private:
    // A standard mutex: the race checker sees it, Qt's locking is invisible to it.
    mutable std::mutex m_mutex;
    QElapsedTimer m_clock;
    QList<Report> m_reports;
    QMetaObject::Connection m_connection;
};

inline QString exportsPath()
{
    return KorvanHelper::instance()->getExportsPath();
}

// Every file below the exports folder, relative to it, sorted.
inline QStringList exportedFiles()
{
    QStringList files;
    const QDir root(exportsPath());
    QDirIterator it(exportsPath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << root.relativeFilePath(it.next());
    files.sort();
    return files;
}

inline void clearExports()
{
    QDir(exportsPath()).removeRecursively();
}

} // namespace exportfixtures
