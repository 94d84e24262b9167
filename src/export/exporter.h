#pragma once

#include "csvcellthread.h"
#include "csvoutput.h"
#include "tracklease.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class Measurement;
class Track;
class TrackList;

// Writes the samples of one device of a measurement as separated values: a
// header block, a row of column titles and one row per sample number, with
// the optional columns SampleNr, SampleTime, Second and Date before one
// column per exported track (one per axis for vector tracks). The edition
// exporters derive from it and change the parts that differ.
//
// Made for one exportDevice call, which may run in a pool thread; cancel()
// may be called from any thread.
class Exporter : public QObject
{
    Q_OBJECT
public:
    enum SamplingMode
    {
        SamplingUnion = 0, // rows at the union of the tracks' sample numbers
        SamplingGrid = 1   // rows on a fixed grid of sample numbers
    };

    Exporter(QObject *parent, Measurement *measurement);
    ~Exporter() override;

    // Writes the device's files and emits exportDone; true when every file was written completely.
    virtual bool exportDevice(quint64 serial);

    void setSampleLookupTolerance(qint64 tolerance) { m_lookupTolerance = tolerance; }
    void setSamplingMode(int mode) { m_samplingMode = mode; }
    void setSampleRange(quint32 first, quint32 last);
    // Excluded ids := every track of the device; then includeTrack re-admits single tracks.
    void excludeAllTracks(quint64 serial);
    bool includeTrack(int trackId);
    bool includeTrackIfNotEmpty(TrackList *list, quint16 trackId);

    // Stops the export at the next row block; its files are discarded.
    void cancel() { m_cancelled.store(true); }
    bool isCancelled() const { return m_cancelled.load(); }
    // Why the last file failed, in words for the user (empty when none failed).
    QString errorText() const { return m_errorText; }
    // The folders this exporter wrote files into.
    QStringList writtenFolders() const;
    Measurement *measurement() const { return m_measurement; }
    // The read the export runs in: in another thread than the track thread, the device lists are
    // taken only from it (a failed read gives none). Null: the set-up in the track thread.
    void setTrackRead(const TrackLease::Read *read) { m_read = read; }

signals:
    void exportDone(Measurement *measurement, quint64 deviceSerial, bool success);

protected:
    // The device's list from the export's read (or, in the set-up, the measurement's); may be null.
    TrackList *trackList(quint64 serial) const;
    // Keeps a folder a file was written into, for the run's finished message.
    void noteWrittenFolder(const QString &folder);

    struct Settings
    {
        char separator = '\t';
        bool fixedWidth = false;
        bool singleFile = true;
        bool separateFiles = false;
        bool sampleNumber = true;
        bool offsetSampleNumber = false;
        bool sampleTime = false;
        bool second = true;
        bool date = true;
        bool emptyLines = true;
        bool stringValues = true;
    };

    virtual QString fileBaseName(quint64 serial, quint16 trackId);
    // What a per-track file's name says of its track: its short name unless another track of the
    // device's list shares it (see TrackFileNames).
    QString trackFileName(quint16 trackId) const;
    virtual QString exportDirectory();
    virtual void writeHeader(quint64 serial, const QString &title);
    // Title row (when asked) and every row; false when the file could not be written or the export
    // was cancelled.
    virtual bool writeData(quint64 serial, bool writeTitles);
    virtual void writeMapValue(quint16 trackId, const QVariantMap &value);
    // The SampleTime cell of sample s (without the separator).
    virtual void writeSampleTimeValue(quint32 sample);
    // The number written in the SampleNr column when "Exporter/offsetSampleNr" is on; negative for
    // rows before the edition's zero.
    virtual qint64 sampleNumberValue(quint32 sample);
    virtual quint32 prepareSampleRange();
    void collectGridSamples(quint64 from, quint64 to);
    void collectUnionSamples(quint64 from, quint64 to);
    virtual void writeExtraColumnTitles() {}
    virtual void writeExtraColumnValues() {}

