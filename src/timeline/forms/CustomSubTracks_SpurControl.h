#pragma once
// The base of every track whose height is divided into subtracks, one per
// command class it shows (the control, wave and visual tracks derive from
// it). It keeps the subtrack layout (TSubTrackSettings), saves visibility and
// channel counts per subtrack with the project ("Visible" + i,
// "ChannelCount" + i), paints the subtrack and channel separators and the
// captions and value names in the header, gives header hints, finds commands
// across all its command lists and turns clicks on empty subtrack space into
// new commands (also on every selected track of the same kind at once).
//
// A track kind may reserve subtrack 0 as an overview strip by putting a null
// entry first in its SubTrackOrderList; its classes then occupy subtracks 1
// and up.
//
// Main thread only.

#include "services/MainWindowServices.h"
#include "timeline/CustomSubTrack_Command.h"
#include "timeline/SubTrack_Settings.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QToolButton>

#include <functional>
#include <memory>
#include <vector>

// The header hint right of the info section (the subtrack under the mouse)
// and left of it.
using THeaderPanel_SubtrackArea_GetHintEvent =
    std::function<void(QString& Hint, const TCustomCommandClass* CommandClass, int Address, int SubTrackNr, int X,
                       int Y, Qt::KeyboardModifiers Shift)>;
using THeaderPanel_LeftArea_GetHint =
    std::function<void(QString& Hint, int Address, int X, int Y, Qt::KeyboardModifiers Shift)>;

// The class reference of the subtrack tracks; the base itself makes no
// tracks.
class TCustomSubTracksSpurControlClass : public TCustomSpurControlClass {
public:
    const TClassRef& ClassRef() const override { return TCustomSubTracksSpurControl_ClassRef; }
    TCustomSpurControl* Create(TSpurPanel* /*Owner*/) const override { return nullptr; }
};
const TCustomSubTracksSpurControlClass& CustomSubTracksSpurControlClass();

