#include "app/App_EditLockServices.h"

#include "project/MacroFile.h"
#include "project/OpenProjects.h"
#include "services/TransportServices.h"
#include "timeline/EditModes.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpur_AddressInfos.h"

#include <QInputDialog>
#include <QLineEdit>

void RegisterEditModeAndMacroServices() {
    TEditModeServices modes = EditModeServices();
    modes.AskPassword = [](const QString& Title, const QString& Prompt) -> std::optional<QString> {
        bool ok = false;
        const QString answer = QInputDialog::getText(nullptr, Title, Prompt, QLineEdit::Password, QString(), &ok);
        if (!ok) return std::nullopt;
        return answer;
    };
    modes.CanPaste = [](TMehrSpurProjekt* projekt) {
        return GlobalMehrspurProjektDateiManager && projekt && GlobalMehrspurProjektDateiManager->CanPaste(projekt);
    };
    SetEditModeServices(modes);

    TTransportServices macros = TransportServices();
    macros.CollectedAddressesInfosForAllTrackTypes_Selectedommands_Write = [](TSectionItemDatei& file,
                                                                              const QString& section) {
        CollectedAddressesInfosForAllTrackTypes_Selectedommands_Write(
            GlobalMediaManager ? GlobalMediaManager->CommandListManager() : nullptr, file, section);
    };
    macros.CollectedAddressesInfosForAllTrackTypes_Read = [](TSectionItemDatei& file, const QString& section) {
        CollectedAddressesInfosForAllTrackTypes_Read(file, section);
    };
    macros.CollectedAddressesInfosForAllTrackTypes_AreCompatible = [](QString& info) {
        return CollectedAddressesInfosForAllTrackTypes_AreCompatible(&info);
    };
    SetTransportServices(macros);

    TGlobalMediaManagerServices media = GlobalMediaManagerServices();
    media.ResetCollectedAddressInfosOfAllTrackClasses = [] { CollectedAddressesInfosForAllTrackTypes_Reset(); };
    SetGlobalMediaManagerServices(media);
}
