/*
 * Holds the program's own widgets and dialogs on top of Qt: a popup menu, file dialogs, an image
 * list with the buttons that draw from it, splitters, a panel and small value graphs. The controls
 * draw themselves from stored state, and their setters update that state and request a repaint.
 * Buttons share one hover list, so that a missed leave event can be put right later. The graphs
 * take samples under a mutex, possibly from other threads, into a ring buffer as long as the
 * widget is wide, and paintEvent reads it under the same mutex. A row widget owns several graphs
 * and lays them out side by side.
 */
#include "foundation/forms/QMX_Components.h"

#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/QMX_ValueFormatting.h"
#include "foundation/forms/Form_ZELBaseClass.h"
#include "foundation/forms/QMX_ControlUtils.h"
#include "platform/ZELPath.h"

#include <qdrawutil.h>
#include <QApplication>
#include <QEnterEvent>
#include <QFileDialog>
#include <QFontInfo>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QScopeGuard>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------
// TZELPopupMenu
// ---------------------------------------------------------------------------

void TZELPopupMenu::Popup(int X, int Y) {
    // exec blocks until the menu closes, so the counter stays raised for as long as the menu is
    // open. The scope guard lowers it again even if a handler throws.
    ModalDialogCounter.fetch_add(1);
    const auto lower = qScopeGuard([] { ModalDialogCounter.fetch_sub(1); });
    exec(QPoint(X, Y));
}

// ---------------------------------------------------------------------------
// File dialogs
// ---------------------------------------------------------------------------

namespace {

// "Text|*.txt;*.log|All|*" as name filters ("Text (*.txt *.log)", "All (*)").
QStringList NameFilters(const QString& Filter) {
    const QStringList parts = Filter.split(u'|');
    QStringList filters;
    // Takes the parts in pairs. A description without a mask at the end is dropped: "A|*.a|B"
    // gives one filter, and an empty string gives none.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString masks = parts[i + 1];
        masks.replace(u';', u' ');
        filters << parts[i] + QStringLiteral(" (") + masks.simplified() + u')';
    }
    return filters;
}

// The folder of a path, with its final "/", or empty.
QString FolderOf(const QString& NativePath) {
    // The slash stays in the result, so "/a/b.txt" gives "/a/" and a file in the root gives "/". A
    // bare name gives an empty string, which Execute uses to tell the two cases apart.
    const qsizetype slash = NativePath.lastIndexOf(u'/');
    return slash < 0 ? QString() : NativePath.left(slash + 1);
}

}  // namespace

// The timer is created stopped; eventFilter runs it while a dialog is on screen, and its ticks go
// to AdjustDialogPosition.
TQMXFileDialog::TQMXFileDialog(QObject* AOwner) : QObject(AOwner), FTimer(new QTimer(this)) {
    FTimer->setInterval(1000);
    connect(FTimer, &QTimer::timeout, this, &TQMXFileDialog::AdjustDialogPosition);
}

bool TQMXFileDialog::IsAdjustTimerActive() const { return FTimer->isActive(); }

// Runs the dialog and blocks until it closes. Files, FileName and FilterIndex change only when the
// user accepts; InitialDir may already have changed before that, when the proposed name contains a
// folder.
bool TQMXFileDialog::Execute(QWidget* ParentWnd) {
    const QString proposed = ZELPath::ToNative(FileName);
    // The proposed file's folder is where the dialog starts; a bare name
    // keeps the starting folder set by the caller.
    if (!FolderOf(proposed).isEmpty()) InitialDir = FolderOf(proposed);
    if (ParentWnd) {
        // A stay-on-top parent would cover the dialog.
        QWidget* window = ParentWnd->window();
        if (window->windowFlags() & Qt::WindowStaysOnTopHint) {
            // Changing a window flag hides the window in Qt, so its visibility is remembered first
            // and a visible window is shown again.
            const bool visible = window->isVisible();
            window->setWindowFlag(Qt::WindowStaysOnTopHint, false);
            if (visible) window->show();
        }
    }

    QFileDialog dialog(ParentWnd ? ParentWnd : QApplication::activeWindow(), Title);
    // Qt's own dialog is an ordinary widget: PrepareDialog can add to its layout, and the event
    // filter and the position timer can work on its window. A native dialog offers neither.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(IsSaveDialog() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (IsSaveDialog())
        dialog.setFileMode(QFileDialog::AnyFile);
    else if (Options & ofAllowMultiSelect)
        dialog.setFileMode(QFileDialog::ExistingFiles);
    else if (Options & ofFileMustExist)
        dialog.setFileMode(QFileDialog::ExistingFile);
    else
        dialog.setFileMode(QFileDialog::AnyFile);
    // The Qt option is the opposite of the flag: without ofOverwritePrompt the question is
    // switched off.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !(Options & ofOverwritePrompt));
    const QStringList filters = NameFilters(Filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // FilterIndex counts from 1, so 2 selects filters[1]. A value out of range leaves the
        // dialog's own choice.
        if (FilterIndex >= 1 && FilterIndex <= filters.size()) dialog.selectNameFilter(filters[FilterIndex - 1]);
    }
    if (!InitialDir.isEmpty()) dialog.setDirectory(ZELPath::ToNative(InitialDir));
    // The bare name is enough here, since the folder was set just before; selecting the file first
    // would tie it to the wrong folder.
    if (!proposed.isEmpty()) dialog.selectFile(ZELPath::FileNameOf(proposed));
    dialog.setDefaultSuffix(DefaultExt);
    PrepareDialog(dialog);

    dialog.installEventFilter(this);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The dialog is a local object that ends with this call, so the timer must not reach for it
    // afterwards. This holds even if no hide event came.
    FTimer->stop();
    FCapturedWindowHandle = nullptr;
    if (accepted) {
        Files = dialog.selectedFiles();
        FileName = Files.value(0);
        // Finds the chosen filter's place in the list and turns it back into a number from 1. A
        // filter that is not in the list leaves FilterIndex as it was.
        const qsizetype chosen = filters.indexOf(dialog.selectedNameFilter());
        if (chosen >= 0) FilterIndex = int(chosen) + 1;
    }
    return accepted;
}

