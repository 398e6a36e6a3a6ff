/*
 * Builds the controls for one shader mask and writes what the user enters straight into the
 * assigned mask data. The handlers share one path: check that data and an editor form exist and
 * that no display pass is running, store the setting, then ask the form for a forced display. The
 * controls are not filled from the data here, so handlers ask for that display even after refusing
 * a typed value. The frame works through a pointer to the data, which must be assigned before
 * input arrives. Two free functions translate between list rows and format numbers.
 */
#include "editors/visual/Frame_SingleShaderMask_Editor.h"

#include "editors/CustomCommandEditor_DLG.h"
#include "editors/visual/MirevoObjectLoadObjectEditor_DLG.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Log.h"
#include "foundation/forms/QMX_MouseUpDownEdit.h"
#include "visual/Mirevo_LoadObjectCommand.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QVBoxLayout>

#include <array>
#include <cmath>

namespace {

// The position in this table is the row in the format list, so moving an entry changes which
// format a row stands for. Row 0 holds 0, which is also the answer for rows outside the table.
constexpr std::array<int, 15> cShaderMaskRendertargetFormats = {0, 28, 87, 24, 11, 10, 2, 26,
                                                                6, 49, 35, 16, 61, 56, 41};

const QString cShaderMaskSelectedHint = QStringLiteral("Change this parameter for all selected commands");
const QString cShaderMaskFileHint =
    QStringLiteral("Change file by dragging from explorer. Show file in explorer by double-clicking here...");

// A nested run of the size list's handler is ignored.
bool ShaderMaskSizeChangeRunning = false;

// Gives the box its horizontal layout at once, because shaderMaskSelectedBox and the constructor
// add their widgets through the box's layout() and would otherwise get null.
QGroupBox* shaderMaskGroup(const QString& Name, const QString& Caption, QWidget* Parent) {
    auto* box = new QGroupBox(Caption, Parent);
    box->setObjectName(Name);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(4, 14, 4, 4);
    return box;
}

// Appends the box to the group's layout itself. Callers add the group's other controls first,
// which puts this box at the right end of the row.
QCheckBox* shaderMaskSelectedBox(QGroupBox* Box, const QString& Name) {
    auto* box = new QCheckBox(QStringLiteral(" "), Box);
    box->setObjectName(Name);
    box->setToolTip(cShaderMaskSelectedHint);
    Box->layout()->addWidget(box);
    return box;
}

// Unlike shaderMaskSelectedBox, this leaves the new box out of any layout; the caller has to add
// it.
QCheckBox* shaderMaskCheckBox(const QString& Name, const QString& Caption, QWidget* Parent) {
    auto* box = new QCheckBox(Caption, Parent);
    box->setObjectName(Name);
    return box;
}

}  // namespace

// Example: row 2 gives 87, while row -1 (nothing chosen) and row 15 (one past the end) both give
// 0. The lower bound is tested before the cast to size_t, where -1 would become a huge index.
int LoadObjectRendertargetFormatOfRow(int Row) {
    return Row >= 0 && Row < int(cShaderMaskRendertargetFormats.size()) ? cShaderMaskRendertargetFormats[size_t(Row)]
                                                                        : 0;
}

// The reverse lookup: 24 is found at row 3. A format that is not in the table, such as 99, falls
// back to row 0, so translating that row back yields 0 and not the 99 it came from.
int LoadObjectRendertargetRowOfFormat(int Format) {
    for (size_t i = 0; i < cShaderMaskRendertargetFormats.size(); ++i)
        if (cShaderMaskRendertargetFormats[i] == Format) return int(i);
    return 0;
}

