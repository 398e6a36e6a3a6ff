// The Shader page of the load-object editor: shader file and technique with
// the live status the shader manager reports for them, the passes and shader
// variables of the technique, the assignment of the 20 shader subtracks to
// shader variables, the technique's extra render target, its compile flags
// and the shadow map of shader lights.

#include "editors/CommandEditor_Controls.h"
#include "editors/visual/Frame_SingleShaderMask_Editor.h"
#include "editors/visual/MirevoObjectLoadObjectEditor_DLG.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"
#include "foundation/forms/QMX_Components.h"
#include "foundation/forms/QMX_MouseUpDownEdit.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_foundation/QMX_Renderer_Formats.h"
#include "renderer_foundation/QMX_Renderer_Types.h"
#include "renderer_shaders/QMX_D3D12_Shader_File.h"
#include "renderer_shaders/QMX_D3D12_Shader_Manager.h"
#include "renderer_shaders/QMX_D3D12_Shader_Technique.h"
#include "renderer_shaders/QMX_D3D12_Shader_VarDescriptions.h"
#include "services/RendererServices.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

// Forwards the focus entering a shader box (or its text edit) to the form.
class TLoShaderFocusInFilter : public QObject {
public:
    // The filter is a child of the object it is built with, so it is deleted together with that
    // parent. The handler may therefore capture the parent, as BuildShaderPage does with the form,
    // without outliving it.
    TLoShaderFocusInFilter(QObject* Parent, std::function<void(QComboBox*)> Handler)
        : QObject(Parent), FHandler(std::move(Handler)) {}

protected:
    // Finds the combo box behind a focus event and hands it to the handler. The watched object can
    // be the box itself or the line edit of an editable box; both end up as the same QComboBox
    // pointer.
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::FocusIn) {
            auto* box = qobject_cast<QComboBox*>(Watched);
            // The line edit of an editable box is a child of that box, so one step up the parent
            // chain is enough.
            if (!box && Watched->parent()) box = qobject_cast<QComboBox*>(Watched->parent());
            if (box) FHandler(box);
        }
        // The event is passed on after the handler has run, so the box still receives its focus in
        // the normal way.
        return QObject::eventFilter(Watched, Event);
    }

private:
    std::function<void(QComboBox*)> FHandler;
};

// The compile flags of the "Compiler flags" list, sorted by name; the four
// optimisation levels form one two-bit field.
struct TLoShaderCompileFlag {
    const char* Name;
    // Bit pattern that is stored with the row and combined into New_ShaderCompilerFlags. It can be
    // 0: LEVEL1 is the state in which neither optimisation bit is set, so a plain bit test cannot
    // detect it.
    uint32_t Value;
};
// The array order is the row order of the list widget. The levels are not in numeric order: LEVEL0
// is 16384, LEVEL1 is 0, LEVEL3 is 32768 and LEVEL2 is both bits, 49152.
constexpr TLoShaderCompileFlag cLoShaderCompileFlags[] = {
    {"D3DXSHADER_AVOID_FLOW_CONTROL", 512},
    {"D3DXSHADER_DEBUG", 1},
    {"D3DXSHADER_ENABLE_BACKWARDS_COMPATIBILITY", 4096},
    {"D3DXSHADER_FORCE_PS_SOFTWARE_NOOPT", 128},
    {"D3DXSHADER_FORCE_VS_SOFTWARE_NOOPT", 64},
    {"D3DXSHADER_IEEE_STRICTNESS", 8192},
    {"D3DXSHADER_NO_PRESHADER", 256},
    {"D3DXSHADER_OPTIMIZATION_LEVEL0", 16384},
    {"D3DXSHADER_OPTIMIZATION_LEVEL1", 0},
    {"D3DXSHADER_OPTIMIZATION_LEVEL2", 49152},
    {"D3DXSHADER_OPTIMIZATION_LEVEL3", 32768},
    {"D3DXSHADER_PARTIALPRECISION", 32},
    {"D3DXSHADER_PREFER_FLOW_CONTROL", 1024},
    {"D3DXSHADER_SKIPOPTIMIZATION", 4},
    {"D3DXSHADER_SKIPVALIDATION", 2},
    {"D3DXSHADER_USE_LEGACY_D3DX9_31_DLL", 65536},
};
// Both bits of the level field: 16384 + 32768 = 49152. Masking with it cuts the level out of a
// flag word, so that it can be compared as one number.
constexpr uint32_t cLoShaderOptimizationMask = 49152;

// The row number is cast straight to TQMX_RendertargettextureSizeType and back, so the order of
// these texts has to follow the enum. Both size type boxes are filled from this list, and its
// length is the upper bound for an accepted row.
const QStringList& loShaderSizeTypeNames() {
    static const QStringList names = {QStringLiteral("Manual"), QStringLiteral("Size of BackBuffer"),
                                      QStringLiteral("Size of Image"), QStringLiteral("Size of Mask0"),
                                      QStringLiteral("Size of Mask1")};
    return names;
}

// Makes a tab page with a vertical layout already installed. The page has no parent yet; a page
// given to addTab is taken over by the tab widget. Callers cast layout() to QVBoxLayout without a
// check, so the layout type must stay the same.
QWidget* loShaderPage(const QString& Name) {
    auto* page = new QWidget;
    page->setObjectName(Name);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    return page;
}

// Builds the small check box that stands beside a group of settings and extends a change to all
// selected commands. This page only creates it; no handler is connected to it here.
QCheckBox* loShaderSelectedBox(const QString& Name, QWidget* Parent) {
    auto* box = CommandEditorNamed(new QCheckBox(QStringLiteral(" "), Parent), Name);
    box->setToolTip(QStringLiteral("Change this parameter for all selected commands"));
    return box;
}

// Shows a value of the working copy in a box without disturbing the user. A box with the focus is
// left alone, because the periodic refresh would otherwise change the row under the user's hands.
// An index of -1 clears the selection.
void loShaderSetIndex(QComboBox* Box, int Index) {
    if (Box->hasFocus() || Box->currentIndex() == Index) return;
    // Blocked so that a row set by the refresh is not announced as a change to anything listening
    // to the box.
    const QSignalBlocker block(Box);
    Box->setCurrentIndex(Index);
}

// Unlike the combo boxes, a check box is updated even while it has the focus, since it holds no
// half-finished input.
void loShaderSetChecked(QCheckBox* Box, bool Value) {
    if (Box->isChecked() == Value) return;
    const QSignalBlocker block(Box);
    Box->setChecked(Value);
}

// The whole style sheet of the label is replaced on each call, so a colour from an earlier state
// cannot remain. The colour is any CSS colour text, a name such as "red" or a value such as
// "#b8a000".
void loShaderSetLabel(QLabel* Label, const QString& Text, const char* Colour) {
    Label->setText(Text);
    Label->setStyleSheet(QStringLiteral("color: ") + QString::fromLatin1(Colour) + QStringLiteral(";"));
}

// An edit whose number is rewritten only when it differs from the number
// last written into it (its "Tag"), so the user's own text stays while it
// means the same value.
void loShaderSetCachedInt(QLineEdit* Edit, int Value) {
    // While the user is typing, neither the text nor the tag is touched, so the pending number is
    // written at the first refresh after the focus has gone.
    if (Edit->hasFocus()) return;
    const QVariant tag = Edit->property("Tag");
    // An invalid tag means that nothing was written yet or that a handler asked for a rewrite.
    // With tag 512 and value 512 the text stays as it is; once the tag is cleared, the same 512 is
    // written again.
    if (tag.isValid() && tag.toInt() == Value) return;
    Edit->setProperty("Tag", Value);
    const QSignalBlocker block(Edit);
    Edit->setText(QString::number(Value));
}

// The float counterpart of loShaderSetCachedInt. It compares the 32 bits of the value instead of
// the number, so the test is exact and a NaN, which is never equal to itself, does not cause a
// rewrite on each refresh.
void loShaderSetCachedFloat(QLineEdit* Edit, float Value) {
    if (Edit->hasFocus()) return;
    uint32_t bits = 0;
    std::memcpy(&bits, &Value, sizeof bits);
    const QVariant tag = Edit->property("Tag");
    if (tag.isValid() && tag.toUInt() == bits) return;
    // The tag keeps the bits of the full value, while the text shows one decimal: 1.26 is
    // displayed as 1.3, but the next comparison is still made against 1.26.
    Edit->setProperty("Tag", bits);
    const QSignalBlocker block(Edit);
    Edit->setText(QString::number(double(Value), 'f', 1));
}

// The texture-size row whose square size equals both sides (-1: none).
int loShaderTextureSizeRow(int SizeX, int SizeY) {
    // The list offers squares only, so 1024 x 512 has no row.
    if (SizeX != SizeY) return -1;
    int row = 1;
    // Row 1 stands for 2 and each further row doubles the size: 1024 is row 10 and 16384 is row
    // 14. A side that is not a power of two in this range, such as 1000, runs through the loop and
    // gives -1.
    for (int size = 2; size <= 16384; size *= 2, ++row)
        if (size == SizeX) return row;
    return -1;
}

// The inverse of loShaderTextureSizeRow: row 10 gives 1 << 10 = 1024. Row 0, a cleared selection
// (-1) and rows above 14 give 0, which callers take as "no size chosen".
int loShaderTextureSizeOfRow(int Row) { return Row >= 1 && Row <= 14 ? 1 << Row : 0; }

// A bare shader name names a file of the shader folder.
bool loShaderFileExists(const QString& Name) {
    // An empty name is answered here, before it is resolved to a path.
    if (Name.isEmpty()) return false;
    return GlobalFileExists(QMX_ResolveShaderFileName(Name));
}

