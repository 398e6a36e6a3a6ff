// The wave editor as the program wires it: the main window's Windows menu
// shows it, a WAV from sox opens on a sheet, areas marked by mouse drags are
// deleted and faded, and sox reads the result back.

#include "app/App_Wave.h"

#include "audio/WaveDateiTestSupport.h"
#include "audio/WaveDatei_Manager.h"
#include "audio/WavePlayer.h"
#include "audio/forms/FadeSettings_DLG.h"
#include "audio/forms/Form_WaveEditor.h"
#include "audio/forms/WaveInTreiber_DLG.h"
#include "audio/forms/WaveViewControl.h"
#include "mainwindow/MainWindowTestFixture.h"
#include "services/MainWindowServices.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using mainwindowtest::MainWindowFixture;
using wavetest::HaveSox;
using wavetest::RunSox;

class WaveEditorWiring : public MainWindowFixture {
protected:
    void SetUp() override {
        if (!HaveSox()) GTEST_SKIP() << "sox is not installed";
        CreateWaveDateiManager();
        // The main window's own entry (App_MainWindow).
        TMainWindowServices main = MainWindowServices();
        main.ShowWaveEditor = &ShowWaveEditor;
        SetMainWindowServices(main);
        MainWindowFixture::SetUp();
    }
    void TearDown() override {
        FadeSettingsDialog().OnShowForm = nullptr;
        FreeWaveDateiManager();
        SetMainWindowServices({});
        MainWindowFixture::TearDown();
    }

    // A mouse message with the buttons held after it, in control pixels.
    static void SendMouse(QWidget* W, QEvent::Type Type, int X, Qt::MouseButton Button, Qt::MouseButtons Held,
                          Qt::KeyboardModifiers Keys = Qt::NoModifier) {
        const QPointF local(X, W->height() / 2);
        QMouseEvent event(Type, local, W->mapToGlobal(local), Button, Held, Keys);
        QApplication::sendEvent(W, &event);
    }
    // A right-button drag from X1 to X2 in steps.
    static void RightDrag(TWaveEditControl* C, int X1, int X2) {
        const int x0 = C->contentsRect().left();
        SendMouse(C, QEvent::MouseButtonPress, x0 + X1, Qt::RightButton, Qt::RightButton);
        const int step = X2 > X1 ? 5 : -5;
        for (int x = X1; (step > 0 ? x < X2 : x > X2); x += step)
            SendMouse(C, QEvent::MouseMove, x0 + x, Qt::NoButton, Qt::RightButton);
        SendMouse(C, QEvent::MouseMove, x0 + X2, Qt::NoButton, Qt::RightButton);
        SendMouse(C, QEvent::MouseButtonRelease, x0 + X2, Qt::RightButton, Qt::NoButton);
    }
    static int64_t SoxFrames(const QString& File) {
        QString out;
        if (!RunSox({QStringLiteral("--i"), QStringLiteral("-s"), File}, &out)) return -1;
        return out.trimmed().toLongLong();
    }
    static double SoxMaxAmplitude(const QString& File, int64_t Start, int64_t Frames) {
        QString out;
        if (!RunSox({File, QStringLiteral("-n"), QStringLiteral("trim"), QStringLiteral("%1s").arg(Start),
                     QStringLiteral("%1s").arg(Frames), QStringLiteral("stat")},
                    &out))
            return -1;
        for (const QString& line : out.split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("Maximum amplitude:")))
                return line.section(QLatin1Char(':'), 1).trimmed().toDouble();
        return -1;
    }

    QTemporaryDir Dir;
};

int waveEditorCountColour(const QImage& Image, int X, const QColor& Colour) {
    int n = 0;
    for (int y = 0; y < Image.height(); ++y)
        if (Image.pixelColor(X, y) == Colour) ++n;
    return n;
}

