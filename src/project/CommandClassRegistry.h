#pragma once
// Class type IDs back to command classes, and the two abstract bases through
// which the command model talks to the timeline's track controls and to the
// multitrack control without depending on them.
//
// Files store a command as the type ID of its class (CommandClass_GUID). The
// subsystems that own the storable command classes announce them with
// RegisterCommandClass at start-up; RegisterCommandClasses then builds the
// lookup list, in the fixed order of the storable classes. The list is built on
// the main thread before any project is loaded and only read afterwards.

#include "project/ProjectServices.h"

#include <QString>

#include <cstdint>
#include <map>
#include <vector>

class QObject;
class QRect;
class TCustomCommandClass;
class TMehrSpurControlInProgress;
class TMehrSpurControlSelection;
class TMehrSpurControlSnapping;
class TMouseEditSpurControl;
class TBaseCustomSubTracksSpurControl;

// --- registry -----------------------------------------------------------------

// The storable classes in registration order: the class name and the type ID
// each one answers.
struct TStorableCommandClassEntry {
    const char* ClassName;
    int TypeID;
};
constexpr int StorableCommandClassCount = 42;
extern const TStorableCommandClassEntry StorableCommandClasses[StorableCommandClassCount];

// Announces a storable class. False (and a log line) for a class that is not
// storable or answers another type ID than its entry.
bool RegisterCommandClass(const TCustomCommandClass& AClass);
// (Re)builds the lookup list from the announced classes, in the order of
// StorableCommandClasses.
void RegisterCommandClasses();
// Empties the lookup list and forgets the announced classes.
void FreeCommandClasses();
// The announced classes and the lookup list as they stand, and putting them
// back: a caller that announces classes for a while (a test) leaves the
// registry as it found it.
struct TCommandClassRegistryState {
    std::map<QString, const TCustomCommandClass*> Announced;
    std::vector<const TCustomCommandClass*> Registered;
};
TCommandClassRegistryState CommandClassRegistryState();
void RestoreCommandClassRegistry(const TCommandClassRegistryState& State);
// The first class of the lookup list answering ID; Default when none does.
const TCustomCommandClass* CommandClassFromID(int ID, const TCustomCommandClass* Default);

// --- small routines of the unit ---------------------------------------------

// "Screen" for the visual object track, "Wave" for the wave track, "?" else.
QString SpurControlClassShortName(const TClassRef& SpurClass);

// --- abstract timeline bases -------------------------------------------------

// A track control, as the command model uses it. The timeline implements it.
class TBaseCustomSpurControl {
public:
    virtual ~TBaseCustomSpurControl() = default;
    // The track's mouse-edit side, when it has one (null: the track takes no
    // mouse edits).
    virtual TMouseEditSpurControl* MouseEditTrack() { return nullptr; }
    // The track's subtrack rows, when it has them (null: no subtracks).
    virtual TBaseCustomSubTracksSpurControl* SubTracksTrack() { return nullptr; }

    // The track control class of this track.
    virtual const TClassRef& SpurClass() const = 0;
    // Address range of the track class.
    virtual int MinAddress() const { return 0; }
    virtual int MaxAddress() const { return 0; }
    // UseLastPaintValues: the zoom and scroll state of the last paint.
    virtual int64_t PixelToPosition(int Pixel, bool UseLastPaintValues) = 0;
    virtual int PositionToPixel(int64_t _Position, bool UseLastPaintValues) = 0;
    virtual int PositionToPixel(double _Position, bool UseLastPaintValues) = 0;
    virtual bool BehaltePositionImFenster(int64_t Pos, bool SetMausPos, bool AdjustProjectLength) = 0;
};

// The multitrack control of a project tab, as the command model uses it. The
// timeline implements it; positions are 100-ns units.
class TBaseCustomMehrSpurControl {
public:
    virtual ~TBaseCustomMehrSpurControl() = default;
    // What the control offers beyond this base, handed to the command model
    // by the control itself (null: the control offers nothing of that kind,
    // and the model does without it).
    virtual TMehrSpurControlSelection* SelectionControl() { return nullptr; }
    virtual TMehrSpurControlSnapping* SnappingControl() { return nullptr; }
    virtual TMehrSpurControlInProgress* InProgressControl() { return nullptr; }

    virtual void SetPositionBereich(int64_t APosition, int64_t ABereich) = 0;
    virtual void ZoomToPositionBereich(int64_t APosition, int64_t ABereich) = 0;
    virtual void UpdateTracks() = 0;
    // UpdateRect may be null (the whole tracks).
    virtual void Invalidate_Tracks(bool RecalcVisibility, bool ForceRebuildBackground, const QRect* UpdateRect,
                                   bool DirectUpdate) = 0;
    virtual void Invalidate_TracksOfClass(const TClassRef& SpurClass) = 0;
    virtual void Invalidate_TracksOfClassAndAddress(const TClassRef& SpurClass, int Address) = 0;
    virtual void Invalidate_HeaderPanelsOfClassAndAddress(const TClassRef& SpurClass, int Address) = 0;
    // SpurClass and CommandClass may be null (any).
    virtual void InvalidateArea_TracksOfClassAndAddress(int64_t X1, int64_t X2, const TClassRef* SpurClass, int Address,
                                                        const TCustomCommandClass* CommandClass) = 0;
    // Safe from any thread.
    virtual void ForceInvalidateInIdleAction_TracksOfClassAndAddress(const TClassRef& SpurClass, int Address) = 0;
    virtual bool BehalteMausImFenster(bool ChangeCursorPos, TBaseCustomSpurControl* SpurControl) = 0;
    virtual bool BehaltePositionImFenster(int64_t CheckPosition, bool ChangeCursorPos,
                                          TBaseCustomSpurControl* SpurControl) = 0;
    virtual bool BehalteMausYImFenster(int NewXPos, bool ChangeCursorPos) = 0;
    virtual void CheckTrackList(bool ReSort) = 0;
    virtual void ScrollVertical(int Delta) = 0;
    virtual void ScrollInViewTrackNr(int Nr) = 0;
    virtual void ScrollInViewTrackOfClassAndAddress(const TClassRef& SpurClass, int Address) = 0;
    virtual void FitTracksToHeight(QObject* Sender) = 0;
    virtual int NumberOfTrackAtYPos(int YPos) = 0;
    virtual int AddressOfTrackAtMausPos(const TClassRef& ASpurClass, int Default) = 0;
    virtual bool ExistsTrackOfClassAndAddress(const TClassRef& ASpurClass, int AAddress) = 0;
    virtual bool ExistsSelectedTrackOfClassAndAddress(const TClassRef& ASpurClass, int AAddress) = 0;
    virtual bool ExistsAnySelectedTrack() = 0;
    // _PaintAction: draw, move or remove the selection rectangle.
    virtual void PaintSelectRect(int _PaintAction) = 0;
    virtual void SelectCommandsInSelectRect() = 0;
    virtual void IdleAction(QObject* Sender, int64_t IdleTime) = 0;
    virtual void TracksDisplaySettings(QObject* Sender) = 0;
    virtual void ContainsSelectedCommandsUpdate() = 0;
    virtual void ContainsSelectedCommandsNeedsUpdate() = 0;
    virtual void ContainsASCsUpdate() = 0;
    virtual void ContainsASCsNeedsUpdate() = 0;
};
