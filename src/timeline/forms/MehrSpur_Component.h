#pragma once
// The multitrack timeline of one open project: TMehrSpurControl shows the
// project as tracks on a zoomable, scrollable time axis. It owns the time
// ruler with its zoom and scroll bar, the vertical track bar and the track
// container (TMehrSpurPanel) with one track panel (TSpurPanel) per track;
// each track panel holds a track control (TCustomSpurControl) with its
// header (THeaderPanel). The control keeps the view (visible start and
// range, locator, marked area), maps between positions and pixels for
// every track, follows the locator while the show plays, finds tracks
// (FindFirstTrack / FindNextTrack / FindTrackClose) and runs the timeline's
// share of the main processing pass (IdleAction).
//
// Positions are 64-bit counts of 100-ns units. The range (Bereich) is the
// length of the visible span, the position (Position) its left edge. Every
// view setter goes through the zoom bar, whose clamping decides what is
// stored.
//
// Main thread only.

#include "foundation/Global_Log.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/ZEL_Services.h"
#include "foundation/forms/QMX_Components.h"
#include "foundation/forms/SchiebeRegler_Component.h"
#include "foundation/forms/ScrollZoomBereichBar.h"
#include "foundation/forms/VerticalWindowBar.h"
#include "project/MehrSpurProjekt.h"
#include "services/MainWindowServices.h"
#include "timeline/EditModes.h"
#include "timeline/GlobalMedia_Engines.h"
#include "timeline/GlobalMedia_Types.h"
#include "timeline/ProjektSettings.h"
#include "timeline/forms/MehrSpur_Overlays.h"
#include "timeline/forms/MehrSpur_PaintResources.h"

#include <QCursor>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class QMimeData;

class TMehrSpurControl;
class TMehrSpurPanel;
class TSpurPanel;
class THeaderPanel;
class TCustomSpurControl;
class TSectionItemDatei;

const QString MehrSpurLogSource = QStringLiteral("ZEL Multitrack manager");

// What a drag on a track header does.
enum THeaderPanelAktion { HPA_Idle, HPA_MoveTracks, HPA_SelectTracks };

// The named heights of a track.
enum TPredefinedTrackHeight { pth_Minimum, pth_Zuzezuvo, pth_Big };

// --- track classes -------------------------------------------------------------

// The class reference of a track kind: its name, its address range, and
// the constructor of its tracks.
class TCustomSpurControlClass {
public:
    virtual ~TCustomSpurControlClass() = default;
    virtual const TClassRef& ClassRef() const;
    QString ClassName() const { return QString::fromLatin1(ClassRef().ClassName); }
    bool InheritsFrom(const TCustomSpurControlClass& AClass) const {
        return ClassRef().InheritsFrom(AClass.ClassRef());
    }
    bool Is(const TCustomSpurControlClass& AClass) const { return &ClassRef() == &AClass.ClassRef(); }
    virtual int MinAddress() const { return 0; }
    virtual int MaxAddress() const { return 0; }
    // The kind's name in messages ("Custom" for the base class).
    virtual QString SpurTypeDescription() const { return QStringLiteral("Custom"); }
    // A new track of this kind inside the track panel.
    virtual TCustomSpurControl* Create(TSpurPanel* Owner) const;
};

// The base track class (the locator track).
const TCustomSpurControlClass& CustomSpurControlClass();

// The track classes a class name is matched against, in match order. The
// track kinds add themselves when they are built; TCustomSpurControl is
// always first.
const std::vector<const TCustomSpurControlClass*>& RegisteredSpurControlClasses();
void RegisterSpurControlClass(const TCustomSpurControlClass* AClass);
void UnregisterSpurControlClass(const TCustomSpurControlClass* AClass);
// The registered class of that exact (case-sensitive) name, or null.
const TCustomSpurControlClass* SpurControlClassByName(const QString& Name);

// --- the track control ---------------------------------------------------------

// Numbers of the standard cursors a track shows; the program's own cursors
// are 101..170 (ProgramCursors) and 0 is the arrow.
constexpr int crSizeWE = -9;
constexpr int crHourGlass = -11;
constexpr int crNo = -18;
constexpr int crHandPoint = -21;
// The cursor of a cursor number (the arrow for an unknown one).
QCursor TrackCursor(int Number);

// The window of one track. The base class is the locator track (no
// commands); the track kinds derive from it and name the command lists they
// show through UsedCommandListCount / UsedCommandList, and paint them in
// PaintContents.
class TCustomSpurControl : public QWidget, public TMouseEditSpurControl, public IProjektSpurControl {
public:
    // Owner: the track panel, which knows its multitrack control.
    explicit TCustomSpurControl(TSpurPanel* Owner);
    ~TCustomSpurControl() override;

    virtual const TCustomSpurControlClass& SpurControlClass() const { return CustomSpurControlClass(); }
    const TClassRef& SpurClass() const override { return SpurControlClass().ClassRef(); }
    int MinAddress() const override { return SpurControlClass().MinAddress(); }
    int MaxAddress() const override { return SpurControlClass().MaxAddress(); }

    TMehrSpurControl* MSControl() const { return FMSControl; }
    TSpurPanel* SpurPanel() const { return FSpurPanel; }
    THeaderPanel* HeaderPanel = nullptr;
    // The context menus of the track and of its header (the track kind's
    // constructor names its own).
    TPopupMenuKind PopupMenuKind = pmkCustomSpur;
    TPopupMenuKind HeaderPopupMenuKind = pmkHeaderPanel_CustomSpur;
    // A right click without a drag: the menu of the current command when it
    // belongs to this track and lies under the mouse (it is selected then),
    // else the track's menu.
    void OpenContextMenu(const QPoint& GlobalPos);
    QPushButton* AddressField = nullptr;
    QPushButton* TrackNameField = nullptr;

    // --- positions and pixels (the control's mapping) ---
    int64_t PixelToPosition(int Pixel, bool UseLastPaintValues) override;
    int PositionToPixel(int64_t _Position, bool UseLastPaintValues) override;
    int PositionToPixel(double _Position, bool UseLastPaintValues) override;
    bool BehaltePositionImFenster(int64_t Pos, bool SetMausPos, bool AdjustProjectLength) override;
    float SamplesPerPixel() const;
    float PixelsPerSample() const;