// Builds one filter entry in the form "title|mask;mask". An ending ".abc" contributes "*.abc";
// file types without an ending are left out, as they would add a mask that matches everything.
// BrowseFile appends its own entry for all files.
QString loShaderFileFilter() {
    QStringList masks;
    for (const auto& type : ShaderFileTypes)
        if (!type.Ending.isEmpty()) masks << QStringLiteral("*") + type.Ending;
    return QStringLiteral("Shader files|") + masks.join(u';');
}

// The shader's render target and its light's shadow map take the same
// choices: a size type, a square size, a format and the two size edits.
void loSelectRenderTextureSizeType(TForm_MirevoObjectLoadObjectCommandEditor& F, TQMX_RendertargettextureData& Data,
                                   int Index) {
    // Changes made while the form is filling its controls are not user input and must not flow
    // back into the data. The range test also rejects -1, so the cast below gets a row of the name
    // list.
    if (IsLoadObjectFormUpdating() || Index < 0 || Index >= loShaderSizeTypeNames().size()) return;
    // Data is a reference into the form's working copy, either the shader's render target or the
    // shadow map, so the assignment is the whole update. The redraw then switches the controls
    // that depend on the size type.
    Data.SizeType = TQMX_RendertargettextureSizeType(Index);
    F.Force_AllesAnzeigen();
}

void loSelectRenderTextureSize(TForm_MirevoObjectLoadObjectCommandEditor& F, TQMX_RendertargettextureData& Data,
                               int Index) {
    // The row is translated before the test, so one comparison with 0 rejects both the row without
    // a size and a cleared selection.
    const int size = loShaderTextureSizeOfRow(Index);
    if (IsLoadObjectFormUpdating() || size <= 0) return;
    // Choosing a row sets a square: row 9 makes both sides 512. The two size edits pick up the new
    // numbers at the next refresh.
    Data.SizeX = Data.SizeY = size;
    F.Force_AllesAnzeigen();
}

void loSelectRenderTextureFormat(TForm_MirevoObjectLoadObjectCommandEditor& F, TQMX_RendertargettextureData& Data,
                                 const QComboBox* Box, int Index) {
    if (IsLoadObjectFormUpdating() || Index < 0) return;
    // The format is the data stored with the row, not its text. ShowShaderPage fills the list with
    // the row number of the image render-target format list as data, so this number is also what
    // it later searches for with findData.
    Data.Format = Box->itemData(Index).toInt();
    F.Force_AllesAnzeigen();
}

// The width edit (XEdit) or the height edit the user left.
void loTakeRenderTextureSizeEdit(TForm_MirevoObjectLoadObjectCommandEditor& F, TQMX_RendertargettextureData& Data,
                                 QObject* Sender, const QLineEdit* XEdit) {
    // Leaving an edit also ends an edit that the form itself is filling, or that belongs to a
    // moment in which updates to the project are switched off. In both cases the text must not be
    // stored.
    if (IsLoadObjectFormUpdating() || F.DisableUpdateToProject()) return;
    auto* edit = qobject_cast<QLineEdit*>(Sender);
    if (!edit) return;
    bool ok = false;
    const int value = edit->text().trimmed().toInt(&ok);
    // Text that is not an integer leaves the stored side unchanged. The comparison with XEdit
    // decides between width and height, so the sender has to be one of the two edits of the same
    // pair.
    if (ok) (edit == XEdit ? Data.SizeX : Data.SizeY) = value;
    // The edit shows the kept value again.
    edit->setProperty("Tag", QVariant());
    // With the tag cleared, the refresh writes the number even if it did not change: after "abc"
    // was typed over 256, the edit shows 256 again.
    F.Force_AllesAnzeigen();
}

}  // namespace

// ---------------------------------------------------------------------------
// Page
// ---------------------------------------------------------------------------

