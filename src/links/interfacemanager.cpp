/*
 * Keeps track of the device links, finds out which device each one reaches, and routes bytes
 * between links and devices. A link starts in the unconnected map, moves to the connected map when
 * it reports a connection, and is then asked for its serial; the answer binds the two, and from
 * then on writeToDevice() can find the link. Links live on a worker thread: they are reached by
 * queued calls and report back through queued signals, so the maps are worked on from the
 * manager's thread. The desktop subclass enumerates serial ports on a further thread and links the
 * results on the manager's thread.
 */
#include "interfacemanager.h"

#include "blueman.h"
#include "btinterface.h"
#include "framecutter.h"
#include "helper.h"
#include "interfacemodel.h"
#include "linkdeviceregistry.h"
#include "linkthreadanchor.h"
#include "logcategories.h"
#include "notificationhub.h"
#include "queries.h"
#include "serialportlist.h"
#include "store.h"
#include "timescale.h"
#include "usbinterface.h"
#include "utils.h"
#include "wifireceiver.h"

#include <QDebug>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <mutex>

#include <algorithm>
#include <atomic>

namespace {
bool boolSetting(const char *key, bool defaultValue)
{
    const QVariant value = Helper::instance()->getSetting(QString::fromLatin1(key));
    if (!value.isValid())
        return defaultValue;
    // Strings are compared by hand because QVariant::toBool() takes any string but an empty one,
    // "0" and "false" as true, so "no" would switch a setting on. Here only "1" and "true" in any
    // letter case do.
    if (value.type() == QVariant::String)
        return value.toString().compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 ||
               value.toString() == QStringLiteral("1");
    return value.toBool();
}
} // namespace

InterfaceManager::InterfaceManager(QObject *parent) : QObject(parent)
{
    // Registered under this name so that queued calls and signals can carry link pointers as
    // arguments.
    qRegisterMetaType<RemoteInterface *>("RemoteInterface*");

    m_scanTimer = new QTimer(this);

    m_blueman = new Blueman();
    // The stub announces neither a scan-status change nor a found interface.

    if (boolSetting("Network/WifiReceiverActive", false))
        attachWifiReceiver(new WifiReceiver(WifiReceiverConfig::fromSettings()));

    m_writeCommLog = boolSetting("Logging/WriteCommLog", true);
    m_writeInCommLog = boolSetting("Logging/WriteInCommLog", true);
    m_writeOutCommLog = boolSetting("Logging/WriteOutCommLog", true);

    m_interfaceModel = new InterfaceModel();

    // Only the first timeout comes after this delay; startScan() then sets the regular interval.
    m_scanTimer->setInterval(TimeScale::scaled(FirstScanDelayMs));
    connect(m_scanTimer, &QTimer::timeout, this, &InterfaceManager::startScan);
    m_scanTimer->start();

    // Neither the thread nor the anchor has a parent, so shutDownWorkerThread() deletes both. The
    // anchor lives on the link thread to give the manager an object through which links can be
    // shut down and deleted there.
    m_workerThread = new QThread();
    m_workerThread->setObjectName(QStringLiteral("InterfaceManagerThread"));
    m_workerAnchor = new LinkThreadAnchor();
    m_workerAnchor->moveToThread(m_workerThread);
    m_workerThread->start(QThread::InheritPriority);
}

InterfaceManager::~InterfaceManager()
{
    qDebug() << " Interface manager destructor.";
    m_scanTimer->stop();
    // No bridge link is announced or reported on while the links go down.
    delete m_wifiReceiver;
    m_wifiReceiver = nullptr;
    // keys() returns a copy, which the loop needs because InterfaceDisconnected() takes entries
    // out of the map. Bluetooth links only move to the unconnected map here and are deleted with
    // the worker thread.
    const QStringList connected = m_connectedInterfaces.keys();
    for (const QString &id : connected)
        InterfaceDisconnected(id);
    for (const PendingQuery &query : qAsConst(m_pendingSerialQueries))
        query.message->disposeMessage();
    m_pendingSerialQueries.clear();
    // This has to come before the blueman is deleted, as every Bluetooth link made here holds a
    // bare pointer to it.
    shutDownWorkerThread();
    delete m_interfaceModel;
    delete m_blueman;
}

void InterfaceManager::shutDownWorkerThread()
{
    // Every link left (registered or not yet disposed of) is shut down and
    // deleted on its own thread before that thread ends.
    QList<RemoteInterface *> links = m_connectedInterfaces.values();
    links += m_unconnectedInterfaces.values();
    // The local list now holds the only record of the links. The maps are emptied before the links
    // are deleted, so no later lookup can return a dead pointer.
    m_connectedInterfaces.clear();
    m_unconnectedInterfaces.clear();
    m_linksBySerial.clear();
    m_serialByLink.clear();
    m_linkTokens.clear();
    for (RemoteInterface *link : qAsConst(links))
        disconnect(link, nullptr, this, nullptr);
    m_workerAnchor->setLinks(links);
    // Waiting for a thread that is not running would never end, so in that case the links are shut
    // down by a direct call on this thread.
    if (m_workerThread->isRunning()) {
        m_workerAnchor->shutDownLinksAndWait();
        m_workerThread->quit();
        m_workerThread->wait();
    } else {
        m_workerAnchor->shutDownLinks();
    }
    delete m_workerAnchor;
    m_workerAnchor = nullptr;
    delete m_workerThread;
    m_workerThread = nullptr;
}

