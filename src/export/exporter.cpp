#include "exporter.h"

#include "csvformat.h"
#include "filesystemcalls.h"
#include "korvanhelper.h"
#include "logcategories.h"
#include "measurement.h"
#include "notificationhub.h"
#include "track.h"
#include "trackchunk.h"
#include "trackfilenames.h"
#include "tracklist.h"
#include "utils.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

const QString kHyphens = QStringLiteral("--------------------------");
// Sample numbers read, written and checked for cancel and progress at a time: small enough for the
// samples to stay in the cache until their rows are formatted.
constexpr quint64 kWindowSamples = 4096;
constexpr qint64 kProgressIntervalMs = 500;
// Aligned rows of a window from which their numbers are shared with a second thread: fewer cost
// more in handing over than they save.
constexpr size_t kSharedRows = 2 * CsvCellThread::kChunkRows;

qint64 floorDiv(qint64 a, qint64 b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

// The samples of one exported track around the current row block, and where
// the row walk stands in them.
struct Exporter::Cursor
{
    static constexpr int kNone = -1;
    static constexpr int kCarried = -2; // the last sample of the blocks before

    Track *track = nullptr;
    int kind = SampleScalar;
    quint32 distance = 0;
    quint32 lastNumber = 0;
    int columns = 0;
    // Whether scalar cells carry a name after the number (activity classes), and the last one made.
    bool namesValues = false;
    double namedValue = 0.0;
    QByteArray name;
    // The samples of the current block; the arrays keep their room from block to block.
    std::vector<quint32> numbers;
    std::vector<double> scalars;
    // A vector sample's values start at vectorStarts[i] in vectorValues and end where the next
    // one's start (the last one's at the end).
    std::vector<quint32> vectorStarts;
    std::vector<double> vectorValues;
    QList<QVariantMap> maps;
    bool hasCarried = false;
    quint32 carriedNumber = 0;
    double carriedScalar = 0.0;
    std::vector<double> carriedVector;
    QVariantMap carriedMap;
    // The [lowest, highest] sample numbers of the track's chunks, in order: a sample stands for the
    // numbers after it only up to its own chunk's highest one, as the track's own lookup answers.
    std::vector<std::pair<quint32, quint32>> chunks;
    size_t chunk = 0;
    size_t next = 0;   // first index whose number lies above the current row
    int match = kNone; // the sample the current row shows
    bool exact = false;
    // The chunk file of a scalar or vector track the walk reads, or the chunk it loaded.
    Track::ChunkWalk walk;

    // Keeps the last sample for the first rows of the next block.
    void carryLast()
    {
        if (numbers.empty())
            return;
        hasCarried = true;
        carriedNumber = numbers.back();
        if (kind == SampleScalar)
            carriedScalar = scalars.back();
        else if (kind == SampleVector)
            carriedVector.assign(vectorValues.cbegin() + vectorStarts.back(), vectorValues.cend());
        else if (kind == SampleVariantMap)
            carriedMap = maps.last();
    }

    double scalarAt(int index) const { return index == kCarried ? carriedScalar : scalars[size_t(index)]; }
    // The values of a vector sample and how many there are.
    const double *vectorAt(int index, int *count) const
    {
        if (index == kCarried) {
            *count = int(carriedVector.size());
            return carriedVector.data();
        }
        const size_t start = vectorStarts[size_t(index)];
        const size_t end =
            size_t(index) + 1 < vectorStarts.size() ? vectorStarts[size_t(index) + 1] : vectorValues.size();
        *count = int(end - start);
        return vectorValues.data() + start;
    }
    const QVariantMap &mapAt(int index) const { return index == kCarried ? carriedMap : maps.at(index); }

    // The text after a scalar's number; the names repeat, so the last one is kept.
    const QByteArray &nameOf(double value)
    {
        if (name.isNull() || value != namedValue) {
            namedValue = value;
            name = track->getStringRepresentation(value).toUtf8();
            if (name.isNull())
                name = QByteArray("");
        }
        return name;
    }

    // The highest number of the chunk that holds sample number `found` (found rises row by row).
    quint32 chunkEndOf(quint32 found)
    {
        if (chunks.empty())
            return lastNumber;
        while (chunk + 1 < chunks.size() && chunks[chunk + 1].first <= found)
            ++chunk;
        return chunks[chunk].second;
    }

    // Exact sample, else the nearest one below within the distance inside its own chunk.
    void locate(quint32 sample)
    {
        const size_t n = numbers.size();
        while (next < n && numbers[next] <= sample)
            ++next;
        match = kNone;
        exact = false;
        int index = kNone;
        quint32 found = 0;
        if (next > 0) {
            index = int(next - 1);
            found = numbers[next - 1];
        } else if (hasCarried) {
            index = kCarried;
            found = carriedNumber;
        } else {
            return;
        }
        if (found == sample) {
            match = index;
            exact = true;
        } else if (sample - found < distance && sample <= chunkEndOf(found)) {
            match = index;
        }
    }
};

Exporter::Exporter(QObject *parent, Measurement *measurement) : QObject(parent), m_measurement(measurement)
{
    const KorvanHelper *helper = KorvanHelper::instance();
    const QString separator = helper->getSetting(QStringLiteral("Exporter/exportSeparationChar")).toString();
    // One byte keeps the files parseable; anything else falls back to the default TAB.
    m_settings.separator = (separator.size() == 1 && separator.at(0).unicode() < 0x80 && separator != "\"")
                               ? char(separator.at(0).unicode())
                               : '\t';
    auto flag = [helper](const char *key) { return helper->getSetting(QLatin1String(key)).toBool(); };
    m_settings.fixedWidth = flag("Exporter/exportFixedWidth");
    m_settings.singleFile = flag("Exporter/exportSingleCSVFile");
    m_settings.separateFiles = flag("Exporter/exportSeparateCSVFiles");
    m_settings.sampleNumber = flag("Exporter/exportSampleNr");
    m_settings.offsetSampleNumber = flag("Exporter/offsetSampleNr");
    m_settings.sampleTime = flag("Exporter/exportSampleTime");
    m_settings.second = flag("Exporter/exportSecond");
    m_settings.date = flag("Exporter/exportDate");
    m_settings.emptyLines = flag("Exporter/exportEmptyLines");
    m_settings.stringValues = flag("Exporter/exportStringValues");
    m_timeFormat = helper->getTimeFormat();
    m_dateTimeFormat = helper->getDateTimeFormat();
    m_timeFormatHasMilliseconds = m_timeFormat.contains(QLatin1Char('z'));
    if (m_measurement) {
        m_samplingRate = qMax<quint16>(1, m_measurement->getSamplingRate());
        m_startTime = m_measurement->getStartTime();
        m_startMs = m_startTime.toMSecsSinceEpoch();
    }
}

Exporter::~Exporter() = default;

void Exporter::setSampleRange(quint32 first, quint32 last)
{
    m_rangeFirst = first;
    m_rangeLast = last;
}

TrackList *Exporter::trackList(quint64 serial) const
{
    if (m_read)
        return m_read->list(serial);
    return m_measurement ? m_measurement->findTrackList(serial) : nullptr;
}

void Exporter::excludeAllTracks(quint64 serial)
{
    m_excludedTrackIds.clear();
    TrackList *list = trackList(serial);
    if (!list)
        return;
    for (quint16 id : list->getTrackIds())
        m_excludedTrackIds.append(id);
}

bool Exporter::includeTrack(int trackId)
{
    return m_excludedTrackIds.removeOne(trackId);
}

bool Exporter::includeTrackIfNotEmpty(TrackList *list, quint16 trackId)
{
    if (!list || !list->containsTrack(trackId))
        return false;
    Track *track = list->getTrack(trackId, false);
    if (!track || track->getNumberOfSamples() == 0)
        return false;
    return m_excludedTrackIds.removeOne(trackId);
}

bool Exporter::exportDevice(quint64 serial)
{
    bool result = true;
    const QList<int> selection = m_excludedTrackIds;
    if (m_settings.separateFiles)
        result = exportSeparateFiles(serial);
    // The single file shows the tracks the export was asked for, not the last per-track file's.
    m_excludedTrackIds = selection;
    if (m_settings.singleFile && !isCancelled()) {
        if (openExportFile(serial, 0)) {
            writeHeader(serial, QString());
            const bool written = writeData(serial, true);
            result = closeExportFile() && written && result;
        } else {
            result = false;
        }
    }
    if (isCancelled())
        result = false;
    emit exportDone(m_measurement, serial, result);
    return result;
}

bool Exporter::exportSeparateFiles(quint64 serial)
{
    if (isCancelled())
        return false;
    TrackList *list = trackList(serial);
    if (!list) {
        qCWarning(lcData()) << "Measurement to export contains no data";
        return false;
    }
    const QList<int> selection = m_excludedTrackIds;
    const QList<quint16> trackIds = list->getTrackIds();
    // Named over the device's whole list, so a track's file keeps its name whichever are picked.
    m_trackFileNames = TrackFileNames::forTracks(trackIds);
    bool result = true;
    for (quint16 trackId : trackIds) {
        if (selection.contains(trackId))
            continue;
        if (isCancelled())
            return false;
        if (!openExportFile(serial, trackId)) {
            qCWarning(lcData()) << "Failed to open text stream for export";
            result = false;
            continue;
        }
        excludeAllTracks(serial);
        m_excludedTrackIds.removeAll(trackId);
        writeHeader(serial, QString());
        const bool written = writeData(serial, true);
        result = closeExportFile() && written && result;
    }
    return result;
}

QString Exporter::fileBaseName(quint64 serial, quint16 trackId)
{
    QString name = m_measurement->getLabelText() + QLatin1Char('_') +
                   m_measurement->getStartTimeForFileName() + QLatin1Char('_') +
                   KorvanHelper::instance()->getDeviceLabelBySerial(serial) + QLatin1Char('_') +
                   idToHexString(serial);
    if (trackId != 0)
        name += QLatin1Char('_') + trackFileName(trackId);
    return sanitizeFileName(name);
}

QString Exporter::trackFileName(quint16 trackId) const
{
    const auto named = m_trackFileNames.constFind(trackId);
    if (named != m_trackFileNames.constEnd())
        return named.value();
    return TrackFileNames::forTracks({trackId}).value(trackId);
}

QString Exporter::exportDirectory()
{
    QString path = KorvanHelper::instance()->getExportsPath();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

bool Exporter::openExportFile(quint64 serial, quint16 trackId)
{
    const QString directory = exportDirectory();
    const QString path =
        directory + QLatin1Char('/') + fileBaseName(serial, trackId) + QStringLiteral(".csv");
    qCDebug(lcData()).noquote() << "Open export text stream : " + path;
    // The folders made for the file are synced with it, so a file reported written is still there
    // after a power cut.
    std::vector<QByteArray> madeIn;
    if (!FileIo::makeFolders(QFile::encodeName(QDir::cleanPath(directory)), &madeIn)) {
        qCWarning(lcData()).noquote() << " Could not create export directory: " + directory;
        reportFileFailure(path, tr("the folder could not be created"));
        return false;
    }
    if (!m_out.open(path, madeIn)) {
        qCWarning(lcData()).noquote() << " Could not open export file: " + path;
        reportFileFailure(path, m_out.errorText());
        return false;
    }
    noteWrittenFolder(directory);
    m_cachedTimeSecond = -1;
    m_cachedSecond = -1;
    m_cachedDateSecond = -1;
    m_dateMinuteLast = -1;
    return true;
}

void Exporter::noteWrittenFolder(const QString &folder)
{
    std::lock_guard<std::mutex> guard(m_foldersMutex);
    if (!m_writtenFolders.contains(folder))
        m_writtenFolders.append(folder);
}

QStringList Exporter::writtenFolders() const
{
    std::lock_guard<std::mutex> guard(m_foldersMutex);
    return m_writtenFolders;
}

bool Exporter::closeExportFile()
{
    if (!m_out.isOpen())
        return false;
    if (isCancelled()) {
        m_out.discard();
        return false;
    }
    const QString path = m_out.path();
    if (m_out.failed() || !m_out.commit()) {
        reportFileFailure(path, m_out.errorText());
        m_out.discard();
        return false;
    }
    return true;
}

void Exporter::reportFileFailure(const QString &path, const QString &reason)
{
    m_errorText = tr("The export file %1 could not be written (%2). Check that the disk has free space "
                     "and the folder is writable, then export again.")
                      .arg(path, reason);
    qCWarning(lcData()).noquote() << m_errorText;
    emit NotificationHub::instance()->error(m_errorText);
}

void Exporter::writeLine(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    out().append(utf8.constData(), size_t(utf8.size()));
    out().push_back('\n');
}

void Exporter::writeHeaderLine(const QString &caption, const QStringList &values)
{
    const QByteArray utf8 = caption.toUtf8();
    out().append(utf8.constData(), size_t(utf8.size()));
    for (const QString &value : values) {
        writeSeparator();
        csv::appendText(out(), value, m_settings.separator);
    }
    out().push_back('\n');
}

void Exporter::writeHeader(quint64 serial, const QString &title)
{
    Q_UNUSED(title)
    const KorvanHelper *helper = KorvanHelper::instance();
    writeLine(kHyphens);
    writeHeaderLine(
        QStringLiteral("Export"),
        {helper->nameHostSoftware(), QStringLiteral("SW Rev. ") + helper->revisionHostSoftware().left(7)});
    writeLine(kHyphens);
    writeHeaderLine(QStringLiteral("Label:"), {m_measurement->getLabelText()});
    writeHeaderLine(QStringLiteral("Date:"), {m_startTime.toString(m_dateTimeFormat)});
    writeHeaderLine(QStringLiteral("Sensor:"), {idToHexString(serial)});
    writeHeaderLine(QStringLiteral("Sampling rate:"),
                    {QString::number(m_samplingRate) + QStringLiteral("Hz")});
    writeLine(kHyphens);
}

bool Exporter::collectExportTracks(quint64 serial)
{
    NotificationHub::instance()->sendProgressIO(tr("Exporting measurement"), 2);
    m_exportedTracks.clear();
    TrackList *list = trackList(serial);
    if (!list) {
        qCWarning(lcData()) << "Measurement to export contains no data";
        return false;
    }
    for (Track *track : list->getTracks()) {
        if (!m_excludedTrackIds.contains(track->getTrackId()))
            m_exportedTracks.append(track);
    }
    if (m_exportedTracks.isEmpty()) {
        qCWarning(lcData()) << " No tracks to export, aborting.";
        return false;
    }
    return true;
}

void Exporter::writeCell(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    out().append(utf8.constData(), size_t(utf8.size()));
    writeSeparator();
}

void Exporter::writeTextCell(const QString &text)
{
    csv::appendText(out(), text, m_settings.separator);
    writeSeparator();
}

void Exporter::writeColumnTitles()
{
    writeExtraColumnTitles();
    if (m_settings.sampleNumber)
        writeCell(QStringLiteral("SampleNr"));
    if (m_settings.sampleTime)
        writeCell(QStringLiteral("SampleTime"));
    if (m_settings.second)
        writeCell(QStringLiteral("Second"));
    if (m_settings.date)
        writeCell(QStringLiteral("Date"));
    QStringList titles;
    for (Track *track : qAsConst(m_exportedTracks)) {
        switch (track->getSampleKind()) {
        case SampleScalar:
        case SampleVariantMap:
            titles << track->getName() + QStringLiteral(" [") + track->getUnit() + QLatin1Char(']');
            break;
        case SampleVector: {
            const QString name = track->getName();
            const QString prefix = name.isEmpty() ? QString() : name + QLatin1Char(' ');
            for (int column = 0; column < track->getNumberOfColumns(); ++column)
                titles << prefix + track->getColumnName(column) + QStringLiteral(" [") +
                              track->getColumnUnit(quint8(column)) + QLatin1Char(']');
            break;
        }
        default:
            break;
        }
    }
    for (const QString &title : qAsConst(titles))
        writeTextCell(m_settings.fixedWidth ? padRight(title.left(m_fieldWidth), m_fieldWidth) : title);
    out().push_back('\n');
}

quint32 Exporter::prepareSampleRange()
{
    // Without a range the rows span what the tracks store. The stored start and stop are wall-clock
    // times without their offset: across a clock change (or with no stop time) their difference
    // does not count the samples.
    const bool ranged = m_rangeFirst != 0 || m_rangeLast != 0;
    m_firstSample = m_rangeFirst;
    m_lastSample = m_rangeLast;
    bool any = false;
    quint32 lowest = 0xFFFFFFFFu;
    quint32 highest = 0;
    for (Track *track : qAsConst(m_exportedTracks)) {
        if (track->getNumberOfSamples() == 0)
            continue;
        any = true;
        lowest = qMin(lowest, track->getMinSampleNumber());
        highest = qMax(highest, track->getMaxSampleNumber());
    }
    if (!any) {
        // Nothing to show: a range that holds no row.
        m_firstSample = 1;
        m_lastSample = 0;
        return m_firstSample;
    }
    m_firstSample = ranged ? qMax(m_firstSample, lowest) : lowest;
    m_lastSample = ranged ? qMin(m_lastSample, highest) : highest;
    return m_firstSample;
}

void Exporter::collectGridSamples(quint64 from, quint64 to)
{
    m_rowSamples.clear();
    const quint64 step = qMax<quint16>(1, m_gridStep);
    quint64 s = (from + step - 1) / step * step;
    const quint64 end = qMin<quint64>(to, quint64(m_lastSample) + 1);
    for (; s < end; s += step)
        m_rowSamples.push_back(quint32(s));
}

void Exporter::collectUnionSamples(quint64 from, quint64 to)
{
    m_rowSamples.clear();
    const quint64 end = qMin<quint64>(to, quint64(m_lastSample) + 1);
    // Each track's numbers ascend: merging them one after the other costs far less than a sort, and
    // tracks sampled alike (the common case) add nothing after the first.
    for (const Cursor &cursor : m_cursors) {
        const auto first = std::lower_bound(cursor.numbers.begin(), cursor.numbers.end(), from);
        const auto last = std::lower_bound(first, cursor.numbers.end(), end);
        if (first == last)
            continue;
        const size_t count = size_t(last - first);
        if (m_rowSamples.empty()) {
            m_rowSamples.assign(first, last);
        } else if (m_rowSamples.size() == count && std::equal(first, last, m_rowSamples.cbegin())) {
            continue;
        } else {
            m_mergedSamples.clear();
            std::set_union(m_rowSamples.cbegin(), m_rowSamples.cend(), first, last,
                           std::back_inserter(m_mergedSamples));
            m_rowSamples.swap(m_mergedSamples);
        }
        m_rowSamples.erase(std::unique(m_rowSamples.begin(), m_rowSamples.end()), m_rowSamples.end());
    }
}

void Exporter::requestBlock(quint64 from, quint64 to, bool request)
{
    const quint32 first = quint32(from);
    const quint32 last = quint32(qMin<quint64>(to, 0xFFFFFFFFull));
    for (Track *track : qAsConst(m_exportedTracks)) {
        // Scalar and vector tracks read their chunks as the window walk reaches them (loadBlock).
        const int kind = track->getSampleKind();
        if (kind != SampleScalar && kind != SampleVector && !track->getTrackChunks().isEmpty())
            track->requestOrReleaseData(first, last, request);
    }
}

bool Exporter::loadBlock(quint64 from, quint64 to)
{
    const quint32 last = quint32(to - 1);
    for (Cursor &cursor : m_cursors) {
        quint32 first = quint32(from);
        if (!cursor.hasCarried && cursor.numbers.empty()) {
            // The first block also looks back for the sample its first rows may show.
            const quint32 reach = qMin<quint32>(qMin<quint32>(cursor.distance, m_blockSize), first);
            first -= reach;
        }
        cursor.carryLast();
        switch (cursor.kind) {
        case SampleScalar:
            cursor.numbers.clear();
            cursor.scalars.clear();
            if (!cursor.track->walkScalarRange(first, last, cursor.numbers, cursor.scalars, cursor.walk)) {
                reportReadFailure(cursor.walk.error);
                return false;
            }
            break;
        case SampleVector:
            cursor.numbers.clear();
            cursor.vectorStarts.clear();
            cursor.vectorValues.clear();
            if (!cursor.track->walkVectorRange(first, last, cursor.numbers, cursor.vectorStarts,
                                               cursor.vectorValues, cursor.walk)) {
                reportReadFailure(cursor.walk.error);
                return false;
            }
            break;
        case SampleVariantMap: {
            auto pairs = cursor.track->getVariantMapSamplePairs(first, last);
            cursor.numbers.assign(pairs.first.cbegin(), pairs.first.cend());
            cursor.maps = std::move(pairs.second);
            break;
        }
        default:
            cursor.numbers.clear();
            break;
        }
        cursor.next = 0;
    }
    return true;
}

void Exporter::reportReadFailure(const QString &reason)
{
    const QString path = m_out.path();
    m_out.discard();
    // Stopped by a release of the data (a chunk refuses a stopped reader): that is the export's
    // outcome, not damaged files.
    if (isCancelled())
        return;
    m_errorText = tr("The export file %1 was not written because the measurement's samples could not all "
                     "be read. %2 Its stored files may be damaged: upload the measurement again, or export "
                     "the others.")
                      .arg(path, reason);
    qCWarning(lcData()).noquote() << m_errorText;
    emit NotificationHub::instance()->error(m_errorText);
}

// Writes cells straight into the buffer's room; calls that append through the buffer itself
// (edition columns, times, names, map cells) come between close() and the next reopen.
class Exporter::RowWriter
{
public:
    explicit RowWriter(CsvBuffer &buffer) : m_buffer(buffer) {}
    // A pointer with at least `bytes` of room behind it.
    char *at(size_t bytes)
    {
        if (size_t(m_limit - m_at) < bytes) {
            close();
            m_at = m_buffer.room(bytes);
            m_limit = m_buffer.limit();
        }
        return m_at;
    }
    void moveTo(char *end) { m_at = end; }
    void put(char c) { *at(1) = c, ++m_at; }
    void close()
    {
        if (m_at)
            m_buffer.setEnd(m_at);
        m_at = m_limit = nullptr;
    }

private:
    CsvBuffer &m_buffer;
    char *m_at = nullptr;
    char *m_limit = nullptr;
};

bool Exporter::writeData(quint64 serial, bool writeTitles)
{
    if (!collectExportTracks(serial))
        return !m_out.failed();
    if (writeTitles)
        writeColumnTitles();
    prepareSampleRange();

    m_cursors.clear();
    m_cursors.reserve(size_t(m_exportedTracks.size()));
    for (Track *track : qAsConst(m_exportedTracks)) {
        Cursor cursor;
        cursor.track = track;
        cursor.kind = track->getSampleKind();
        cursor.distance = quint32(m_lookupTolerance >= 0 ? m_lookupTolerance : track->getMaxSampleDistance());
        cursor.lastNumber = track->getNumberOfSamples() ? track->getMaxSampleNumber() : 0;
        cursor.columns = track->getNumberOfColumns();
        cursor.namesValues = m_settings.stringValues && track->hasStringRepresentation();
        for (TrackChunk *chunk : track->getTrackChunks())
            cursor.chunks.emplace_back(chunk->getMinSample(), chunk->getMaxSample());
        m_cursors.push_back(std::move(cursor));
    }

    m_shareCells = CsvCellThread::usableCores() > 1;
    m_progressTimer.start();
    const quint64 first = m_firstSample;
    const quint64 last = m_lastSample;
    const quint64 total = last >= first ? last - first + 1 : 0;
    const quint64 windowSamples = readWindowSamples();
    bool ok = true;
    // 64-bit block counters: a 32-bit one would wrap and never end near the top of the range.
    for (quint64 m = first; m <= last && ok; m += m_blockSize) {
        const quint64 to = qMin<quint64>(m + m_blockSize, last + 1);
        requestBlock(m, to, true);
        // The block's samples are read and written a window at a time, so they are still in the
        // cache when their rows are formatted.
        for (quint64 window = m; window < to && ok; window += windowSamples) {
            const quint64 windowEnd = qMin<quint64>(window + windowSamples, to);
            if (!loadBlock(window, windowEnd)) {
                ok = false;
                break;
            }
            if (m_samplingMode == SamplingGrid)
                collectGridSamples(window, windowEnd);
            else
                collectUnionSamples(window, windowEnd);
            writeRows();
            if (isCancelled() || !m_out.flushIfFull())
                ok = false;
            reportProgress(windowEnd - first, total);
        }
        requestBlock(m, to, false);
    }
    for (Cursor &cursor : m_cursors)
        cursor.track->endWalk(cursor.walk);
    // No thread stays behind between the files of an export.
    m_cellThread.reset();
    m_cursors.clear();
    m_rowSamples.clear();
    return ok;
}

quint64 Exporter::readWindowSamples() const
{
    // About kWindowSamples samples of the densest track or rows of the grid, whichever spans fewer
    // numbers: a report of sparse tracks would otherwise walk thousands of windows of a row or none.
    quint64 spacing = m_samplingMode == SamplingGrid ? qMax<quint64>(1, m_gridStep) : ~quint64(0);
    for (Track *track : qAsConst(m_exportedTracks)) {
        const quint32 count = track->getNumberOfSamples();
        if (count > 1)
            spacing = qMin<quint64>(spacing, (track->getMaxSampleNumber() - track->getMinSampleNumber()) /
                                                 (count - 1));
    }
    if (spacing == ~quint64(0))
        spacing = 1;
    return qMin<quint64>(kWindowSamples * qMax<quint64>(1, spacing), qMax<quint32>(1, m_blockSize));
}

void Exporter::reportProgress(quint64 done, quint64 total)
{
    if (m_progressTimer.elapsed() < kProgressIntervalMs || total == 0)
        return;
    m_progressTimer.restart();
    NotificationHub::instance()->sendProgressIO(tr("Exporting measurement"), double(done) / double(total));
}

void Exporter::writeRows()
{
    if (writeAlignedRows())
        return;
    for (quint32 s : m_rowSamples)
        writeRow(s);
}

// Rows where every track is either a plain scalar one with a sample at each row's number (tracks
// sampled alike, the common case) or one that shows no sample in any of them (its cells are
// zeros, named ones excepted): no lookup per cell, and one call formats all of a row's numbers.
bool Exporter::writeAlignedRows()
{
    if (m_rowSamples.empty())
        return false;
    m_alignedColumns.clear();
    bool anyAligned = false;
    for (const Cursor &cursor : m_cursors) {
        if (cursor.numbers.empty() && !cursor.hasCarried && !cursor.namesValues &&
            cursor.kind != SampleVariantMap) {
            if (m_alignedZeros.size() < m_rowSamples.size())
                m_alignedZeros.assign(m_rowSamples.size(), 0.0);
            const int cells = cursor.kind == SampleScalar   ? 1
                              : cursor.kind == SampleVector ? cursor.columns
                                                            : 0;
            m_alignedColumns.insert(m_alignedColumns.end(), size_t(qMax(0, cells)), m_alignedZeros.data());
            continue;
        }
        if (cursor.kind != SampleScalar || cursor.namesValues)
            return false;
        const auto first =
            std::lower_bound(cursor.numbers.cbegin(), cursor.numbers.cend(), m_rowSamples.front());
        if (size_t(cursor.numbers.cend() - first) < m_rowSamples.size() ||
            !std::equal(m_rowSamples.cbegin(), m_rowSamples.cend(), first))
            return false;
        m_alignedColumns.push_back(cursor.scalars.data() + (first - cursor.numbers.cbegin()));
        anyAligned = true;
    }
    // Without a sample a row may be an empty line: the general walk decides.
    if (!anyAligned)
        return false;
    CsvCellThread::Job job;
    job.cells = csv::fixedRowWriter(m_precision);
    job.columns = m_alignedColumns.data();
    job.columnCount = m_alignedColumns.size();
    job.width = m_settings.fixedWidth ? m_fieldWidth : 0;
    job.separator = m_settings.separator;
    const size_t rows = m_rowSamples.size();
    RowWriter row(out());
    if (rows >= kSharedRows && m_shareCells && !m_cellThread)
        m_cellThread.reset(new CsvCellThread);
    if (rows >= kSharedRows && m_cellThread)
        writeSharedRows(job, rows, row);
    else
        writeAlignedRange(job, 0, rows, row);
    row.close();
    return true;
}

void Exporter::writeSharedRows(CsvCellThread::Job job, size_t rows, RowWriter &row)
{
    for (size_t first = 0; first < rows; first += CsvCellThread::kMaxRows) {
        job.firstIndex = first;
        job.rows = qMin(rows - first, CsvCellThread::kMaxRows);
        m_cellThread->start(job);
        for (size_t chunk = 0, count = CsvCellThread::chunkCount(job.rows); chunk < count; ++chunk) {
            const size_t begin = first + chunk * CsvCellThread::kChunkRows;
            const size_t end = first + CsvCellThread::chunkEnd(chunk, job.rows);
            if (m_cellThread->take(chunk)) {
                writeAlignedRange(job, begin, end, row);
                continue;
            }
            for (size_t i = begin; i < end; ++i) {
                writeRowStart(m_rowSamples[i], row);
                size_t length = 0;
                const char *cells = m_cellThread->rowCells(i - first, &length);
                char *p = row.at(length);
                std::memcpy(p, cells, length);
                row.moveTo(p + length);
            }
        }
    }
}

void Exporter::writeAlignedRange(const CsvCellThread::Job &job, size_t begin, size_t end, RowWriter &row)
{
    const size_t room = job.columnCount * (csv::kFixedRoom + 1) + 1;
    for (size_t i = begin; i < end; ++i) {
        writeRowStart(m_rowSamples[i], row);
        char *p = job.cells(row.at(room), job.columns, job.columnCount, i, job.width, job.separator);
        *p++ = '\n';
        row.moveTo(p);
    }
}

void Exporter::writeRowStart(quint32 sample, RowWriter &row)
{
    const char separator = m_settings.separator;
    const int width = m_settings.fixedWidth ? m_fieldWidth : 0;
    row.close();
    writeExtraColumnValues();
    if (m_settings.sampleNumber) {
        const qint64 number = m_settings.offsetSampleNumber ? sampleNumberValue(sample) : qint64(sample);
        char *p = row.at(csv::kUIntRoom + 2);
        if (number < 0) {
            *p++ = '-';
            p = csv::writeUInt(p, quint64(-number), qMax(0, width - 1));
        } else {
            p = csv::writeUInt(p, quint64(number), width);
        }
        *p++ = separator;
        row.moveTo(p);
    }
    if (m_settings.sampleTime) {
        row.close();
        writeSampleTimeValue(sample);
        row.put(separator);
    }
    if (m_settings.second) {
        const std::string &second = secondCell(sample);
        char *p = row.at(second.size());
        std::memcpy(p, second.data(), second.size());
        row.moveTo(p + second.size());
    }
    if (m_settings.date) {
        const std::string &date = dateCell(sample);
        char *p = row.at(date.size() + 1);
        std::memcpy(p, date.data(), date.size());
        p += date.size();
        *p++ = separator;
        row.moveTo(p);
    }
}

void Exporter::writeRow(quint32 sample)
{
    bool hasValue = false;
    for (Cursor &cursor : m_cursors) {
        cursor.locate(sample);
        if (cursor.match != Cursor::kNone && (cursor.exact || cursor.kind != SampleVector))
            hasValue = true;
    }
    CsvBuffer &buffer = out();
    if (!hasValue && !m_settings.emptyLines) {
        buffer.push_back('\n');
        return;
    }
    const char separator = m_settings.separator;
    const int width = m_settings.fixedWidth ? m_fieldWidth : 0;
    const csv::FixedWriter fixed = csv::fixedWriter(m_precision);
    const csv::FixedRowWriter cells = csv::fixedRowWriter(m_precision);
    RowWriter row(buffer);
    writeRowStart(sample, row);
    for (Cursor &cursor : m_cursors) {
        switch (cursor.kind) {
        case SampleScalar: {
            const double value = cursor.match != Cursor::kNone ? cursor.scalarAt(cursor.match) : 0.0;
            char *p = fixed(row.at(csv::kFixedRoom + 1), value, width);
            if (cursor.namesValues) {
                const QByteArray &name = cursor.nameOf(value);
                row.moveTo(p);
                p = row.at(size_t(name.size()) + 1);
                std::memcpy(p, name.constData(), size_t(name.size()));
                p += name.size();
            }
            *p++ = separator;
            row.moveTo(p);
            break;
        }
        case SampleVector: {
            // The values of a sample as the columns of a row: the row writer formats them several
            // at a time.
            static const double zero = 0.0;
            // As many cells as the title row has columns for the track, whatever the sample
            // holds: a value it lacks is an empty cell, a value beyond the columns is left out.
            const int columns = qMax(0, cursor.columns);
            int count = columns;
            const double *values =
                cursor.match != Cursor::kNone ? cursor.vectorAt(cursor.match, &count) : nullptr;
            const int filled = values ? qMin(count, columns) : columns;
            m_vectorCells.clear();
            for (int column = 0; column < filled; ++column)
                m_vectorCells.push_back(values ? values + column : &zero);
            char *p = cells(row.at(size_t(filled) * (csv::kFixedRoom + 1)), m_vectorCells.data(),
                            size_t(filled), 0, width, separator);
            row.moveTo(p);
            for (int column = filled; column < columns; ++column) {
                p = row.at(size_t(width) + 1);
                std::memset(p, ' ', size_t(width));
                p += width;
                *p++ = separator;
                row.moveTo(p);
            }
            break;
        }
        case SampleVariantMap:
            row.close();
            writeMapValue(cursor.track->getTrackId(),
                          cursor.match != Cursor::kNone ? cursor.mapAt(cursor.match) : QVariantMap());
            break;
        default:
            break;
        }
    }
    row.put('\n');
    row.close();
}

void Exporter::writeValueCell(double value, const QString &suffix)
{
    csv::appendFixed(out(), value, m_precision, m_settings.fixedWidth ? m_fieldWidth : 0);
    if (!suffix.isEmpty()) {
        const QByteArray utf8 = suffix.toUtf8();
        out().append(utf8.constData(), size_t(utf8.size()));
    }
    writeSeparator();
}

void Exporter::writeMapValue(quint16 trackId, const QVariantMap &value)
{
    Q_UNUSED(trackId)
    QString text;
    for (auto it = value.constBegin(); it != value.constEnd(); ++it) {
        if (!text.isEmpty())
            text += QStringLiteral(", ");
        text += it.key() + QStringLiteral(": ") + it.value().toString();
    }
    csv::appendQuotedText(out(), text);
    writeSeparator();
}

QString Exporter::timeText(qint64 epochSecond)
{
    return m_startTime.addMSecs(epochSecond * 1000 - m_startMs).toString(m_timeFormat);
}

void Exporter::writeSampleTimeValue(quint32 sample)
{
    const qint64 epochMs = m_startMs + qint64(sample) * 1000 / m_samplingRate;
    if (m_timeFormatHasMilliseconds) {
        const QByteArray text = m_startTime.addMSecs(epochMs - m_startMs)
                                    .toString(m_timeFormat + QStringLiteral(".zzz"))
                                    .toUtf8();
        out().append(text.constData(), size_t(text.size()));
        return;
    }
    // The text changes once a second; only the milliseconds are formatted per row.
    const qint64 second = floorDiv(epochMs, 1000);
    if (second != m_cachedTimeSecond) {
        m_cachedTimeSecond = second;
        m_cachedTimeText = timeText(second).toStdString();
    }
    out().append(m_cachedTimeText);
    out().push_back('.');
    csv::appendUInt(out(), quint64(epochMs - second * 1000), 3);
}

qint64 Exporter::sampleNumberValue(quint32 sample)
{
    return sample;
}

quint32 Exporter::secondOf(quint32 sample)
{
    // Rows come in ascending order: a division only when a new second begins.
    if (!m_rowSecondValid || sample - m_rowSecondStart >= m_samplingRate) {
        m_rowSecond = sample / m_samplingRate;
        m_rowSecondStart = m_rowSecond * m_samplingRate;
        m_rowSecondValid = true;
    }
    return m_rowSecond;
}

const std::string &Exporter::secondCell(quint32 sample)
{
    const qint64 second = secondOf(sample);
    if (second != m_cachedSecond) {
        m_cachedSecond = second;
        m_cachedSecondText.clear();
        csv::appendUInt(m_cachedSecondText, quint64(second), m_settings.fixedWidth ? m_fieldWidth : 0);
        // Fixed width puts a blank between the second and its separator.
        if (m_settings.fixedWidth)
            m_cachedSecondText += ' ';
        m_cachedSecondText += m_settings.separator;
    }
    return m_cachedSecondText;
}

std::string Exporter::formatDateCell(qint64 second)
{
    QString text = m_startTime.addSecs(second).toString(m_dateTimeFormat);
    if (m_settings.fixedWidth)
        text = padRight(text.left(m_fieldWidth), m_fieldWidth);
    std::string cell;
    csv::appendText(cell, text, m_settings.separator);
    return cell;
}

const std::string &Exporter::dateCell(quint32 sample)
{
    const qint64 second = secondOf(sample);
    if (second == m_cachedDateSecond)
        return m_cachedDateText;
    if (second > m_cachedDateSecond && second <= m_dateMinuteLast) {
        // Same minute: only the seconds' digits change, or nothing when the cell shows none.
        if (m_dateSecondsAt >= 0) {
            const int value = 59 - int(m_dateMinuteLast - second);
            m_cachedDateText[size_t(m_dateSecondsAt)] = char('0' + value / 10);
            m_cachedDateText[size_t(m_dateSecondsAt) + 1] = char('0' + value % 10);
        }
        m_cachedDateSecond = second;
        return m_cachedDateText;
    }
    m_cachedDateSecond = second;
    m_cachedDateText = formatDateCell(second);
    // Compare with the minute's last second: a cell that differs from it in just the two digits of
    // the seconds ("00".."59") gets the others by changing those two. Any other difference (a
    // format without leading zeros, a separator that is a digit, a clock change) keeps formatting
    // every second in full.
    m_dateSecondsAt = -1;
    m_dateMinuteLast = -1;
    const int secondOfMinute = m_startTime.addSecs(second).time().second();
    const char separator = m_settings.separator;
    if (secondOfMinute >= 59 || (separator >= '0' && separator <= '9'))
        return m_cachedDateText;
    const qint64 minuteLast = second + (59 - secondOfMinute);
    const std::string last = formatDateCell(minuteLast);
    if (last.size() != m_cachedDateText.size())
        return m_cachedDateText;
    size_t firstDiff = std::string::npos, lastDiff = 0;
    for (size_t i = 0; i < last.size(); ++i) {
        if (last[i] != m_cachedDateText[i]) {
            firstDiff = qMin(firstDiff, i);
            lastDiff = i;
        }
    }
    if (firstDiff == std::string::npos) {
        // The cell shows no seconds: the same text all minute.
        m_dateMinuteLast = minuteLast;
        return m_cachedDateText;
    }
    // The ones' digit of the seconds differs unless it is a 9, the tens' unless they are 5.
    const char tens = char('0' + secondOfMinute / 10), ones = char('0' + secondOfMinute % 10);
    for (size_t at : {firstDiff, firstDiff - 1}) {
        if (at + 1 >= last.size() || lastDiff > at + 1)
            continue;
        if (m_cachedDateText[at] == tens && m_cachedDateText[at + 1] == ones && last[at] == '5' &&
            last[at + 1] == '9') {
            m_dateSecondsAt = int(at);
            m_dateMinuteLast = minuteLast;
            break;
        }
    }
    return m_cachedDateText;
}

void Exporter::writeDateCell(quint32 sample)
{
    out().append(dateCell(sample));
    writeSeparator();
}
