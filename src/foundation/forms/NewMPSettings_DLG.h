#pragma once
// The dialog that asks how many tracks of each kind a new multitrack project
// gets. The project asks TNewMPSettingsDLG::Execute when a new project is
// made and creates the tracks from the numbers.

#include "foundation/forms/Form_ZELDialog.h"

#include <QPixmap>
#include <functional>

class QGroupBox;
class QLabel;
class QSpinBox;

// The highest addresses of the wave and control track commands.
constexpr int NewMP_WaveCommand_MAXAddress = 7;
constexpr int NewMP_ControlCommand_MAXAddress = 0;
constexpr int NewMP_MaxMirevoObjectTracks = 300;

enum class TNewMPTrackKind { Wave, Control, MirevoObject };

class TForm_NewMPSettingsDLG : public TFormZELDialog {
    Q_OBJECT

public:
    explicit TForm_NewMPSettingsDLG(QWidget* AOwner = nullptr);

    // Centred on the screen whenever it shows, never at the cursor.
    bool MoveDialogToCursor() const override;

    QGroupBox* GroupBox_AnzWaveTracks = nullptr;
    QGroupBox* GroupBox_AnzControlTracks = nullptr;
    QGroupBox* GroupBox_AnzMirevoObjectTracks = nullptr;
    QGroupBox* GroupBox_AnzDLOKTracks = nullptr;
    QGroupBox* GroupBox_AnzDMXTracks = nullptr;
    QSpinBox* SpinEdit_NAudioTracks = nullptr;
    QSpinBox* SpinEdit_NControlTrack = nullptr;
    QSpinBox* SpinEdit_NMirevoObjectTracks = nullptr;
    QSpinBox* SpinEdit_NDLOKTracks = nullptr;
    QSpinBox* SpinEdit_NDMXTracks = nullptr;
    QWidget* Panel_OK_CANCEL = nullptr;
    QPushButton* Button_OK = nullptr;
    QPushButton* Button_Cancel = nullptr;

protected:
    void FormShow(QObject* Sender) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    // A group box with the kind's icon, the range label and a spin edit.
    QGroupBox* AddGroup(const QString& Name, const QString& Caption, TNewMPTrackKind Kind, QSpinBox*& SpinEdit,
                        const QString& SpinEditName, int Maximum, int Default);
};

class TNewMPSettingsDLG {
public:
    // Shows the dialog modally; on OK takes the numbers and answers true,
    // otherwise the numbers keep their values and the answer is false.
    bool Execute();

    int AnzNewWaveTracks = 0;
    int AnzNewDLOKTracks = 0;
    int AnzNewDMXTracks = 0;
    int AnzNewMirevoObjectTracks = 0;
    int AnzNewControlTracks = 0;
};

// The one instance; created by the unit's start in the first program
// instance and freed by its stop.
extern TNewMPSettingsDLG* NewMPSettingsDLG;
void NewMPSettings_DLG_UnitInitialization();
void NewMPSettings_DLG_UnitFinalization();