TEST_F(WaveEditorWiring, MenuShowsTheEditorWhereDragsMarkAreasThatAreDeletedAndFaded) {
    const QString wav = Dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(RunSox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                        QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), wav, QStringLiteral("synth"),
                        QStringLiteral("2"), QStringLiteral("sine"), QStringLiteral("440"), QStringLiteral("vol"),
                        QStringLiteral("0.5")}));
    const int64_t frames = 88200;
    ASSERT_EQ(SoxFrames(wav), frames);

    // The Windows menu holds the action, on since the entry is set.
    auto* windows = Window->findChild<QMenu*>(QStringLiteral("MI_Main_Windows"));
    ASSERT_NE(windows, nullptr);
    QAction* show = nullptr;
    for (QAction* a : windows->actions())
        if (a->objectName() == QStringLiteral("Action_Windows_WaveEditor")) show = a;
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->text(), QStringLiteral("Wave editor"));
    ASSERT_TRUE(show->isEnabled());
    show->trigger();
    TForm_WaveEditor* editor = WaveEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(zeltest::WaitUntil([&] { return editor->isVisible(); }));

    // Its Open action loads the file on a sheet.
    editor->OnAskFileName = [&] { return wav; };
    editor->Action_Open->trigger();
    TWaveEditControl* control = editor->AssignedWaveEditControl();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->WaveDatei()->WaveDateiSamples(), frames);
    EXPECT_EQ(control->SampleBereich(), frames);
    // The list finds the sheet's document by name.
    QString name = wav;
    EXPECT_EQ(GlobalWaveDateiManager->Get_WaveDatei(name, -1, 0, true), control->WaveDatei());
    editor->resize(900, 400);
    zeltest::RunEventsFor(100);
    const int width = control->contentsRect().width();
    ASSERT_GT(width, 400);

    // The locator by a left click, the area by a right-button drag.
    const int x0 = control->contentsRect().left();
    SendMouse(control, QEvent::MouseButtonPress, x0 + 60, Qt::LeftButton, Qt::LeftButton);
    SendMouse(control, QEvent::MouseButtonRelease, x0 + 60, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(control->Locator(), control->Pixel_to_Sample(60));
    RightDrag(control, 200, 300);
    EXPECT_EQ(control->MarkedSampleStart(), control->Pixel_to_Sample(200));
    EXPECT_EQ(control->MarkedSampleStop(), control->Pixel_to_Sample(300));
    EXPECT_EQ(control->Modus(), TWaveEditModus::Idle);
    ASSERT_TRUE(editor->Action_Delete->isEnabled());

    control->repaint();
    const QImage shot = control->grab().toImage();
    shot.save(zeltest::screenshotPath(QStringLiteral("WaveEditor_MarkedArea")));
    const QColor yellow(Qt::yellow);
    const QColor aqua(Qt::cyan);
    const QColor grey(128, 128, 128);
    // Waveform in the area in aqua over grey, outside it in yellow over
    // black, the locator a lime line.
    EXPECT_GT(waveEditorCountColour(shot, x0 + 250, aqua), 10);
    EXPECT_GT(waveEditorCountColour(shot, x0 + 250, grey), 10);
    EXPECT_EQ(waveEditorCountColour(shot, x0 + 250, yellow), 0);
    EXPECT_GT(waveEditorCountColour(shot, x0 + 400, yellow), 10);
    EXPECT_EQ(waveEditorCountColour(shot, x0 + 400, aqua), 0);
    EXPECT_GT(waveEditorCountColour(shot, x0 + 60, QColor(0, 255, 0)), shot.height() / 2);

    // Delete: the file is shorter by the area, the area empty at its start
    // with the locator there.
    const int64_t start = control->MarkedSampleStart();
    const int64_t cut = control->MarkedSampleStop() - start;
    editor->Action_Delete->trigger();
    EXPECT_EQ(control->WaveDatei()->WaveDateiSamples(), frames - cut);
    EXPECT_TRUE(control->AreaEmpty());
    EXPECT_EQ(control->MarkedSampleStart(), start);
    EXPECT_EQ(control->Locator(), start);
    EXPECT_EQ(SoxFrames(wav), frames - cut);

    // A second area faded down through the fade dialog's "Fade down".
    RightDrag(control, 500, 700);
    const int64_t fadeStart = control->MarkedSampleStart();
    const int64_t fadeStop = control->MarkedSampleStop();
    ASSERT_GT(fadeStop - fadeStart, 1000);
    bool shown = false;
    FadeSettingsDialog().OnShowForm = [&](TForm_FadeSettingsDialog* Form) {
        QTimer::singleShot(0, Form, [&, Form] {
            shown = true;
            Form->Button_FadeDown->click();
            Form->Button_OK->click();
        });
    };
    editor->Action_Fade->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(SoxFrames(wav), frames - cut);
    const int64_t quarter = (fadeStop - fadeStart) / 4;
    EXPECT_NEAR(SoxMaxAmplitude(wav, fadeStart, quarter / 4), 0.5, 0.05);
    // The last eighth of a linear fade to silence stays below an eighth of
    // the level.
    EXPECT_LT(SoxMaxAmplitude(wav, fadeStop - quarter / 2, quarter / 2), 0.5 / 8 + 0.01);
    // Outside the area nothing changed.
    EXPECT_NEAR(SoxMaxAmplitude(wav, fadeStop + 10, 4410), 0.5, 0.01);

    // A third area, marked anew by a left drag with Ctrl, normalized to half
    // its level through the normalize dialog.
    SendMouse(control, QEvent::MouseButtonPress, x0 + 750, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    for (int x = 760; x <= 850; x += 10)
        SendMouse(control, QEvent::MouseMove, x0 + x, Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
    SendMouse(control, QEvent::MouseButtonRelease, x0 + 850, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(control->MarkedSampleStart(), control->Pixel_to_Sample(750));
    EXPECT_EQ(control->MarkedSampleStop(), control->Pixel_to_Sample(850));
    const int64_t normStart = control->MarkedSampleStart();
    const int64_t normStop = control->MarkedSampleStop();
    ASSERT_GT(normStart, fadeStop);
    NormalizeSettingsDialog().OnShowForm = [&](TForm_NormalizeSettingsDialog* Form) {
        QTimer::singleShot(0, Form, [Form] {
            Form->SpinEdit_Permille->setValue(500);
            Form->Button_OK->click();
        });
    };
    editor->Action_Normalize->trigger();
    NormalizeSettingsDialog().OnShowForm = nullptr;
    EXPECT_NEAR(SoxMaxAmplitude(wav, normStart, normStop - normStart), 0.25, 0.01);
    EXPECT_NEAR(SoxMaxAmplitude(wav, normStop + 10, 2000), 0.5, 0.01);
    EXPECT_EQ(SoxFrames(wav), frames - cut);
}

// A sheet whose document somebody else holds stays open; that holder's
// release does not free the document under the sheet.
TEST_F(WaveEditorWiring, AReferencedDocumentKeepsItsSheet) {
    const QString wav = Dir.filePath(QStringLiteral("short.wav"));
    ASSERT_TRUE(RunSox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
                        QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), wav, QStringLiteral("synth"),
                        QStringLiteral("0.1"), QStringLiteral("sine"), QStringLiteral("300")}));
    // Asked for by name, the list opens it on an editor sheet.
    QString name = wav;
    TWaveDatei* doc = GlobalWaveDateiManager->Get_WaveDatei(name, 0, 0, true);
    ASSERT_NE(doc, nullptr);
    TForm_WaveEditor* editor = WaveEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->AssignedWaveEditControl(), nullptr);
    EXPECT_EQ(editor->AssignedWaveEditControl()->WaveDatei(), doc);
    EXPECT_EQ(doc->WaveDateiSamples(), 4800);
    int holder = 0;
    doc->AddReference(&holder);
    EXPECT_FALSE(editor->Close_ActiveSheet());
    EXPECT_EQ(editor->DateiSheetCount(), 1);
    doc->Release(&holder);
    ASSERT_EQ(editor->AssignedWaveEditControl()->WaveDatei(), doc);
    EXPECT_EQ(doc->WaveDateiSamples(), 4800);
    EXPECT_TRUE(editor->Close_ActiveSheet());
    EXPECT_EQ(editor->DateiSheetCount(), 0);
    EXPECT_EQ(GlobalWaveDateiManager->WaveDateiCount(), 0);
}

