#pragma once
// The program's small own controls besides the stepping edit
// (QMX_MouseUpDownEdit.h): a popup menu that counts as a modal state while
// open, open/save/picture file dialogs that keep themselves off the monitors
// of the fullscreen output, speed buttons with image-list images and a
// reliable hover reset, a splitter that reports the start of a drag, a
// height sizer with a rubber-band line, a panel with hover highlighting, and
// the informators: small running-value graphs for the main window's status
// area.
//
// Everything here belongs to the main thread, except the values, strings and
// locks of the informators, which other threads set under their lock.

#include "foundation/forms/QMX_MouseUpDownEdit.h"

#include <QColor>
#include <QFlags>
#include <QFrame>
#include <QList>
#include <QMenu>
#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QSplitter>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QFileDialog;
class QPainter;
class QRubberBand;
class QTimer;

// Where a control keeps itself in its parent.
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// ---------------------------------------------------------------------------
// Popup menu
// ---------------------------------------------------------------------------

// A popup menu that raises ModalDialogCounter while it is open.
class TZELPopupMenu : public QMenu {
    Q_OBJECT
public:
    using QMenu::QMenu;
    // Shows the menu at the screen point and returns when it has closed.
    void Popup(int X, int Y);
};

// ---------------------------------------------------------------------------
// File dialogs
// ---------------------------------------------------------------------------

// The options callers set. ofHideReadOnly, ofNoChangeDir and ofEnableSizing
// hold always here (no read-only box, the working folder never changes, the
// window is sizable); ofNoValidate and ofPathMustExist are kept for the
// callers but change nothing: a typed name is taken as typed.
enum TOpenOption : uint32_t {
    ofOverwritePrompt = 0x001,  // a save asks before it replaces a file
    ofHideReadOnly = 0x002,
    ofNoChangeDir = 0x004,
    ofNoValidate = 0x008,
    ofAllowMultiSelect = 0x010,  // open: several existing files (Files)
    ofPathMustExist = 0x020,
    ofFileMustExist = 0x040,  // open: only an existing file
    ofEnableSizing = 0x080,
};
using TOpenOptions = QFlags<TOpenOption>;
Q_DECLARE_OPERATORS_FOR_FLAGS(TOpenOptions)

// What the three file dialogs share. A dialog is set up through its fields,
// run by Execute, and then holds the chosen names. While its window is open,
// a timer checks once a second that the window does not lie on a monitor
// that the fullscreen output uses (through ApplyWindowRectHook) and moves it
// when it does.
class TQMXFileDialog : public QObject {
    Q_OBJECT

public:
    explicit TQMXFileDialog(QObject* AOwner = nullptr);

    // The chosen file; before Execute the proposed one (its folder becomes
    // the starting folder). Stored paths with "\" are read as well.
    QString FileName;
    // All chosen files (with ofAllowMultiSelect).
    QStringList Files;
    // The starting folder when FileName names none.
    QString InitialDir;
    // Pairs of description and masks: "Text files|*.txt|All|*.txt;*.log".
    QString Filter;
    // The chosen pair of Filter, counted from 1.
    int FilterIndex = 1;
    // Extension added to a name typed without one (no dot).
    QString DefaultExt;
    QString Title;
    TOpenOptions Options = ofHideReadOnly | ofEnableSizing;

    // Runs the dialog modally over ParentWnd (the active window when none);
    // a stay-on-top parent stops staying on top first. True when the user
    // chose a file.
    virtual bool Execute(QWidget* ParentWnd = nullptr);

    // The open dialog window while Execute runs, else null.
    QWidget* CapturedWindow() const { return FCapturedWindowHandle; }
    bool IsAdjustTimerActive() const;
    // The once-a-second check of the open window's place: nothing while the
    // left mouse button is down or the program is not active; otherwise the
    // window moves where ApplyWindowRectHook puts its rectangle.
    void AdjustDialogPosition();

protected:
    virtual bool IsSaveDialog() const { return false; }
    // Adds what a kind of dialog shows besides the file list.
    virtual void PrepareDialog(QFileDialog& Dialog);
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QTimer* FTimer = nullptr;
    QPointer<QWidget> FCapturedWindowHandle;
};

class TQMXOpenDialog : public TQMXFileDialog {
    Q_OBJECT
public:
    using TQMXFileDialog::TQMXFileDialog;
};