void TForm_MirevoObjectLoadObjectCommandEditor::BuildShaderPage() {
    // Builds the controls first and connects the handlers at the end, so that filling lists,
    // setting check states and adding tabs does not run any handler on a half-built form. The
    // controls get their real values later, in ShowShaderPage.
    TabSheet_ShaderRendering = loShaderPage(QStringLiteral("TabSheet_ShaderRendering"));
    auto* page = static_cast<QVBoxLayout*>(TabSheet_ShaderRendering->layout());

    // Head: file, technique and the effect's state.
    auto* head = CommandEditorNamed(new QWidget(TabSheet_ShaderRendering), QStringLiteral("scPanel2"));
    auto* headRows = new QGridLayout(head);
    headRows->setContentsMargins(0, 0, 0, 0);
    ComboBox_Shaderfile = CommandEditorNamed(new QComboBox(head), QStringLiteral("ComboBox_Shaderfile"));
    // Editable, so a file the shader manager does not hold yet can be typed in or dropped.
    // ComboBox_ShaderfileExit decides whether the text is accepted.
    ComboBox_Shaderfile->setEditable(true);
    // Typed text does not become a list row when Enter is pressed; the rows are written by
    // UpdateShaderData from the manager's files.
    ComboBox_Shaderfile->setInsertPolicy(QComboBox::NoInsert);
    ComboBox_Shaderfile->setMaxVisibleItems(32);
    ComboBox_Shaderfile->setToolTip(QStringLiteral("Shader(file) to use"));
    Button_ShaderFile =
        CommandEditorNamed(new QPushButton(QStringLiteral("..."), head), QStringLiteral("Button_ShaderFile"));
    Button_ShaderFile->setFixedWidth(28);
    Button_ShaderFile->setToolTip(QStringLiteral("Select a shader file to use..."));
    ComboBox_ShaderTechniqueToUse =
        CommandEditorNamed(new QComboBox(head), QStringLiteral("ComboBox_ShaderTechniqueToUse"));
    ComboBox_ShaderTechniqueToUse->setMaxVisibleItems(32);
    ComboBox_ShaderTechniqueToUse->setToolTip(QStringLiteral("Shader technique to use"));
    Label_EffectAction =
        CommandEditorNamed(new QLabel(QStringLiteral("unloaded"), head), QStringLiteral("Label_EffectAction"));
    CheckBox_Selected_ShaderRendering = loShaderSelectedBox(QStringLiteral("CheckBox_Selected_ShaderRendering"), head);
    headRows->addWidget(new QLabel(QStringLiteral("Shader:"), head), 0, 0);
    headRows->addWidget(ComboBox_Shaderfile, 0, 1);
    headRows->addWidget(Button_ShaderFile, 0, 2);
    // Spans both rows because this one box covers the shader file and the technique together.
    headRows->addWidget(CheckBox_Selected_ShaderRendering, 0, 3, 2, 1);
    headRows->addWidget(new QLabel(QStringLiteral("Technique:"), head), 1, 0);
    headRows->addWidget(ComboBox_ShaderTechniqueToUse, 1, 1);
    headRows->addWidget(Label_EffectAction, 1, 2);
    headRows->setColumnStretch(1, 1);
    page->addWidget(head);
    // The line edit exists only once the box is editable, so this has to come after
    // setEditable(true).
    RegisterFileDropEdit(ComboBox_Shaderfile->lineEdit());

    PageControl_ShaderSettings =
        CommandEditorNamed(new QTabWidget(TabSheet_ShaderRendering), QStringLiteral("PageControl_ShaderSettings"));
    page->addWidget(PageControl_ShaderSettings, 1);

    // Status.
    TabSheet_Status = loShaderPage(QStringLiteral("TabSheet_Status"));
    Memo_EffectErrorMessage =
        CommandEditorNamed(new QPlainTextEdit(TabSheet_Status), QStringLiteral("Memo_EffectErrorMessage"));
    Memo_EffectErrorMessage->setReadOnly(true);
    Memo_EffectErrorMessage->setLineWrapMode(QPlainTextEdit::NoWrap);
    TabSheet_Status->layout()->addWidget(Memo_EffectErrorMessage);
    PageControl_ShaderSettings->addTab(TabSheet_Status, QStringLiteral("Status"));

    // Subtrack assignment: one row per shader subtrack.
    TabSheet_Shader_SubtrackAssignment = loShaderPage(QStringLiteral("TabSheet_Shader_SubtrackAssignment"));
    SpeedButton_ShaderSubtrackAssignment_Auto =
        CommandEditorNamed(new QPushButton(QStringLiteral("Auto assign"), TabSheet_Shader_SubtrackAssignment),
                           QStringLiteral("SpeedButton_ShaderSubtrackAssignment_Auto"));
    SpeedButton_ShaderSubtrackAssignment_Auto->setToolTip(
        QStringLiteral("Automatically assign used (and named)  shadervars to shader-subtracks (channels)"));
    TabSheet_Shader_SubtrackAssignment->layout()->addWidget(SpeedButton_ShaderSubtrackAssignment_Auto);
    ScrollBox_ShaderSubtrackAssignment = CommandEditorNamed(new QScrollArea(TabSheet_Shader_SubtrackAssignment),
                                                            QStringLiteral("ScrollBox_ShaderSubtrackAssignment"));
    // Lets the row container take the width of the scroll area; without it the container would
    // keep its own size.
    ScrollBox_ShaderSubtrackAssignment->setWidgetResizable(true);
    // Created without a parent; setWidget below hands it to the scroll area.
    auto* rows = CommandEditorNamed(new QWidget, QStringLiteral("Panel_ShaderSubtrackAssignment"));
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(2, 2, 2, 2);
    rowsLayout->setSpacing(2);
    // One group box for each frame of the member array. The frame number j equals the index in
    // ShaderTrackAssignedToShaderVar, which is how the rows find their data in ShowShaderPage and
    // in the two select handlers.
    for (int j = 0; j < int(FShaderSubtrackAssignmentSingleTrackSettings_Frames.size()); ++j) {
        TShaderSubtrackAssignmentFrame& f = FShaderSubtrackAssignmentSingleTrackSettings_Frames[size_t(j)];
        f.Frame = CommandEditorNamed(
            new QGroupBox(QStringLiteral("Channel[") + QString::number(j) + QStringLiteral("]"), rows),
            QStringLiteral("Frame_ShaderSubtrackAssignment") + QString::number(j));
        auto* line = new QHBoxLayout(f.Frame);
        line->setContentsMargins(4, 2, 4, 2);
        // Left empty here. ShowShaderPage sees the count of 0 in the first frame and has
        // UpdateShaderSubtrackAssignmentLists fill the lists of all frames.
        f.ComboBox_ShaderSubtrack_Type =
            CommandEditorNamed(new QComboBox(f.Frame), QStringLiteral("ComboBox_ShaderSubtrack_Type"));
        f.ComboBox_ShaderSubtrack_CalcType =
            CommandEditorNamed(new QComboBox(f.Frame), QStringLiteral("ComboBox_ShaderSubtrack_CalcType"));
        // The row number is cast to TQMX_ShaderVarCalcType, so these two texts must stay in the
        // order of that enum.
        f.ComboBox_ShaderSubtrack_CalcType->addItems({QStringLiteral("+"), QStringLiteral("*")});
        f.CheckBox_Selected_ShaderSubtrack =
            loShaderSelectedBox(QStringLiteral("CheckBox_Selected_ShaderSubtrack"), f.Frame);
        line->addWidget(f.ComboBox_ShaderSubtrack_Type, 1);
        line->addWidget(f.ComboBox_ShaderSubtrack_CalcType);
        line->addWidget(f.CheckBox_Selected_ShaderSubtrack);
        rowsLayout->addWidget(f.Frame);
        // The signal activated reports choices of the user and not rows set by code. The frame
        // number is captured by value, because j has moved on by the time the lambda runs.
        connect(f.ComboBox_ShaderSubtrack_Type, &QComboBox::activated, this,
                [this, j](int Index) { ComboBox_ShaderSubtrack_TypeSelect(j, Index); });
        connect(f.ComboBox_ShaderSubtrack_CalcType, &QComboBox::activated, this,
                [this, j](int Index) { ComboBox_ShaderSubtrack_CalcTypeSelect(j, Index); });
    }
    rowsLayout->addStretch(1);
    ScrollBox_ShaderSubtrackAssignment->setWidget(rows);
    TabSheet_Shader_SubtrackAssignment->layout()->addWidget(ScrollBox_ShaderSubtrackAssignment);
    PageControl_ShaderSettings->addTab(TabSheet_Shader_SubtrackAssignment, QStringLiteral("Subtrack assignment"));

    // Technique variables.
    TabSheet_Shader_ParameterComments = loShaderPage(QStringLiteral("TabSheet_Shader_ParameterComments"));
    Memo_ShaderTechniqueVariables = CommandEditorNamed(new QPlainTextEdit(TabSheet_Shader_ParameterComments),
                                                       QStringLiteral("Memo_ShaderTechniqueVariables"));
    Memo_ShaderTechniqueVariables->setReadOnly(true);
    Memo_ShaderTechniqueVariables->setLineWrapMode(QPlainTextEdit::NoWrap);
    TabSheet_Shader_ParameterComments->layout()->addWidget(Memo_ShaderTechniqueVariables);
    PageControl_ShaderSettings->addTab(TabSheet_Shader_ParameterComments, QStringLiteral("Technique variables"));

    // The render target of multi-pass techniques.
    TabSheet_AdditionalRendertarget = loShaderPage(QStringLiteral("TabSheet_AdditionalRendertarget"));
    GroupBox_SRT = CommandEditorNamed(
        new QGroupBox(QStringLiteral("Rendertarget texture (Enabled by multi-pass shader technique)"),
                      TabSheet_AdditionalRendertarget),
        QStringLiteral("GroupBox_SRT"));
    auto* srt = new QGridLayout(GroupBox_SRT);
    CheckBox_SRT_Enable = CommandEditorNamed(new QCheckBox(QStringLiteral("Enabled"), GroupBox_SRT),
                                             QStringLiteral("CheckBox_SRT_Enable"));
    // A display, not a switch: the technique decides by its number of passes, and ShowShaderPage
    // sets the check mark from that.
    CheckBox_SRT_Enable->setEnabled(false);
    ComboBox_SRT_SizeType = CommandEditorNamed(new QComboBox(GroupBox_SRT), QStringLiteral("ComboBox_SRT_SizeType"));
    ComboBox_SRT_SizeType->addItems(loShaderSizeTypeNames());
    // The manual panel and the scale panel below sit in different grid rows, but just one of them
    // is visible at a time, depending on the size type.
    scPanel_SRT_Size_Manual = CommandEditorNamed(new QWidget(GroupBox_SRT), QStringLiteral("scPanel_SRT_Size_Manual"));
    auto* manual = new QHBoxLayout(scPanel_SRT_Size_Manual);
    manual->setContentsMargins(0, 0, 0, 0);
    ComboBox_SRT_Size = CommandEditorNamed(new QComboBox(scPanel_SRT_Size_Manual), QStringLiteral("ComboBox_SRT_Size"));
    ComboBox_SRT_Size->addItems(LoadObjectTextureSizeTexts());
    MouseUpDownEdit_SRT_SizeX =
        CommandEditorNamed(new TMouseUpDownEdit(scPanel_SRT_Size_Manual), QStringLiteral("MouseUpDownEdit_SRT_SizeX"));
    MouseUpDownEdit_SRT_SizeY =
        CommandEditorNamed(new TMouseUpDownEdit(scPanel_SRT_Size_Manual), QStringLiteral("MouseUpDownEdit_SRT_SizeY"));
    Button_SRT_FitSize =
        CommandEditorNamed(new QPushButton(QStringLiteral("Size to target.."), scPanel_SRT_Size_Manual),
                           QStringLiteral("Button_SRT_FitSize"));
    Button_SRT_FitSize->setToolTip(QStringLiteral("Set rendertarget size to final target\u00b4s size"));
    manual->addWidget(ComboBox_SRT_Size);
    manual->addWidget(MouseUpDownEdit_SRT_SizeX);
    manual->addWidget(new QLabel(QStringLiteral("x"), scPanel_SRT_Size_Manual));
    manual->addWidget(MouseUpDownEdit_SRT_SizeY);
    manual->addWidget(Button_SRT_FitSize);
    scPanel_SRT_Size_Scale = CommandEditorNamed(new QWidget(GroupBox_SRT), QStringLiteral("scPanel_SRT_Size_Scale"));
    auto* scale = new QHBoxLayout(scPanel_SRT_Size_Scale);
    scale->setContentsMargins(0, 0, 0, 0);
    MouseUpDownEdit_SRT_Scale =
        CommandEditorNamed(new TMouseUpDownEdit(scPanel_SRT_Size_Scale), QStringLiteral("MouseUpDownEdit_SRT_Scale"));
    scale->addWidget(new QLabel(QStringLiteral("Scale:"), scPanel_SRT_Size_Scale));
    scale->addWidget(MouseUpDownEdit_SRT_Scale);
    scale->addStretch(1);
    // Gets its rows at the first ShowShaderPage, which copies them from the image page's format
    // list.
    ComboBox_SRT_Format = CommandEditorNamed(new QComboBox(GroupBox_SRT), QStringLiteral("ComboBox_SRT_Format"));
    CheckBox_Selected_SRT = loShaderSelectedBox(QStringLiteral("CheckBox_Selected_SRT"), GroupBox_SRT);
    srt->addWidget(CheckBox_SRT_Enable, 0, 0, 1, 2);
    srt->addWidget(CheckBox_Selected_SRT, 0, 2);
    srt->addWidget(new QLabel(QStringLiteral("Size:"), GroupBox_SRT), 1, 0);
    srt->addWidget(ComboBox_SRT_SizeType, 1, 1);
    srt->addWidget(scPanel_SRT_Size_Manual, 2, 1);
    srt->addWidget(scPanel_SRT_Size_Scale, 3, 1);
    srt->addWidget(new QLabel(QStringLiteral("Format:"), GroupBox_SRT), 4, 0);
    srt->addWidget(ComboBox_SRT_Format, 4, 1);
    TabSheet_AdditionalRendertarget->layout()->addWidget(GroupBox_SRT);
    static_cast<QVBoxLayout*>(TabSheet_AdditionalRendertarget->layout())->addStretch(1);
    PageControl_ShaderSettings->addTab(TabSheet_AdditionalRendertarget, QStringLiteral("Rendertargets (0)"));

    // Compile flags (a hidden tab).
    TabSheet_Shader_CompilerFlags = loShaderPage(QStringLiteral("TabSheet_Shader_CompilerFlags"));
    CheckListBox_Shader_CompilerFlags = CommandEditorNamed(new QListWidget(TabSheet_Shader_CompilerFlags),
                                                           QStringLiteral("CheckListBox_Shader_CompilerFlags"));
    // The flag value travels with the row as user data, so reading and showing the checks does not
    // depend on the row order. setCheckState emits itemChanged, which is harmless at this point
    // because the handler is connected further down.
    for (const TLoShaderCompileFlag& flag : cLoShaderCompileFlags) {
        auto* item = new QListWidgetItem(QString::fromLatin1(flag.Name), CheckListBox_Shader_CompilerFlags);
        item->setData(Qt::UserRole, flag.Value);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Setting a check state is what makes the list draw a check box at all; an item without
        // one shows only its text.
        item->setCheckState(Qt::Unchecked);
    }
    CheckBox_Selected_CompilerFlags =
        loShaderSelectedBox(QStringLiteral("CheckBox_Selected_CompilerFlags"), TabSheet_Shader_CompilerFlags);
    TabSheet_Shader_CompilerFlags->layout()->addWidget(CheckListBox_Shader_CompilerFlags);
    TabSheet_Shader_CompilerFlags->layout()->addWidget(CheckBox_Selected_CompilerFlags);
    PageControl_ShaderSettings->addTab(TabSheet_Shader_CompilerFlags, QStringLiteral("Compiler flags"));
    // The tab is hidden by its index, which is known only after addTab. The list stays alive
    // behind it: ShowShaderPage still fills its checks from New_ShaderCompilerFlags.
    PageControl_ShaderSettings->setTabVisible(PageControl_ShaderSettings->indexOf(TabSheet_Shader_CompilerFlags),
                                              false);

    // Shadow map of shader lights.
    TabSheet_ShaderLight = loShaderPage(QStringLiteral("TabSheet_ShaderLight"));
    GroupBox_Shadowmapping =
        CommandEditorNamed(new QGroupBox(QStringLiteral("Shadowmap settings"), TabSheet_ShaderLight),
                           QStringLiteral("GroupBox_Shadowmapping"));
    auto* shadow = new QGridLayout(GroupBox_Shadowmapping);
    ComboBox_ShaderlightShadowmap_SizeType = CommandEditorNamed(
        new QComboBox(GroupBox_Shadowmapping), QStringLiteral("ComboBox_ShaderlightShadowmap_SizeType"));
    ComboBox_ShaderlightShadowmap_SizeType->addItems(loShaderSizeTypeNames());
    ComboBox_ShaderlightShadowmap_Size =
        CommandEditorNamed(new QComboBox(GroupBox_Shadowmapping), QStringLiteral("ComboBox_ShaderlightShadowmap_Size"));
    // The same list as the render target's size box, so both share the row conversion of
    // loShaderTextureSizeRow and loShaderTextureSizeOfRow.
    ComboBox_ShaderlightShadowmap_Size->addItems(LoadObjectTextureSizeTexts());
    MouseUpDownEdit_ShaderlightShadowmap_Width = CommandEditorNamed(
        new TMouseUpDownEdit(GroupBox_Shadowmapping), QStringLiteral("MouseUpDownEdit_ShaderlightShadowmap_Width"));
    MouseUpDownEdit_ShaderlightShadowmap_Height = CommandEditorNamed(
        new TMouseUpDownEdit(GroupBox_Shadowmapping), QStringLiteral("MouseUpDownEdit_ShaderlightShadowmap_Height"));
    ComboBox_ShaderlightShadowmap_Format = CommandEditorNamed(new QComboBox(GroupBox_Shadowmapping),
                                                              QStringLiteral("ComboBox_ShaderlightShadowmap_Format"));
    CheckBox_ShaderlightShadowmap_2D = CommandEditorNamed(
        new QCheckBox(QStringLiteral("Load 2Dmap (Parallel- and Spot-light)"), GroupBox_Shadowmapping),
        QStringLiteral("CheckBox_ShaderlightShadowmap_2D"));
    CheckBox_ShaderlightShadowmap_Cube =
        CommandEditorNamed(new QCheckBox(QStringLiteral("Load Cubemap (Point-light)"), GroupBox_Shadowmapping),
                           QStringLiteral("CheckBox_ShaderlightShadowmap_Cube"));
    CheckBox_Selected_ShaderlightShadowmap =
        loShaderSelectedBox(QStringLiteral("CheckBox_Selected_ShaderlightShadowmap"), GroupBox_Shadowmapping);
    shadow->addWidget(new QLabel(QStringLiteral("Size:"), GroupBox_Shadowmapping), 0, 0);
    shadow->addWidget(ComboBox_ShaderlightShadowmap_SizeType, 0, 1, 1, 3);
    shadow->addWidget(CheckBox_Selected_ShaderlightShadowmap, 0, 4);
    shadow->addWidget(ComboBox_ShaderlightShadowmap_Size, 1, 1);
    shadow->addWidget(MouseUpDownEdit_ShaderlightShadowmap_Width, 1, 2);
    shadow->addWidget(MouseUpDownEdit_ShaderlightShadowmap_Height, 1, 3);
    shadow->addWidget(new QLabel(QStringLiteral("Format:"), GroupBox_Shadowmapping), 2, 0);
    shadow->addWidget(ComboBox_ShaderlightShadowmap_Format, 2, 1, 1, 3);
    shadow->addWidget(CheckBox_ShaderlightShadowmap_2D, 3, 1, 1, 3);
    shadow->addWidget(CheckBox_ShaderlightShadowmap_Cube, 4, 1, 1, 3);
    TabSheet_ShaderLight->layout()->addWidget(GroupBox_Shadowmapping);
    static_cast<QVBoxLayout*>(TabSheet_ShaderLight->layout())->addStretch(1);
    PageControl_ShaderSettings->addTab(TabSheet_ShaderLight, QStringLiteral("Shadowmap"));

    // Long file names and variable descriptions do not widen the page.
    for (QComboBox* box : TabSheet_ShaderRendering->findChildren<QComboBox*>()) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(12);
    }

    // Handlers.
    {
        // Entering a box: its list may open a moment later.
        auto* enter = new TLoShaderFocusInFilter(this, [this](QComboBox* Box) { ComboBox_ShaderfileOrTecEnter(Box); });
        for (QComboBox* box : {ComboBox_Shaderfile, ComboBox_ShaderTechniqueToUse}) {
            box->installEventFilter(enter);
            // The file box is editable and has a line edit that can receive the focus event in its
            // place. The technique box is not, so lineEdit() is null there and has to be tested.
            if (box->lineEdit()) box->lineEdit()->installEventFilter(enter);
        }
    }
    connect(ComboBox_Shaderfile, &QComboBox::activated, this, [this] { ComboBox_ShaderfileExit(); });
    // Picking a row and finishing the text lead to the same handler, so it can run twice for one
    // change. It returns early when the file is already the current one and has been shown.
    connect(ComboBox_Shaderfile->lineEdit(), &QLineEdit::editingFinished, this, [this] { ComboBox_ShaderfileExit(); });
    connect(Button_ShaderFile, &QPushButton::clicked, this, [this] { Button_ShaderFileClick(); });
    connect(ComboBox_ShaderTechniqueToUse, &QComboBox::activated, this,
            [this] { ComboBox_ShaderTechniqueToUseExit(); });
    connect(SpeedButton_ShaderSubtrackAssignment_Auto, &QPushButton::clicked, this,
            [this] { SpeedButton_ShaderSubtrackAssignment_AutoClick(); });
    connect(ComboBox_SRT_SizeType, &QComboBox::activated, this, [this](int I) { ComboBox_SRT_SizeTypeSelect(I); });
    connect(ComboBox_SRT_Size, &QComboBox::activated, this, [this](int I) { ComboBox_SRT_SizeSelect(I); });
    // Both edits share one handler. The edit is captured and passed along, since the handler has
    // to know which side was changed. The casts give the list a single element type.
    for (QLineEdit* edit :
         {static_cast<QLineEdit*>(MouseUpDownEdit_SRT_SizeX), static_cast<QLineEdit*>(MouseUpDownEdit_SRT_SizeY)})
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] { MouseUpDownEdit_SRT_SizeXYExit(edit); });
    connect(MouseUpDownEdit_SRT_Scale, &QLineEdit::editingFinished, this, [this] { MouseUpDownEdit_SRT_ScaleExit(); });
    connect(ComboBox_SRT_Format, &QComboBox::activated, this, [this](int I) { ComboBox_SRT_FormatSelect(I); });
    connect(Button_SRT_FitSize, &QPushButton::clicked, this, [this] { Button_SRT_FitSizeClick(); });
    // itemChanged also fires when code changes a check, unlike the activated and clicked signals
    // used elsewhere here. UpdateCompilerFlagChecks therefore blocks the list while it writes.
    connect(CheckListBox_Shader_CompilerFlags, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* Item) { CheckListBox_Shader_CompilerFlagsClickCheck(Item); });
    // clicked comes from the user alone, so setChecked in the refresh does not write the value
    // back. The choice goes straight into the working copy and needs no redraw, as the box already
    // shows it.
    connect(CheckBox_ShaderlightShadowmap_2D, &QCheckBox::clicked, this, [this](bool On) {
        if (!IsLoadObjectFormUpdating()) New_ShaderLightShadowMap_Load2DMap = On;
    });
    connect(CheckBox_ShaderlightShadowmap_Cube, &QCheckBox::clicked, this, [this](bool On) {
        if (!IsLoadObjectFormUpdating()) New_ShaderLightShadowMap_LoadCubeMap = On;
    });
    connect(ComboBox_ShaderlightShadowmap_SizeType, &QComboBox::activated, this,
            [this](int I) { ComboBox_ShaderlightShadowmap_SizeTypeSelect(I); });
    connect(ComboBox_ShaderlightShadowmap_Size, &QComboBox::activated, this,
            [this](int I) { ComboBox_ShaderlightShadowmap_SizeSelect(I); });
    connect(ComboBox_ShaderlightShadowmap_Format, &QComboBox::activated, this,
            [this](int I) { ComboBox_ShaderlightShadowmap_FormatSelect(I); });
    for (QLineEdit* edit : {static_cast<QLineEdit*>(MouseUpDownEdit_ShaderlightShadowmap_Width),
                            static_cast<QLineEdit*>(MouseUpDownEdit_ShaderlightShadowmap_Height)})
        connect(edit, &QLineEdit::editingFinished, this,
                [this, edit] { MouseUpDownEdit_ShaderlightShadowmap_SizeExit(edit); });
    // Connected last, because adding the first tab already changes the current tab.
    connect(PageControl_ShaderSettings, &QTabWidget::currentChanged, this, [this] { Check_ContentSize(); });
}

