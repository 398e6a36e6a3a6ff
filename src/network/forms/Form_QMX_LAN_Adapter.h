#pragma once
// The tool window "ZEL-NET Adapter": one page per network I/O adapter of the
// adapter manager, and a bar with three settings of the remote-command
// interpreter and its typed ID string. Its periodic work runs in IdleAction.

#include "foundation/forms/Form_ZEL_ToolsWindow.h"

#include <QString>

#include <cstdint>
#include <vector>

class QCheckBox;
class QLabel;
class QSpinBox;
class QTabWidget;
class QWidget;
class TFrame_ZEL_LAN_Adapter_Device;

class TFormZEL_LAN_Adapter_Manager : public TFormZELToolsWindow {
    Q_OBJECT

public:
    explicit TFormZEL_LAN_Adapter_Manager(QWidget* AOwner = nullptr);

    void IdleAction(QObject* Sender, int64_t IdleTime) override;
    void FormWillBeClosed() override;
    void UpdateAdapterPages();
    // The adapters go before the window: the pages let go of them.
    void AdaptersFreed();
    // The first page is connected and reads timecode that arrived less than
    // 10 s before Actual_IdleTime.
    bool IsActuallyTimecodeReading(int64_t Actual_IdleTime) const;
    bool Initialized() const { return FInitialized; }

    // The popup menu's entries.
    void AddAdapter();
    void RemoveAdapter();

    int PageCount() const;
    TFrame_ZEL_LAN_Adapter_Device* Frame(int Index) const;
    // The column layout of a page's preset list: "ZEL_NET_Adapter_Header.cfg"
    // for the first page, "ZEL_NET_Adapter_Header" + (page + 1) + ".cfg" for
    // the others, in the configuration folder.
    static QString ColumnsFileName(int Page);

    QWidget* Panel_BaseContent = nullptr;
    QTabWidget* PageControl_Adapters = nullptr;
    TFrame_ZEL_LAN_Adapter_Device* Frame_ZEL_LAN_Adapter_Device = nullptr;
    QWidget* Panel_Unten = nullptr;
    QLabel* Label_CurrentInputIDString = nullptr;
    QCheckBox* CheckBox_BlockRemoteCommandsIfPlaying = nullptr;
    QSpinBox* SpinEdit_DeleteInputStr_Timeout = nullptr;
    QCheckBox* CheckBox_ShowIDString = nullptr;

private:
    void UpdateCaptions();
    void WatchControls(TFrame_ZEL_LAN_Adapter_Device* Page);
    void LoadColumns(int Page);
    void SaveColumns(int Page);

    bool FNeedsUpdateAllItemsOnActiveFrame = false;
    int64_t NextCaptionUpdateTime = 0;
    bool FInitialized = false;
    std::vector<TFrame_ZEL_LAN_Adapter_Device*> NET_Adapter_Frames;
};
