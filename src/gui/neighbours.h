#pragma once

// The classes the root object creates whose own layers do not provide them
// yet. Each alias names the class in use; swapping in the real class is a
// change of its one line (and its include).
#include "beaconreceiverstandin.h"
#include "cloudsyncstandin.h"
#include "firmwareupdaterstandin.h"
#include "hostannouncerstandin.h"
#include "hostsoftwareupdaterstandin.h"
#include "livecontrollerstandin.h"
#include "plotterbackendstandin.h"
#include "processorcontrollerstandin.h"
#include "recordcontrollerstandin.h"
#include "setupcontrollerstandin.h"
#include "testcontrollerstandin.h"

using ProcessorControllerClass = ProcessorControllerStandIn;
using RecordControllerClass = RecordControllerStandIn;
using SetupControllerClass = SetupControllerStandIn;
using LiveControllerClass = LiveControllerStandIn;
using TestControllerClass = TestControllerStandIn;
using HostSoftwareUpdaterClass = HostSoftwareUpdaterStandIn;
using FirmwareUpdaterClass = FirmwareUpdaterStandIn;
using PlotterBackendClass = PlotterBackendStandIn;
using CloudSyncClass = CloudSyncStandIn;
using BeaconReceiverClass = BeaconReceiverStandIn;
using HostAnnouncerClass = HostAnnouncerStandIn;
