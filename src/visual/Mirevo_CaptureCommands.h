#pragma once
// "Global: Capture-input commands" of the global track: a list of
// capture-input rules. While such a command is in force its list is the
// capture-input manager's current list, which turns motion-capture and
// network input into remote commands.

#include "visual/Mirevo_Commands.h"

#include <memory>

class TQMX_CaptureInputCommandList;
class TQMX_CaptureInputCommandsManager;

class TMirevoGlobalSetCaptureCommandsCommand : public TMirevoCustomSetParametersCommand {
public:
    explicit TMirevoGlobalSetCaptureCommandsCommand(TCustomCommandListmanager* AOwner);
    ~TMirevoGlobalSetCaptureCommandsCommand() override;
    static const TCustomCommandClass& Class();

    // The command's rules (made with the media manager's capture-input
    // manager; without one the list has no manager).
    TQMX_CaptureInputCommandList* CaptureInputCommandList() const { return FCaptureInputCommandList.get(); }

    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    void LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    void BinaryWriteData(TQMXFileStream& Datei) override;
    void BinaryReadData(TQMXFileStream& Datei) override;

private:
    TQMX_CaptureInputCommandsManager* FMadeBy = nullptr;
    std::unique_ptr<TQMX_CaptureInputCommandList> FCaptureInputCommandList;
};
