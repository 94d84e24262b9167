/*
 * Builds a proxy together with the worker that backs it.
 */
#include "hostsoftwareupdaterstandin.h"

HostSoftwareUpdaterStandIn::HostSoftwareUpdaterStandIn(QObject *parent, bool proxy) : ThreadProxy(parent)
{
    setProxy(proxy);
    // The worker is built with proxy false, so the nested constructor makes no further worker.
    if (proxy)
        registerWorkerObject(new HostSoftwareUpdaterStandIn(this, false));
}
