/*
 * Provides the controls and helpers shared by the multi-head editors: parsing number fields, a
 * colour button, tinted handle bitmaps and a scrolling side column. The column is used in a fixed
 * order: construct it, let Group add boxes, fill them with the row methods, then call Finish. The
 * row methods hand new widgets back through reference parameters and connect no signals, which is
 * left to the caller. Widgets belong to their Qt parent, so callers keep plain pointers. Tinted
 * bitmaps are built from cached masks; both caches are unlocked statics, so they have to stay on
 * one thread.
 */
#include "multihead/forms/MultiheadEditor_Controls.h"

#include "foundation/Global_Log.h"
#include "foundation/forms/QMX_Components.h"
#include "foundation/forms/QMX_MouseUpDownEdit.h"
#include "services/RendererServices.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace {

const QString cMultiheadPresetEnding = QStringLiteral(".ZEL_MultiHeadPreset");

// TColor keeps red in the lowest byte and blue in the third, the reverse of the usual RGB
// notation: 0x000080 gives red 128, a maroon.
QColor multiheadQColor(TColor Value) { return QColor(Value & 0xFF, (Value >> 8) & 0xFF, (Value >> 16) & 0xFF); }
// The inverse of multiheadQColor. Alpha is dropped, as these three bytes have no room for it.
TColor multiheadTColor(const QColor& Value) {
    return TColor(Value.red() | (Value.green() << 8) | (Value.blue() << 16));
}

}  // namespace