    // --- address, index, selection, height ---
    int Address() const { return FAddress; }
    // Clamped to MinAddress..MaxAddress.
    virtual void SetAddress(int Value);
    int TrackIndex() const { return FTrackIndex; }
    void SetTrackIndex(int Value) { FTrackIndex = Value; }
    // The track panel's number; -2 without a track panel.
    int TrackNr() const;
    void SetTrackNr(int Value);
    virtual bool GetTrackSelected() { return FTrackSelected; }
    virtual void SetTrackSelected(bool Value);
    bool TrackSelected() { return GetTrackSelected(); }
    void Swap_TrackSelect() { SetTrackSelected(!GetTrackSelected()); }
    // The track's own flag (GetTrackSelected may take its device's first).
    bool StoredTrackSelected() const { return FTrackSelected; }
    // Sets the selection to its opposite and back, so that the track's
    // device takes the track's selection again.
    void ReapplyTrackSelection() {
        const bool Selected = FTrackSelected;
        SetTrackSelected(!Selected);
        SetTrackSelected(Selected);
    }
    virtual void Enable_Track(bool /*Value*/) {}
    virtual bool GetTrackEnabled() { return true; }
    int SpurHeight() const { return height(); }
    void SetSpurHeight(int Value);
    virtual int PredefinedTrackHeight(TPredefinedTrackHeight Value) const;
    virtual QString SpurTypeDescription() const { return QStringLiteral("Custom"); }

    // --- project file (IProjektSpurControl) ---
    QString SpurClassName() const override { return SpurControlClass().ClassName(); }
    void WriteData(TSectionItemDatei& File, const QString& Section) override;
    void LoadData(TSectionItemDatei& File, const QString& Section) override;
    // The idle cursor follows the edit mode: the modes up to paste show
    // their table cursor, the insert modes the not-allowed cursor.
    void SpurBearbeitungsModusChanged() override;

    // --- command lists ---
    virtual int UsedCommandListCount() { return 0; }
    virtual TCommandList* UsedCommandList(int /*Index*/, int /*AAddress*/) { return nullptr; }
    // The list of that command class and address, when the class is shown by
    // this kind of track (not created).
    TCommandList* UsedCommandList(const TCustomCommandClass& CommandType, int AAddress);
    // The project's list; null without a manager or for a negative address.
    TCommandList* GetCommandList(const TCustomCommandClass& CommandClass, int AAddress, bool Create);
    TCommandListmanager* CommandListManager() const;

    // --- painting ---
    virtual void PaintTrackBackground(QPainter& Graphics, int X1, int X2, TBackgroundType Type, int Mode);
    void PaintTrackBackgroundImages(QPainter& Graphics, int Left, int Right, int Top, int Bottom, const QImage* Body,
                                    const QImage* TopImage, const QImage* BottomImage, int TopHeight, int BottomHeight);
    // The track's contents (base: nothing); called under shared command access.
    virtual void PaintContents(QPainter& Graphics);
    // The commands of one list that touch FromPos..ToPos, layer by layer.
    void PaintCommandList(TCommandList* List, int64_t FromPos, int64_t ToPos, QPainter& Graphics, bool NegativeLayers);
    virtual TBackgroundType CalcHeaderPanelBackgroundType();
    virtual void HeaderPanelResized() {}
    virtual void DisplaySettings();
    virtual void DisplayStatus();
    // What the track bar's miniature marks for the device of this track (a
    // bar of Width pixels in Color); false: nothing (the base).
    virtual bool TrackBarDeviceMark(QColor& /*Color*/, int& /*Width*/) { return false; }
    QRect SpurClipRect;

    // --- repainting ---
    void Invalidate();
    // Repaints the span between two positions (6 pixels more at each side).
    virtual void NeuZeichnen(int64_t X1, int64_t X2, int Y1 = 0, int Y2 = 0);
    void ForceInvalidateInIdleAction();
    bool IsTrackVisible();
    void NeedsUpdateIsTrackVisible() { FNeedsUpdateIsTrackVisible = true; }
    void ReleaseCachedBackgrounds();
    bool NeedsInvalidateTrack() const { return FNeedsInvalidateTrack; }
    QRect FUpdateRect;
    bool FNeedsInvalidateTrack = false;
    bool NeedsRebuildHeaderPanelBackground = true;
    bool NeedsRebuildTrackBackground = true;

    // --- header ---
    void InputNewAddress();
    virtual void InputNewTrackName() {}
    void CreateTrackNameField();
    QPushButton* GetTrackNameField() const { return TrackNameField; }
    // Header text with outline and shadow (colours clNone = not drawn).
    static void DrawHeaderText(QPainter& Canvas, const QRect& R, int X, int Y, const QString& Text, int FontSize,
                               bool HeaderStyle, int TextColour, int BackColour);
    void HeaderPanel_TextOut(QPainter& Canvas, const QString& Text, bool Downwards);
    void HeaderPanel_TextOutLines(QPainter& Canvas, const QStringList& Lines, bool Downwards);
    int HeaderPanel_TextY = 0;
    bool RedrawHeaderPanel = false;

    // How often the track painted (for tests of what a change repaints).
    int PaintCount() const { return FPaintCount; }

