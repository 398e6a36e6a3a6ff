// The control-track commands: their stored forms, old-file conversions and
// the change tag the commander and the web server watch.

#include "control/Control_Command.h"
#include "control/Control_Manager.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/Datei_SectionItem.h"
#include "project/Datei_Stream.h"
#include "project/ProjectServices.h"
#include "services/AudioServices.h"
#include "timeline/TransportTestDoubles.h"

#include <QFile>
#include <QScopeGuard>

namespace {

using transporttest::TransportFixture;

// Puts control-track commands through storage and checks what they report about themselves. Add
// creates a command at address 0, channel 0; LoadFrom and Saved take it through a section file,
// while binary records go through TQMXFileStream directly. A round trip fills one command, writes
// it, reads it into a fresh one and compares the getters. LoadFrom also sets the file version,
// which is how the old-file conversions are reached. The files lie under the transport fixture's
// DataRoot, and a writer has to be closed before the same path is opened for reading.
class ControlCommandTest : public TransportFixture {
protected:
    void SetUp() override {
        // Has to run first, because the next line reaches the project through Tab. If the ASSERT
        // below fails, GoogleTest skips the test body, so the tests use Lists without checking it.
        TransportFixture::SetUp();
        Lists = Tab.Project->CommandListManager();
        ASSERT_NE(Lists, nullptr);
    }
    // Works for any command class that can be built from the list manager. Address and channel are
    // set before the parent list is asked for. The returned list is dropped here; tests that need
    // it call ParentCommandList() on the command.
    template <typename T>
    T* Add() {
        auto* C = new T(Lists);
        C->SetAddress(0);
        C->SetChannelNr(0);
        C->GetParentCommandList();
        return C;
    }
    // Writes the items of one section with Fill, then loads that section into
    // Target as a file of the given version.
    void LoadFrom(TCustomCommand& Target, double Version, const std::function<void(TSectionItemDatei&)>& Fill) {
        const QString path = DataRoot.filePath(QStringLiteral("items.txt"));
        {
            // The inner scope destroys the writing object before a second one opens the same path
            // for reading.
            TSectionItemDatei file;
            file.SetDateiName(path);
            // An ASSERT leaves only this helper, not the calling test, which then goes on to its
            // own checks with Target not loaded.
            ASSERT_TRUE(file.SetMode(pdmWriting));
            // The section names the target's own class, so one helper serves both command classes,
            // for example 9 for TControlCommand and 95 for TZELWebControlStateCommand.
            file.WriteInteger(QStringLiteral("C"), QStringLiteral("Type"), Target.ClassType().CommandClass_GUID());
            Fill(file);
            ASSERT_TRUE(file.ResetMode());
        }
        TSectionItemDatei file;
        file.SetDateiName(path);
        ASSERT_TRUE(file.SetMode(pdmReading));
        // LoadData takes no version argument; the version travels with the file object and
        // therefore has to be set before the call.
        file.Version_Merker = Version;
        Target.LoadData(file, QStringLiteral("C"));
        file.ResetMode();
    }
    // Returns the whole file as text, so that a test can look at the stored form itself and not
    // just at what a reader makes of it. EXPECT is used because a GoogleTest ASSERT needs a
    // function that returns void.
    QString Saved(TCustomCommand& Source) {
        const QString path = DataRoot.filePath(QStringLiteral("saved.txt"));
        TSectionItemDatei file;
        file.SetDateiName(path);
        EXPECT_TRUE(file.SetMode(pdmWriting));
        Source.WriteData(file, QStringLiteral("C"));
        EXPECT_TRUE(file.ResetMode());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();  // UTF-16LE lines
        // fromUtf16 counts 16-bit units, not bytes, so 10 bytes are passed as 5. The cast takes
        // the bytes in the machine's own order, which matches the file on a little-endian machine.
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    }

