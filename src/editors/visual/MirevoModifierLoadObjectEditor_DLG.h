#pragma once
// The editor of load-modifier-image commands: the modifier picture, what it
// moves (target) and how each vertex reads it (source), and the addressing
// outside the picture in X and Y. A pass that changed a command resets the
// modifier device of its address under the renderer's rendering lock; the
// main thread never waits long for that lock: a reset that does not get it
// at once stays pending and is tried again at the next pass until it is
// done.

#include "editors/CustomCommandEditor_DLG.h"

#include <QTimer>

#include <cstdint>
#include <functional>
#include <set>

class QComboBox;
class QLineEdit;
class QPushButton;

class TMirevoModifierLoadObjectCommand;
class TForm_MirevoModifierLoadObjectCommandEditor;

class TMirevoModifierLoadObjectCommandEditor
    : public TCommandEditorOf<TCustomCommandEditor, TMirevoModifierLoadObjectCommand,
                              TForm_MirevoModifierLoadObjectCommandEditor> {
public:
    TMirevoModifierLoadObjectCommandEditor();

    void UpdateFormFromCommand() override;
    void UpdateCommandFromForm(TCustomCommand* ACommand) override;

    // The addresses whose device reset waits for the rendering lock.
    const std::set<int>& PendingDeviceResets() const { return FPendingDeviceResets; }
    // Tries every pending reset once; answers how many are still pending.
    int RetryPendingDeviceResets();
    // How many resets were done since the start (for the log and tests).
    int DeviceResetsDone() const { return FDeviceResetsDone; }

    // The rendering lock as the resets take it: a try that waits at most
    // TimeOutMS, and its release. Unset: the renderer's own lock (none
    // without a renderer, where nothing draws).
    std::function<bool(uint32_t TimeOutMS)> TryRenderingLock;
    std::function<void()> ReleaseRenderingLock;
    // How long a reset waits for the lock on the main thread.
    static constexpr uint32_t cDeviceResetLockWaitMS = 20;
    // The pause before a pending reset is tried again.
    static constexpr int cDeviceResetRetryMS = 100;

private:
    // Disables the modifier device of Address, marks it and the object's
    // device for a complete update, and restores its enabled state.
    void ResetDevices(int Address);
    bool TakeLock();
    void ReleaseLock();

    std::set<int> FPendingDeviceResets;
    int FDeviceResetsDone = 0;
    QTimer FRetryTimer;
};

class TForm_MirevoModifierLoadObjectCommandEditor : public TForm_CustomCommandEditor {
    Q_OBJECT

public:
    explicit TForm_MirevoModifierLoadObjectCommandEditor(QWidget* AOwner = nullptr);
    void Alles_Anzeigen(QObject* Sender) override;

    // ---- handlers (public for tests) ------------------------------------
    void Button_BrowseModifierImagefile0Click();
    void Edit_ModifierImagefileExit();

    // ---- controls -------------------------------------------------------
    QWidget* TabSheet_ModifierParameters = nullptr;
    QGroupBox* GroupBox_ModifierImagefile = nullptr;
    QLineEdit* Edit_ModifierImagefile = nullptr;
    QPushButton* Button_BrowseModifierImagefile0 = nullptr;
    QCheckBox* CheckBox_Selected_ModifierImagefile = nullptr;
    QGroupBox* GroupBox_ModifierImageTarget = nullptr;
    QComboBox* ComboBox_ModifierImage_Target = nullptr;
    QComboBox* ComboBox_ModifierImage_SourceData = nullptr;
    QCheckBox* CheckBox_Selected_Target = nullptr;
    QGroupBox* GroupBox_Target = nullptr;
    QComboBox* ComboBox_ModifierImageAddressingX = nullptr;
    QComboBox* ComboBox_ModifierImageAddressingY = nullptr;
    QCheckBox* CheckBox_Selected_Addressing = nullptr;

    // ---- value fields ---------------------------------------------------
    QString FileNameModifierImage;
};