// Creates the controls, places them by grid coordinates and connects the signals last. The object
// names match the member names, so a control can be found by name. Qt frees the controls through
// their parents, so no destructor work is needed for them.
TFrame_SingleShaderMaskEditor::TFrame_SingleShaderMaskEditor(QWidget* AOwner) : QWidget(AOwner) {
    setObjectName(QStringLiteral("Frame_SingleShaderMaskEditor"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(2);

    GroupBox_Mask_Filename =
        shaderMaskGroup(QStringLiteral("GroupBox_Mask_Filename"), QStringLiteral("Filename"), this);
    Edit_Maskfile = new QLineEdit(GroupBox_Mask_Filename);
    Edit_Maskfile->setObjectName(QStringLiteral("Edit_Maskfile"));
    Edit_Maskfile->setToolTip(cShaderMaskFileHint);
    Button_BrowseMaskFile = new QPushButton(QStringLiteral("..."), GroupBox_Mask_Filename);
    Button_BrowseMaskFile->setObjectName(QStringLiteral("Button_BrowseMaskFile"));
    Button_BrowseMaskFile->setFixedWidth(28);
    GroupBox_Mask_Filename->layout()->addWidget(Edit_Maskfile);
    GroupBox_Mask_Filename->layout()->addWidget(Button_BrowseMaskFile);
    CheckBox_Selected_Mask_Filename =
        shaderMaskSelectedBox(GroupBox_Mask_Filename, QStringLiteral("CheckBox_Selected_Mask_Filename"));
    grid->addWidget(GroupBox_Mask_Filename, 0, 0, 1, 2);

    GroupBox_Mask_Type = shaderMaskGroup(QStringLiteral("GroupBox_Mask_Type"), QStringLiteral("Type"), this);
    CheckBox_MaskfileIsImage = shaderMaskCheckBox(QStringLiteral("CheckBox_MaskfileIsImage"),
                                                  QStringLiteral("Image - enhanced"), GroupBox_Mask_Type);
    CheckBox_MaskfileIsImageDirect = shaderMaskCheckBox(QStringLiteral("CheckBox_MaskfileIsImageDirect"),
                                                        QStringLiteral("Image - direct"), GroupBox_Mask_Type);
    CheckBox_MaskfileIsVideo =
        shaderMaskCheckBox(QStringLiteral("CheckBox_MaskfileIsVideo"), QStringLiteral("Video"), GroupBox_Mask_Type);
    CheckBox_MaskIsRendertarget = shaderMaskCheckBox(QStringLiteral("CheckBox_MaskIsRendertarget"),
                                                     QStringLiteral("Rendertarget"), GroupBox_Mask_Type);
    CheckBox_ShadermaskIsCubemap = shaderMaskCheckBox(QStringLiteral("CheckBox_ShadermaskIsCubemap"),
                                                      QStringLiteral("Cubemap"), GroupBox_Mask_Type);
    // Starts hidden and disabled; its handler also demands keyboard focus before it changes
    // anything.
    CheckBox_ShadermaskIsCubemap->hide();
    CheckBox_ShadermaskIsCubemap->setEnabled(false);
    CheckBox_MaskTextureHasImageTexSize = shaderMaskCheckBox(QStringLiteral("CheckBox_MaskTextureHasImageTexSize"),
                                                             QStringLiteral("Image-texture size"), GroupBox_Mask_Type);
    CheckBox_MaskTextureHasImageTexSize->hide();
    // The order of this list is the order of the boxes from left to right, and the selection box
    // created next follows them.
    for (QCheckBox* box :
         {CheckBox_MaskfileIsImage, CheckBox_MaskfileIsImageDirect, CheckBox_MaskfileIsVideo,
          CheckBox_MaskIsRendertarget, CheckBox_ShadermaskIsCubemap, CheckBox_MaskTextureHasImageTexSize})
        GroupBox_Mask_Type->layout()->addWidget(box);
    CheckBox_Selected_Mask_Type =
        shaderMaskSelectedBox(GroupBox_Mask_Type, QStringLiteral("CheckBox_Selected_Mask_Type"));
    grid->addWidget(GroupBox_Mask_Type, 1, 0, 1, 2);

    Panel_MaskAspectRatioType = new QWidget(this);
    Panel_MaskAspectRatioType->setObjectName(QStringLiteral("Panel_MaskAspectRatioType"));
    auto* aspectRow = new QHBoxLayout(Panel_MaskAspectRatioType);
    aspectRow->setContentsMargins(0, 0, 0, 0);
    RadioGroup_MaskAspectRatio = new QGroupBox(QStringLiteral("Aspect ratio"), Panel_MaskAspectRatioType);
    RadioGroup_MaskAspectRatio->setObjectName(QStringLiteral("RadioGroup_MaskAspectRatio"));
    auto* radios = new QVBoxLayout(RadioGroup_MaskAspectRatio);
    radios->setContentsMargins(4, 14, 4, 4);
    RadioGroup_MaskAspectRatio_Items = new QButtonGroup(RadioGroup_MaskAspectRatio);
    const QStringList aspectItems = {QStringLiteral("unchanged (original)"), QStringLiteral("fit to image"),
                                     QStringLiteral("fit to base aspect ratio"), QStringLiteral("quadratic"),
                                     QStringLiteral("user defined:")};
    for (int i = 0; i < aspectItems.size(); ++i) {
        auto* radio = new QRadioButton(aspectItems[i], RadioGroup_MaskAspectRatio);
        radio->setObjectName(QStringLiteral("RadioGroup_MaskAspectRatio_Item%1").arg(i));
        // The button id is the loop index, and the click handler stores that id as the aspect
        // ratio type. The order of the texts is therefore part of the stored data: "quadratic" is
        // 3 and "user defined:" is 4. Inserting a text in the middle would shift the meaning of
        // saved values.
        RadioGroup_MaskAspectRatio_Items->addButton(radio, i);
        radios->addWidget(radio);
    }
    // With one button checked from the start in an exclusive group, checkedId() has a valid id to
    // return instead of -1.
    RadioGroup_MaskAspectRatio_Items->button(0)->setChecked(true);
    MouseUpDownEdit_MaskAspectRatio = new TMouseUpDownEdit(RadioGroup_MaskAspectRatio);
    MouseUpDownEdit_MaskAspectRatio->setObjectName(QStringLiteral("MouseUpDownEdit_MaskAspectRatio"));
    MouseUpDownEdit_MaskAspectRatio->setToolTip(QStringLiteral("User defined image aspect-ratio"));
    MouseUpDownEdit_MaskAspectRatio->setText(QStringLiteral("1"));
    radios->addWidget(MouseUpDownEdit_MaskAspectRatio);
    aspectRow->addWidget(RadioGroup_MaskAspectRatio);
    CheckBox_Selected_MaskAspectRatio = new QCheckBox(QStringLiteral(" "), Panel_MaskAspectRatioType);
    CheckBox_Selected_MaskAspectRatio->setObjectName(QStringLiteral("CheckBox_Selected_MaskAspectRatio"));
    CheckBox_Selected_MaskAspectRatio->setToolTip(cShaderMaskSelectedHint);
    aspectRow->addWidget(CheckBox_Selected_MaskAspectRatio, 0, Qt::AlignTop);
    // Covers grid rows 2 to 4 in the left column, beside the size, mipmap and format groups that
    // take one row each in the right column.
    grid->addWidget(Panel_MaskAspectRatioType, 2, 0, 3, 1);

    GroupBox_MaskSize = shaderMaskGroup(QStringLiteral("GroupBox_MaskSize"), QStringLiteral("Mask-size"), this);
    ComboBox_MaskSize = new QComboBox(GroupBox_MaskSize);
    ComboBox_MaskSize->setObjectName(QStringLiteral("ComboBox_MaskSize"));
    Label_SupportedMaskSizes = new QLabel(QStringLiteral("pixels"), GroupBox_MaskSize);
    Label_SupportedMaskSizes->setObjectName(QStringLiteral("Label_SupportedMaskSizes"));
    Label_SupportedMaskSizes->setToolTip(
        QStringLiteral("Single field quadratic texture size (used if no XY-size given or not supported on GPU)"));
    // A group inside the size group with a row layout of its own, so width and height stay
    // together while the outer layout treats them as one item.
    auto* userSize = new QGroupBox(QStringLiteral("User size (if both > 0)"), GroupBox_MaskSize);
    userSize->setObjectName(QStringLiteral("GroupBox_MaskUserSize"));
    auto* userRow = new QHBoxLayout(userSize);
    userRow->setContentsMargins(4, 14, 4, 4);
    MouseUpDownEdit_MaskSize_X = new TMouseUpDownEdit(userSize);
    MouseUpDownEdit_MaskSize_X->setObjectName(QStringLiteral("MouseUpDownEdit_MaskSize_X"));
    MouseUpDownEdit_MaskSize_X->setText(QStringLiteral("1"));
    MouseUpDownEdit_MaskSize_Y = new TMouseUpDownEdit(userSize);
    MouseUpDownEdit_MaskSize_Y->setObjectName(QStringLiteral("MouseUpDownEdit_MaskSize_Y"));
    MouseUpDownEdit_MaskSize_Y->setText(QStringLiteral("1"));
    userRow->addWidget(new QLabel(QStringLiteral("Width"), userSize));
    userRow->addWidget(MouseUpDownEdit_MaskSize_X);
    userRow->addWidget(new QLabel(QStringLiteral("Height"), userSize));
    userRow->addWidget(MouseUpDownEdit_MaskSize_Y);
    GroupBox_MaskSize->layout()->addWidget(ComboBox_MaskSize);
    GroupBox_MaskSize->layout()->addWidget(Label_SupportedMaskSizes);
    GroupBox_MaskSize->layout()->addWidget(userSize);
    CheckBox_Selected_MaskTexture =
        shaderMaskSelectedBox(GroupBox_MaskSize, QStringLiteral("CheckBox_Selected_MaskTexture"));
    grid->addWidget(GroupBox_MaskSize, 2, 1);

    GroupBox_MipmapLevels_Mask =
        shaderMaskGroup(QStringLiteral("GroupBox_MipmapLevels_Mask"), QStringLiteral("Mipmap levels"), this);
    SpinEdit_MaskMipmapCount = new QSpinBox(GroupBox_MipmapLevels_Mask);
    SpinEdit_MaskMipmapCount->setObjectName(QStringLiteral("SpinEdit_MaskMipmapCount"));
    // The spin box enforces these bounds itself, which is why the change handler can store the
    // value without a range test of its own.
    SpinEdit_MaskMipmapCount->setRange(0, 16);
    Label_MaskMipmapInfos = new QLabel(QStringLiteral("MIPS"), GroupBox_MipmapLevels_Mask);
    Label_MaskMipmapInfos->setObjectName(QStringLiteral("Label_MaskMipmapInfos"));
    Label_MaskMipmapInfos->setToolTip(QStringLiteral("Size of the smallest created mipmap"));
    GroupBox_MipmapLevels_Mask->layout()->addWidget(SpinEdit_MaskMipmapCount);
    GroupBox_MipmapLevels_Mask->layout()->addWidget(Label_MaskMipmapInfos);
    CheckBox_Selected_MaskMipmapCount =
        shaderMaskSelectedBox(GroupBox_MipmapLevels_Mask, QStringLiteral("CheckBox_Selected_MaskMipmapCount"));
    grid->addWidget(GroupBox_MipmapLevels_Mask, 3, 1);

    GroupBox_MaskAlphaChannel =
        shaderMaskGroup(QStringLiteral("GroupBox_MaskAlphaChannel"), QStringLiteral("Alpha- / texture-type"), this);
    ComboBox_MaskAlphaCalcMethod = new QComboBox(GroupBox_MaskAlphaChannel);
    ComboBox_MaskAlphaCalcMethod->setObjectName(QStringLiteral("ComboBox_MaskAlphaCalcMethod"));
    CheckBox_MaskAlphaZeroIfNeighborPixelZero =
        shaderMaskCheckBox(QStringLiteral("CheckBox_MaskAlphaZeroIfNeighborPixelZero"),
                           QStringLiteral("A = 0 if neighbor-color 0"), GroupBox_MaskAlphaChannel);
    GroupBox_MaskAlphaChannel->layout()->addWidget(ComboBox_MaskAlphaCalcMethod);
    GroupBox_MaskAlphaChannel->layout()->addWidget(CheckBox_MaskAlphaZeroIfNeighborPixelZero);
    CheckBox_Selected_MaskAlphaChannel =
        shaderMaskSelectedBox(GroupBox_MaskAlphaChannel, QStringLiteral("CheckBox_Selected_MaskAlphaChannel"));
    grid->addWidget(GroupBox_MaskAlphaChannel, 5, 0, 1, 2);

    GroupBox_MaskAlphaFile =
        shaderMaskGroup(QStringLiteral("GroupBox_MaskAlphaFile"), QStringLiteral("Alpha-file"), this);
    Edit_MaskAlphafile = new QLineEdit(GroupBox_MaskAlphaFile);
    Edit_MaskAlphafile->setObjectName(QStringLiteral("Edit_MaskAlphafile"));
    Edit_MaskAlphafile->setToolTip(cShaderMaskFileHint);
    Button_MaskAlphafileBrowse = new QPushButton(QStringLiteral("..."), GroupBox_MaskAlphaFile);
    Button_MaskAlphafileBrowse->setObjectName(QStringLiteral("Button_MaskAlphafileBrowse"));
    Button_MaskAlphafileBrowse->setFixedWidth(28);
    CheckBox_MaskAlphafileModulateWithRGB =
        shaderMaskCheckBox(QStringLiteral("CheckBox_MaskAlphafileModulateWithRGB"),
                           QStringLiteral("Modulate with mask-RGB"), GroupBox_MaskAlphaFile);
    CheckBox_MaskAlphafileModulateWithRGB->setToolTip(QStringLiteral("Mix the alpha-image into the mask"));
    GroupBox_MaskAlphaFile->layout()->addWidget(Edit_MaskAlphafile);
    GroupBox_MaskAlphaFile->layout()->addWidget(Button_MaskAlphafileBrowse);
    GroupBox_MaskAlphaFile->layout()->addWidget(CheckBox_MaskAlphafileModulateWithRGB);
    CheckBox_Selected_MaskAlphaSourcefile =
        shaderMaskSelectedBox(GroupBox_MaskAlphaFile, QStringLiteral("CheckBox_Selected_MaskAlphaSourcefile"));
    grid->addWidget(GroupBox_MaskAlphaFile, 6, 0, 1, 2);

    GroupBox_MaskTextureCompression =
        shaderMaskGroup(QStringLiteral("GroupBox_MaskTextureCompression"), QStringLiteral("Texture compression"), this);
    CheckBox_MaskTexture_Compressed =
        shaderMaskCheckBox(QStringLiteral("CheckBox_MaskTexture_Compressed"), QStringLiteral("Use compressed format"),
                           GroupBox_MaskTextureCompression);
    GroupBox_MaskTextureCompression->layout()->addWidget(CheckBox_MaskTexture_Compressed);
    CheckBox_Selected_MaskCompressed =
        shaderMaskSelectedBox(GroupBox_MaskTextureCompression, QStringLiteral("CheckBox_Selected_MaskCompressed"));
    // The hidden group takes no space in the grid, but its controls exist and are connected like
    // the others, so code that touches them needs no null test.
    GroupBox_MaskTextureCompression->hide();
    grid->addWidget(GroupBox_MaskTextureCompression, 7, 0, 1, 2);

    GroupBox_Mask_Rendertarget =
        shaderMaskGroup(QStringLiteral("GroupBox_Mask_Rendertarget"), QStringLiteral("Format"), this);
    GroupBox_Mask_Rendertarget->setToolTip(QStringLiteral("(if Videostram or Rendertarget)"));
    ComboBox_Mask_Rendertarget_Format = new QComboBox(GroupBox_Mask_Rendertarget);
    ComboBox_Mask_Rendertarget_Format->setObjectName(QStringLiteral("ComboBox_Mask_Rendertarget_Format"));
    GroupBox_Mask_Rendertarget->layout()->addWidget(ComboBox_Mask_Rendertarget_Format);
    CheckBox_Selected_Mask_Rendertarget =
        shaderMaskSelectedBox(GroupBox_Mask_Rendertarget, QStringLiteral("CheckBox_Selected_Mask_Rendertarget"));
    // Created late but placed at row 4 of the right column, directly under the mipmap group; the
    // coordinates decide the place, not the order of creation.
    grid->addWidget(GroupBox_Mask_Rendertarget, 4, 1);

    GroupBox_Mask_NameDescription =
        shaderMaskGroup(QStringLiteral("GroupBox_Mask_NameDescription"), QStringLiteral("Name / Description"), this);
    Edit_Mask_NameDescription = new QLineEdit(GroupBox_Mask_NameDescription);
    Edit_Mask_NameDescription->setObjectName(QStringLiteral("Edit_Mask_NameDescription"));
    GroupBox_Mask_NameDescription->layout()->addWidget(Edit_Mask_NameDescription);
    CheckBox_Selected_Mask_NameDescription =
        shaderMaskSelectedBox(GroupBox_Mask_NameDescription, QStringLiteral("CheckBox_Selected_Mask_NameDescription"));
    grid->addWidget(GroupBox_Mask_NameDescription, 8, 0, 1, 2);
    // Row 9 holds no widget. Its stretch takes the spare height, so the groups above stay packed
    // at the top when the frame grows.
    grid->setRowStretch(9, 1);

    // The connections come after the start values above, so setting those runs no handler.
    // QCheckBox::clicked answers to clicks and not to setChecked, so code can set the boxes
    // without storing anything. Both image boxes lead to one handler, which tells them apart by
    // the pointer passed along.
    connect(CheckBox_MaskfileIsImage, &QCheckBox::clicked, this,
            [this] { CheckBox_MaskfileIsImageClick(CheckBox_MaskfileIsImage); });
    connect(CheckBox_MaskfileIsImageDirect, &QCheckBox::clicked, this,
            [this] { CheckBox_MaskfileIsImageClick(CheckBox_MaskfileIsImageDirect); });
    connect(CheckBox_MaskfileIsVideo, &QCheckBox::clicked, this, [this] { CheckBox_MaskfileIsVideoClick(); });
    connect(CheckBox_MaskIsRendertarget, &QCheckBox::clicked, this, [this] { CheckBox_MaskIsRendertargetClick(); });
    connect(CheckBox_ShadermaskIsCubemap, &QCheckBox::clicked, this, [this] { CheckBox_ShadermaskIsCubemapClick(); });
    connect(RadioGroup_MaskAspectRatio_Items, &QButtonGroup::idClicked, this,
            [this] { RadioGroup_MaskAspectRatioClick(); });
    // Unlike clicked and activated, this signal and the spin box's valueChanged also fire when
    // code changes the control. For these two the test for a running display pass is what keeps
    // shown values from being stored again.
    connect(ComboBox_MaskSize, &QComboBox::currentIndexChanged, this, [this] { ComboBox_MaskSizeChange(); });
    connect(SpinEdit_MaskMipmapCount, &QSpinBox::valueChanged, this, [this] { SpinEdit_MaskMipmapCountChange(); });
    // QComboBox::activated fires when the user picks a row, even the current one again, and stays
    // quiet when code fills the list or sets its index.
    connect(ComboBox_MaskAlphaCalcMethod, &QComboBox::activated, this,
            [this] { ComboBox_MaskAlphaCalcMethodSelect(); });
    connect(CheckBox_MaskAlphafileModulateWithRGB, &QCheckBox::clicked, this,
            [this] { CheckBox_MaskAlphafileModulateWithRGBClick(); });
    connect(CheckBox_MaskTexture_Compressed, &QCheckBox::clicked, this,
            [this] { CheckBox_MaskTexture_CompressedClick(); });
    connect(ComboBox_Mask_Rendertarget_Format, &QComboBox::activated, this,
            [this] { ComboBox_Mask_Rendertarget_FormatSelect(); });
    // The text fields report when editing is finished and not on each keystroke, so half-typed
    // file names are not tested or stored.
    connect(Edit_Mask_NameDescription, &QLineEdit::editingFinished, this, [this] { Edit_Mask_NameDescriptionExit(); });
    connect(Edit_Maskfile, &QLineEdit::editingFinished, this, [this] { Edit_MaskfileExit(); });
    connect(Edit_MaskAlphafile, &QLineEdit::editingFinished, this, [this] { Edit_MaskAlphafileExit(); });
    connect(Button_BrowseMaskFile, &QPushButton::clicked, this, [this] { Button_BrowseMaskFileClick(); });
    connect(Button_MaskAlphafileBrowse, &QPushButton::clicked, this, [this] { Button_MaskAlphafileBrowseClick(); });
    // These three edits are stored when they lose focus; the filter installed here lets
    // eventFilter see that moment.
    for (QWidget* edit :
         {static_cast<QWidget*>(MouseUpDownEdit_MaskAspectRatio), static_cast<QWidget*>(MouseUpDownEdit_MaskSize_X),
          static_cast<QWidget*>(MouseUpDownEdit_MaskSize_Y)})
        edit->installEventFilter(this);
}

// Runs before the edit handles the event itself. The event is passed on to the base class and not
// swallowed, so the edit still gets its own focus handling after the value has been stored.
bool TFrame_SingleShaderMaskEditor::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::FocusOut) {
        if (Watched == MouseUpDownEdit_MaskAspectRatio) MouseUpDownEdit_MaskAspectRatioExit();
        if (Watched == MouseUpDownEdit_MaskSize_X) MouseUpDownEdit_MaskSize_XExit();
        if (Watched == MouseUpDownEdit_MaskSize_Y) MouseUpDownEdit_MaskSize_YExit();
    }
    return QWidget::eventFilter(Watched, Event);
}