class TCustomSubTracksSpurControl : public TCustomSpurControl,
                                    public TSubTrackSettingsTrack,
                                    public TBaseCustomSubTracksSpurControl {
public:
    explicit TCustomSubTracksSpurControl(TSpurPanel* Owner);
    ~TCustomSubTracksSpurControl() override;

    const TCustomSpurControlClass& SpurControlClass() const override { return CustomSubTracksSpurControlClass(); }
    TBaseCustomSubTracksSpurControl* SubTracksTrack() override { return this; }

    // The layout, made on first use (after the track kind is constructed);
    // outside a batch its rows follow the track's current height.
    TSubTrackSettings* SubTrackSettings();

    QToolButton* EnabledButton = nullptr;
    int SubTrackInfoSectionXPos = 0;
    int Merker_SubtrackSettings_Height_Total = -1;
    QString HeaderPanelHintText;
    THeaderPanel_SubtrackArea_GetHintEvent OnHeaderPanel_SubtrackArea_GetHint;
    THeaderPanel_LeftArea_GetHint OnHeaderPanel_LeftArea_GetHint;
    // Positions of the paint clip's left and right edge.
    int64_t ClipLeftPos = 0;
    int64_t ClipRightPos = 0;

    // --- the subtrack entries ---
    // One entry per subtrack: a command class, or null for an overview strip.
    std::vector<const TCustomCommandClass*> SubTrackOrderList() override = 0;
    // The classes shown, in subtrack order (base: the non-null entries).
    virtual std::vector<const TCustomCommandClass*> CommandClassList();

    // --- visibility ---
    bool GetSubTrackVisible(int Index);
    // Shown when Value is true or the subtrack is permanently visible.
    void SetSubTrackVisible(int Index, bool Value);
    bool GetSubTrackGroupVisible(int Index);
    // The group here and, when this track is selected, on every other
    // selected track of exactly this class.
    void SetSubTrackGroupVisible(int Index, bool Value);
    void SubtrackArrangement_All(bool FitHeight);
    virtual void SubtrackArrangement_Zuzezuvo(bool FitHeight) { SubtrackArrangement_All(FitHeight); }

    // --- layout ---
    // Nothing when not forced and the height is unchanged; otherwise the rows
    // follow the track (FitSubtracksToTrackHeight) or the track the rows.
    void Calculate_SubTrackSettings(bool UpdateAnyway, bool FitSubtracksToTrackHeight);
    void RecalcLayout();
    virtual void CalcSubTrackInfoSectionXPos();
    void HeaderPanelResized() override;
    int PredefinedTrackHeight(TPredefinedTrackHeight Value) const override;

    // --- project file ---
    void WriteData(TSectionItemDatei& File, const QString& Section) override;
    void LoadData(TSectionItemDatei& File, const QString& Section) override;

    // --- command lists ---
    int UsedCommandListCount() override;
    TCommandList* UsedCommandList(int Index, int AAddress) override;
    using TCustomSpurControl::UsedCommandList;

    // --- painting ---
    void PaintContents(QPainter& Graphics) override;
    void PaintSubTrackLines(QPainter& Graphics, int FromX, int ToX);
    void PaintTrackBackground(QPainter& Graphics, int X1, int X2, TBackgroundType Type, int Mode) override;
    virtual void PaintHeaderPanel(QPainter& Graphics);
    // Limited vertically to the rows of CommandClass (null: the whole height).
    void NeuZeichnen(int64_t X1, int64_t X2, int Y1 = 0, int Y2 = 0) override;
    void NeuZeichnen(int64_t X1, int64_t X2, const TCustomCommandClass* CommandClass);

    // --- header ---
    virtual void SubTrackInfoHint(QObject* Sender, Qt::KeyboardModifiers Shift, int X, int Y);
    virtual void HeaderPanel_MouseDown(QMouseEvent* /*Event*/) {}
    virtual void HeaderPanel_MouseUp(QMouseEvent* /*Event*/) {}
    virtual bool Used_Num_Values_For_SubTrackCommandClass(int& /*Count*/, const TCustomCommandClass* /*Class*/) {
        return false;
    }
    virtual QString Used_Value_Name_For_SubTrackCommandClass(int /*Index*/, const TCustomCommandClass* /*Class*/) {
        return {};
    }
    // The device of the track is switched on or off (base: Enable_Track).
    virtual void Swap_EnableAssignedDevice() { Enable_Track(!GetTrackEnabled()); }

    // --- mouse and commands ---
    TMehrSpurmodus CalcMehrSpurModus() override;
    // The first mode other than msmIdle of the list's commands between two
    // positions (per channel for classes with channels).
    virtual TMehrSpurmodus CalcCommandListMehrSpurModus(TCommandList* List, int64_t FromPos, int64_t ToPos);
    // The class of the visible subtrack under the mouse; sets the hint.
    const TCustomCommandClass* CommandClassAtMausPos();
    virtual bool GetCommandInForceAtPlayPosition(TCustomCommand*& Command, const TCustomCommandClass* /*Class*/) {
        Command = nullptr;
        return false;
    }
    // A new command of the class at Start on this track (null when the class
    // does not belong here, access is refused or a command covers Start).
    // Duration below 0: the class's default. With ChangeValues the values
    // come from InsertValuesMode (ivEditor: the main window's mode).
    virtual TCustomCommand* CreateSubtrackCommand(const TCustomCommandClass* Class, int AAddress, int64_t Start,
                                                  int64_t Duration, bool Undo, bool FirstUndoStep,
                                                  bool CreateAdditionalCommands, TInsertValuesMode InsertValuesMode,
                                                  bool ChangeValues);
    virtual TCustomCommand* CreateOneSubtrackCommand(const TCustomCommandClass* Class, int AAddress, int64_t Start,
                                                     bool Undo, bool FirstUndoStep, bool CreateAdditionalCommands,
                                                     int64_t Duration, TInsertValuesMode InsertValuesMode,
                                                     bool ChangeValues);

    // --- TSubTrackSettingsTrack ---
    int SubTrackTrackHeight() override { return height(); }
    void SetSubTrackTrackHeight(int Value) override { SetSpurHeight(Value); }
    void InvalidateSubTrackTrack() override;
    void SubTrackBackgroundChanged() override;

    // --- TBaseCustomSubTracksSpurControl ---
    TMouseEditSpurControl* SubTracksMouseTrack() override { return this; }
    int SubTrackCount() override;
    bool SubTrackVisible(int SubTrack) override;
    bool SubTrackFixedHeight(int SubTrack) override;
    int SubTrackY(int SubTrack) override;
    int SubTrackHeight(int SubTrack) override;
    int SubTrackBottom(int SubTrack) override;
    int SubTrackChannelCount(int SubTrack) override;
    void SetSubTrackChannelCount(int SubTrack, int Count) override;
    int CalcChannelNrForSubtrackNrAtY(int Y, int SubTrack, int Default) override;
    TSubTrackRowGeometry CalcCommandYPosVars(int SubTrack, int Channel) override;
    TCustomCommand* FindAnyCommandAtPos(const QPoint& Point) override;
    void ShowSubTrackGroupOfSubTrack(int SubTrack) override;
    void BeginSubTrackUpdate() override;
    void EndSubTrackUpdate(bool FitTrackHeight) override;
    void InvalidateTrackAndHeader() override;
    int ClientWidth() override { return width(); }
    void SetTrackHint(const QString& Hint) override;
    QColor CommandColor(TSubTrackCommandColor Which) override;
    QSize AnfasserSize() override;
    void DrawAnfasser(QPainter& Graphics, const QRect& Rect, bool PerValue) override;
    QPoint MausDownPos() override { return MausPosDown; }
    void SetMausToDownPos() override { SetMausPos(MausPosDown); }

protected:
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TSubTrackSettings* Settings();

    std::unique_ptr<TSubTrackSettings> FSubTrackSettings;
    bool FInLayoutPass = false;
    QPoint FHeaderMouse{-1, -1};
    bool FHeaderMouseInside = false;
    // The header's captions laid out once for each of the two header fonts
    // (small, large under the mouse), by their text; a font that changes
    // drops its captions.
    struct THeaderCaptions {
        QFont Font;
        QHash<QString, QStaticText> Texts;
    };
    THeaderCaptions FHeaderCaptions[2];
    const QStaticText& HeaderCaption(int Size, const QFont& Font, const QString& Text);
    friend class TSubTracksHeaderTestAccess;
};

// Commands created by one click are nested; this is the depth (one counter
// for the program).
int CreatedSubtrackCommandLevel();