    // Borrowed from the project in SetUp and handed to each command that Add builds; the fixture
    // never deletes it.
    TCommandListmanager* Lists = nullptr;
};

TEST_F(ControlCommandTest, DefaultsAndClassValues) {
    TControlCommand* c = Add<TControlCommand>();
    EXPECT_EQ(c->Dauer(), 0);
    EXPECT_EQ(c->FreezeScreenEnabledMode(), fsemAuto);
    EXPECT_EQ(c->FreezeScreenTimeOutMS(), -1);
    EXPECT_EQ(c->OnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress(), -1);
    EXPECT_EQ(c->IDColor(), ControlColorNone);
    // The channel number is limited, not refused: 250 is stored as 100.
    c->SetChannelNr(250);
    EXPECT_EQ(c->ChannelNr(), 100);
    // Literal numbers pin the class values. LoadFrom writes the same value as the item Type, so a
    // changed number would no longer fit sections stored with the old one.
    EXPECT_EQ(TControlCommand::Class().CommandClass_GUID(), 9);
    EXPECT_EQ(TZELWebControlStateCommand::Class().CommandClass_GUID(), 95);
    EXPECT_TRUE(TControlCommand::Class().Dauer_IsFixed());
}

// Old files: "stop" meant "back to 0 and stop" up to 3.07, the comment was
// kept as numbered lines before 5.12, and out-of-range freeze values fall
// back to safe ones.
TEST_F(ControlCommandTest, LoadsOldFilesAndOutOfRangeValues) {
    struct Case {
        double Version;
        TControlEvent Action;
        QString Comment;
    };
    // The versions sit on both sides of the two limits. 3.07 still converts the stop action and
    // 3.08 does not; both read the numbered comment lines. 5.12 ignores those lines, and as the
    // section holds no other comment, the result is empty.
    const std::vector<Case> cases = {
        {3.07, SSE_GotoZeroAndStop, QStringLiteral("one\r\ntwo")},
        {3.08, SSE_Stop, QStringLiteral("one\r\ntwo")},
        {5.12, SSE_Stop, QString()},
    };
    // Files before 3.10 count positions in samples.
    TAudioServices services = AudioServices();
    // Copied before SampleToPosition is replaced, so the guard below can put the old services
    // back.
    const TAudioServices saved = services;
    // Returns the sample count unchanged and ignores the second argument, so loading a version
    // below 3.10 has a conversion to call.
    services.SampleToPosition = [](int64_t Samples, int) { return Samples; };
    SetAudioServices(services);
    // Runs when the test scope ends, on an early return too. Without it the replaced services
    // would stay installed for later tests.
    const auto restore = qScopeGuard([saved] { SetAudioServices(saved); });
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Version);
        TControlCommand* c = Add<TControlCommand>();
        // The items are the same for all three versions, so a difference in the result can come
        // only from the version. 7 and 9 are the out-of-range freeze values.
        LoadFrom(*c, k.Version, [](TSectionItemDatei& f) {
            f.WriteInteger(QStringLiteral("C"), QStringLiteral("Action"), SSE_Stop);
            f.WriteInteger(QStringLiteral("C"), QStringLiteral("FreezeScreenMode"), 7);
            f.WriteInteger(QStringLiteral("C"), QStringLiteral("FreezeScreenEnabledMode"), 9);
            // The count gives the number of lines, while their names start at 0: a count of 2
            // means CommentLine0 and CommentLine1. They are joined with a CR LF pair.
            f.WriteInteger(QStringLiteral("C"), QStringLiteral("CommentLineCount"), 2);
            f.WriteString(QStringLiteral("C"), QStringLiteral("CommentLine0"), QStringLiteral("one"));
            f.WriteString(QStringLiteral("C"), QStringLiteral("CommentLine1"), QStringLiteral("two"));
        });
        EXPECT_EQ(c->Action_Vorwards(), k.Action);
        EXPECT_EQ(c->GetComment(), k.Comment);
        EXPECT_EQ(c->FreezeScreenMode(), rfmWaitUntilLoaded);
        // The fallback for a bad stored value is not the default of a new command: 9 becomes
        // fsemAutoIfGlobal, while a fresh command has fsemAuto.
        EXPECT_EQ(c->FreezeScreenEnabledMode(), fsemAutoIfGlobal);
        // This item and the timeout below are not in the section, so both read as -1.
        EXPECT_EQ(c->OnContinue_SyncToVideoEnd_OfPlayerAtAddress(), -1);
        EXPECT_EQ(c->FreezeScreenTimeOutMS(), -1);
    }
}