// Hook for derived dialogs. Execute calls it with the options and names already set, right before
// the dialog runs.
void TQMXFileDialog::PrepareDialog(QFileDialog&) {}

// Watches without consuming: the events still reach the dialog. The first window shown is captured
// and starts the timer; hiding that same window stops it, so other windows do not disturb the
// pair.
bool TQMXFileDialog::eventFilter(QObject* Watched, QEvent* Event) {
    auto* window = qobject_cast<QWidget*>(Watched);
    if (window && window->isWindow()) {
        if (Event->type() == QEvent::Show && !FCapturedWindowHandle) {
            FCapturedWindowHandle = window;
            FTimer->start();
        } else if (Event->type() == QEvent::Hide && FCapturedWindowHandle == window) {
            FTimer->stop();
            FCapturedWindowHandle = nullptr;
        }
    }
    return QObject::eventFilter(Watched, Event);
}

void TQMXFileDialog::AdjustDialogPosition() {
    // A negative state means the button is down. The user may be dragging the dialog at that
    // moment, and moving it would work against the drag.
    if (ComponentGetAsyncKeyState(VKMouseLeft) < 0) return;
    if (!FCapturedWindowHandle || QGuiApplication::applicationState() != Qt::ApplicationActive) return;
    QWidget* window = FCapturedWindowHandle;
    const QRect placed = window->frameGeometry();
    const QRect wanted = ApplyWindowRectHook(placed);
    // Compares and moves the corner alone; a different size in the wanted rectangle has no effect.
    // Both frameGeometry and move count the window frame, so the positions match.
    if (wanted.topLeft() != placed.topLeft()) {
        window->move(wanted.topLeft());
        window->repaint();
    }
}

// Builds the filter from the formats the installed image plugins can read. With png and jpg it
// becomes "All images|*.png;*.jpg|PNG image|*.png|JPG image|*.jpg", the form NameFilters takes
// apart.
TQMXOpenPictureDialog::TQMXOpenPictureDialog(QObject* AOwner) : TQMXFileDialog(AOwner) {
    QStringList masks;
    QStringList single;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        const QString mask = QStringLiteral("*.") + QString::fromLatin1(format).toLower();
        masks << mask;
        single << QString::fromLatin1(format).toUpper() + QStringLiteral(" image|") + mask;
    }
    Filter = QStringLiteral("All images|") + masks.join(u';');
    if (!single.isEmpty()) Filter += u'|' + single.join(u'|');
}

void TQMXOpenPictureDialog::PrepareDialog(QFileDialog& Dialog) {
    // A child of the dialog, so it is freed with it. It goes into a new column at the right edge
    // of the grid and spans all the rows.
    auto* preview = new QLabel(&Dialog);
    preview->setObjectName(QStringLiteral("PicturePreview"));
    preview->setFixedSize(160, 160);
    preview->setAlignment(Qt::AlignCenter);
    preview->setFrameShape(QFrame::StyledPanel);
    if (auto* grid = qobject_cast<QGridLayout*>(Dialog.layout()))
        grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1);
    QObject::connect(&Dialog, &QFileDialog::currentChanged, preview, [preview](const QString& Path) {
        // Read at preview size: a large picture never loads whole.
        QImageReader reader(Path);
        // Applies the orientation stored in the picture. The preview is square, so a picture
        // turned by 90 degrees still fits.
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        // Scales within the preview and keeps the proportions: 1600 x 800 becomes 160 x 80. When
        // the format does not tell its size in advance, no scaling is asked for.
        if (size.isValid()) reader.setScaledSize(size.scaled(preview->size(), Qt::KeepAspectRatio));
        const QImage image = reader.read();
        // A folder or a file that is no picture reads as a null image and empties the preview.
        preview->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
    });
}

// ---------------------------------------------------------------------------
// TImageList
// ---------------------------------------------------------------------------

int TImageList::Add(const QPixmap& Image) {
    // The signal follows the change, so connected buttons that rebuild their glyph find the new
    // contents. The return value is the index of the added image.
    FImages << Image;
    emit Changed();
    return int(FImages.size()) - 1;
}

void TImageList::Replace(int Index, const QPixmap& Image) {
    // An index outside the list is ignored without a signal.
    if (Index < 0 || Index >= FImages.size()) return;
    FImages[Index] = Image;
    emit Changed();
}

void TImageList::Clear() {
    FImages.clear();
    emit Changed();
}

// An index outside the list gives a null pixmap, so a button may keep its index after Clear and
// simply shows no image.
QPixmap TImageList::Image(int Index) const { return FImages.value(Index); }

// ---------------------------------------------------------------------------
// TQMXSpeedButton
// ---------------------------------------------------------------------------

namespace {

// Buttons that show the hover look, and the one that saw the last mouse
// enter. While the reset runs, enter and leave leave the list alone.
QList<QPointer<TQMXSpeedButton>>& HoverList() {
    // Created at first use. The entries are guarded pointers, which become null when a button is
    // freed.
    static QList<QPointer<TQMXSpeedButton>> list;
    return list;
}
QPointer<TQMXSpeedButton> LastHoveredButton;
bool HoverReset = false;

// Pixels between glyph and caption.
constexpr int GlyphSpacing = 4;

}  // namespace

// Keeps the picture in step with the checked state however it changes, by a click or by code.
TQMXSpeedButton::TQMXSpeedButton(QWidget* AOwner) : QToolButton(AOwner) {
    connect(this, &QAbstractButton::toggled, this, [this](bool Checked) {
        if (FImageList) ShowImageIndex(Checked ? FImageIndexDown : FImageIndexUp, false);
    });
}

TQMXSpeedButton::~TQMXSpeedButton() {
    // Set first, so a change signal arriving during destruction does not rebuild the glyph of a
    // half-destroyed button.
    FDestroying = true;
    disconnect(FImageListChangeLink);
    HoverList().removeAll(this);
}