// The editor's Play, Record and "WaveIN-Devices..." on SDL's disk driver:
// what plays lands in the output file, what the input file holds lands in a
// new document.
class WaveEditorSound : public WaveEditorWiring {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", Dir.filePath(QStringLiteral("out.raw")).toLocal8Bit().constData(), 1);
        setenv("SDL_DISKAUDIOFILEIN", Dir.filePath(QStringLiteral("in.raw")).toLocal8Bit().constData(), 1);
        WaveEditorWiring::SetUp();
        if (IsSkipped()) return;
        ShowWaveEditor();
        Editor = WaveEditor();
        ASSERT_NE(Editor, nullptr);
    }
    void TearDown() override {
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIOFILEIN");
        WaveEditorWiring::TearDown();
    }
    // The frames of a document as bytes.
    static QByteArray DocumentBytes(TWaveDatei* Doc, int64_t From, int64_t Frames) {
        QByteArray bytes(qsizetype(Frames * Doc->Bytes_per_Sample()), '\0');
        const int64_t read = Doc->ReadSamples(From, Frames, bytes.data(), bytes.size());
        bytes.resize(qsizetype(read * Doc->Bytes_per_Sample()));
        return bytes;
    }
    TForm_WaveEditor* Editor = nullptr;
};

TEST_F(WaveEditorSound, PlayWritesTheFileSampleExactIntoTheOutput) {
    const QString wav = Dir.filePath(QStringLiteral("noise.wav"));
    ASSERT_TRUE(RunSox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                        QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), wav, QStringLiteral("synth"),
                        QStringLiteral("0.6"), QStringLiteral("sine"), QStringLiteral("300"), QStringLiteral("vol"),
                        QStringLiteral("0.5"), QStringLiteral("pad"), QStringLiteral("0"), QStringLiteral("0.001")}));
    Editor->OnAskFileName = [&] { return wav; };
    Editor->Action_Open->trigger();
    TWaveEditControl* control = Editor->AssignedWaveEditControl();
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(Editor->Action_Play->isEnabled());
    Editor->Action_Play->trigger();
    ASSERT_TRUE(Editor->Playing());
    EXPECT_FALSE(Editor->Action_Play->isEnabled());
    EXPECT_FALSE(Editor->Action_Record->isEnabled());
    // The player stops by itself at the file's end.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return !Editor->Playing(); }, 10000));
    EXPECT_TRUE(Editor->Action_Play->isEnabled());
    Editor->Player()->SetStatus(msClosed);  // closing the device finishes the file

    QFile out(Dir.filePath(QStringLiteral("out.raw")));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QByteArray played = out.readAll();
    // The sine starts at 0: the file's first frames are found by their bytes.
    const QByteArray expected = DocumentBytes(control->WaveDatei(), 0, control->WaveDatei()->WaveDateiSamples());
    ASSERT_EQ(expected.size(), qsizetype(26460 + 44) * 4);
    const qsizetype at = played.indexOf(expected.mid(0, 4096));
    ASSERT_GE(at, 0) << "the file's start was not played";
    EXPECT_EQ(at % 4, 0);
    EXPECT_TRUE(played.mid(at, expected.size()) == expected);
}

