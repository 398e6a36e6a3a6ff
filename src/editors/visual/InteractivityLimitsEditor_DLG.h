#pragma once
// The editor of interactivity settings commands: one page per limits dataset
// (object colour, alpha, position, rotation, scaling, mask position,
// rotation, scaling, the shader values), each with the dataset's fading
// settings and one frame per limit. Only controls the user edited (marked
// while they had the input focus) are written; a change makes the web
// server offer the objects' limits anew.

#include "editors/CustomSubtrackCommandEditor_DLG.h"

#include <QWidget>

#include <array>
#include <set>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QTabWidget;
class TMouseUpDownEdit;
class TQMX_InteractivityCommandSettingsDataset;

// The nesting count of filling the interactivity-limits form.
bool IsInteractivityLimitsFormUpdating();

// One limit: minimum, maximum and description.
class TFrame_InteractivityLimitsSingleLimitOfSingleDatasetEditor : public QWidget {
public:
    explicit TFrame_InteractivityLimitsSingleLimitOfSingleDatasetEditor(QWidget* Parent = nullptr);

    QGroupBox* GroupBox_Limits = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Min = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Max = nullptr;
    QPlainTextEdit* scMemo_Description = nullptr;
    QCheckBox* CheckBox_Selected_Limits = nullptr;
};

// One dataset: its fading settings and a limit frame per limit.
class TFrame_InteractivityLimitsSingleDatasetEditor : public QWidget {
public:
    explicit TFrame_InteractivityLimitsSingleDatasetEditor(QWidget* Parent = nullptr);
    ~TFrame_InteractivityLimitsSingleDatasetEditor() override;

    // Makes (or frees from the end) limit frames up to Num_Limits, captioned
    // "Limits[i]" (Alignment 1) or "Limits[i div 4.i mod 4]" (above 1).
    void Initialize(int Num_Limits, int Alignment);
    void FillFrom(const TQMX_InteractivityCommandSettingsDataset& DataSet, int Alignment);
    // Writes the fading settings into DataSet.
    bool WriteBasics(TQMX_InteractivityCommandSettingsDataset& DataSet);
    // Reads limit Index's minimum and maximum; a text that is no number is
    // reported (Source names the dialog) and answers false.
    bool ReadLimit(int Index, float& Min, float& Max, const QString& Source) const;

    TFrame_InteractivityLimitsSingleLimitOfSingleDatasetEditor* Limits_Frame(int Index) const;
    int Limits_FrameCount() const { return int(FLimits_Frames.size()); }
    // A control's change marks it only while it has the input focus.
    void MarkIfFocused(QWidget* Control);
    bool IsMarked(QWidget* Control) const { return Marked.count(Control) > 0; }
    bool BasicsMarked() const;
    bool LimitMarked(int Index) const;

    QComboBox* ComboBox_Fading = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Time_FadeIn = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Time_Exists = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Time_FadeOut = nullptr;
    QPlainTextEdit* scMemo_DatasetDescription = nullptr;
    QCheckBox* Checkbox_Selected_BasicSettings = nullptr;
    QWidget* ScrollBox_Content = nullptr;
    // The controls the user changed since the last transfer.
    std::set<QWidget*> Marked;

private:
    std::vector<TFrame_InteractivityLimitsSingleLimitOfSingleDatasetEditor*> FLimits_Frames;
};

class TMirevoInteractivitySettingsCommand;
class TForm_InteractivityLimitsCommandEditor;

class TInteractivityLimitsCommandEditor
    : public TCommandEditorOf<TCustomSubTrackCommandEditor, TMirevoInteractivitySettingsCommand,
                              TForm_InteractivityLimitsCommandEditor> {
public:
    void UpdateFormFromCommand() override;
    void UpdateCommandFromForm(TCustomCommand* ACommand) override;
};

class TForm_InteractivityLimitsCommandEditor : public TForm_CustomSubTrackCommandEditor {
    Q_OBJECT

public:
    explicit TForm_InteractivityLimitsCommandEditor(QWidget* AOwner = nullptr);

    void ResetEditFlags() override;

    // The frames in the command's dataset order (object colour, alpha,
    // position, scaling, rotation, mask position, scaling, rotation, shader).
    std::array<TFrame_InteractivityLimitsSingleDatasetEditor*, 9> DatasetFrames{};
    QWidget* TabSheet_Limits_Object = nullptr;
    QWidget* TabSheet_Limits_Mask = nullptr;
    QWidget* TabSheet_Limits_Shader = nullptr;
    QTabWidget* PageControl_Limits_Object = nullptr;
    QTabWidget* PageControl_Limits_Mask = nullptr;
};
