// The handlers of the load-object editor's Basics, Type (image, text, 3D
// model, mesh processing) and Textures (image and mask levels) pages. Each
// changes the form's working copy only (the write-back takes it to the
// commands) and asks for a display pass where the page shows something the
// change affects.

#include "editors/CommandEditor_Controls.h"
#include "editors/visual/Frame_SingleShaderMask_Editor.h"
#include "editors/visual/MirevoObjectLoadObjectEditor_DLG.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Log.h"
#include "foundation/forms/QMX_MouseUpDownEdit.h"
#include "media/QMX_StreamingMEDIA_BaseClasses.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "project/CommandList_Manager.h"
#include "services/RendererServices.h"
#include "visual/Mirevo_ParameterCommands.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRawFont>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The program's default image values that the double-click resets and the
// unreadable mesh numbers fall back to.
struct TLoHandlerDefaults {
    // The first six values belong to the text page and are used by its double-click alone. A text
    // there that does not read as a number keeps the old value instead of falling back.
    float MaxLineWidth = 0.0f;
    float LineSpacing = 1.0f;
    float CharacterSpacing = 1.0f;
    float BlankSpacing = 1.0f;
    float Text3DDepth = 0.1f;
    float Deviation = 0.001f;
    // From here on the values belong to the mesh processing edits, which take them on a
    // double-click and also when the edit is left with a text that is no number.
    float PartialEdgeThreshold = -1.01f;
    float SingularPointThreshold = -0.01f;
    float NormalEdgeThreshold = -1.01f;
    float LengthFactor = 1.0f;
    float AdjacencyEpsilon = 0.0f;
};
constexpr TLoHandlerDefaults cLoHandlerDefaults{};

// Upper limit of the maximum width and height edits for an image read from a file. The "+" button
// also jumps to it when the next whole step would pass the size of the source image.
constexpr int cLoMaxImageSize = 65535;
// Upper limit of the "-" and "+" buttons while the image level is a video or a render target.
constexpr int cLoLargestTextureSize = 16384;

// One mesh-processing flag box: its caption, which field, its bit and the
// boxes (indexes into the same table) it unchecks.
struct TLoMeshFlag {
    const char* Caption;
    // Chooses the working field the bit lives in: true for New_Mesh_PostProcessing_Optimize, false
    // for New_Mesh_PostProcessing_Compute.
    bool Optimize;
    uint32_t Bit;
    // -1 marks an unused place. The entries are row numbers of the table, so inserting or moving a
    // row means renumbering them.
    int Excludes[2];
};
// The row number is also the number in the box's object name, its place in
// CheckBox_MeshPostProcessing_Flags and the argument of the click handler. The exclusions are
// mutual: rows 3, 4 and 5 form a group of three, rows 6 and 7 and rows 13 and 14 form pairs. An
// exclusion entered on one side only would let both boxes stay checked, depending on which was
// clicked last.
constexpr TLoMeshFlag cLoMeshFlags[17] = {
    {"Wrap U", false, 0x1, {-1, -1}},
    {"Wrap V", false, 0x2, {-1, -1}},
    {"Dont normalize partials", false, 0x4, {-1, -1}},
    {"Dont orthogonalize", false, 0x8, {5, 4}},
    {"Orthogonalize from V", false, 0x10, {5, 3}},
    {"Orthogonalize from U", false, 0x20, {3, 4}},
    {"Weigth by area", false, 0x40, {7, -1}},
    {"Weight  equal", false, 0x80, {6, -1}},
    {"Wind clockwise", false, 0x100, {-1, -1}},
    {"Calculate normals", false, 0x200, {-1, -1}},
    {"Device independant", true, 0x400000, {-1, -1}},
    {"Compact", true, 0x1000000, {-1, -1}},
    {"Attribute sort", true, 0x2000000, {-1, -1}},
    {"Vertex cache", true, 0x4000000, {14, -1}},
    {"Stripe reorder", true, 0x8000000, {13, -1}},
    {"Faces only", true, 0x10000000, {-1, -1}},
    {"Dont split (while attribute sorting)", true, 0x20000000, {-1, -1}},
};

// Nesting of the mesh flag handler (a box it unchecks runs it again).
int LoMeshFlagNesting = 0;
// Re-entry guards of the texture-size lists.
bool LoTextureFieldSizeBusy = false;
// These variables exist once for the program, not once per form, so a handler that sets one has to
// clear it on every way out. The handlers do that with a scope guard.
bool LoMaskSizeBusy = false;

// Qt reads a single ampersand in the caption as the mark of a shortcut key, so a caption that
// shall show one has to double it.
QCheckBox* loHandlerCheck(const QString& Name, const QString& Caption, QWidget* Parent) {
    return CommandEditorNamed(new QCheckBox(Caption, Parent), Name);
}

TMouseUpDownEdit* loHandlerEdit(const QString& Name, QWidget* Parent) {
    return CommandEditorNamed(new TMouseUpDownEdit(Parent), Name);
}

// Sets a box from the display pass without telling its handlers. For the mesh flags this matters
// most, because they listen to toggled, which also fires for changes made by code.
void loHandlerSetChecked(QCheckBox* Box, bool Value) {
    if (!Box || Box->isChecked() == Value) return;
    const QSignalBlocker block(Box);
    Box->setChecked(Value);
}

// Sets a list's row without a signal. A list that has the focus is left alone, so a display pass
// cannot change the row under the user's hands.
void loHandlerSetIndex(QComboBox* Box, int Index) {
    if (!Box || Box->hasFocus() || Box->currentIndex() == Index) return;
    const QSignalBlocker block(Box);
    Box->setCurrentIndex(Index);
}

// A number edit shows its value with seven decimals while it is not typed in.
void loHandlerSetFloat(QLineEdit* Edit, float Value) {
    if (!Edit || Edit->hasFocus()) return;
    bool ok = false;
    const float shown = Edit->text().toFloat(&ok);
    // The comparison is made on the numbers, not on the texts: a typed "0.1" stays as it is while
    // the value is 0.1 and is not rewritten to "0.1000000".
    if (ok && shown == Value) return;
    const QSignalBlocker block(Edit);
    Edit->setText(QString::number(double(Value), 'f', 7));
}

// Reads a number with '.' as the decimal separator, whatever the system's language. Value changes
// on success only, so a caller can pass a working field directly and keep its old content when the
// text does not read.
bool loHandlerReadFloat(const QLineEdit* Edit, float& Value) {
    bool ok = false;
    const float v = Edit->text().trimmed().toFloat(&ok);
    // Qt also converts texts such as "inf" and "nan" with ok set, so the finite test is what keeps
    // them out of the working copy.
    if (ok && std::isfinite(v)) Value = v;
    return ok && std::isfinite(v);
}

// The whole number of an edit; false (Value untouched) for any other text,
// an empty one included.
bool loHandlerReadInt(const QLineEdit* Edit, int& Value) {
    bool ok = false;
    // toInt gives 0 for a text it cannot read, so the result waits in a local until ok is known;
    // otherwise a half-typed number would overwrite Value with 0.
    const int v = Edit->text().trimmed().toInt(&ok);
    if (ok) Value = v;
    return ok;
}

// Turns a row of the texture-size lists into a side length in pixels: row 1 is 2, row 8 is 256,
// row 14 is 16384. Row 0, no selection (-1) and rows above 14 give 0, so callers must limit the
// result before they divide by it.
int loHandlerTextureSizeOfRow(int Row) { return Row >= 1 && Row <= 14 ? 1 << Row : 0; }

// Forwards double clicks on the watched edits.
class TLoDoubleClickFilter : public QObject {
public:
    // One filter object can watch several edits, since the handler receives the edit that was
    // clicked. Parent owns the filter and, through the captured form pointer, should be the form
    // itself.
    TLoDoubleClickFilter(QObject* Parent, std::function<void(QObject*)> Handler)
        : QObject(Parent), FHandler(std::move(Handler)) {}

protected:
    // Passes every event on except the double-click of a mouse button, which goes to the handler.
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::MouseButtonDblClick) {
            FHandler(Watched);
            // Reporting the event as handled keeps it from the edit, which would otherwise select
            // the word under the mouse after its text was reset.
            return true;
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    std::function<void(QObject*)> FHandler;
};

// A number edit of the text or mesh pages, the value it edits and the
// value its double-click sets.
struct TLoNumberField {
    // Edit and Field point into the form and are not owned. A record is meant to be built, used
    // and dropped within one handler call.
    QLineEdit* Edit;
    float* Field;
    float Default;
};

// Ties each text number edit to its working field and its default, so leaving the edit and
// double-clicking it cannot disagree about the target. The pointers are read from the form on each
// call, which requires that BuildTypeHandlers has created the edits. A new number needs a row
// here, one in the tables of BuildTypeHandlers and a line in ShowHandlerControls.
std::array<TLoNumberField, 6> loTextNumberFields(TForm_MirevoObjectLoadObjectCommandEditor& F) {
    return {{{F.MouseUpDownEdit_Font_MaxLineWidth, &F.New_SurfaceFont_MaxLineWidth, cLoHandlerDefaults.MaxLineWidth},
             {F.MouseUpDownEdit_Text_3DDepth, &F.New_SurfaceFont3DDepth, cLoHandlerDefaults.Text3DDepth},
             {F.MouseUpDownEdit_Text_Deviation, &F.New_SurfaceFontDeviation, cLoHandlerDefaults.Deviation},
             {F.MouseUpDownEdit_Font_LineSpacing, &F.New_SurfaceFont_LineSpacing, cLoHandlerDefaults.LineSpacing},
             {F.MouseUpDownEdit_Font_CharacterSpacing, &F.New_SurfaceFont_CharacterSpacing,
              cLoHandlerDefaults.CharacterSpacing},
             {F.MouseUpDownEdit_Font_BlankSpacing, &F.New_SurfaceFont_BlankSpacing, cLoHandlerDefaults.BlankSpacing}}};
}

// The counterpart for the mesh processing edits, which BuildMeshProcessingHandlers creates. A new
// number has to be added there and in ShowHandlerControls as well.
std::array<TLoNumberField, 5> loMeshNumberFields(TForm_MirevoObjectLoadObjectCommandEditor& F) {
    return {{{F.MouseUpDownEdit_PartialEdgeThreshold, &F.New_Mesh_PostProcessing_PartialEdgeThreshold,
              cLoHandlerDefaults.PartialEdgeThreshold},
             {F.MouseUpDownEdit_SingularPointThreshold, &F.New_Mesh_PostProcessing_SingularPointThreshold,
              cLoHandlerDefaults.SingularPointThreshold},
             {F.MouseUpDownEdit_NormalEdgeThreshold, &F.New_Mesh_PostProcessing_NormalEdgeThreshold,
              cLoHandlerDefaults.NormalEdgeThreshold},
             {F.MouseUpDownEdit_MeshPostProcessing_CalcNormals_LengthFactor, &F.New_Mesh_PostProcessing_LengthFactor,
              cLoHandlerDefaults.LengthFactor},
             {F.MouseUpDownEdit_MeshPostProcessing_GenerateAdjacency_Epsilon,
              &F.New_Mesh_PostProcessing_AdjacencyEpsilon, cLoHandlerDefaults.AdjacencyEpsilon}}};
}

// The field of the edit Sender, or null for any other sender.
template <size_t N>
const TLoNumberField* loNumberFieldOf(const std::array<TLoNumberField, N>& Fields, const QObject* Sender) {
    // The result points into the caller's array, so the array must live as long as the pointer is
    // used. The handlers therefore keep it in a local before they search.
    for (const TLoNumberField& field : Fields)
        if (field.Edit == Sender) return &field;
    // A sender that is not in the table ends in null, and the handlers then change nothing and ask
    // for no display pass.
    return nullptr;
}

