#pragma once
// A timeline with one control track, the control command classes known, and
// a way to add control commands to it.

#include "control/Control_Command.h"
#include "control/forms/Control_SpurControl.h"
#include "timeline_forms/TimelineFixture.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace controltest {

using tltest::TTimeline;

// A timeline with one control track and the control command classes known.
struct TControlTrackFixture : ::testing::Test {
    TControlTrackFixture() : Timeline(800, 300) {
        RegisterControlCommandClasses();
        RegisterSpurControlClass(&ControlSpurControlClass());
        Timeline.AddTracks(1, ControlSpurControlClass());
        Track = static_cast<TControlSpurControl*>(Timeline.Control->GetTrackCtrl(0));
    }

    template <typename TCmd>
    TCmd* Add(int Channel, int64_t Start, const QString& ID, const QString& Comment) {
        TCommandListmanager* M = Timeline.Projekt->CommandListManager();
        TCommandAccess Access(M, true);
        auto* C = new TCmd(M);
        C->SetAddress(0);
        C->SetChannelNr(Channel);
        C->SetStartZeit(Start);
        C->SetComment(Comment);
        if constexpr (std::is_same_v<TCmd, TControlCommand>)
            C->SetID(ID);
        else
            C->SetControlStateID(ID);
        C->GetParentCommandList();
        return C;
    }

    TTimeline Timeline;
    TControlSpurControl* Track = nullptr;
};

}  // namespace controltest