// Keeps the pointer without copying the data or refreshing the controls. Whoever assigns it must
// assign another one, or null, before the data is destroyed; with null the handlers log a message
// and store nothing.
void TFrame_SingleShaderMaskEditor::SetAssigned_ShaderMask_ImageData(
    TMirevoObjectLoadObject_ShaderMask_ImageData* Value) {
    if (FAssigned_ShaderMask_ImageData != Value) FAssigned_ShaderMask_ImageData = Value;
}

// The gate the input handlers pass first. Missing data is logged as a failure, while a missing
// form or a form that is just updating gives a quiet false. The second case is normal: filling the
// controls during a display pass fires change signals, and storing those would write into the data
// that is being shown.
bool TFrame_SingleShaderMaskEditor::Check_Assigned_ShaderMask_ImageData() {
    if (!FAssigned_ShaderMask_ImageData) {
        GlobalApplicationHintText(objectName() + QStringLiteral(".Check_Assigned_ShaderMask_ImageData FAILED"), true,
                                  QStringLiteral("Global"));
        return false;
    }
    return ActualCommandEditorForm() && !IsLoadObjectFormUpdating();
}

// Asks the editor form for a forced display pass, and does nothing when there is no form. Handlers
// call it after the data has been written, so the pass works with the new state.
void TFrame_SingleShaderMaskEditor::Changed() {
    if (TForm_CustomCommandEditor* form = ActualCommandEditorForm()) form->Force_Alles_Anzeigen();
}

