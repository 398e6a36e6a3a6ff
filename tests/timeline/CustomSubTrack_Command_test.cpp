#include "timeline/SubTrackTestSupport.h"

#include "project/Datei_SectionItem.h"
#include "project/Datei_Stream.h"
#include "services/EditModeServices.h"
#include "services/MainWindowServices.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

using namespace subtracktest;

namespace {

class SubTrackCommandTest : public CommandModelTest {
protected:
    TTestCommandListmanager Manager;

    template <typename T = TPlainSubTrackCommand>
    T* Make(int64_t Start, int64_t Duration) {
        return MakeCommand<T>(Manager, 0, Start, Duration);
    }
    // The manager's update pass over every command.
    void UpdatePass() {
        for (TCustomCommand* C : Manager.Chain()) C->CheckRecalcCalulatedPositions(true, true);
    }
};

// The duration of a stretching command follows its successor in the update
// pass, whether or not the command was ever painted.
TEST_F(SubTrackCommandTest, StretchToNextFollowsTheNextCommandWithoutPainting) {
    auto* A = Make(0, Sec);
    auto* B = Make(5 * Sec, Sec);
    A->SetStretchToNext(true);
    UpdatePass();
    EXPECT_EQ(A->PossibleDauer(), 5 * Sec);
    EXPECT_EQ(A->EndZeit(), 5 * Sec);
    EXPECT_EQ(A->StretchedPossibleDauer(), 5 * Sec);

    B->SetStartZeit(8 * Sec);
    UpdatePass();
    EXPECT_EQ(A->PossibleDauer(), 8 * Sec);
    // A second pass changes nothing (no back and forth with the duration rules).
    EXPECT_FALSE(A->CheckDauer(true));
    EXPECT_EQ(A->PossibleDauer(), 8 * Sec);

    // The last command keeps its own duration.
    B->SetStretchToNext(true);
    UpdatePass();
    EXPECT_EQ(B->PossibleDauer(), Sec);
}

TEST_F(SubTrackCommandTest, StretchToNextIsStoredInTextAndBinaryForm) {
    QTemporaryDir Dir;
    auto* A = Make(0, Sec);
    A->SetStretchToNext(true);

    const QString TextName = Dir.filePath("cmds.txt");
    WriteSections(TextName, [&](TSectionItemDatei& File) { A->WriteData(File, "Cmd"); });
    TPlainSubTrackCommand Loaded(nullptr);
    TPlainSubTrackCommand Missing(nullptr);
    Missing.SetStretchToNext(true);
    ReadSections(TextName, [&](TSectionItemDatei& File) {
        Loaded.LoadData(File, "Cmd");
        Missing.LoadData(File, "Other");
    });
    EXPECT_TRUE(Loaded.StretchToNext());
    EXPECT_FALSE(Missing.StretchToNext());

    const QString BinName = Dir.filePath("cmd.bin");
    {
        TQMXFileStream Out(BinName, fmCreate);
        A->BinaryWriteData(Out);
    }
    {
        TQMXFileStream In(BinName, fmOpenRead);
        TPlainSubTrackCommand Read(nullptr);
        Read.BinaryReadData(In);
        EXPECT_TRUE(Read.StretchToNext());
    }

    // A record cut before the flag is refused.
    QFile::resize(BinName, QFileInfo(BinName).size() - 1);
    TQMXFileStream Short(BinName, fmOpenRead);
    TPlainSubTrackCommand Refused(nullptr);
    EXPECT_THROW(Refused.BinaryReadData(Short), ECommandReadError);
}

TEST_F(SubTrackCommandTest, SubtrackNumbersAndRegistry) {
    TSubTrackClassList Dest;
    const auto& Plain = static_cast<const TCustomSubTrackCommandClass&>(TPlainSubTrackCommand::Class());
    const auto& Channel = static_cast<const TCustomSubTrackCommandClass&>(TChannelSubTrackCommand::Class());
    // An overview strip first: the classes get subtracks 1 and 2.
    AssignSubTrackNumbers({nullptr, &Channel, &Plain}, Dest);
    EXPECT_EQ(Dest, (TSubTrackClassList{&Channel, &Plain}));
    EXPECT_EQ(Channel.SubTrackNr(), 1);
    EXPECT_EQ(Plain.SubTrackNr(), 2);
    Dest.clear();
    AssignSubTrackNumbers({&Plain, &Channel}, Dest);
    EXPECT_EQ(Plain.SubTrackNr(), 0);
    EXPECT_EQ(Channel.SubTrackNr(), 1);
    // Restore the numbers the other tests use.
    Plain.CalcSubTrackNr(1);
    Channel.CalcSubTrackNr(2);
    // The base class has no cell.
    EXPECT_EQ(TCustomSubTrackCommand::Class().SubTrackNr(), -1);

    RegisterSubTrackCommandClass(&Plain);
    const size_t Before = RegisteredSubTrackCommandClasses().size();
    RegisterSubTrackCommandClass(&Plain);
    RegisterSubTrackCommandClass(nullptr);
    EXPECT_EQ(RegisteredSubTrackCommandClasses().size(), Before);
}

// What dragging this command means for another (the table of the
// commands-in-progress edit). This command spans 10..20 s.
TEST_F(SubTrackCommandTest, CommandsInProgressActions) {
    auto* This = Make(10 * Sec, 10 * Sec);
    struct Case {
        const char* Name;
        TMehrSpurmodus Mode;
        int64_t CheckStart, CheckDuration;
        bool Selected;
        int64_t MoveStart, MoveDauer;
        TCommandsInProgressAction Expected;
    };
    const Case Cases[] = {
        {"start drag over a command inside", msmMoveStartZeit, 12 * Sec, 2 * Sec, false, 13 * Sec, -1,
         cipaMoveStartZeit},
        {"start drag, command behind the new start", msmMoveStartZeit, 12 * Sec, 2 * Sec, false, 11 * Sec, -1,
         cipaNull},
        {"start drag past the command's end", msmMoveStartZeit, 12 * Sec, 2 * Sec, false, 15 * Sec, -1,
         cipaMoveCommand},
        {"end drag into a command", msmMoveDauer, 12 * Sec, 2 * Sec, false, -1, 13 * Sec, cipaMoveDauer},
        {"move, command before the area ending inside", msmMoveCommand, 5 * Sec, 7 * Sec, false, -1, -1, cipaMoveDauer},
        {"move, command inside reaching beyond", msmMoveCommand, 15 * Sec, 10 * Sec, false, -1, -1, cipaMoveStartZeit},
        {"move, command wholly outside", msmMoveCommand, 30 * Sec, Sec, false, -1, -1, cipaNull},
        {"move, selected command", msmMoveCommand, 30 * Sec, Sec, true, -1, -1, cipaMoveCommand},
        {"other modes", msmRectangleSelect, 12 * Sec, Sec, false, -1, -1, cipaNull},
    };
    int Address = 1;
    for (const Case& C : Cases) {
        // Each on an address of its own, so that no neighbour limits it.
        auto* Check = MakeCommand<TPlainSubTrackCommand>(Manager, Address++, C.CheckStart, C.CheckDuration);
        Check->CheckRecalcCalulatedPositions(true, true);
        TCommandFields::SetSelectedField(Check, C.Selected);
        EXPECT_EQ(This->CiP_Calc_cipActionForCommand(Check, C.Mode, C.MoveStart, C.MoveDauer, -1, -1), C.Expected)
            << C.Name;
    }
    SetCiP_MehrSpurModus(msmScaleCommand);
    TPlainSubTrackCommand Selected(nullptr);
    TCommandFields::SetSelectedField(&Selected, true);
    EXPECT_EQ(This->CiP_Calc_cipActionForCommand(&Selected, msmRectangleSelect, -1, -1, -1, -1), cipaMoveCommand);
    SetCiP_MehrSpurModus(msmIdle);
}

// A command of a hidden subtrack is hit in the overview strip: unselected in
// the strip's upper half, selected only on its two drawn lines.
TEST_F(SubTrackCommandTest, HiddenSubtrackCommandIsHitInTheOverviewStrip) {
    TSubTrackTrack Track;
    auto* C = Make(100 * UnitsPerPixel, 50 * UnitsPerPixel);
    Manager.ResolveLists();
    EXPECT_TRUE(C->IsPosInCommand(&Track, QPoint(120, 20), nullptr, false));  // its own row (10..40)
    EXPECT_FALSE(C->IsPosInCommand(&Track, QPoint(120, 5), nullptr, false));  // not the strip while visible

    Track.Visible[1] = false;
    EXPECT_TRUE(C->IsPosInCommand(&Track, QPoint(120, 4), nullptr, false));
    EXPECT_FALSE(C->IsPosInCommand(&Track, QPoint(120, 2), nullptr, false));
    EXPECT_FALSE(C->IsPosInCommand(&Track, QPoint(120, 7), nullptr, false));

    TCommandFields::SetSelectedField(C, true);
    EXPECT_TRUE(C->IsPosInCommand(&Track, QPoint(120, 1), nullptr, false));
    EXPECT_TRUE(C->IsPosInCommand(&Track, QPoint(120, 2), nullptr, false));
    EXPECT_FALSE(C->IsPosInCommand(&Track, QPoint(120, 4), nullptr, false));
    QRect Extends;
    EXPECT_TRUE(C->IsPosInCommand(&Track, QPoint(120, 2), &Extends, false));
    EXPECT_EQ(Extends.top(), 0);
    EXPECT_EQ(Extends.bottom(), 10);
}

// On the overview strip a hidden command offers to open the subtracks; with
// the button down the subtracks of the commands under the pointer open.
TEST_F(SubTrackCommandTest, OverviewStripOpensHiddenSubtracks) {
    struct TFindingTrack : TSubTrackTrack {
        TCustomCommand* Found = nullptr;
        TCustomCommand* FindAnyCommandAtPos(const QPoint&) override {
            // Found until its subtrack is open.
            return Found && !SubTrackVisible(1) ? Found : nullptr;
        }
    } Track;
    auto* C = Make(100 * UnitsPerPixel, 50 * UnitsPerPixel);
    Manager.ResolveLists();
    Track.Found = C;
    Track.Visible[1] = false;
    Track.MausPos = QPoint(120, 4);
    EXPECT_EQ(C->CalcCommandMehrSpurModus(&Track, ScanAllModi), msmSubtrackShowUsedButHiddenSubTracks);
    EXPECT_EQ(Track.Cursor, CursorOpenSubTracks);
    EXPECT_TRUE(Track.Hint.startsWith("Open all used subtracks\nat position: ")) << Track.Hint.toStdString();
    EXPECT_FALSE(Track.Visible[1]);
    Track.MausKeys = 1;
    C->CalcCommandMehrSpurModus(&Track, ScanAllModi);
    EXPECT_TRUE(Track.Visible[1]);
}

// The frame in the command's row, and the two lines in the overview strip
// while the row is hidden.
TEST_F(SubTrackCommandTest, PaintsFrameInItsRowAndLinesInTheStrip) {
    TSubTrackTrack Track;
    auto* C = Make(100 * UnitsPerPixel, 50 * UnitsPerPixel);
    Manager.ResolveLists();
    QImage Image(200, 80, QImage::Format_RGB32);
    Image.fill(Qt::white);
    {
        QPainter P(&Image);
        C->Paint(&Track, 0, P);
    }
    const QRgb Blue = qRgb(0, 0, 255);
    EXPECT_EQ(Image.pixel(100, 25), Blue);  // left edge in row 1 (11..39)
    EXPECT_EQ(Image.pixel(149, 25), Blue);  // right edge at end pixel - 1
    EXPECT_EQ(Image.pixel(120, 11), Blue);  // top edge
    EXPECT_EQ(Image.pixel(120, 25), qRgb(255, 255, 255));
    EXPECT_EQ(Image.pixel(120, 3), qRgb(255, 255, 255));
    Image.save(zeltest::screenshotPath("subtrack_command_row"));

    Track.Visible[1] = false;
    Image.fill(Qt::white);
    {
        QPainter P(&Image);
        C->Paint(&Track, 0, P);
    }
    EXPECT_EQ(Image.pixel(120, 2), Blue);
    EXPECT_EQ(Image.pixel(120, 3), Blue);
    EXPECT_EQ(Image.pixel(120, 25), qRgb(255, 255, 255));
    Image.save(zeltest::screenshotPath("subtrack_command_strip"));
}

}  // namespace