// Drops the link to the old list before making the new one; otherwise changes of the old list
// would go on rebuilding this button.
void TQMXSpeedButton::SetImageList(TImageList* Value) {
    if (Value == FImageList) return;
    disconnect(FImageListChangeLink);
    FImageList = Value;
    if (Value) {
        FImageListChangeLink = connect(Value, &TImageList::Changed, this, [this] {
            if (!FDestroying) RebuildGlyph();
        });
    }
    // The index of the current state, also when it was set before the list.
    ShowImageIndex(Down() ? FImageIndexDown : FImageIndexUp, true);
}

// -1 stands for no image. With three images 7 becomes 2; without a list, or with an empty one, the
// result is -1.
int TQMXSpeedButton::LimitToList(int Index) const {
    return std::clamp(Index, -1, FImageList ? FImageList->Count() - 1 : -1);
}

// Without a list the number is kept as given and is limited later, when it is shown. That way
// indexes can be set before the list.
void TQMXSpeedButton::SetImageIndex(int Value) {
    if (FImageList) Value = LimitToList(Value);
    if (Value == FImageIndexUp) return;
    FImageIndexUp = Value;
    if (!Down()) ShowImageIndex(Value, false);
}

void TQMXSpeedButton::SetImageIndexDown(int Value) {
    if (FImageList) Value = LimitToList(Value);
    if (Value == FImageIndexDown) return;
    FImageIndexDown = Value;
    if (Down()) ShowImageIndex(Value, false);
}

// The picture is chosen before the state changes, so the toggled handler finds the same index and
// returns early. setCheckable has to come before setChecked, which has no effect on a button that
// is not checkable.
void TQMXSpeedButton::SetDown(bool Value) {
    if (FImageList) ShowImageIndex(Value ? FImageIndexDown : FImageIndexUp, false);
    setCheckable(true);
    setChecked(Value);
}

// Rebuild forces a new glyph although the index is the same, which is needed when the list behind
// it was exchanged.
void TQMXSpeedButton::ShowImageIndex(int Index, bool Rebuild) {
    Index = LimitToList(Index);
    if (Index == FImageIndex && !Rebuild) return;
    FImageIndex = Index;
    RebuildGlyph();
}

void TQMXSpeedButton::RebuildGlyph() {
    // A freed list leaves the button without images.
    FGlyph = FImageList && FImageIndex >= 0 ? FImageList->Image(FImageIndex) : QPixmap();
    update();
}

// FFixedFontHeight has three meanings: -1 is off, 0 is on but not yet measured, and a positive
// number is the height to keep in pixels. Switching on again keeps a height that was already
// measured.
void TQMXSpeedButton::SetFixedFontHeight(bool Value) {
    if (Value && FFixedFontHeight == -1)
        FFixedFontHeight = 0;
    else if (!Value)
        FFixedFontHeight = -1;
}

void TQMXSpeedButton::SetLayout(TButtonLayout Value) {
    FLayout = Value;
    update();
}

// Called on each paint. The first time it measures the real pixel height through QFontInfo,
// because a font set in points has no pixel size of its own; from then on later font changes are
// brought back to that height. The comparison before setFont matters, as setFont asks for another
// paint.
void TQMXSpeedButton::ApplyFixedFontHeight() {
    if (FFixedFontHeight < 0) return;
    if (FFixedFontHeight == 0) FFixedFontHeight = QFontInfo(font()).pixelSize();
    if (font().pixelSize() != FFixedFontHeight) {
        QFont fixed = font();
        fixed.setPixelSize(std::max(1, FFixedFontHeight));
        setFont(fixed);
    }
}

bool TQMXSpeedButton::event(QEvent* Event) {
    // With a right-click handler the context menu event ends here and does not travel on to the
    // parent.
    if (Event->type() == QEvent::ContextMenu && OnRightClick) {
        Event->accept();
        return true;
    }
    return QToolButton::event(Event);
}

// Draws in two steps: the style paints the button's frame without text and icon, then glyph and
// caption are placed by hand. This allows the four glyph positions of FLayout.
void TQMXSpeedButton::paintEvent(QPaintEvent*) {
    ApplyFixedFontHeight();
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // The hover look follows the button's own record of the mouse.
    if (FMouseInside && isEnabled()) {
        option.state |= QStyle::State_MouseOver;
        option.activeSubControls = QStyle::SC_ToolButton;
    } else {
        option.state &= ~QStyle::State_MouseOver;
        option.activeSubControls = QStyle::SC_None;
    }
    // Copied before the option is emptied; the caption is drawn further down.
    const QString caption = option.text;
    option.text.clear();
    option.icon = QIcon();
    option.toolButtonStyle = Qt::ToolButtonIconOnly;
    painter.drawComplexControl(QStyle::CC_ToolButton, option);

    QRect content = rect().adjusted(2, 2, -2, -2);
    if (option.state & (QStyle::State_Sunken | QStyle::State_On))
        content.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                          style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    QPixmap glyph = FGlyph;
    if (!glyph.isNull() && !isEnabled()) glyph = style()->generatedIconPixmap(QIcon::Disabled, glyph, &option);
    // Measured in device-independent pixels, so a high-resolution pixmap takes up its logical size
    // in the layout.
    const QSize glyphSize = glyph.isNull() ? QSize(0, 0) : glyph.deviceIndependentSize().toSize();
    const QSize textSize = caption.isEmpty() ? QSize(0, 0) : fontMetrics().size(Qt::TextShowMnemonic, caption);
    // The gap applies only between a glyph and a caption; with one of them alone it would push the
    // content off centre.
    const int spacing = glyphSize.isEmpty() || textSize.isEmpty() ? 0 : GlyphSpacing;
    const bool beside = FLayout == blGlyphLeft || FLayout == blGlyphRight;
    // The rectangle around glyph and caption together. A 16 x 16 glyph beside a 30 x 12 caption
    // needs 50 x 16, and one above the other 30 x 32; the smaller part is then centred across the
    // block.
    const QSize block =
        beside ? QSize(glyphSize.width() + spacing + textSize.width(), std::max(glyphSize.height(), textSize.height()))
               : QSize(std::max(glyphSize.width(), textSize.width()), glyphSize.height() + spacing + textSize.height());
    const QPoint origin = content.center() - QPoint(block.width() / 2, block.height() / 2);
    QPoint glyphAt;
    QPoint textAt;
    switch (FLayout) {
        case blGlyphLeft:
            glyphAt = origin + QPoint(0, (block.height() - glyphSize.height()) / 2);
            textAt = origin + QPoint(glyphSize.width() + spacing, (block.height() - textSize.height()) / 2);
            break;
        case blGlyphRight:
            textAt = origin + QPoint(0, (block.height() - textSize.height()) / 2);
            glyphAt = origin + QPoint(textSize.width() + spacing, (block.height() - glyphSize.height()) / 2);
            break;
        case blGlyphTop:
            glyphAt = origin + QPoint((block.width() - glyphSize.width()) / 2, 0);
            textAt = origin + QPoint((block.width() - textSize.width()) / 2, glyphSize.height() + spacing);
            break;
        case blGlyphBottom:
            textAt = origin + QPoint((block.width() - textSize.width()) / 2, 0);
            glyphAt = origin + QPoint((block.width() - glyphSize.width()) / 2, textSize.height() + spacing);
            break;
    }
    if (!glyph.isNull()) painter.drawPixmap(glyphAt, glyph);
    if (!caption.isEmpty())
        painter.drawItemText(QRect(textAt, textSize), Qt::AlignCenter | Qt::TextShowMnemonic, palette(), isEnabled(),
                             caption, QPalette::ButtonText);
}