// The field takes its default, and its edit shows it.
void loResetNumberField(const TLoNumberField& Field) {
    *Field.Field = Field.Default;
    // The blocked signals keep the new text from being taken for another change. Unlike
    // loHandlerSetFloat this writes into an edit that has the focus too, which a double-clicked
    // edit normally has.
    const QSignalBlocker block(Field.Edit);
    Field.Edit->setText(QString::number(double(Field.Default), 'f', 7));
}

// The image file dialog, starting at Name: true when an image file was
// chosen, its name then in Name.
bool loBrowseImageFile(TForm_MirevoObjectLoadObjectCommandEditor& F, QString& Name) {
    // The dialog works on a copy, because Name is usually a field of the working copy itself. A
    // cancelled dialog or a refused file name leaves that field as it was.
    QString name = Name;
    if (!F.BrowseFile(QStringLiteral("Open an image file..."), QString(), name) || !CheckImageFileName(name, false))
        return false;
    Name = name;
    return true;
}

// A file edit's text becomes Name when Check accepts it (true); otherwise
// the edit shows Name again.
bool loTakeFileEdit(QLineEdit* Edit, QString& Name, bool (*Check)(const QString&, bool)) {
    const QString text = Edit->text();
    if (Check(text, false)) {
        Name = text;
        return true;
    }
    // Putting the old name back is a correction of the display, not an input, so it is done
    // silently.
    const QSignalBlocker block(Edit);
    Edit->setText(Name);
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Controls the handlers need beside the pages' own
// ---------------------------------------------------------------------------

void TForm_MirevoObjectLoadObjectCommandEditor::BuildHandlerControls() {
    // The pages' own controls must exist before this runs, because the new ones are placed in
    // their group boxes and layouts. It must also run before the first ShowHandlerControls, which
    // uses the new controls without a null test. The order matters for the text page: the
    // "Spacing" and then the "Characters" box are each inserted before the layout's last item, so
    // they appear in the order they are built.
    BuildBasicsHandlers();
    BuildTypeHandlers();
    BuildMeshProcessingHandlers();
    BuildImageLevelHandlers();
    BuildTextDisplayHandlers();
    BuildMaskLevelHandlers();
}

// Adds the three buttons that fill the base aspect ratio edit and keeps the tooltip of the
// multihead list in step with the chosen row.
void TForm_MirevoObjectLoadObjectCommandEditor::BuildBasicsHandlers() {
    // Basics: the base aspect ratio from the screen, the project or the
    // render target this object draws into.
    {
        auto* row = new QHBoxLayout;
        Button_ImageWorldAspectRatio_To_ScreenAR =
            CommandEditorNamed(new QPushButton(QStringLiteral("Screen"), GroupBox_ImageWorldAspectRatio),
                               QStringLiteral("Button_ImageWorldAspectRatio_To_ScreenAR"));
        Button_ImageWorldAspectRatio_To_ProjectAR =
            CommandEditorNamed(new QPushButton(QStringLiteral("Project"), GroupBox_ImageWorldAspectRatio),
                               QStringLiteral("Button_ImageWorldAspectRatio_To_ProjectAR"));
        Button_ImageWorldAspectRatio_To_Rendertarget =
            CommandEditorNamed(new QPushButton(QStringLiteral("RTarget"), GroupBox_ImageWorldAspectRatio),
                               QStringLiteral("Button_ImageWorldAspectRatio_To_Rendertarget"));
        Button_ImageWorldAspectRatio_To_Rendertarget->setToolTip(
            QStringLiteral("Set to aspectratio of current rendertarget (or Screen)"));
        row->addWidget(Button_ImageWorldAspectRatio_To_ScreenAR);
        row->addWidget(Button_ImageWorldAspectRatio_To_ProjectAR);
        row->addWidget(Button_ImageWorldAspectRatio_To_Rendertarget);
        if (auto* box = qobject_cast<QBoxLayout*>(GroupBox_ImageWorldAspectRatio->layout())) box->addLayout(row);
        // Sets the edit alone, with no field of the working copy written here, and then asks for
        // the display pass. A 16:9 screen, for example, shows as 1.7777778.
        auto setRatio = [this](float Value) {
            MouseUpDownEdit_ImageWorldAspectRatio->setText(QString::number(double(Value), 'f', 7));
            Force_AllesAnzeigen();
        };
        // A ratio of 1.0 is passed along as the value to use when the renderer offers none.
        connect(Button_ImageWorldAspectRatio_To_ScreenAR, &QPushButton::clicked, this,
                [setRatio] { setRatio(CallOr(RendererServices().AspectRatio_Screen, 1.0f)); });
        connect(Button_ImageWorldAspectRatio_To_ProjectAR, &QPushButton::clicked, this,
                [setRatio] { setRatio(CallOr(RendererServices().AspectRatio_World, 1.0f)); });
        // This button has a method of its own, because its ratio must first be looked up in the
        // commands around the edited one.
        connect(Button_ImageWorldAspectRatio_To_Rendertarget, &QPushButton::clicked, this,
                [this] { Button_ImageWorldAspectRatio_To_RendertargetClick(); });
    }
    // activated reports a choice by the user and not a row set by code, so the tooltip changes
    // with the user's choice only.
    connect(ComboBox_MultiheadVisibility, &QComboBox::activated, this, [this](int Index) {
        if (Index >= 0) ComboBox_MultiheadVisibility->setToolTip(ComboBox_MultiheadVisibility->itemText(Index));
    });
}

// Creates and connects the controls of the three kinds of content: Z-image, text and 3D model. The
// handlers share one pattern: do nothing while the form is being updated, store into a New_ field,
// then ask for a display pass if the page depends on the value.
void TForm_MirevoObjectLoadObjectCommandEditor::BuildTypeHandlers() {
    // Type, image: the Z-image.
    Button_Browse_ZImage = CommandEditorNamed(new QPushButton(QStringLiteral("..."), GroupBox_ZImage),
                                              QStringLiteral("Button_Browse_ZImage"));
    Button_Browse_ZImage->setFixedWidth(28);
    if (auto* box = qobject_cast<QBoxLayout*>(GroupBox_ZImage->layout()))
        box->insertWidget(box->indexOf(Edit_ZImagefile) + 1, Button_Browse_ZImage);
    // editingFinished comes when Return is pressed or the focus leaves, so the file name is
    // checked once it is complete and not at each key.
    connect(Edit_ZImagefile, &QLineEdit::editingFinished, this, [this] { Edit_ZImagefileExit(); });
    // The chosen name goes straight into the working copy; this handler leaves the edit itself
    // alone.
    connect(Button_Browse_ZImage, &QPushButton::clicked, this, [this] {
        if (loBrowseImageFile(*this, New_ZImageFileName)) Force_AllesAnzeigen();
    });

    // Type, text: the fonts of Qt's font database, the numbers of the text
    // layout.
    {
        QWidget* font = Edit_Text_FontName->parentWidget();
        scFontComboBox_Font = CommandEditorNamed(new QComboBox(font), QStringLiteral("scFontComboBox_Font"));
        scFontComboBox_Font->addItems(QFontDatabase::families());
        scFontComboBox_Font->setMaxVisibleItems(24);
        // The list's width follows the minimum length of 16 characters set below instead of the
        // longest font name, which could stretch the page.
        scFontComboBox_Font->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        scFontComboBox_Font->setMinimumContentsLength(16);
        // The typed font name is the legacy panel's, which no one shows.
        Edit_Text_FontName->setObjectName(QStringLiteral("Edit_Text_Font"));
        // The edit stays in the layout although it is hidden, because its position decides where
        // the font list goes.
        Edit_Text_FontName->setReadOnly(true);
        Edit_Text_FontName->hide();
        if (auto* box = qobject_cast<QBoxLayout*>(font->layout()))
            box->insertWidget(box->indexOf(Edit_Text_FontName), scFontComboBox_Font, 1);
        connect(scFontComboBox_Font, &QComboBox::activated, this, [this](int Index) {
            // Guards against changes the display pass itself makes. Without this test in the
            // handlers, showing a value could store it again and start another display pass.
            if (IsLoadObjectFormUpdating() || Index < 0) return;
            New_SurfaceFontName = scFontComboBox_Font->itemText(Index);
            Force_AllesAnzeigen();
        });
        // valueChanged also fires when code sets the spin box, so here the updating test is what
        // tells a user's change from the display of a stored one.
        connect(SpinEdit_Text_FontSize, &QSpinBox::valueChanged, this, [this](int Value) {
            if (IsLoadObjectFormUpdating()) return;
            New_SurfaceFontHeight = Value;
            Force_AllesAnzeigen();
        });
        connect(ComboBox_Text_Type, &QComboBox::activated, this, [this] {
            if (IsLoadObjectFormUpdating()) return;
            // Text is drawn as a 3D mesh only.
            New_SurfaceFontType = 1;
            Force_AllesAnzeigen();
        });
        // The row number itself is stored as the alignment, so the order of the rows in this list
        // and the one below is part of the data and must not be changed freely.
        connect(ComboBox_Text_SurfaceFontTextAlignment_X, &QComboBox::activated, this, [this](int Index) {
            if (IsLoadObjectFormUpdating() || Index < 0) return;
            New_SurfaceFontTextAlignment_X = Index;
            Force_AllesAnzeigen();
        });
        connect(ComboBox_Text_SurfaceFontTextAlignment_Y, &QComboBox::activated, this, [this](int Index) {
            if (IsLoadObjectFormUpdating() || Index < 0) return;
            New_SurfaceFontTextAlignment_Y = Index;
            Force_AllesAnzeigen();
        });
        connect(SpinEdit_Text_ScalingType, &QSpinBox::valueChanged, this, [this](int Value) {
            if (IsLoadObjectFormUpdating()) return;
            New_SurfaceFontScalingType = Value;
            Force_AllesAnzeigen();
        });
        // The box states the opposite of the field: checked means that the text is not limited to
        // characters, so the value is stored inverted.
        connect(CheckBox_Text_NOT_CharactersOnly, &QCheckBox::clicked, this, [this](bool On) {
            if (IsLoadObjectFormUpdating()) return;
            New_SurfaceFontCharactersOnly = !On;
            Force_AllesAnzeigen();
        });
        connect(CheckBox_Font_XMLParser_Enabled, &QCheckBox::clicked, this, [this](bool On) {
            if (IsLoadObjectFormUpdating()) return;
            New_SurfaceFont_XMLParserEnabled = On;
            Force_AllesAnzeigen();
        });
        connect(CheckBox_Font_Parser_Enabled, &QCheckBox::clicked, this, [this](bool On) {
            if (IsLoadObjectFormUpdating()) return;
            New_SurfaceFont_ParserEnabled = On;
            Force_AllesAnzeigen();
        });
        // The text is stored as typed, an empty one included; no file check is applied, unlike
        // with the image and model names.
        connect(Edit_TextSource_FileNameURL, &QLineEdit::editingFinished, this, [this] {
            if (IsLoadObjectFormUpdating()) return;
            New_SurfaceFont_TextSourceFileNameURL = Edit_TextSource_FileNameURL->text();
            Force_AllesAnzeigen();
        });

        Button_TextSource_FileNameURL_Select = CommandEditorNamed(
            new QPushButton(QStringLiteral("select..."), Edit_TextSource_FileNameURL->parentWidget()),
            QStringLiteral("Button_TextSource_FileNameURL_Select"));
        if (auto* box = qobject_cast<QBoxLayout*>(Edit_TextSource_FileNameURL->parentWidget()->layout()))
            box->insertWidget(box->indexOf(Edit_TextSource_FileNameURL) + 1, Button_TextSource_FileNameURL_Select);
        // Works on a copy of the name, so closing the dialog without a choice keeps the stored
        // source.
        connect(Button_TextSource_FileNameURL_Select, &QPushButton::clicked, this, [this] {
            QString name = New_SurfaceFont_TextSourceFileNameURL;
            if (!BrowseFile(QStringLiteral("Open a text file..."), QString(), name)) return;
            New_SurfaceFont_TextSourceFileNameURL = name;
            Force_AllesAnzeigen();
        });

        auto* spacing = CommandEditorNamed(new QGroupBox(QStringLiteral("Spacing"), TabSheet_Form_Text),
                                           QStringLiteral("GroupBox_Text_Spacing"));
        auto* grid = new QGridLayout(spacing);
        // The addresses of the form's members let the loop below create the edits and assign them.
        // The rows have to stay in the same order as the captions, since both are read with the
        // same index.
        const std::pair<TMouseUpDownEdit**, const char*> edits[] = {
            {&MouseUpDownEdit_Font_MaxLineWidth, "MouseUpDownEdit_Font_MaxLineWidth"},
            {&MouseUpDownEdit_Text_3DDepth, "MouseUpDownEdit_Text_3DDepth"},
            {&MouseUpDownEdit_Text_Deviation, "MouseUpDownEdit_Text_Deviation"},
            {&MouseUpDownEdit_Font_LineSpacing, "MouseUpDownEdit_Font_LineSpacing"},
            {&MouseUpDownEdit_Font_CharacterSpacing, "MouseUpDownEdit_Font_CharacterSpacing"},
            {&MouseUpDownEdit_Font_BlankSpacing, "MouseUpDownEdit_Font_BlankSpacing"}};
        const char* const captions[] = {"Max. line width:", "3D-depth:", "Deviation:", "Line:", "Character:", "Blank:"};
        // One filter serves the six edits, and the form owns it.
        auto* dbl = new TLoDoubleClickFilter(this, [this](QObject* Edit) { Text_NumberEditDblClick(Edit); });
        // Places three pairs per row, label in the even and edit in the odd column. Index 4, the
        // character spacing, gets row 1 with its label in column 2 and its edit in column 3.
        for (int i = 0; i < 6; ++i) {
            TMouseUpDownEdit* edit = loHandlerEdit(QString::fromLatin1(edits[i].second), spacing);
            *edits[i].first = edit;
            edit->setToolTip(QStringLiteral("(Double-click to set default value)"));
            grid->addWidget(new QLabel(QString::fromLatin1(captions[i]), spacing), i / 3, (i % 3) * 2);
            grid->addWidget(edit, i / 3, (i % 3) * 2 + 1);
            edit->installEventFilter(dbl);
            // The edit is captured by value and handed on as the sender, which is how the shared
            // handler finds the field it belongs to.
            connect(edit, &QLineEdit::editingFinished, this, [this, edit] { Text_NumberEditExit(edit); });
        }
        // count() - 1 is the place of the last item, so the box is inserted before it and the last
        // item stays last.
        if (auto* box = qobject_cast<QBoxLayout*>(TabSheet_Form_Text->layout()))
            box->insertWidget(box->count() - 1, spacing);
    }

    // Type, 3D model: the two "..." and the texture options.
    {
        QWidget* fileGroup = Edit_3DModel_File->parentWidget();
        Button_Browse_3DModel_File = CommandEditorNamed(new QPushButton(QStringLiteral("..."), fileGroup),
                                                        QStringLiteral("Button_Browse_3DModel_File"));
        Button_Browse_3DModel_Blend_0 =
            CommandEditorNamed(new QPushButton(QStringLiteral("..."), GroupBox_3DModel_Blend_0),
                               QStringLiteral("Button_Browse_3DModel_Blend_0"));
        // The main model and the blend model share one loop and one click handler; the button that
        // is passed along tells them apart.
        for (QPushButton* button : {Button_Browse_3DModel_File, Button_Browse_3DModel_Blend_0}) {
            button->setFixedWidth(28);
            QLineEdit* edit = button == Button_Browse_3DModel_File ? Edit_3DModel_File : Edit_3DModel_Blend_0;
            if (auto* box = qobject_cast<QBoxLayout*>(button->parentWidget()->layout()))
                box->insertWidget(box->indexOf(edit) + 1, button);
            connect(button, &QPushButton::clicked, this, [this, button] { Button_Browse_3DModel_FileClick(button); });
        }
        connect(Edit_3DModel_File, &QLineEdit::editingFinished, this, [this] { Edit_3DModel_FileExit(); });
        // The count is not copied into a New_ field here. The handler just renews the display and
        // then lets the content size be checked.
        connect(SpinEdit_3DModel_Blend_Count, &QSpinBox::valueChanged, this, [this] {
            if (IsLoadObjectFormUpdating()) return;
            Force_AllesAnzeigen();
            Check_ContentSize();
        });
        // This option and the texture options below change nothing else on the page, so they are
        // stored without a display pass.
        connect(CheckBox_ThreedeeModel_Options_Autoscale, &QCheckBox::clicked, this, [this](bool On) {
            if (!IsLoadObjectFormUpdating()) New_ThreeDeeModelAutoScale = On;
        });
        connect(CheckBox_ThreeDeeModel_Options_LoadTextures, &QCheckBox::clicked, this, [this](bool On) {
            if (!IsLoadObjectFormUpdating()) New_ThreeDeeModelLoadOwnTextures = On;
        });
        auto* options = CommandEditorNamed(new QGroupBox(QStringLiteral("Textures"), TabSheet_Form_3DModel),
                                           QStringLiteral("GroupBox_ThreeDeeModel_Options_Textures"));
        auto* grid = new QGridLayout(options);
        // One row for each of the three texture coordinate sets. The loop index is captured by
        // value, so each handler keeps its own row after the loop has ended.
        for (int i = 0; i < 3; ++i) {
            auto* calc =
                CommandEditorNamed(new QComboBox(options),
                                   QStringLiteral("ComboBox_ThreeDeeModel_Options_TexCalctype_") + QString::number(i));
            calc->addItems({QStringLiteral("None"), QStringLiteral("XY"), QStringLiteral("XZ"), QStringLiteral("YZ")});
            auto* correct = loHandlerCheck(
                QStringLiteral("CheckBox_ThreeDeeModel_Options_AutoCorrectTexCoords_") + QString::number(i),
                QStringLiteral("Auto correct coordinates"), options);
            ComboBox_ThreeDeeModel_Options_TexCalctype[size_t(i)] = calc;
            CheckBox_ThreeDeeModel_Options_AutoCorrectTexCoords[size_t(i)] = correct;
            grid->addWidget(
                new QLabel(QStringLiteral("Tex[") + QString::number(i) + QStringLiteral("] calculation:"), options), i,
                0);
            grid->addWidget(calc, i, 1);
            grid->addWidget(correct, i, 2);
            // The row is stored as the calculation type: 0 is None, 1 is XY, 2 is XZ and 3 is YZ.
            connect(calc, &QComboBox::activated, this, [this, i](int Index) {
                if (!IsLoadObjectFormUpdating() && Index >= 0) New_ThreeDeeModelTexCalcOp[size_t(i)] = Index;
            });
            connect(correct, &QCheckBox::clicked, this, [this, i](bool On) {
                if (!IsLoadObjectFormUpdating()) New_ThreeDeeModelAutoCorrectTexCoords[size_t(i)] = On;
            });
        }
        if (auto* box = qobject_cast<QBoxLayout*>(TabSheet_Form_3DModel->layout()))
            box->insertWidget(box->count() - 1, options);
    }
}

// Builds the mesh processing group with its main switch, 17 flag boxes and five number edits.
void TForm_MirevoObjectLoadObjectCommandEditor::BuildMeshProcessingHandlers() {
    // Mesh processing of 3D models and text.
    {
        // Despite its name this is a group box on the object parameters page, not a tab page.
        // ShowHandlerControls shows it for 3D models and text and hides it otherwise.
        TabSheet_MeshProcessing =
            CommandEditorNamed(new QGroupBox(QStringLiteral("Mesh Processing"), TabSheet_ObjectParameters),
                               QStringLiteral("TabSheet_MeshProcessing"));
        auto* grid = new QGridLayout(TabSheet_MeshProcessing);
        CheckBox_MeshPostProcessing_Enable = loHandlerCheck(
            QStringLiteral("CheckBox_MeshPostProcessing_Enable"),
            QStringLiteral("Enable (include tangents && binormals to vertexes)"), TabSheet_MeshProcessing);
        grid->addWidget(CheckBox_MeshPostProcessing_Enable, 0, 0, 1, 3);
        connect(CheckBox_MeshPostProcessing_Enable, &QCheckBox::clicked, this, [this](bool On) {
            if (IsLoadObjectFormUpdating()) return;
            New_Mesh_PostProcessing_Enable_Tangents_BiTangents = On;
            Force_AllesAnzeigen();
        });
        // 17 is the number of rows of cLoMeshFlags. The same number is used by the click handler's
        // range test and by ShowHandlerControls, so they have to grow together.
        for (int i = 0; i < 17; ++i) {
            QCheckBox* box = loHandlerCheck(QStringLiteral("CheckBox_MeshPostProcessing_") + QString::number(i),
                                            QString::fromLatin1(cLoMeshFlags[i].Caption), TabSheet_MeshProcessing);
            CheckBox_MeshPostProcessing_Flags[size_t(i)] = box;
            // The boxes fill the grid rows 1 to 6: index 16 lands in row 6, column 1. The number
            // edits therefore start at row 7, and more than 18 boxes would run into them.
            grid->addWidget(box, 1 + i / 3, i % 3);
            // toggled is needed here instead of clicked. When one box unchecks another by code,
            // toggled runs the handler for that box as well and clears its bit; with clicked the
            // bit would stay set behind an empty box.
            connect(box, &QCheckBox::toggled, this, [this, i] { CheckBox_MeshPostProcessing_Click(i); });
        }
        const std::pair<TMouseUpDownEdit**, const char*> edits[] = {
            {&MouseUpDownEdit_PartialEdgeThreshold, "MouseUpDownEdit_PartialEdgeThreshold"},
            {&MouseUpDownEdit_SingularPointThreshold, "MouseUpDownEdit_SingularPointThreshold"},
            {&MouseUpDownEdit_NormalEdgeThreshold, "MouseUpDownEdit_NormalEdgeThreshold"},
            {&MouseUpDownEdit_MeshPostProcessing_CalcNormals_LengthFactor,
             "MouseUpDownEdit_MeshPostProcessing_CalcNormals_LengthFactor"},
            {&MouseUpDownEdit_MeshPostProcessing_GenerateAdjacency_Epsilon,
             "MouseUpDownEdit_MeshPostProcessing_GenerateAdjacency_Epsilon"}};
        const char* const captions[] = {"Partial edge threshold:", "Singular point threshold:",
                                        "Normal edge threshold:", "Normals length factor:", "Adjacency epsilon:"};
        // A second filter, because a double-click here must end in the mesh handler and its own
        // table of fields.
        auto* dbl = new TLoDoubleClickFilter(this, [this](QObject* Edit) { Mesh_NumberEditDblClick(Edit); });
        for (int i = 0; i < 5; ++i) {
            TMouseUpDownEdit* edit = loHandlerEdit(QString::fromLatin1(edits[i].second), TabSheet_MeshProcessing);
            *edits[i].first = edit;
            edit->setToolTip(QStringLiteral("(Double-click to set default value)"));
            auto* row = new QHBoxLayout;
            row->addWidget(new QLabel(QString::fromLatin1(captions[i]), TabSheet_MeshProcessing));
            row->addWidget(edit, 1);
            // Three edits per row from row 7 on, each in a row layout together with its label:
            // index 4, the adjacency epsilon, goes to row 8, column 1.
            grid->addLayout(row, 7 + i / 3, i % 3);
            edit->installEventFilter(dbl);
            connect(edit, &QLineEdit::editingFinished, this, [this, edit] { Mesh_NumberEditExit(edit); });
        }
        if (auto* box = qobject_cast<QBoxLayout*>(TabSheet_ObjectParameters->layout()))
            box->addWidget(TabSheet_MeshProcessing);
    }
}

// Connects the controls of level 0, the image. The type boxes and the size boxes of the render
// target share one handler, which looks at the sender, because choosing one of them has to switch
// off others.
void TForm_MirevoObjectLoadObjectCommandEditor::BuildImageLevelHandlers() {
    // Textures, image level.
    for (QCheckBox* box : {CheckBox_ImageIsVideo, CheckBox_ImageIsImage, CheckBox_ImageIsDirectImage,
                           CheckBox_ImageIsRendertarget, CheckBox_ImageRendertarget_DefaultSize,
                           CheckBox_ImageRendertarget_SizeOfBackbuffer, CheckBox_ImageRendertarget_ManualSize})
        connect(box, &QCheckBox::clicked, this, [this, box] { CheckBox_ImageTypeClick(box); });
    connect(ComboBox_Image_AntiAliasingType, &QComboBox::activated, this, [this](int Index) {
        if (!IsLoadObjectFormUpdating() && Index >= 0) New_ImageData[0].RenderTarget_AntialiasingType = Index;
    });
    // The mask's format list is connected here together with the three of the image; the handler
    // picks the level by the sender.
    for (QComboBox* box : {ComboBox_Image_Rendertarget_Format, ComboBox_Image_Rendertarget_MotionBlur_Format,
                           ComboBox_Image_Rendertarget_Depth_Buffer_Format, ComboBox_Mask_Rendertarget_Format})
        connect(box, &QComboBox::activated, this,
                [this, box](int Index) { ComboBox_Image_Rendertarget_FormatSelect(box, Index); });
    connect(Button_BrowseImagefile, &QPushButton::clicked, this, [this] {
        if (loBrowseImageFile(*this, New_ImageData[0].ImageInfos.RGBFileName)) Force_AllesAnzeigen();
    });
    {
        auto* row = new QGridLayout;
        // The order carries meaning: the first two buttons are for the width, the last two for the
        // height, and the odd ones count up. The loop derives caption, grid place, edit and
        // direction from the index.
        const std::pair<QPushButton**, const char*> buttons[] = {
            {&SpinButton_MaxImageWidthDown, "SpinButton_MaxImageWidthDown"},
            {&SpinButton_MaxImageWidthUp, "SpinButton_MaxImageWidthUp"},
            {&SpinButton_MaxImageHeightDown, "SpinButton_MaxImageHeightDown"},
            {&SpinButton_MaxImageHeightUp, "SpinButton_MaxImageHeightUp"}};
        for (int i = 0; i < 4; ++i) {
            auto* button = CommandEditorNamed(
                new QPushButton(i % 2 ? QStringLiteral("+") : QStringLiteral("-"), GroupBox_ImageSize),
                QString::fromLatin1(buttons[i].second));
            button->setFixedWidth(24);
            *buttons[i].first = button;
            row->addWidget(button, i / 2, i % 2);
            const bool width = i < 2;
            const bool up = i % 2 == 1;
            // The original size is read through the form at the time of the click, so the button
            // follows an image that was loaded after the button was built.
            connect(button, &QPushButton::clicked, this, [this, width, up] {
                StepMaxImageSize(width ? MouseUpDownEdit_MaxImageWidth : MouseUpDownEdit_MaxImageHeight, up,
                                 width ? Image_OriginalWidth : Image_OriginalHeight);
            });
        }
        if (auto* box = qobject_cast<QBoxLayout*>(GroupBox_ImageSize->layout())) box->addLayout(row);
        // textEdited reports typing but not setText. Code that changes these edits has to call
        // Edit_MaxImageSizeChange itself, as the step buttons and the "A" button do.
        for (TMouseUpDownEdit* edit : {MouseUpDownEdit_MaxImageWidth, MouseUpDownEdit_MaxImageHeight})
            connect(edit, &QLineEdit::textEdited, this, [this, edit] { Edit_MaxImageSizeChange(edit); });
    }
    Label_NumTextureFields =
        CommandEditorNamed(new QLabel(GroupBox_ImageTextureFieldSize), QStringLiteral("Label_NumTextureFields"));
    // The labels are added through layout() without a test, so the group boxes must already have
    // their layouts.
    GroupBox_ImageTextureFieldSize->layout()->addWidget(Label_NumTextureFields);
    Label_ImageVertexes =
        CommandEditorNamed(new QLabel(GroupBox_ImageNumberOfSubQuaders), QStringLiteral("Label_ImageVertexes"));
    GroupBox_ImageNumberOfSubQuaders->layout()->addWidget(Label_ImageVertexes);
    Label_ImageMipmapCount = CommandEditorNamed(new QLabel(SpinEdit_ImageMipmapCount->parentWidget()),
                                                QStringLiteral("Label_ImageMipmapCount"));
    SpinEdit_ImageMipmapCount->parentWidget()->layout()->addWidget(Label_ImageMipmapCount);
    Label_MaskMipmapCount = CommandEditorNamed(new QLabel(SpinEdit_MaskMipmapCount->parentWidget()),
                                               QStringLiteral("Label_MaskMipmapCount"));
    SpinEdit_MaskMipmapCount->parentWidget()->layout()->addWidget(Label_MaskMipmapCount);
    Button_ImageAlphaFileBrowse =
        CommandEditorNamed(new QPushButton(QStringLiteral("..."), Edit_ImageAlphafile->parentWidget()),
                           QStringLiteral("Button_ImageAlphaFileBrowse"));
    Button_ImageAlphaFileBrowse->setFixedWidth(28);
    if (auto* box = qobject_cast<QBoxLayout*>(Edit_ImageAlphafile->parentWidget()->layout()))
        box->insertWidget(box->indexOf(Edit_ImageAlphafile) + 1, Button_ImageAlphaFileBrowse);
    connect(Button_ImageAlphaFileBrowse, &QPushButton::clicked, this, [this] {
        if (loBrowseImageFile(*this, New_ImageData[0].ImageInfos.AlphaFileName)) Force_AllesAnzeigen();
    });
    // Stored without a display pass. SetLevel_VideoPlayback and SetLevel_RenderTarget switch the
    // compression off again when the level becomes a video or a render target.
    connect(CheckBox_ImageTexture_Compressed, &QCheckBox::clicked, this, [this](bool On) {
        if (!IsLoadObjectFormUpdating()) New_ImageData[0].UseTextureCompression = On;
    });
    // A name that CheckImageFileName refuses is not stored, so the working copy keeps the last
    // accepted one.
    connect(Edit_ImageAlphafile, &QLineEdit::editingFinished, this, [this] {
        if (IsLoadObjectFormUpdating() || !CheckImageFileName(Edit_ImageAlphafile->text(), false)) return;
        New_ImageData[0].ImageInfos.AlphaFileName = Edit_ImageAlphafile->text();
        Force_AllesAnzeigen();
    });
    connect(Edit_Image_NameDescription, &QLineEdit::editingFinished, this, [this] {
        if (IsLoadObjectFormUpdating()) return;
        New_ImageData[0].Description = Edit_Image_NameDescription->text();
        Force_AllesAnzeigen();
    });
    // The address and texture level spins of image and mask share a handler that finds the level
    // and the field from the spin it is given.
    for (QSpinBox* spin :
         {SpinEdit_ImageTex_FromAnotherObject_Address, SpinEdit_ImageTex_FromAnotherObject_TextureLevel,
          SpinEdit_MaskTex_FromAnotherObject_Address, SpinEdit_MaskTex_FromAnotherObject_TextureLevel})
        connect(spin, &QSpinBox::valueChanged, this, [this, spin] { SpinEdit_TexFromAnotherObjectChange(spin); });
    // "A": the max-size edits take the video's size.
    SpeedButton_SetImageSize = CommandEditorNamed(new QPushButton(QStringLiteral("A"), GroupBox_ImageSize),
                                                  QStringLiteral("SpeedButton_SetImageSize"));
    SpeedButton_SetImageSize->setFixedWidth(24);
    SpeedButton_SetImageSize->setToolTip(
        QStringLiteral("Assign new imagesize (If \"Update\" enabled - you also can press the TAB-key to remove focus "
                       "from edit-field)"));
    GroupBox_ImageSize->layout()->addWidget(SpeedButton_SetImageSize);
    connect(SpeedButton_SetImageSize, &QPushButton::clicked, this, [this] { SpeedButton_SetImageSizeClick(); });
}

// Adds the "-" and "+" buttons for both memos and the read-only list of the font's characters. The
// buttons change how the editor shows the text; the working copy's font height is not touched.
void TForm_MirevoObjectLoadObjectCommandEditor::BuildTextDisplayHandlers() {
    // Text: the display size of the content memo and the font's characters.
    {
        QWidget* content = Memo_Text_Content->parentWidget();
        auto* sizes = new QVBoxLayout;
        Button_Font_Content_Size_Minus = CommandEditorNamed(new QPushButton(QStringLiteral("-"), content),
                                                            QStringLiteral("Button_Font_Content_Size_Minus"));
        Button_Font_Content_Size_Plus = CommandEditorNamed(new QPushButton(QStringLiteral("+"), content),
                                                           QStringLiteral("Button_Font_Content_Size_Plus"));
        // "+" comes first in the list so that it stands above "-".
        for (QPushButton* button : {Button_Font_Content_Size_Plus, Button_Font_Content_Size_Minus}) {
            button->setFixedWidth(24);
            sizes->addWidget(button);
        }
        // The stretch takes up the remaining height and keeps the two buttons together at the top.
        sizes->addStretch(1);
        if (auto* box = qobject_cast<QBoxLayout*>(content->layout()))
            box->insertLayout(box->indexOf(Memo_Text_Content) + 1, sizes);
        connect(Button_Font_Content_Size_Minus, &QPushButton::clicked, this,
                [this] { StepMemoFontSize(Memo_Text_Content, -1); });
        connect(Button_Font_Content_Size_Plus, &QPushButton::clicked, this,
                [this] { StepMemoFontSize(Memo_Text_Content, +1); });

        GroupBox_Text_Characters = CommandEditorNamed(new QGroupBox(QStringLiteral("Characters"), TabSheet_Form_Text),
                                                      QStringLiteral("GroupBox_Text_Characters"));
        auto* row = new QHBoxLayout(GroupBox_Text_Characters);
        Memo_TextCharacters =
            CommandEditorNamed(new QPlainTextEdit(GroupBox_Text_Characters), QStringLiteral("Memo_TextCharacters"));
        Memo_TextCharacters->setReadOnly(true);
        Memo_TextCharacters->setMaximumHeight(90);
        // ShowFontCharacters writes one line per connected range of characters, and wrapping would
        // make one long range look like several.
        Memo_TextCharacters->setLineWrapMode(QPlainTextEdit::NoWrap);
        row->addWidget(Memo_TextCharacters, 1);
        auto* charSizes = new QVBoxLayout;
        Button_Font_Characters_Size_Minus =
            CommandEditorNamed(new QPushButton(QStringLiteral("-"), GroupBox_Text_Characters),
                               QStringLiteral("Button_Font_Characters_Size_Minus"));
        Button_Font_Characters_Size_Plus =
            CommandEditorNamed(new QPushButton(QStringLiteral("+"), GroupBox_Text_Characters),
                               QStringLiteral("Button_Font_Characters_Size_Plus"));
        for (QPushButton* button : {Button_Font_Characters_Size_Plus, Button_Font_Characters_Size_Minus}) {
            button->setFixedWidth(24);
            charSizes->addWidget(button);
        }
        charSizes->addStretch(1);
        row->addLayout(charSizes);
        if (auto* box = qobject_cast<QBoxLayout*>(TabSheet_Form_Text->layout()))
            box->insertWidget(box->count() - 1, GroupBox_Text_Characters);
        connect(Button_Font_Characters_Size_Minus, &QPushButton::clicked, this,
                [this] { StepMemoFontSize(Memo_TextCharacters, -1); });
        connect(Button_Font_Characters_Size_Plus, &QPushButton::clicked, this,
                [this] { StepMemoFontSize(Memo_TextCharacters, +1); });
    }
}

// Connects the panel that levels 1 and 2 share. The connections are made once, and the level is
// decided each time a handler runs.
void TForm_MirevoObjectLoadObjectCommandEditor::BuildMaskLevelHandlers() {
    // Textures, mask levels 1 and 2 (one panel, level MaskStage).
    auto mask = [this]() -> TMirevoObjectLoadObject_ImageLevelData& {
        // MaskStage is read on each call, so the same handlers follow a change of the shown level.
        // The clamp keeps the mask controls away from level 0, the image, and inside the array.
        return New_ImageData[size_t(std::clamp(MaskStage, 1, 2))];
    };
    for (QCheckBox* box : {CheckBox_MaskfileIsVideo, CheckBox_MaskfileIsImage, CheckBox_MaskfileIsImageDirect,
                           CheckBox_MaskIsRendertarget})
        connect(box, &QCheckBox::clicked, this, [this, box] { CheckBox_MaskTypeClick(box); });
    // The flag is kept in an array beside the levels with the same numbering, so its index has to
    // be limited in the same way.
    connect(CheckBox_MaskTextureHasImageTexSize, &QCheckBox::clicked, this, [this](bool On) {
        if (!IsLoadObjectFormUpdating()) New_MaskRenderTargetHasImageTexSize[size_t(std::clamp(MaskStage, 1, 2))] = On;
    });
    Button_BrowseMaskFile = CommandEditorNamed(new QPushButton(QStringLiteral("..."), Edit_Maskfile->parentWidget()),
                                               QStringLiteral("Button_BrowseMaskFile"));
    Button_BrowseMaskFile->setFixedWidth(28);
    if (auto* box = qobject_cast<QBoxLayout*>(Edit_Maskfile->parentWidget()->layout()))
        box->insertWidget(box->indexOf(Edit_Maskfile) + 1, Button_BrowseMaskFile);
    connect(Button_BrowseMaskFile, &QPushButton::clicked, this, [this] { Button_BrowseMaskFileClick(); });
    connect(Edit_Maskfile, &QLineEdit::editingFinished, this, [this, mask] {
        if (IsLoadObjectFormUpdating() || !CheckImageFileName(Edit_Maskfile->text(), false)) return;
        mask().ImageInfos.RGBFileName = Edit_Maskfile->text();
        Force_AllesAnzeigen();
    });
    connect(Edit_Mask_NameDescription, &QLineEdit::editingFinished, this, [this, mask] {
        if (IsLoadObjectFormUpdating()) return;
        mask().Description = Edit_Mask_NameDescription->text();
        Force_AllesAnzeigen();
    });
    connect(ComboBox_MaskSize, &QComboBox::activated, this, [this, mask](int Index) {
        if (IsLoadObjectFormUpdating() || LoMaskSizeBusy || Index < 0) return;
        // The display pass at the end may set this list again. The busy flag makes such a nested
        // call return at once, and the scope guard clears the flag on every way out.
        LoMaskSizeBusy = true;
        const auto done = qScopeGuard([] { LoMaskSizeBusy = false; });
        mask().ImageTextureSize_Index = Index;
        Force_AllesAnzeigen();
    });
    for (TMouseUpDownEdit* edit : {MouseUpDownEdit_MaskSize_X, MouseUpDownEdit_MaskSize_Y})
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] { MouseUpDownEdit_MaskSizeExit(edit); });
    connect(SpinEdit_MaskMipmapCount, &QSpinBox::valueChanged, this, [this, mask](int Value) {
        if (IsLoadObjectFormUpdating()) return;
        // The stored number counts the full-size level too: 0 leaves the count automatic, 1 means
        // no mipmaps and 5 means four of them, as ShowHandlerControls words it.
        mask().ImageMipmapCount = Value;
        Force_AllesAnzeigen();
    });
    connect(ComboBox_MaskAlphaCalcMethod, &QComboBox::activated, this, [this, mask](int Index) {
        if (IsLoadObjectFormUpdating() || Index < 0) return;
        // The row number is converted directly into the field's type, so the rows must be in the
        // order of that type's values.
        mask().ImageInfos.ImageAlphaCalcMethod = decltype(mask().ImageInfos.ImageAlphaCalcMethod)(Index);
        Force_AllesAnzeigen();
    });
    connect(CheckBox_MaskAlphaZeroIfNeighborPixelZero, &QCheckBox::clicked, this, [mask](bool On) {
        if (!IsLoadObjectFormUpdating()) mask().ImageInfos.ImageAlphaZeroIfNeighborPixelZero = On;
    });
    connect(CheckBox_MaskAlphafileModulateWithRGB, &QCheckBox::clicked, this, [mask](bool On) {
        if (!IsLoadObjectFormUpdating()) mask().ImageInfos.ModulateAlphaImageWithRGB = On;
    });
    connect(Edit_MaskAlphafile, &QLineEdit::editingFinished, this, [this, mask] {
        if (IsLoadObjectFormUpdating() || !CheckImageFileName(Edit_MaskAlphafile->text(), false)) return;
        mask().ImageInfos.AlphaFileName = Edit_MaskAlphafile->text();
        Force_AllesAnzeigen();
    });
    connect(CheckBox_MaskTexture_Compressed, &QCheckBox::clicked, this, [mask](bool On) {
        if (!IsLoadObjectFormUpdating()) mask().UseTextureCompression = On;
    });
    // idClicked reports clicks by the user, so setting a button from code does not run the
    // handler.
    connect(RadioGroup_MaskAspectRatio_Items, &QButtonGroup::idClicked, this,
            [this] { RadioGroup_MaskAspectRatioClick(); });
    // The ratio is taken over with each typed character and not only when the edit is left.
    connect(MouseUpDownEdit_MaskAspectRatio, &QLineEdit::textEdited, this,
            [this] { MouseUpDownEdit_MaskAspectRatioChange(); });
}