class TQMXSaveDialog : public TQMXFileDialog {
    Q_OBJECT
public:
    using TQMXFileDialog::TQMXFileDialog;

protected:
    bool IsSaveDialog() const override { return true; }
};

// An open dialog for images: its filter lists the readable image formats,
// and a preview beside the file list shows the current file.
class TQMXOpenPictureDialog : public TQMXFileDialog {
    Q_OBJECT
public:
    explicit TQMXOpenPictureDialog(QObject* AOwner = nullptr);

protected:
    void PrepareDialog(QFileDialog& Dialog) override;
};

// ---------------------------------------------------------------------------
// Image list
// ---------------------------------------------------------------------------

// Images of one size, addressed by index; Changed follows every change of
// the content.
class TImageList : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    int Count() const { return int(FImages.size()); }
    // Appends the image and answers its index.
    int Add(const QPixmap& Image);
    void Replace(int Index, const QPixmap& Image);
    void Clear();
    // The image at Index, or a null pixmap.
    QPixmap Image(int Index) const;

signals:
    void Changed();

private:
    QList<QPixmap> FImages;
};

// ---------------------------------------------------------------------------
// Speed buttons
// ---------------------------------------------------------------------------

// Where the glyph stands beside the caption.
enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

// A tool button that shows an image of an image list (one index for up, one
// for down), reports right clicks instead of showing a context menu, and
// draws its hover look from its own record of the mouse, so that a look
// whose mouse-leave never arrived is taken back by
// UnBorderBorderedButtonsWithNoMouseIn.
class TQMXSpeedButton : public QToolButton {
    Q_OBJECT

public:
    explicit TQMXSpeedButton(QWidget* AOwner = nullptr);
    ~TQMXSpeedButton() override;

    // The owner draws the caption itself (kept for the owner).
    bool OwnTextDrawing = false;
    // Called for a right click (no modifier); the button then shows no
    // context menu.
    TNotifyEvent OnRightClick;

    bool AutoUnBorder() const { return FAutoUnBorder; }
    void SetAutoUnBorder(bool Value) { FAutoUnBorder = Value; }

    TImageList* ImageList() const { return FImageList; }
    // The button follows the list's changes; a freed list leaves the button
    // without images.
    void SetImageList(TImageList* Value);
    // The image shown while up, and while down (-1: none).
    int ImageIndex() const { return FImageIndexUp; }
    void SetImageIndex(int Value);
    int ImageIndexDown() const { return FImageIndexDown; }
    void SetImageIndexDown(int Value);
    // The index of the image shown now.
    int ShownImageIndex() const { return FImageIndex; }

    // The latched state of a toggle button: setting it makes the button a
    // toggle that a click switches, and shows the matching image.
    bool Down() const { return isChecked(); }
    void SetDown(bool Value);

    // On: the caption keeps its pixel height on every monitor (taken from
    // the font at the next paint).
    bool FixedFontHeight() const { return FFixedFontHeight >= 0; }
    void SetFixedFontHeight(bool Value);

    TButtonLayout Layout() const { return FLayout; }
    void SetLayout(TButtonLayout Value);

    // The button shows the hover look.
    bool IsMouseInside() const { return FMouseInside; }

    // Called by the main window's idle pass: every hovered button with
    // AutoUnBorder that is not under the mouse pointer loses its hover look.
    static void UnBorderBorderedButtonsWithNoMouseIn();

protected:
    bool event(QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;

    int FFixedFontHeight = -1;  // -1 scales, 0 = take the font's at next paint, else pixels

private:
    void ShowImageIndex(int Index, bool Rebuild);
    void RebuildGlyph();
    int LimitToList(int Index) const;
    void ApplyFixedFontHeight();

    bool FMouseInside = false;
    bool FAutoUnBorder = false;
    bool FSwallowRightRelease = false;
    bool FDestroying = false;
    QPointer<TImageList> FImageList;
    QMetaObject::Connection FImageListChangeLink;
    int FImageIndex = -1;
    int FImageIndexDown = -1;
    int FImageIndexUp = -1;
    TButtonLayout FLayout = blGlyphLeft;
    QPixmap FGlyph;
};

// The flat button of the track headers: fixed pixel font height from the
// first paint and the glyph below the caption.
class TQMXSpeedButtonNoSubClassing : public TQMXSpeedButton {
    Q_OBJECT
public:
    explicit TQMXSpeedButtonNoSubClassing(QWidget* AOwner = nullptr);
};

// ---------------------------------------------------------------------------
// Splitter and height sizer
// ---------------------------------------------------------------------------

// A splitter whose handles report the start of a drag (OnStartSplitting with
// the splitter) and draw a raised bar (a single grey line when thinner than
// 2 pixels).
class TNotifySplitter : public QSplitter {
    Q_OBJECT
public:
    explicit TNotifySplitter(Qt::Orientation Orientation, QWidget* AOwner = nullptr);
    TNotifyEvent OnStartSplitting;

protected:
    QSplitterHandle* createHandle() override;
};

// A 2-pixel bar along the bottom of its parent. While a base control is set,
// dragging it shows a horizontal line under the pointer, and the release
// changes the parent's height by the vertical travel (at least 2 pixels
// remain), then calls OnSized.
class THeightSizer : public QWidget {
    Q_OBJECT
public:
    explicit THeightSizer(QWidget* AOwner);
    ~THeightSizer() override;