void InterfaceManager::attachWifiReceiver(WifiReceiver *receiver)
{
    // Attaching the current receiver again must stop here, since the next step deletes it.
    // Otherwise the manager takes ownership of the new receiver, and null merely removes the old
    // one.
    if (receiver == m_wifiReceiver)
        return;
    delete m_wifiReceiver;
    m_wifiReceiver = receiver;
    if (receiver)
        connect(receiver, &WifiReceiver::newWifiInterFace, this, [this](RemoteInterface *link) {
            if (!registerNewInterface(link))
                link->deleteLater();
        });
}

void InterfaceManager::setDeviceManager(LinkDeviceRegistry *registry)
{
    // The registry is not owned: the destructor leaves it alone. It may be null, so each use in
    // the manager tests it first.
    m_registry = registry;
}

void InterfaceManager::reportProgress(const QString &text, double value)
{
    NotificationHub::instance()->sendProgressConnection(text, value);
}

// ---- Registration ---------------------------------------------------------

bool InterfaceManager::registerNewInterface(RemoteInterface *theInterface)
{
    // False leaves the link with the caller, who has to delete it; true hands it over to the
    // manager. The callers here use deleteLater() on refusal.
    if (!theInterface)
        return false;
    const bool autoWifi = boolSetting("Interfaces/AutoConnectWifi", false);
    const bool autoBluetooth = boolSetting("Interfaces/AutoConnectBluetooth", false);
    const bool autoUsb = boolSetting("Interfaces/AutoConnectUsb", true);

    // Identifiers are unique across both maps, so a second link for the same port or address is
    // refused before anything is changed.
    const QString id = theInterface->identifier();
    if (hasInterface(id))
        return false;
    const int type = theInterface->interfaceType();
    if (type == RemoteInterface::BluetoothInterfaceType && m_registry)
        m_registry->addDeviceByBluetoothAddress(id);

    m_unconnectedInterfaces.insert(id, theInterface);
    // A new link may be allocated at the address of a deleted one. The token tells the two apart
    // where the pointer cannot.
    const quint64 token = m_nextLinkToken++;
    m_linkTokens.insert(theInterface, token);
    theInterface->moveToWorkerThread(m_workerThread, id + QStringLiteral("_Thread"));

    // Signals of a link that has since been replaced under its identifier
    // are ignored, so a late report cannot tear down its successor.
    RemoteInterface *link = theInterface;
    // The four reports are queued, so they are handled from the manager's event loop and not on
    // the link thread that emits them. Each lambda carries its link and token for the check in
    // isCurrent().
    connect(
        link, &RemoteInterface::didConnect, this,
        [this, link, token](const QString &identifier) {
            if (!isCurrent(link, token))
                return;
            // Identified from here on (pending query) or not a device: either way its attempt is over.
            m_connecting.remove(identifier);
            interfaceConnected(identifier);
        },
        Qt::QueuedConnection);
    connect(
        link, &RemoteInterface::didDisconnect, this,
        [this, link, token](const QString &identifier) {
            if (isCurrent(link, token))
                handleLinkLost(link, identifier);
        },
        Qt::QueuedConnection);
    connect(
        link, &RemoteInterface::failedToConnect, this,
        [this, link, token](const QString &identifier) {
            if (!isCurrent(link, token))
                return;
            m_connecting.remove(identifier);
            InterfaceFailedToConnect(identifier);
        },
        Qt::QueuedConnection);
    connect(
        link, QOverload<QString, QByteArray>::of(&RemoteInterface::dataReceived), this,
        [this, link, token](const QString &identifier, const QByteArray &data) {
            // Bytes count only from the link that stands in the connected map under this
            // identifier; those of a link still unconnected are dropped.
            if (isCurrent(link, token) && m_connectedInterfaces.value(identifier) == link)
                transferDataFromInterface(identifier, data);
        },
        Qt::QueuedConnection);

    if (type == RemoteInterface::UsbInterfaceType) {
        link->setAutoConnect(autoUsb);
        // The entry lasts until the link reports didConnect or failedToConnect, or is disposed of.
        if (autoUsb)
            m_connecting.insert(id);
    } else if (type == RemoteInterface::WifiInterfaceType)
        link->setAutoConnect(autoWifi);
    else if (type == RemoteInterface::BluetoothInterfaceType)
        link->setAutoConnect(autoBluetooth);

    // Posted last, when the connections and the autoConnect flag are in place. init() may start to
    // connect at once, as a Bluetooth link does, and its first reports must find a listener.
    link->invokeOnThread("init", Qt::QueuedConnection);
    return true;
}