void TQMXSpeedButton::mousePressEvent(QMouseEvent* Event) {
    // Only a plain right click counts: no other button held and no modifier key. Other presses go
    // to the base class.
    if (Event->button() == Qt::RightButton && Event->buttons() == Qt::RightButton &&
        Event->modifiers() == Qt::NoModifier && OnRightClick) {
        // The release of this press belongs to the click as well.
        FSwallowRightRelease = true;
        // The flag above is set before this call, because the handler may open a menu and the
        // release may arrive while it is still running.
        OnRightClick(this);
        return;
    }
    QToolButton::mousePressEvent(Event);
}

void TQMXSpeedButton::mouseReleaseEvent(QMouseEvent* Event) {
    // Swallows exactly one right release, the partner of the press that never reached the base
    // class.
    if (FSwallowRightRelease && Event->button() == Qt::RightButton) {
        FSwallowRightRelease = false;
        return;
    }
    QToolButton::mouseReleaseEvent(Event);
}

// A button that is entered takes the hover look away from the previous one, in case that button
// never got its leave event. Thus at most one recorded button stays lit as the mouse moves on.
void TQMXSpeedButton::enterEvent(QEnterEvent* Event) {
    if (!FMouseInside) {
        FMouseInside = true;
        TQMXSpeedButton* previous = LastHoveredButton;
        if (previous && previous != this) {
            if (!HoverReset) HoverList().removeAll(previous);
            previous->FMouseInside = false;
            previous->update();
        }
        if (!HoverReset && !HoverList().contains(this)) HoverList().append(this);
        LastHoveredButton = this;
    }
    QToolButton::enterEvent(Event);
}

void TQMXSpeedButton::leaveEvent(QEvent* Event) {
    if (FMouseInside) {
        FMouseInside = false;
        LastHoveredButton = nullptr;
        if (!HoverReset) HoverList().removeAll(this);
    }
    QToolButton::leaveEvent(Event);
}

// Clears the hover look of buttons the mouse has left without a leave event. HoverReset stays set
// until the function ends, so enter and leave events arising meanwhile cannot change the list
// under the loop.
void TQMXSpeedButton::UnBorderBorderedButtonsWithNoMouseIn() {
    HoverReset = true;
    const auto end = qScopeGuard([] { HoverReset = false; });
    QList<QPointer<TQMXSpeedButton>>& list = HoverList();
    if (list.isEmpty()) return;
    const QWidget* underMouse = QApplication::widgetAt(QCursor::pos());
    // Runs backwards, so removing an entry does not shift the ones still to be visited.
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        TQMXSpeedButton* button = list[i];
        // Drops freed buttons, and those that do not take part in the automatic reset; the latter
        // keep their look.
        if (!button || !button->FAutoUnBorder) {
            list.removeAt(i);
        } else if (button != underMouse) {
            button->FMouseInside = false;
            button->repaint();
            list.removeAt(i);
        }
    }
}

TQMXSpeedButtonNoSubClassing::TQMXSpeedButtonNoSubClassing(QWidget* AOwner) : TQMXSpeedButton(AOwner) {
    // 0 means the font height is measured at the first paint and kept from then on.
    FFixedFontHeight = 0;
    SetLayout(blGlyphBottom);
}

// ---------------------------------------------------------------------------
// TNotifySplitter
// ---------------------------------------------------------------------------

namespace {

class TNotifySplitterHandle : public QSplitterHandle {
public:
    TNotifySplitterHandle(Qt::Orientation Orientation, TNotifySplitter* Parent)
        : QSplitterHandle(Orientation, Parent), FSplitter(Parent) {}

protected:
    void mousePressEvent(QMouseEvent* Event) override {
        // Called before the base class starts the drag, so the handler still sees the old sizes.
        if (Event->button() == Qt::LeftButton && FSplitter->OnStartSplitting) FSplitter->OnStartSplitting(FSplitter);
        QSplitterHandle::mousePressEvent(Event);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect r = rect();
        // Too thin for a raised edge: one grey line is drawn instead.
        if (r.width() < 2 || r.height() < 2) {
            painter.setPen(QColor(0x80, 0x80, 0x80));
            painter.drawLine(r.topLeft(), r.bottomRight());
            return;
        }
        // Raised: shadow left and top, white right and bottom.
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawLine(r.bottomLeft(), r.topLeft());
        painter.drawLine(r.topLeft(), r.topRight());
        painter.setPen(Qt::white);
        painter.drawLine(r.topRight(), r.bottomRight());
        painter.drawLine(r.bottomRight(), r.bottomLeft());
    }

private:
    // Not owned; the splitter is the parent of its handle and outlives its use here.
    TNotifySplitter* FSplitter;
};

}  // namespace

