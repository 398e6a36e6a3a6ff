/*
 * Edits the 22 values of a fade-parameters command: three colours, specular power, alpha
 * reference, centerpoint and autoscroller. FadeParametersValues in the form is the working copy;
 * text changes are converted into it, and the editor writes from it to the command, not from the
 * texts. The same value index addresses the copy, the edits, the defaults and the command's
 * GetValue and SetValue. A shared counter keeps the change handlers from storing while the program
 * itself writes texts.
 */
#include "editors/visual/MirevoObjectFadeParametersEditor_DLG.h"
#include "editors/CommandEditorOf_Impl.h"
#include "editors/CommandEditor_Controls.h"

#include "editors/visual/EditorNumberText.h"
#include "foundation/QMX_ValueFormatting.h"
#include "foundation/forms/QMX_MouseUpDownEdit.h"
#include "timeline/CustomSubTrack_FadeValues.h"
#include "timeline/forms/CommandParameterTree.h"
#include "visual/Mirevo_ParameterCommands.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// Shared by all forms of this kind and read through IsFadeParametersFormUpdating. Any value above
// zero means that text changes come from the program, not the user.
std::atomic<int> FadeParametersFormUpdateNesting{0};

// Holds the counter up for a scope, and scopes may nest. It is not copyable, as each decrement
// must belong to one increment.
class TFadeParametersFormUpdating {
public:
    TFadeParametersFormUpdating() { FadeParametersFormUpdateNesting.fetch_add(1); }
    ~TFadeParametersFormUpdating() { FadeParametersFormUpdateNesting.fetch_sub(1); }
    TFadeParametersFormUpdating(const TFadeParametersFormUpdating&) = delete;
    TFadeParametersFormUpdating& operator=(const TFadeParametersFormUpdating&) = delete;
};

// The values of a new command, in value order.
constexpr std::array<float, 22> cFadeParametersDefaults = {1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0,
                                                           1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The position is the value index: 0 to 3 diffuse, 4 to 7 emissive, 8 to 11 specular, 12 power, 13
// alpha reference, 14 to 16 centerpoint, 17 to 21 autoscroller. The constructor, the defaults and
// the groups in UpdateCommandFromForm rely on this order.
const char* const cFadeParametersEditNames[22] = {"MouseUpDownEdit_Diffuse_R",
                                                  "MouseUpDownEdit_Diffuse_G",
                                                  "MouseUpDownEdit_Diffuse_B",
                                                  "MouseUpDownEdit_Diffuse_A",
                                                  "MouseUpDownEdit_Emissive_R",
                                                  "MouseUpDownEdit_Emissive_G",
                                                  "MouseUpDownEdit_Emissive_B",
                                                  "MouseUpDownEdit_Emissive_A",
                                                  "MouseUpDownEdit_Specular_R",
                                                  "MouseUpDownEdit_Specular_G",
                                                  "MouseUpDownEdit_Specular_B",
                                                  "MouseUpDownEdit_Specular_A",
                                                  "MouseUpDownEdit_Specular_Power",
                                                  "MouseUpDownEdit_AlphaReferenceValue",
                                                  "MouseUpDownEdit_CenterpointX",
                                                  "MouseUpDownEdit_CenterpointY",
                                                  "MouseUpDownEdit_CenterpointZ",
                                                  "MouseUpDownEdit_Autoscroller_Speed",
                                                  "MouseUpDownEdit_Autoscroller_Offset",
                                                  "MouseUpDownEdit_Autoscroller_Repeats",
                                                  "MouseUpDownEdit_Autoscroller_Limit_Lo",
                                                  "MouseUpDownEdit_Autoscroller_Limit_Hi"};

// Three decimals are enough to bring each colour byte back: the rounding error is at most 0.0005,
// times 255 about 0.13, well below half a step.
QString fadeParametersColorText(float Value) { return QString::number(double(Value), 'f', 3); }
QString fadeParametersTrimText(float Value) { return FloatToStrTrim(Value, false, 7, false); }

// Equal text is left alone, since setText would still move the cursor and drop the edit's undo
// history.
void fadeParametersSetText(TMouseUpDownEdit* Edit, const QString& Text) {
    if (Edit->text() == Text) return;
    Edit->setText(Text);
}

QCheckBox* fadeParametersSelectedBox(const QString& Name, QWidget* Parent) {
    auto* box = new QCheckBox(QStringLiteral(" "), Parent);
    box->setObjectName(Name);
    box->setToolTip(QStringLiteral("Change this parameter for all selected commands"));
    return box;
}

}  // namespace

