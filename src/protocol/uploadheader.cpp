/*
 * Fetches the one flash page that holds a recording's header and accepts a header only if its
 * measurement ID and device match the request. parseAnswerPayload searches the page, reportHeader
 * judges a header and notes why it refuses one, and abortUpload turns a failure into a single
 * uploadAborted signal.
 */
#include "uploadheader.h"

#include "logcategories.h"
#include "utils.h"

#include <QDebug>

UploadHeader::UploadHeader(quint64 deviceSerial, const FlashAddress &headerPage, quint64 measurementId)
    : ParseHeader(deviceSerial), m_headerPage(headerPage), m_measurementId(measurementId)
{
}

void UploadHeader::BeforeComposeHook()
{
    m_commandTag = QByteArrayLiteral("<GetFlashPage>");
    putFlashAddress(m_headerPage);
    m_answerTag = QByteArrayLiteral("<SndFlashPage>");
    m_nokTag = QByteArrayLiteral("<NOK");
    m_expectedAnswerLength = int(FlashAddress::PageSize);
}

bool UploadHeader::reportHeader(const MeasurementHeader &header)
{
    if (m_header.offset >= 0)
        return false; // one header per recording
    if (header.measurementId != m_measurementId) {
        m_mismatches << QStringLiteral("the header belongs to measurement %1")
                            .arg(idToHexString(header.measurementId));
        return false;
    }
    const DeviceHeader *device = header.device(m_deviceSerial);
    if (!device) {
        m_mismatches << QStringLiteral("the header names no tracks of this device");
        return false;
    }
    // Stored only after both checks pass, because a non-negative offset here makes every later
    // header be refused.
    m_header = header;
    reportDevice(header, *device);
    return true;
}

bool UploadHeader::parseAnswerPayload(const QByteArray &data, int start, int end)
{
    // Reasons left from an earlier answer must not end up in this one's message.
    m_mismatches.clear();
    // fromRawData wraps the frame's bytes without copying them, so the view is valid only while
    // data lives unchanged.
    if (searchHeaders(QByteArray::fromRawData(data.constData() + start, end - start)))
        return true;
    QString reason = QStringLiteral("no valid measurement header in the header page");
    if (!m_mismatches.isEmpty())
        reason = m_mismatches.join(QStringLiteral("; "));
    abortUpload(reason);
    return false;
}

void UploadHeader::abortUpload(const QString &reason)
{
    // The first reason wins: after a failed parse, the call from disposeMessage returns here, so
    // m_failureReason keeps the specific text and the signal is not repeated.
    if (m_abortReported)
        return;
    m_abortReported = true;
    m_failureReason = QStringLiteral("Upload of measurement %1 from device %2 aborted: %3")
                          .arg(idToHexString(m_measurementId), idToHexString(m_deviceSerial), reason);
    qCWarning(lcUpload).noquote() << m_failureReason;
    emit uploadAborted(m_deviceSerial, m_measurementId);
}

void UploadHeader::disposeMessage()
{
    qDebug() << " Upload Header Disposal Hook";
    // Without its header the upload cannot go on: a request that timed out, was refused or was
    // cancelled ends the upload as well.
    if (!m_done)
        abortUpload(m_aborted ? QStringLiteral("cancelled")
                              : QStringLiteral("the device did not deliver the header page"));
    stopRetryTimer();
    deleteLaterAfterDisposal();
}