// ---------------------------------------------------------------------------
// Display
// ---------------------------------------------------------------------------

void TForm_MirevoObjectLoadObjectCommandEditor::ShowShaderPage() {
    // Done on the first display and not while building, since the source list has to be filled
    // first. If the source is still empty, the count stays 0 and the copy is tried again next
    // time.
    if (ComboBox_SRT_Format->count() == 0) {
        // The format lists take the render-target list's rows.
        for (QComboBox* box : {ComboBox_SRT_Format, ComboBox_ShaderlightShadowmap_Format}) {
            // The blocker lives for one pass of the loop, so each target box is silent while it is
            // being filled.
            const QSignalBlocker block(box);
            for (int row = 0; row < ComboBox_Image_Rendertarget_Format->count(); ++row)
                box->addItem(ComboBox_Image_Rendertarget_Format->itemText(row), row);
        }
    }
    // 1. The shader data are read again when the manager changed anything or
    // the file or technique shown is not the working copy's.
    const int managerTag = GlobalShaderManager ? GlobalShaderManager->ChangedTAG() : 0;
    // The tag notices changes inside the manager, the two text comparisons notice a working copy
    // that was replaced, for example by another command. Case is ignored in both. UpdateShaderData
    // may itself change New_ShaderTechnique, so the steps below must come after it.
    if (FmShaderChangedTAG != managerTag ||
        ComboBox_Shaderfile->currentText().compare(New_ShaderFile, Qt::CaseInsensitive) != 0 ||
        ComboBox_ShaderTechniqueToUse->currentText().compare(New_ShaderTechnique, Qt::CaseInsensitive) != 0)
        UpdateShaderData();
    // 2.
    if (ComboBox_ShaderTechniqueToUse->currentText().compare(New_ShaderTechnique, Qt::CaseInsensitive) != 0) {
        const QSignalBlocker block(ComboBox_ShaderTechniqueToUse);
        // findText wants the exact spelling, while the comparison above ignores case.
        const int index = ComboBox_ShaderTechniqueToUse->findText(New_ShaderTechnique);
        if (index >= 0)
            ComboBox_ShaderTechniqueToUse->setCurrentIndex(index);
        else {
            ComboBox_ShaderTechniqueToUse->setEditable(true);
            ComboBox_ShaderTechniqueToUse->setEditText(New_ShaderTechnique);
            ComboBox_ShaderTechniqueToUse->setEditable(false);
        }
    }
    // 3.
    if (CheckListBox_Shader_CompilerFlags_Tag != 1) {
        CheckListBox_Shader_CompilerFlags_Tag = 1;
        UpdateCompilerFlagChecks();
    }
    // 4. The head after a file or technique change.
    if (ComboBox_Shaderfile_Tag != 1) {
        // The tag is set back at the end of the block and not at its start, because the last
        // statement still has to read the 2. The guard also sets it when one of the calls throws.
        const auto done = qScopeGuard([this] { ComboBox_Shaderfile_Tag = 1; });
        ComboBox_Shaderfile->setEnabled(true);
        Button_ShaderFile->setEnabled(true);
        ComboBox_ShaderTechniqueToUse->setEnabled(true);
        const int passes = New_ShaderTechniquePassInfos.NumPasses;
        // The last pass draws to the final target, the passes before it need a texture: a
        // technique with 3 passes is shown with 2 extra targets. With fewer than 2 passes the
        // number is not used.
        const int extra = passes - 1;
        // The tab is looked up by its page, so the text lands on the right tab wherever it stands
        // in the row.
        const int index = PageControl_ShaderSettings->indexOf(TabSheet_AdditionalRendertarget);
        if (passes < 2) {
            PageControl_ShaderSettings->setTabText(index, QStringLiteral("Rendertargets (0)"));
            CheckBox_SRT_Enable->setText(QStringLiteral("Enabled"));
        } else {
            PageControl_ShaderSettings->setTabText(index,
                                                   QStringLiteral("Rendertargets (") + QString::number(extra) + u')');
            CheckBox_SRT_Enable->setText(QStringLiteral("Enabled (") + QString::number(extra) + u')');
        }
        // Runs after UpdateShaderData has settled the technique, so the automatic assignment uses
        // the variables of the technique that is really shown.
        if (ComboBox_Shaderfile_Tag == 2) UpdateShaderSubtrackAssignmentLists(true);
    }
    loShaderSetChecked(CheckBox_SRT_Enable, New_ShaderTechniquePassInfos.NumPasses > 1);

    // The extra render target.
    const TQMX_RendertargettextureData& rt = New_ShaderRendertargetData;
    // Only the manual type takes its size from the two edits. For the other types the size panel
    // is hidden and the scale factor is shown in its place.
    const bool manual = rt.SizeType == rttstManual;
    loShaderSetIndex(ComboBox_SRT_SizeType, int(rt.SizeType));
    scPanel_SRT_Size_Manual->setVisible(manual);
    scPanel_SRT_Size_Scale->setVisible(!manual);
    for (QWidget* w : {static_cast<QWidget*>(MouseUpDownEdit_SRT_SizeX),
                       static_cast<QWidget*>(MouseUpDownEdit_SRT_SizeY), static_cast<QWidget*>(ComboBox_SRT_Size)})
        w->setEnabled(manual);
    // The cached setters are used because this code runs often: they leave the user's text alone
    // until the stored number really changes.
    loShaderSetCachedInt(MouseUpDownEdit_SRT_SizeX, rt.SizeX);
    loShaderSetCachedInt(MouseUpDownEdit_SRT_SizeY, rt.SizeY);
    // A size without a row, such as 1024 x 512, returns -1; the box is then left as it is and the
    // two edits carry the real size.
    if (const int row = loShaderTextureSizeRow(rt.SizeX, rt.SizeY); row >= 0) loShaderSetIndex(ComboBox_SRT_Size, row);
    loShaderSetCachedFloat(MouseUpDownEdit_SRT_Scale, rt.Scale);
    // Without a selection currentData() is invalid and converts to 0, which would look like format
    // 0. The second test catches that, so the row is still selected.
    if (ComboBox_SRT_Format->currentData().toInt() != rt.Format || ComboBox_SRT_Format->currentIndex() < 0)
        loShaderSetIndex(ComboBox_SRT_Format, ComboBox_SRT_Format->findData(rt.Format));

    // The shadow map.
    const TQMX_RendertargettextureData& sm = New_ShaderLightShadowMap_Data;
    // The shadow map follows the same rules as the render target, except that its size controls
    // stay visible and are merely disabled for the automatic size types.
    const bool smManual = sm.SizeType == rttstManual;
    loShaderSetIndex(ComboBox_ShaderlightShadowmap_SizeType, int(sm.SizeType));
    for (QWidget* w : {static_cast<QWidget*>(ComboBox_ShaderlightShadowmap_Size),
                       static_cast<QWidget*>(MouseUpDownEdit_ShaderlightShadowmap_Width),
                       static_cast<QWidget*>(MouseUpDownEdit_ShaderlightShadowmap_Height)})
        w->setEnabled(smManual);
    loShaderSetCachedInt(MouseUpDownEdit_ShaderlightShadowmap_Width, sm.SizeX);
    loShaderSetCachedInt(MouseUpDownEdit_ShaderlightShadowmap_Height, sm.SizeY);
    if (const int row = loShaderTextureSizeRow(sm.SizeX, sm.SizeY); row >= 0)
        loShaderSetIndex(ComboBox_ShaderlightShadowmap_Size, row);
    if (ComboBox_ShaderlightShadowmap_Format->currentData().toInt() != sm.Format ||
        ComboBox_ShaderlightShadowmap_Format->currentIndex() < 0)
        loShaderSetIndex(ComboBox_ShaderlightShadowmap_Format,
                         ComboBox_ShaderlightShadowmap_Format->findData(sm.Format));
    loShaderSetChecked(CheckBox_ShaderlightShadowmap_2D, New_ShaderLightShadowMap_Load2DMap);
    loShaderSetChecked(CheckBox_ShaderlightShadowmap_Cube, New_ShaderLightShadowMap_LoadCubeMap);

    // The subtrack rows.
    if (FShaderSubtrackAssignmentSingleTrackSettings_Frames[0].ComboBox_ShaderSubtrack_Type->count() == 0)
        UpdateShaderSubtrackAssignmentLists(false);
    // Each frame shows the entry with its own index, so the entry array must hold at least as many
    // elements as there are frames.
    for (size_t j = 0; j < FShaderSubtrackAssignmentSingleTrackSettings_Frames.size(); ++j) {
        const TQMX_ShaderTrackToShaderVar_Assigner& entry =
            New_ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[j];
        TShaderSubtrackAssignmentFrame& f = FShaderSubtrackAssignmentSingleTrackSettings_Frames[j];
        // The list rows are built in the order of the variable ids, so the id itself is the row
        // number.
        loShaderSetIndex(f.ComboBox_ShaderSubtrack_Type, int(entry.DestVarID));
        loShaderSetIndex(f.ComboBox_ShaderSubtrack_CalcType, int(entry.DestVarCalcType));
    }
}