    QWidget* BaseControl() const { return FBaseControl; }
    void SetBaseControl(QWidget* Value) { FBaseControl = Value; }
    bool IsActive() const { return Active; }
    TNotifyEvent OnSized;

protected:
    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void PlaceAtBottom();

    bool Active = false;
    int YStart = 0;
    QPointer<QWidget> FBaseControl;
    int Line_Left = 0;
    int Line_Right = 0;
    QPoint MausPos;
    std::unique_ptr<QRubberBand> TheCanvas;
};

// ---------------------------------------------------------------------------
// Panel
// ---------------------------------------------------------------------------

using TOnPaintEvent = std::function<void(QPainter* Canvas, const QRect& Rect)>;

// A panel that fills itself with its colour (unless transparent) and shows
// its caption on one line, vertically centred. With HotSpotOnMouseEnter it
// lights up while the mouse is over it.
class TQMXPanel : public QFrame {
    Q_OBJECT
public:
    explicit TQMXPanel(QWidget* AOwner = nullptr);

    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    bool HotSpotOnMouseEnter() const { return FHotSpotOnMouseEnter; }
    void SetHotSpotOnMouseEnter(bool Value) { FHotSpotOnMouseEnter = Value; }
    // The own colour, or the parent's background when none was set.
    QColor Color() const;
    void SetColor(const QColor& Value);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    // Horizontal alignment of the caption (left, right or centre).
    Qt::Alignment Alignment() const { return FAlignment; }
    void SetAlignment(Qt::Alignment Value);

    // Kept for the forms that paint a background of their own.
    TOnPaintEvent OnPaintBKGND;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;

private:
    bool FTransparent = false;
    bool MerkerTransparent = false;
    bool FHotSpotOnMouseEnter = false;
    bool FHotSpotActive = false;
    QColor FColor;  // invalid: the parent's
    QColor MerkerColor;
    QString FCaption;
    Qt::Alignment FAlignment = Qt::AlignHCenter;
};

// ---------------------------------------------------------------------------
// Informators
// ---------------------------------------------------------------------------

// One running graph with up to three series: the newest value at the right
// edge, one pixel column per value. Values and strings may be set from any
// thread; each access goes through the informator's lock.
class TQMXSingleValueInformator : public QWidget {
    Q_OBJECT
public:
    struct TValueSlot {
        int64_t Value = 0;
        int64_t Value2 = 0;
        int64_t Value3 = 0;
    };

    explicit TQMXSingleValueInformator(QWidget* AOwner);

    // Stores a value in the ring buffer, which holds one slot per pixel of
    // width, and raises MaxValue (with MaxValueStr) when the value exceeds
    // it. With ResetMaxValueIntervall set, a maximum that was not exceeded
    // for that interval plus 5 s is halved, every 5 s, but never below the
    // values still shown.
    void SetValue(int64_t Value);
    // The value of the slot at the write index, the slot that the next
    // SetValue fills (so the oldest value once the buffer is filled); 0
    // while the buffer is shorter than the index.
    int64_t Value() const;
    // Second and third series: stored in the slot that the next SetValue
    // fills and read from it; both are scaled by MaxValue2.
    void SetValue2(int64_t Value);
    int64_t Value2() const;
    void SetValue3(int64_t Value);
    int64_t Value3() const;