    // --- mouse editing (CustomSpurControl_Mouse.cpp) ---
    // The multitrack control's mouse-edit mode and its Quick-Edit hold.
    TMehrSpurmodus GetMehrSpurModus() override;
    void SetMehrSpurModus(TMehrSpurmodus Value) override;
    bool GetMehrSpurModusOnHold() override;
    bool CalcDeltaX(TCustomCommand* ACommand, int64_t BasePos, int64_t& ADeltaX, int64_t NewBasePos,
                    bool SnapExcludeACommand, bool SnapExcludeSelected, bool SnapExcludeCommandsInProgress) override;
    void SetMausPosXToBasePos(int64_t BasePos, bool UseLastPaintValues) override;
    // The cursor the track shows (a cursor number, see TrackCursor).
    void SetDefaultCursor(int Value) override;
    int DefaultCursor() const { return FDefaultCursor; }
    int ClientHeight() override { return height(); }
    // Puts the pointer on a client point; the drag goes on from there.
    void SetMausPos(const QPoint& P);
    // What a press (or hover) here means; sets the mode when a button is down.
    virtual TMehrSpurmodus CalcMehrSpurModus();
    // Whether the release of a click here ends the one-shot edit mode Mode
    // (true); a track kind that ends its own modes answers false.
    virtual bool EditModeUsedUpByClick(TSBMModus /*Mode*/) { return true; }
    // Carries out the locator, area and rectangle modes; true when handled.
    virtual bool MehrSpurModusVerarbeitung();
    bool ActualCommandMehrSpurModusVerarbeitung();
    void ProcessMehrSpurModus();
    // The current command's edit under the pointer (msmIdle: none).
    TMehrSpurmodus CalcActualCommandMehrSpurModus();
    TCustomCommand* FindCommandAtPos(TCommandList* List, const QPoint& Point, int DistancePixel);
    TCustomCommand* CommandAtMausPos();
    // The hint line says why an edit was refused: the project is locked.
    static const QString EditingLockedHint;
    void ShowEditingLockedHint();
    // Selects (never deselects) the commands that lie wholly inside the
    // rectangle's positions and rows.
    void Select_CommandsOfTypeInRect(TCommandList* List, const QRect& R);
    void Select_AllCommandsInRect(const QRect& R);
    // The cached flags; Update works them out again from the used lists.
    bool ContainsSelectedCommands(bool Update);
    bool ContainsASCs(bool Update);
    // Repaints from the smaller start to the larger end of two spans.
    void NeuZeichnen_Regionen(int64_t Pos1, int64_t Dauer1, int64_t Pos2, int64_t Dauer2);
    // Ends a running drag or hold and puts the commands back where they were
    // at the press; false when nothing was running.
    bool CancelMouseEdit();
    // Ends the running mouse edit: the mode becomes idle and an edit of
    // commands becomes one undo step (Cancel: the commands go back first).
    void FinishCommandEdit(bool Cancel);
    QString TheHint;
    QPoint MausPosDown;
    int MausKeysOld = 0;
    int64_t TimeMouseButtonDown = 0;
    int64_t DontProcessMouseMoveMessagesUntilTimeMS = 0;
    int64_t NextPossibleModeResetTime = 0;
    bool XAutoScrolling = false;
    bool CalcDeltaX_DoReset = false;
    int CalcDeltaX_BasePixel = 0;
    int64_t CalcDeltaX_CurrentAnkerPos = 0;

    // --- drag and drop onto the track (MehrSpur_Drop.cpp) ---
    enum TTrackDragState { tdsDragEnter, tdsDragMove, tdsDragLeave };
    // Every drag funnels into these: the guarded handlers check the editor,
    // the playback section and the drag state, then call the virtual events
    // with the dragged file names. GlobalPos (leave): where the pointer went.
    bool GuardedDragOver(const QPoint& Pos, TTrackDragState State, const QPoint& GlobalPos = QPoint(-1, -1));
    void GuardedDragDrop(const QPoint& Pos);
    // Base: project files are accepted (a drop opens them), macro files are
    // inserted at the pointer while dragged and kept by the drop.
    virtual bool DragOverEvent(const QPoint& Pos, TTrackDragState State);
    virtual void DragDropEvent(const QPoint& Pos);
    // A drag this track starts itself: a track kind calls GuardedStartDrag
    // before it runs its QDrag and GuardedEndDrag when that returns. Both
    // run the events under the exclusive playback section, and nothing while
    // a command editor is open; the end clears the manager's drag flags.
    // True when the event ran.
    bool GuardedStartDrag();
    bool GuardedEndDrag();
    virtual void StartDragEvent() {}
    virtual void EndDragEvent() {}
    // The local file names of a drag (links resolved to their targets), else
    // the lines of its text.
    static QStringList DropFileNames(const QMimeData* Data);
    // How long a drop waits for the playback section (ms).
    static std::atomic<int> DropPlaybackSectionTimeOutMS;
    QStringList FDropFiles;
    QPoint MausPosDrag;

protected:
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dragLeaveEvent(QDragLeaveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    Qt::KeyboardModifiers DragOverMerker_grfKeyState;
    QPoint DragOverMerker_Pos{-1, -1};
    bool DragOverMerker_Result = false;
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void PaintGridLines(QPainter& Graphics);
    void PaintScalerAreas(QPainter& Graphics);
    void ReleaseStep(bool Finish);
    void TakeMouseState(const QPoint& Pos, Qt::MouseButtons Buttons, Qt::KeyboardModifiers Modifiers);
    // Paste mode: the clipboard's commands are inserted at the pointer and
    // the press goes on as a move of them.
    TMehrSpurmodus PasteClipboardAtMausPos();
    int FDefaultCursor = 0;
    bool ProcessVerarbeitung_Rekursion = false;
    bool MehrSpurModusRekursion = false;
    bool CanDeselectActualCommandByLeftClick = false;
    // The before-step of the running command edit was taken, and the
    // fingerprint of the commands' places then.
    bool FEditUndoTaken = false;
    bool FContainsSelectedCommands = false;
    bool FContainsASCs = false;
    uint64_t FEditFingerprint = 0;

    TMehrSpurControl* FMSControl = nullptr;
    TSpurPanel* FSpurPanel = nullptr;
    int FAddress = 0;
    int FTrackIndex = 0;
    bool FTrackSelected = false;
    bool FIsTrackVisible = true;
    bool FNeedsUpdateIsTrackVisible = true;
    bool PaintRekursion = false;
    std::array<QImage, BackgroundTypeCount> FCachedBackground;
    std::array<int, BackgroundTypeCount> FCachedBackroundHeight{};
    int FPaintCount = 0;
};

// --- header, track panel, container ---------------------------------------------

// The header at the left of a track: paints its background from a cache and
// lets the operator reorder tracks (drag with Ctrl) or extend the selection
// (drag without Ctrl).
class THeaderPanel : public QWidget {
public:
    // AOwner: the track control.
    THeaderPanel(QObject* AOwner, QWidget* Parent);
    ~THeaderPanel() override;