// Turns backslashes into slashes first, so that paths written on Windows split correctly on every
// platform. The preset ending is removed whole and in any letter case, otherwise just the last
// extension: "Left.v2.ZEL_MultiHeadPreset" gives "Left.v2", and "a.b.txt" gives "a.b". A dot in
// first place is kept, so ".hidden" stays as it is.
QString MultiheadPresetNameOfFile(const QString& FileName) {
    QString Name = QFileInfo(QString(FileName).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    if (Name.endsWith(cMultiheadPresetEnding, Qt::CaseInsensitive))
        Name.chop(cMultiheadPresetEnding.size());
    else if (const qsizetype Dot = Name.lastIndexOf(QLatin1Char('.')); Dot > 0)
        Name.truncate(Dot);
    return Name;
}

// The value is narrowed to float first, so only about seven significant digits can reach the text.
QString MultiheadEditorNumber(double Value, int Decimals) {
    return FloatToStrTrim(float(Value), false, Decimals, false);
}

// Value is written only when the text is a finite number, so callers can preset it and keep the
// old value on bad input. A null Edit gives false. As a side effect, the field's text turns red
// while it cannot be parsed.
bool MultiheadEditorParse(QLineEdit* Edit, double& Value) {
    double Parsed = 0;
    const bool Ok = Edit && StoredTextToFloat(Edit->text().trimmed(), Parsed, false) && std::isfinite(Parsed);
    if (Edit) {
        const bool Marked = Edit->property("zelNotANumber").toBool();
        // Equal flags mean that the mark is out of date: marked although the text is fine, or
        // unmarked although it is not. In the other two cases the palette is left alone, which
        // avoids needless repaints while typing.
        if (Marked == Ok) {
            Edit->setProperty("zelNotANumber", !Ok);
            QPalette Colors = Edit->palette();
            // The normal colour is taken from the parent, because the edit's own palette still
            // holds the red. The edit must therefore sit inside a parent widget.
            Colors.setColor(QPalette::Text, Ok ? Edit->parentWidget()->palette().color(QPalette::Text) : Qt::red);
            Edit->setPalette(Colors);
        }
    }
    if (Ok) Value = Parsed;
    return Ok;
}

// The callback runs before the list opens, so it can still refill the entries that are about to be
// shown.
void TMultiheadComboBox::showPopup() {
    if (OnDropDown) OnDropDown();
    QComboBox::showPopup();
}

// Opening the combo box's own list also takes the focus away, with the popup reason. That is not
// leaving the control, so OnExit is held back in that case.
void TMultiheadComboBox::focusOutEvent(QFocusEvent* Event) {
    QComboBox::focusOutEvent(Event);
    if (Event->reason() != Qt::PopupFocusReason && OnExit) OnExit();
}

TMultiheadColorButton::TMultiheadColorButton(QWidget* Parent) : QToolButton(Parent) {
    setPopupMode(QToolButton::InstantPopup);
    setMinimumSize(40, 22);
    FMenu = new QMenu(this);
    struct TPaletteColor {
        const char* Name;
        TColor Value;
    };
    // Values are in TColor byte order, so Red is 0x0000FF and Blue 0xFF0000.
    for (const TPaletteColor& Entry :
         {TPaletteColor{"Black", 0x000000}, TPaletteColor{"Maroon", 0x000080}, TPaletteColor{"Green", 0x008000},
          TPaletteColor{"Olive", 0x008080}, TPaletteColor{"Navy", 0x800000}, TPaletteColor{"Purple", 0x800080},
          TPaletteColor{"Teal", 0x808000}, TPaletteColor{"Gray", 0x808080}, TPaletteColor{"Silver", 0xC0C0C0},
          TPaletteColor{"Red", 0x0000FF}, TPaletteColor{"Lime", 0x00FF00}, TPaletteColor{"Yellow", 0x00FFFF},
          TPaletteColor{"Blue", 0xFF0000}, TPaletteColor{"Fuchsia", 0xFF00FF}, TPaletteColor{"Aqua", 0xFFFF00},
          TPaletteColor{"White", 0xFFFFFF}}) {
        QPixmap Swatch(12, 12);
        Swatch.fill(multiheadQColor(Entry.Value));
        // Copied so that the action can capture the value itself; Entry no longer exists when the
        // menu item is clicked.
        const TColor Value = Entry.Value;
        FMenu->addAction(QIcon(Swatch), QString::fromLatin1(Entry.Name), this, [this, Value] { ChooseColor(Value); });
    }
    FMenu->addSeparator();
    FMenu->addAction(QStringLiteral("None"), this, [this] { ChooseColor(cNoColor); });
    FMenu->addAction(QStringLiteral("More colors..."), this, [this] {
        // "No colour" is not a colour that the dialog could show, so it opens on white in that
        // case.
        const QColor Current = FColor == cNoColor ? QColor(Qt::white) : multiheadQColor(FColor);
        // PickMoreColor, when set, takes the place of the standard dialog. A cancelled dialog
        // returns an invalid colour, and then nothing is changed or reported.
        const QColor Picked = PickMoreColor ? PickMoreColor(Current) : QColorDialog::getColor(Current, this);
        if (Picked.isValid()) ChooseColor(multiheadTColor(Picked));
    });
    setMenu(FMenu);
}

// Does not call OnChangeColor, so code can load a value without it being taken for a choice by the
// user.
void TMultiheadColorButton::SetColorValue(TColor Value) {
    if (FColor == Value) return;
    FColor = Value;
    update();
}

// The path for choices from the menu. It reports even when the same colour is picked again, since
// SetColorValue returns early without telling.
void TMultiheadColorButton::ChooseColor(TColor Value) {
    SetColorValue(Value);
    if (OnChangeColor) OnChangeColor(this);
}

void TMultiheadColorButton::paintEvent(QPaintEvent* Event) {
    QToolButton::paintEvent(Event);
    QPainter Painter(this);
    // The wider right margin keeps the swatch clear of the menu arrow. At the minimum size of 40 x
    // 22 the swatch is 19 x 12 pixels.
    const QRect Swatch = rect().adjusted(5, 5, -16, -5);
    if (FColor == cNoColor) {
        Painter.setPen(palette().color(QPalette::WindowText));
        // An outline drawn with a pen reaches one pixel further than the rectangle's size, hence
        // the -1. Together with the diagonal it marks "no colour", which a filled swatch could not
        // show.
        Painter.drawRect(Swatch.adjusted(0, 0, -1, -1));
        Painter.drawLine(Swatch.topLeft(), Swatch.bottomRight());
    } else {
        Painter.fillRect(Swatch, multiheadQColor(FColor));
    }
}

// The renderer's hint text is preferred; without it the message goes to the application's log
// under the name "Renderer", so it is not lost.
void MultiheadEditorLog(const QString& Text) {
    if (RendererServices().RendererHintText)
        RendererServices().RendererHintText(Text);
    else
        GlobalApplicationHintText(Text, true, QStringLiteral("Renderer"), false);
}

namespace {

// The handle bitmap Name as a mask (kept once loaded).
QImage multiheadHandleMask(const QString& Name) {
    // Only bitmaps that loaded are kept. A missing one is tried again on every call, while
    // Reported makes sure that it is logged just once and does not flood the log during painting.
    static std::map<QString, QImage> Masks;
    static QSet<QString> Reported;
    if (auto It = Masks.find(Name); It != Masks.end()) return It->second;
    const QImage Read(QStringLiteral(":/multihead/handles/") + Name + QStringLiteral(".png"));
    if (Read.isNull()) {
        if (!Reported.contains(Name)) {
            Reported.insert(Name);
            MultiheadEditorLog(QStringLiteral("Multi-head editor: handle bitmap \"%1\" not loaded").arg(Name));
        }
        return {};
    }
    // This format has no alpha, so from here on brightness alone says how much of a pixel is
    // covered.
    QImage Mask = Read.convertToFormat(QImage::Format_RGB32);
    Masks.emplace(Name, Mask);
    return Mask;
}

}  // namespace

// Gives every pixel the tint colour and turns the mask's brightest channel into its opacity,
// scaled by the tint's own alpha. A mask pixel of 128 with tint alpha 255 gets alpha 128; with
// tint alpha 128 it gets 128 x 128 / 255 = 64. Results are kept for each pair of name and tint and
// never dropped, so it suits a small set of fixed tints. A null image means that the mask did not
// load.
QImage MultiheadEditorTintedHandle(const QString& Name, uint32_t ARGB) {
    static std::map<std::pair<QString, uint32_t>, QImage> Tinted;
    const auto Key = std::pair{Name, ARGB};
    if (auto It = Tinted.find(Key); It != Tinted.end()) return It->second;
    const QImage Mask = multiheadHandleMask(Name);
    if (Mask.isNull()) return {};
    // The new image starts with undefined content, which is fine because the loops write every
    // pixel.
    QImage Out(Mask.size(), QImage::Format_ARGB32);
    const int A = int(ARGB >> 24);
    for (int y = 0; y < Mask.height(); ++y)
        for (int x = 0; x < Mask.width(); ++x) {
            const QRgb M = Mask.pixel(x, y);
            const int Cover = std::max({qRed(M), qGreen(M), qBlue(M)});
            Out.setPixel(x, y,
                         qRgba(int((ARGB >> 16) & 0xFF), int((ARGB >> 8) & 0xFF), int(ARGB & 0xFF), Cover * A / 255));
        }
    Tinted.emplace(Key, Out);
    return Out;
}

// ---------------------------------------------------------------------------
// The editors' side column
// ---------------------------------------------------------------------------

namespace {
constexpr int cEditorColumnWidth = 345;
}

// Two layouts are nested here: FColumnLayout inside the scroll area takes the groups, while FSide
// outside it holds the scroll area and later the Exit button. Owner becomes the parent of the
// scroll area and, later, of the file dialogs.
TMultiheadEditorColumn::TMultiheadEditorColumn(QWidget* Owner, QHBoxLayout* Layout) : FOwner(Owner) {
    auto* scroll = new QScrollArea(Owner);
    scroll->setObjectName(QStringLiteral("ScrollBox_Column"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FColumn = new QWidget(scroll);
    FColumn->setFixedWidth(cEditorColumnWidth);
    FColumnLayout = new QVBoxLayout(FColumn);
    FColumnLayout->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(FColumn);
    // Room for the scroll bar is added to the column's width. With horizontal scrolling off, the
    // bar would otherwise cover the right edge of the controls.
    scroll->setFixedWidth(cEditorColumnWidth + scroll->verticalScrollBar()->sizeHint().width());
    FSide = new QVBoxLayout;
    FSide->addWidget(scroll, 1);
    Layout->addLayout(FSide);
}

// Groups appear from top to bottom in the order of the calls.
std::pair<QGroupBox*, QFormLayout*> TMultiheadEditorColumn::Group(const QString& Caption) const {
    auto* group = new QGroupBox(Caption, FColumn);
    auto* form = new QFormLayout(group);
    form->setContentsMargins(6, 4, 6, 4);
    FColumnLayout->addWidget(group);
    return {group, form};
}

QPushButton* TMultiheadEditorColumn::Button(QWidget* Parent, const QString& Caption, const QString& Name,
                                            const QString& Hint) {
    auto* button = new QPushButton(Caption, Parent);
    button->setObjectName(Name);
    if (!Hint.isEmpty()) button->setToolTip(Hint);
    // In a dialog, push buttons are auto-default, and pressing Enter in a number field could then
    // trigger one of them.
    button->setAutoDefault(false);
    return button;
}

TMouseUpDownEdit* TMultiheadEditorColumn::Field(QWidget* Parent, const QString& Name) {
    auto* edit = new TMouseUpDownEdit(Parent);
    edit->setObjectName(Name);
    edit->SetStepsPixel(10);
    edit->setFixedWidth(90);
    return edit;
}

TMouseUpDownEdit* TMultiheadEditorColumn::FieldRow(QWidget* Parent, QFormLayout* Form, const QString& Name,
                                                   const QString& Label) {
    TMouseUpDownEdit* edit = Field(Parent, Name);
    Form->addRow(Label, edit);
    return edit;
}

// Counts in whole percent-like steps from 0 to 100, so callers have to scale to the range that
// they need.
QSlider* TMultiheadEditorColumn::Slider(QWidget* Parent, const QString& Name) {
    auto* slider = new QSlider(Qt::Horizontal, Parent);
    slider->setObjectName(Name);
    slider->setRange(0, 100);
    slider->setPageStep(10);
    return slider;
}

// The dialogs are children of the owner, not of the group, and What keeps their object names
// apart. The old contents of the reference parameters are overwritten without being read.
void TMultiheadEditorColumn::FileRow(QGroupBox* Group, QFormLayout* Form, const QString& What, QPushButton*& Save,
                                     QPushButton*& LoadFrom, QPushButton*& Reset, QPushButton*& SaveAs,
                                     TQMXOpenDialog*& OpenDialog, TQMXSaveDialog*& SaveDialog) const {
    auto* row = new QHBoxLayout;
    Save = Button(Group, QStringLiteral("Save"), QStringLiteral("Button_Save"));
    LoadFrom = Button(Group, QStringLiteral("Load from..."), QStringLiteral("Button_LoadFrom"),
                      QStringLiteral("Import warp-data from another file"));
    Reset = Button(Group, QStringLiteral("Reset"), QStringLiteral("Button_ResetPoints"),
                   QStringLiteral("Clear all points and reset to an empty warp"));
    SaveAs = Button(Group, QStringLiteral("Save as..."), QStringLiteral("Button_SaveAs"),
                    QStringLiteral("Save warp-data to another file"));
    for (QPushButton* button : {Save, LoadFrom, Reset, SaveAs}) row->addWidget(button);
    Form->addRow(row);
    OpenDialog = new TQMXOpenDialog(FOwner);
    OpenDialog->setObjectName(QStringLiteral("OpenDialog_") + What);
    // Opening accepts existing files only. Saving, below, needs an existing folder and asks before
    // it overwrites. Both leave the current directory unchanged.
    OpenDialog->Options = ofHideReadOnly | ofNoChangeDir | ofFileMustExist | ofEnableSizing;
    SaveDialog = new TQMXSaveDialog(FOwner);
    SaveDialog->setObjectName(QStringLiteral("SaveDialog_") + What);
    SaveDialog->Options = ofOverwritePrompt | ofHideReadOnly | ofNoChangeDir | ofPathMustExist | ofEnableSizing;
}

void TMultiheadEditorColumn::ViewRows(QGroupBox* Group, QFormLayout* Form, TMouseUpDownEdit*& Zoom,
                                      TMouseUpDownEdit*& PanX, TMouseUpDownEdit*& PanY, QCheckBox*& Preview) {
    Zoom = FieldRow(Group, Form, QStringLiteral("MouseUpDownEdit_View_Zoom"), QStringLiteral("Zoom:"));
    PanX = FieldRow(Group, Form, QStringLiteral("MouseUpDownEdit_View_XPos"), QStringLiteral("Panning X:"));
    PanY = FieldRow(Group, Form, QStringLiteral("MouseUpDownEdit_View_YPos"), QStringLiteral("Y:"));
    Preview = new QCheckBox(Group);
    Preview->setObjectName(QStringLiteral("CheckBox_Preview_EditorView"));
    Form->addRow(QStringLiteral("Preview:"), Preview);
}

void TMultiheadEditorColumn::StepRow(QGroupBox* Group, QFormLayout* Form, QPushButton*& Prev, QPushButton*& Next,
                                     QPushButton*& Delete) {
    auto* row = new QHBoxLayout;
    Prev = Button(Group, QStringLiteral("Prev"), QStringLiteral("Button_PrevPoint"),
                  QStringLiteral("Select previous connected point"));
    Next = Button(Group, QStringLiteral("Next"), QStringLiteral("Button_NextPoint"),
                  QStringLiteral("Select next connected point"));
    Delete = Button(Group, QStringLiteral("Delete"), QStringLiteral("Button_DeleteSelectedPoint"),
                    QStringLiteral("Delete selected warp-point (Double-click on point)"));
    for (QPushButton* button : {Prev, Next, Delete}) row->addWidget(button);
    Form->addRow(row);
}

void TMultiheadEditorColumn::LinePointRows(QGroupBox* Group, QFormLayout* Form, TMouseUpDownEdit*& X,
                                           TMouseUpDownEdit*& Y, TMouseUpDownEdit*& Z, TMouseUpDownEdit*& LineFactor) {
    X = FieldRow(Group, Form, QStringLiteral("MouseUpDownEdit_SelectedPoint_PositionX"), QStringLiteral("Position X:"));
    Y = FieldRow(Group, Form, QStringLiteral("MouseUpDownEdit_SelectedPoint_PositionY"), QStringLiteral("Y:"));
    Z = FieldRow(Group, Form, QStringLiteral("MouseUpDownEdit_SelectedPoint_PositionZ"), QStringLiteral("Z:"));
    LineFactor = FieldRow(Group, Form, QStringLiteral("MouseUpDownEdit_SelectedPoint_LineFactor"),
                          QStringLiteral("Line factor:"));
}

// Edits holds the addresses of the caller's pointers, and none may be null, as each is written
// through. Their order must follow Rows: source X and Y, destination X and Y, then left, upper,
// right and lower border. Swapping two entries would still compile but tie the fields to the wrong
// values.
void TMultiheadEditorColumn::InnerPointRows(QGroupBox* Group, QFormLayout* Form,
                                            const std::array<TMouseUpDownEdit**, 8>& Edits) {
    static const char* const Rows[8][2] = {{"SourcePositionX", "Source-Position X:"},
                                           {"SourcePositionY", "Y:"},
                                           {"DestPositionX", "Dest-Position X:"},
                                           {"DestPositionY", "Y:"},
                                           {"BorderLeft", "Left border:"},
                                           {"BorderTop", "Upper border:"},
                                           {"BorderRight", "Right border:"},
                                           {"BorderBottom", "Lower border:"}};
    for (int i = 0; i < 8; ++i)
        *Edits[size_t(i)] = FieldRow(
            Group, Form, QStringLiteral("MouseUpDownEdit_SelectedAdditionalPoint_") + QLatin1String(Rows[i][0]),
            QLatin1String(Rows[i][1]));
}

// Call it once, after the last group. The stretch pushes the groups to the top, and a group added
// later would end up below it. The button goes into the outer layout, so it stays visible while
// the column scrolls.
QPushButton* TMultiheadEditorColumn::Finish() const {
    FColumnLayout->addStretch(1);
    QPushButton* exit = Button(FOwner, QStringLiteral("Exit"), QStringLiteral("Button_Exit"));
    FSide->addWidget(exit);
    return exit;
}