// Image mode has no flag of its own: it is the state in which video, render target and cubemap are
// all false. ImageDirect then picks between the two image variants, so a click on the direct box
// gives true and one on the enhanced box gives false. The check state is not read, so clicking the
// active box again keeps the mode.
void TFrame_SingleShaderMaskEditor::CheckBox_MaskfileIsImageClick(QObject* Sender) {
    if (!Check_Assigned_ShaderMask_ImageData()) return;
    auto& mask = *FAssigned_ShaderMask_ImageData;
    mask.ImageDirect = Sender == CheckBox_MaskfileIsImageDirect;
    mask.VideoPlayback = false;
    mask.RenderTarget = false;
    mask.Cubemap = false;
    Changed();
}

// Sets the mode whatever the box's check state is, so a second click does not switch video off.
// ImageDirect keeps its value, and the earlier image variant is still known while video is on.
void TFrame_SingleShaderMaskEditor::CheckBox_MaskfileIsVideoClick() {
    if (!Check_Assigned_ShaderMask_ImageData()) return;
    auto& mask = *FAssigned_ShaderMask_ImageData;
    mask.VideoPlayback = true;
    mask.RenderTarget = false;
    mask.Cubemap = false;
    Changed();
}

// Same pattern as for video: one flag goes up and the two competing ones go down in the same step,
// so the display pass that follows does not meet two modes at once.
void TFrame_SingleShaderMaskEditor::CheckBox_MaskIsRendertargetClick() {
    if (!Check_Assigned_ShaderMask_ImageData()) return;
    auto& mask = *FAssigned_ShaderMask_ImageData;
    mask.RenderTarget = true;
    mask.VideoPlayback = false;
    mask.Cubemap = false;
    Changed();
}