bool InterfaceManager::isCurrent(RemoteInterface *link, quint64 token) const
{
    // Say a link is registered with token 7 and disposed of, and a new link at the same address
    // gets token 8. A late report of the first still carries 7, does not match, and is ignored.
    return m_linkTokens.value(link, 0) == token;
}

bool InterfaceManager::hasInterface(QString identifier)
{
    return m_unconnectedInterfaces.contains(identifier) || m_connectedInterfaces.contains(identifier);
}

RemoteInterface *InterfaceManager::interfaceFor(const QString &identifier) const
{
    // The connected map is asked first. A link is moved between the maps by removing it from one
    // and inserting it in the other, so it is in one at a time.
    if (RemoteInterface *link = m_connectedInterfaces.value(identifier))
        return link;
    return m_unconnectedInterfaces.value(identifier);
}

quint64 InterfaceManager::serialOfInterface(const QString &identifier) const
{
    RemoteInterface *link = interfaceFor(identifier);
    // Serial 0 stands for both an unknown interface and one that has not been bound to a device.
    return link ? m_serialByLink.value(link, 0) : 0;
}

QStringList InterfaceManager::interfacesOfDevice(quint64 serial) const
{
    QStringList ids;
    const QList<RemoteInterface *> links = m_linksBySerial.values(serial);
    for (RemoteInterface *link : links)
        ids.append(link->identifier());
    return ids;
}

GetSerial *InterfaceManager::pendingIdentification(const QString &identifier) const
{
    for (const PendingQuery &query : m_pendingSerialQueries) {
        if (query.link->identifier() == identifier)
            return query.message;
    }
    return nullptr;
}

int InterfaceManager::receiveBufferSize(const QString &identifier) const
{
    return m_receiveBuffers.value(identifier).size();
}

// ---- Connection and identification -------------------------------------------

void InterfaceManager::interfaceConnected(QString Identifier)
{
    reportProgress(tr("Interface connected: %1").arg(Identifier), 1);
    queryConnectedInterface(Identifier);
}

void InterfaceManager::queryConnectedInterface(QString Identifier)
{
    RemoteInterface *link = m_unconnectedInterfaces.value(Identifier);
    if (!link) {
        qCDebug(lcBluetooth) << " Tried to query interface which was not found in unconnected interfaces: "
                             << Identifier;
        return;
    }
    // The report was queued, so the connection may be gone again by now. The link then stays in
    // the unconnected map and no query is sent.
    if (!link->isConnected())
        return;
    qDebug() << " interface " << Identifier << " connected.";
    m_unconnectedInterfaces.remove(Identifier);
    // The move has to come before the query is written, because writeToInterface() looks only in
    // the connected map.
    m_connectedInterfaces.insert(Identifier, link);
    // Bytes left from an earlier connection under this identifier must not be joined to the first
    // bytes of the new one.
    m_receiveBuffers.remove(Identifier);

    auto *query = new GetSerial(Identifier);
    connect(query, &Message::messageTimeout, this, [this, query]() { identificationTimedOut(query); });
    connect(query, &Message::messageFailed, this, [this, query]() { identificationFailed(query); });
    writeToInterface(Identifier, query->composeFrame());
    query->startRetryTimer();
    m_pendingSerialQueries.append(PendingQuery{query, link});
    emit numberOfConnectedInterfacesChanged();
}

void InterfaceManager::identificationTimedOut(GetSerial *message)
{
    // Resent on its own timer: a device that stays silent delivers no bytes
    // that could trigger the resend.
    for (const PendingQuery &query : qAsConst(m_pendingSerialQueries)) {
        if (query.message != message)
            continue;
        // matchSerialAnswers() resends overdue queries as well, so whether a resend is due is
        // asked again here.
        if (message->isRetryDue()) {
            writeToInterface(query.link->identifier(), message->composeFrame());
            message->startRetryTimer();
        }
        return;
    }
}

void InterfaceManager::identificationFailed(GetSerial *message)
{
    for (int i = 0; i < m_pendingSerialQueries.size(); ++i) {
        const PendingQuery query = m_pendingSerialQueries.at(i);
        if (query.message != message)
            continue;
        // Taken off the list before the message is disposed of, so no entry is left pointing to
        // it.
        m_pendingSerialQueries.removeAt(i);
        const QString id = query.link->identifier();
        qWarning() << " Interface " << id << " did not identify itself, dropping it.";
        message->disposeMessage();
        // Only a disconnect is requested. The maps change later, when the link reports
        // didDisconnect and handleLinkLost() runs. If another link now holds the identifier,
        // nothing is sent.
        if (m_connectedInterfaces.value(id) == query.link)
            invokeOnLink(query.link, "doDisconnect");
        return;
    }
}