// ---------------------------------------------------------------------------
// Display of what the handlers change
// ---------------------------------------------------------------------------

void TForm_MirevoObjectLoadObjectCommandEditor::ShowHandlerControls() {
    // This can stand at the start of each display pass, because it returns at once while the font
    // name is unchanged.
    ShowFontCharacters();
    if (scFontComboBox_Font->currentText() != New_SurfaceFontName) {
        const int index = scFontComboBox_Font->findText(New_SurfaceFontName);
        if (index >= 0)
            loHandlerSetIndex(scFontComboBox_Font, index);
        else if (!scFontComboBox_Font->hasFocus()) {
            // A font this machine lacks is still shown by its name.
            const QSignalBlocker block(scFontComboBox_Font);
            scFontComboBox_Font->setEditable(true);
            scFontComboBox_Font->setEditText(New_SurfaceFontName);
            scFontComboBox_Font->setEditable(false);
        }
    }
    // From here on the helpers write silently and skip number edits and lists that have the focus,
    // so a display pass started by one control does not disturb another one that is being used.
    loHandlerSetFloat(MouseUpDownEdit_Font_MaxLineWidth, New_SurfaceFont_MaxLineWidth);
    loHandlerSetFloat(MouseUpDownEdit_Text_3DDepth, New_SurfaceFont3DDepth);
    loHandlerSetFloat(MouseUpDownEdit_Text_Deviation, New_SurfaceFontDeviation);
    loHandlerSetFloat(MouseUpDownEdit_Font_LineSpacing, New_SurfaceFont_LineSpacing);
    loHandlerSetFloat(MouseUpDownEdit_Font_CharacterSpacing, New_SurfaceFont_CharacterSpacing);
    loHandlerSetFloat(MouseUpDownEdit_Font_BlankSpacing, New_SurfaceFont_BlankSpacing);
    for (size_t i = 0; i < 3; ++i) {
        loHandlerSetIndex(ComboBox_ThreeDeeModel_Options_TexCalctype[i], New_ThreeDeeModelTexCalcOp[i]);
        loHandlerSetChecked(CheckBox_ThreeDeeModel_Options_AutoCorrectTexCoords[i],
                            New_ThreeDeeModelAutoCorrectTexCoords[i]);
    }
    // The other layout types hide the group, but its values stay in the working copy and are shown
    // again when the type changes back.
    TabSheet_MeshProcessing->setVisible(New_LayoutType == mrvlt3DModel || New_LayoutType == mrvltText);
    loHandlerSetChecked(CheckBox_MeshPostProcessing_Enable, New_Mesh_PostProcessing_Enable_Tangents_BiTangents);
    for (int i = 0; i < 17; ++i) {
        // Each box shows one bit of one of the two flag fields; the table tells which, exactly as
        // in CheckBox_MeshPostProcessing_Click.
        const uint32_t field =
            cLoMeshFlags[i].Optimize ? New_Mesh_PostProcessing_Optimize : New_Mesh_PostProcessing_Compute;
        loHandlerSetChecked(CheckBox_MeshPostProcessing_Flags[size_t(i)], (field & cLoMeshFlags[i].Bit) != 0);
    }
    loHandlerSetFloat(MouseUpDownEdit_PartialEdgeThreshold, New_Mesh_PostProcessing_PartialEdgeThreshold);
    loHandlerSetFloat(MouseUpDownEdit_SingularPointThreshold, New_Mesh_PostProcessing_SingularPointThreshold);
    loHandlerSetFloat(MouseUpDownEdit_NormalEdgeThreshold, New_Mesh_PostProcessing_NormalEdgeThreshold);
    loHandlerSetFloat(MouseUpDownEdit_MeshPostProcessing_CalcNormals_LengthFactor,
                      New_Mesh_PostProcessing_LengthFactor);
    loHandlerSetFloat(MouseUpDownEdit_MeshPostProcessing_GenerateAdjacency_Epsilon,
                      New_Mesh_PostProcessing_AdjacencyEpsilon);

    // Words a mipmap count. The number includes the full-size level, so from 2 on the text shows
    // one less: 2 gives "1 mipmap" and 5 gives "4 mipmaps".
    auto mipmapText = [](int Count) {
        if (Count == 0) return QStringLiteral("ALL / Automatic");
        if (Count == 1) return QStringLiteral("OFF / No mipmaps");
        if (Count == 2) return QStringLiteral("1 mipmap");
        return QString::number(Count - 1) + QStringLiteral(" mipmaps");
    };
    {
        const auto& mask = New_ImageData[size_t(std::clamp(MaskStage, 1, 2))];
        // A video or a render target has no image file to measure. The empty name sets the size to
        // 0 x 0 and the ratio to 0, so no values of an earlier file remain in the label.
        if (mask.VideoPlayback || mask.RenderTarget)
            ReadMaskSize(QString());
        else
            ReadMaskSize(mask.ImageInfos.RGBFileName);
        Label_MaskOriginal_Infos->setText(QStringLiteral("Size: (") + QString::number(Mask_OriginalWidth) +
                                          QStringLiteral("x") + QString::number(Mask_OriginalHeight) +
                                          QStringLiteral(")  Aspect ratio: ") +
                                          QString::number(double(Mask_OriginalAspectRatio), 'f', 4));
    }
    Label_ImageMipmapCount->setText(mipmapText(SpinEdit_ImageMipmapCount->value()));
    Label_MaskMipmapCount->setText(mipmapText(SpinEdit_MaskMipmapCount->value()));
    UpdateImageInfos();
}

