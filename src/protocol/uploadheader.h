#pragma once

#include "parseheader.h"

// Reads the header page of one stored recording and reports the header of this device and this
// measurement. Anything else in the page (no header, another measurement, another device, damaged
// counts) aborts the upload with a reason.
class UploadHeader : public ParseHeader
{
    Q_OBJECT
public:
    UploadHeader(quint64 deviceSerial, const FlashAddress &headerPage, quint64 measurementId);

    void BeforeComposeHook() override;
    bool parseAnswerPayload(const QByteArray &data, int start, int end) override;
    void disposeMessage() override;

    quint64 measurementId() const { return m_measurementId; }
    FlashAddress headerPage() const { return m_headerPage; }
    // The header that was accepted (valid once the message is done).
    const MeasurementHeader &header() const { return m_header; }
    // Why the upload was aborted, for the user.
    QString failureReason() const { return m_failureReason; }

signals:
    void uploadAborted(quint64 deviceSerial, quint64 MeasurementId);

protected:
    bool reportHeader(const MeasurementHeader &header) override;

private:
    void abortUpload(const QString &reason);

    FlashAddress m_headerPage;
    quint64 m_measurementId;
    MeasurementHeader m_header;
    QStringList m_mismatches;
    QString m_failureReason;
    bool m_abortReported = false;
};