// Reads the state of the working copy's file and technique from the shader manager and writes it
// to the head, the tab title and the two text fields. It goes from file to technique to passes to
// variables and returns at the first stage that has nothing to offer. It can change
// New_ShaderTechnique, New_ShaderTechniquePassInfos and the render target's size.
void TForm_MirevoObjectLoadObjectCommandEditor::UpdateShaderData() {
    // Returns before the tag is recorded. The change therefore stays pending while the form is
    // hidden and is picked up when ShowShaderPage runs on the visible form.
    if (!isVisible()) return;
    TQMX_D3D12_Shader_Manager* manager = GlobalShaderManager;
    // Recorded before anything is read: a change that arrives during the reading moves the
    // manager's tag again and leads to another refresh instead of being lost.
    FmShaderChangedTAG = manager ? manager->ChangedTAG() : 0;
    const int shaderTab = PageControl_Editor->indexOf(TabSheet_ShaderRendering);
    auto setTab = [&](const QString& Text) { PageControl_Editor->setTabText(shaderTab, Text); };

    // The files the manager holds.
    {
        const QSignalBlocker block(ComboBox_Shaderfile);
        ComboBox_Shaderfile->clear();
        QStringList files;
        if (manager) {
            const int count = manager->GetShaderFilesCount();
            // The manager can return no file for a number below the count just read, so each
            // result is tested before its name is used.
            for (int i = 0; i < count; ++i)
                if (const auto file = manager->GetShaderFileNr(i)) files << file->FileName();
        }
        files.sort(Qt::CaseInsensitive);
        ComboBox_Shaderfile->addItems(files);
        // Comes after addItems, because filling an empty combo box selects its first row and puts
        // that row's text into the edit. The name is shown even if the manager does not hold the
        // file.
        ComboBox_Shaderfile->setEditText(New_ShaderFile);
    }
    // Lives until the end of the function and so covers each early return, including the ones that
    // clear the list.
    const QSignalBlocker blockTechniques(ComboBox_ShaderTechniqueToUse);
    // Checked on disk before the manager is asked. New_ShaderTechnique is kept in this case, so
    // the choice is still there when the file turns up again.
    if (!loShaderFileExists(New_ShaderFile)) {
        loShaderSetLabel(Label_EffectAction, QStringLiteral("ERROR"), "red");
        setTab(QStringLiteral("Shader (Error!)"));
        Memo_EffectErrorMessage->setPlainText(New_ShaderFile + QStringLiteral("\n NOT FOUND!"));
        ComboBox_ShaderTechniqueToUse->clear();
        return;
    }
    ComboBox_ShaderTechniqueToUse->clear();
    // The shared pointer keeps the file object alive for the rest of the function, even if the
    // manager lets go of it meanwhile.
    const std::shared_ptr<TQMX_D3D12_Shader_File> file =
        manager ? manager->GetShaderFile(New_ShaderFile, false) : nullptr;
    if (!file) {
        setTab(QStringLiteral("Shader (NO filename)"));
        if (!manager) loShaderSetLabel(Label_EffectAction, QStringLiteral("ERROR: no shader manager"), "red");
        return;
    }

    // The techniques in file order; a technique the file lacks gives way
    // to its first.
    QStringList techniques;
    for (const auto& description : file->ShaderTechniqueDescription_Array().Items) techniques << description.Name;
    ComboBox_ShaderTechniqueToUse->addItems(techniques);
    // The comparison is case-sensitive. If "Blur" is set and the file offers "Main" and "Glow",
    // the name is cleared here and the next line sets "Main". A file without techniques leaves the
    // name empty, and indexOf then gives -1, which selects nothing.
    if (!techniques.contains(New_ShaderTechnique)) New_ShaderTechnique.clear();
    if (New_ShaderTechnique.isEmpty() && !techniques.isEmpty()) New_ShaderTechnique = techniques.first();
    ComboBox_ShaderTechniqueToUse->setCurrentIndex(techniques.indexOf(New_ShaderTechnique));

    try {
        // An empty name is not looked up; it takes the same path as a technique the manager cannot
        // deliver.
        const IQMX_D3D12_Shader_Technique technique =
            New_ShaderTechnique.isEmpty() ? nullptr
                                          : manager->GetShaderTechnique(New_ShaderFile, New_ShaderTechnique, 1000);
        if (!technique) {
            loShaderSetLabel(Label_EffectAction, QStringLiteral("ERROR: ShaderTechnique = nil"), "red");
            setTab(QStringLiteral("Shader (ERROR)"));
            // Resets the pass count, so that the page does not go on showing the extra render
            // targets of the previous technique.
            New_ShaderTechniquePassInfos = TQMX_D3D12_Shader_Technique_Settings();
            return;
        }
        // A technique nobody compiled yet is queued; the manager's change
        // tag then moves and the idle pass shows the result.
        HRESULT result = technique->Technique_CompilationResult();
        // Queued once only: while the technique waits in the list, later refreshes find it there
        // and do not add it again. Without a device nothing is queued.
        if (result == E_PENDING && manager->Device() && !technique->IsAddedToItemsToProcess())
            manager->ItemsToProcess_Add(technique);
        const TQMX_D3D12_Shader_Technique_Settings settings = technique->Technique_Settings();
        // E_PENDING is itself a failure code, so it has to be tested before Failed(); in the other
        // order each waiting technique would be reported as a failed compilation.
        if (result == E_PENDING) {
            loShaderSetLabel(Label_EffectAction, QStringLiteral("Pending / Compiling..."), "#b8a000");
            setTab(QStringLiteral("Shader (Pending..)"));
        } else if (Failed(result)) {
            loShaderSetLabel(Label_EffectAction, QStringLiteral("ERROR: Compilation failed"), "red");
            setTab(QStringLiteral("Shader (ERROR)"));
        } else if (settings.Parser_NumErrors >= 1) {
            loShaderSetLabel(Label_EffectAction, QStringLiteral("ERROR: Parsing failed"), "red");
            setTab(QStringLiteral("Shader (ERROR)"));
        } else {
            loShaderSetLabel(Label_EffectAction, QStringLiteral("OK"), "green");
            // The global pointer is loaded once into a local, so the null test and the calls below
            // work on the same pointer.
            TQMX_D3D_Renderer* renderer = GlobalRenderer.load();
            // A bare name names the file of the shader folder.
            const bool isDefault =
                renderer && (renderer->IsDefaultShaderRendering_Graphics(New_ShaderFile, New_ShaderTechnique) ||
                             (!New_ShaderFile.contains(u'/') &&
                              renderer->IsDefaultShaderRendering_Graphics(
                                  QDir(QFileInfo(renderer->D3D12_BaseShaderTechniques_FileName_Graphics()).path())
                                      .filePath(New_ShaderFile),
                                  New_ShaderTechnique)));
            // The name is tried as it stands first, then placed in the folder of the renderer's
            // base technique file: with "/data/fx/Base.abc" there, "My.abc" is also tried as
            // "/data/fx/My.abc". A name that contains a slash is not tried a second time.
            setTab(isDefault ? QStringLiteral("Shader (default)") : QStringLiteral("Shader (user)"));
        }
        // ShowShaderPage takes its pass count from here, for the tab title and the "Enabled" mark.
        New_ShaderTechniquePassInfos = settings;

        // Status: parser errors, then every pass with its compiled functions.
        QStringList lines;
        lines << settings.GetParserErrorString();
        // The compiling thread writes the passes' records under the
        // technique's write lock: they are read under its read lock, and
        // left out while it compiles (the page is shown again when the
        // compilation has ended).
        const bool passesRead = technique->Enter_Read(100);
        // Without the lock the count is 0, so the loop below does not touch the passes at all.
        const int passes = passesRead ? technique->GetPassesCount() : 0;
        for (int p = 0; p < passes; ++p) {
            const auto pass = technique->GetTechniquePassNr(p);
            if (!pass) continue;
            lines << QStringLiteral("Pass[") + QString::number(p) + QStringLiteral("]: ") + pass->PassName();
            const auto& functions = pass->PassData().ShaderPassFunctions;
            // The two lists are walked with one index, which is valid only when they have the same
            // length. If they differ, the counts are written to the status text instead.
            if (pass->PassShaderDataCount() == int(functions.size())) {
                for (int f = 0; f < int(functions.size()); ++f) {
                    const TQMX_D3D12_ShaderData* data = pass->GetPassShaderData(f);
                    const auto& function = functions[size_t(f)];
                    // Entries without compiled data and function slots of type sft_NULL produce no
                    // line.
                    if (!data || function.ShaderFunctionType == sft_NULL) continue;
                    lines << QStringLiteral("  ") + ShaderFunctionTypeName(function.ShaderFunctionType) +
                                 QStringLiteral(" = ") + function.ShaderFunctionName + QStringLiteral("  ") +
                                 function.ShaderFunctionTarget;
                    // Each function reports its own result, so one can see which stage of a pass
                    // failed.
                    lines << QStringLiteral("    ") + DXResultToString(data->ShaderCompilationResult);
                    if (!data->ShaderCompilationMessage.isEmpty())
                        lines << QStringLiteral("    Message: ") + data->ShaderCompilationMessage;
                }
            } else {
                lines << QStringLiteral("  ERROR: PassShaderDataCount(") +
                             QString::number(pass->PassShaderDataCount()) +
                             QStringLiteral(") <> ShaderFunctionsCount(") + QString::number(functions.size()) +
                             QStringLiteral(")");
            }
            lines << QString();
        }
        // Released only if it was obtained, and before the remaining texts are built, so the
        // compiling thread is not held up longer than needed.
        if (passesRead) technique->Leave_Read();
        const TQMX_ShaderVarDescriptionsOfTechnique variables = technique->ShaderVarDescriptions();
        // Each item is added even when it is empty, so the status text can contain blank lines.
        lines << variables.GetItemsErrors() << file->ShaderDefines_Errors() << file->ShaderDefines_String() << QString()
              << file->ShaderTechniquePresets_Errors();
        Memo_EffectErrorMessage->setPlainText(lines.join(u'\n'));

        // The technique's variables.
        QStringList vars;
        QStringList defines;
        for (const TQMX_ShaderVarDescr& v : variables.Items) {
            // One line per variable: its name, its description and, if the shader sets one, its
            // base value. A variable whose base value is not set, or turns into empty text, has no
            // "[Base: ...]" part.
            QString line = v.Name + QStringLiteral(": ") +
                           v.Description(true, true, false, true, QStringLiteral("  "), QStringLiteral(",  "),
                                         QStringLiteral("  "));
            const QString base = v.BaseValueSet
                                     ? Value4ToString(v.BaseValue, false, false, true, int(v.VarType), false, svctAdd)
                                     : QString();
            if (!base.isEmpty()) line += QStringLiteral("  [Base: ") + base + QStringLiteral("]");
            vars << line;
            // Lists the variables that are known under a second name. When the two names differ
            // only in case there is nothing to tell, and with no such variable the heading is left
            // out too.
            if (v.Name.compare(v.NameWithDefine, Qt::CaseInsensitive) != 0)
                defines << v.Name + QStringLiteral(" = ") + v.NameWithDefine;
        }
        QString text = vars.join(u'\n');
        if (!defines.isEmpty()) text += QStringLiteral("\n\nSV defines:\n") + defines.join(u'\n');
        Memo_ShaderTechniqueVariables->setPlainText(text);
    } catch (const std::exception& e) {
        // An exception from reading the technique ends in a hint text; the function then continues
        // with the render target below.
        GlobalApplicationHintText(
            QStringLiteral("TForm_MirevoObjectLoadObjectCommandEditor.UpdateShaderData exception: ") +
                QString::fromUtf8(e.what()),
            true, QStringLiteral("Global"));
    }

    // A manual render target that has no size yet takes the target's.
    if (!New_ShaderTechnique.isEmpty()) {
        if (New_ShaderRendertargetData.SizeType == rttstManual &&
            (New_ShaderRendertargetData.SizeX < 2 || New_ShaderRendertargetData.SizeY < 2))
            Button_SRT_FitSizeClick();
        // Only an up-to-date tag is changed. A pending 2 has to survive, since turning it into -1
        // would drop the automatic assignment the user asked for.
        if (ComboBox_Shaderfile_Tag == 1) ComboBox_Shaderfile_Tag = -1;
    }
}