bool IsFadeParametersFormUpdating() { return FadeParametersFormUpdateNesting.load() > 0; }

int FadeParametersColorByte(const QString& Text) {
    bool ok = false;
    const double value = Text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0) return 0;
    // nearbyint rounds halves to the even neighbour.
    return int(std::clamp(std::nearbyint(value * 255.0), 0.0, 255.0));
}

// ---------------------------------------------------------------------------
// Editor
// ---------------------------------------------------------------------------

void TMirevoObjectFadeParametersCommandEditor::UpdateFormFromCommand() {
    // The base part runs first. Then the command's values go into the form's copy and from there
    // into the texts; without a form or with another command class nothing more happens.
    TCustomSubTrackCommandEditor::UpdateFormFromCommand();
    TForm_MirevoObjectFadeParametersCommandEditor* form = FadeParametersForm();
    auto* command = form ? dynamic_cast<TMirevoObjectFadeParametersCommand*>(form->Command()) : nullptr;
    if (!command) return;
    // Raised for the whole method: the texts set below fire textChanged, and the handlers must not
    // turn rounded texts back into values.
    TFadeParametersFormUpdating updating;
    const auto shown = qScopeGuard([form] { form->Force_Alles_Anzeigen(); });
    auto copyValues = [&] {
        for (int i = 0; i < cValueCount; ++i) form->FadeParametersValues[size_t(i)] = command->GetValue(i);
    };
    copyValues();
    const auto& V = form->FadeParametersValues;
    // Values 0 to 11 are the three colours in a row, each as R, G, B, A.
    for (int i = 0; i < 12; ++i)
        fadeParametersSetText(form->ValueEdits[size_t(i)], fadeParametersColorText(V[size_t(i)]));
    fadeParametersSetText(form->ValueEdits[12], QString::number(double(V[12]), 'f', 3));
    for (int i = 13; i <= 16; ++i)
        fadeParametersSetText(form->ValueEdits[size_t(i)], fadeParametersTrimText(V[size_t(i)]));
    // Called directly because an unchanged text fires no signal, yet the colour panels must match
    // the command. With the counter raised it only paints and stores nothing.
    for (int c = 0; c < 3; ++c) form->ColorChanged(c);
    // The editor keeps the stage between loads and limits it to 0 to 2 before handing it to the
    // form; UpdateCommandFromForm fetches it back.
    mTexStage = std::clamp(mTexStage, 0, 2);
    form->TexStage = mTexStage;
    // The texts written above must not have changed the copy.
    copyValues();
}

