#pragma once
// The editor of object fade-parameters commands: the 22 material, centre
// point, alpha-reference and autoscroller values of one command. The form
// keeps a working copy of the values; colours are stored in steps of 1/255
// within 0..1, and each group reaches the other selected fade-parameters
// commands when its "selected" box is ticked. A value text that is no number
// is reported and leaves the value as it was.

#include "editors/CustomSubtrackCommandEditor_DLG.h"

#include <QMetaObject>

#include <array>

class QFrame;
class QGroupBox;
class QPushButton;
class TMouseUpDownEdit;
class TForm_MirevoObjectFadeParametersCommandEditor;

// The nesting count of filling the fade-parameters form.
bool IsFadeParametersFormUpdating();

// A colour component text as the byte it stands for: the number times 255
// to the nearest integer (halves to the even one), held within 0..255; a
// text that is no number, or a negative one, gives 0.
int FadeParametersColorByte(const QString& Text);

class TMirevoObjectFadeParametersCommand;
class TForm_MirevoObjectFadeParametersCommandEditor;

class TMirevoObjectFadeParametersCommandEditor
    : public TCommandEditorOf<TCustomSubTrackCommandEditor, TMirevoObjectFadeParametersCommand,
                              TForm_MirevoObjectFadeParametersCommandEditor> {
public:
    static constexpr int cValueCount = 22;

    void UpdateFormFromCommand() override;
    void UpdateCommandFromForm(TCustomCommand* ACommand) override;

    int mTabPage = 0;
    // The stage of the texture settings, kept across openings.
    int mTexStage = 0;

private:
    TForm_MirevoObjectFadeParametersCommandEditor* FadeParametersForm() const { return Form(); }
};

class TForm_MirevoObjectFadeParametersCommandEditor : public TForm_CustomSubTrackCommandEditor {
    Q_OBJECT

public:
    explicit TForm_MirevoObjectFadeParametersCommandEditor(QWidget* AOwner = nullptr);

    void Alles_Anzeigen(QObject* Sender) override;

    // ---- handlers (public for tests) ----------------------------------------
    // Colour: 0 diffuse, 1 emissive, 2 specular.
    void ColorChanged(int Colour);
    void ColorDialogClick(int Colour);
    void MouseUpDownEdit_Specular_PowerChange();
    void MouseUpDownEdit_CenterpointChange();
    void MouseUpDownEdit_AlphaReferenceValueChange();
    void MouseUpDownEdit_Autoscroller_Change();
    void Button_Default_ColorClick(int Colour);

    // The first value index of a colour (diffuse 0, emissive 4, specular 8).
    static int FirstValueOfColor(int Colour);

    // ---- controls -------------------------------------------------------------
    QWidget* TabSheet_Material = nullptr;
    QWidget* TabSheet_Centerpoint = nullptr;
    QWidget* TabSheet_AlphaReference = nullptr;
    QWidget* TabSheet_AutoScroller = nullptr;
    // Per value, in value order.
    std::array<TMouseUpDownEdit*, 22> ValueEdits{};
    // Diffuse, emissive, specular.
    std::array<QFrame*, 3> ColorPanels{};
    std::array<QPushButton*, 3> ColorDefaultButtons{};
    QCheckBox* CheckBox_Selected_DiffuseColor = nullptr;
    QCheckBox* CheckBox_Selected_SpecularColor = nullptr;
    QCheckBox* CheckBox_Selected_EmissiveColor = nullptr;
    QCheckBox* CheckBox_Selected_SpecularPower = nullptr;
    QCheckBox* CheckBox_Selected_Centerpoint = nullptr;
    QCheckBox* CheckBox_Selected_AlphaReference = nullptr;
    std::array<QCheckBox*, 5> CheckBox_Selected_Autoscroller{};
    QPushButton* Button_Default_SpecularPower = nullptr;
    QPushButton* Button_Default_Centerpoint = nullptr;
    QPushButton* Button_Default_AlphaRef = nullptr;
    std::array<QPushButton*, 5> Button_Default_Autoscroller{};

    // ---- working copy -------------------------------------------------------
    std::array<float, 22> FadeParametersValues{};
    int TexStage = 0;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QMetaObject::Connection FColorDialogConnection;
    QMetaObject::Connection FColorDialogFinished;
};