// Shows New_ShaderCompilerFlags in the list. It runs after a load and after each click, when it
// turns the clicked state into the one the stored flags stand for.
void TForm_MirevoObjectLoadObjectCommandEditor::UpdateCompilerFlagChecks() {
    // Needed because setCheckState emits itemChanged, whose handler calls this function: without
    // the block, a half-updated list would be read back into the flags.
    const QSignalBlocker block(CheckListBox_Shader_CompilerFlags);
    for (int i = 0; i < CheckListBox_Shader_CompilerFlags->count(); ++i) {
        QListWidgetItem* item = CheckListBox_Shader_CompilerFlags->item(i);
        const uint32_t v = item->data(Qt::UserRole).toUInt();
        // Single flags are tested by their own bit, the levels against the whole two-bit field.
        // For flags 32769 the field is 32768, so LEVEL3 is checked and LEVEL1 with its value 0 is
        // not, while the bit 1 checks DEBUG.
        const bool checked = v != 0 && v < 16384 ? (New_ShaderCompilerFlags & v) == v
                                                 : (New_ShaderCompilerFlags & cLoShaderOptimizationMask) == v;
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
}

// Fills the variable lists of all subtrack rows with names and, where the technique has them,
// descriptions. With AutoAssign it also rewrites the assignments of all tracks, which discards
// what the user had chosen, so a mere refill has to pass false.
void TForm_MirevoObjectLoadObjectCommandEditor::UpdateShaderSubtrackAssignmentLists(bool AutoAssign) {
    QStringList names;
    // One entry per variable id, in id order and without gaps. The handlers and ShowShaderPage use
    // the row number as the id, so no row may be sorted or left out.
    for (int i = 0; i < QMX_ShaderVarCount; ++i) names << ShaderVarName(i);
    TQMX_ShaderVarDescriptionsOfTechnique descriptions;
    // If no descriptions are available, the lists show the bare names and the automatic assignment
    // simply counts up.
    const bool described =
        GetShaderVarDescriptionsOfTechnique(New_ShaderFile, New_ShaderTechnique, descriptions, false);
    std::array<QString, QMX_ShaderVarCount> texts;
    if (described) {
        for (int i = 0; i < QMX_ShaderVarCount; ++i) {
            TQMX_ShaderVarDescr descr;
            if (!ShaderVarDescriptions_FindByName(names[i], descriptions, descr)) continue;
            texts[size_t(i)] = descr.Description(true, true, false, true, QStringLiteral("  "), QStringLiteral(",  "),
                                                 QStringLiteral("  "));
            // From here on names[i] is display text and no longer a lookup key, which is why the
            // assignment below asks ShaderVarName again.
            names[i] += QStringLiteral(" ") + texts[size_t(i)];
        }
    }
    for (TShaderSubtrackAssignmentFrame& f : FShaderSubtrackAssignmentSingleTrackSettings_Frames) {
        const QSignalBlocker block(f.ComboBox_ShaderSubtrack_Type);
        // Clearing the list loses the selection, so the row is remembered and set again. The rows
        // keep their meaning across a refill because they are ids. On the first fill the index is
        // -1, which also undoes the automatic selection of row 0.
        const int index = f.ComboBox_ShaderSubtrack_Type->currentIndex();
        f.ComboBox_ShaderSubtrack_Type->clear();
        f.ComboBox_ShaderSubtrack_Type->addItems(names);
        f.ComboBox_ShaderSubtrack_Type->setCurrentIndex(index);
    }
    if (!AutoAssign) return;
    // Described variables first, in their order; the rest follow the highest.
    auto& entries = New_ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar;
    constexpr int tracks = QMX_ShaderTrackValues;
    int j = 0;
    // Highest variable id handed out so far; the remaining tracks continue from it.
    int top = 0;
    if (described) {
        // Stops when either the variables or the tracks run out, so a technique with more
        // described variables than tracks uses the ones with the lowest ids.
        for (int i = 0; i < QMX_ShaderVarCount && j < tracks; ++i) {
            TQMX_ShaderVarDescr descr;
            if (!ShaderVarDescriptions_FindByName(ShaderVarName(i), descriptions, descr)) continue;
            const QString text = texts[size_t(i)].trimmed();
            // A variable whose description is empty or just a dash does not take up a track.
            if (text.isEmpty() || text == QStringLiteral("-")) continue;
            // Automatic entries are always additive; a "*" set by hand is replaced.
            entries[j] = {TQMX_ShaderVarID(i), svctAdd};
            top = std::max(top, i);
            ++j;
        }
    }
    for (; j < tracks; ++j) {
        // With variables 2 and 5 described, tracks 0 and 1 get 2 and 5 and the next ones 6, 7, 8
        // and so on. Without any description the count starts at 1. At the end of the ids the last
        // one is repeated, so the value stays a valid id.
        top = std::min(top + 1, QMX_ShaderVarCount - 1);
        entries[j] = {TQMX_ShaderVarID(top), svctAdd};
    }
}

// ---------------------------------------------------------------------------
// Handlers
// ---------------------------------------------------------------------------

void TForm_MirevoObjectLoadObjectCommandEditor::ComboBox_ShaderfileExit() {
    if (IsLoadObjectFormUpdating()) return;
    const QString text = ComboBox_Shaderfile->currentText().trimmed();
    // A refused name leaves the working copy and the tags untouched, so the command keeps its
    // previous shader; the user is told which one that is.
    if (!CheckShaderFileName(text, false)) {
        GlobalApplicationHintText(QStringLiteral("Load-object editor: \"") + text +
                                      QStringLiteral("\" is no shader file; the shader stays ") + New_ShaderFile,
                                  true, QStringLiteral("Global"));
        return;
    }
    // Finishing the edit without a change, or a second signal for the same choice, ends here and
    // saves a full reload of the shader data.
    if (text.compare(New_ShaderFile, Qt::CaseInsensitive) == 0 && ComboBox_Shaderfile_Tag == 1) return;
    New_ShaderFile = text;
    // The box already contains the new name, so the text comparison in ShowShaderPage finds no
    // difference. It is the forgotten tag, which differs from any non-zero tag of the manager,
    // that makes the new file be read.
    FmShaderChangedTAG = 0;
    // With -1 the head is refreshed but the subtrack assignment is kept; choosing another
    // technique uses 2 and assigns anew.
    ComboBox_Shaderfile_Tag = -1;
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::Button_ShaderFileClick() {
    // Works on a copy that goes into the dialog as the start value and comes back as the result,
    // so cancelling or picking an unsuitable file changes nothing.
    QString name = New_ShaderFile;
    if (!BrowseFile(QStringLiteral("Open a shader file..."), loShaderFileFilter(), name)) return;
    if (!CheckShaderFileName(name, false)) return;
    New_ShaderFile = name;
    FmShaderChangedTAG = 0;
    ComboBox_Shaderfile_Tag = -1;
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::ComboBox_ShaderTechniqueToUseExit() {
    if (IsLoadObjectFormUpdating()) return;
    New_ShaderTechnique = ComboBox_ShaderTechniqueToUse->currentText();
    // The variables belong to the technique, so a new technique also gets a new automatic
    // assignment. The 2 is consumed in step 4 of ShowShaderPage, after the technique's data has
    // been read.
    ComboBox_Shaderfile_Tag = 2;
    FmShaderChangedTAG = 0;
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::SpeedButton_ShaderSubtrackAssignment_AutoClick() {
    // The assignment is not done here but requested: the 2 makes the next ShowShaderPage call
    // UpdateShaderSubtrackAssignmentLists(true), and the rows are then shown from the new entries.
    ComboBox_Shaderfile_Tag = 2;
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::ComboBox_ShaderSubtrack_TypeSelect(int Frame, int Index) {
    // Frame indexes the 20 assignments and Index becomes a variable id, so both are limited before
    // use. A cleared selection arrives as -1 and is ignored.
    if (IsLoadObjectFormUpdating() || DisableUpdateToProject() || Frame < 0 || Frame >= 20 || Index < 0 ||
        Index >= QMX_ShaderVarCount)
        return;
    // Changes the variable and leaves the entry's calculation type alone. No redraw is requested,
    // as the box already shows the choice.
    New_ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[Frame].DestVarID = TQMX_ShaderVarID(Index);
}

void TForm_MirevoObjectLoadObjectCommandEditor::ComboBox_ShaderSubtrack_CalcTypeSelect(int Frame, int Index) {
    if (IsLoadObjectFormUpdating() || DisableUpdateToProject() || Frame < 0 || Frame >= 20 || Index < 0 || Index > 1)
        return;
    New_ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[Frame].DestVarCalcType = TQMX_ShaderVarCalcType(Index);
}

void TForm_MirevoObjectLoadObjectCommandEditor::ComboBox_SRT_SizeTypeSelect(int Index) {
    loSelectRenderTextureSizeType(*this, New_ShaderRendertargetData, Index);
}

void TForm_MirevoObjectLoadObjectCommandEditor::ComboBox_SRT_SizeSelect(int Index) {
    loSelectRenderTextureSize(*this, New_ShaderRendertargetData, Index);
}

void TForm_MirevoObjectLoadObjectCommandEditor::MouseUpDownEdit_SRT_SizeXYExit(QObject* Sender) {
    loTakeRenderTextureSizeEdit(*this, New_ShaderRendertargetData, Sender, MouseUpDownEdit_SRT_SizeX);
}

void TForm_MirevoObjectLoadObjectCommandEditor::MouseUpDownEdit_SRT_ScaleExit() {
    if (IsLoadObjectFormUpdating() || DisableUpdateToProject()) return;
    bool ok = false;
    // The text is read with a decimal point whatever the system language is, which matches the way
    // loShaderSetCachedFloat writes it.
    const float value = MouseUpDownEdit_SRT_Scale->text().trimmed().toFloat(&ok);
    if (ok) New_ShaderRendertargetData.Scale = value;
    // Makes the refresh rewrite the edit even when the value stayed the same, so unreadable input
    // is replaced by the stored scale.
    MouseUpDownEdit_SRT_Scale->setProperty("Tag", QVariant());
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::ComboBox_SRT_FormatSelect(int Index) {
    loSelectRenderTextureFormat(*this, New_ShaderRendertargetData, ComboBox_SRT_Format, Index);
}

// Takes the size of the first image level if that level is a render target with a known size,
// otherwise the original size of the image, otherwise the viewport's. UpdateShaderData also calls
// it, for a manual target with a side below 2.
void TForm_MirevoObjectLoadObjectCommandEditor::Button_SRT_FitSizeClick() {
    const TMirevoObjectLoadObject_ImageLevelData& level = New_ImageData[0];
    QSize size;
    if (level.RenderTarget && level.ImageInfos.MaxWidth != 0 && level.ImageInfos.MaxHeight != 0)
        size = QSize(level.ImageInfos.MaxWidth, level.ImageInfos.MaxHeight);
    else if (Image_OriginalWidth > 0 && Image_OriginalHeight > 0)
        size = QSize(Image_OriginalWidth, Image_OriginalHeight);
    else
        size = CallOr(RendererServices().GetCurrent_ViewportSize, QSize());
    // Only the two sides are written; the size type stays what it was.
    New_ShaderRendertargetData.SizeX = size.width();
    New_ShaderRendertargetData.SizeY = size.height();
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::CheckListBox_Shader_CompilerFlagsClickCheck(QListWidgetItem* Item) {
    if (IsLoadObjectFormUpdating() || !Item) return;
    // The optimisation levels share two bits: checking two of them gives
    // the level of both bits.
    uint32_t flags = 0;
    // The flags are rebuilt from all rows and not adjusted by the clicked one. Starting from 0
    // means that an unchecked row simply does not contribute its bits.
    for (int i = 0; i < CheckListBox_Shader_CompilerFlags->count(); ++i) {
        QListWidgetItem* item = CheckListBox_Shader_CompilerFlags->item(i);
        if (item->checkState() == Qt::Checked) flags |= item->data(Qt::UserRole).toUInt();
    }
    New_ShaderCompilerFlags = flags;
    // Brings the rows in line with the result: with LEVEL0 and LEVEL3 both checked, 16384 | 32768
    // gives 49152, so both lose their check and LEVEL2 gets it.
    UpdateCompilerFlagChecks();
}

void TForm_MirevoObjectLoadObjectCommandEditor::ComboBox_ShaderlightShadowmap_SizeTypeSelect(int Index) {
    loSelectRenderTextureSizeType(*this, New_ShaderLightShadowMap_Data, Index);
}

void TForm_MirevoObjectLoadObjectCommandEditor::ComboBox_ShaderlightShadowmap_SizeSelect(int Index) {
    loSelectRenderTextureSize(*this, New_ShaderLightShadowMap_Data, Index);
}

void TForm_MirevoObjectLoadObjectCommandEditor::ComboBox_ShaderlightShadowmap_FormatSelect(int Index) {
    loSelectRenderTextureFormat(*this, New_ShaderLightShadowMap_Data, ComboBox_ShaderlightShadowmap_Format, Index);
}

void TForm_MirevoObjectLoadObjectCommandEditor::MouseUpDownEdit_ShaderlightShadowmap_SizeExit(QObject* Sender) {
    loTakeRenderTextureSizeEdit(*this, New_ShaderLightShadowMap_Data, Sender,
                                MouseUpDownEdit_ShaderlightShadowmap_Width);
}

// Asks for a file name. FileName is the start value on entry and is overwritten only when the
// dialog is accepted; the result tells the caller whether to use it.
bool TForm_MirevoObjectLoadObjectCommandEditor::BrowseFile(const QString& Title, const QString& Filter,
                                                           QString& FileName) {
    // If a hook is set it replaces the dialog completely. It receives the title and the name but
    // not the filter.
    if (BrowseFileHook) return BrowseFileHook(Title, FileName);
    SetDisableStayOnTopUpdate(true);
    // Undoes the setting on both ways out, after a choice as well as after a cancel, and also if
    // the dialog throws.
    const auto restore = qScopeGuard([this] { SetDisableStayOnTopUpdate(false); });
    TQMXOpenDialog dialog(this);
    dialog.Title = Title;
    dialog.Filter = Filter + QStringLiteral("|All files|*.*");
    dialog.FileName = FileName;
    if (!dialog.Execute(this)) return false;
    FileName = dialog.FileName;
    return true;
}

// Handles what must wait for a quiet moment: opening the list of a box that was just entered, and
// noticing changes the shader manager made on its own.
void TForm_MirevoObjectLoadObjectCommandEditor::IdleAction(QObject* Sender, int64_t IdleTime) {
    TForm_CustomSubTrackCommandEditor::IdleAction(Sender, IdleTime);
    // FLastIdleTime holds the earliest time of the next pass, not the time of the last one. It is
    // compared with IdleTime, so both have to come from the same clock.
    if (!isVisible() || IdleTime <= FLastIdleTime) return;
    // Sets the next pass 500 ticks after the end of this one, so the time spent in a slow redraw
    // is not counted against the pause.
    const auto next = qScopeGuard([this] { FLastIdleTime = GlobalGetTickCount() + 500; });
    if (QComboBox* box = FNeedsToDropDownComboBox) {
        // Cleared before the list opens, so an idle call that arrives while it is opening does not
        // open it a second time.
        FNeedsToDropDownComboBox = nullptr;
        // The user may have changed the page during the delay, so the box can be hidden by now;
        // the request is then dropped.
        if (box->isVisible()) box->showPopup();
    }
    // A technique that finished compiling (or a changed effect file) shows
    // its state without the user's doing.
    if (GlobalShaderManager && GlobalShaderManager->ChangedTAG() != FmShaderChangedTAG) Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::ComboBox_ShaderfileOrTecEnter(QComboBox* Box) {
    // With the list already open there is nothing to request; a second popup would otherwise
    // follow after it was closed.
    if (!Box || (Box->view() && Box->view()->isVisible())) return;
    // Only with the mouse on the text part: the drop-down button opens the
    // list by itself.
    const QPoint mouse = Box->mapFromGlobal(QCursor::pos());
    // The drop-down button is taken to be as wide as the box is high: for a box of 200 x 24 the
    // list opens by itself for x below 176. Focus that arrives by keyboard with the mouse
    // elsewhere opens nothing.
    if (!Box->rect().contains(mouse) || mouse.x() >= Box->width() - Box->height()) return;
    FNeedsToDropDownComboBox = Box;
    // Replaces the running 500-tick pause, so the first idle pass more than 200 ticks from now
    // opens the list. The delay lets the click that brought the focus finish first.
    FLastIdleTime = GlobalGetTickCount() + 200;
}
