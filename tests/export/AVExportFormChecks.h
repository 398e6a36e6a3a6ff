#pragma once
// What both audio/video export windows do alike, checked on either: the
// stereo down-mix button sets its four choices and shows whether they are
// all chosen, ESC leaves the window open, the area edits follow the
// timeline, and the area the window opened with comes back at its close when
// "Restore" is checked (and stays changed when it is not).

#include "export/Export_AVExportForm.h"
#include "support/TestEvents.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

namespace avformtest {

// Open opens the window from the menu; Step is a tenth of the area's length.
inline void ExpectSharedFormParts(TMehrSpurControl& Control, const std::function<TAVExportForm*()>& Open,
                                  int64_t Step) {
    const int64_t start = Control.AreaStart(), stop = Control.AreaStop();
    ASSERT_GT(stop - start, 2 * Step);
    for (const bool restore : {true, false}) {
        SCOPED_TRACE(restore ? "restore" : "keep");
        TAVExportForm* form = Open();
        ASSERT_TRUE(form);

        form->ComboBox_Audio_SampleFormat->setCurrentIndex(0);
        form->SpeedButton_Audio_SetStereoDownmixing->click();
        EXPECT_TRUE(form->CheckBox_AdjustAudioSettings->isChecked());
        EXPECT_EQ(form->ComboBox_Audio_SampleFormat->currentIndex(), 1);
        EXPECT_EQ(form->ComboBox_Audio_ChannelDownMixingMode->currentIndex(), 1);
        EXPECT_EQ(form->ComboBox_Audio_ChannelMixingMode->currentIndex(), 2);
        EXPECT_TRUE(form->SpeedButton_Audio_SetStereoDownmixing->isChecked());
        EXPECT_TRUE(form->Panel_Audio_DownmixSettings->isVisibleTo(form));
        form->ComboBox_Audio_ChannelMixingMode->setCurrentIndex(0);
        EXPECT_FALSE(form->SpeedButton_Audio_SetStereoDownmixing->isChecked());

        // Straight to the window: the program's key-state tracker takes ESC
        // before any window sees it.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        static_cast<QObject*>(form)->event(&esc);
        zeltest::RunEventsFor(10);
        EXPECT_TRUE(form->isVisible());

        form->CheckBox_RestoreAreaAfterwards->setChecked(restore);
        Control.SetAreaStart(start + Step);
        Control.SetAreaStop(stop - Step);
        form->UpdateAreaFromTimeline();
        EXPECT_EQ(form->PositionStart(), start + Step);
        EXPECT_EQ(form->PositionStop(), stop - Step);

        QPointer<TAVExportForm> gone(form);
        form->close();
        ASSERT_TRUE(zeltest::WaitUntil([&] { return gone.isNull(); }));
        EXPECT_EQ(Control.AreaStart(), restore ? start : start + Step);
        EXPECT_EQ(Control.AreaStop(), restore ? stop : stop - Step);
        Control.SetAreaStart(start);
        Control.SetAreaStop(stop);
    }
}

}  // namespace avformtest