TEST_F(ControlCommandTest, SectionAndBinaryFormsKeepEveryValue) {
    TControlCommand* a = Add<TControlCommand>();
    a->SetWebClientCommand(QStringLiteral("show\r\nred"));
    a->SetID(QStringLiteral("12"));
    a->SetIDColor(0x0000FF);
    // Forward and backward get different actions and targets, so a reader or writer that swaps the
    // two directions fails.
    a->SetAction_Vorwards(SSE_GotoIDAndStart);
    a->SetGotoID_Vorwards(QStringLiteral("13"));
    a->SetAction_Backwards(SSE_ExecRemoteCommand);
    a->SetGotoID_Backwards(QStringLiteral(".STOP"));
    a->SetOnJumpHereExecuteCommand(QStringLiteral(".PAUSE"));
    a->SetOnContinue_WaitForReady(true);
    a->SetOnGotoFrom_SyncToVideoEnd(true);
    a->SetOnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress(2);
    a->SetFreezeScreenEnabledMode(fsemON);
    a->SetFreezeScreenTimeOutMS(500);
    a->SetFreezeScreenMode(rfmImmediate);
    // Used for both stored forms. Most values are compared with the source command; the ones given
    // as literals also prove that the setters took effect.
    const auto same = [a](TControlCommand& b) {
        EXPECT_EQ(b.WebClientCommand(), a->WebClientCommand());
        EXPECT_EQ(b.ID(), a->ID());
        EXPECT_EQ(b.IDColor(), a->IDColor());
        EXPECT_EQ(b.Action_Vorwards(), a->Action_Vorwards());
        EXPECT_EQ(b.GotoID_Vorwards(), a->GotoID_Vorwards());
        EXPECT_EQ(b.Action_Backwards(), a->Action_Backwards());
        EXPECT_EQ(b.GotoID_Backwards(), a->GotoID_Backwards());
        EXPECT_EQ(b.OnJumpHereExecuteCommand(), a->OnJumpHereExecuteCommand());
        EXPECT_TRUE(b.OnContinue_WaitForReady());
        EXPECT_TRUE(b.OnGotoFrom_SyncToVideoEnd());
        EXPECT_EQ(b.OnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress(), 2);
        EXPECT_EQ(b.FreezeScreenEnabledMode(), fsemON);
        EXPECT_EQ(b.FreezeScreenTimeOutMS(), 500);
        EXPECT_EQ(b.FreezeScreenMode(), rfmImmediate);
    };

    const QString text = Saved(*a);
    // The CR LF pair is stored as the characters 0x0C 0x0B, which keeps a text of several lines in
    // one item line. The escape \x0b ends here because r is no hex digit; before a word starting
    // with a to f it would swallow that letter too.
    EXPECT_TRUE(text.contains(QStringLiteral("WebClientCommand=show\x0c\x0bred")));
    TControlCommand* fromText = Add<TControlCommand>();
    // Version 6.00 lies above the 3.x and 5.12 limits used earlier, so no old-file conversion
    // mixes into the comparison.
    LoadFrom(*fromText, 6.00, [&](TSectionItemDatei& f) { a->WriteData(f, QStringLiteral("C")); });
    same(*fromText);

    const QString path = DataRoot.filePath(QStringLiteral("record.bin"));
    {
        TQMXFileStream out(path, fmCreate);
        a->BinaryWriteData(out);
    }
    TControlCommand* fromRecord = Add<TControlCommand>();
    TQMXFileStream in(path, fmOpenRead);
    fromRecord->BinaryReadData(in);
    // The reader has to consume exactly what the writer produced. One field too few or too many
    // would leave whatever follows in a stream misaligned.
    EXPECT_EQ(in.Position(), in.Size());
    same(*fromRecord);
}

