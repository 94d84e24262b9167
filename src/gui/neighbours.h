#pragma once

// The classes the root object creates whose own layers do not provide them
// yet. Each alias names the class in use; swapping in the real class is a
// change of its one line (and its include).
#include "beaconreceiver.h"
#include "cloudsync.h"
#include "firmwareupdater.h"
#include "hostannouncer.h"
#include "hostsoftwareupdater.h"
#include "livecontroller.h"
#include "plotterbackend.h"
#include "processorcontroller.h"
#include "recordcontroller.h"
#include "setupcontroller.h"
#include "testcontroller.h"

using ProcessorControllerClass = ProcessorController;
using RecordControllerClass = RecordController;
using SetupControllerClass = SetupController;
using LiveControllerClass = LiveController;
using TestControllerClass = TestController;
using HostSoftwareUpdaterClass = HostSoftwareUpdater;
using FirmwareUpdaterClass = FirmwareUpdater;
using PlotterBackendClass = PlotterBackend;
using CloudSyncClass = CloudSync;
using BeaconReceiverClass = BeaconReceiver;
using HostAnnouncerClass = HostAnnouncer;
