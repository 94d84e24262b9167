#pragma once

#include <QString>
#include <QVector>

#include <limits>

// Kind of the samples of a track and of all its chunks (stored as a number).
enum SampleKind : int {
    SampleScalar = 0,     // one double per sample number
    SampleVector = 1,     // a list of doubles, one per column
    SampleRawPayload = 2, // no samples are stored
    SampleVariantMap = 3  // a string-to-variant map per sample number
};

// One column of a vector track.
struct TrackColumnInfo
{
    qint8 width = 0;       // bytes of this column in a device sample record
    bool isSigned = true;  // the raw value is two's complement
    double scale = 1.0;    // physical value per raw unit
    QString name;
    QString unit;

    bool operator==(const TrackColumnInfo &other) const
    {
        return width == other.width && isSigned == other.isSigned && scale == other.scale && name == other.name
            && unit == other.unit;
    }
};

// The static description of a track type. Every call of forTrackId builds an
// independent entry; ids without entry get the defaults below.
struct TrackTypeInfo
{
    static constexpr quint32 kMaxSamplesPerChunk = 99968;

    int trackId = 0;
    int kind = SampleScalar;
    bool isSigned = true;
    double scale = 1.0;
    QString unit = QStringLiteral("-");
    QString longName;
    QString shortName;
    QVector<TrackColumnInfo> columns;
    quint32 maxSamplesPerChunk = kMaxSamplesPerChunk;
    // Default lookup tolerance in sample numbers; -1 (taken unsigned) means no limit.
    int maxSampleDistance = -1;
    // Scalars parsed from device bytes above it are stored as the ceiling.
    double valueCeiling = std::numeric_limits<double>::infinity();
    // The values are activity classes, shown and exported by the class's name.
    bool valuesAreActivityClasses = false;

    static TrackTypeInfo forTrackId(int trackId);

    // The scale a configuration index (a sampling mode of the motion sensor)
    // gives to the raw channels of the accelerometer, gyroscope and fused
    // quaternions. False for every other id: those keep their scale.
    static bool scaleForConfigIndex(int trackId, quint8 configIndex, double *scale);
};

// A track type an edition of its own enters into the catalogue beside the generic ones (the
// same fields as theirs); its id is stored in measurements, so it never changes.
struct TrackTypeEntry
{
    int id = 0;
    const char *longName = "";
    const char *shortName = nullptr; // nullptr: the default short name
    const char *unit = "-";
    int kind = SampleScalar;
    bool isSigned = true;
    double scale = 1.0;
    int maxSampleDistance = -1;
    bool translated = false; // the long name passes through the translation
    // The columns of a vector type, built at each lookup (their names may follow the language).
    QVector<TrackColumnInfo> (*columns)() = nullptr;
    double valueCeiling = std::numeric_limits<double>::infinity();
    bool valuesAreActivityClasses = false;
};

// Enters the types into the catalogue; call it at start-up, before any track is made. Refuses
// (and enters none of) a list that holds an id of the generic catalogue or one id twice; an id
// entered before takes its new entry (entering the same list again changes nothing).
bool registerTrackTypes(const QVector<TrackTypeEntry> &entries);