// Each setting is read when its section holds it alone: the readers skip
// the settings a section holds none of with one look.
TEST_F(ControlCommandTest, EachSettingIsReadWhenItIsTheOnlyOneStored) {
    using TCheck = std::function<bool(const TControlCommand&)>;
    const struct {
        const char* Item;
        QString Value;
        // Run on the command before and after loading, so it has to be false for a fresh command.
        TCheck Read;
    } cases[] = {
        {"WebClientCommand", QStringLiteral("go"),
         [](const TControlCommand& c) { return c.WebClientCommand() == "go"; }},
        {"ID", QStringLiteral("7"), [](const TControlCommand& c) { return c.ID() == "7"; }},
        {"IDColor", QStringLiteral("255"), [](const TControlCommand& c) { return c.IDColor() == 255; }},
        {"Action", QString::number(SSE_Pause),
         [](const TControlCommand& c) { return c.Action_Vorwards() == SSE_Pause; }},
        {"GotoID", QStringLiteral("12"), [](const TControlCommand& c) { return c.GotoID_Vorwards() == "12"; }},
        {"Action_Backwards", QString::number(SSE_Pause),
         [](const TControlCommand& c) { return c.Action_Backwards() == SSE_Pause; }},
        {"GotoID_Backwards", QStringLiteral("3"), [](const TControlCommand& c) { return c.GotoID_Backwards() == "3"; }},
        {"OnJumpHereExecuteCommand", QStringLiteral(".STOP"),
         [](const TControlCommand& c) { return c.OnJumpHereExecuteCommand() == ".STOP"; }},
        {"OnContinue_WaitForReady", QStringLiteral("1"),
         [](const TControlCommand& c) { return c.OnContinue_WaitForReady(); }},
        {"OnContinue_SyncToVideoEnd", QStringLiteral("1"),
         [](const TControlCommand& c) { return c.OnContinue_SyncToVideoEnd(); }},
        {"OnGotoFrom_SyncToVideoEnd", QStringLiteral("1"),
         [](const TControlCommand& c) { return c.OnGotoFrom_SyncToVideoEnd(); }},
        {"OnContinue_SyncToVideoEnd_OfPlayerAtAddress", QStringLiteral("4"),
         [](const TControlCommand& c) { return c.OnContinue_SyncToVideoEnd_OfPlayerAtAddress() == 4; }},
        {"OnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress", QStringLiteral("5"),
         [](const TControlCommand& c) { return c.OnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress() == 5; }},
        {"FreezeScreenEnabledMode", QString::number(fsemON),
         [](const TControlCommand& c) { return c.FreezeScreenEnabledMode() == fsemON; }},
        {"FreezeScreenTimeOutMS", QStringLiteral("800"),
         [](const TControlCommand& c) { return c.FreezeScreenTimeOutMS() == 800; }},
        {"FreezeScreenFadeDurationMS", QStringLiteral("90"),
         [](const TControlCommand& c) { return c.FreezeScreenFadeDurationMS() == 90; }},
        {"FreezeScreenMode", QString::number(rfmImmediate),
         [](const TControlCommand& c) { return c.FreezeScreenMode() == rfmImmediate; }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Item);
        TControlCommand* c = Add<TControlCommand>();
        // Proves that the stored value differs from the default. Otherwise a setting that is never
        // read would pass; a timeout case with -1, for example, would prove nothing.
        ASSERT_FALSE(k.Read(*c));
        LoadFrom(*c, 6.00, [&](TSectionItemDatei& f) {
            // Duration is not one of the table's settings, so the tested item is still the only
            // one of them in the section.
            f.WriteInteger(QStringLiteral("C"), QStringLiteral("Duration"), 0);
            // Numbers and flags are written as text too, which lets one table hold all the cases.
            f.WriteString(QStringLiteral("C"), QString::fromLatin1(k.Item), k.Value);
        });
        EXPECT_TRUE(k.Read(*c));
    }
}