// Works out the size the image will have, the number of texture fields it is split into and the
// vertexes this takes, and writes them to labels and tooltips. It reads level 0 and the edits and
// changes no field of the working copy.
void TForm_MirevoObjectLoadObjectCommandEditor::UpdateImageInfos() {
    const TMirevoObjectLoadObject_ImageLevelData& level = New_ImageData[0];
    // Row 0 and no selection give a size of 0, which becomes 1 here. The test for n >= 3 below
    // then leaves the image in a single field.
    const int n = std::max(1, loHandlerTextureSizeOfRow(ComboBox_ImageTextureFieldSize->currentIndex()));
    int W = 0;
    int H = 0;
    if (level.VideoPlayback) {
        // The video texture size the level asks for.
        W = std::max(0, level.ImageTextureSizeX);
        // Negative sizes count as 0 for the display; the level keeps its own value.
        H = std::max(0, level.ImageTextureSizeY);
    } else {
        // The manual size edits supply the numbers for a render target, the maximum size edits
        // those for an image file.
        QLineEdit* wEdit = level.RenderTarget ? static_cast<QLineEdit*>(MouseUpDownEdit_ImageRendertarget_ManualSize_X)
                                              : MouseUpDownEdit_MaxImageWidth;
        QLineEdit* hEdit = level.RenderTarget ? static_cast<QLineEdit*>(MouseUpDownEdit_ImageRendertarget_ManualSize_Y)
                                              : MouseUpDownEdit_MaxImageHeight;
        // A size being typed that is no whole number yet (also while its
        // digits are deleted) leaves the labels as they were.
        if (!loHandlerReadInt(wEdit, W) || !loHandlerReadInt(hEdit, H)) return;
        // An image from a file is fitted into the two maximum sizes with its proportions kept, and
        // it is never enlarged. For a 1920 x 1080 image with limits of 960 and 1000 the factors
        // are 0.5 and about 0.93; the smaller one wins and gives 960 x 540. While the original
        // size is unknown the typed numbers are used as they are.
        if (!level.RenderTarget && Image_OriginalWidth > 0 && Image_OriginalHeight > 0 && W > 0 && H > 0) {
            W = std::min(W, Image_OriginalWidth);
            H = std::min(H, Image_OriginalHeight);
            const double factor = std::min(double(W) / Image_OriginalWidth, double(H) / Image_OriginalHeight);
            W = int(std::lround(Image_OriginalWidth * factor));
            H = int(std::lround(Image_OriginalHeight * factor));
        }
    }
    int columns = 1;
    int rows = 1;
    int fields = 1;
    // Two pixels of each field's side are border, so a field of 256 carries 254 pixels of the
    // image.
    const int e = n - 2;
    // Requiring n >= 3 keeps e at 1 or more, so the divisions below cannot divide by zero. Videos
    // and render targets stay in one field.
    if (W >= 1 && H >= 1 && n >= 3 && !level.VideoPlayback && !level.RenderTarget) {
        // Rounds up without floating point. With 960 x 540 and e = 254 this gives 959 / 254 + 1 =
        // 4 columns and 539 / 254 + 1 = 3 rows, so 12 fields.
        columns = (W - 1) / e + 1;
        rows = (H - 1) / e + 1;
        fields = columns * rows;
    }
    // Six vertexes make the two triangles of one quad. The conversion stands at the first factor
    // so that the whole product is calculated in 64 bits; 12 fields with 2 x 2 quads each give 288
    // vertexes.
    const qint64 vertexes =
        qint64(fields) * SpinEdit_QuadersPerTexturefieldY->value() * SpinEdit_QuadersPerTexturefieldX->value() * 6;
    const QString size =
        QStringLiteral("(") + QString::number(W) + QStringLiteral("x") + QString::number(H) + QStringLiteral(")");
    Label_NumTextureFields->setText(QString::number(fields) + QStringLiteral(" ") + QString::number(columns) +
                                    QStringLiteral("x") + QString::number(rows));
    Label_ImageActualInfos->setText(size + QStringLiteral(",  ") + QString::number(fields) + QStringLiteral(",  ") +
                                    QString::number(vertexes));
    Label_ImageVertexes->setText(QString::number(vertexes) + QStringLiteral(" vertexes"));
    QString hint =
        QStringLiteral("Texture-fields: ") + QString::number(fields) + QStringLiteral("\nImage-size: ") + size;
    // The net field size is mentioned only when the image really is split.
    if (fields > 1) hint += QStringLiteral("\n  Effective texture-field-size: ") + QString::number(e);
    Label_NumTextureFields->setToolTip(hint);
    const QString sizeHint = QStringLiteral("New image size: ") + size + QStringLiteral(" pixels\n  ->") +
                             QString::number(fields) + QStringLiteral(" texture-fields");
    // The buttons and edits that change the size show the same hint, so the result can be read
    // while stepping.
    for (QWidget* w :
         {static_cast<QWidget*>(SpinButton_MaxImageWidthDown), static_cast<QWidget*>(SpinButton_MaxImageWidthUp),
          static_cast<QWidget*>(SpinButton_MaxImageHeightDown), static_cast<QWidget*>(SpinButton_MaxImageHeightUp),
          static_cast<QWidget*>(MouseUpDownEdit_MaxImageWidth), static_cast<QWidget*>(MouseUpDownEdit_MaxImageHeight)})
        w->setToolTip(sizeHint);
}

