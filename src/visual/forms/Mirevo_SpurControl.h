#pragma once
// The visual tracks of the multitrack timeline. TMirevoCustomSpurControl is
// what the global track and the object tracks share: new subtrack commands
// get the durations and values of the visual output (a load-object command
// the project's fade and show times, a value command the fade time, cut to
// the area of its load-object command), a new load-object command gets its
// colour fade-in and fade-out, and a value command placed under a
// load-object command gets a lead-in ahead of the object and a closing
// command where it ends. Curve files (".crv") dropped on a value command
// become its curve. TMirevoGlobalSpurControl shows the one global device
// (address 0); the object tracks are in Mirevo_ObjectSpurControl.h. Undo
// steps of these tracks start with "mirevo-track: " and come in pairs.
//
// Main thread only.

#include "timeline/forms/CustomSubTracks_SpurControl.h"

#include <QLabel>
#include <QPainter>
#include <QRect>

#include <cstdint>
#include <functional>
#include <vector>

class TCustom_Device;

class TMirevoCustomSpurControl : public TCustomSubTracksSpurControl {
public:
    explicit TMirevoCustomSpurControl(TSpurPanel* Owner);

    // The base's creation with the visual output's durations and values,
    // then (AutoCreateAdditionalCommands, not on the global track) the
    // fade pair or the lead-in and closing command.
    TCustomCommand* CreateOneSubtrackCommand(const TCustomCommandClass* Class, int AAddress, int64_t Start, bool Undo,
                                             bool FirstUndoStep, bool CreateAdditionalCommands, int64_t Duration,
                                             TInsertValuesMode InsertValuesMode, bool ChangeValues) override;
    // The commands that belong with ReferenceCommand: for a new load-object
    // command its colour fade-in and fade-out (lengths Duration, below 0 the
    // project's fade time), for a value command under a load-object command
    // its lead-in and closing command. Nothing while Shift is held. Created
    // commands are appended to Created when given. True when anything was
    // created or moved; with Undo one pair of undo steps.
    bool AutoCreateAdditionalCommands(TCustomCommand* ReferenceCommand, bool Undo, bool FirstUndoStep,
                                      std::vector<TCustomCommand*>* Created, int64_t Duration);
    // A fade command is bright when any of its values is above 0; with
    // Recursive the answer of the next bright command of its list counts.
    static bool FadeCommandIsBright(TCustomCommand* Command, bool Recursive);
    // A colour fade inserted after FadeCommand fades down (true) or up.
    static bool FadeCommandNeedsFadeDown(TCustomCommand* FadeCommand, TCustomCommand* IgnoreCommand,
                                         const TCustomCommandClass& LoadObjectReferenceCommandClass);

    // Curve files (".crv", any case) and curves dragged onto a value command.
    bool DragOverEvent(const QPoint& Pos, TTrackDragState State) override;
    void DragDropEvent(const QPoint& Pos) override;
    // The curve goes to Command, or to every selected visual value command
    // when Command is selected and single mode is off; one undo pair.
    void AssignCurveToSelectedCommands(TCustomCommand* Command, const QString& CurveName);

    void SpurBearbeitungsModusChanged() override;

    // The render device this track shows (null without a visual output).
    virtual TCustom_Device* TrackDevice() const = 0;

    // The curve drag and drop alone (the object track runs its file drop
    // around them): a curve file over a visual value command is accepted,
    // and dropped there it becomes the command's curve.
    bool CurveDragOver(const QPoint& Pos, TTrackDragState State);
    bool CurveDragDrop(const QPoint& Pos);

    // Whether Shift is held (tests replace it; unset: the keyboard's state).
    static std::function<bool()> ShiftKeyHeld;
    // Whether the main window's single mode is on (unset: off).
    static std::function<bool()> SingleModeActive;

    // --- header (Mirevo_SpurHeader.cpp) ---
    // The track symbol at the left of the header ("IC_TRACK_MIREVO_GLOBAL"
    // or "IC_TRACK_MIREVO_OBJECT").
    QLabel* TrackSymbol = nullptr;

protected:
    // The enable button's glyph follows the device.
    void ShowEnabledGlyph();
    // Makes the track symbol from the resource Name.
    void CreateTrackSymbol(const QString& Name);

private:
    bool FGlyphSet = false;
    bool FGlyphEnabled = false;
};

class TMirevoGlobalSpurControlClass : public TCustomSpurControlClass {
public:
    const TClassRef& ClassRef() const override;
    QString SpurTypeDescription() const override { return QStringLiteral("mirevo Global"); }
    TCustomSpurControl* Create(TSpurPanel* Owner) const override;
};
const TMirevoGlobalSpurControlClass& MirevoGlobalSpurControlClass();

// Announces the global track class to the timeline.
void RegisterMirevoGlobalTrack();

class TMirevoGlobalSpurControl : public TMirevoCustomSpurControl {
public:
    explicit TMirevoGlobalSpurControl(TSpurPanel* Owner);

    const TCustomSpurControlClass& SpurControlClass() const override { return MirevoGlobalSpurControlClass(); }
    QString SpurTypeDescription() const override { return QStringLiteral("mirevo Global"); }
    std::vector<const TCustomCommandClass*> SubTrackOrderList() override;

    TCustom_Device* TrackDevice() const override;
    void SetTrackSelected(bool Value) override;
    void Enable_Track(bool Value) override;
    bool GetTrackEnabled() override;
    void DisplaySettings() override;
    void DisplayStatus() override;

    // --- header (Mirevo_SpurHeader.cpp) ---
    void PaintHeaderPanel(QPainter& Graphics) override;
    // Selected (the track or the global device): the selected background.
    void PaintHeaderPanelBackground(QPainter& Graphics);
    // The global device's values of the subtrack's class.
    void HeaderPanel_SubtrackArea_GetHint(QString& Hint, const TCustomCommandClass* CommandClass, int AAddress,
                                          int SubtrackNr, int X, int Y, Qt::KeyboardModifiers Shift);
};

// The film-strip placeholder: Bitmap (none: a black picture) framed as a
// piece of film in R, with 4-pixel sprocket margins at both sides.
// AvailableWidth below 1: R becomes square-ish and the picture keeps its
// aspect ratio; otherwise the margins grow into the available width. R is
// left as the strip spans it.
void PaintFilmStripPlaceholder(QPainter& Canvas, const QImage* Bitmap, QRect& R, int AvailableWidth);

// The display name of a load-object command's multi-head visibility.
QString MirevoMultiheadVisibilityName(int32_t Visibility);
