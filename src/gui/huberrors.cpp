/*
 * Feeds the hub's error signal into a bounded queue of texts and tells bound screens after each
 * actual change.
 */
#include "huberrors.h"

#include "notificationhub.h"

#include <QDebug>

HubErrors::HubErrors(QObject *parent) : QObject(parent)
{
    connect(NotificationHub::instance(), &NotificationHub::error, this, &HubErrors::report);
}

void HubErrors::report(const QString &text)
{
    // Duplicates are matched on the exact, untrimmed text, so a differing blank makes a new entry.
    if (text.trimmed().isEmpty() || m_texts.contains(text))
        return;
    if (m_texts.size() >= kMaxWaiting) {
        qWarning().noquote() << "Error not shown, too many wait already:" << text;
        return;
    }
    m_texts.append(text);
    emit changed();
}

void HubErrors::dismiss()
{
    if (m_texts.isEmpty())
        return;
    m_texts.removeFirst();
    emit changed();
}
