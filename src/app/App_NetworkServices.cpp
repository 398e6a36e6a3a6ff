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
#include "platform/PlatformDnsSd.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/SearchPath_Manager.h"
#include "services/ControlTrackServices.h"
#include "services/InstanceLinkTypes.h"
#include "services/MainWindowServices.h"
#include "services/TransportServices.h"
#include "services/VisualOutputServices.h"
#include "services/WindowLayerServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/LiveClock_Streams.h"

#include <QAction>

#include <memory>

namespace {

// The computers that announce themselves on the LAN, browsed from the link's
// registration on.
std::shared_ptr<TLanComputerBrowser> g_lanComputers;

}  // namespace

// The link's browser of the network neighbourhood.
void InstallLinkEntries() { g_lanComputers = std::make_shared<TLanComputerBrowser>(NewPlatformDnsSd()); }

void FillNetworkServicesEntries(TTransportServices& S) {
    FillLiveClockStreamEntries(S, [] { return GlobalLiveClockStreamManager; });
}

void FillNetworkServicesEntries(TWindowLayerServices& S) {
    // The network neighbourhood: the host database and the computers that
    // announce themselves on the LAN (before the link's registration the
    // host database only, as without the entry).
    S.BrowseNetworkNeighbourhood = [] { return g_lanComputers ? g_lanComputers->Browse() : BrowseHostDatabase(); };
}

void RegisterWebServer() {
    InstallWebServerExtension();
    InstallHTTPServerServices();
}
