#pragma once

#include "handovermark.h"
#include "remoteinterface.h"

#include <QList>
#include <QObject>

// Lives on the link thread so the manager can dispose of links there, one
// at a time or all at teardown: quieted and deleted on their own thread.
class LinkThreadAnchor : public QObject
{
    Q_OBJECT
public:
    void setLinks(const QList<RemoteInterface *> &links) { m_links = links; }

    // Queues a call of the anchor's slot on the link thread.
    void invoke(const char *method, QGenericArgument argument = QGenericArgument())
    {
        m_handOver.begin();
        QMetaObject::invokeMethod(this, method, Qt::QueuedConnection, argument);
        m_handOver.end();
    }
    // Runs the teardown on the link thread and waits for it.
    void shutDownLinksAndWait()
    {
        m_handOver.publish();
        QMetaObject::invokeMethod(this, "shutDownLinks", Qt::BlockingQueuedConnection);
        m_handOver.returned();
    }

    Q_INVOKABLE void disposeLink(RemoteInterface *link)
    {
        link->shutdownLink();
        delete link;
    }

    Q_INVOKABLE void shutDownLinks()
    {
        for (RemoteInterface *link : qAsConst(m_links)) {
            link->shutdownLink();
            delete link;
        }
        m_links.clear();
        m_handOver.finished();
    }

protected:
    bool event(QEvent *event) override
    {
        m_handOver.arrive();
        return QObject::event(event);
    }

private:
    QList<RemoteInterface *> m_links;
    HandOverMark m_handOver;
};