TNotifySplitter::TNotifySplitter(Qt::Orientation Orientation, QWidget* AOwner) : QSplitter(Orientation, AOwner) {}

// QSplitter calls this whenever it needs a handle and takes ownership of the result.
QSplitterHandle* TNotifySplitter::createHandle() { return new TNotifySplitterHandle(orientation(), this); }

// ---------------------------------------------------------------------------
// THeightSizer
// ---------------------------------------------------------------------------

THeightSizer::THeightSizer(QWidget* AOwner) : QWidget(AOwner) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    setCursor(Qt::SplitVCursor);
    // The parent's resize events arrive in eventFilter, which puts the strip back on the bottom
    // edge.
    if (AOwner) AOwner->installEventFilter(this);
    PlaceAtBottom();
}

THeightSizer::~THeightSizer() = default;

// A strip two pixels high across the parent: in a parent 100 pixels high it starts at 98. Without
// a parent only the height is set.
void THeightSizer::PlaceAtBottom() {
    if (QWidget* parent = parentWidget())
        setGeometry(0, parent->height() - 2, parent->width(), 2);
    else
        resize(width(), 2);
}

bool THeightSizer::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == parentWidget() && Event->type() == QEvent::Resize) PlaceAtBottom();
    return QWidget::eventFilter(Watched, Event);
}

// Handles the whole drag. A press shows a line on the screen, moves carry the line along, and the
// parent is resized once, at the release. Without FBaseControl the mouse events take the usual way
// and nothing can be sized.
bool THeightSizer::event(QEvent* Event) {
    const QEvent::Type type = Event->type();
    const bool mouse =
        type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease;
    if (!mouse || !FBaseControl) return QWidget::event(Event);

    auto* mouseEvent = static_cast<QMouseEvent*>(Event);
    const QPoint pointer = mouseEvent->globalPosition().toPoint();
    if (type == QEvent::MouseButtonPress && mouseEvent->button() == Qt::LeftButton && !Active) {
        Active = true;
        // Screen coordinates, because the rubber band is created without a parent and is a window
        // of its own.
        Line_Left = mapToGlobal(QPoint(0, 0)).x();
        Line_Right = mapToGlobal(QPoint(width(), 0)).x();
        MausPos = pointer;
        YStart = pointer.y();
        TheCanvas = std::make_unique<QRubberBand>(QRubberBand::Line);
        TheCanvas->setGeometry(Line_Left, pointer.y(), Line_Right - Line_Left, 1);
        TheCanvas->show();
    } else if (type == QEvent::MouseMove && Active) {
        if (pointer.y() != MausPos.y() && TheCanvas) TheCanvas->move(Line_Left, pointer.y());
        MausPos = pointer;
    } else if (type == QEvent::MouseButtonRelease && mouseEvent->button() == Qt::LeftButton && Active) {
        // The line disappears and the drag ends before the parent is resized and OnSized runs, so
        // a handler finds the sizer at rest.
        TheCanvas.reset();
        Active = false;
        // Adds the distance of the drag: a parent 100 pixels high, pressed at 500 and released at
        // 530, becomes 130. The minimum of 2 leaves room for the strip itself, so the parent can
        // be pulled open again.
        if (QWidget* parent = parentWidget())
            parent->resize(parent->width(), std::max(2, parent->height() + pointer.y() - YStart));
        if (OnSized) OnSized(this);
    }
    // Handled mouse events stop here and do not reach the parent.
    Event->accept();
    return true;
}

// ---------------------------------------------------------------------------
// TQMXPanel
// ---------------------------------------------------------------------------

TQMXPanel::TQMXPanel(QWidget* AOwner) : QFrame(AOwner) {}

void TQMXPanel::SetTransparent(bool Value) {
    FTransparent = Value;
    update();
}

// An invalid FColor means no colour of its own; the palette's background colour is used, so the
// panel follows palette changes.
QColor TQMXPanel::Color() const { return FColor.isValid() ? FColor : palette().color(backgroundRole()); }

void TQMXPanel::SetColor(const QColor& Value) {
    FColor = Value;
    update();
}

void TQMXPanel::SetCaption(const QString& Value) {
    FCaption = Value;
    update();
}

void TQMXPanel::SetAlignment(Qt::Alignment Value) {
    // Keeps the horizontal part alone; paintEvent centres the line vertically in any case.
    FAlignment = Value & Qt::AlignHorizontal_Mask;
    update();
}

// A transparent panel draws its frame but neither background nor caption. The frame comes last, so
// the fill does not cover it.
void TQMXPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!FTransparent) {
        painter.fillRect(rect(), Color());
        if (!FCaption.isEmpty()) {
            // One line high, centred vertically.
            const QRect client = contentsRect();
            const int lineHeight = fontMetrics().height();
            const QRect line(client.left(), client.top() + (client.height() - lineHeight) / 2, client.width(),
                             lineHeight);
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(line,
                             int(QStyle::visualAlignment(layoutDirection(), FAlignment)) | Qt::AlignVCenter |
                                 Qt::TextExpandTabs | Qt::TextSingleLine,
                             FCaption);
        }
    }
    drawFrame(&painter);
}

void TQMXPanel::enterEvent(QEnterEvent* Event) {
    // FHotSpotActive keeps a second enter from saving the highlighted look as the normal one.
    if (FHotSpotOnMouseEnter && !FHotSpotActive) {
        FHotSpotActive = true;
        MerkerTransparent = FTransparent;
        MerkerColor = FColor;
        FTransparent = false;
        FColor = palette().color(QPalette::Light);
        update();
    }
    QFrame::enterEvent(Event);
}

void TQMXPanel::leaveEvent(QEvent* Event) {
    // Asks whether the highlight is on, not whether the option is, so the look is restored even if
    // the option was switched off meanwhile.
    if (FHotSpotActive) {
        FHotSpotActive = false;
        FTransparent = MerkerTransparent;
        FColor = MerkerColor;
        update();
    }
    QFrame::leaveEvent(Event);
}

// ---------------------------------------------------------------------------
// TQMXSingleValueInformator
// ---------------------------------------------------------------------------

