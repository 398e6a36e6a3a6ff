#include "webserver/ZELWeb_Managers.h"

#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "services/ControlTrackServices.h"
#include "services/MainWindowServices.h"
#include "services/VisualOutputServices.h"
#include "services/WindowLayerServices.h"
#include "webserver/ZEL_HTTP_Server.h"

#include <exception>

namespace {
const QString cTriggerStart = QStringLiteral("<Command Type='IA_Object_TriggerStart'></Command>");

QString RemoveLineBreaks(QString S) {
    S.replace(QLatin1Char('\r'), QLatin1Char(' '));
    S.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return S;
}
}  // namespace

bool TZELWebControlStates_Manager::IdleAction() {
    QString text = QStringLiteral("<ZELWebStateCommands_Dynamic>");
    try {
        const auto states =
            CallOr(ControlTrackServices().ControlStatesAtPlayPosition, std::vector<TZELWebControlState>{});
        int n = 0;
        for (const TZELWebControlState& s : states) {
            if (!s.HasColor && s.ControlStateID.isEmpty() && s.ControlStateCommand.isEmpty() && s.Comment.isEmpty())
                continue;
            text += QStringLiteral("<ZELWebStateObject='%1'>").arg(n++) + QStringLiteral("<Channel='") +
                    QString::number(s.ChannelNr) + QStringLiteral("'>") + QStringLiteral("<ID='") + s.ControlStateID +
                    QStringLiteral("'>") + QStringLiteral("<Color='") + s.ControlStateColorHEXStr +
                    QStringLiteral("'>") + QStringLiteral("<Command>") + s.ControlStateCommand +
                    QStringLiteral("</Command>") + QStringLiteral("<Comment>") + s.Comment +
                    QStringLiteral("</Comment>") + QStringLiteral("</ZELWebStateObject>");
        }
    } catch (...) {
        TZEL_HTTP_Server::WebServerLog(QStringLiteral("TZELWebControlStates_Manager.IdleAction exception: ") +
                                       ExceptionText(std::current_exception()));
    }
    text += QStringLiteral("</ZELWebStateCommands_Dynamic>");
    text.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    text.remove(QLatin1Char('\n'));
    text.replace(QLatin1Char('\r'), QStringLiteral("<br>"));
    FZELWebControlStates = text;
    if (text.compare(FZELWebControlStates_Old, Qt::CaseInsensitive) != 0) {
        FZELWebControlStates_Old = text;
        return true;
    }
    return false;
}

QString TZELWebCommands_Manager::TRecord::SendString() const {
    if (Commands.isEmpty()) return {};
    return QStringLiteral("<ID='") + ID + QStringLiteral("'>") + QStringLiteral("<MediaType='") + MediaType +
           QStringLiteral("'>") + Commands + QStringLiteral("<Comment_Object='") + Comment_Object +
           QStringLiteral("'>") + QStringLiteral("<Comment_IA='") + Comment_Dataset + QStringLiteral("'>");
}

void TZELWebCommands_Manager::incTag() {
    if (FChangeTag) FChangeTag->fetch_add(1);
}

TZELWebCommands_Manager::TRecord& TZELWebCommands_Manager::findOrAdd(const QString& aID) {
    auto it = FRecords.find(aID);
    if (it == FRecords.end()) {
        it = FRecords.emplace(aID, TRecord{}).first;
        it->second.ID = RemoveLineBreaks(aID);
    }
    return it->second;
}

int TZELWebCommands_Manager::AddOrUpdateObjectByID(const QString& aID, const QString& aMediaType,
                                                   const QString& aCommands, const QString& aComment) {
    if (ApplicationIsShuttingDown.load() || aID.isEmpty()) return 0;
    std::lock_guard lock(FAccess_CS);
    TRecord& r = findOrAdd(aID);
    r.MediaType = RemoveLineBreaks(aMediaType);
    r.Commands = RemoveLineBreaks(aCommands);
    if (r.MediaType.contains(QStringLiteral("[Triggered]"))) r.Commands.prepend(cTriggerStart);
    r.Comment_Object = RemoveLineBreaks(aComment);
    incTag();
    return 0;
}

int TZELWebCommands_Manager::AddOrUpdateCommandsForObjectByID(const QString& aID, const QString& aCommands,
                                                              const QString& aComment) {
    if (ApplicationIsShuttingDown.load() || aID.isEmpty()) return 0;
    std::lock_guard lock(FAccess_CS);
    TRecord& r = findOrAdd(aID);
    r.Commands = RemoveLineBreaks(aCommands);
    if (r.MediaType.contains(QStringLiteral("[Triggered]"))) r.Commands.prepend(cTriggerStart);
    r.Comment_Dataset = RemoveLineBreaks(aComment);
    incTag();
    return 0;
}

bool TZELWebCommands_Manager::RemoveCommandByID(const QString& aID) {
    std::lock_guard lock(FAccess_CS);
    return FRecords.erase(aID) > 0;
}

void TZELWebCommands_Manager::ClearAllWebCommands() {
    std::lock_guard lock(FAccess_CS);
    FRecords.clear();
}

void TZELWebCommands_Manager::UpdateFromObjectDevices() {
    std::lock_guard lock(FAccess_CS);
    const auto devices = CallOr(VisualOutputServices().ObjectDevicesWebData, std::vector<TZELWebObjectData>{});
    for (const TZELWebObjectData& d : devices) {
        if (d.ID.isEmpty()) continue;
        if (d.InList)
            AddOrUpdateObjectByID(d.ID, d.MediaType, d.Commands, d.Comment);
        else
            RemoveCommandByID(d.ID);
    }
}

QString TZELWebCommands_Manager::WebCommands() {
    std::lock_guard lock(FAccess_CS);
    UpdateFromObjectDevices();
    QString text = QStringLiteral("<ZELWebCommands_Dynamic>");
    int n = 0;
    for (const auto& [id, record] : FRecords) {
        const QString s = record.SendString();
        if (s.isEmpty()) continue;
        text += QStringLiteral("<ZELWebObject Nr='%1'>").arg(n++) + s + QStringLiteral("</ZELWebObject>");
    }
    return text + QStringLiteral("</ZELWebCommands_Dynamic>");
}

QString TZELWebCommands_Manager::AllCommandsText() {
    std::lock_guard lock(FAccess_CS);
    QString text;
    for (const auto& [id, record] : FRecords) text += record.Commands + QLatin1Char('\n');
    return text;
}