    TCustomSpurControl* SpurControl() const { return FSpurControl; }
    // The first header among Control and its parents; null for none.
    static THeaderPanel* GetHeaderPanelOfControl(QObject* AObject);
    THeaderPanelAktion HeaderPanelAktion() const;
    void SetHeaderPanelAktion(THeaderPanelAktion Value);

    // The drag: started on this header, then hovering over Target.
    void StartDragEvent(Qt::KeyboardModifiers Modifiers);
    // Over this header (Pos in its track panel's client coordinates): the
    // drag from Source moves or selects tracks; false when not accepted.
    bool DragOverEvent(THeaderPanel* Source, const QPoint& Pos);
    // The drag's cursor: 104 move, 103 select, else no-drop (-1).
    static int GetDragCursor(THeaderPanelAktion Aktion);

    std::function<void(THeaderPanel* Sender, QPainter& Graphics)> OnPaintHeaderPanel;
    std::function<void(THeaderPanel* Sender, QPainter& Graphics)> OnPaintHeaderPanelBackground;
    int BackgroundBuilds() const { return FBackgroundBuilds; }

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    // Opens the header menu of the track.
    void contextMenuEvent(QContextMenuEvent* Event) override;

private:
    TCustomSpurControl* FSpurControl = nullptr;
    QImage FCachedBackground;
    int FCachedBackroundWidth = 0;
    int FCachedBackroundHeight = 0;
    TBackgroundType FCachedBackgroundType = bktNormal;
    int FBackgroundBuilds = 0;
    bool FDragging = false;
};

// The splitter right of a header that sets the width of all headers.
class THeaderWidthSplitter : public QWidget {
public:
    explicit THeaderWidthSplitter(TSpurPanel* Owner);

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;

private:
    TSpurPanel* FPanel;
};

// One track: the track control, the header-width splitter and the height
// sizer along the bottom edge.
class TSpurPanel : public QWidget {
public:
    static constexpr int MinHeight = 18;
    static constexpr int SizerHeight = 2;

    // AOwner must be the track container.
    explicit TSpurPanel(TMehrSpurPanel* AOwner);
    ~TSpurPanel() override;

    TMehrSpurControl* MSControl() const { return FMSControl; }
    TCustomSpurControl* SpurControl() const { return FSpurControl; }
    // Frees the previous track.
    void SetSpurControl(TCustomSpurControl* Value);
    TCustomSpurControl* CreateSpur(const TCustomSpurControlClass* SpurTyp);
    THeaderWidthSplitter* HeaderPanelWidthSplitter = nullptr;
    THeightSizer* HeaderPanelHeightSplitter = nullptr;

    void SetHeightOfSelectedTracks(int Wert);
    void SetPredefinedTrackHeight(TPredefinedTrackHeight Wert, bool AllSelected);
    // Sender: the height sizer when the operator dragged the bottom edge.
    void EvResize(QObject* Sender);
    // A height of at least MinHeight (the sizer's and the track's share).
    void SetPanelHeight(int Value, QObject* Sender = nullptr);

    int TrackNr() const;
    void SetTrackNr(int Value);
    // Places header, splitter, track and sizer.
    void LayoutChildren();

private:
    TMehrSpurControl* FMSControl = nullptr;
    TCustomSpurControl* FSpurControl = nullptr;
};

// The track container: taller than the visible area, scrolled vertically by
// moving its top (0 or negative).
class TMehrSpurPanel : public QWidget {
public:
    static constexpr int MaxHeight = 32767;

    explicit TMehrSpurPanel(TMehrSpurControl* AOwner);
    ~TMehrSpurPanel() override;

    TMehrSpurControl* MSControl() const { return FMSControl; }
    void EvResize();
    void DoSetze_Top(int Wert) { Setze_Top(Wert, false); }
    void Setze_Top(int Wert, bool OnlyIfNotVisible);
    // The track bar's handler: while no project is loading the track
    // heights are fitted to the new height.
    void Setze_Height(int Wert);
    void Setze_Height(int Wert, bool FitAllTracksHeightToPanel, bool FitPanelHeightToAllTracksHeight);
    void Zoom(double Faktor);
    // Forces the next layout.
    void ClearMerker() { Merker_Height = -1; }

private:
    TMehrSpurControl* FMSControl = nullptr;
    int Merker_Height = -1;
    int Merker_Top = 0;
};

// --- the track finder ------------------------------------------------------------

// One search over the tracks of a multitrack control.
struct TFindTrackData {
    bool FoundAtLeastOneTrack = false;
    bool FoundAnotherTrack = false;
    bool OnlySelected = false;
    bool OnlyUnselected = false;
    bool IncludeBaseTrack = false;
    bool FindNearestFirst = false;
    bool NoMoreTracks = false;
    TCustomSpurControl* BaseTrack = nullptr;
    TCustomSpurControl* ActualTrack = nullptr;
    int32_t Delta = 0;
    int32_t SpurNr = 0;
    int32_t LastFoundSpurNr = 0;
    const TCustomSpurControlClass* TrackType = nullptr;
    // Keys of the tracks returned: the decimal address and the class name.
    std::unique_ptr<std::set<QString>> AddressesFound;
};

// --- the multitrack control ---------------------------------------------------------

// What mouse editing asks of a multitrack control (its mode and hold, the
// undo memo of the edited command, its tracks), answered from the control's
// own members (MehrSpur_InProgress.cpp).
class TMehrSpurControlInProgressOf final : public TMehrSpurControlInProgress {
public:
    explicit TMehrSpurControlInProgressOf(TMehrSpurControl& Control) : FControl(Control) {}