// Writes the form's copy into one command, group by group. A hidden form or one with updates
// disabled writes nothing here and does not hand back its stage either.
void TMirevoObjectFadeParametersCommandEditor::UpdateCommandFromForm(TCustomCommand* ACommand) {
    TCustomSubTrackCommandEditor::UpdateCommandFromForm(ACommand);
    TForm_MirevoObjectFadeParametersCommandEditor* form = FadeParametersForm();
    auto* C = dynamic_cast<TMirevoObjectFadeParametersCommand*>(ACommand);
    if (!form || !C || form->DisableUpdateToProject() || !form->isVisible()) return;
    mTexStage = form->TexStage;
    const TCustomCommandClass& cls = TMirevoObjectFadeParametersCommand::Class();
    // The values one check box stands for. Texts holds a name per value for the change notice and
    // may be shorter than Values or empty.
    struct TGroup {
        QCheckBox* Box;
        std::vector<int> Values;
        std::vector<const char*> Texts;
    };
    // Ties each check box to value indexes. The rows need not follow the value order, as specular
    // stands before emissive, but the indexes must match it.
    const std::vector<TGroup> groups = {
        {form->CheckBox_Selected_DiffuseColor, {0, 1, 2, 3}, {}},
        {form->CheckBox_Selected_SpecularColor, {8, 9, 10, 11}, {}},
        {form->CheckBox_Selected_EmissiveColor, {4, 5, 6, 7}, {}},
        {form->CheckBox_Selected_SpecularPower, {12}, {}},
        {form->CheckBox_Selected_Centerpoint, {14, 15, 16}, {"Centerpoint.x", "Centerpoint.y", "Centerpoint.z"}},
        {form->CheckBox_Selected_AlphaReference, {13}, {}},
        {form->CheckBox_Selected_Autoscroller[0], {17}, {}},
        {form->CheckBox_Selected_Autoscroller[1], {18}, {}},
        {form->CheckBox_Selected_Autoscroller[2], {19}, {}},
        {form->CheckBox_Selected_Autoscroller[3], {20}, {}},
        {form->CheckBox_Selected_Autoscroller[4], {21}, {}},
    };
    for (const TGroup& group : groups) {
        // Decided per group, so one command can take the centerpoint and still keep its own
        // colours.
        if (!IsCommandToUpdate(ACommand, group.Box->isChecked(), cls)) continue;
        for (size_t k = 0; k < group.Values.size(); ++k) {
            const int i = group.Values[k];
            // Only differing values are announced and written. If the centerpoint goes from (0, 0,
            // 0) to (0, 2, 0), just value 15 is set, with the notice "Centerpoint.y".
            const float value = form->FadeParametersValues[size_t(i)];
            // A NaN counts as different.
            if (C->GetValue(i) == value) continue;
            // Comes before SetValue, so the command still holds the old value during the notice. A
            // group without Texts passes an empty string.
            SomeParameterChanged_Check(
                ACommand, k < group.Texts.size() ? QString::fromLatin1(group.Texts[k]) : QString(), false, true);
            C->SetValue(i, value);
        }
    }
}

// ---------------------------------------------------------------------------
// Form
// ---------------------------------------------------------------------------

int TForm_MirevoObjectFadeParametersCommandEditor::FirstValueOfColor(int Colour) {
    return Colour == 0 ? 0 : Colour == 1 ? 4 : 8;
}