void TFrame_SingleShaderMaskEditor::CheckBox_ShadermaskIsCubemapClick() {
    if (!Check_Assigned_ShaderMask_ImageData()) return;
    // A click triggered by code while the box has no focus is ignored.
    if (!CheckBox_ShadermaskIsCubemap->hasFocus()) return;
    auto& mask = *FAssigned_ShaderMask_ImageData;
    // The one mode handler that toggles. Switching cubemap off leaves all three flags false, which
    // is the image mode; switching it on clears the other two below.
    mask.Cubemap = !mask.Cubemap;
    mask.VideoPlayback = false;
    mask.RenderTarget = false;
    Changed();
}

void TFrame_SingleShaderMaskEditor::RadioGroup_MaskAspectRatioClick() {
    if (!Check_Assigned_ShaderMask_ImageData()) return;
    // The id equals the position of the text in the list built by the constructor, so no
    // translation is needed.
    FAssigned_ShaderMask_ImageData->ImageAspectRatioType = RadioGroup_MaskAspectRatio_Items->checkedId();
    Changed();
}

void TFrame_SingleShaderMaskEditor::MouseUpDownEdit_MaskAspectRatioExit() {
    if (!Check_Assigned_ShaderMask_ImageData()) return;
    bool ok = false;
    const double value = MouseUpDownEdit_MaskAspectRatio->text().trimmed().toDouble(&ok);
    // The finite test is needed besides ok because "inf" and "nan" parse successfully.
    if (ok && std::isfinite(value)) FAssigned_ShaderMask_ImageData->ImageAspectRatio = float(value);
    Changed();
}

