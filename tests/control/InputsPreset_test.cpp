// Inputs presets: their files, and received device text turned into commands.
#include "control/QMX_RemoteCommand_InputsPreset.h"
#include "control/QMX_RemoteCommands_Manager.h"
#include "foundation/Global_DataFolders.h"
#include "timeline/TransportTestDoubles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Runs input presets against real files in a temporary folder and feeds received text to them.
// SetUp points the global preset path at that folder and creates the interpreter that the presets
// are built with; TearDown undoes both before the transport goes away. Tests either save through a
// preset or write raw text with WritePresetFile, then load and inspect the inputs. The last test
// needs no file: it passes text in pieces and watches the transport for the effect of the command.
class InputsPreset : public transporttest::TransportFixture {
protected:
    void SetUp() override {
        TransportFixture::SetUp();
        GlobalFinishedInitialization.store(true);
        Interpreter = std::make_unique<TQMX_RemoteCommands_Manager>();
        // The path is a global that outlives the fixture, so it is kept here and put back in
        // TearDown.
        PreviousFolder = Path_Presets_Input;
        // QTemporaryDir gives its path without a trailing separator, so one is added.
        Path_Presets_Input = Folder.path() + QLatin1Char('/');
    }
    void TearDown() override {
        Path_Presets_Input = PreviousFolder;
        // The interpreter was created after the transport and is released before it.
        Interpreter.reset();
        GlobalFinishedInitialization.store(false);
        TransportFixture::TearDown();
    }
    // Bypasses SaveToFile, so a test can store short or damaged contents. The ending has to match
    // the one SaveToFile gives its files.
    void WritePresetFile(const QString& Name, const QString& Text) {
        QFile f(Folder.filePath(Name + QStringLiteral(".ZEL_CommandInputPreset")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Text.toUtf8());
    }
    // GoogleTest builds a new fixture object for each test, so each starts with an empty folder
    // that is removed with the object.
    QTemporaryDir Folder;
    QString PreviousFolder;
    std::unique_ptr<TQMX_RemoteCommands_Manager> Interpreter;
};

TEST_F(InputsPreset, FilesRoundTripAndStayInTheirFolder) {
    TQMX_RemoteCommand_InputPresets presets(Interpreter.get());
    TQMX_RemoteCommand_InputsPreset* p = presets.AddInputPreset();
    p->SetInputsCount(3);
    p->Inputs(0)->SetInputString(QStringLiteral("power1"));
    p->Inputs(0)->SetOutputCommand(QStringLiteral(".START"));
    // Read after the inputs are set, so the later comparison measures the save and not the edits.
    const uint32_t tag = p->LastChangeTAG();
    ASSERT_TRUE(p->SaveToFile(QStringLiteral("Stage")));
    EXPECT_EQ(p->PresetName(), QStringLiteral("Stage"));
    EXPECT_TRUE(QFile::exists(Folder.filePath(QStringLiteral("Stage.ZEL_CommandInputPreset"))));
    EXPECT_GT(p->LastChangeTAG(), tag);

    // A short file: the missing inputs get the new-input texts.
    TQMX_RemoteCommand_InputsPreset q(Interpreter.get(), QStringLiteral("Stage"));
    // Deleting from the end keeps the remaining indexes valid; input 0 is what is left.
    p->DeleteInput(2);
    p->DeleteInput(1);
    // Without a name, the preset is saved again under its current one, Stage.
    ASSERT_TRUE(p->SaveToFile());
    TQMX_RemoteCommand_InputsPreset r(Interpreter.get(), QStringLiteral("Stage"));
    // Three inputs exist before loading and one afterwards: loading replaces the inputs instead of
    // adding to them.
    r.SetInputsCount(3);
    r.LoadFromFile();
    EXPECT_EQ(r.InputsCount(), 1);
    WritePresetFile(QStringLiteral("Short"), QStringLiteral("[Globals]\r\nInputsCount=3\r\n"));
    TQMX_RemoteCommand_InputsPreset s(Interpreter.get(), QStringLiteral("Short"));
    s.LoadFromFile();
    ASSERT_EQ(s.InputsCount(), 3);
    // The number in the text counts from 1, so index 1 gives (2).
    EXPECT_EQ(s.Inputs(1)->InputString(), QStringLiteral("unassigned (2)"));
    EXPECT_EQ(s.Inputs(2)->OutputCommand(), QStringLiteral("unassigned (3)"));

    // A name with folders in it still writes into the preset folder.
    TQMX_RemoteCommand_InputsPreset t(Interpreter.get(), QString());
    EXPECT_EQ(t.PresetName(), QStringLiteral("unnamed preset"));
    // The folder parts are dropped and just the last part, escape, becomes the file name.
    ASSERT_TRUE(t.SaveToFile(QStringLiteral("../../escape")));
    EXPECT_TRUE(QFile::exists(Folder.filePath(QStringLiteral("escape.ZEL_CommandInputPreset"))));
}

// A damaged preset file costs no more than it holds: an absurd count is cut
// to what the file can hold (and logged with the file's name), garbage
// reads as no inputs.
TEST_F(InputsPreset, ADamagedPresetFileIsBoundedByItsSize) {
    QString garbage;
    // Gives a repeatable line of printable characters, from 0x20 to 0x7E. For i = 1 it is 0x20 +
    // 37 = 0x45, the letter E.
    for (int i = 0; i < 2000; ++i) garbage += QChar(char16_t(0x20 + (i * 37) % 0x5f));
    const struct {
        const char* What;
        QString Text;
        // An upper bound, not the exact count. 2000000000 still fits a signed 32-bit number and
        // 99999999999 does not, so the two cases test different number ranges.
        int MaxInputs;
    } cases[] = {
        {"absurd count", QStringLiteral("[Globals]\r\nInputsCount=2000000000\r\n[Input_0]\r\nInputString=a"), 64},
        {"count beyond 32 bits", QStringLiteral("[Globals]\r\nInputsCount=99999999999\r\n"), 64},
        {"garbage", garbage, 0},
    };
    for (const auto& c : cases) {
        // Opening with WriteOnly truncates, so nothing of the previous case remains in the reused
        // file.
        WritePresetFile(QStringLiteral("Damaged"), c.Text);
        TQMX_RemoteCommand_InputsPreset p(Interpreter.get(), QStringLiteral("Damaged"));
        p.LoadFromFile();
        EXPECT_LE(p.InputsCount(), c.MaxInputs) << c.What;
    }
}

TEST_F(InputsPreset, FindsLoadsAndDeletesByName) {
    WritePresetFile(QStringLiteral("Beamer"), QStringLiteral("[Globals]\r\nInputsCount=1\r\n"));
    WritePresetFile(QStringLiteral("Door"), QStringLiteral("[Globals]\r\nInputsCount=2\r\n"));
    TQMX_RemoteCommand_InputPresets presets(Interpreter.get());
    EXPECT_EQ(presets.FindOrAddInputPreset(QStringLiteral("Nothing"), false, nullptr), nullptr);
    EXPECT_EQ(presets.InputPresetsCount(), 2);
    // Repeating the failed search must not add the two files a second time.
    EXPECT_EQ(presets.FindOrAddInputPreset(QStringLiteral("Nothing"), false, nullptr), nullptr);
    EXPECT_EQ(presets.InputPresetsCount(), 2);
    // The name is matched ignoring case, and the count of 2 shows that the contents of Door were
    // loaded.
    EXPECT_EQ(presets.FindOrAddInputPreset(QStringLiteral("door"), false, nullptr)->InputsCount(), 2);
    TQMX_RemoteCommand_InputsPreset* copy =
        presets.FindOrAddInputPreset(QStringLiteral("New"), true, presets.GetInputPreset(1));
    // The new preset takes its inputs from the one passed in, which has 2.
    EXPECT_EQ(copy->InputsCount(), 2);
    EXPECT_TRUE(presets.DeleteInputPreset(QStringLiteral("BEAMER")));
    EXPECT_FALSE(QFile::exists(Folder.filePath(QStringLiteral("Beamer.ZEL_CommandInputPreset"))));
    EXPECT_FALSE(presets.DeleteInputPreset(QStringLiteral("Beamer")));
}

TEST_F(InputsPreset, ReceivedPiecesTriggerTheMatchingInput) {
    TQMX_RemoteCommand_InputsPreset p(Interpreter.get(), QStringLiteral("Beamer"));
    p.SetInputsCount(2);
    p.Inputs(0)->SetInputString(QStringLiteral("\r\n"));  // only a line break: never triggers
    p.Inputs(0)->SetOutputCommand(QStringLiteral(".STOP"));
    p.Inputs(1)->SetInputString(QStringLiteral("power1"));
    p.Inputs(1)->SetOutputCommand(QStringLiteral(".START"));
    // The caller keeps both texts between calls; current collects the pieces until an input
    // matches.
    QString last, current;
    QString data = QStringLiteral("PO\r\n");
    EXPECT_FALSE(p.ProcessInputData(last, current, data, true));
    // The line break is removed from the caller's own data as well as from the collected text.
    EXPECT_EQ(data, QStringLiteral("PO"));
    EXPECT_EQ(current, QStringLiteral("PO"));
    data = QStringLiteral("WER1");
    // PO and WER1 join to POWER1, which matches power1 ignoring case and runs .START. The
    // collected text moves to last in the case it was received.
    EXPECT_TRUE(p.ProcessInputData(last, current, data, false));
    EXPECT_EQ(Manager->Status(), msPlaying);
    EXPECT_TRUE(current.isEmpty());
    EXPECT_EQ(last, QStringLiteral("POWER1"));
    data = QString();
    current = QStringLiteral("rest");
    // Empty data triggers nothing, but it does discard the text collected so far.
    EXPECT_FALSE(p.ProcessInputData(last, current, data, false));
    EXPECT_TRUE(current.isEmpty());
}

}  // namespace