// Builds all edits first, then spreads them over four pages and connects them. The working copy
// starts with the defaults of a new command.
TForm_MirevoObjectFadeParametersCommandEditor::TForm_MirevoObjectFadeParametersCommandEditor(QWidget* AOwner)
    : TForm_CustomSubTrackCommandEditor(AOwner) {
    setObjectName(QStringLiteral("Form_MirevoObjectFadeParametersCommandEditor"));
    setWindowTitle(QStringLiteral("Edit Fade-parameters command"));
    FadeParametersValues = cFadeParametersDefaults;
    for (int i = 0; i < 22; ++i) {
        // Created without a parent; each edit gets one when its group below takes it, and that
        // group then owns it. A further value needs a group as well, or its edit would have no
        // owner.
        ValueEdits[size_t(i)] = new TMouseUpDownEdit;
        ValueEdits[size_t(i)]->setObjectName(QString::fromLatin1(cFadeParametersEditNames[i]));
        ValueEdits[size_t(i)]->SetStepsPixel(10);
        // Set before any textChanged is connected, so this text does not overwrite the defaults
        // just stored in FadeParametersValues.
        ValueEdits[size_t(i)]->setText(QStringLiteral("0.0000"));
    }

    // ---- Material
    TabSheet_Material = CommandEditorPage(QStringLiteral("TabSheet_Material"));
    const char* const colourGroups[3][4] = {
        {"GroupBox_DiffuseColor", "Diffuse-color", "QMXPanel_Diffuse_RGB", "Button_Default_DiffuseColor"},
        {"GroupBox_Emissive_Color", "Emissive-color", "QMXPanel_Emissive_RGB", "Button_Default_EmissiveColor"},
        {"GroupBox_Specular_Color", "Specular-color", "QMXPanel_Specular_RGB", "Button_Default_SpecularColor"}};
    const char* const colourBoxes[3] = {"CheckBox_Selected_DiffuseColor", "CheckBox_Selected_EmissiveColor",
                                        "CheckBox_Selected_SpecularColor"};
    std::array<QGroupBox*, 3> colourBoxWidgets{};
    std::array<QCheckBox*, 3> colourSelected{};
    // The index c is the colour number used throughout the form: 0 diffuse, 1 emissive, 2
    // specular. FirstValueOfColor turns it into the first of four value indexes.
    for (int c = 0; c < 3; ++c) {
        auto* box = new QGroupBox(QString::fromLatin1(colourGroups[c][1]), TabSheet_Material);
        box->setObjectName(QString::fromLatin1(colourGroups[c][0]));
        auto* grid = new QGridLayout(box);
        grid->setContentsMargins(4, 14, 4, 4);
        const char* const labels[4] = {"R:", "G:", "B:", "A:"};
        for (int k = 0; k < 4; ++k) {
            grid->addWidget(new QLabel(QString::fromLatin1(labels[k]), box), 0, 2 * k);
            TMouseUpDownEdit* edit = ValueEdits[size_t(FirstValueOfColor(c) + k)];
            edit->setParent(box);
            grid->addWidget(edit, 0, 2 * k + 1);
            // All four edits of a colour share one handler that reads the whole group again.
            connect(edit, &QLineEdit::textChanged, this, [this, c] { ColorChanged(c); });
        }
        ColorPanels[size_t(c)] = new QFrame(box);
        ColorPanels[size_t(c)]->setObjectName(QString::fromLatin1(colourGroups[c][2]));
        ColorPanels[size_t(c)]->setFrameShape(QFrame::Box);
        // Without this the frame would not paint the Window colour that ColorChanged puts into its
        // palette.
        ColorPanels[size_t(c)]->setAutoFillBackground(true);
        ColorPanels[size_t(c)]->setMinimumSize(40, 20);
        ColorPanels[size_t(c)]->setCursor(Qt::PointingHandCursor);
        // QFrame has no clicked signal, so the form watches the panel's events in eventFilter.
        ColorPanels[size_t(c)]->installEventFilter(this);
        ColorDefaultButtons[size_t(c)] = new QPushButton(QStringLiteral("Default"), box);
        ColorDefaultButtons[size_t(c)]->setObjectName(QString::fromLatin1(colourGroups[c][3]));
        ColorDefaultButtons[size_t(c)]->setToolTip(QStringLiteral("Reset to default-value"));
        colourSelected[size_t(c)] = fadeParametersSelectedBox(QString::fromLatin1(colourBoxes[c]), box);
        grid->addWidget(ColorPanels[size_t(c)], 0, 8);
        grid->addWidget(ColorDefaultButtons[size_t(c)], 0, 9);
        grid->addWidget(colourSelected[size_t(c)], 0, 10);
        connect(ColorDefaultButtons[size_t(c)], &QPushButton::clicked, this,
                [this, c] { Button_Default_ColorClick(c); });
        colourBoxWidgets[size_t(c)] = box;
    }
    CheckBox_Selected_DiffuseColor = colourSelected[0];
    CheckBox_Selected_EmissiveColor = colourSelected[1];
    CheckBox_Selected_SpecularColor = colourSelected[2];
    // A group of one value edit with its Default button and selected box.
    auto single = [](QWidget* Page, const QString& Name, const QString& Caption, const QString& Label,
                     TMouseUpDownEdit* Edit, const QString& DefaultName, const QString& DefaultCaption,
                     const QString& SelectedName, QPushButton*& Default, QCheckBox*& Selected) {
        // Default and Selected are references to members of the form and are filled here. The page
        // must have a QVBoxLayout, which the cast below does not check; the box goes to the end of
        // that layout.
        auto* box = new QGroupBox(Caption, Page);
        box->setObjectName(Name);
        auto* grid = new QGridLayout(box);
        grid->setContentsMargins(4, 14, 4, 4);
        grid->addWidget(new QLabel(Label, box), 0, 0);
        Edit->setParent(box);
        grid->addWidget(Edit, 0, 1);
        Default = new QPushButton(DefaultCaption, box);
        Default->setObjectName(DefaultName);
        Default->setToolTip(QStringLiteral("Reset to default-value"));
        Selected = fadeParametersSelectedBox(SelectedName, box);
        grid->addWidget(Default, 0, 2);
        grid->addWidget(Selected, 0, 3);
        grid->setColumnStretch(1, 1);
        static_cast<QVBoxLayout*>(Page->layout())->addWidget(box);
        return box;
    };
    auto* material = static_cast<QVBoxLayout*>(TabSheet_Material->layout());
    // The order of these calls is the order on the page, because single() also appends: diffuse,
    // specular, specular power, emissive. The colour boxes were created above but not yet placed.
    material->addWidget(colourBoxWidgets[0]);
    material->addWidget(colourBoxWidgets[2]);
    single(TabSheet_Material, QStringLiteral("GroupBox_Specular_Power"), QStringLiteral("Specular-power"),
           QStringLiteral("Power:"), ValueEdits[12], QStringLiteral("Button_Default_SpecularPower"),
           QStringLiteral("Default"), QStringLiteral("CheckBox_Selected_SpecularPower"), Button_Default_SpecularPower,
           CheckBox_Selected_SpecularPower);
    material->addWidget(colourBoxWidgets[1]);
    material->addStretch(1);

    // ---- Centerpoint
    TabSheet_Centerpoint = CommandEditorPage(QStringLiteral("TabSheet_Centerpoint"));
    {
        auto* box = new QGroupBox(QStringLiteral("Rotation-centerpoint"), TabSheet_Centerpoint);
        box->setObjectName(QStringLiteral("GroupBox_Centerpoint"));
        auto* grid = new QGridLayout(box);
        grid->setContentsMargins(4, 14, 4, 4);
        const char* const labels[3] = {"X:", "Y:", "Z:"};
        for (int k = 0; k < 3; ++k) {
            grid->addWidget(new QLabel(QString::fromLatin1(labels[k]), box), k, 0);
            ValueEdits[size_t(14 + k)]->setParent(box);
            grid->addWidget(ValueEdits[size_t(14 + k)], k, 1);
            connect(ValueEdits[size_t(14 + k)], &QLineEdit::textChanged, this,
                    [this] { MouseUpDownEdit_CenterpointChange(); });
        }
        auto* help = new QPlainTextEdit(box);
        help->setReadOnly(true);
        help->setPlainText(
            QStringLiteral("Adjust the point, around which the object will be rotated.\nThis point is "
                           "given in object-coordinates,\nand the center of each object is (0, 0, 0)"));
        // Spans the three rows of X, Y and Z in the column beside them.
        grid->addWidget(help, 0, 2, 3, 1);
        Button_Default_Centerpoint = new QPushButton(QStringLiteral("Default"), box);
        Button_Default_Centerpoint->setObjectName(QStringLiteral("Button_Default_Centerpoint"));
        CheckBox_Selected_Centerpoint = fadeParametersSelectedBox(QStringLiteral("CheckBox_Selected_Centerpoint"), box);
        grid->addWidget(Button_Default_Centerpoint, 0, 3);
        grid->addWidget(CheckBox_Selected_Centerpoint, 0, 4);
        static_cast<QVBoxLayout*>(TabSheet_Centerpoint->layout())->addWidget(box);
        static_cast<QVBoxLayout*>(TabSheet_Centerpoint->layout())->addStretch(1);
    }

    // ---- Alpha-reference
    TabSheet_AlphaReference = CommandEditorPage(QStringLiteral("TabSheet_AlphaReference"));
    QGroupBox* alpha = single(TabSheet_AlphaReference, QStringLiteral("GroupBox_AlphaReferenceValue"),
                              QStringLiteral("Alpha-reference value"), QString(), ValueEdits[13],
                              QStringLiteral("Button_Default_AlphaRef"), QStringLiteral("Default"),
                              QStringLiteral("CheckBox_Selected_AlphaReference"), Button_Default_AlphaRef,
                              CheckBox_Selected_AlphaReference);
    alpha->setToolTip(
        QStringLiteral("Value specifying a reference alpha value against which pixels are tested\r\nwhen "
                       "alpha-testing is enabled."));
    static_cast<QVBoxLayout*>(TabSheet_AlphaReference->layout())->addStretch(1);

    // ---- Autoscroller
    TabSheet_AutoScroller = CommandEditorPage(QStringLiteral("TabSheet_AutoScroller"));
    const char* const scroller[5][4] = {
        {"Speed", "S:", "Button_Default_Autoscroller_Speed", "CheckBox_Selected_Autoscroller_Speed"},
        {"Offset", "O:", "Button_Default_Autoscroller_Offset", "CheckBox_Selected_Autoscroller_Offset"},
        {"Repeats", "R:", "Button_Default_Autoscroller_Repeats", "CheckBox_Selected_Autoscroller_Repeats"},
        {"Limit LO", "L:", "Button_Default_Autoscroller_Limit_Lo", "CheckBox_Selected_Autoscroller_Limit_Lo"},
        {"Limit Hi", "H:", "Button_Default_Autoscroller_Limit_Hi", "CheckBox_Selected_Autoscroller_Limit_Hi"}};
    // Speed, offset, repeats and the two limits are values 17 to 21, in the order of the table
    // above.
    for (int k = 0; k < 5; ++k) {
        single(TabSheet_AutoScroller, QStringLiteral("GroupBox_Autoscroller_%1").arg(k),
               QString::fromLatin1(scroller[k][0]), QString::fromLatin1(scroller[k][1]), ValueEdits[size_t(17 + k)],
               QString::fromLatin1(scroller[k][2]), QStringLiteral("D"), QString::fromLatin1(scroller[k][3]),
               Button_Default_Autoscroller[size_t(k)], CheckBox_Selected_Autoscroller[size_t(k)]);
        connect(ValueEdits[size_t(17 + k)], &QLineEdit::textChanged, this,
                [this] { MouseUpDownEdit_Autoscroller_Change(); });
        // Sets the value directly instead of going through the text. The text handler converts all
        // five edits together, so this way a default does not depend on the other four being
        // readable.
        connect(Button_Default_Autoscroller[size_t(k)], &QPushButton::clicked, this, [this, k] {
            if (IsFadeParametersFormUpdating()) return;
            FadeParametersValues[size_t(17 + k)] = cFadeParametersDefaults[size_t(17 + k)];
            Force_Alles_Anzeigen();
        });
    }
    static_cast<QVBoxLayout*>(TabSheet_AutoScroller->layout())->addStretch(1);

    connect(ValueEdits[12], &QLineEdit::textChanged, this, [this] { MouseUpDownEdit_Specular_PowerChange(); });
    connect(ValueEdits[13], &QLineEdit::textChanged, this, [this] { MouseUpDownEdit_AlphaReferenceValueChange(); });
    // This button and the next two only set texts; the textChanged handlers connected above carry
    // the defaults into the copy.
    connect(Button_Default_SpecularPower, &QPushButton::clicked, this,
            [this] { ValueEdits[12]->setText(QString::number(double(cFadeParametersDefaults[12]), 'f', 3)); });
    connect(Button_Default_Centerpoint, &QPushButton::clicked, this, [this] {
        for (int i = 14; i <= 16; ++i)
            ValueEdits[size_t(i)]->setText(fadeParametersTrimText(cFadeParametersDefaults[size_t(i)]));
    });
    connect(Button_Default_AlphaRef, &QPushButton::clicked, this,
            [this] { ValueEdits[13]->setText(fadeParametersTrimText(cFadeParametersDefaults[13])); });

    PageControl_Editor->insertTab(1, TabSheet_Material, QStringLiteral("Material"));
    PageControl_Editor->insertTab(2, TabSheet_Centerpoint, QStringLiteral("Centerpoint"));
    PageControl_Editor->insertTab(3, TabSheet_AlphaReference, QStringLiteral("Alpha-reference"));
    PageControl_Editor->insertTab(4, TabSheet_AutoScroller, QStringLiteral("Autoscroller"));
    PageControl_Editor->setCurrentIndex(1);
    // Only enlarges: a form of 500 by 600 becomes 640 by 600.
    resize(std::max(width(), 640), std::max(height(), 480));
}