    bool openExportFile(quint64 serial, quint16 trackId);
    // Commits the open file; false when it could not be written.
    bool closeExportFile();
    bool exportSeparateFiles(quint64 serial);
    bool collectExportTracks(quint64 serial);
    void writeColumnTitles();
    void writeCell(const QString &text);
    void writeTextCell(const QString &text);
    void writeValueCell(double value, const QString &suffix);
    void writeDateCell(quint32 sample);
    // The text of the Date cell of sample s (without the separator), made once per second.
    const std::string &dateCell(quint32 sample);
    // The whole second of sample s at the exporter's rate, and the Second cell with its separator.
    quint32 secondOf(quint32 sample);
    const std::string &secondCell(quint32 sample);
    void writeSeparator() { m_out.buffer().push_back(m_settings.separator); }
    void writeLine(const QString &text);
    // The header line: text, the separator, then the cells of values (user text quoted as needed).
    void writeHeaderLine(const QString &caption, const QStringList &values);
    CsvBuffer &out() { return m_out.buffer(); }
    const Settings &settings() const { return m_settings; }
    QString separatorText() const { return QString(QLatin1Char(m_settings.separator)); }
    // The file result and its failure report.
    void reportFileFailure(const QString &path, const QString &reason);

    int m_samplingMode = SamplingGrid;
    quint16 m_gridStep = 1;
    quint16 m_samplingRate = 1;
    quint32 m_blockSize = 100000;
    quint8 m_fieldWidth = 12;
    qint8 m_precision = 4;
    // The range asked for (both 0: none) and the one the current file shows.
    quint32 m_rangeFirst = 0;
    quint32 m_rangeLast = 0;
    quint32 m_firstSample = 0;
    quint32 m_lastSample = 0;
    qint64 m_lookupTolerance = -1;
    QList<int> m_excludedTrackIds;
    QList<Track *> m_exportedTracks;
    // The name part of each per-track file of the device being exported.
    QHash<quint16, QString> m_trackFileNames;
    std::vector<quint32> m_rowSamples;

private:
    struct Cursor;
    class RowWriter;

    // False when samples of a track could not be read (m_errorText says which).
    bool loadBlock(quint64 from, quint64 to);
    // Drops the file being written because its samples could not all be read.
    void reportReadFailure(const QString &reason);
    // Sample numbers read and written at a time within a block.
    quint64 readWindowSamples() const;
    void requestBlock(quint64 from, quint64 to, bool request);
    void writeRows();
    bool writeAlignedRows();
    // The aligned rows of the window with their number cells shared with the cell thread.
    void writeSharedRows(CsvCellThread::Job job, size_t rows, RowWriter &row);
    // Aligned rows [begin, end) with their number cells formatted here.
    void writeAlignedRange(const CsvCellThread::Job &job, size_t begin, size_t end, RowWriter &row);
    void writeRow(quint32 sample);
    void writeRowStart(quint32 sample, RowWriter &row);
    // The Date cell of whole second `second`, formatted in full.
    std::string formatDateCell(qint64 second);
    void reportProgress(quint64 done, quint64 total);
    QString timeText(qint64 epochSecond);

    Measurement *m_measurement = nullptr;
    const TrackLease::Read *m_read = nullptr;
    Settings m_settings;
    CsvOutput m_out;
    QString m_errorText;
    mutable std::mutex m_foldersMutex;
    QStringList m_writtenFolders;
    std::vector<Cursor> m_cursors;
    std::vector<quint32> m_mergedSamples;
    std::vector<const double *> m_alignedColumns;
    std::vector<double> m_alignedZeros;
    // The cells of one vector sample in the general row walk.
    std::vector<const double *> m_vectorCells;
    // Shares the number cells of large windows of aligned rows where the process has a second core;
    // made by the first such window.
    bool m_shareCells = false;
    std::unique_ptr<CsvCellThread> m_cellThread;
    std::atomic<bool> m_cancelled{false};
    QElapsedTimer m_progressTimer;
    // Formatting state read once per export.
    QDateTime m_startTime;
    qint64 m_startMs = 0;
    QString m_timeFormat;
    QString m_dateTimeFormat;
    bool m_timeFormatHasMilliseconds = false;
    qint64 m_cachedTimeSecond = -1;
    std::string m_cachedTimeText;
    bool m_rowSecondValid = false;
    quint32 m_rowSecond = 0;
    quint32 m_rowSecondStart = 0;
    qint64 m_cachedSecond = -1;
    std::string m_cachedSecondText;
    qint64 m_cachedDateSecond = -1;
    std::string m_cachedDateText;
    // Within one minute the Date cells differ only in the two digits of the seconds (when the
    // format has them as such): where they stand in the cell, and the last second they serve.
    int m_dateSecondsAt = -1;
    qint64 m_dateMinuteLast = -1;
};