TEST_F(WaveEditorSound, RecordFillsANewDocumentWithWhatTheInputGives) {
    // One second of noise as the input: raw 16-bit stereo at 44.1 kHz.
    const QString raw = Dir.filePath(QStringLiteral("in.raw"));
    ASSERT_TRUE(RunSox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                        QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"),
                        QStringLiteral("signed-integer"), raw, QStringLiteral("synth"), QStringLiteral("1"),
                        QStringLiteral("noise"), QStringLiteral("vol"), QStringLiteral("0.5")}));
    QFile rawFile(raw);
    ASSERT_TRUE(rawFile.open(QIODevice::ReadOnly));
    const QByteArray input = rawFile.readAll();
    ASSERT_EQ(input.size(), 44100 * 4);

    const QString wav = Dir.filePath(QStringLiteral("take.wav"));
    Editor->OnAskRecordFileName = [&] { return wav; };
    GlobalWaveDateiManager->AskNewWaveSettings = [](int& Spuren, int& SampleRate) {
        Spuren = 2;
        SampleRate = 44100;
        return true;
    };
    GlobalWaveInTreiberDialog().FDevID = -1;
    Editor->Action_Record->trigger();
    ASSERT_TRUE(Editor->Recording());
    EXPECT_TRUE(Editor->Action_Stop->isEnabled());
    ASSERT_TRUE(zeltest::WaitUntil([&] { return Editor->RecordedFrames() >= 44100; }, 10000));
    Editor->Action_Stop->trigger();
    EXPECT_FALSE(Editor->Recording());

    // The take opens on a sheet; it starts with the input, frame for frame,
    // and SDL's input gave silence after the file's end.
    TWaveEditControl* control = Editor->AssignedWaveEditControl();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(QFileInfo(control->DateiName()).fileName(), QStringLiteral("take.wav"));
    TWaveDatei* take = control->WaveDatei();
    EXPECT_EQ(take->Channels(), 2);
    EXPECT_EQ(take->SampleRate(), 44100u);
    const int64_t frames = take->WaveDateiSamples();
    EXPECT_EQ(frames, Editor->RecordedFrames());
    ASSERT_GE(frames, 44100);
    EXPECT_TRUE(DocumentBytes(take, 0, 44100) == input);
    EXPECT_EQ(DocumentBytes(take, 44100, frames - 44100).count('\0'), (frames - 44100) * 4);
    EXPECT_EQ(SoxFrames(wav), frames);
}

