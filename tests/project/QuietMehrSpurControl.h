/*
 * Supplies do-nothing answers for the calls a command model makes on its track control, as a layer
 * between a control class and a test's own subclass. Requests to repaint, scroll or update are
 * dropped, and questions get the answer that fits a control without tracks. It keeps no state, so
 * calls may come in any order.
 */
#pragma once
// The part of a multitrack control the command model calls, answered quietly:
// every request is taken and there are no tracks. Base is the control class
// to build on; tests override what they look at.

#include "project/CommandClassRegistry.h"

#include <QObject>
#include <QRect>

#include <cstdint>

namespace projtest {

// Base has to declare each of these methods as virtual with the same signature, because override
// makes any mismatch a compile error once the template is used. Other abstract methods of Base are
// left to the subclass.
template <class Base>
class TQuietMehrSpurControlOf : public Base {
public:
    void SetPositionBereich(int64_t, int64_t) override {}
    void ZoomToPositionBereich(int64_t, int64_t) override {}
    void UpdateTracks() override {}
    void Invalidate_Tracks(bool, bool, const QRect*, bool) override {}
    void Invalidate_TracksOfClass(const TClassRef&) override {}
    void Invalidate_TracksOfClassAndAddress(const TClassRef&, int) override {}
    void Invalidate_HeaderPanelsOfClassAndAddress(const TClassRef&, int) override {}
    void InvalidateArea_TracksOfClassAndAddress(int64_t, int64_t, const TClassRef*, int,
                                                const TCustomCommandClass*) override {}
    void ForceInvalidateInIdleAction_TracksOfClassAndAddress(const TClassRef&, int) override {}
    // False here and in the next two methods reports that nothing was done to keep the mouse or
    // position in the window.
    bool BehalteMausImFenster(bool, TBaseCustomSpurControl*) override { return false; }
    bool BehaltePositionImFenster(int64_t, bool, TBaseCustomSpurControl*) override { return false; }
    bool BehalteMausYImFenster(int, bool) override { return false; }
    void CheckTrackList(bool) override {}
    void ScrollVertical(int) override {}
    void ScrollInViewTrackNr(int) override {}
    void ScrollInViewTrackOfClassAndAddress(const TClassRef&, int) override {}
    void FitTracksToHeight(QObject*) override {}
    // No valid track number can be given, so the answer is -1 for any height.
    int NumberOfTrackAtYPos(int) override { return -1; }
    // Hands the caller's own fallback back, as no track lies under the mouse.
    int AddressOfTrackAtMausPos(const TClassRef&, int Default) override { return Default; }
    // The existence questions all answer false, for selected tracks as well.
    bool ExistsTrackOfClassAndAddress(const TClassRef&, int) override { return false; }
    bool ExistsSelectedTrackOfClassAndAddress(const TClassRef&, int) override { return false; }
    bool ExistsAnySelectedTrack() override { return false; }
    void PaintSelectRect(int) override {}
    void SelectCommandsInSelectRect() override {}
    void IdleAction(QObject*, int64_t) override {}
    void TracksDisplaySettings(QObject*) override {}
    void ContainsSelectedCommandsUpdate() override {}
    void ContainsSelectedCommandsNeedsUpdate() override {}
    void ContainsASCsUpdate() override {}
    void ContainsASCsNeedsUpdate() override {}
};

}  // namespace projtest
