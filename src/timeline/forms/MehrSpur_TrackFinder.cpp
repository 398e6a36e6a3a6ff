// The track finder: which track lies under a point, and which tracks of a
// kind to visit, in which order, starting from a base track.
#include "timeline/forms/MehrSpur_Component.h"

#include <QCursor>

namespace {

// Address and class name together, such as 3 followed by the name. Tracks that share both count as
// one in a walk.
QString TrackKey(const TCustomSpurControl* T) { return QString::number(T->Address()) + T->SpurClassName(); }

}  // namespace

bool TMehrSpurControl::FindTrackAtMouse(TCustomSpurControl*& Track) {
    Track = nullptr;
    return FindTrackAtPoint(Track, QCursor::pos());
}

// On failure Track is left as it was; FindTrackAtMouse clears it beforehand.
bool TMehrSpurControl::FindTrackAtPoint(TCustomSpurControl*& Track, const QPoint& ScreenPoint) {
    const QPoint Client = mapFromGlobal(ScreenPoint);
    // The container can reach beyond the control, so a point over its hidden part is refused
    // first.
    if (!rect().contains(Client)) return false;
    const QPoint InContainer = FMehrSpurPanel->mapFromGlobal(ScreenPoint);
    for (TSpurPanel* Panel : FSpurPanelsList)
        if (Panel->isEnabled() && Panel->geometry().contains(InContainer)) {
            if (!Panel->SpurControl()) return false;
            Track = Panel->SpurControl();
            return true;
        }
    return false;
}

// Fills Data for a new walk and delivers the first result. When nothing is found, Data is closed;
// otherwise it stays open for FindNextTrack until FindTrackClose.
bool TMehrSpurControl::FindFirstTrack(TCustomSpurControl* BaseTrack, const TCustomSpurControlClass* TrackClass,
                                      TFindTrackData& Data, bool IncludeBaseTrack, bool OnlySelected,
                                      bool FindNearestFirst, bool OnlyUnselected) {
    Data.FoundAtLeastOneTrack = false;
    Data.FoundAnotherTrack = false;
    Data.NoMoreTracks = false;
    Data.BaseTrack = BaseTrack;
    Data.ActualTrack = BaseTrack;
    Data.TrackType = TrackClass ? TrackClass : &CustomSpurControlClass();
    Data.IncludeBaseTrack = IncludeBaseTrack;
    Data.OnlySelected = OnlySelected;
    Data.FindNearestFirst = FindNearestFirst;
    Data.OnlyUnselected = OnlyUnselected;
    Data.SpurNr = BaseTrack ? BaseTrack->TrackIndex() : 0;
    Data.LastFoundSpurNr = Data.SpurNr;
    Data.Delta = 0;
    Data.AddressesFound = std::make_unique<std::set<QString>>();
    if (!BaseTrack) {
        FindTrackClose(Data);
        return false;
    }
    // The base is never returned twice in one walk: its key is recorded also
    // when it is the first result.
    Data.AddressesFound->insert(TrackKey(BaseTrack));
    // The base is returned without a test of its class or selection.
    if (IncludeBaseTrack) {
        Data.FoundAtLeastOneTrack = true;
        return true;
    }
    const bool Found = FindNextTrack(Data, false);
    if (!Found) FindTrackClose(Data);
    return Found;
}

// Steps to the next candidate and returns the first that passes the class, key and selection
// tests. The state lives in Data, so calls continue where the last one stopped.
bool TMehrSpurControl::FindNextTrack(TFindTrackData& Data, bool Restart) {
    if (!Data.BaseTrack || !Data.AddressesFound) return false;
    if (Data.IncludeBaseTrack && Data.OnlySelected && Data.ActualTrack && !Data.ActualTrack->TrackSelected())
        return false;
    const int Count = TrackCount();
    const int Base = Data.BaseTrack->TrackIndex();
    if (Count == 0) return false;
    for (;;) {
        while (!Data.NoMoreTracks) {
            Data.FoundAnotherTrack = false;
            if (Data.FindNearestFirst) {
                do {
                    // Delta runs 1, -1, 2, -2, so a base of 3 visits 4, 2, 5, 1.
                    Data.Delta = Data.Delta <= 0 ? 1 - Data.Delta : -Data.Delta;
                    Data.SpurNr = Base + Data.Delta;
                    // Ends the walk once both sides are used up. With base 1 of 3 tracks, Delta 2
                    // would mean tracks 3 and -1.
                    if (Data.Delta > 0 && Base - Data.Delta < 0 && Base + Data.Delta >= Count) {
                        Data.NoMoreTracks = true;
                        break;
                    }
                } while (Data.SpurNr < 0 || Data.SpurNr >= Count);
                if (Data.SpurNr < 0 || Data.SpurNr >= Count) break;
            } else {
                do {
                    Data.SpurNr = (Data.SpurNr + 1) % Count;
                } while (Data.SpurNr < 0 || Data.SpurNr >= Count);
                // Wrapping round to the base means that the other tracks have been passed.
                if (Data.SpurNr == Base) Data.NoMoreTracks = true;
            }
            TCustomSpurControl* T = GetTrackCtrl(Data.SpurNr);
            if (!T || !T->SpurControlClass().InheritsFrom(*Data.TrackType)) continue;
            const QString Key = TrackKey(T);
            if (Data.AddressesFound->count(Key)) continue;
            // A selected track passes straight away. An unselected one needs OnlySelected off, no
            // other track type in between and, with OnlyUnselected, no selected track at all.
            const bool Accept = T->TrackSelected() || T == Data.BaseTrack ||
                                (!Data.OnlySelected && (!Data.OnlyUnselected || FTracksSelectedCount == 0) &&
                                 NoOtherTrackTypeBetween(Base, Data.SpurNr, &T->SpurControlClass(), false));
            if (!Accept) continue;
            Data.FoundAtLeastOneTrack = true;
            Data.FoundAnotherTrack = Data.SpurNr != Data.LastFoundSpurNr;
            Data.AddressesFound->insert(Key);
            Data.ActualTrack = T;
            Data.LastFoundSpurNr = Data.SpurNr;
            return true;
        }
        if (!(Restart && Data.FoundAtLeastOneTrack)) return false;
        Data.NoMoreTracks = false;
        Data.Delta = 0;
        Data.AddressesFound->clear();
        Data.SpurNr = Base;
        // The keys were just cleared, so an unwanted base has to be entered again.
        if (!Data.IncludeBaseTrack) Data.AddressesFound->insert(TrackKey(Data.BaseTrack));
        // Allows one restart per call; otherwise a round without a match would repeat forever.
        Restart = false;
    }
}

void TMehrSpurControl::FindTrackClose(TFindTrackData& Data) {
    Data.BaseTrack = nullptr;
    Data.ActualTrack = nullptr;
    Data.TrackType = &CustomSpurControlClass();
    // Without the key set FindNextTrack returns false at once.
    Data.AddressesFound.reset();
}
