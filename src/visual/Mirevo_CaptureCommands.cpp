/*
 * Gives a timeline command a capture-input command list of its own and makes the list of the
 * command in force current. The command gets its list from the capture-input manager, saves and
 * loads it together with its base parameters, and hands it back on destruction.
 * UpdateCaptureInputCommandList looks up the command for a play position and passes its list to
 * the same manager, but only when that command has changed.
 */
#include "visual/Mirevo_CaptureCommands.h"

#include "control/QMX_CaptureInputCommands.h"
#include "project/CommandList.h"
#include "project/Datei_SectionItem.h"
#include "project/Datei_Stream.h"
#include "timeline/GlobalMedia_Manager.h"
#include "visual/Mirevo_Devices.h"
#include "visual/Mirevo_Manager.h"

namespace {

// The media manager's capture-input manager while it exists.
TQMX_CaptureInputCommandsManager* captureInputManager() {
    return GlobalMediaManager
               ? dynamic_cast<TQMX_CaptureInputCommandsManager*>(GlobalMediaManager->CaptureInputCommandsManager())
               : nullptr;
}

}  // namespace

TMirevoGlobalSetCaptureCommandsCommand::TMirevoGlobalSetCaptureCommandsCommand(TCustomCommandListmanager* AOwner)
    : TMirevoCustomSetParametersCommand(AOwner, Class()), FMadeBy(captureInputManager()) {
    FCaptureInputCommandList =
        FMadeBy ? FMadeBy->CommandList_Create() : std::make_unique<TQMX_CaptureInputCommandList>(nullptr);
}

TMirevoGlobalSetCaptureCommandsCommand::~TMirevoGlobalSetCaptureCommandsCommand() {
    // A list made without a manager is freed by its unique_ptr.
    if (!FMadeBy) return;
    // The manager is looked up again and only compared, because FMadeBy may dangle by now and must
    // not be dereferenced before the match.
    if (captureInputManager() == FMadeBy) {
        FMadeBy->CommandList_Delete(FCaptureInputCommandList);
        return;
    }
    // The manager went first (program end): its lock is gone with it, so
    // the list is left to the ending process.
    (void)FCaptureInputCommandList.release();
}

void TMirevoGlobalSetCaptureCommandsCommand::WriteData(TSectionItemDatei& ZielDatei, const QString& Section) {
    TMirevoCustomSetParametersCommand::WriteData(ZielDatei, Section);
    FCaptureInputCommandList->WriteData(ZielDatei, Section);
}

void TMirevoGlobalSetCaptureCommandsCommand::LoadData(TSectionItemDatei& ZielDatei, const QString& Section) {
    TMirevoCustomSetParametersCommand::LoadData(ZielDatei, Section);
    FCaptureInputCommandList->LoadData(ZielDatei, Section);
}

void TMirevoGlobalSetCaptureCommandsCommand::BinaryWriteData(TQMXFileStream& Datei) {
    // Base data first, then the list: BinaryReadData reads in this same order, so a change here
    // needs the same change there.
    TMirevoCustomSetParametersCommand::BinaryWriteData(Datei);
    FCaptureInputCommandList->BinaryWriteData(Datei);
}

void TMirevoGlobalSetCaptureCommandsCommand::BinaryReadData(TQMXFileStream& Datei) {
    TMirevoCustomSetParametersCommand::BinaryReadData(Datei);
    FCaptureInputCommandList->BinaryReadData(Datei);
}

// --- the manager's part: the list of the command in force ------------------------------------

void TMirevoManager::UpdateCaptureInputCommandList(int64_t Position) {
    TQMX_CaptureInputCommandsManager* manager = captureInputManager();
    // A disabled global device leaves the current list as it is.
    if (!manager || !FGlobalDevice || !FGlobalDevice->Enabled()) return;
    TCustomCommandListmanager* commands = DeviceCommandListManager();
    TCommandList* list =
        commands ? commands->GetCommandList(TMirevoGlobalSetCaptureCommandsCommand::Class(), 0, false) : nullptr;
    TMirevoGlobalSetCaptureCommandsCommand* inForce = nullptr;
    if (list && list->CommandCount() > 0) {
        // A deleted command found here counts as none in force; the search does not go back to an
        // earlier one.
        TCustomCommand* command = list->GetCommand(list->IndexOfLastCommandInPosition(Position, -1));
        if (command && !command->CommandDeleted())
            inForce = dynamic_cast<TMirevoGlobalSetCaptureCommandsCommand*>(command);
    }
    // Runs of positions under one command stop here, so the manager is called once per change:
    // commands A, A, B give two calls, not three.
    if (inForce == FCaptureCommandInForce) return;
    FCaptureCommandInForce = inForce;
    // Past the last command (or before the first) no list is current.
    if (!inForce)
        manager->SetCurrentCommandList(nullptr);
    else if (inForce->CaptureInputCommandList()->ParentManager() == manager)
        manager->SetCurrentCommandList(inForce->CaptureInputCommandList());
}