TEST_F(WaveEditorSound, WaveInDevicesDialogListsTheInputs) {
    GlobalWaveInTreiberDialog().FDevID = -1;
    QImage shot;
    QString first;
    bool tickedShown = false;
    GlobalWaveInTreiberDialog().OnShowForm = [&](TForm_WaveInTreiberDialog* Form) {
        QTimer::singleShot(0, Form, [&, Form] {
            first = Form->ComboBox_Devices->itemText(0);
            tickedShown = Form->CheckBox_Stereo[2]->isChecked() && !Form->CheckBox_Stereo[2]->isEnabled();
            Form->adjustSize();
            zeltest::RunEventsFor(50);
            shot = Form->grab().toImage();
            Form->Button_OK->click();
        });
    };
    Editor->Action_WaveInDevices->trigger();
    GlobalWaveInTreiberDialog().OnShowForm = nullptr;
    EXPECT_EQ(first, QStringLiteral("-1  Default sound input"));
    EXPECT_TRUE(tickedShown);
    ASSERT_FALSE(shot.isNull());
    ASSERT_TRUE(shot.save(zeltest::screenshotPath(QStringLiteral("WaveInTreiberDialog"))));
    // The window's background with the controls' own pixels on it.
    const QColor background = shot.pixelColor(2, shot.height() / 2);
    int other = 0;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            if (shot.pixelColor(x, y) != background) ++other;
    EXPECT_GT(other, shot.width() * shot.height() / 40);
    EXPECT_GT(shot.width(), 300);
}

}  // namespace