TEST_F(ControlCommandTest, OnlyRealChangesRaiseTheChangeTag) {
    TControlCommand* c = Add<TControlCommand>();
    TZELWebControlStateCommand* w = Add<TZELWebControlStateCommand>();
    TCommandList* controls = c->ParentCommandList();
    TCommandList* states = w->ParentCommandList();
    ASSERT_NE(controls, nullptr);
    ASSERT_NE(states, nullptr);

    // Taken after both commands are in their lists, so that just the setter calls below are
    // measured.
    int tag = controls->LastChangedTag();
    c->SetID(QStringLiteral("1"));
    EXPECT_GT(controls->LastChangedTag(), tag);
    tag = controls->LastChangedTag();
    c->SetID(QStringLiteral("1"));
    // fsemAuto is already the default, so this call changes nothing, like the repeated ID before
    // it.
    c->SetFreezeScreenEnabledMode(fsemAuto);
    EXPECT_EQ(controls->LastChangedTag(), tag);

    EXPECT_EQ(w->ControlStateColorHEXStr(), QStringLiteral("1FFFFFFF"));
    tag = states->LastChangedTag();
    w->SetControlStateColor(0x0000FF);  // pure red
    // The text is eight hex digits of the stored number, with red in the lowest byte: 0x0000FF
    // gives 000000FF.
    EXPECT_EQ(w->ControlStateColorHEXStr(), QStringLiteral("000000FF"));
    // Compared with greater-than, so a setter may raise the tag by more than one step.
    EXPECT_GT(states->LastChangedTag(), tag);
    tag = states->LastChangedTag();
    w->SetControlStateColor(0x0000FF);
    EXPECT_EQ(states->LastChangedTag(), tag);
}

TEST_F(ControlCommandTest, ControlStateCommandKeepsItsLinesInBothForms) {
    TZELWebControlStateCommand* a = Add<TZELWebControlStateCommand>();
    a->SetControlStateID(QStringLiteral("door"));
    a->SetControlStateColor(0x00FF00);
    a->SetControlStateCommand(QStringLiteral(".START\r\n.STOP"));
    EXPECT_FALSE(a->IsEmptyState());
    // A fresh command is the counterpart: with no ID, color or command set it counts as empty.
    EXPECT_TRUE(Add<TZELWebControlStateCommand>()->IsEmptyState());
    EXPECT_TRUE(Saved(*a).contains(QStringLiteral("ControlStateCommand=.START\x0c\x0b.STOP")));

    TZELWebControlStateCommand* b = Add<TZELWebControlStateCommand>();
    LoadFrom(*b, 6.00, [&](TSectionItemDatei& f) { a->WriteData(f, QStringLiteral("C")); });
    EXPECT_EQ(b->ControlStateCommand(), a->ControlStateCommand());
    EXPECT_EQ(b->ControlStateID(), QStringLiteral("door"));
    EXPECT_EQ(b->ControlStateColorHEXStr(), QStringLiteral("0000FF00"));

    const QString path = DataRoot.filePath(QStringLiteral("state.bin"));
    {
        TQMXFileStream out(path, fmCreate);
        a->BinaryWriteData(out);
    }
    TZELWebControlStateCommand* c = Add<TZELWebControlStateCommand>();
    TQMXFileStream in(path, fmOpenRead);
    c->BinaryReadData(in);
    EXPECT_EQ(c->ControlStateCommand(), a->ControlStateCommand());
    EXPECT_EQ(c->ControlStateColor(), 0x00FF00);
}

TEST_F(ControlCommandTest, ProjectSectionKeepsEnabled) {
    TControlManager m;
    m.SetEnabled(false);
    const QString path = DataRoot.filePath(QStringLiteral("settings.txt"));
    {
        TSectionItemDatei file;
        file.SetDateiName(path);
        ASSERT_TRUE(file.SetMode(pdmWriting));
        m.SaveValues(file);
        ASSERT_TRUE(file.ResetMode());
    }
    TControlManager loaded;
    // Set to the opposite of the saved value, so the final false can only come from the file.
    loaded.SetEnabled(true);
    TSectionItemDatei file;
    file.SetDateiName(path);
    ASSERT_TRUE(file.SetMode(pdmReading));
    loaded.LoadValues(file);
    EXPECT_FALSE(loaded.Enabled());
}

}  // namespace