void TFrame_SingleShaderMaskEditor::ComboBox_MaskSizeChange() {
    // The flag is tested first, so a nested run returns before the data check can log anything. It
    // is one variable for the whole program, so a running change in one frame also blocks this
    // handler in any other.
    if (ShaderMaskSizeChangeRunning || !Check_Assigned_ShaderMask_ImageData()) return;
    ShaderMaskSizeChangeRunning = true;
    // Clears the flag on every way out, including an exception from Changed(). If it stayed set,
    // later size changes would be ignored until the program ends.
    const auto running = qScopeGuard([] { ShaderMaskSizeChangeRunning = false; });
    // The index is -1 when the list is empty or cleared; the stored index is kept then.
    if (ComboBox_MaskSize->currentIndex() >= 0)
        FAssigned_ShaderMask_ImageData->ImageTextureSize_Index = ComboBox_MaskSize->currentIndex();
    Changed();
}

// Width and height are stored one by one as each field is left. Going from 1 x 1 to 512 x 256
// therefore passes through 512 x 1, and a display pass runs for that state too.
void TFrame_SingleShaderMaskEditor::MouseUpDownEdit_MaskSize_XExit() {
    if (!Check_Assigned_ShaderMask_ImageData()) return;
    bool ok = false;
    const int value = MouseUpDownEdit_MaskSize_X->text().trimmed().toInt(&ok);
    // A text such as "512.5" or an empty field fails to parse and leaves the old width. Zero is a
    // number like any other and is stored; the group's caption ties the use of this size to both
    // values being above 0.
    if (ok) FAssigned_ShaderMask_ImageData->ImageTextureSizeX = value;
    Changed();
}

