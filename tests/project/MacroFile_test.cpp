/*
 * Exercises the saving and pasting of command macros and the binary snapshots of a project, using
 * projects tied to in-memory controls. A macro test selects commands in one project, saves them to
 * a file under a scratch data root, sometimes damages or rewrites that file, then loads it into
 * another project and compares what landed there. Snapshot tests make a similar round trip through
 * a binary stream, at times back into the same project. The fixture installs service callbacks
 * that collect message boxes and decide track compatibility. Pasted commands are told from those
 * already present by their selection.
 */
#include "project/MacroFile.h"

#include "CommandModelFixture.h"
#include "MehrSpurProjektFixture.h"
#include "ServicesEdit.h"
#include "foundation/Global_FileTypes.h"
#include "services/TransportServices.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"

#include <QFile>

#include <algorithm>
#include <limits>

using cmdtest::Sec;
using cmdtest::TChannelCommand;
using cmdtest::TTestCommand;
using projtest::TMemoryMehrSpurControl;

namespace {

// A track of the class every test command is shown on, addresses 0..7.
using TTestTrack = cmdtest::TAddressTrack;

// Its second field points to the class reference of TCustomSpurControl, yet a macro saved there
// counts as coming from another class: on a track of this class the pasted commands keep their
// stored addresses.
const TClassRef OtherTrackClass{"TOtherSpurControl", &TCustomSpurControl_ClassRef};

// One command as the tests compare it.
struct TValues {
    QString Class;
    int Address;
    int64_t Start;
    int64_t Duration;
    std::vector<int> Groups;
    bool operator==(const TValues&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TValues. Without it a failed comparison would print raw bytes instead of, for example,
// "TTestCommand@2 ..." with start, duration and groups.
void PrintTo(const TValues& V, std::ostream* Os) {
    *Os << V.Class.toStdString() << "@" << V.Address << " " << V.Start << "+" << V.Duration << " groups";
    for (int G : V.Groups) *Os << " " << G;
}

class MacroFileTest : public cmdtest::CommandModelTest {
protected:
    zeltest::ScopedDataRoot Root;
    QStringList Boxes;
    // Switch and message in one: while it is empty the compatibility callback answers true; any
    // text makes it answer false and is handed out as the reason.
    QString Incompatible;

    void SetUp() override {
        CommandModelTest::SetUp();
        BuildFileTypeTables();
        // The window table starts out empty and gets a MessageBox only. The transport table
        // further down is edited instead, so just the two entries named there change.
        SetWindowLayerServices(TWindowLayerServices());
        TServicesEdit(WindowLayerServices, SetWindowLayerServices)->MessageBox =
            [this](const QString& Text, const QString& Caption, int, int) {
                Boxes << Caption + ": " + Text;
                return int(pmaOk);
            };
        TServicesEdit H(TransportServices, SetTransportServices);
        H->CollectedAddressesInfosForAllTrackTypes_Selectedommands_Write = [](TSectionItemDatei& F, const QString& S) {
            F.WriteString(S, "Addresses", "test");
        };
        H->CollectedAddressesInfosForAllTrackTypes_AreCompatible = [this](QString& Info) {
            Info = Incompatible;
            return Incompatible.isEmpty();
        };
    }
    // The callbacks capture this fixture, so both tables are emptied before it is destroyed; one
    // left installed would reach into a dead object.
    void TearDown() override {
        SetTransportServices(TTransportServices());
        SetWindowLayerServices(TWindowLayerServices());
        CommandModelTest::TearDown();
    }

    // Control is declared before Projekt because the project keeps using the control it is
    // connected to: members are destroyed in reverse order, so the project goes first.
    struct TTab {
        TMemoryMehrSpurControl Control;
        TMehrSpurProjekt Projekt{nullptr};
        TCommandListmanager& M() { return *Projekt.CommandListManager(); }
        TTab() { Projekt.ConnectToMehrSpurControl(&Control); }
    };

    template <typename T = TTestCommand>
    static TCustomCommand* Add(TTab& Tab, int Address, int64_t Start, std::vector<int> Groups = {}) {
        return cmdtest::AddLiveCommand<T>(Tab.M(), Address, Start, Groups);
    }

    // SaveMacro and the snapshot modes 1 and 2 work on the selection made here. The list update
    // has to follow the selection.
    static void Select(TTab& Tab, const std::vector<TCustomCommand*>& Commands) {
        cmdtest::SelectLiveCommands(Tab.M(), Commands);
        Tab.M().UpdateLists(false, true);
    }

    // Walks the manager's chain with Last as the cursor: 0 asks for the first command, 1 for the
    // one after it, and null ends the walk. Commands flagged as deleted are skipped, since they
    // may still hang in the chain.
    static std::vector<TValues> Commands(TTab& Tab, bool OnlySelected) {
        std::vector<TValues> Result;
        TCustomCommand* Last = nullptr;
        for (TCustomCommand* C = Tab.M().Commands(0, Last); C; C = Tab.M().Commands(1, Last)) {
            if (C->CommandDeleted() || (OnlySelected && !C->Selected())) continue;
            std::vector<int> Groups;
            for (int i = 0; i < C->GroupIDCount(); ++i) Groups.push_back(C->GetGroupID(i));
            Result.push_back({C->ClassType().ClassName(), C->Address(), C->StartZeit(), C->Dauer(), Groups});
        }
        // The chain's order is not fixed, so the rows are put in order of start and then address.
        // Tests rely on this when they index the result.
        std::sort(Result.begin(), Result.end(), [](const TValues& A, const TValues& B) {
            return std::tie(A.Start, A.Address) < std::tie(B.Start, B.Address);
        });
        return Result;
    }

    QString Macro() const { return Root.filePath("clip.ZEL_Macro"); }
    QString Snapshot() const { return Root.filePath("step.bin"); }

    // Mode 0 writes the whole project, 1 the selected commands, and 2 the selected commands as
    // deletions to be carried out on loading.
    void SaveSnapshot(TTab& Tab, int Mode) {
        // With the old file gone, the bytes a test reads afterwards can only come from this save,
        // even when a test saves twice.
        QFile::remove(Snapshot());
        TQMXFileStream Out(Snapshot(), fmCreate);
        Tab.Projekt.SaveProjectToBinaryFile(Out, false, Mode, "test");
    }
    void LoadSnapshot(TTab& Tab) {
        TQMXFileStream In(Snapshot(), fmOpenRead);
        Tab.Projekt.LoadProjectFromBinaryFile(In, true, "test");
    }
    // A file that cannot be opened gives an empty array, which the size checks in the tests then
    // turn into a failure.
    QByteArray SnapshotBytes() const {
        QFile F(Snapshot());
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
    }
};

// ---------------------------------------------------------------------------
// Macros
// ---------------------------------------------------------------------------

TEST_F(MacroFileTest, PastedGroupsLandAboveTheProjectsHighestGroup) {
    // Stored IDs are relative to the lowest group ID of the selection, and pasting adds the
    // destination's highest ID plus one. In the first case 5 and 7 are stored as 0 and 2, and with
    // 9 as the highest they become 10 and 12. In a destination without groups, 3 is stored as 0
    // and pasted as 1. One offset serves the whole macro, so the gap between 2 and 6 survives as
    // 10 and 14.
    struct TCase {
        std::vector<std::vector<int>> Groups;  // per command, in start order
        int ProjectMaxGroup;                   // 0: the project has no groups
        std::vector<std::vector<int>> Stored;
        std::vector<std::vector<int>> Pasted;
    };
    // A group of one command dissolves, so every group here has two.
    const TCase Cases[] = {
        {{{5}, {5}, {7}, {7}}, 9, {{0}, {0}, {2}, {2}}, {{10}, {10}, {12}, {12}}},
        {{{3}, {3}}, 0, {{0}, {0}}, {{1}, {1}}},
        {{{2, 6}, {6}, {2, 6}}, 9, {{0, 4}, {4}, {0, 4}}, {{10, 14}, {14}, {10, 14}}},
        {{{}, {4}, {4}}, 9, {{}, {0}, {0}}, {{}, {10}, {10}}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Pasted.front().empty() ? -1 : Case.Pasted.front().front());
        TTab Source;
        std::vector<TCustomCommand*> Picked;
        // The starts of 10, 20, 30 seconds and so on rise with the index, so the sorted result of
        // Commands lines up with Case.Groups.
        for (size_t i = 0; i < Case.Groups.size(); ++i)
            Picked.push_back(Add(Source, 2, int64_t(i + 1) * 10 * Sec, Case.Groups[i]));
        Select(Source, Picked);
        ASSERT_TRUE(Source.Projekt.SaveMacro(Macro()));
        // The source keeps its own groups.
        for (size_t i = 0; i < Picked.size(); ++i) EXPECT_EQ(Commands(Source, true)[i].Groups, Case.Groups[i]);

        TSectionItemDatei File;
        File.SetDateiName(Macro());
        ASSERT_TRUE(File.PrepareReading());
        EXPECT_EQ(File.ReadString("ZEL Tarvix 2 Multitrack Project", "Filetype", ""), "Macro");
        EXPECT_EQ(File.ReadInteger("Macro_Globals", "CommandCount", -1), int64_t(Picked.size()));
        // The commands' order in the file follows the manager's chain, not their
        // starts: compare the stored group lists as a set.
        std::vector<std::vector<int>> Stored;
        for (size_t i = 0; i < Case.Stored.size(); ++i) {
            std::vector<int> Groups;
            // An absent item reads as -1 while stored IDs begin at 0, so the first negative number
            // ends the command's list.
            for (int g = 0;; ++g) {
                const int64_t ID = File.ReadInteger(QString("CmdNr_%1").arg(i), QString("GroupID_%1").arg(g), -1);
                if (ID < 0) break;
                Groups.push_back(int(ID));
            }
            Stored.push_back(Groups);
        }
        std::vector<std::vector<int>> Expected = Case.Stored;
        std::sort(Stored.begin(), Stored.end());
        std::sort(Expected.begin(), Expected.end());
        EXPECT_EQ(Stored, Expected);
        File.ResetMode();

        TTab Dest;
        // Two commands carry the pair so that neither group dissolves. They stay unselected, which
        // is why Commands(Dest, true) below returns the pasted commands alone.
        if (Case.ProjectMaxGroup > 0)
            for (int i = 0; i < 2; ++i) Add(Dest, 0, i * Sec, {1, Case.ProjectMaxGroup});
        TTestTrack Track;
        ASSERT_TRUE(Dest.Projekt.LoadMacro(Macro(), 100 * Sec, 2, &Track, false, false));
        const std::vector<TValues> Pasted = Commands(Dest, true);
        ASSERT_EQ(Pasted.size(), Case.Pasted.size());
        for (size_t i = 0; i < Pasted.size(); ++i) EXPECT_EQ(Pasted[i].Groups, Case.Pasted[i]) << i;
    }
}

TEST_F(MacroFileTest, MacroIsPlacedAtTheDropPositionAndOnASameClassTrackAtItsAddress) {
    TTab Source;
    // The anchor is the command of the lowest address (and start).
    Select(Source, {Add(Source, 2, 40 * Sec), Add<TChannelCommand>(Source, 3, 45 * Sec), Add(Source, 5, 50 * Sec)});
    ASSERT_TRUE(Source.Projekt.SaveMacro(Macro()));

    struct TCase {
        const TClassRef* TrackClass;
        std::vector<int> Addresses;
    };
    // The anchor, address 2 at 40 s, lands on the drop point, address 0 at 7 s. On a track of the
    // same class both offsets apply: addresses 2, 3, 5 fall by 2 to 0, 1, 3, and starts 40, 45, 50
    // fall by 33 to 7, 12, 17. On the other class only the time offset applies.
    for (const TCase& Case : {TCase{&TCustomSpurControl_ClassRef, {0, 1, 3}}, TCase{&OtherTrackClass, {2, 3, 5}}}) {
        SCOPED_TRACE(Case.TrackClass->ClassName);
        TTab Dest;
        Add(Dest, 0, 0);
        TTestTrack Track(*Case.TrackClass);
        Dest.Projekt.LoadMacro(Macro(), 7 * Sec, 0, &Track, false, false);
        const std::vector<TValues> Pasted = Commands(Dest, true);
        const std::vector<TValues> Expected{{"TTestCommand", Case.Addresses[0], 7 * Sec, Sec, {}},
                                            {"TChannelCommand", Case.Addresses[1], 12 * Sec, Sec, {}},
                                            {"TTestCommand", Case.Addresses[2], 17 * Sec, Sec, {}}};
        EXPECT_EQ(Pasted, Expected);
        // Three pasted commands beside the one already there: pasting adds and does not replace.
        EXPECT_EQ(Commands(Dest, false).size(), 4u);
    }

    // Without a destination track there is nothing to place the commands on:
    // they keep their stored positions and addresses (and nothing crashes).
    TTab Dest;
    Add(Dest, 0, 0);
    Dest.Projekt.LoadMacro(Macro(), 7 * Sec, 0, nullptr, false, false);
    const std::vector<TValues> Expected{{"TTestCommand", 2, 40 * Sec, Sec, {}},
                                        {"TChannelCommand", 3, 45 * Sec, Sec, {}},
                                        {"TTestCommand", 5, 50 * Sec, Sec, {}}};
    EXPECT_EQ(Commands(Dest, true), Expected);
}

TEST_F(MacroFileTest, UnloadableCommandsAreSkippedWithOneMessageAndTheRestStays) {
    TTab Source;
    Select(Source, {Add(Source, 1, 0), Add(Source, 2, Sec)});
    ASSERT_TRUE(Source.Projekt.SaveMacro(Macro()));
    // A third command of an unknown type and a fourth beyond its class's addresses.
    {
        TSectionItemDatei In;
        In.SetDateiName(Macro());
        ASSERT_TRUE(In.PrepareReading());
        // The macro is rebuilt rather than appended to: five items of each good command are kept
        // as section|item|value and written out again under a count of 4.
        QStringList Lines;
        for (int i = 0; i < 2; ++i)
            for (const char* Item : {"Type", "CommandGUID", "Address", "StartTime", "Duration"})
                Lines << QString("CmdNr_%1|%2|%3")
                             .arg(i)
                             .arg(Item)
                             .arg(In.ReadString(QString("CmdNr_%1").arg(i), Item, ""));
        In.ResetMode();
        TSectionItemDatei Out;
        Out.SetDateiName(Macro());
        ASSERT_TRUE(Out.PrepareWriting());
        Out.WriteString("ZEL Tarvix 2 Multitrack Project", "Version", "6.00");
        Out.WriteInteger("Macro_Globals", "CommandCount", 4);
        // The last call takes everything from the third field on, so a value that itself contains
        // the separator comes back whole.
        for (const QString& L : Lines) Out.WriteString(L.section('|', 0, 0), L.section('|', 1, 1), L.section('|', 2));
        // No class answers to 999. 502 is the ID of TChannelCommand, which the placement test
        // pastes at address 3; address 4 is beyond its range.
        Out.WriteInteger("CmdNr_2", "Type", 999);
        Out.WriteInteger("CmdNr_3", "Type", 502);
        Out.WriteInteger("CmdNr_3", "Address", 4);
        ASSERT_TRUE(Out.ResetMode());
    }
    TTab Dest;
    TTestTrack Track;
    // False does not mean that nothing was inserted: the two good commands are there, and the two
    // bad ones share a single box.
    EXPECT_FALSE(Dest.Projekt.LoadMacro(Macro(), 0, 0, &Track, false, false));
    EXPECT_EQ(Boxes, QStringList{"Macro load error: The macro contains commands with too large addresses or unknown "
                                 "commandtypes, which could not be loaded."});
    EXPECT_EQ(Commands(Dest, true).size(), 2u);
}

// A damaged macro inserts what it holds of whole commands, and the log names
// the file and says what was missing.
TEST_F(MacroFileTest, DamagedMacrosInsertOnlyWholeCommandsAndTheLogSaysWhy) {
    TTab Source;
    Select(Source, {Add(Source, 1, 0), Add(Source, 2, Sec)});
    ASSERT_TRUE(Source.Projekt.SaveMacro(Macro()));
    QFile F(Macro());
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    const QByteArray Whole = F.readAll();
    F.close();
    // Searches for "[CmdNr_1" in UTF-16, 8 characters of 2 bytes each. The length 16 is given
    // because the text contains zero bytes, and the literal is split before the 1 because "\01"
    // would be read as one octal escape.
    const qsizetype SecondCommand =
        Whole.indexOf(QByteArray("[\0C\0m\0d\0N\0r\0_\0"
                                 "1\0",
                                 16));
    ASSERT_GT(SecondCommand, 0);
    QByteArray Garbage(4000, '\0');
    // A fixed pattern keeps the test repeatable. As 37 is odd, the sequence 11, 48, 85 and so on
    // runs through all 256 byte values before it repeats.
    for (int i = 0; i < Garbage.size(); ++i) Garbage[i] = char((i * 37 + 11) % 256);
    // The cut copy ends right before the second command's section, so its stored count still says
    // 2 while only one command is whole.
    struct Case {
        const char* What;
        QByteArray Bytes;
        size_t Inserted;
        QString Logged;
    } Cases[] = {
        {"garbage", Garbage, 0, "FAILED: no command could be read (not a macro, or damaged)"},
        {"empty", QByteArray(), 0, "FAILED: no command could be read (not a macro, or damaged)"},
        {"cut before its second command", Whole.left(SecondCommand), 1, "is incomplete: 1 of 2 commands were read"},
    };
    for (const Case& C : Cases) {
        ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
        F.write(C.Bytes);
        F.close();
        zeltest::LogCapture Log;
        TTab Dest;
        TTestTrack Track;
        // Inserting part of a cut macro counts as success, unlike the refused commands of the
        // previous test, which make LoadMacro return false.
        EXPECT_EQ(Dest.Projekt.LoadMacro(Macro(), 0, 0, &Track, false, false), C.Inserted > 0) << C.What;
        EXPECT_EQ(Commands(Dest, false).size(), C.Inserted) << C.What;
        EXPECT_TRUE(zeltest::LogCapture::Texts().join(u'\n').contains("--LoadMacro-- (" + Macro() + ") " + C.Logged))
            << C.What << "\n"
            << zeltest::LogCapture::Texts().join(u'\n').toStdString();
    }
}

TEST_F(MacroFileTest, IncompatibleTrackLayoutInsertsNothing) {
    TTab Source;
    Select(Source, {Add(Source, 1, 0)});
    ASSERT_TRUE(Source.Projekt.SaveMacro(Macro()));
    // From here on the compatibility callback refuses, and this text comes back in the box that
    // LoadMacro shows.
    Incompatible = "Needs 2 wave tracks";
    TTab Dest;
    TTestTrack Track;
    EXPECT_FALSE(Dest.Projekt.LoadMacro(Macro(), 0, 0, &Track, false, false));
    EXPECT_EQ(Boxes, QStringList{"Macro not loadable...: Needs 2 wave tracks"});
    EXPECT_TRUE(Commands(Dest, false).empty());
}

TEST_F(MacroFileTest, NothingSelectedOrMissingFileIsRefused) {
    TTab Tab;
    // The command exists but is not selected, so there is nothing to save and no file may appear.
    // The load further down relies on that absence.
    Add(Tab, 1, 0);
    EXPECT_FALSE(Tab.Projekt.SaveMacro(Macro()));
    EXPECT_FALSE(QFile::exists(Macro()));
    TTestTrack Track;
    EXPECT_FALSE(Tab.Projekt.LoadMacro(Macro(), 0, 0, &Track, false, false));
    EXPECT_EQ(Commands(Tab, false).size(), 1u);
}

// ---------------------------------------------------------------------------
// Binary snapshots (the project's SaveProjectToBinaryFile and
// LoadProjectFromBinaryFile)
// ---------------------------------------------------------------------------

TEST_F(MacroFileTest, FullSnapshotRoundTripIsExact) {
    TTab A;
    Add(A, 1, 5 * Sec, {3});
    TCustomCommand* C = Add<TChannelCommand>(A, 2, 7 * Sec, {3, 4});
    C->SetChannelNr(17);
    C->SetComment("with\r\nbreak");
    Add(A, 7, 0);
    A.Projekt.SetProjektLength(5 * 60 * Sec);
    SaveSnapshot(A, 0);
    const QByteArray Bytes = SnapshotBytes();

    // Replaces whatever the other project held.
    TTab B;
    // This command must be gone after loading, or the comparison below finds one row too many.
    Add(B, 4, 99 * Sec);
    LoadSnapshot(B);
    // TValues has no field for the comment, so its text counts only through the file size compared
    // at the end.
    EXPECT_EQ(Commands(B, false), Commands(A, false));
    EXPECT_EQ(B.Projekt.ProjektLength(), 5 * 60 * Sec);
    // The same records again (the chain may list them in another order).
    SaveSnapshot(B, 0);
    EXPECT_EQ(SnapshotBytes().size(), Bytes.size());
}

TEST_F(MacroFileTest, DeleteSnapshotRemovesExactlyTheSelectedCommands) {
    TTab A;
    TCustomCommand* C1 = Add(A, 1, 0);
    TCustomCommand* C2 = Add(A, 2, Sec);
    Add(A, 3, 2 * Sec);
    Select(A, {C1, C2});
    // Loading this snapshot into the same project carries out the recorded deletions: addresses 1
    // and 2 go, 3 stays.
    SaveSnapshot(A, 2);
    LoadSnapshot(A);
    A.M().UpdateLists(false, true);
    const std::vector<TValues> Left = Commands(A, false);
    ASSERT_EQ(Left.size(), 1u);
    EXPECT_EQ(Left[0].Address, 3);
}

TEST_F(MacroFileTest, SelectedSnapshotWithoutSelectionIsWrittenAsFullSnapshot) {
    TTab A;
    Add(A, 1, 0);
    Add(A, 2, Sec);
    SaveSnapshot(A, 1);
    const QByteArray Bytes = SnapshotBytes();
    // index offset, header length, header, then the mode.
    const int ModeOffset = 4 + 4 + 2 * int(QString("[ZEL Tarvix2 binary saved commands file 1.1]").size());
    ASSERT_GT(Bytes.size(), ModeOffset + 4);
    EXPECT_EQ(Bytes[ModeOffset], char(0));
    EXPECT_EQ(A.Projekt.SaveProjectToBinaryFile_GetCommandsCount(0), 2);
}

TEST_F(MacroFileTest, SnapshotWithWrongHeaderChangesNothing) {
    TTab A;
    Add(A, 1, 0);
    A.Projekt.SetProjektLength(5 * 60 * Sec);
    {
        QFile F(Snapshot());
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        // Read as a 4-byte header length, these bytes give 0x01010101 = 16843009, far more than
        // the 64 bytes in the file.
        F.write(QByteArray(64, '\x01'));
    }
    const std::vector<TValues> Before = Commands(A, false);
    LoadSnapshot(A);
    EXPECT_EQ(Commands(A, false), Before);
    EXPECT_EQ(A.Projekt.ProjektLength(), 5 * 60 * Sec);
}

}  // namespace

// A record whose address lies outside its class is refused with a log line;
// the records before it are applied and nothing after it is guessed at. The
// address never reaches the command-list table.
TEST_F(MacroFileTest, SnapshotWithAnOutOfRangeAddressStopsAtThatRecord) {
    TTab A;
    std::vector<TCustomCommand*> Made;
    for (int i = 0; i < 3; ++i) Made.push_back(Add(A, 1 + i, i * Sec));
    SaveSnapshot(A, 0);
    QByteArray Bytes = SnapshotBytes();
    // Each record begins: deleted flag, class ID, GUID, address.
    auto Int = [](int32_t V) { return QByteArray(reinterpret_cast<const char*>(&V), 4); };
    std::vector<qsizetype> AddressAt;
    for (TCustomCommand* C : Made) {
        // Class ID, GUID and address are searched for together as 12 bytes, so a chance match of
        // one number does not mislead. The address is the third of them, hence the offset of 8.
        const qsizetype At = Bytes.indexOf(Int(501) + Int(C->CommandGUID()) + Int(C->Address()));
        ASSERT_GT(At, 0);
        AddressAt.push_back(At + 8);
    }
    // The chain decides the order of the records, not the order of creation; sorting the offsets
    // makes index 1 the second record in the file.
    std::sort(AddressAt.begin(), AddressAt.end());
    // Four bytes replace four bytes, so the rest of the file keeps its place and only the range
    // check can object.
    Bytes.replace(AddressAt[1], 4, Int(std::numeric_limits<int32_t>::max()));
    {
        QFile F(Snapshot());
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Bytes);
    }
    // Drops what was logged up to now, so the counts below concern this load alone.
    zeltest::LogCapture::Clear();
    TTab B;
    LoadSnapshot(B);
    EXPECT_EQ(Commands(B, false).size(), 1u);
    EXPECT_EQ(CountLog("ERROR: address 2147483647 is out of range"), 1);
    EXPECT_EQ(CountLog("]: record 2 of 3 refused, the rest is skipped"), 1);
    TKeeperOfCommandListKeeper* Keeper = B.M().KeeperOfCommandListKeeper();
    ASSERT_NE(Keeper->KeeperAtSlot(501), nullptr);
    // The first record created this keeper. Addresses run from 0 to 7, so 8 slots suffice; a table
    // grown to fit 2147483647 would exceed that by far.
    EXPECT_LE(Keeper->KeeperAtSlot(501)->AddressSlotCount(), 8);
}