namespace {

using TChannelTestProject = TProjectWithControl<TQuietMehrSpurControl>;

class SubTrackChannelMoveTest : public ManagerModelTest<TChannelTestProject> {
protected:
    bool SingleMode = false;
    void SetUp() override {
        CommandModelTest::SetUp();
        WasFormClosed = ApplicationFormClosed.exchange(false);
        TEditModeServices S = EditModeServices();
        S.SingleModeActive = [this] { return SingleMode; };
        SetEditModeServices(S);
        Manager = std::make_unique<TCommandListmanager>(&Project);
    }
};

// Dragging a channel command two rows down moves every selected command of
// its class by two channels and grows the subtrack's channel count.
TEST_F(SubTrackChannelMoveTest, DraggingMovesSelectedCommandsByTheChannelDifference) {
    TSubTrackTrack Track;
    Track.Channels = {0, 0, 3};
    std::vector<TCustomCommand*> Commands;
    for (int I = 0; I < 3; ++I) {
        TCustomCommand* C = AddLiveCommand<TChannelSubTrackCommand>(*Manager, 0, I * 10 * Sec);
        TCommandAccess Access(Manager.get(), true);
        C->SetChannelNr(I);
        Commands.push_back(C);
    }
    SelectLiveCommands(*Manager, Commands);
    // Row 2 spans y 40..130 with three channels of 30 pixels.
    Track.Mode = msmMoveCommand;
    Track.MausPos = QPoint(5, 115);
    Commands[0]->CommandMehrSpurModusVerarbeitung(&Track);
    EXPECT_EQ(Commands[0]->ChannelNr(), 2);
    EXPECT_EQ(Commands[1]->ChannelNr(), 3);
    EXPECT_EQ(Commands[2]->ChannelNr(), 4);
    EXPECT_EQ(Track.Channels[2], 5);
    EXPECT_TRUE(Track.MausMoved);

    // In single mode only the dragged command moves.
    SingleMode = true;
    Track.Channels = {0, 0, 3};
    Track.MausPos = QPoint(5, 45);  // channel 0
    Commands[1]->CommandMehrSpurModusVerarbeitung(&Track);
    EXPECT_EQ(Commands[1]->ChannelNr(), 0);
    EXPECT_EQ(Commands[0]->ChannelNr(), 2);
    EXPECT_EQ(Commands[2]->ChannelNr(), 4);
}

}  // namespace