void InterfaceManager::dropPendingQueries(RemoteInterface *link)
{
    // Runs backwards because takeAt() shifts the later entries down, which leaves the lower
    // indexes valid. The link may already be handed over for deletion, so it is compared here and
    // never dereferenced.
    for (int i = m_pendingSerialQueries.size() - 1; i >= 0; --i) {
        if (m_pendingSerialQueries.at(i).link != link)
            continue;
        GetSerial *message = m_pendingSerialQueries.takeAt(i).message;
        message->disposeMessage();
    }
}

void InterfaceManager::InterfaceFailedToConnect(QString InterfaceIdentifier)
{
    reportProgress(tr("Interface failed to connect: %1").arg(InterfaceIdentifier), -1);
}

// ---- Received bytes ------------------------------------------------------------

bool InterfaceManager::transferDataFromInterface(QString InterfaceIdentifier, QByteArray Data)
{
    QList<QByteArray> frames;
    quint64 serial = 0;
    {
        // One lock covers the whole sequence of append, match and cut, so that a second chunk
        // cannot slip in between and mix up the buffer.
        std::lock_guard<std::mutex> locker(m_receiveLock);
        if (Data.isEmpty())
            return false;
        RemoteInterface *link = m_connectedInterfaces.value(InterfaceIdentifier);

        if (m_writeCommLog)
            Store::appendChunk(Store::instance()->commLog(InterfaceIdentifier), Data);
        if (m_writeInCommLog)
            Store::appendChunk(Store::instance()->commLogIn(InterfaceIdentifier), Data);

        QByteArray &buffer = m_receiveBuffers[InterfaceIdentifier];
        buffer.append(Data);
        if (link) {
            // What matchSerialAnswers() sets off may change m_receiveBuffers, so it parses a
            // shared copy of the bytes. For the same reason the buffer is looked up afresh
            // afterwards instead of using the earlier reference.
            const QByteArray snapshot = buffer;
            matchSerialAnswers(InterfaceIdentifier, link, snapshot);
        }
        // Taken after the match, so the chunk that completes an
        // identification already travels with the device's serial.
        serial = link ? m_serialByLink.value(link, 0) : 0;

        QByteArray &current = m_receiveBuffers[InterfaceIdentifier];
        // Cutting comes first so that trim() can shorten only the unfinished rest. With 5000 bytes
        // buffered, 1000 of them a complete piece, 4000 remain and nothing is lost; trimming first
        // would take 904 bytes off that piece.
        frames = FrameCutter::cut(current);
        if (FrameCutter::trim(current))
            qCDebug(lcData) << " Receive buffer of " << InterfaceIdentifier
                            << " holds no complete frame, dropped its oldest bytes.";
    }
    // The lock is released before these signals go out: a directly connected slot that came back
    // into this method would otherwise lock the same std::mutex twice on one thread. The raw chunk
    // goes first, then the frames it completed, which may begin with bytes of earlier chunks.
    // Serial 0 marks a link not yet identified.
    if (m_registry) {
        emit m_registry->receivedDataFromDevice(serial, Data);
        for (const QByteArray &frame : qAsConst(frames))
            emit m_registry->receivedMessageFromDevice(serial, frame);
    }
    return true;
}

void InterfaceManager::matchSerialAnswers(const QString &identifier, RemoteInterface *link,
                                          const QByteArray &bytes)
{
    // Works on a copy, because an answered query is removed from the member list inside the loop.
    const QList<PendingQuery> queries = m_pendingSerialQueries;
    for (const PendingQuery &query : queries) {
        if (query.link != link)
            continue;
        GetSerial *message = query.message;
        // The message is given the whole buffer and not just the new chunk, so an answer split
        // over several chunks is still found. An answer with serial 0 is not accepted, and the
        // query stays pending.
        const bool answered = message->tryToParseAnswer(bytes) || message->isDone();
        if (answered && message->getDeviceSerial() != 0) {
            qDebug() << "Got valid serial message add mappings, remove request";
            const quint64 serial = message->getDeviceSerial();
            qDebug() << " Current message serial number: " << serial;
            // The binding is made before the registry hears of the device, so a write to this
            // serial set off by the calls below already finds its link.
            bindLinkToDevice(link, serial);
            const int type = link->interfaceType();
            if (m_registry) {
                m_registry->addDeviceBySerial(
                    serial, type == RemoteInterface::BluetoothInterfaceType ? identifier : QString());
                if (type == RemoteInterface::WifiInterfaceType)
                    m_registry->connectLinkReports(serial, link);
                m_registry->setDeviceOnline(serial, true);
                if (type == RemoteInterface::BluetoothInterfaceType)
                    m_registry->setDeviceBtAddress(serial, identifier);
                m_registry->setDeviceLinkConnected(serial, type, true);
            }
            // Searched in the live list by pointer, since its indexes need not match those of the
            // copy once an entry has gone.
            for (int i = 0; i < m_pendingSerialQueries.size(); ++i) {
                if (m_pendingSerialQueries.at(i).message == message) {
                    m_pendingSerialQueries.removeAt(i);
                    break;
                }
            }
            message->stopRetryTimer();
            message->disposeMessage();
            emit numberOfConnectedInterfacesChanged();
        } else if (message->isRetryDue()) {
            // Incoming bytes that hold no answer also serve as a chance to resend an overdue
            // query.
            writeToInterface(identifier, message->composeFrame());
            message->startRetryTimer();
        }
    }
}