// Refreshes only the autoscroller texts; the other edits get theirs in UpdateFormFromCommand or
// from their Default buttons. The counter is raised meanwhile, so these texts are not stored back
// as input.
void TForm_MirevoObjectFadeParametersCommandEditor::Alles_Anzeigen(QObject* Sender) {
    if (IsFadeParametersFormUpdating()) return;
    TFadeParametersFormUpdating updating;
    TForm_CustomSubTrackCommandEditor::Alles_Anzeigen(Sender);
    for (int i = 17; i <= 21; ++i) {
        TMouseUpDownEdit* edit = ValueEdits[size_t(i)];
        // The edit with the focus is left out, so a number being typed is not reformatted under
        // the cursor.
        if (!edit->hasFocus()) fadeParametersSetText(edit, fadeParametersTrimText(FadeParametersValues[size_t(i)]));
    }
}

// Reads the four texts of a colour, paints the panel and stores the components in steps of 1/255.
// Typing "0.5" stores 128/255, about 0.502, while the text stays as typed. The other three
// components are stored anew as well, so a value above 1 in any of them becomes 1. Alpha is stored
// but not shown in the panel.
void TForm_MirevoObjectFadeParametersCommandEditor::ColorChanged(int Colour) {
    if (Colour < 0 || Colour > 2) return;
    const int first = FirstValueOfColor(Colour);
    std::array<int, 4> bytes{};
    for (int k = 0; k < 4; ++k) bytes[size_t(k)] = FadeParametersColorByte(ValueEdits[size_t(first + k)]->text());
    // The panel shows the colour also while the form is being filled.
    QFrame* panel = ColorPanels[size_t(Colour)];
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, QColor(bytes[0], bytes[1], bytes[2]));
    panel->setPalette(palette);
    if (panel->parentWidget()) panel->parentWidget()->update();
    // Painting is done by now; during filling the copy must keep the command's exact values, not
    // the rounded ones.
    if (IsFadeParametersFormUpdating() || DisableUpdateToProject()) return;
    for (int k = 0; k < 4; ++k) FadeParametersValues[size_t(first + k)] = float(bytes[size_t(k)]) / 255.0f;
}