// ---------------------------------------------------------------------------
// Texture levels
// ---------------------------------------------------------------------------

void TForm_MirevoObjectLoadObjectCommandEditor::SetLevel_VideoPlayback(int Level, bool Value, bool Refresh) {
    // Level 0 is the image, 1 and 2 are the masks; any other number is ignored. The same test
    // opens the other level setters.
    if (IsLoadObjectFormUpdating() || Level < 0 || Level > 2) return;
    auto& level = New_ImageData[size_t(Level)];
    if (level.VideoPlayback != Value) {
        level.VideoPlayback = Value;
        // A level is either a video, a render target or a plain image, so switching one kind on
        // clears the other. Switching the video off leaves both flags false, which makes the level
        // an image.
        if (Value) {
            level.RenderTarget = false;
            level.UseTextureCompression = false;
        }
    }
    // The media data stream video while any texture plays it.
    bool video = std::any_of(New_ImageData.begin(), New_ImageData.end(), [](const auto& L) { return L.VideoPlayback; });
    for (const auto& mask : New_ShaderMasks) video |= mask.VideoPlayback;
    if (New_StreamingMediaData) New_StreamingMediaData->SetStreamVideo(video);
    if (Refresh) Force_AllesAnzeigen();
}

// Switching a level to a render target ends its video and its texture compression. Switching it
// off touches neither of them.
void TForm_MirevoObjectLoadObjectCommandEditor::SetLevel_RenderTarget(int Level, bool Value, bool Refresh) {
    if (IsLoadObjectFormUpdating() || Level < 0 || Level > 2) return;
    auto& level = New_ImageData[size_t(Level)];
    if (level.RenderTarget != Value) {
        level.RenderTarget = Value;
        if (Value) {
            level.VideoPlayback = false;
            level.UseTextureCompression = false;
        }
    }
    if (Refresh) Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::SetLevel_Image(int Level, bool Value, bool Refresh) {
    if (IsLoadObjectFormUpdating() || Level < 0 || Level > 2) return;
    auto& level = New_ImageData[size_t(Level)];
    // There is no flag for an image. It is the state in which the other two flags are false.
    const bool isImage = !level.VideoPlayback && !level.RenderTarget;
    // An image level cannot be switched off: some kind it always is.
    if (Value && !isImage) {
        level.RenderTarget = false;
        level.VideoPlayback = false;
    }
    if (Refresh) Force_AllesAnzeigen();
}

// The common part of the two size choices. Choice and Other are pointers to members, so one body
// can set either flag and clear its counterpart. Both flags false stand for a manual size, and the
// calls below never leave both of them true.
void TForm_MirevoObjectLoadObjectCommandEditor::SetLevel_RenderTargetSize(int Level, bool TLevel::*Choice,
                                                                          bool TLevel::*Other, bool Value,
                                                                          bool Refresh) {
    if (IsLoadObjectFormUpdating() || Level < 0 || Level > 2) return;
    auto& level = New_ImageData[size_t(Level)];
    // The size choice has a meaning for render targets only, so a click on it leaves any other
    // level unchanged and asks for no display pass.
    if (!level.RenderTarget) return;
    level.*Choice = Value;
    if (Value) level.*Other = false;
    if (Refresh) Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::SetLevel_RenderTarget_DefaultSize(int Level, bool Value, bool Refresh) {
    SetLevel_RenderTargetSize(Level, &TLevel::RenderTarget_DefaultSize, &TLevel::RenderTarget_BackbufferSize, Value,
                              Refresh);
}

void TForm_MirevoObjectLoadObjectCommandEditor::SetLevel_RenderTarget_BackbufferSize(int Level, bool Value,
                                                                                     bool Refresh) {
    SetLevel_RenderTargetSize(Level, &TLevel::RenderTarget_BackbufferSize, &TLevel::RenderTarget_DefaultSize, Value,
                              Refresh);
}

// ---------------------------------------------------------------------------
// Basics and Type
// ---------------------------------------------------------------------------

void TForm_MirevoObjectLoadObjectCommandEditor::Button_ImageWorldAspectRatio_To_RendertargetClick() {
    // The screen's ratio is the starting value. It stays whenever a later step finds nothing: no
    // command or manager, no parameters command, no render target or one without a usable size.
    float ratio = CallOr(RendererServices().AspectRatio_Screen, 1.0f);
    TMirevoObjectLoadObjectCommand* edited = LoadObjectCommand();
    auto* manager = edited ? dynamic_cast<TCommandListmanager*>(edited->ParentCommandListManager()) : nullptr;
    if (manager) {
        TCustomCommand* found = nullptr;
        // The parameters command is looked up for the middle of the edited command's time span: a
        // start of 1000 and a duration of 500 give 1250.
        const int64_t middle = edited->StartZeit() + edited->Dauer() / 2;
        auto* parameters = manager->GetLastCommandBeforeAreaFor(TMirevoObjectSetParametersCommand::Class(),
                                                                edited->Address(), middle, found)
                               ? dynamic_cast<TMirevoObjectSetParametersCommand*>(found)
                               : nullptr;
        // The render target is named by its distance from the object's own address; 0 means that
        // the object draws to no other object's texture. For an object at address 10 a value of -2
        // leads to address 8.
        const int offset = parameters ? parameters->SetParametersStatus.Rendertarget_RelativeDevice : 0;
        TCustomCommand* target = nullptr;
        if (offset != 0 &&
            manager->GetLastCommandBeforeAreaFor(TMirevoObjectLoadObjectCommand::Class(), edited->Address() + offset,
                                                 edited->StartZeit() + edited->Dauer(), target)) {
            // parameters cannot be null at this point, because a null pointer gives offset 0 and
            // ends the search before.
            auto* load = dynamic_cast<TMirevoObjectLoadObjectCommand*>(target);
            if (load && parameters->SetParametersStatus.Rendertarget_TextureLevel == 0) {
                const TMirevoObjectLoadObject_ImageLevelData& level = load->ImageData()[0];
                // Both sizes must be positive, which also rules out a division by zero. A target
                // of 1024 x 512 gives a ratio of 2.
                if (level.RenderTarget && level.ImageInfos.MaxWidth > 0 && level.ImageInfos.MaxHeight > 0)
                    ratio = float(double(level.ImageInfos.MaxWidth) / double(level.ImageInfos.MaxHeight));
            }
        }
    }
    MouseUpDownEdit_ImageWorldAspectRatio->setText(QString::number(double(ratio), 'f', 7));
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::Edit_ZImagefileExit() {
    if (IsLoadObjectFormUpdating()) return;
    // A refused name was already replaced in the edit by the stored one, so no display pass is
    // needed for it.
    if (loTakeFileEdit(Edit_ZImagefile, New_ZImageFileName, CheckImageFileName)) Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::Text_NumberEditExit(QObject* Sender) {
    if (IsLoadObjectFormUpdating()) return;
    const auto fields = loTextNumberFields(*this);
    if (const TLoNumberField* field = loNumberFieldOf(fields, Sender)) {
        // '.' is the separator; any other text keeps the value.
        loHandlerReadFloat(field->Edit, *field->Field);
        // The pass also runs when the text could not be read, so that the edit can show the kept
        // value again once it has lost the focus.
        Force_AllesAnzeigen();
    }
}

void TForm_MirevoObjectLoadObjectCommandEditor::Text_NumberEditDblClick(QObject* Sender) {
    const auto fields = loTextNumberFields(*this);
    if (const TLoNumberField* field = loNumberFieldOf(fields, Sender)) {
        // The edit gives up the focus first: its exit must not store the
        // text typed so far over the default.
        {
            // Losing the focus would normally emit editingFinished and run Text_NumberEditExit.
            // The blocker covers just this step; resetting the field afterwards uses its own.
            const QSignalBlocker block(field->Edit);
            field->Edit->clearFocus();
        }
        loResetNumberField(*field);
        Force_AllesAnzeigen();
    }
}

// Works like the Z-image edit, but with the check for model files: an accepted name is stored, a
// refused one gives way to the stored name.
void TForm_MirevoObjectLoadObjectCommandEditor::Edit_3DModel_FileExit() {
    if (IsLoadObjectFormUpdating()) return;
    if (loTakeFileEdit(Edit_3DModel_File, New_ThreeDeeModelFile, Check3DModelFileName)) Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::Button_Browse_3DModel_FileClick(QObject* Sender) {
    // The "..." of "Blend model[0]" chooses the blend model: its edit is
    // what the write-back reads for it. The main model stays.
    const bool blend = Sender == Button_Browse_3DModel_Blend_0;
    // The dialog starts from the current name of the model the button belongs to: the edit's text
    // for the blend model, the working copy for the main model.
    QString name = blend ? Edit_3DModel_Blend_0->text() : New_ThreeDeeModelFile;
    if (!BrowseFile(QStringLiteral("Open a 3D-model file..."), QString(), name)) return;
    if (blend) {
        // A refused blend file leaves its edit unchanged.
        if (!Check3DModelFileName(name, false)) return;
        Edit_3DModel_Blend_0->setText(name);
    } else {
        Edit_3DModel_File->setText(name);
        // Setting the text does not emit editingFinished, so the exit handler is called directly.
        // The chosen file thereby goes through the same check as a typed one, and a refused name
        // is replaced in the edit by the old one.
        Edit_3DModel_FileExit();
    }
    Force_AllesAnzeigen();
}

// Stores one flag box and unchecks the boxes it excludes. Suppose box 3 is checked and the user
// checks box 4: bit 0x10 is set, box 3 is unchecked, its toggled signal runs this handler a second
// time and clears 0x8, and the outer call then asks for one display pass.
void TForm_MirevoObjectLoadObjectCommandEditor::CheckBox_MeshPostProcessing_Click(int Flag) {
    if (IsLoadObjectFormUpdating() || Flag < 0 || Flag >= 17) return;
    ++LoMeshFlagNesting;
    // The scope guard lowers the counter on every way out. A counter left too high would keep
    // later clicks from reaching the display pass.
    const auto leave = qScopeGuard([] { --LoMeshFlagNesting; });
    const TLoMeshFlag& flag = cLoMeshFlags[Flag];
    uint32_t& field = flag.Optimize ? New_Mesh_PostProcessing_Optimize : New_Mesh_PostProcessing_Compute;
    const bool on = CheckBox_MeshPostProcessing_Flags[size_t(Flag)]->isChecked();
    if (on)
        field |= flag.Bit;
    else
        field &= ~flag.Bit;
    // Only a box that was switched on unchecks others. The nested calls see a box that is off, so
    // they go no deeper. The signals must not be blocked here, since the nested call is what
    // clears the other bit.
    if (on)
        for (int other : flag.Excludes)
            if (other >= 0) CheckBox_MeshPostProcessing_Flags[size_t(other)]->setChecked(false);
    // Only the outermost call refreshes. A nested one would show the flags while the change is
    // still half done.
    if (LoMeshFlagNesting == 1) {
        ++MeshFlagDisplayRequests;
        Force_AllesAnzeigen();
    }
}

void TForm_MirevoObjectLoadObjectCommandEditor::Mesh_NumberEditExit(QObject* Sender) {
    if (IsLoadObjectFormUpdating()) return;
    const auto fields = loMeshNumberFields(*this);
    if (const TLoNumberField* field = loNumberFieldOf(fields, Sender)) {
        // A text that is no number stores the default.
        if (!loHandlerReadFloat(field->Edit, *field->Field)) *field->Field = field->Default;
        // The pass brings the stored value back into the edit, whether it was read or replaced by
        // the default.
        Force_AllesAnzeigen();
    }
}

void TForm_MirevoObjectLoadObjectCommandEditor::Mesh_NumberEditDblClick(QObject* Sender) {
    const auto fields = loMeshNumberFields(*this);
    if (const TLoNumberField* field = loNumberFieldOf(fields, Sender)) {
        // The edit keeps the focus, and its text is set even so. When it is left later, the exit
        // handler reads the default back from that text, and the value stays the same.
        loResetNumberField(*field);
        Force_AllesAnzeigen();
    }
}

// ---------------------------------------------------------------------------
// Textures
// ---------------------------------------------------------------------------

void TForm_MirevoObjectLoadObjectCommandEditor::CheckBox_ImageTypeClick(QObject* Sender) {
    if (IsLoadObjectFormUpdating()) return;
    if (Sender == CheckBox_ImageIsVideo)
        SetLevel_VideoPlayback(0, true, true);
    else if (Sender == CheckBox_ImageIsRendertarget)
        SetLevel_RenderTarget(0, true, true);
    else if (Sender == CheckBox_ImageIsImage || Sender == CheckBox_ImageIsDirectImage) {
        // Stored before the level is switched, because SetLevel_Image already asks for a display
        // pass that should see the new value.
        New_ImageData[0].ImageDirect = Sender == CheckBox_ImageIsDirectImage;
        SetLevel_Image(0, true, true);
    } else if (Sender == CheckBox_ImageRendertarget_DefaultSize)
        SetLevel_RenderTarget_DefaultSize(0, true, true);
    else if (Sender == CheckBox_ImageRendertarget_SizeOfBackbuffer)
        SetLevel_RenderTarget_BackbufferSize(0, true, true);
    else if (Sender == CheckBox_ImageRendertarget_ManualSize) {
        // A manual size is the state with both automatic choices off. The first call asks for no
        // display pass, so the page is not refreshed between the two changes.
        SetLevel_RenderTarget_BackbufferSize(0, false, false);
        SetLevel_RenderTarget_DefaultSize(0, false, true);
    }
    // The boxes show the level's kind, not the click.
    Force_AllesAnzeigen();
    // The content check comes last, after the level and the display have taken their final state.
    Check_ContentSize();
}

void TForm_MirevoObjectLoadObjectCommandEditor::CheckBox_MaskTypeClick(QObject* Sender) {
    if (IsLoadObjectFormUpdating()) return;
    const int level = std::clamp(MaskStage, 1, 2);
    if (Sender == CheckBox_MaskfileIsVideo)
        SetLevel_VideoPlayback(level, true, true);
    else if (Sender == CheckBox_MaskIsRendertarget)
        SetLevel_RenderTarget(level, true, true);
    else {
        // Any sender other than the video and render target boxes means an image here; the flag
        // then separates the direct image from the ordinary one.
        New_ImageData[size_t(level)].ImageDirect = Sender == CheckBox_MaskfileIsImageDirect;
        // The level becomes an image when both other kinds are switched off. This call also
        // decides anew whether the media stream still needs its video, and it leaves the refresh
        // to the next call.
        SetLevel_VideoPlayback(level, false, false);
        SetLevel_RenderTarget(level, false, true);
    }
    Force_AllesAnzeigen();
    Check_ContentSize();
}

void TForm_MirevoObjectLoadObjectCommandEditor::ComboBox_Image_Rendertarget_FormatSelect(QObject* Sender, int Index) {
    if (IsLoadObjectFormUpdating() || Index < 0) return;
    // Three of the lists write to the image level and one to the shown mask level. The rows are
    // translated into formats by the LoadObject...OfRow functions, so the row number itself is not
    // what gets stored.
    auto& image = New_ImageData[0];
    auto& mask = New_ImageData[size_t(std::clamp(MaskStage, 1, 2))];
    if (Sender == ComboBox_Image_Rendertarget_Format)
        image.RenderTarget_TextureFormat = LoadObjectRendertargetFormatOfRow(Index);
    else if (Sender == ComboBox_Image_Rendertarget_MotionBlur_Format)
        image.RenderTarget_MotionBlurTextureFormat = LoadObjectRendertargetFormatOfRow(Index);
    else if (Sender == ComboBox_Image_Rendertarget_Depth_Buffer_Format)
        image.RenderTarget_DepthBufferFormat = LoadObjectDepthFormatOfRow(Index);
    else if (Sender == ComboBox_Mask_Rendertarget_Format)
        mask.RenderTarget_TextureFormat = LoadObjectRendertargetFormatOfRow(Index);
    Force_AllesAnzeigen();
}

// Steps a maximum size to the next useful value. For an image file these are the multiples of a
// texture field's net size, at which the fields are completely filled; videos and render targets
// move by single pixels.
void TForm_MirevoObjectLoadObjectCommandEditor::StepMaxImageSize(TMouseUpDownEdit* Edit, bool Up, int SourceSize) {
    if (IsLoadObjectFormUpdating() || !Edit) return;
    Edit->setFocus();
    // A text that is no whole number steps from 0.
    int v = 0;
    loHandlerReadInt(Edit, v);
    int next = 0;
    if (CheckBox_ImageIsRendertarget->isChecked() || CheckBox_ImageIsVideo->isChecked()) {
        next = std::clamp(Up ? v + 1 : v - 1, 1, cLoLargestTextureSize);
    } else {
        // A limit above the source size has no effect, so stepping down begins at the source. With
        // a source of 1000 and 65535 in the edit, the first step starts from 1000.
        if (!Up && SourceSize < v) v = SourceSize;
        // The border taken off the field size is wider while the compression box is checked: a
        // field of 256 then steps by 248 instead of 254.
        const int border = CheckBox_ImageTexture_Compressed->isChecked() ? 8 : 2;
        // At least 4, because a list row without a size gives 0 minus the border. A step of 0 or
        // less would break the remainder below.
        const int step =
            std::max(4, loHandlerTextureSizeOfRow(ComboBox_ImageTextureFieldSize->currentIndex()) - border);
        // The largest multiple of the step that is not above v. With a step of 254 and v = 1000 it
        // is 762.
        const int base = v - v % step;
        if (!Up) {
            next = base;
            // When v already is a multiple, it moves one whole step further: 1000 goes to 762, and
            // 762 goes to 508.
            if (next >= v) next -= step;
        } else {
            // From 762 the next step is 1016 while the source is at least that large. With a
            // source of 1000 it is 65535, which sets no limit and leaves the image at full size.
            next = SourceSize >= base + step ? base + step : cLoMaxImageSize;
        }
        // Stepping down from the first multiple would give 0; the clamp turns that into 1.
        next = std::clamp(next, 1, cLoMaxImageSize);
    }
    Edit->setText(QString::number(next));
    // setText does not emit textEdited, so the change is passed on by hand.
    Edit_MaxImageSizeChange(Edit);
}

void TForm_MirevoObjectLoadObjectCommandEditor::Edit_MaxImageSizeChange(TMouseUpDownEdit* Edit) {
    if (IsLoadObjectFormUpdating() || !Edit) return;
    auto& level = New_ImageData[0];
    // For a video the two edits hold the texture size of the level and are stored at once. Text
    // that is no whole number, such as an edit just emptied, leaves the stored size alone.
    if (level.VideoPlayback) {
        loHandlerReadInt(Edit,
                         Edit == MouseUpDownEdit_MaxImageWidth ? level.ImageTextureSizeX : level.ImageTextureSizeY);
        Force_AllesAnzeigen();
    } else
        ClampMaxImageSizeEdit(Edit);
}

void TForm_MirevoObjectLoadObjectCommandEditor::ClampMaxImageSizeEdit(TMouseUpDownEdit* Edit) {
    if (IsLoadObjectFormUpdating() || !Edit) return;
    int v = 0;
    // Only a number above the limit is replaced. Empty or half-typed text stays as it is, since
    // this runs with each typed character and must not disturb the typing.
    if (loHandlerReadInt(Edit, v) && v > cLoMaxImageSize) {
        const QSignalBlocker block(Edit);
        Edit->setText(QString::number(cLoMaxImageSize));
    }
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::ComboBox_ImageTextureFieldSizeChange(int Index) {
    // The busy flag stops a second run that setting the list or the display passes below could
    // start.
    if (IsLoadObjectFormUpdating() || LoTextureFieldSizeBusy || Index < 0) return;
    LoTextureFieldSizeBusy = true;
    const auto done = qScopeGuard([] { LoTextureFieldSizeBusy = false; });
    // Two pixels of each field are its border: " 2 x 2" holds nothing.
    if (Index == 1) {
        // The next larger size, 4 x 4, is taken instead, and the list is moved to it silently so
        // that it agrees with the stored row.
        Index = 2;
        const QSignalBlocker block(ComboBox_ImageTextureFieldSize);
        ComboBox_ImageTextureFieldSize->setCurrentIndex(Index);
    }
    // The row is stored first, because each of the calls below asks for a display pass.
    New_ImageData[0].ImageTextureSize_Index = Index;
    ClampMaxImageSizeEdit(MouseUpDownEdit_MaxImageWidth);
    ClampMaxImageSizeEdit(MouseUpDownEdit_MaxImageHeight);
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::MouseUpDownEdit_MaskSizeExit(QObject* Sender) {
    if (IsLoadObjectFormUpdating()) return;
    auto& mask = New_ImageData[size_t(std::clamp(MaskStage, 1, 2))];
    if (Sender == MouseUpDownEdit_MaskSize_X)
        loHandlerReadInt(MouseUpDownEdit_MaskSize_X, mask.ImageTextureSizeX);
    else if (Sender == MouseUpDownEdit_MaskSize_Y)
        loHandlerReadInt(MouseUpDownEdit_MaskSize_Y, mask.ImageTextureSizeY);
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::ReadMaskSize(const QString& FileName) {
    // QImageReader asks the file for its size without decoding the picture, which matters because
    // this also runs in each display pass. An empty name or an unreadable file gives an invalid
    // size and thus 0 x 0.
    const QSize size = FileName.isEmpty() ? QSize() : QImageReader(FileName).size();
    Mask_OriginalWidth = size.isValid() ? size.width() : 0;
    Mask_OriginalHeight = size.isValid() ? size.height() : 0;
    // A height of 0 gives ratio 0 as the sign of an unknown size instead of a division by zero. A
    // 1920 x 1080 file gives about 1.7778.
    Mask_OriginalAspectRatio = Mask_OriginalHeight > 0 ? float(Mask_OriginalWidth) / float(Mask_OriginalHeight) : 0.0f;
}

void TForm_MirevoObjectLoadObjectCommandEditor::Button_BrowseMaskFileClick() {
    // A reference into the level's data, so the accepted file name is written by the dialog helper
    // itself and need not be stored again.
    auto& mask = New_ImageData[size_t(std::clamp(MaskStage, 1, 2))];
    if (!loBrowseImageFile(*this, mask.ImageInfos.RGBFileName)) return;
    // A file whose size cannot be read keeps its name; the size stays unknown.
    ReadMaskSize(mask.ImageInfos.RGBFileName);
    Force_AllesAnzeigen();
}

// ---------------------------------------------------------------------------
// Texture from another object, mask aspect ratio, "A", text display sizes
// ---------------------------------------------------------------------------

void TForm_MirevoObjectLoadObjectCommandEditor::SpinEdit_TexFromAnotherObjectChange(QSpinBox* Spin) {
    // Only the user's own change: the display pass sets the spins too.
    if (!IsLoadObjectFormUpdating() && Spin && Spin->hasFocus()) {
        const bool image = Spin == SpinEdit_ImageTex_FromAnotherObject_Address ||
                           Spin == SpinEdit_ImageTex_FromAnotherObject_TextureLevel;
        // The image spins write to level 0, the mask spins to the level the panel shows.
        auto& level = New_ImageData[image ? 0 : size_t(std::clamp(MaskStage, 1, 2))];
        if (Spin == SpinEdit_ImageTex_FromAnotherObject_Address || Spin == SpinEdit_MaskTex_FromAnotherObject_Address)
            level.TextureFromAnotherObject_Address = Spin->value();
        else
            level.TextureFromAnotherObject_TextureLevel = Spin->value();
        (image ? Label_ImageTex_FromAnotherObject : Label_MaskTex_FromAnotherObject)
            ->setText(TextureFromAnotherObjectText(level.TextureFromAnotherObject_Address,
                                                   level.TextureFromAnotherObject_TextureLevel));
    }
    // This runs for changes made by code too, because it stands outside the test for the user's
    // own input.
    Check_ContentSize();
}

void TForm_MirevoObjectLoadObjectCommandEditor::RadioGroup_MaskAspectRatioClick() {
    if (IsLoadObjectFormUpdating()) return;
    const int type = RadioGroup_MaskAspectRatio_Items->checkedId();
    // A button group without a checked button reports -1, which must not be stored as a type.
    if (type < 0) return;
    New_ImageData[size_t(std::clamp(MaskStage, 1, 2))].ImageAspectRatioType = type;
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::MouseUpDownEdit_MaskAspectRatioChange() {
    if (IsLoadObjectFormUpdating()) return;
    // A ratio that does not read is 1.
    float ratio = 1.0f;
    if (!loHandlerReadFloat(MouseUpDownEdit_MaskAspectRatio, ratio)) ratio = 1.0f;
    // No display pass is asked for, since this runs with each typed character.
    New_ImageData[size_t(std::clamp(MaskStage, 1, 2))].ImageAspectRatio = ratio;
}

// The size is taken over only while the image level plays a video. In any case the button then
// takes the focus away from the form's focused control, so an edit in use finishes its input.
void TForm_MirevoObjectLoadObjectCommandEditor::SpeedButton_SetImageSizeClick() {
    if (New_ImageData[0].VideoPlayback && New_StreamingMediaData) {
        const TQMX_MediaStreamInfos* stream = New_StreamingMediaData->VideoSourceStreamInfos();
        // Besides null, the shared empty record stands for a stream without information and must
        // not be read as a size.
        if (stream && stream != Global_EmptyMediaStreamInfos) {
            if (stream->FVideoRight > 0 && stream->FVideoBottom > 0) {
                MouseUpDownEdit_MaxImageWidth->setText(QString::number(stream->FVideoRight));
                MouseUpDownEdit_MaxImageHeight->setText(QString::number(stream->FVideoBottom));
                // setText does not emit textEdited, so both edits are handed on by hand; with a
                // video this stores the numbers as the level's texture size.
                Edit_MaxImageSizeChange(MouseUpDownEdit_MaxImageWidth);
                Edit_MaxImageSizeChange(MouseUpDownEdit_MaxImageHeight);
            }
        }
    }
    // An edit being typed in ends its input.
    if (QWidget* focused = focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
}

void TForm_MirevoObjectLoadObjectCommandEditor::StepMemoFontSize(QPlainTextEdit* Memo, int Step) {
    if (!Memo) return;
    QFont font = Memo->font();
    // A font whose size was given in pixels reports a point size of -1; counting then starts from
    // 10.
    const int size = font.pointSize() > 0 ? font.pointSize() : 10;
    // Qt accepts only point sizes above 0, so "-" stops at 1.
    font.setPointSize(std::max(1, size + Step));
    Memo->setFont(font);
}

// Shows the font in both memos and lists the characters it supports. It runs its long search when
// the font's name changes; a change of height or style alone does not start it.
void TForm_MirevoObjectLoadObjectCommandEditor::ShowFontCharacters() {
    if (FCharactersFontName.compare(New_SurfaceFontName, Qt::CaseInsensitive) == 0) return;
    // Remembered before the search, so a font that cannot be opened is not tried again at each
    // display pass.
    FCharactersFontName = New_SurfaceFontName;
    QFont content = Memo_Text_Content->font();
    // Only the family changes, so the size set with the memo's "-" and "+" buttons is kept. The
    // character memo below starts at 10 points again.
    content.setFamily(New_SurfaceFontName);
    Memo_Text_Content->setFont(content);
    QFont characters(New_SurfaceFontName, 10);
    // Bit 1 of the style is bold, bit 2 is italic.
    characters.setBold((New_SurfaceFontStyle & 1u) != 0);
    characters.setItalic((New_SurfaceFontStyle & 2u) != 0);
    Memo_TextCharacters->setFont(characters);
    Memo_TextCharacters->clear();
    if (New_SurfaceFontName.isEmpty()) return;
    QFont face(New_SurfaceFontName);
    // Qt refuses a pixel size of 0 or less, so a height that is not set yet counts as 1.
    face.setPixelSize(std::max(1, New_SurfaceFontHeight));
    const QRawFont raw = QRawFont::fromFont(face);
    // A font that cannot be opened leaves the list empty and the caption.
    if (!raw.isValid()) return;
    QStringList lines;
    int glyphs = 0;
    int ranges = 0;
    QString line;
    bool inRange = false;
    // The loop goes one code past 0xFFFF. That last code always counts as unsupported and thereby
    // closes a range that reaches to the very end.
    for (uint code = 0; code <= 0x10000; ++code) {
        // The codes 0xD800 to 0xDFFF are halves of UTF-16 pairs and no characters of their own, so
        // the font is not asked about them.
        const bool supported = code <= 0xFFFF && !(code >= 0xD800 && code <= 0xDFFF) && raw.supportsCharacter(code);
        if (!supported) {
            // Closes a range. One that holds nothing but left-out control codes has an empty line
            // and is not listed, although it is counted.
            if (inRange && !line.isEmpty()) lines << line;
            line.clear();
            inRange = false;
            continue;
        }
        ++glyphs;
        // A range begins at each supported code that follows an unsupported one. A font with the
        // codes 32 to 126 and 160 to 255 gives 95 + 96 = 191 characters in 2 ranges.
        if (!inRange) ++ranges;
        inRange = true;
        // The null character, line feed and carriage return are counted but not shown, because
        // they would cut or break the line in the memo.
        if (code != 0 && code != 10 && code != 13) line += QChar(char16_t(code));
    }
    GroupBox_Text_Characters->setTitle(QStringLiteral("Font-characters: ") + QString::number(glyphs) +
                                       QStringLiteral(" total (in ") + QString::number(ranges) +
                                       QStringLiteral(" ranges)"));
    Memo_TextCharacters->setPlainText(lines.join(QLatin1Char('\n')));
}