void InterfaceManager::bindLinkToDevice(RemoteInterface *link, quint64 serial)
{
    // The two maps mirror each other: a device may have several links, a link has one serial. If a
    // link bound to 0x12 now answers 0x34, the pair with 0x12 is removed before the pair with 0x34
    // goes in. The contains() check keeps a repeated answer from entering the same pair twice.
    const auto previous = m_serialByLink.constFind(link);
    if (previous != m_serialByLink.constEnd() && previous.value() != serial)
        m_linksBySerial.remove(previous.value(), link);
    if (!m_linksBySerial.contains(serial, link))
        m_linksBySerial.insert(serial, link);
    m_serialByLink.insert(link, serial);
}

void InterfaceManager::unbindLink(RemoteInterface *link)
{
    // A link that never identified itself has no entry, and unbinding it does nothing.
    const auto it = m_serialByLink.constFind(link);
    if (it == m_serialByLink.constEnd())
        return;
    m_linksBySerial.remove(it.value(), link);
    m_serialByLink.remove(link);
}

// ---- Writing ---------------------------------------------------------------------

void InterfaceManager::writeToDevice(quint64 serial, QByteArray frame)
{
    // A binding does not mean a live connection, as Bluetooth links stay bound while disconnected.
    // Only links also found in the connected map can be written to; with none left the frame is
    // dropped with a log entry.
    QList<RemoteInterface *> candidates;
    const QList<RemoteInterface *> bound = m_linksBySerial.values(serial);
    for (RemoteInterface *link : bound) {
        if (m_connectedInterfaces.value(link->identifier()) == link)
            candidates.append(link);
    }
    if (candidates.isEmpty()) {
        qCCritical(lcData) << " No interface to write to for device : " << idToHexString(serial);
        return;
    }
    // The lowest writePriority() wins and the frame goes out over that one link. Bluetooth returns
    // 2, so a connected link that returns 1 is preferred to it. The stable sort keeps links of
    // equal priority in the order values() gave them.
    std::stable_sort(candidates.begin(), candidates.end(), [](RemoteInterface *a, RemoteInterface *b) {
        return a->writePriority() < b->writePriority();
    });
    writeToInterface(candidates.first()->identifier(), frame);
}

void InterfaceManager::writeToInterface(QString identifier, QByteArray frame)
{
    RemoteInterface *link = m_connectedInterfaces.value(identifier);
    if (!link) {
        qDebug() << " Interfacemanager was asked to write to nonexisting interface: " << identifier;
        return;
    }
    // Queued, because the link does its input and output on its own thread. The logs below
    // therefore record the frame when it is handed over, not when it has been sent.
    link->invokeOnThread("write", Qt::QueuedConnection, Q_ARG(QByteArray, frame));
    if (m_writeCommLog)
        Store::appendChunk(Store::instance()->commLog(identifier), frame);
    if (m_writeOutCommLog)
        Store::appendChunk(Store::instance()->commLogOut(identifier), frame);
}

// ---- Loss of a link ----------------------------------------------------------------

void InterfaceManager::InterfaceDisconnected(QString identifier)
{
    RemoteInterface *link = interfaceFor(identifier);
    if (!link) {
        qDebug() << " Interface did disconnect: " << identifier;
        reportProgress(tr("Interface disconnected: %1").arg(identifier), -1);
        return;
    }
    handleLinkLost(link, identifier);
}

void InterfaceManager::handleLinkLost(RemoteInterface *link, const QString &identifier)
{
    qDebug() << " Interface did disconnect: " << identifier;
    reportProgress(tr("Interface disconnected: %1").arg(identifier), -1);
    // Read now, because further down the link may be handed over for deletion and must not be
    // asked any more.
    const bool bluetooth = link->interfaceType() == RemoteInterface::BluetoothInterfaceType;
    quint64 serial = 0;

    if (m_connectedInterfaces.value(identifier) == link) {
        // Serial is filled in only for a link that was connected. For any other it stays 0, and
        // checkDeviceStillConnected() leaves the registry alone.
        serial = m_serialByLink.value(link, 0);
        if (serial != 0) {
            if (m_registry && m_registry->hasDevice(serial))
                m_registry->setDeviceLinkConnected(serial, link->interfaceType(), false);
            // A Bluetooth link keeps its binding, so that tryConnectToDevice() can find it by
            // serial and connect it again.
            if (!bluetooth)
                unbindLink(link);
        }
        m_connectedInterfaces.remove(identifier);
        // Bluetooth links are reused and go back to the unconnected map. Links of other types are
        // disposed of, and a later connection gets a new object.
        if (bluetooth) {
            m_unconnectedInterfaces.insert(identifier, link);
        } else {
            qDebug() << " deleteing connected interface: " << link;
            disposeLink(link);
        }
    } else if (!bluetooth && m_unconnectedInterfaces.value(identifier) == link) {
        m_unconnectedInterfaces.remove(identifier);
        qDebug() << " deleteing unconnected interface: " << link;
        disposeLink(link);
    }
    // disposeLink() may have run already, so from here on the link serves only as a value to
    // compare.
    dropPendingQueries(link);
    m_receiveBuffers.remove(identifier);
    // Asked last, when the lost link has left the connected map, so that only the device's other
    // links can keep it online.
    checkDeviceStillConnected(serial);
}