// Opens the colour dialog for one colour and passes each choice on to the edits while the dialog
// is still open. Alpha is not touched.
void TForm_MirevoObjectFadeParametersCommandEditor::ColorDialogClick(int Colour) {
    if (IsFadeParametersFormUpdating() || DisableUpdateToProject() || Colour < 0 || Colour > 2) return;
    QColorDialog* dialog = InTreeEditorColorDialog();
    if (!dialog) return;
    // Must come before setCurrentColor: a connection left from an earlier colour would write the
    // new start colour into that colour's edits.
    disconnect(FColorDialogConnection);
    disconnect(FColorDialogFinished);
    // Set before the new connection exists, so opening the dialog alone changes no value. The
    // panel's palette holds the colour last computed from the texts.
    dialog->setCurrentColor(ColorPanels[size_t(Colour)]->palette().color(QPalette::Window));
    // The chosen components go into the R, G and B edits; their change
    // handler applies the colour rule.
    QPointer<TForm_MirevoObjectFadeParametersCommandEditor> guarded(this);
    const int first = FirstValueOfColor(Colour);
    FColorDialogConnection =
        connect(dialog, &QColorDialog::currentColorChanged, this, [guarded, first](const QColor& c) {
            if (!guarded) return;
            // Bytes become texts between 0 and 1: 128 gives "0.502", which FadeParametersColorByte
            // reads as 128.01 and rounds back to 128.
            const int channels[3] = {c.red(), c.green(), c.blue()};
            for (int k = 0; k < 3; ++k)
                guarded->ValueEdits[size_t(first + k)]->setText(QString::number(channels[k] / 255.0, 'f', 3));
        });
    // Ends both connections with the dialog, so later use of the same dialog elsewhere does not
    // reach these edits.
    FColorDialogFinished = connect(dialog, &QDialog::finished, this, [this] {
        disconnect(FColorDialogConnection);
        disconnect(FColorDialogFinished);
    });
    // open() returns at once, so the choices arrive later through the connections made above.
    dialog->open();
}