namespace {

// Rows of the text above the graph.
constexpr int InformatorTextRow = 10;
// A maximum that was not exceeded is halved at most this often.
constexpr int64_t MaxValueHalvingPause = 4999;

}  // namespace

TQMXSingleValueInformator::TQMXSingleValueInformator(QWidget* AOwner) : QWidget(AOwner) {
    QFont f = font();
    f.setFamily(QStringLiteral("Tahoma"));
    f.setPointSize(6);
    setFont(f);
    resize(10, height());
    // Kept apart from width(), so SetValue can read it on a thread that must not touch the widget.
    FClientWidth = width();
}

void TQMXSingleValueInformator::resizeEvent(QResizeEvent* Event) {
    FClientWidth = width();
    QWidget::resizeEvent(Event);
}

// Stores one sample and moves the write position on. Second and third values belong to the slot at
// the write position, so they are set before this call if they are to share the sample. The method
// changes data only; it asks for no repaint.
void TQMXSingleValueInformator::SetValue(int64_t Value) {
    QMutexLocker lock(&FAccessCS);
    // Threads other than the widget's see the width of the last resize.
    if (QThread::currentThread() == thread()) FClientWidth = width();
    const int length = std::max(1, FClientWidth.load());
    // One slot per pixel of width, so a resize changes the buffer. With the write position at 30,
    // a cut to 20 slots starts again at 0 and counts as full; a cut to 40 keeps position 30, and
    // slots 0 to 29 remain in the graph.
    if (int(FValues.size()) != length) {
        FValues.resize(size_t(length));
        if (FBufferIndex >= length) {
            FBufferIndex = 0;
            FBufferFilled = true;
        } else {
            FBufferFilled = false;
        }
    }
    const int64_t now = GlobalGetTickCount();
    if (Value > FMaxValue) {
        FMaxValue = Value;
        FMaxValueStr = QStringLiteral("Max: ") + IntToStrGrouped(Value) + FValueSuffix;
        // A new maximum postpones the halving by the interval.
        FNextTimeToResetMaxValue = now + FResetMaxValueIntervall;
    } else if (FResetMaxValueIntervall != 0 && FMaxValue > 2 && now - FNextTimeToResetMaxValue > MaxValueHalvingPause) {
        // Lets the scale shrink again after a peak. With an interval of 10000 ms the first halving
        // comes more than 14999 ms after the last new maximum, and further ones follow more than
        // 4999 ms apart.
        FMaxValue /= 2;
        FNextTimeToResetMaxValue = now;
    }
    FValues[size_t(FBufferIndex)].Value = Value;
    // At the end of the buffer the position wraps to 0, and from then on the oldest sample is the
    // next to be overwritten.
    if (++FBufferIndex >= length) {
        FBufferIndex = 0;
        FBufferFilled = true;
    }
    // Never below what the graph shows.
    for (const TValueSlot& slot : FValues) FMaxValue = std::max(FMaxValue, slot.Value);
    FReady = true;
}

int64_t TQMXSingleValueInformator::Value() const {
    QMutexLocker lock(&FAccessCS);
    return FBufferIndex < int(FValues.size()) ? FValues[size_t(FBufferIndex)].Value : 0;
}

// Writes into the slot that the next SetValue fills and then leaves behind. While the buffer has
// no slots the value is dropped.
void TQMXSingleValueInformator::SetValue2(int64_t Value) {
    QMutexLocker lock(&FAccessCS);
    if (FBufferIndex >= int(FValues.size())) return;
    FValues[size_t(FBufferIndex)].Value2 = Value;
    for (const TValueSlot& slot : FValues) FMaxValue2 = std::max(FMaxValue2, slot.Value2);
}

int64_t TQMXSingleValueInformator::Value2() const {
    QMutexLocker lock(&FAccessCS);
    return FBufferIndex < int(FValues.size()) ? FValues[size_t(FBufferIndex)].Value2 : 0;
}

void TQMXSingleValueInformator::SetValue3(int64_t Value) {
    QMutexLocker lock(&FAccessCS);
    if (FBufferIndex >= int(FValues.size())) return;
    FValues[size_t(FBufferIndex)].Value3 = Value;
    // Second and third values share one maximum and so one scale, which makes their curves
    // comparable.
    for (const TValueSlot& slot : FValues) FMaxValue2 = std::max(FMaxValue2, slot.Value3);
}

int64_t TQMXSingleValueInformator::Value3() const {
    QMutexLocker lock(&FAccessCS);
    return FBufferIndex < int(FValues.size()) ? FValues[size_t(FBufferIndex)].Value3 : 0;
}

int64_t TQMXSingleValueInformator::MaxValue() const {
    QMutexLocker lock(&FAccessCS);
    return FMaxValue;
}

void TQMXSingleValueInformator::SetMaxValue(int64_t Value) {
    QMutexLocker lock(&FAccessCS);
    // At least 1, because DrawSeries divides by the maximum.
    FMaxValue = Value <= 0 ? 1 : Value;
}

int64_t TQMXSingleValueInformator::MaxValue2() const {
    QMutexLocker lock(&FAccessCS);
    return FMaxValue2;
}

void TQMXSingleValueInformator::SetMaxValue2(int64_t Value) {
    QMutexLocker lock(&FAccessCS);
    FMaxValue2 = Value <= 0 ? 1 : Value;
}

QString TQMXSingleValueInformator::Caption() const {
    QMutexLocker lock(&FAccessCS);
    return FCaption;
}

void TQMXSingleValueInformator::SetCaption(const QString& Value) {
    QMutexLocker lock(&FAccessCS);
    FCaption = Value;
}

QString TQMXSingleValueInformator::ValueStr() const {
    QMutexLocker lock(&FAccessCS);
    return FValueStr;
}

void TQMXSingleValueInformator::SetValueStr(const QString& Value) {
    QMutexLocker lock(&FAccessCS);
    FValueStr = Value;
}

QString TQMXSingleValueInformator::ValueSuffix() const {
    QMutexLocker lock(&FAccessCS);
    return FValueSuffix;
}

