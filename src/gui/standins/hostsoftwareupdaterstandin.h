#pragma once

#include "threadproxy.h"

#include <QString>

// Holds the place of the host-software updater (QML: "hostUpdater"): a
// GUI-thread proxy whose worker is its child, so the worker stays on the GUI
// thread and only its Init() waits for "UpdaterThread" to start. It never
// finds an update.
class HostSoftwareUpdaterStandIn : public ThreadProxy
{
    Q_OBJECT
    Q_PROPERTY(bool isOutdated READ isOutdated CONSTANT)
    Q_PROPERTY(QString newestBuild READ newestBuild CONSTANT)
    Q_PROPERTY(int updaterState READ updaterState CONSTANT)
public:
    enum UpdaterStates
    {
        Idle,
        CheckingForUpdate,
        WaitingToDownload,
        Downloading,
        Extracting,
        WaitingStartUpdate,
        StartingUpdater,
        WaitingToConnect,
        UpdaterConnected
    };
    Q_ENUM(UpdaterStates)

    HostSoftwareUpdaterStandIn(QObject *parent, bool proxy);

    bool isOutdated() const { return false; }
    QString newestBuild() const { return QString(); }
    int updaterState() const { return Idle; }
    bool initialised() const { return m_initialised; }

    Q_INVOKABLE void checkForUpdate() {}
    Q_INVOKABLE void startDownloadUpdate() {}
    Q_INVOKABLE void launchUpdate() {}

public slots:
    void Init() override { m_initialised = true; }

private:
    bool m_initialised = false;
};