void TForm_MirevoObjectFadeParametersCommandEditor::MouseUpDownEdit_Specular_PowerChange() {
    if (IsFadeParametersFormUpdating() || DisableUpdateToProject()) return;
    // While the value is stored, a display request is ignored by Alles_Anzeigen.
    TFadeParametersFormUpdating storing;
    EditorStoreNumbers(windowTitle(),
                       [this] { FadeParametersValues[12] = EditorNumberTextToFloat(ValueEdits[12]->text()); });
}

void TForm_MirevoObjectFadeParametersCommandEditor::MouseUpDownEdit_CenterpointChange() {
    if (IsFadeParametersFormUpdating() || DisableUpdateToProject()) return;
    EditorStoreNumbers(windowTitle(), [this] {
        // All three convert before any is stored.
        std::array<float, 3> point{};
        // Separate loops, so if a conversion throws, the old point remains whole instead of mixing
        // new and old coordinates.
        for (int k = 0; k < 3; ++k) point[size_t(k)] = EditorNumberTextToFloat(ValueEdits[size_t(14 + k)]->text());
        for (int k = 0; k < 3; ++k) FadeParametersValues[size_t(14 + k)] = point[size_t(k)];
    });
}

void TForm_MirevoObjectFadeParametersCommandEditor::MouseUpDownEdit_AlphaReferenceValueChange() {
    if (IsFadeParametersFormUpdating() || DisableUpdateToProject()) return;
    EditorStoreNumbers(windowTitle(),
                       [this] { FadeParametersValues[13] = EditorNumberTextToFloat(ValueEdits[13]->text()); });
}

