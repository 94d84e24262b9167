/*
 * Streams an id, a label, a state byte and a list of doubles through the base class's hooks, with
 * public switches that let a test steer a write. writeToStream and readBody must keep the same
 * field order, as nothing in the stream names a field. readFromStream picks the object to fill and
 * leaves the parsing to readBody.
 */
#pragma once

#include "storable.h"
#include "utils.h"

#include <QVector>

#include <functional>

// A small stored class for the tests of the persistence base. Layout:
// qint64 version, quint64 id, QString label, quint8 state,
// [version >= 20190107: attribute map], quint32 count + doubles (full data only).
class TestRecord : public Storable
{
public:
    explicit TestRecord(const QString &folder, quint64 id = 0, QObject *parent = nullptr)
        : Storable(parent), m_folder(folder)
    {
        setId(id);
    }

    QString label() override { return m_label; }
    QString generateFileName() override { return sanitizeFileName(idToHexString(getId())); }
    QString storagePath() override { return m_folder; }
    QString typeName() override { return QStringLiteral("TestRecord"); }
    QString extension() override { return m_extension; }
    quint8 state() override { return m_state; }
    QString cloudSubfolder() override { return m_cloudSubfolder; }

    bool readFromStream(QDataStream &stream, bool inPlace, Storable *&out) override
    {
        // A new target has id 0 until readBody sets the one from the stream. The load mode must be
        // copied first, because readBody asks the target whether samples are to be read.
        TestRecord *target = inPlace ? this : new TestRecord(m_folder);
        target->setLoadMode(loadMode());
        target->m_extension = m_extension;
        if (!target->readBody(stream)) {
            // Only an object made here is deleted; in place, the target is this. On failure out is
            // left untouched.
            if (!inPlace)
                delete target;
            return false;
        }
        moveToHomeThread(target);
        if (onLoaded)
            onLoaded(target);
        out = target;
        return true;
    }

    void writeToStream(QDataStream &stream) override
    {
        if (whileWriting)
            whileWriting();
        stream << writtenVersion << quint64(getId()) << m_label << m_state;
        if (writtenVersion >= 20190107)
            writeAttributes(stream);
        // QDataStream ignores writes once its status is not Ok, so the count and samples below
        // never reach the device.
        if (failHalfway)
            stream.setStatus(QDataStream::WriteFailed);
        stream << quint32(samples.size());
        for (double value : qAsConst(samples))
            stream << value;
    }

    void setLabel(const QString &label) { m_label = label; }
    void setState(quint8 state) { m_state = state; }
    void setExtension(const QString &extension) { m_extension = extension; }
    void setCloudSubfolder(const QString &folder) { m_cloudSubfolder = folder; }
    void setFolder(const QString &folder) { m_folder = folder; }
    void setChangeTime(const QDateTime &time) { setLocalChangeTime(time); }
    void dropData() { clearDataLoaded(); }
    qint64 recordBytesHint() override { return bytesHint; }

    QVector<double> samples;
    // Also decides whether the attribute map is written: 20190106 leaves it out, 20190107 includes
    // it. readBody applies the same limit.
    qint64 writtenVersion = dataStreamVersion();
    bool failHalfway = false;
    qint64 bytesHint = 0; // what the record claims to need in advance
    std::function<void()> whileWriting;
    // Stands in for the loaded-from-disk signal of a real stored class.
    std::function<void(TestRecord *)> onLoaded;

private:
    bool readBody(QDataStream &stream)
    {
        qint64 version = 0;
        if (!readFormatVersion(stream, version))
            return false;
        quint64 id = 0;
        QString label;
        quint8 state = 0;
        if (!readFields(stream, id, label, state))
            return false;
        if (version >= 20190107 && !readAttributes(stream))
            return false;
        QVector<double> values;
        if (loadMode() == FullData && !readVector(stream, values, sizeof(double), 1 << 24))
            return false;
        // Held in locals until here, so the returns above leave id, label, state and samples
        // unchanged. Without full data, samples keeps its old content.
        setId(id);
        m_label = label;
        m_state = state;
        if (loadMode() == FullData)
            samples = values;
        return streamOk(stream);
    }

    QString m_folder;
    QString m_label;
    quint8 m_state = 0;
    QString m_extension = QStringLiteral("kqm");
    QString m_cloudSubfolder;
};