void TFrame_SingleShaderMaskEditor::MouseUpDownEdit_MaskSize_YExit() {
    if (!Check_Assigned_ShaderMask_ImageData()) return;
    bool ok = false;
    const int value = MouseUpDownEdit_MaskSize_Y->text().trimmed().toInt(&ok);
    // Touches the height alone; the width keeps whatever its own handler stored last.
    if (ok) FAssigned_ShaderMask_ImageData->ImageTextureSizeY = value;
    Changed();
}

// Runs for each change of value, not once at the end: two clicks on the arrow from 3 to 5 store 4
// and then 5, with a display pass each time.
void TFrame_SingleShaderMaskEditor::SpinEdit_MaskMipmapCountChange() {
    if (!Check_Assigned_ShaderMask_ImageData()) return;
    FAssigned_ShaderMask_ImageData->ImageMipmapCount = SpinEdit_MaskMipmapCount->value();
    Changed();
}

void TFrame_SingleShaderMaskEditor::ComboBox_MaskAlphaCalcMethodSelect() {
    if (!Check_Assigned_ShaderMask_ImageData()) return;
    const int index = ComboBox_MaskAlphaCalcMethod->currentIndex();
    // The row number is cast straight to the enum, so the list rows must follow the order of
    // TAlphaCalcMethod. The bounds keep -1 and rows beyond the known methods out of the cast.
    if (index >= 0 && index < AlphaCalcMethodCount)
        FAssigned_ShaderMask_ImageData->ImageInfos.ImageAlphaCalcMethod = TAlphaCalcMethod(index);
    Changed();
}