    TMehrSpurmodus MehrSpurModus() override;
    bool MehrSpurModusOnHold() override;
    void SetMerkeUndoVersion(bool Value, bool IfMerkeThenSetSelectedCommandWasEdited) override;
    bool SelectedCommandWasEdited() override;
    void ResetSelectedCommandWasEdited() override;
    TBaseCustomSpurControl* ActualSpurControl() override;
    // Only registered track classes have tracks.
    TBaseCustomSpurControl* TrackOfClassAndAddress(const TClassRef& SpurClass, int Address,
                                                   bool CreateIfNotExist) override;
    int AddTrack(int Nr, const TClassRef& SpurControlClass, bool ScrollIn, bool EnableTrack) override;
    bool Visible() override;
    void SetVisible(bool Value) override;
    void RelayoutTracks() override;

private:
    TMehrSpurControl& FControl;
};

class TMehrSpurControl : public QWidget,
                         public IProjektMehrSpurControl,
                         public IMehrSpurControl,
                         public TMehrSpurControlSelection,
                         public TMehrSpurControlSnapping,
                         private IEditModeOwner {
public:
    // AOwner: the tab page (parent of the control, its time ruler and its
    // track bar). Without one the control has no parent.
    explicit TMehrSpurControl(QWidget* AOwner);
    ~TMehrSpurControl() override;

    // The project shown; owned from here on (freed with the control).
    void SetMehrSpurProjekt(std::unique_ptr<TMehrSpurProjekt> Projekt);
    TMehrSpurProjekt* MehrSpurProjektPtr() const { return FMehrSpurProjekt.get(); }
    // Drag and drop (MehrSpur_Drop.cpp): the macro file dragged as commands
    // (empty: none), the track the drag is over, the armed auto-scroll and
    // the command a track kind inserted for the drag.
    QString Actual_DragDropFileName() const { return FActual_DragDropFileName; }
    QString FActual_DragDropFileName;
    TCustomSpurControl* Actual_DragDropSpur = nullptr;
    bool FDragOverMouseAutoScrollActivated = false;
    TCustomCommand* DragDrop_Insert_Command() const { return FDragDrop_Insert_Command; }
    void SetDragDrop_Insert_Command(TCustomCommand* Value);
    TCustomCommand* FDragDrop_Insert_Command = nullptr;

    // --- children ---
    TMehrSpurPanel* MehrSpurPanel() const { return FMehrSpurPanel; }
    TScrollZoomBereichBar* ScrollBar() const { return FScrollBar; }
    void SetScrollBar(TScrollZoomBereichBar* Value);
    TVerticalWindowBar* VTrackBar() const { return FVTrackBar; }
    QWidget* ScrollBarPanel() const { return FScrollBarPanel; }
    QWidget* ScrollBarLeftBumper() const { return FScrollBarLeftBumper; }
    TVolumeRegler* MainVolumeRegler() const { return FMainVolumeRegler; }
    // The level meters of the waveplayers' outputs below the main volume
    // (null while the audio engine offers none).
    QWidget* MainWaveAussteuerung() const { return FMainWaveAussteuerung; }
    // The wave mixer's main volume changed elsewhere: the slider follows.
    void MainVolumeChanged_Notification();
    // The user moved the slider: the wave mixer and the settings follow.
    void MainVolumeReglerChanger_Notification(QObject* Sender, bool ValueChangedByMouse);
    // Places the time ruler, the control and the track bar in the owner.
    void LayoutInOwner();

    // --- tracks ---
    int TrackCount() const { return int(FSpurPanelsList.size()); }
    TCustomSpurControl* GetTrackCtrl(int Index) const;
    TSpurPanel* GetTrackPanel(int Index) const;
    TCustomSpurControl* GetSelectedTrack(int Index);
    int SelectedTrackCount();
    int IndexOfTrack(const TSpurPanel* ATrack) const;
    TCustomSpurControl* AddTrack(int Nr, const TCustomSpurControlClass* SpurControlClass, bool ScrollIn,
                                 bool EnableTrack);
    TCustomSpurControl* AddTrack(int Nr, const QString& SpurControlClassName, bool ScrollIn, bool EnableTrack);
    TCustomSpurControl* CreateAndAddTrack(int Nr, const QString& SpurControlClassName, const QString& SectionStr,
                                          TSectionItemDatei& ZielDatei, bool ScrollIn, bool EnableTrack);
    bool RemoveTrack(int Nr);
    TCustomSpurControl* TrackOfClassAndAddress(const TCustomSpurControlClass* SpurClass, int Address,
                                               bool CreateIfNotExist);
    TSpurPanel* TrackPanelOfClassAndAddress(const TCustomSpurControlClass* SpurClass, int Address);
    bool NoOtherTrackTypeBetween(int TrackIndex1, int TrackIndex2, const TCustomSpurControlClass* SpurClass,
                                 bool TrueExact_FalseInherited);
    void TrackSelectionChanged(bool Selected);
    // Every track applies its selection to its device again (the devices are
    // shared by the open projects), then the object that was selected in the
    // output when this control was left is selected again.
    void UpdateSelectedTracksToDevices();
    void FitTracksToHeight();
    int FitTracksToHeight_NextTrackNr = 0;
    THeaderPanelAktion HeaderPanelAktion = HPA_Idle;
    int LastSelectedSpurIndex = -1;

    int HeaderPanelWidth() override { return FHeaderPanelWidth; }
    // Limited to 180..400.
    void SetHeaderPanelWidth(int Value) override;
    // The width right of the header where a track's time axis starts.
    int TrackAreaLeft() const { return FHeaderPanelWidth + 3; }

    // --- view (zoom, scroll, locator) ---
    int64_t MinPosition() const { return FMinPosition; }
    int64_t MaxPosition() const { return FMaxPosition; }
    int64_t Position() const { return FPosition; }
    int64_t Bereich() const { return FBereich; }
    int64_t Locator() override { return FLocator; }
    int64_t OldLocator() const { return FOldLocator; }
    int64_t AreaStart() override { return FAreaStart; }
    int64_t AreaStop() override { return FAreaStop; }
    void SetMinPosition(int64_t Value);
    void SetMaxPosition(int64_t Value);
    void SetPosition(int64_t Value);
    void SetBereich(int64_t Value);
    void SetLocator(int64_t Value);
    void SetAreaStart(int64_t Value) override;
    void SetAreaStop(int64_t Value) override;
    float ScrollFaktor() const { return FScrollFaktor; }
    // Limited to 0..0.4.
    void SetScrollFaktor(float Value);
    float SamplesPerPixel();
    float PixelsPerSample();
    int64_t PixelToPosition(int Pixel, bool UseLastPaintValues);
    int PositionToPixel(int64_t _Position, bool UseLastPaintValues, bool KeepLimits);
    int OwnPositionToPixelFunctionForScrollBar(int64_t _Position) { return PositionToPixel(_Position, true, true); }
    void CalcSamplesPerPixel() override;
    void UpdatePlayPositionGraphics();
    // The view values of the last paint.
    int64_t LastScroll_Position = 0;
    int64_t Scroll_LastCall_Bereich = 0;
    int64_t Scroll_LastCall_Position = 0;
    double ScrollPixelsExact = 0;
    double ScrollPixelsExactError = 0;
    double Scroll_PositionExactError = 0;
    // Pixels per idle pass while the operator speed-scrolls, and a one-off
    // scroll request; both carried out by the next idle pass.
    bool FSpeedScrollPixelsActive = false;
    QPointF FSpeedScrollPixelsInIdleActionF;
    QPoint FSpeedScrollPixelsInIdleAction;
    QPoint FScrollPixelsInIdleAction;
    // The mouse-edit mode (msmIdle while no edit runs).
    TMehrSpurmodus FMehrSpurModus = msmIdle;
    TMehrSpurmodus MehrSpurModus() const { return FMehrSpurModus; }
    // Undo steps are taken around every edit of the selected command: one
    // named after the kind of edit when an edit that changed it ends.
    void SetMehrSpurModus(TMehrSpurmodus Value);
    TMehrSpurmodus LastMehrSpurModus() const { return FLastMehrSpurModus; }
    int64_t LastTimeChangedMehrSpurModus() const { return FLastTimeChangedMehrSpurModus; }
    // The undo memo of the selected command.
    void SetUndoMerkerSelectedCommand_WasEdited(bool DoUndoMerken);
    void SetMerkeUndoVersion(bool Value, bool IfMerkeThenSetSelectedCommandWasEdited);
    bool MerkeUndoVersion() const { return FMerkeUndoVersion; }
    void ResetUndoMerkerSelectedCommand(bool SetUndMerkerSelectedCommandToNil);
    // The Quick-Edit hold: neither mode changes while it is set.
    bool FMehrSpurModusOnHold = false;
    bool MoveLocatorCheckForFreezeScreen = false;

    // --- zoom-bar handlers ---
    void SBC_BereichMinMax(QObject* Sender, int64_t FromVal, int64_t ToVal);
    void SBC_Area(QObject* Sender, int64_t FromVal, int64_t ToVal);
    void SBC_Locator(QObject* Sender, int64_t FromVal, int64_t ToVal);
    void SBC_Position(QObject* Sender, int64_t FromVal, int64_t ToVal);

    // --- events ---
    std::function<void(QObject*)> OnPositionChanged;
    std::function<void(QObject*)> OnBereichChanged;
    std::function<void(QObject*)> OnLocatorChanged;
    std::function<void(QObject*)> OnAreaStartChanged;
    std::function<void(QObject*)> OnAreaStopChanged;
    std::function<void(QObject*)> OnTempAreaStartChanged;
    std::function<void(QObject*)> OnTempAreaStopChanged;
    std::function<void(QObject*)> OnMausChangedLocator;
    void SetOnMausChangedLocator(std::function<void(QObject*)> Handler);

    // --- overlays ---
    // Places the marker windows (action 0: follow the view).
    void UpdateNoInputsWindows(int Action);
    void NeedsUpdateNoInputsWindows() { FNeedsUpdateNoInputsWindows = true; }
    bool UpdateNoInputsWindowEnabled() const { return FUpdateNoInputsWindow_Enabled.load() == 0; }
    // The zoom bar's marks of the selected commands and the commands in
    // progress over the whole project (its upper row).
    void PaintZoomBarMarks(TScrollZoomBereichBar* Bar);
    // What PaintZoomBarMarks draws, as numbers (the columns and pixels of
    // the marked areas' ends); false while the command lists are busy.
    bool ZoomBarMarkPixels(TScrollZoomBereichBar* Bar, std::vector<int64_t>& Pixels);
    // One flag per bar column (columns from 10000 on are not marked).
    static constexpr int ZoomBarColumns = 10000;
    using TZoomBarColumns = std::array<uint8_t, ZoomBarColumns>;
    // Marks the columns of MinPos..MaxPos, the project 0..ProjectMax mapped
    // onto Width columns; false when nothing was marked.
    static bool MarkZoomBarColumns(TZoomBarColumns& Columns, int64_t MinPos, int64_t MaxPos, int64_t ProjectMax,
                                   int Width);
    // The track bar's miniature of all tracks (selection, commands in
    // progress, selected commands, device marks) and its hint: the header
    // hint of the track at that height.
    void PaintTrackBarMiniature(TVerticalWindowBar* Bar);
    QString TrackBarHint(TVerticalWindowBar* Bar, int YPos);
    // The user-marker and mouse-marker lines follow their positions; the
    // mouse is taken in the control's coordinates.
    void UpdateMarkerLines();
    void UpdateMarkerLines(const QPoint& MouseInControl, Qt::MouseButtons Buttons);
    bool MouseMarkerNoInputsWindowVisible() const { return FMouseWindow.Window_Visible; }
    // The three marker datasets of this control (IDs -1, -2, -3).
    TMouseIgnoringWindowDataset& LocatorWindow() { return FLocatorWindow; }
    TMouseIgnoringWindowDataset& MouseWindow() { return FMouseWindow; }
    TMouseIgnoringWindowDataset& UserMarkerWindowDataset() { return FUserMarkerWindow; }
    std::atomic<int> FUpdateNoInputsWindow_Enabled{0};
    bool FNeedsUpdateWindow = false;
    bool FForceInvalidateInIdleAction = false;

    // --- track finder ---
    bool FindTrackAtMouse(TCustomSpurControl*& Track);
    bool FindTrackAtPoint(TCustomSpurControl*& Track, const QPoint& ScreenPoint);
    bool FindFirstTrack(TCustomSpurControl* BaseTrack, const TCustomSpurControlClass* TrackClass, TFindTrackData& Data,
                        bool IncludeBaseTrack, bool OnlySelected, bool FindNearestFirst, bool OnlyUnselected);
    bool FindNextTrack(TFindTrackData& Data, bool Restart);
    void FindTrackClose(TFindTrackData& Data);

    // --- edit mode ---
    TSBMModus SpurBearbeitungsModus() const { return FEditMode.SpurBearbeitungsModus(); }
    // Master-clock ms of the last request to change the edit mode.
    int64_t SpurBearbeitungsModus_LastChangedTime() const { return FEditMode.LastChangedTime(); }
    bool SBM_Locked_PlaybackMode() const { return FEditMode.SBM_Locked_PlaybackMode(); }
    // The mode actions' way in: the lock rules of TEditModeState apply.
    void SetSpurBearbeitungsModus(TSBMModus Value) { FEditMode.SetSpurBearbeitungsModus(Value); }
    std::function<void(QObject*)> OnSpurBearbeitungsModusChanged;

    // --- TBaseCustomMehrSpurControl ---
    TMehrSpurControlSnapping* SnappingControl() override { return this; }
    TMehrSpurControlInProgress* InProgressControl() override { return &FInProgress; }
    bool UndoMerkerSelectedCommand_WasEdited() const { return FUndoMerkerSelectedCommand_WasEdited; }
    // What the command-list manager's selection operations (select, delete,
    // cut, paste) ask of the control.
    TMehrSpurControlSelection* SelectionControl() override { return this; }
    int64_t MaxPosition() override { return FMaxPosition; }
    void SetMehrSpurModusOnHold(bool Value) override;
    void SetActualSpurControlOfClassAndAddress(const TClassRef& SpurClass, int Address) override;
    bool SpurBearbeitungsModusLocked() override { return SBM_Locked_PlaybackMode(); }
    QString Actual_DragDropFileName() override { return FActual_DragDropFileName; }
    bool UserMarkerAtMouse(int64_t& Position) override;
    void SetPositionBereich(int64_t APosition, int64_t ABereich) override;
    void ZoomToPositionBereich(int64_t APosition, int64_t ABereich) override;
    void UpdateTracks() override;
    void Invalidate_Tracks(bool RecalcVisibility, bool ForceRebuildBackground, const QRect* UpdateRect,
                           bool DirectUpdate) override;
    // Has the tracks and their headers drawn whole at their next paint (a
    // project just opened): what was asked of the tracks' paints before is in
    // that paint and is not asked again behind it (the marks of selected
    // commands and commands in progress, the scroll and zoom since the last
    // paint).
    void Invalidate_TracksWhole();
    void Invalidate_TracksOfClass(const TClassRef& SpurClass) override;
    void Invalidate_TracksOfClassAndAddress(const TClassRef& SpurClass, int Address) override;
    void Invalidate_HeaderPanelsOfClassAndAddress(const TClassRef& SpurClass, int Address) override;
    void InvalidateArea_TracksOfClassAndAddress(int64_t X1, int64_t X2, const TClassRef* SpurClass, int Address,
                                                const TCustomCommandClass* CommandClass) override;
    void ForceInvalidateInIdleAction_TracksOfClassAndAddress(const TClassRef& SpurClass, int Address) override;
    bool BehalteMausImFenster(bool ChangeCursorPos, TBaseCustomSpurControl* SpurControl) override;
    bool BehaltePositionImFenster(int64_t CheckPosition, bool ChangeCursorPos,
                                  TBaseCustomSpurControl* SpurControl) override;
    bool BehalteMausYImFenster(int NewXPos, bool ChangeCursorPos) override;
    void CheckTrackList(bool ReSort) override;
    void ScrollVertical(int Delta) override;
    void ScrollInViewTrackNr(int Nr) override;
    void ScrollInViewTrackOfClassAndAddress(const TClassRef& SpurClass, int Address) override;
    void FitTracksToHeight(QObject*) override { FitTracksToHeight(); }
    int NumberOfTrackAtYPos(int YPos) override;
    int AddressOfTrackAtMausPos(const TClassRef& ASpurClass, int Default) override;
    bool ExistsTrackOfClassAndAddress(const TClassRef& ASpurClass, int AAddress) override;
    bool ExistsSelectedTrackOfClassAndAddress(const TClassRef& ASpurClass, int AAddress) override;
    bool ExistsAnySelectedTrack() override { return FTracksSelectedCount > 0; }
    // The rubber band: 0 removes it, 1 shows or moves it, 2 as 1 but first
    // takes its right edge from the mouse (only while it exists).
    void PaintSelectRect(int _PaintAction) override;
    // Selects the commands inside the rubber band (adding to the selection
    // while Ctrl is held) and removes it.
    void SelectCommandsInSelectRect() override;
    void SelectCommandsInSelectRect(bool AddToSelection);
    TSelectedRectWindow* SelectRectWindow() const { return FSelectRectWindow; }
    // The rubber band in track-container coordinates (x: anchor and mouse)
    // and the positions of its two horizontal edges.
    QRect SelectRect;
    int64_t SelectPositionLeft = 0;
    int64_t SelectPositionRight = 0;
    bool SelectPositionLeft_BelowHeaderPanel = false;
    void IdleAction(QObject* Sender, int64_t IdleTime) override;
    // The visible tracks show their status at the locator (the idle pass's
    // step; an open runs it before the tracks are first drawn).
    void DisplayTracksStatus();
    void TracksDisplaySettings(QObject* Sender) override;
    void ContainsSelectedCommandsUpdate() override;
    void ContainsSelectedCommandsNeedsUpdate() override;
    void ContainsASCsUpdate() override;
    void ContainsASCsNeedsUpdate() override;

    // --- IProjektMehrSpurControl ---
    IProjektSettingsObject* ProjektSettingsObject() override { return FProjektSettings.get(); }
    int GetTrackCount() override { return TrackCount(); }
    IProjektSpurControl* GetTrack(int Index) override { return GetTrackCtrl(Index); }
    IProjektSpurControl* CreateAndAddTrack(const QString& SpurClassName) override;
    void AddTrack(const QString& SpurClassName, int Address) override;
    void SetVisible(bool Value) override { QWidget::setVisible(Value); }
    void RelayoutTracks() override;
    void ResetScrollRange(int64_t Length) override;
    void AdjustScrollBar() override;
    void CopyFromGMM() override;
    // Every subtrack track lays its rows out again (CustomSubTracks_SpurControl.cpp).
    void RecalcSubTrackSettings() override;
    void SetSpurBearbeitungsModus_Locked() override { FEditMode.SetLockedWithoutQuery(); }
    bool SpurBearbeitungsModus_Locked() override { return SBM_Locked_PlaybackMode(); }

    // --- IMehrSpurControl (the transport's view of the active tab) ---
    TMehrSpurProjekt* MehrSpurProjekt() override { return FMehrSpurProjekt.get(); }
    TCustomProjektSettingsClass* ProjektSettings() override { return FProjektSettings.get(); }
    void ReapplySpurBearbeitungsModus() override { SetSpurBearbeitungsModus(SpurBearbeitungsModus()); }
    void SetMerker_Actually_Selected_ObjectDevice(IRenderDevice* Device) override {
        Merker_Actually_Selected_ObjectDevice = Device;
    }

    // --- TMehrSpurControlSnapping ---
    int64_t UserMarkerPosition() override { return FUserMarkerWindow.ShowPosition; }
    bool UserMarkerVisible() override { return FUserMarkerWindow.Window_Visible; }
    int ActualSpurControlIndex() override { return ActualSpurControl ? ActualSpurControl->TrackIndex() : -1; }
    int UsedCommandListCount(int TrackIndex) override;
    TCommandList* UsedCommandList(int TrackIndex, int Index) override;

    TCustomSpurControl* MausSpurControl = nullptr;
    TCustomSpurControl* ActualSpurControl = nullptr;
    // The track whose context menu was opened last.
    QPointer<TCustomSpurControl> PopupSpur;
    IRenderDevice* Merker_Actually_Selected_ObjectDevice = nullptr;
    bool IsWithinConstructor() const { return FIsWithinConstructor; }
    // The command lists may be read now (no exclusive edit is running).
    bool CommandListsAccessible() const;

protected:
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

public:
    // The resize handler: the container follows the tracks' heights.
    void EvResize();

private:
    void UpdateZoomBarGeometry();
    // IEditModeOwner: what a mode change asks of the control and tells it.
    TMehrSpurProjekt* EditModeProjekt() override;
    bool EditModeQuickEditHoldActive() override;
    bool EditModeTakeSelectedWaveReferenceAsActual() override;
    void EditModeUnSelectAll() override;
    void EditModeClearActualCommand() override;
    void EditModeTellTracks() override;
    void EditModeInvalidateTrackBar() override;
    void EditModeChanged() override;
    void Paint_ScrollTrack();
    // The view as it stands is the one the tracks were painted with.
    void TakeScrollViewAsPainted();
    void FollowLocator();
    void SpeedScrollStep();
    void ScrollStepInIdleAction();
    void Log(const QString& Text, bool AddToLog) const;

    // Before the project: commands reach it while the project is freed.
    TMehrSpurControlInProgressOf FInProgress{*this};
    std::unique_ptr<TMehrSpurProjekt> FMehrSpurProjekt;
    std::unique_ptr<TProjektSettingsClass> FProjektSettings;
    std::vector<TSpurPanel*> FSpurPanelsList;
    std::vector<TCustomSpurControl*> SelectedTrackList;
    bool SelectedTrackListNeedsUpdate = true;
    QWidget* FOwner = nullptr;
    TVerticalWindowBar* FVTrackBar = nullptr;
    TMehrSpurPanel* FMehrSpurPanel = nullptr;
    QWidget* FScrollBarPanel = nullptr;
    QWidget* FScrollBarLeftBumper = nullptr;
    TVolumeRegler* FMainVolumeRegler = nullptr;
    QWidget* FMainWaveAussteuerung = nullptr;
    TScrollZoomBereichBar* FScrollBar = nullptr;
    int64_t FMaxPosition = 100;
    int64_t FMinPosition = 0;
    int64_t FPosition = 0;
    int64_t FBereich = 100;
    int64_t FLocator = 0;
    int64_t FOldLocator = 0;
    int64_t FAreaStart = 0;
    int64_t FAreaStop = 0;
    int FSBC_Locator_PixelPos = -1;
    int FSBC_Position_PixelPos = -1;
    bool FNeedsOnLocatorChanged = true;
    bool FNeedsPaintScrolltrack = true;
    bool FNeedsUpdateNoInputsWindows = true;
    float FSamplesPerPixel = 0;
    float FPixelsPerSample = 0;
    bool NeedsCalcSamplesPerPixel = true;
    float FScrollFaktor = 0.1f;
    int FHeaderPanelWidth = 150;
    TEditModeState FEditMode;
    TMehrSpurmodus FLastMehrSpurModus = msmIdle;
    TMehrSpurmodus FLastNonIdleMehrSpurModus = msmIdle;
    int64_t FLastTimeChangedMehrSpurModus = 0;
    TCustomCommand* FUndoMerkerSelectedCommand = nullptr;
    bool FUndoMerkerSelectedCommand_WasEdited = false;
    bool FUndoMerkenAtCalcActualCommandMehrSpurModus = false;
    bool FUndoMerkenAtCalcActualCommandMehrSpurModus_IsBefore = true;
    bool FMerkeUndoVersion = false;
    int64_t UndoMerkerNextIdleMerkenIn = 0;
    TSelectedRectWindow* FSelectRectWindow = nullptr;
    int FTracksSelectedCount = 0;
    bool FIsWithinConstructor = false;
    bool Paint_ScrollTrack_Rekursion = false;
    // Shown and drawing its updates.
    bool Drawn() const;
    bool FContainsSelectedCommandsNeedsUpdate = false;
    bool FContainsASCsNeedsUpdate = false;
    // The tracks are drawn again with the marks: asked while the control
    // was drawn (a hidden control, or one that draws nothing while a
    // project is read, is drawn whole when it is shown or draws again).
    bool FContainsSelectedCommandsTracksNeedUpdate = false;
    bool FContainsASCsTracksNeedUpdate = false;
    int64_t NextIdleTime = 0;
    TMouseIgnoringWindowDataset FLocatorWindow;
    TMouseIgnoringWindowDataset FMouseWindow;
    TMouseIgnoringWindowDataset FUserMarkerWindow;
};