    int64_t MaxValue() const;
    void SetMaxValue(int64_t Value);  // values below 1 give 1
    int64_t MaxValue2() const;
    void SetMaxValue2(int64_t Value);

    QString Caption() const;
    void SetCaption(const QString& Value);
    QString ValueStr() const;
    void SetValueStr(const QString& Value);
    QString ValueSuffix() const;
    void SetValueSuffix(const QString& Value);
    // "Max: " + grouped maximum + suffix, from the last raise.
    QString MaxValueStr() const;
    // Milliseconds; 0 keeps the maximum.
    uint32_t ResetMaxValueIntervall() const;
    void SetResetMaxValueIntervall(uint32_t Value);

    bool NeedsRedraw() const;
    void SetNeedsRedraw(bool Value);
    // Whether a paint now would draw other than the last paint, or the last
    // call here, did: the texts, the maxima, the stored slots or the size
    // differ (true the first time). A graph whose new value reads as all it
    // holds draws as before. The state now counts as drawn: the caller
    // repaints on true (a window not on screen yet paints it when shown).
    bool TakeShownChange();

    // The stored slots, oldest first.
    std::vector<TValueSlot> Slots() const;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    // What a paint draws.
    struct TShown {
        QString Caption;
        QString ValueStr;
        bool Ready = false;
        int64_t MaxValue = 0;
        int64_t MaxValue2 = 0;
        QSize Size;
        std::vector<TValueSlot> Slots;
        bool operator==(const TShown& Other) const;
    };

    std::vector<TValueSlot> SlotsLocked() const;
    TShown ShownLocked() const;
    void DrawSeries(QPainter& Painter, int GraphHeight) const;

    // A standard mutex: the value threads and the main thread meet here, and
    // ThreadSanitizer sees only what it instruments.
    // Guards the caption and the values. Kept recursive: nesting of its setters and getters
    // through the painting code is not ruled out.
    mutable std::recursive_mutex FAccessCS;
    QString FCaption;
    QString FValueStr;
    QString FValueSuffix;
    QString FMaxValueStr;
    bool FReady = false;
    int64_t FMaxValue = 1;
    int64_t FMaxValue2 = 1;
    int64_t FNextTimeToResetMaxValue = 0;
    uint32_t FResetMaxValueIntervall = 0;
    std::vector<TValueSlot> FValues;
    bool FBufferFilled = false;
    int FBufferIndex = 0;
    bool FNeedsRedraw = false;
    std::optional<TShown> FPainted;
    // The width as the feeding threads see it.
    std::atomic<int> FClientWidth{0};
};

// A row of single informators sharing the panel's width. With Align alLeft
// the right 3 pixels are a grip that changes the panel's width.
class TQMXMultiValueInformator : public QWidget {
    Q_OBJECT
public:
    explicit TQMXMultiValueInformator(QWidget* AOwner);
    ~TQMXMultiValueInformator() override;

    int NumValues() const;
    // New informators share the width equally; the next resize gives the
    // remainder pixels to the first ones.
    void SetNumValues(int Value);
    // The informator at Index, or null.
    TQMXSingleValueInformator* GetValueInformator(int Index) const;

    bool NeedsRedraw() const;
    // On the panel and on every informator.
    void SetNeedsRedraw(bool Value);
    // Whether any informator would draw other than it last did; all of
    // them count their state now as drawn.
    bool TakeShownChange();

    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign Value) { FAlign = Value; }
    bool IsSizingWidth() const { return FIsSizingWidth; }

    // Held by callers that feed several informators as one update.
    void Lock() { FAccessCS.lock(); }
    void Unlock() { FAccessCS.unlock(); }

    // Repaints the panel and every informator.
    void Invalidate();

protected:
    bool event(QEvent* Event) override;

private:
    void LayoutInformators();
    void SizingMouse(QMouseEvent* Event);

    // A standard mutex: the value threads and the main thread meet here, and
    // ThreadSanitizer sees only what it instruments.
    // Guards the value informators. Kept recursive: layout calls into the informators under it,
    // and their calling back is not ruled out.
    mutable std::recursive_mutex FAccessCS;
    std::vector<TQMXSingleValueInformator*> FValueInformators;
    bool FNeedsRedraw = false;
    bool FIsSizingWidth = false;
    TAlign FAlign = alLeft;
};