void InterfaceManager::disposeLink(RemoteInterface *link)
{
    // A link replaced under its identifier leaves the attempt of its successor alone.
    const RemoteInterface *current = interfaceFor(link->identifier());
    if (!current || current == link)
        m_connecting.remove(link->identifier());
    // handleLinkLost() has taken the link out of the maps of interfaces by now; this clears what
    // else refers to it.
    unbindLink(link);
    m_linkTokens.remove(link);
    // The manager's connections go here, on its own thread, not with the
    // link on the link thread.
    disconnect(link, nullptr, this, nullptr);
    // Nothing is logged for the link any more; its files are complete.
    Store::instance()->closeLogs(link->identifier());
    // The anchor carries out the disposal on the link thread, where the link lives. After this
    // call the manager must not use the pointer again.
    m_workerAnchor->invoke("disposeLink", Q_ARG(RemoteInterface *, link));
}

void InterfaceManager::checkDeviceStillConnected(quint64 serial)
{
    qDebug() << "Checking if device: " << idToHexString(serial) << " is still connected.";
    if (serial == 0)
        return;
    bool online = false;
    const QList<RemoteInterface *> links = m_linksBySerial.values(serial);
    for (RemoteInterface *link : links) {
        // The binding alone proves nothing, since a disconnected Bluetooth link keeps it. A device
        // with a lost USB link stays online only if another of its links is in the connected map.
        if (m_connectedInterfaces.value(link->identifier()) == link) {
            online = true;
            break;
        }
    }
    if (m_registry)
        m_registry->setDeviceOnline(serial, online);
    emit numberOfConnectedInterfacesChanged();
}

// ---- Device-level requests ---------------------------------------------------------

void InterfaceManager::invokeOnLink(RemoteInterface *link, const char *method, bool withBurstArgument)
{
    // The method is found by name and argument types, so the bool goes only to methods that take
    // one. For doConnect it is connectBurst, and true gives a Bluetooth link a fresh set of
    // retries.
    if (withBurstArgument)
        link->invokeOnThread(method, Qt::QueuedConnection, Q_ARG(bool, true));
    else
        link->invokeOnThread(method, Qt::QueuedConnection);
}

void InterfaceManager::tryConnectToDevice(QString DeviceSerialString, QString BluetoothAddress,
                                          QString UsbPort)
{
    qDebug() << "TryConnect, Serial: " << DeviceSerialString << " Bt: " << BluetoothAddress
             << " Usb: " << UsbPort;
    bool ok = false;
    const quint64 serial = idFromHexString(DeviceSerialString, &ok);
    // A string that does not parse ends the request here, even when an address or port was given.
    // Those are searched only for a serial that parses as 0.
    if (!ok) {
        qDebug() << "TryConnect, No Device serial: " << DeviceSerialString;
        return;
    }
    tryConnectToDevice(serial, BluetoothAddress, UsbPort);
}

void InterfaceManager::tryConnectToDevice(QString DeviceSerialString, QString BluetoothAddress)
{
    tryConnectToDevice(DeviceSerialString, BluetoothAddress, QString());
}

void InterfaceManager::tryConnectToDevice(QString DeviceSerialString)
{
    tryConnectToDevice(DeviceSerialString, QString(), QString());
}

void InterfaceManager::tryConnectToDevice(quint64 DeviceSerial, QString BluetoothAddressStr, QString UsbPort)
{
    if (DeviceSerial != 0) {
        // With a known serial the address and port are ignored and every link bound to the device
        // is asked to connect. Links already connected are asked too; a Bluetooth link then leaves
        // its socket as it is.
        const QList<RemoteInterface *> links = m_linksBySerial.values(DeviceSerial);
        if (links.isEmpty()) {
            qDebug() << "TryConnect, Device has no interface " << idToHexString(DeviceSerial);
            return;
        }
        reportProgress(tr("Connecting device"), 2);
        for (RemoteInterface *link : links) {
            if (link->interfaceType() == RemoteInterface::BluetoothInterfaceType) {
                // The connect request below is sent whether or not a permit was free. Only a
                // successful tryAcquire() starts the timer that gives the permit back.
                qCDebug(lcBluetooth) << " Aquiring BT connection attempt semaphore.";
                // Never waits: the release runs on this thread.
                if (m_btConnectionPermit.tryAcquire())
                    QTimer::singleShot(TimeScale::scaled(BtConnectionSpacingMs), this,
                                       &InterfaceManager::releaseBtConnectionAttemptSemaphore);
                qCDebug(lcBluetooth) << " BT connection attempt semaphore aquired.";
            }
            invokeOnLink(link, "doConnect", true);
        }
        return;
    }
    // Both sides are put in upper case because Bluetooth identifiers are lower-case hex: "A1B2"
    // then matches the link named "a1b2". Separators are not removed, so an address written with
    // colons finds no link.
    const QString bt = BluetoothAddressStr.toUpper();
    const QString usb = UsbPort.toUpper();
    const QList<RemoteInterface *> links = m_unconnectedInterfaces.values();
    for (RemoteInterface *link : links) {
        const QString id = link->identifier().toUpper();
        if ((!bt.isEmpty() && id == bt) || (!usb.isEmpty() && id == usb)) {
            reportProgress(tr("Connecting device"), 2);
            invokeOnLink(link, "doConnect", true);
        }
    }
}

