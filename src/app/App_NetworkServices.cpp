#include "app/App_NetworkServices.h"
#include "app/App_WebServer.h"

#include "app/App_MainWindow.h"
#include "app/App_Media.h"
#include "app/App_OpenFilesPoll.h"
#include "audio/WaveMixer.h"
#include "control/Control_Command.h"
#include "control/Control_Manager.h"
#include "foundation/ShellItems.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MehrspurEditor_Transport.h"
#include "mainwindow/MainPass.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "network/Frame_ZELLANClient.h"
#include "network/ZELNetServices.h"
#include "platform/PlatformDnsSd.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/SearchPath_Manager.h"
#include "services/ControlTrackServices.h"
#include "services/MainWindowServices.h"
#include "services/TransportServices.h"
#include "services/VisualOutputServices.h"
#include "services/WindowLayerServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/LiveClock_Streams.h"

#include <QAction>

#include <memory>

namespace {

TMainWindowTransport* NetworkMainWindowTransport() {
    TFormMehrspurEditor* window = MainWindow();
    return window ? window->Transport() : nullptr;
}

}  // namespace

// The link's entries of the transport's streams and the network
// neighbourhood.
void InstallLinkEntries() {
    TTransportServices streams = TransportServices();
    FillLiveClockStreamEntries(streams, [] { return GlobalLiveClockStreamManager; });
    SetTransportServices(streams);
    // The network neighbourhood: the host database and the computers that
    // announce themselves on the LAN.
    TWindowLayerServices net = WindowLayerServices();
    auto lanComputers = std::make_shared<TLanComputerBrowser>(NewPlatformDnsSd());
    net.BrowseNetworkNeighbourhood = [lanComputers] { return lanComputers->Browse(); };
    SetWindowLayerServices(net);
}

void RegisterWebServer() {
    InstallWebServerExtension();
    InstallHTTPServerServices();
}
