#pragma once
// The editor of value commands (wave volume, the visual fades of position,
// rotation, scale, colour and the like): the subtrack editor with one value
// frame per value of the command, its interpolation type, factor, curve and,
// for classes on channels, the channel. A time bar above the frames sets the
// range every frame's simulation draws. Commands with the same number of
// values share a form; another number of values gets a form of its own,
// made once and kept.

#include "editors/CustomSubtrackCommandEditor_DLG.h"

#include <QPointer>
#include <QString>

#include <map>
#include <vector>

class QComboBox;
class QFrame;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWidget;
class TCustomSubTrackFadeValuesCommand;
class TForm_CustomSubtrackFadeValuesCommandEditor;
class TFrame_CustomSubtrackValueEdit;
class TScrollZoomBar;

// The nesting count of filling the value form from its command.
bool IsFadeValuesEditorFormUpdating();

class TCustomSubtrackFadeValuesCommandEditor : public TCustomSubTrackCommandEditor {
public:
    TCustomSubtrackFadeValuesCommandEditor();
    ~TCustomSubtrackFadeValuesCommandEditor() override;

    TForm_CustomCommandEditor* CreateEditorForm(QWidget* Owner) override;
    // Only value commands; the form of the command's number of values.
    void Execute(TCustomCommand* ACommand) override;
    void UpdateFormFromCommand() override;
    void UpdateCommandFromForm(TCustomCommand* ACommand) override;
    // The time texts of the bar's ends and every frame's drawing.
    void ForceUpdateSimulations(TForm_CustomSubtrackFadeValuesCommandEditor* Form);

    // The form kept for a number of values; null before the first opening.
    TForm_CustomSubtrackFadeValuesCommandEditor* FormForValueCount(int NumValues) const;
    int FormCount() const;

private:
    // One form per number of values, keyed by its decimal text.
    std::map<QString, QPointer<TForm_CustomSubtrackFadeValuesCommandEditor>> FEditorFormsList;
};

class TForm_CustomSubtrackFadeValuesCommandEditor : public TForm_CustomSubTrackCommandEditor {
    Q_OBJECT

public:
    explicit TForm_CustomSubtrackFadeValuesCommandEditor(QWidget* AOwner = nullptr);

    void Alles_Anzeigen(QObject* Sender) override;

    // The value command shown (null for another command).
    TCustomSubTrackFadeValuesCommand* ValuesCommand() const;
    // Frame I, or null.
    TFrame_CustomSubtrackValueEdit* ValueFrame(int I) const;

    // ---- handlers (public for the editor and for tests) -------------------
    void MouseUpDownEdit_ValueChange(QObject* Sender);
    void MouseUpDownEdit_InterpolationFactorChange();
    void Button_ValueDefaultClick(QObject* Sender);
    void UpdateColorPanel();
    // Opens the program's colour dialog on values 0, 1 and 2.
    void Panel_ColorClick();
    void QMX_TransparentPanel_Content_ValuesResize();
    void UpdateSimulationDisplays();
    // Toggles between the command's range (with margin) and the project.
    void ScrollZoomBar_Simulation_Scale_XDblClick(QObject* Sender);
    void SpeedButton_ValueSimulation_StartPosClick();
    void SpeedButton_ValueSimulation_EndPosClick();
    void Edit_CurveExit();
    void Button_BrowseCurveClick();
    // Margin of the drawn range around the command.
    // Grows the drawings' time range to include the edited command (the whole
    // command with its margin on the first call) and shows it.
    void FitSimulationRange();
    int64_t SimulationMargin() const;
    // The project length of the shown command (0 without one).
    int64_t ProjectLengthOfCommand() const;

    // ---- controls -------------------------------------------------------
    QWidget* TabSheet_SubtrackCommandParameters = nullptr;
    QWidget* Panel_Ebene3 = nullptr;
    QGroupBox* GroupBox_InterpolationType = nullptr;
    QComboBox* ComboBox_Interpolation_Type = nullptr;
    QCheckBox* CheckBox_Selected_Interpolation = nullptr;
    QGroupBox* GroupBox_Channel = nullptr;
    QSpinBox* SpinEdit_ChannelNr = nullptr;
    QCheckBox* CheckBox_Selected_ControlState_Channel = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QPushButton* Button_DefaultValue_Interpolation = nullptr;
    QCheckBox* CheckBox_Selected_Interpolationfactor = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_InterpolationFactor = nullptr;
    QGroupBox* GroupBox_Curve = nullptr;
    QLineEdit* Edit_Curve = nullptr;
    QPushButton* Button_BrowseCurve = nullptr;
    QCheckBox* CheckBox_Selected_CurveName = nullptr;
    QWidget* Panel_SimulationControls = nullptr;
    QPushButton* SpeedButton_ValueSimulation_StartPos = nullptr;
    TScrollZoomBar* ScrollZoomBar_Simulation_Scale_X = nullptr;
    QPushButton* SpeedButton_ValueSimulation_EndPos = nullptr;
    QWidget* QMX_TransparentPanel_Content_Values = nullptr;
    QFrame* QMXPanel_Color = nullptr;

    // ---- value fields ---------------------------------------------------
    std::vector<TFrame_CustomSubtrackValueEdit*> Frame_Value;
    std::vector<float> DefaultValue;
    std::vector<float> MinValue;
    std::vector<float> MaxValue;
    std::vector<float> Value;
    std::vector<float> TangentPrev;
    std::vector<float> TangentNext;
    float InterpolationFactor = 1.0f;
    QString CurveName;
    int NumValues_Used = 0;
    // The time bar was fitted to a command once.
    bool SimulationBarTouched = false;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    friend class TCustomSubtrackFadeValuesCommandEditor;
    bool FValuesLayoutRunning = false;
    QMetaObject::Connection FColorDialogConnection;
    QMetaObject::Connection FColorDialogFinished;
};