void InterfaceManager::tryConnectToDevice(quint64 DeviceSerial, QString BluetoothAddressStr)
{
    tryConnectToDevice(DeviceSerial, BluetoothAddressStr, QString());
}

void InterfaceManager::tryConnectToDevice(quint64 DeviceSerial)
{
    tryConnectToDevice(DeviceSerial, QString(), QString());
}

void InterfaceManager::releaseBtConnectionAttemptSemaphore()
{
    qCDebug(lcBluetooth) << "releasing BT connection attempt semaphore";
    // Scheduled once for each successful tryAcquire(), so that path never gives back more permits
    // than it took.
    m_btConnectionPermit.release();
}

void InterfaceManager::disconnectAllInterfacesOfDevice(QString DeviceSerialString)
{
    qDebug() << "Disonnect all Interfaces of device: " << DeviceSerialString;
    bool ok = false;
    const quint64 serial = idFromHexString(DeviceSerialString, &ok);
    if (!ok) {
        qDebug() << "DisconnectAllInterface, No Device serial: " << DeviceSerialString;
        return;
    }
    reportProgress(tr("Disconnecting device"), 2);
    // The links stay registered for now; each is handled by handleLinkLost() when it reports
    // didDisconnect.
    const QList<RemoteInterface *> links = m_linksBySerial.values(serial);
    for (RemoteInterface *link : links)
        invokeOnLink(link, "doDisconnect");
}

// ---- Whole-set operations --------------------------------------------------------------

void InterfaceManager::connectAllInterfaces()
{
    // Passing false keeps the retry count. A Bluetooth link whose last burst ran out therefore
    // gets a single attempt from this call, not four.
    const QList<RemoteInterface *> links = m_unconnectedInterfaces.values();
    for (RemoteInterface *link : links)
        link->invokeOnThread("doConnect", Qt::QueuedConnection, Q_ARG(bool, false));
}

void InterfaceManager::disconnectAllInterfaces()
{
    const QList<RemoteInterface *> links = m_connectedInterfaces.values();
    for (RemoteInterface *link : links)
        invokeOnLink(link, "doDisconnect");
}

void InterfaceManager::releaseAllConnectedInterfaces()
{
    // Treats each connected link as lost without asking it to disconnect first. The keys are
    // copied because the map shrinks during the loop.
    const QStringList ids = m_connectedInterfaces.keys();
    for (const QString &id : ids)
        InterfaceDisconnected(id);
}

void InterfaceManager::clearReceiveBuffersOfDevice(quint64 serial)
{
    const QList<RemoteInterface *> links = m_linksBySerial.values(serial);
    for (RemoteInterface *link : links) {
        // find() is used and not the index operator, which would create an empty buffer for a link
        // that has received nothing.
        const auto it = m_receiveBuffers.find(link->identifier());
        if (it != m_receiveBuffers.end())
            it->clear();
    }
}

bool InterfaceManager::isInterfaceConnected(QString identifier)
{
    return m_connectedInterfaces.contains(identifier);
}

int InterfaceManager::numberOfConnectedInterfaces()
{
    return m_connectedInterfaces.size();
}

// ---- Scanning ---------------------------------------------------------------------------

void InterfaceManager::startScan()
{
    // Finds nothing by itself: it sets the regular interval in place of the first delay and
    // restarts the timer after a stopScan(). The desktop class adds the search for ports.
    m_scanTimer->setInterval(TimeScale::scaled(ScanIntervalMs));
    if (!m_scanTimer->isActive())
        m_scanTimer->start();
}

void InterfaceManager::stopScan()
{
    m_scanTimer->stop();
}

// ---- Bluetooth --------------------------------------------------------------------------

void InterfaceManager::registerBluetoothDevice(quint64 BtAddress, quint64 DeviceSerial)
{
    // The text must be built just as BTinterface::identifier() builds it, or the same address
    // would be registered twice.
    if (hasInterface(QString::number(BtAddress, 16)))
        return;
    auto *link = new BTinterface(BtAddress, m_blueman);
    if (!registerNewInterface(link)) {
        link->deleteLater();
        return;
    }
    // Bound before it has ever connected, so that tryConnectToDevice() can reach a stored device
    // by its serial alone.
    if (DeviceSerial != 0)
        bindLinkToDevice(link, DeviceSerial);
}