void TFrame_SingleShaderMaskEditor::CheckBox_MaskAlphafileModulateWithRGBClick() {
    if (!Check_Assigned_ShaderMask_ImageData()) return;
    // The clicked signal arrives after the box has changed, so isChecked() already gives the new
    // state.
    FAssigned_ShaderMask_ImageData->ImageInfos.ModulateAlphaImageWithRGB =
        CheckBox_MaskAlphafileModulateWithRGB->isChecked();
    Changed();
}

// Follows the box's check state, unlike the mode handlers: checking stores true and unchecking
// stores false.
void TFrame_SingleShaderMaskEditor::CheckBox_MaskTexture_CompressedClick() {
    if (!Check_Assigned_ShaderMask_ImageData()) return;
    FAssigned_ShaderMask_ImageData->UseTextureCompression = CheckBox_MaskTexture_Compressed->isChecked();
    Changed();
}

void TFrame_SingleShaderMaskEditor::ComboBox_Mask_Rendertarget_FormatSelect() {
    if (!Check_Assigned_ShaderMask_ImageData()) return;
    // No row test is needed before the call, because the translation answers 0 for -1. With
    // nothing selected, 0 is stored and the old format is not kept.
    FAssigned_ShaderMask_ImageData->ImageInfos.Format =
        uint32_t(LoadObjectRendertargetFormatOfRow(ComboBox_Mask_Rendertarget_Format->currentIndex()));
    Changed();
}

void TFrame_SingleShaderMaskEditor::Edit_Mask_NameDescriptionExit() {
    if (!Check_Assigned_ShaderMask_ImageData()) return;
    // The text is taken as typed, without trimming, and an empty text clears the description.
    FAssigned_ShaderMask_ImageData->Description = Edit_Mask_NameDescription->text();
    Changed();
}

void TFrame_SingleShaderMaskEditor::Edit_MaskfileExit() {
    if (!Check_Assigned_ShaderMask_ImageData()) return;
    const QString name = Edit_Maskfile->text();
    // An empty name is let through on purpose, since that is how the user removes the file. Any
    // other name has to pass the image file test, or the old name stays.
    if (name.isEmpty() || CheckImageFileName(name, false))
        FAssigned_ShaderMask_ImageData->ImageInfos.RGBFileName = name;
    Changed();
}

void TFrame_SingleShaderMaskEditor::Edit_MaskAlphafileExit() {
    if (!Check_Assigned_ShaderMask_ImageData()) return;
    const QString name = Edit_MaskAlphafile->text();
    // Same rule as for the mask file, applied to the alpha name; neither handler touches the
    // other's name, so clearing one file keeps the other.
    if (name.isEmpty() || CheckImageFileName(name, false))
        FAssigned_ShaderMask_ImageData->ImageInfos.AlphaFileName = name;
    Changed();
}

// FileName works in both directions: it preselects the file in the dialog and receives the choice.
// It is written just before returning true, so after a false the caller's string is unchanged.
bool TFrame_SingleShaderMaskEditor::BrowseImageFile(QString& FileName) {
    auto* form = ActualCommandEditorForm();
    // The form's stay-on-top updating is off while the file dialog is open. The guard turns it
    // back on for both returns and holds the form pointer fetched here, so the same form is
    // switched off and on again.
    if (form) form->SetDisableStayOnTopUpdate(true);
    const auto restore = qScopeGuard([form] {
        if (form) form->SetDisableStayOnTopUpdate(false);
    });
    const QString chosen = QFileDialog::getOpenFileName(this, QString(), FileName);
    // Cancelling the dialog gives an empty string, which here means "no choice" and not "remove
    // the file" as it does in the text fields.
    if (chosen.isEmpty() || !CheckImageFileName(chosen, false)) return false;
    FileName = chosen;
    return true;
}

void TFrame_SingleShaderMaskEditor::Button_BrowseMaskFileClick() {
    if (!Check_Assigned_ShaderMask_ImageData()) return;
    // The dialog works on a local copy, so the mask data stays as it was until a file has been
    // chosen and accepted.
    QString name = FAssigned_ShaderMask_ImageData->ImageInfos.RGBFileName;
    // On a cancel or a refused file nothing was typed into a control, so the handler leaves
    // without asking for a display pass.
    if (!BrowseImageFile(name)) return;
    FAssigned_ShaderMask_ImageData->ImageInfos.RGBFileName = name;
    Changed();
}

void TFrame_SingleShaderMaskEditor::Button_MaskAlphafileBrowseClick() {
    if (!Check_Assigned_ShaderMask_ImageData()) return;
    QString name = FAssigned_ShaderMask_ImageData->ImageInfos.AlphaFileName;
    if (!BrowseImageFile(name)) return;
    // Writes the alpha name alone, then refreshes; setting it from code would not fire the edit's
    // editingFinished, so the field has to be updated through the display pass.
    FAssigned_ShaderMask_ImageData->ImageInfos.AlphaFileName = name;
    Changed();
}

#include "moc_Frame_SingleShaderMask_Editor.cpp"
