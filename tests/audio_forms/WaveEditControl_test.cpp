// The wave view and edit controls on files written byte by byte: the
// smallest view, pixel mapping at the edges, the scroll factor, the display
// method, mouse editing of the area and deleting it; and the new-wave
// dialog.

#include "audio/WaveDateiTestSupport.h"
#include "audio/forms/SetNewWaveSettings_DLG.h"
#include "audio/forms/WaveViewControl.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

class WaveEditControlTest : public ::testing::Test {
protected:
    // A stereo control 400 pixels wide on a file of Frames frames of a
    // full-scale square wave.
    TWaveEditControl* Open(int64_t Frames) {
        std::vector<int16_t> samples(size_t(Frames * 2));
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 2) % 20 < 10 ? 20000 : -20000;
        const QString name = Dir.filePath(QStringLiteral("f%1.wav").arg(Frames));
        EXPECT_TRUE(wavetest::WriteWav(name, wavetest::TWavLayout{}, samples));
        Control = std::make_unique<TWaveEditControl>();
        Control->resize(402, 202);
        Control->SetDateiName(name);
        return Control.get();
    }
    void Mouse(QEvent::Type Type, int X, Qt::MouseButton Button, Qt::MouseButtons Held) {
        const QPointF local(Control->contentsRect().left() + X, 50);
        QMouseEvent event(Type, local, Control->mapToGlobal(local), Button, Held, Qt::NoModifier);
        QApplication::sendEvent(Control.get(), &event);
    }
    QTemporaryDir Dir;
    std::unique_ptr<TWaveEditControl> Control;
};

// A view never shows fewer than 10 frames; a shorter file shows from its
// first frame (it used to start before it).
TEST_F(WaveEditControlTest, SmallestViewAndShortFiles) {
    struct TCase {
        int64_t Frames;
        int64_t Bereich;
        int64_t ExpectedBereich;
        int64_t ExpectedPos;
    };
    for (const TCase& c : {TCase{5, 5, 10, 0}, TCase{1, 100, 10, 0}, TCase{1000, 3, 10, 990},
                           TCase{1000, 500, 500, 500}, TCase{1000, 5000, 1000, 0}}) {
        TWaveEditControl* v = Open(c.Frames);
        v->SetSampleBereich(c.Bereich);
        v->SetSamplePos_links(c.Frames);
        EXPECT_EQ(v->SampleBereich(), c.ExpectedBereich) << c.Frames << " " << c.Bereich;
        EXPECT_EQ(v->SamplePos_links(), c.ExpectedPos) << c.Frames << " " << c.Bereich;
        EXPECT_EQ(v->Pixel_to_Sample(0), v->SamplePos_links());
    }
}

TEST_F(WaveEditControlTest, PixelsScrollFactorAndDisplayMethod) {
    TWaveEditControl* v = Open(4000);
    v->SetSampleBereich(400);
    v->SetSamplePos_links(1000);
    EXPECT_EQ(v->Sample_to_Pixel(1100), 100);
    EXPECT_EQ(v->Pixel_to_Sample(100), 1100);
    EXPECT_EQ(v->Sample_to_Pixel(0), -1);
    EXPECT_EQ(v->Sample_to_Pixel(INT64_C(1) << 40), 32767);
    for (auto [in, out] : {std::pair{0.6, 0.49}, std::pair{0.001, 0.01}, std::pair{0.2, 0.2}}) {
        v->SetScrollFaktor(in);
        EXPECT_DOUBLE_EQ(v->ScrollFaktor(), out);
    }
    const TWaveDarstellung before = v->WaveDarstellung();
    v->Darstellungsmethode_Umschalten();
    EXPECT_NE(v->WaveDarstellung(), before);
    v->Darstellungsmethode_Umschalten();
    EXPECT_EQ(v->WaveDarstellung(), before);
    // Scrolling stops at both ends.
    EXPECT_EQ(v->Scrolle(10), 10);
    EXPECT_EQ(v->SamplePos_links(), 1010);
    EXPECT_LT(v->Scrolle(-5000), 0);
    EXPECT_EQ(v->SamplePos_links(), 0);
    EXPECT_EQ(v->Scrolle(-10), 0);
}

