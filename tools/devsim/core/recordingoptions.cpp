/*
 * Turns the command line into one RecordingSpec and applies it to each device in turn. The
 * constructor must run before the parser processes the arguments, and apply() after. All values
 * are parsed before the first device is touched, so a malformed one changes nothing. If adding a
 * recording fails, the loop stops there and the devices before it keep theirs.
 */
#include "recordingoptions.h"

#include "simdevice.h"
#include "simflash.h"
#include "simrecorder.h"

#include <QCommandLineParser>

namespace devsim {

namespace {
// Leaves *value alone on failure. Without the 0x prefix the text is decimal, so "010" is 10; empty
// text and a bare "0x" fail.
bool toNumber(const QString &text, quint64 max, quint64 *value)
{
    bool ok = false;
    const quint64 v = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                          ? text.mid(2).toULongLong(&ok, 16)
                          : text.toULongLong(&ok, 10);
    if (!ok || v > max)
        return false;
    *value = v;
    return true;
}
} // namespace

RecordingOptions::RecordingOptions(QCommandLineParser &parser)
    : m_pages(QStringLiteral("recording-pages"),
              QStringLiteral("Every device holds a finished recording of N data pages in its flash."),
              QStringLiteral("N")),
      m_tracks(
          QStringLiteral("recording-tracks"),
          QStringLiteral("Tracks of the recording: \"id:width[:downsampling[:config]]\" separated by \",\", "
                         "ids decimal or 0x-hexadecimal (default %1).")
              .arg(QLatin1String(DefaultTracks)),
          QStringLiteral("LIST"), QLatin1String(DefaultTracks)),
      m_seed(QStringLiteral("recording-seed"),
             QStringLiteral("Seed of the recording's sample values (default 1)."), QStringLiteral("S"),
             QStringLiteral("1")),
      m_id(QStringLiteral("recording-id"),
           QStringLiteral("Measurement id of the recording in hexadecimal (default %1).")
               .arg(DefaultMeasurementId, 0, 16),
           QStringLiteral("HEX"), QString::number(DefaultMeasurementId, 16)),
      m_unfinished(QStringLiteral("recording-unfinished"),
                   QStringLiteral("The recording was never stopped: its table entry has no stop address.")),
      m_acceptInvalid(
          QStringLiteral("flash-accepts-invalid-address"),
          QStringLiteral("Fault: the devices answer a request for a flash page outside the flash, or "
                         "for a range that runs backwards, with an erased page instead of refusing it.")),
      m_magnetometer(
          QStringLiteral("mag-ellipsoid"),
          QStringLiteral("The magnetometer tracks (0x130 to 0x132) of every recording play a sensor turned "
                         "through every direction: values on the axis-aligned ellipsoid with centre cx,cy,cz "
                         "and radii rx,ry,rz, in sensor counts, plus uniform noise of up to noise counts "
                         "(default 0); seeded noise without this option."),
          QStringLiteral("cx,cy,cz,rx,ry,rz[,noise]"))
{
    // Tracks, seed and id have defaults, so apply() can read them whether or not they were given.
    // The page count has none: its presence decides whether a recording is made.
    parser.addOptions({m_pages, m_tracks, m_seed, m_id, m_unfinished, m_acceptInvalid, m_magnetometer});
}

// "0x130:6:2,1301:6" gives track 304 with width 6 and downsampling 2, then track 1301 with width
// 6, downsampling 1 and config 0. After an error the list may still hold the tracks before the bad
// one.
bool RecordingOptions::parseTracks(const QString &text, QVector<RecordedTrack> *tracks, QString *error)
{
    tracks->clear();
    // Stray commas are skipped, but a list of nothing else ends in the "no tracks given" error.
    for (const QString &item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList parts = item.trimmed().split(QLatin1Char(':'));
        quint64 id = 0, width = 0, down = 1, config = 0;
        // The sizes are tested first so that no missing part is indexed. An optional part that is
        // present but empty, as in "1301:6:", is an error and does not fall back to the default.
        if (parts.size() < 2 || parts.size() > 4 || !toNumber(parts[0], 0xFFFF, &id) ||
            !toNumber(parts[1], 255, &width) ||
            (parts.size() > 2 && (!toNumber(parts[2], 0xFFFF, &down) || down == 0)) ||
            (parts.size() > 3 && !toNumber(parts[3], 255, &config))) {
            *error = QStringLiteral("malformed track \"%1\" (id:width[:downsampling[:config]])").arg(item);
            return false;
        }
        // The limits passed to toNumber() match these types, so the casts lose nothing.
        tracks->append(RecordedTrack{quint16(id), quint8(width), quint16(down), quint8(config)});
    }
    if (tracks->isEmpty()) {
        *error = QStringLiteral("no tracks given");
        return false;
    }
    return true;
}

bool RecordingOptions::apply(const QCommandLineParser &parser, const QList<SimDevice *> &devices,
                             QString *error) const
{
    RecordingSpec spec;
    quint64 pages = 0;
    // isSet() comes first because the value is empty without the option, and toNumber() would
    // reject it.
    if (parser.isSet(m_pages) && !toNumber(parser.value(m_pages), 100000, &pages)) {
        *error = QStringLiteral("--recording-pages takes a number up to 100000");
        return false;
    }
    // Checked even when no recording is asked for, so a bad list is reported either way.
    if (!parseTracks(parser.value(m_tracks), &spec.tracks, error))
        return false;
    if (!toNumber(parser.value(m_seed), ~quint64(0), &spec.seed)) {
        *error = QStringLiteral("--recording-seed takes a number");
        return false;
    }
    bool ok = false;
    // Read as base 16 without needing a prefix: "10" means 16. That is why toNumber() is not used
    // here.
    spec.measurementId = parser.value(m_id).toULongLong(&ok, 16);
    if (!ok || spec.measurementId == 0) {
        *error = QStringLiteral("--recording-id takes a non-zero hexadecimal number");
        return false;
    }
    spec.dataPages = int(pages);
    spec.finished = !parser.isSet(m_unfinished);
    // Without the option the spec keeps the magnetometer it was constructed with.
    if (parser.isSet(m_magnetometer) &&
        !SimMagnetometer::parse(parser.value(m_magnetometer), &spec.magnetometer, error))
        return false;
    for (SimDevice *device : devices) {
        // Without the option a recorder keeps the earth's field it starts with.
        SimRecorder *recorder = SimRecorder::of(device);
        // of() may give null, so a device without a recorder is passed over here but still gets
        // its flash below.
        if (recorder && parser.isSet(m_magnetometer))
            recorder->setMagnetometer(spec.magnetometer);
        SimFlash *flash = SimFlash::install(device);
        // Set before the page check, so the fault also works on devices without a recording, and
        // is switched off when the option is absent.
        flash->setAcceptsInvalidAddresses(parser.isSet(m_acceptInvalid));
        // Tests presence, not the number: "--recording-pages 0" still adds a recording, with no
        // data pages.
        if (!parser.isSet(m_pages))
            continue;
        // Every device gets the same spec, and so the same measurement id.
        const RecordingInfo info = flash->addRecording(spec);
        if (!info.ok) {
            *error = info.error;
            return false;
        }
    }
    return true;
}

} // namespace devsim