// Any change in one of the five edits converts all five; the copy is written only after the last
// conversion has succeeded. The raised counter keeps Alles_Anzeigen from rewriting the
// neighbouring edits meanwhile.
void TForm_MirevoObjectFadeParametersCommandEditor::MouseUpDownEdit_Autoscroller_Change() {
    if (IsFadeParametersFormUpdating() || DisableUpdateToProject()) return;
    TFadeParametersFormUpdating storing;
    EditorStoreNumbers(windowTitle(), [this] {
        std::array<float, 5> values{};
        for (int k = 0; k < 5; ++k) values[size_t(k)] = EditorNumberTextToFloat(ValueEdits[size_t(17 + k)]->text());
        for (int k = 0; k < 5; ++k) FadeParametersValues[size_t(17 + k)] = values[size_t(k)];
    });
}

// Goes through the texts, so ColorChanged repaints the panel and stores the values. Emissive, for
// example, gets 0.000 three times and 1.000 for alpha.
void TForm_MirevoObjectFadeParametersCommandEditor::Button_Default_ColorClick(int Colour) {
    if (Colour < 0 || Colour > 2) return;
    const int first = FirstValueOfColor(Colour);
    for (int k = 0; k < 4; ++k)
        ValueEdits[size_t(first + k)]->setText(fadeParametersColorText(cFadeParametersDefaults[size_t(first + k)]));
}

// The release of any mouse button over a panel counts as a click and is consumed. Everything else
// goes to the base form, which may filter events of its own.
bool TForm_MirevoObjectFadeParametersCommandEditor::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::MouseButtonRelease)
        for (int c = 0; c < 3; ++c)
            if (Watched == ColorPanels[size_t(c)]) {
                ColorDialogClick(c);
                return true;
            }
    return TForm_CustomSubTrackCommandEditor::eventFilter(Watched, Event);
}

#include "moc_MirevoObjectFadeParametersEditor_DLG.cpp"

// Creates the template's members for this command and form. It stands at the end because the form
// class and the bodies from CommandEditorOf_Impl.h must be known.
template class TCommandEditorOf<TCustomSubTrackCommandEditor, TMirevoObjectFadeParametersCommand,
                                TForm_MirevoObjectFadeParametersCommandEditor>;