TEST_F(WaveEditControlTest, MouseMarksAreasAndDeleteCollapsesThem) {
    TWaveEditControl* v = Open(400);
    ASSERT_EQ(v->SampleBereich(), 400);
    // A right-button press on an empty area starts one at the pointer.
    Mouse(QEvent::MouseButtonPress, 100, Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(v->MarkedSampleStart(), 100);
    EXPECT_EQ(v->MarkedSampleStop(), 100);
    EXPECT_EQ(v->Modus(), TWaveEditModus::Move_MarkedSampleStart);
    for (int x : {110, 150, 200}) Mouse(QEvent::MouseMove, x, Qt::NoButton, Qt::RightButton);
    Mouse(QEvent::MouseButtonRelease, 200, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(v->MarkedSampleStart(), 100);
    EXPECT_EQ(v->MarkedSampleStop(), 200);
    EXPECT_EQ(v->Modus(), TWaveEditModus::Idle);
    EXPECT_TRUE(v->IsSampleInArea(150));
    EXPECT_FALSE(v->IsSampleInArea(201));

    // The stop dragged left past the start turns into a start drag with the
    // area collapsed at the start first.
    Mouse(QEvent::MouseButtonPress, 201, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(v->Modus(), TWaveEditModus::Move_MarkedSampleStop);
    Mouse(QEvent::MouseMove, 50, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(v->MarkedSampleStart(), 100);
    EXPECT_EQ(v->MarkedSampleStop(), 100);
    EXPECT_EQ(v->Modus(), TWaveEditModus::Move_MarkedSampleStart);
    Mouse(QEvent::MouseMove, 60, Qt::NoButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, 60, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(v->MarkedSampleStart(), 60);
    EXPECT_EQ(v->MarkedSampleStop(), 100);

    // Deleting leaves an empty area at the old start with the locator there,
    // and the view on the shorter file.
    ASSERT_TRUE(v->DeleteMarkedSamples());
    EXPECT_EQ(v->WaveDatei()->WaveDateiSamples(), 360);
    EXPECT_TRUE(v->AreaEmpty());
    EXPECT_EQ(v->MarkedSampleStart(), 60);
    EXPECT_EQ(v->Locator(), 60);
    EXPECT_EQ(v->SampleBereich(), 360);
    EXPECT_EQ(v->ScrollZoomBar(), nullptr);
}

TEST(SetNewWaveSettingsDialog, PresetsTheGivenValuesAndAnswersTheChoice) {
    TSetNewWaveSettingsDialog dialog;
    dialog.Spuren = 1;
    dialog.SampleRate = 32000;
    bool checked = false;
    dialog.OnShowForm = [&](TForm_SetNewWaveSettingsDialog* Form) {
        QTimer::singleShot(0, Form, [&, Form] {
            checked = Form->RadioButton_Tracks[0]->isChecked() && Form->RadioButton_Samplerate[2]->isChecked();
            EXPECT_EQ(Form->windowTitle(), QStringLiteral("new Wave-file properties"));
            Form->RadioButton_Tracks[1]->setChecked(true);
            Form->RadioButton_Samplerate[3]->setChecked(true);
            const QImage shot = Form->grab().toImage();
            shot.save(zeltest::screenshotPath(QStringLiteral("WaveEditor_NewWaveSettings")));
            EXPECT_NE(shot.pixelColor(2, 2), shot.pixelColor(Form->Button_OK->geometry().center()));
            Form->Button_OK->click();
        });
    };
    ASSERT_TRUE(dialog.Execute());
    EXPECT_TRUE(checked);
    EXPECT_EQ(dialog.Spuren, 2);
    EXPECT_EQ(dialog.SampleRate, 22050);

    // Cancel leaves the values.
    dialog.OnShowForm = [](TForm_SetNewWaveSettingsDialog* Form) {
        QTimer::singleShot(0, Form, [Form] {
            Form->RadioButton_Tracks[0]->setChecked(true);
            Form->Button_Cancel->click();
        });
    };
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.Spuren, 2);
}

}  // namespace
