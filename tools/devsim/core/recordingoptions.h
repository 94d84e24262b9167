#pragma once

#include "recordingwriter.h"

#include <QCommandLineOption>
#include <QList>
#include <QString>

class QCommandLineParser;

namespace devsim {

class SimDevice;

// Command-line options that give simulated devices a recording in their flash:
//   --recording-pages N        a recording of N data pages (none without this option)
//   --recording-tracks LIST    its tracks, "id:width[:downsampling[:config]]" separated by ","
//   --recording-seed S         seed of the sample values
//   --recording-id HEX         its measurement id
//   --recording-unfinished     the recording was never stopped
//   --flash-accepts-invalid-address  the firmware answers requests for pages outside the flash
//   --mag-ellipsoid cx,cy,cz,rx,ry,rz[,noise]  the magnetometer tracks trace that ellipsoid (counts)
class RecordingOptions
{
public:
    static constexpr const char *DefaultTracks = "275:6,528:4:4,1552:2:2";
    static constexpr quint64 DefaultMeasurementId = 0x5EC0DEDA7A0001ULL;

    // Adds the options to parser.
    explicit RecordingOptions(QCommandLineParser &parser);

    // After parser.process(): installs the flash commands on every device and, when a recording was
    // asked for, records it on each. False, with a message, when an option is malformed.
    bool apply(const QCommandLineParser &parser, const QList<SimDevice *> &devices, QString *error) const;

    // "id:width[:downsampling[:config]],..." -> tracks; false with a message when malformed.
    static bool parseTracks(const QString &text, QVector<RecordedTrack> *tracks, QString *error);

private:
    QCommandLineOption m_pages;
    QCommandLineOption m_tracks;
    QCommandLineOption m_seed;
    QCommandLineOption m_id;
    QCommandLineOption m_unfinished;
    QCommandLineOption m_acceptInvalid;
    QCommandLineOption m_magnetometer;
};

} // namespace devsim
