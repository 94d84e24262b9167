/*
 * Requests one page after another of a device's allocation table and gathers the entries of the
 * answers in one map. Parsing notes in m_pageHadEntries whether the page held entries, and
 * answerAccepted() uses that note to go on or to emit the map, so parsing has to come first.
 * resetMessage() takes the whole run back to the first page.
 */
#include "uploadmat.h"

#include "flashlayout.h"
#include "logcategories.h"
#include "utils.h"

#include <QDebug>

namespace {
constexpr int kTableRetryMs = 10000;
}

// m_first copies m_current, which works because the class declares m_current before it.
UploadMAT::UploadMAT(quint64 deviceSerial)
    : FlashPageReader(deviceSerial), m_current(FlashAddress::fromPacked(FlashLayout::kAllocationTableFirst)),
      m_first(m_current), m_end(FlashAddress::fromPacked(FlashLayout::kAllocationTableEnd))
{
    setRetryInterval(kTableRetryMs);
    // Receivers in other threads and signal spies need the table type by the signal's own name.
    static const int registered =
        qRegisterMetaType<AllocationTable::Table>("QMap<quint64,QPair<quint32,quint32> >");
    Q_UNUSED(registered)
}

void UploadMAT::resetMessage()
{
    m_current = m_first;
    m_pageHadEntries = false;
    FlashPageReader::resetMessage();
    // Set again after the base class reset, so the table's own interval holds whatever that reset
    // does.
    setRetryInterval(kTableRetryMs);
    m_table.clear();
}

void UploadMAT::BeforeComposeHook()
{
    qDebug() << " UploadMAT::BeforeComposeHook() ";
    composePageRequest(m_current, QByteArrayLiteral("<NOK"));
}

bool UploadMAT::parseAnswerPayload(const QByteArray &data, int start, int end)
{
    qCDebug(lcUpload) << " Trying to lock Parser Lock.";
    QMutexLocker locker(&m_parserLock);
    qCDebug(lcUpload) << "start parsing mat";
    const auto result =
        AllocationTable::parsePage(pageBytes(data, start, end), m_table, m_deviceSerial, m_current.getPage());
    m_pageHadEntries = result.hadEntries();
    qDebug().noquote() << "Mat for device " + idToHexString(m_deviceSerial) +
                              " number of entries: " + QString::number(m_table.size()) +
                              " Mat Address: " + "Lun:" + QString::number(m_first.getLun()) +
                              " Block: " + QString::number(m_first.getBlock()) +
                              " Page: " + QString::number(m_first.getPage());
    if (m_table.isEmpty())
        qDebug() << " empty mat?";
    qCDebug(lcUpload) << " unnlocked Parser Lock.";
    // A page without entries is a good answer too, as it marks the end of the table.
    return true;
}

void UploadMAT::answerAccepted()
{
    // With entries on the first two pages and none on the third, the map is emitted after the
    // third answer.
    if (!stepToNextPage(m_current, m_end, m_pageHadEntries))
        emit deviceMATcomplete(m_deviceSerial, m_table);
}

void UploadMAT::disposeMessage()
{
    qDebug() << " UPLOAD MAT DISPISAL. DONE? " << m_done;
    // A table that could not be read is reported as aborted, so its user does not wait for it.
    FlashPageReader::disposeMessage();
}