void TQMXSingleValueInformator::SetValueSuffix(const QString& Value) {
    QMutexLocker lock(&FAccessCS);
    FValueSuffix = Value;
}

QString TQMXSingleValueInformator::MaxValueStr() const {
    QMutexLocker lock(&FAccessCS);
    return FMaxValueStr;
}

uint32_t TQMXSingleValueInformator::ResetMaxValueIntervall() const {
    QMutexLocker lock(&FAccessCS);
    return FResetMaxValueIntervall;
}

void TQMXSingleValueInformator::SetResetMaxValueIntervall(uint32_t Value) {
    QMutexLocker lock(&FAccessCS);
    FResetMaxValueIntervall = Value;
}

bool TQMXSingleValueInformator::NeedsRedraw() const {
    QMutexLocker lock(&FAccessCS);
    return FNeedsRedraw;
}

void TQMXSingleValueInformator::SetNeedsRedraw(bool Value) {
    QMutexLocker lock(&FAccessCS);
    FNeedsRedraw = Value;
}

bool TQMXSingleValueInformator::TShown::operator==(const TShown& Other) const {
    const auto same = [](const TValueSlot& A, const TValueSlot& B) {
        return A.Value == B.Value && A.Value2 == B.Value2 && A.Value3 == B.Value3;
    };
    // Covers what paintEvent draws from, the size included. The four-iterator form of std::equal
    // also reports lists of different length as unequal.
    return Caption == Other.Caption && ValueStr == Other.ValueStr && Ready == Other.Ready &&
           MaxValue == Other.MaxValue && MaxValue2 == Other.MaxValue2 && Size == Other.Size &&
           std::equal(Slots.begin(), Slots.end(), Other.Slots.begin(), Other.Slots.end(), same);
}

// The caller must hold FAccessCS; the result is a copy that stays valid after the lock is
// released.
TQMXSingleValueInformator::TShown TQMXSingleValueInformator::ShownLocked() const {
    return TShown{FCaption, FValueStr, FReady, FMaxValue, FMaxValue2, size(), SlotsLocked()};
}

// Tells whether a repaint would look different from what was last recorded. The new state is
// recorded at once, so one change is reported once; before anything was recorded the answer is
// true.
bool TQMXSingleValueInformator::TakeShownChange() {
    QMutexLocker lock(&FAccessCS);
    TShown now = ShownLocked();
    if (FPainted && *FPainted == now) return false;
    FPainted = std::move(now);
    return true;
}

std::vector<TQMXSingleValueInformator::TValueSlot> TQMXSingleValueInformator::Slots() const {
    QMutexLocker lock(&FAccessCS);
    return SlotsLocked();
}

// Returns the samples from oldest to newest; the caller holds the lock. With 5 slots, write
// position 2 and a full buffer the order is 2, 3, 4, 0, 1; before the buffer has filled it is 0,
// 1.
std::vector<TQMXSingleValueInformator::TValueSlot> TQMXSingleValueInformator::SlotsLocked() const {
    const auto index = FValues.begin() + std::min<ptrdiff_t>(FBufferIndex, ptrdiff_t(FValues.size()));
    std::vector<TValueSlot> stored;
    if (FBufferFilled) stored.assign(index, FValues.end());
    stored.insert(stored.end(), FValues.begin(), index);
    return stored;
}

// Holds the lock for the whole drawing, so a sample from another thread cannot change the buffer
// halfway. It also records what is drawn, so TakeShownChange compares against the picture on
// screen.
void TQMXSingleValueInformator::paintEvent(QPaintEvent*) {
    QMutexLocker lock(&FAccessCS);
    FNeedsRedraw = false;
    FPainted = ShownLocked();
    QPainter painter(this);
    const int graphHeight = height() - InformatorTextRow;
    const QRect graph(1, InformatorTextRow, width() - 2, graphHeight);
    if (graphHeight > 0) {
        painter.fillRect(graph, palette().color(QPalette::Shadow));
        // The curves wait for the first sample and are left out once the application's form has
        // closed; the empty graph is still drawn.
        if (FReady && !ApplicationFormClosed.load()) DrawSeries(painter, graphHeight);
        qDrawShadePanel(&painter, graph, palette(), true, 1);
    }
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.setFont(font());
    const int baseline = fontMetrics().ascent();
    painter.drawText(QPoint(2, baseline), FCaption);
    // The value starts behind the caption and one space, measured in the current font.
    painter.drawText(QPoint(fontMetrics().horizontalAdvance(FCaption + u' ') + 2, baseline), FValueStr);
}

// Called by paintEvent under the lock, hence SlotsLocked and not Slots. Each curve is drawn over
// the ones before it.
void TQMXSingleValueInformator::DrawSeries(QPainter& Painter, int GraphHeight) const {
    struct TSeries {
        QColor Color;
        int64_t Maximum;
        // Pointer to the slot member a curve reads, so one loop serves all three values.
        int64_t TValueSlot::*Item;
    };
    const TSeries series[] = {
        {QColor(0x00, 0x80, 0x80), FMaxValue, &TValueSlot::Value},
        {QColor(0xFF, 0xFF, 0x00), FMaxValue2, &TValueSlot::Value2},
        {QColor(0xFF, 0x00, 0x00), FMaxValue2, &TValueSlot::Value3},
    };
    const std::vector<TValueSlot> stored = SlotsLocked();
    const int bottom = height() - 1;
    for (const TSeries& s : series) {
        Painter.setPen(s.Color);
        bool havePrevious = false;
        QPoint previous;
        int x = width() - 2;
        // Walks from the newest sample at the right edge to the left, one pixel per sample, and
        // stops at the frame.
        for (auto slot = stored.rbegin(); slot != stored.rend() && x > 1; ++slot, --x) {
            const int64_t item = (*slot).*s.Item;
            // Scales to the height of the graph: 25 of a maximum of 100 in 40 pixels gives 10. The
            // result is then limited to 39, so a value above the maximum stays inside.
            int h = int(std::nearbyint(double(GraphHeight) * double(item) / double(s.Maximum)));
            // Small positive values stay visible.
            if (h <= 1 && item >= 1)
                h = 2;
            else
                h = std::min(h, GraphHeight - 1);
            const QPoint point(x, bottom - h);
            // A point at the top edge starts a new line.
            if (havePrevious && h < GraphHeight - 1) Painter.drawLine(previous, point);
            previous = point;
            havePrevious = true;
        }
    }
}