void InterfaceManager::btInterfaceFound(QString name, quint64 address)
{
    qDebug() << "  new bt interface " << name << " address: " << address;
    // The model and the links are checked separately, since registerBluetoothDevice() makes a link
    // without adding an item to the model.
    if (!m_interfaceModel->hasAddress(address))
        m_interfaceModel->addItem(new InterfaceItem(address, name, m_blueman));
    if (!hasInterface(QString::number(address, 16))) {
        auto *link = new BTinterface(address, m_blueman);
        if (!registerNewInterface(link))
            link->deleteLater();
    }
}

void InterfaceManager::scanBluetoothInterfaces()
{
    if (!m_blueman->isScanning())
        m_blueman->startScan();
}

bool InterfaceManager::isBtScanning()
{
    return m_blueman->isScanning();
}

QString InterfaceManager::btScanStatus()
{
    qDebug() << " request status ....";
    return isBtScanning() ? tr("Scanning") : tr("Scan");
}

void InterfaceManager::startPairing(QString BtAddress)
{
    m_blueman->pair(idFromHexString(BtAddress));
}

void InterfaceManager::tryKnownBluetooth() {}

// ---- Desktop scan -------------------------------------------------------------------------

InterfaceManagerPC::InterfaceManagerPC(QObject *parent) : InterfaceManager(parent) {}

// Destroying a std::thread that is still joinable ends the program through std::terminate. The
// thread also uses members of this object, so it has to finish while they exist.
InterfaceManagerPC::~InterfaceManagerPC()
{
    // An enumeration still under way ends before the manager goes; its queued result goes with it.
    if (m_portScanThread.joinable())
        m_portScanThread.join();
}

// startScan() runs this on the scan thread, so it must not touch the link maps or other state of
// the manager.
QStringList InterfaceManagerPC::candidatePorts()
{
    QStringList ports;
    const QList<ListedSerialPort> listed = SerialPortList::systemPorts();
    for (const ListedSerialPort &port : listed) {
        if (port.is(DeviceVendorId, DeviceProductId))
            ports.append(port.name);
    }
    // Pseudo-terminals of the simulator carry no USB ids; they are named
    // here. One described as another USB device (a bootloader) is not ours.
    const QStringList extra = SerialPortList::extraPaths();
    for (const QString &path : extra) {
        quint16 vendor = 0;
        quint16 product = 0;
        // A path without a description passes this test, while a described one has to match both
        // the vendor and the product id.
        if (SerialPortList::describedIds(path, &vendor, &product) &&
            (vendor != DeviceVendorId || product != DeviceProductId))
            continue;
        if (QFileInfo::exists(path) && !ports.contains(path))
            ports.append(path);
    }
    return ports;
}

void InterfaceManagerPC::scanUSB()
{
    // Does the same work as startScan() but on the calling thread, which waits for the enumeration
    // to finish.
    linkPorts(candidatePorts());
    noteScanCompleted();
}

void InterfaceManagerPC::linkPorts(const QStringList &ports)
{
    // Only ports without a link get a new one, so repeated scans are harmless. A port that has
    // vanished is not handled here; its link goes when it reports the loss.
    for (const QString &port : ports) {
        if (hasInterface(port))
            continue;
        auto *link = new USBinterface(port);
        if (!registerNewInterface(link))
            link->deleteLater();
    }
}

void InterfaceManagerPC::startScan()
{
    InterfaceManager::startScan();
    if (m_portScanRunning)
        return;
    // The flag is set here and cleared in portScanDone(), never by the scan thread, so it needs no
    // lock. While it is set, further timer ticks start no second enumeration.
    m_portScanRunning = true;
    // The last enumeration's thread has posted its result and ends at once.
    if (m_portScanThread.joinable())
        m_portScanThread.join();
    // Assigning to a std::thread that is still joinable would also end the program, so the join
    // above cannot be left out.
    m_portScanThread = std::thread([this] {
        QStringList ports = candidatePorts();
        {
            // The lock covers only the hand-over. The enumeration itself runs outside it and
            // cannot hold up the manager's thread.
            std::lock_guard<std::mutex> lock(m_portScanMutex);
            m_portScanResult = std::move(ports);
        }
        // Queued so that portScanDone(), and with it the registration of links, runs on the
        // manager's thread.
        QMetaObject::invokeMethod(this, "portScanDone", Qt::QueuedConnection);
    });
}

void InterfaceManagerPC::portScanDone()
{
    QStringList ports;
    {
        std::lock_guard<std::mutex> lock(m_portScanMutex);
        // The swap takes the result and leaves an empty list behind, with the lock held only for
        // that moment.
        ports.swap(m_portScanResult);
    }
    m_portScanRunning = false;
    linkPorts(ports);
    noteScanCompleted();
}
