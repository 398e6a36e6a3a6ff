// The server's NET editing (the clients that play the server's project take
// over its edits: each undo step file is pushed to them, then the undo state
// that is current) and its freeze screen (the clients' output is frozen and
// released; the server asks whether any client is still busy).
#include "foundation/Global_Log.h"
#include "network/Frame_ZELLANServer.h"
#include "network/SimpleTCPSockets.h"
#include "project/MehrSpurProjekt.h"
#include "project/Undo_Manager.h"
#include "timeline/GlobalMedia_Manager.h"

namespace {

TMehrSpurProjekt* netEditCurrentProject() {
    return GlobalMediaManager ? GlobalMediaManager->MehrSpurProjekt() : nullptr;
}

}  // namespace

namespace {

// Enabled, identified and not on the server's own address.
bool netEditFreezeRecipient(const TZELLANServerClientsListItem& E, const TFrame_ZELLANServer& Server) {
    return E.Enabled && E.Identified() && !Server.IsOwnHost(E.Host());
}

bool netEditRecipient(const TZELLANServerClientsListItem& E, const TFrame_ZELLANServer& Server) {
    return netEditFreezeRecipient(E, Server) && E.SameProjectAsServer && E.ZELNetEditing;
}

}  // namespace

void TFrame_ZELLANServer::Undo_Merken(const QString& AFileName, bool /*IsBeforeAction*/,
                                      bool /*ExecuteOnClientsIfBehindAction*/) {
    if (!FEnabled || FClientsConnected <= 0 || !NetEditingEnabled || !netEditCurrentProject() || AFileName.isEmpty())
        return;
    std::lock_guard<std::recursive_mutex> Lock(FDefinedClients->Lock());
    const int64_t Now = GlobalGetTickCount();
    for (int i = 0; TZELLANServerClientsListItem* E = FDefinedClients->Item(i); ++i) {
        if (!netEditRecipient(*E, *this)) continue;
        E->AddFileToUpload(AFileName);
        // The upload request goes out now rather than at the next pass.
        E->IdleAction(Now);
    }
}

void TFrame_ZELLANServer::Undo_Execute(int32_t NewEndungsIndex, int32_t NrEditings, int32_t NewUndoCount,
                                       int32_t NewRedoCount) {
    TMehrSpurProjekt* Project = netEditCurrentProject();
    if (!FEnabled || FClientsConnected <= 0 || !NetEditingEnabled || !Project) return;
    const QString Msg = QStringLiteral("^SendNETEditExecute=") + ZELNetFileNameOnly(Project->ProjektDateiName()) +
                        cZELNetSpacer + QString::number(Project->ProjectLastSaveDateTime()) + cZELNetSpacer +
                        QString::number(NewEndungsIndex) + cZELNetSpacer + QString::number(NrEditings) + cZELNetSpacer +
                        QString::number(NewUndoCount) + cZELNetSpacer + QString::number(NewRedoCount) + cZELNetEndTag;
    std::lock_guard<std::recursive_mutex> Lock(FDefinedClients->Lock());
    for (int i = 0; TZELLANServerClientsListItem* E = FDefinedClients->Item(i); ++i)
        if (netEditRecipient(*E, *this)) E->SendCommandString(Msg);
}

void TFrame_ZELLANServer::Undo_RestoreState() {
    if (!FEnabled || FClientsConnected <= 0 || !NetEditingEnabled || !netEditCurrentProject()) return;
    std::lock_guard<std::recursive_mutex> Lock(FDefinedClients->Lock());
    for (int i = 0; TZELLANServerClientsListItem* E = FDefinedClients->Item(i); ++i) {
        if (!netEditRecipient(*E, *this) || !E->FNETEditing_NeedsRestoreState) continue;
        E->FNETEditing_NeedsRestoreState = false;
        E->FNetEditing_CurrentUndoIndex = 0;
    }
}

void TFrame_ZELLANServer::BeginFreezeScreen(int32_t TimeOutMS, int32_t FadeDurationMS) {
    if (!FEnabled || FClientsConnected <= 0) return;
    const QString Msg = QStringLiteral("^SendFreezeScreenModeBegin=") + QString::number(TimeOutMS) + cZELNetSpacer +
                        QString::number(FadeDurationMS) + cZELNetEndTag;
    std::lock_guard<std::recursive_mutex> Lock(FDefinedClients->Lock());
    for (int i = 0; TZELLANServerClientsListItem* E = FDefinedClients->Item(i); ++i) {
        if (!netEditFreezeRecipient(*E, *this)) continue;
        E->FIsScreenReady = false;
        // Without a report the client counts as ready again after 5 s.
        E->FIsScreenReadyClientMessageTimeOut = GlobalGetTickCount() + 5000;
        E->SendCommandString(Msg);
    }
}

void TFrame_ZELLANServer::EndFreezeScreen(int32_t FadeDurationMS) {
    if (!FEnabled || FClientsConnected <= 0) return;
    const QString Msg = QStringLiteral("^SendFreezeScreenModeEnd=") + QString::number(FadeDurationMS) + cZELNetEndTag;
    std::lock_guard<std::recursive_mutex> Lock(FDefinedClients->Lock());
    for (int i = 0; TZELLANServerClientsListItem* E = FDefinedClients->Item(i); ++i)
        if (netEditFreezeRecipient(*E, *this)) E->SendCommandString(Msg);
}

bool TFrame_ZELLANServer::AnyClientScreenBusy() const {
    if (!FInitialized || !Listening()) return false;
    std::lock_guard<std::recursive_mutex> Lock(FDefinedClients->Lock());
    for (int i = 0; TZELLANServerClientsListItem* E = FDefinedClients->Item(i); ++i)
        if (E->Identified() && !E->FIsScreenReady) return true;
    return false;
}

QString TFrame_ZELLANServer::NETEditBaseLevelAnswer(const TZELLANServerClientsListItem& Entry) const {
    TMehrSpurProjekt* Project = netEditCurrentProject();
    TUndo_Manager* U = Project ? Project->UndoManager() : nullptr;
    if (!Entry.SameProjectAsServer || !Entry.ZELNetEditing || !NetEditingEnabled || !U)
        return QStringLiteral("^SendNETEditBaseLevelIndex=") + cZELNetEndTag;
    // The third field is the number of edits the client compares with its
    // own, as in the execute message.
    return QStringLiteral("^SendNETEditBaseLevelIndex=") + ZELNetFileNameOnly(Project->ProjektDateiName()) +
           cZELNetSpacer + QString::number(Project->ProjectLastSaveDateTime()) + cZELNetSpacer +
           QString::number(U->EditingsCount()) + cZELNetSpacer +
           QString::number(Project->NETEdit_BaseLevelEndungsIndex()) + cZELNetSpacer +
           QString::number(U->EndungsIndex()) + cZELNetSpacer + QString::number(U->UndoCount()) + cZELNetSpacer +
           QString::number(U->RedoCount()) + cZELNetEndTag;
}