// ---------------------------------------------------------------------------
// TQMXMultiValueInformator
// ---------------------------------------------------------------------------

namespace {

// Width of the grip at the right edge of a left-aligned row.
constexpr int SizingZoneWidth = 3;

}  // namespace

TQMXMultiValueInformator::TQMXMultiValueInformator(QWidget* AOwner) : QWidget(AOwner) {
    QFont f = font();
    f.setFamily(QStringLiteral("Tahoma"));
    f.setPointSize(7);
    setFont(f);
    // Without tracking, move events come only while a button is held, and the sizing cursor would
    // not appear over the grip.
    setMouseTracking(true);
    resize(50, height());
    SetNumValues(1);
}

// Frees the graphs while the list and the mutex still exist, before the base class deletes its
// remaining children.
TQMXMultiValueInformator::~TQMXMultiValueInformator() { SetNumValues(0); }

int TQMXMultiValueInformator::NumValues() const {
    QMutexLocker lock(&FAccessCS);
    return int(FValueInformators.size());
}

// Shrinks from the end and grows at the end, so the graphs that remain keep their index and their
// samples. Pointers from GetValueInformator to removed graphs become invalid.
void TQMXMultiValueInformator::SetNumValues(int Value) {
    QMutexLocker lock(&FAccessCS);
    Value = std::max(0, Value);
    if (Value == int(FValueInformators.size())) return;
    while (int(FValueInformators.size()) > Value) {
        delete FValueInformators.back();
        FValueInformators.pop_back();
    }
    while (int(FValueInformators.size()) < Value) {
        auto* informator = new TQMXSingleValueInformator(this);
        informator->setMouseTracking(true);
        // A child added to a parent that is already visible stays hidden until it is shown.
        informator->show();
        FValueInformators.push_back(informator);
    }
    if (Value == 0) return;
    const int each = width() / Value;
    for (int i = 0; i < Value; ++i) FValueInformators[size_t(i)]->setGeometry(i * each, 0, each, height());
}

TQMXSingleValueInformator* TQMXMultiValueInformator::GetValueInformator(int Index) const {
    QMutexLocker lock(&FAccessCS);
    // Null for an index outside the row, so callers must check the result.
    return Index >= 0 && Index < int(FValueInformators.size()) ? FValueInformators[size_t(Index)] : nullptr;
}

bool TQMXMultiValueInformator::NeedsRedraw() const {
    QMutexLocker lock(&FAccessCS);
    return FNeedsRedraw;
}

void TQMXMultiValueInformator::SetNeedsRedraw(bool Value) {
    QMutexLocker lock(&FAccessCS);
    FNeedsRedraw = Value;
    for (TQMXSingleValueInformator* informator : FValueInformators) informator->SetNeedsRedraw(Value);
}

bool TQMXMultiValueInformator::TakeShownChange() {
    QMutexLocker lock(&FAccessCS);
    bool changed = false;
    // The call stands before the "or" on purpose: the other way round, graphs after the first
    // changed one would not be asked and would report their change late.
    for (TQMXSingleValueInformator* informator : FValueInformators) changed = informator->TakeShownChange() || changed;
    return changed;
}

void TQMXMultiValueInformator::Invalidate() {
    update();
    for (TQMXSingleValueInformator* informator : FValueInformators) informator->update();
}

// Fills the whole width by giving the remainder to the first graphs, one pixel each: 50 pixels for
// three graphs become 17, 17 and 16.
void TQMXMultiValueInformator::LayoutInformators() {
    QMutexLocker lock(&FAccessCS);
    const int count = int(FValueInformators.size());
    if (count == 0) return;
    const int each = width() / count;
    const int extra = width() % count;
    int x = 0;
    for (int i = 0; i < count; ++i) {
        const int w = each + (i < extra ? 1 : 0);
        FValueInformators[size_t(i)]->setGeometry(x, 0, w, height());
        x += w;
    }
}

// Mouse messages of the informators reach the row as well: they take none.
void TQMXMultiValueInformator::SizingMouse(QMouseEvent* Event) {
    // Converted from the screen position, so the row's own coordinates result even if the event
    // started at a graph.
    const QPoint pos = mapFromGlobal(Event->globalPosition().toPoint());
    // The graphs cover the row, so the cursor has to be set on the one under the mouse; on the row
    // itself it would not show if the graph has its own.
    QWidget* underMouse = childAt(pos);
    if (!underMouse) underMouse = this;
    // Only a left-aligned row has a grip, at its right edge: with a width of 50 it begins at x =
    // 47.
    const bool inZone = FAlign == alLeft && pos.x() >= width() - SizingZoneWidth;
    switch (Event->type()) {
        case QEvent::MouseMove:
            // While sizing, the right edge follows the pointer, down to a width of 0. The resize
            // leads back through event to LayoutInformators.
            if (FIsSizingWidth)
                resize(std::max(0, pos.x()), height());
            else if (inZone)
                underMouse->setCursor(Qt::SizeHorCursor);
            else
                underMouse->unsetCursor();
            break;
        case QEvent::MouseButtonPress:
            if (Event->button() == Qt::LeftButton && inZone) FIsSizingWidth = true;
            break;
        case QEvent::MouseButtonRelease:
            // Ends the sizing wherever the button is released, also outside the grip.
            if (Event->button() == Qt::LeftButton) FIsSizingWidth = false;
            break;
        default:
            break;
    }
}

// Does the row's own work first and then passes the event on, so the base class still handles it
// and decides the result.
bool TQMXMultiValueInformator::event(QEvent* Event) {
    switch (Event->type()) {
        case QEvent::Resize:
            LayoutInformators();
            break;
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            SizingMouse(static_cast<QMouseEvent*>(Event));
            break;
        default:
            break;
    }
    return QWidget::event(Event);
}

#include "moc_QMX_Components.cpp"
