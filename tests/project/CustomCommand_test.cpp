// The base command: identity, deletion, the write accessors and both storage
// forms.

#include "CommandModelFixture.h"

#include "project/Datei_SectionItem.h"
#include "project/Datei_Stream.h"
#include "support/TestSupport.h"

#include <QFile>

#include <functional>
#include <limits>

using namespace cmdtest;

namespace {

// Collects the group IDs in index order, so comparing two of these vectors checks count and order
// as well as the values.
std::vector<int> GroupIDsOf(const TCustomCommand* C) {
    std::vector<int> IDs;
    for (int I = 0; I < C->GroupIDCount(); ++I) IDs.push_back(C->GetGroupID(I));
    return IDs;
}

// The text form keeps only the effective positions (a reloaded command asks
// for them) and not the selection.
void ExpectSameFields(const TCustomCommand* Expected, const TCustomCommand* Actual, bool TextForm) {
    // Compares the addresses of the two class objects, so both commands must share the very same
    // class object and not just an equal class name.
    EXPECT_EQ(&Expected->ClassType(), &Actual->ClassType());
    EXPECT_EQ(Expected->CommandGUID(), Actual->CommandGUID());
    EXPECT_EQ(Expected->GetComment(), Actual->GetComment());
    EXPECT_EQ(Expected->Address(), Actual->Address());
    EXPECT_EQ(Expected->ChannelNr(), Actual->ChannelNr());
    // For the raster command, which asked for 14 and could take 10, the text form must come back
    // with StartZeit 10, while the binary form must come back with 14. The duration below follows
    // the same rule.
    EXPECT_EQ(TextForm ? Expected->PossibleStartZeit() : Expected->StartZeit(), Actual->StartZeit());
    EXPECT_EQ(Expected->PossibleStartZeit(), Actual->PossibleStartZeit());
    EXPECT_EQ(TextForm ? Expected->PossibleDauer() : Expected->Dauer(), Actual->Dauer());
    EXPECT_EQ(Expected->PossibleDauer(), Actual->PossibleDauer());
    EXPECT_EQ(Expected->EndZeit(), Actual->EndZeit());
    EXPECT_EQ(GroupIDsOf(Expected), GroupIDsOf(Actual));
    // FullCommand selects its commands, so after a text round trip the expected answer is a plain
    // false rather than the value of the source.
    EXPECT_EQ(TextForm ? false : Expected->Selected(), Actual->Selected());
}

// Writes one section with the given items (no command involved).
void WriteSection(const QString& Path, const QString& Section, const std::vector<std::pair<QString, QString>>& Items) {
    TSectionItemDatei File;
    File.SetDateiName(Path);
    // A failed ASSERT returns from this helper only. The calling test goes on and would then fail
    // at its read.
    ASSERT_TRUE(File.SetMode(pdmWriting));
    for (const auto& [Item, Value] : Items) File.WriteItemLine(Section, Item, Value);
    // The writer fills a temporary file and puts it in the place of Path when it is reset, so only
    // a true answer here means that Path holds the new section.
    ASSERT_TRUE(File.ResetMode());
}

// Writes the commands as Command_0, Command_1, ... sections.
void WriteCommands(const QString& Path, const std::vector<TCustomCommand*>& Written) {
    TSectionItemDatei File;
    File.SetDateiName(Path);
    ASSERT_TRUE(File.SetMode(pdmWriting));
    // The position in the vector becomes the number in the section name. The tests that read back
    // build the same name from the same index, so the vector must keep its order between writing
    // and reading.
    for (size_t I = 0; I < Written.size(); ++I) Written[I]->WriteData(File, QString("Command_%1").arg(I));
    ASSERT_TRUE(File.ResetMode());
}

// Runs Read on the file opened for reading, as a file of the given version.
void ReadFile(const QString& Path, double Version, const std::function<void(TSectionItemDatei&)>& Read) {
    TSectionItemDatei File;
    File.SetDateiName(Path);
    ASSERT_TRUE(File.SetMode(pdmReading));
    // Must be set before Read runs, because the loader decides by it whether StartTime and
    // Duration are sample counts or positions. See OlderFilesHoldSampleCounts for the boundary.
    File.Version_Merker = Version;
    // An ASSERT that fails inside Read leaves only the callback, so the file is still reset
    // afterwards.
    Read(File);
    File.ResetMode();
}

// A command of class T with every base field set to a value of its own.
template <typename T>
T* FullCommand(TTestCommandListmanager& Manager) {
    // Address 2, start 14 and a duration of 3 * Sec + 7. The start is deliberately no multiple of
    // ten: the raster class then has a possible start (10) that differs from the requested one
    // (14), which tells the two storage forms apart.
    auto* C = MakeCommand<T>(Manager, 2, 14, 3 * Sec + 7);
    // The line break matters: a text file keeps one item per line, so the comment survives only if
    // CR LF is encoded on writing and decoded on reading.
    C->SetComment("first line\r\nsecond line");
    C->AddGroupID(5);
    C->AddGroupID(9);
    // Takes effect only in a class that has channels. A TTestCommand ignores the call and stays at
    // -1, so the helper can serve every class.
    C->SetChannelNr(7);
    C->SetSelected(true);
    return C;
}

class CustomCommandTest : public CommandModelTest {};

}  // namespace

TEST_F(CustomCommandTest, TextFormKeepsEveryStoredField) {
    zeltest::ScopedDataRoot Root;
    const QString Path = Root.filePath("commands.txt");
    TTestCommandListmanager Source;
    // The checks at the end pick the commands by index: 0 has no channel, 1 has one, and 2 rounds
    // its positions.
    const std::vector<TCustomCommand*> Written = {
        FullCommand<TTestCommand>(Source), FullCommand<TChannelCommand>(Source), FullCommand<TRasterCommand>(Source)};
    WriteCommands(Path, Written);
    // Both flags must be set before the read. Without them each loaded command gets a new GUID and
    // the GUID comparison in ExpectSameFields fails.
    Loading = ProjectLoading = true;
    // A second manager keeps the stored GUIDs free: in Source they still belong to the live
    // originals, and a clash would make the loader assign new ones.
    TTestCommandListmanager Target;
    ReadFile(Path, 6.00, [&](TSectionItemDatei& File) {
        for (size_t I = 0; I < Written.size(); ++I) {
            SCOPED_TRACE(Written[I]->ClassType().ClassName().toStdString());
            TCustomCommand* Loaded = TCustomCommand::CreateLoadData(&Target, File, QString("Command_%1").arg(I));
            ASSERT_NE(Loaded, nullptr);
            ExpectSameFields(Written[I], Loaded, true);
        }
    });
    // The raster command asked for 14 and took 10.
    EXPECT_EQ(Written[2]->StartZeit(), 14);
    EXPECT_EQ(Written[2]->PossibleStartZeit(), 10);
    // Channels only for classes that use them.
    EXPECT_EQ(Written[0]->ChannelNr(), -1);
    EXPECT_EQ(Written[1]->ChannelNr(), 7);
}

// Commands read in a load run leave the marks with their manager that they
// leave without one, once the run is flushed (or ends); a run for another
// manager takes none of them, and while all lists are recalculated the lists'
// check is left out as a command in no list leaves it out.
TEST_F(CustomCommandTest, LoadRunLeavesTheMarksOfItsCommandsAtItsFlush) {
    zeltest::ScopedDataRoot Root;
    const QString Path = Root.filePath("commands.txt");
    TTestCommandListmanager Source;
    const std::vector<TCustomCommand*> Written = {FullCommand<TTestCommand>(Source),
                                                  FullCommand<TChannelCommand>(Source)};
    WriteCommands(Path, Written);
    // The commands of all four managers come from the same file, and with these flags they keep
    // the stored GUIDs. That lets the fields be compared between managers at the end.
    Loading = ProjectLoading = true;
    const auto ReadAll = [&](TTestCommandListmanager& Target, TSectionItemDatei& File) {
        for (size_t I = 0; I < Written.size(); ++I)
            ASSERT_NE(TCustomCommand::CreateLoadData(&Target, File, QString("Command_%1").arg(I)), nullptr);
    };
    // Marks the run gathers (a group ID's mark is left at once).
    const auto Gathered = [](const TTestCommandListmanager& M) {
        // A mark counts once however many commands leave it, so two loaded commands give a sum of
        // at most 5.
        return M.Needs.count(cmnGetParentCommandListsForAllCommands) + M.Needs.count(cmnRecalcCommandsCount) +
               M.Needs.count(cmnCommandsAddressesChanged) + M.Needs.count(cmnRecalcSelectedAreasList) +
               M.Needs.count(cmnChecking_CommandLists);
    };
    for (const bool Rebuilding : {false, true}) {
        SCOPED_TRACE(Rebuilding ? "while all lists are recalculated" : "outside a recalculation");
        // Plain is read without a run and is the reference. InRun is read within its own run,
        // Direct is read while a run for Other is open, and Other itself receives no command.
        TTestCommandListmanager Plain;
        TTestCommandListmanager InRun;
        TTestCommandListmanager Direct;
        TTestCommandListmanager Other;
        Plain.Rebuilding = InRun.Rebuilding = Direct.Rebuilding = Rebuilding;
        ReadFile(Path, 6.00, [&](TSectionItemDatei& File) { ReadAll(Plain, File); });
        // Five marks are expected outside a recalculation. During one, cmnChecking_CommandLists is
        // missing, which leaves four; the next line makes sure that it is this mark that is
        // absent.
        EXPECT_EQ(Gathered(Plain), Rebuilding ? 4u : 5u);
        EXPECT_EQ(Plain.Needs.count(cmnChecking_CommandLists), Rebuilding ? 0u : 1u);
        ReadFile(Path, 6.00, [&](TSectionItemDatei& File) {
            // The run has to exist before the first command is created, since it holds back the
            // marks left during its lifetime.
            TCommandLoadRun Run(InRun);
            ReadAll(InRun, File);
            // Only the gathered marks are counted, not the whole of Needs, because the mark for
            // the group IDs may already be there before the flush.
            EXPECT_EQ(Gathered(InRun), 0u);
            Run.Flush();
            // After the flush the complete sets must agree, including the group mark that was
            // never held back.
            EXPECT_EQ(InRun.Needs, Plain.Needs);
        });
        ReadFile(Path, 6.00, [&](TSectionItemDatei& File) {
            TCommandLoadRun OtherRun(Other);
            ReadAll(Direct, File);
            // Checked before OtherRun is flushed, which shows that Direct got its marks at once
            // and does not depend on a run that belongs to another manager.
            EXPECT_EQ(Direct.Needs, Plain.Needs);
            OtherRun.Flush();
            EXPECT_TRUE(Other.Needs.empty());
        });
        // Equal sizes are required before the loop indexes both chains. New commands go to the
        // front in either manager, so the same index means the same section of the file.
        ASSERT_EQ(InRun.Chain().size(), Plain.Chain().size());
        // Uses the strict comparison although the data came from a text file: both commands were
        // loaded the same way, so even the requested positions and the selection must agree.
        for (size_t I = 0; I < Written.size(); ++I) ExpectSameFields(Plain.Chain()[I], InRun.Chain()[I], false);
    }
}

TEST_F(CustomCommandTest, BinaryFormKeepsEveryField) {
    zeltest::ScopedDataRoot Root;
    const QString Path = Root.filePath("commands.bin");
    TTestCommandListmanager Source;
    const std::vector<TCustomCommand*> Written = {
        FullCommand<TTestCommand>(Source), FullCommand<TChannelCommand>(Source), FullCommand<TRasterCommand>(Source)};
    // Which command is the manager's current one is part of the binary record, so it has to be set
    // before the records are written.
    Source.SetActualCommandDirect(Written[1]);
    {
        // The stream lives in a block of its own, so that it is destroyed and the file is complete
        // before the same path is opened for reading.
        TQMXFileStream Stream(Path, fmCreate);
        for (TCustomCommand* C : Written) C->BinaryWriteCommand(Stream);
    }
    TTestCommandListmanager Target;
    TQMXFileStream Stream(Path, fmOpenRead);
    for (TCustomCommand* Expected : Written) {
        SCOPED_TRACE(Expected->ClassType().ClassName().toStdString());
        // Records have no names and are read back strictly in the order of writing. The GUIDs must
        // survive here although no loading flag is set, unlike in the text form.
        TCustomCommand* Loaded = TCustomCommand::BinaryReadCommand(&Target, Stream);
        ASSERT_NE(Loaded, nullptr);
        ExpectSameFields(Expected, Loaded, false);
    }
    // Reading must use up exactly the bytes that were written. A field written but not read, or
    // read but not written, would shift every later record.
    EXPECT_EQ(Stream.Position(), Stream.Size());
    // Record 1 was the current command in Source, so its counterpart must now be the current one
    // in Target, found through the GUID they share.
    EXPECT_EQ(Target.ActualCommand(), Target.FindCommandInGUIDList(Written[1]->CommandGUID()));
}

TEST_F(CustomCommandTest, OlderFilesHoldSampleCounts) {
    zeltest::ScopedDataRoot Root;
    const QString Path = Root.filePath("old.txt");
    // With the fixture's mixer 48000 samples are one second. An old file therefore gives a start
    // of Sec (10000000) and a duration of Sec / 2 (5000000).
    WriteSection(Path, "Command", {{"Type", "501"}, {"Address", "1"}, {"StartTime", "48000"}, {"Duration", "24000"}});
    struct Case {
        double Version;
        int64_t Start, Duration;
    };
    // Pins the boundary: 4.53 is still converted, while 4.54 takes the same 48000 and 24000 as
    // positions without any conversion.
    const Case Cases[] = {{4.00, Sec, Sec / 2}, {4.53, Sec, Sec / 2}, {4.54, 48000, 24000}, {6.00, 48000, 24000}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Version);
        TTestCommandListmanager Manager;
        ReadFile(Path, C.Version, [&](TSectionItemDatei& File) {
            TCustomCommand* Loaded = TCustomCommand::CreateLoadData(&Manager, File, "Command");
            ASSERT_NE(Loaded, nullptr);
            EXPECT_EQ(Loaded->StartZeit(), C.Start);
            EXPECT_EQ(Loaded->Dauer(), C.Duration);
        });
    }
    // Without a mixer the sample counts cannot be converted: no command, a log line.
    TAudioServices NoMixer = AudioServices();
    // Works on a copy of the installed services and clears just the conversion function, so the
    // rest of the audio services stays as it was.
    NoMixer.SampleToPosition = nullptr;
    SetAudioServices(NoMixer);
    TTestCommandListmanager Manager;
    // The version has to lie on the converting side of the boundary, because a newer file would
    // load without asking the mixer.
    ReadFile(Path, 4.53, [&](TSectionItemDatei& File) {
        EXPECT_EQ(TCustomCommand::CreateLoadData(&Manager, File, "Command"), nullptr);
    });
    EXPECT_EQ(CountLog("no audio mixer"), 1);
}

TEST_F(CustomCommandTest, TextSectionsThatGiveNoCommand) {
    zeltest::ScopedDataRoot Root;
    const QString Path = Root.filePath("bad.txt");
    struct Case {
        std::vector<std::pair<QString, QString>> Items;
        QString LogLine;  // empty: no line
    };
    // A section without Type is looked up as class -1, and 999 belongs to no class; both are
    // logged. Addresses 8 and -1 lie outside 0 to 7 and are refused silently. SetAddress, by
    // contrast, would wrap 8 to 0 and accept it.
    const Case Cases[] = {
        {{{"Address", "1"}}, "Command.CreateLoadData.CommandClassFromID(S) FAILED: Unknown command-GUID: -1 (= nil)"},
        {{{"Type", "999"}}, "Command.CreateLoadData.CommandClassFromID(S) FAILED: Unknown command-GUID: 999 (= nil)"},
        {{{"Type", "501"}, {"Address", "8"}}, ""},
        {{{"Type", "501"}, {"Address", "-1"}}, ""},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.LogLine.toStdString());
        WriteSection(Path, "S", C.Items);
        // Cleared after the section is written, so that the exact count of log lines below covers
        // the load alone.
        zeltest::LogCapture::Clear();
        TTestCommandListmanager Manager;
        ReadFile(Path, 6.00, [&](TSectionItemDatei& File) {
            EXPECT_EQ(TCustomCommand::CreateLoadData(&Manager, File, "S"), nullptr);
        });
        // A refused text section must leave nothing behind in the manager, not even a command
        // marked as deleted.
        EXPECT_TRUE(Manager.Chain().empty());
        if (C.LogLine.isEmpty()) {
            EXPECT_EQ(CountLog("CreateLoadData"), 0);
        } else {
            ASSERT_EQ(CapturedLog().size(), 1u);
            EXPECT_EQ(CapturedLog()[0].Text, C.LogLine);
            EXPECT_TRUE(CapturedLog()[0].AddToLog);
        }
    }
}

TEST_F(CustomCommandTest, GroupIDsAndCommentItems) {
    zeltest::ScopedDataRoot Root;
    const QString Path = Root.filePath("groups.txt");
    struct Case {
        std::vector<std::pair<QString, QString>> Items;
        std::vector<int> Groups;
    };
    // IDs are read from GroupID_0 upwards until one is missing or invalid, so the 9 behind a gap
    // or behind -3 is dropped. 4294967301 is 2^32 + 5: cut down to 32 bits it would pass as group
    // 5, and the empty result shows that it is rejected instead.
    const Case Cases[] = {
        {{{"GroupID_0", "5"}, {"GroupID_1", "9"}}, {5, 9}},
        {{{"GroupID_0", "5"}, {"GroupID_2", "9"}}, {5}},
        {{{"GroupID_0", "5"}, {"GroupID_1", "-3"}, {"GroupID_2", "9"}}, {5}},
        {{{"GroupID_0", "4294967301"}}, {}},
    };
    for (const Case& C : Cases) {
        auto Items = C.Items;
        // Without a Type item the section would give no command at all, so it is added to every
        // case.
        Items.insert(Items.begin(), {"Type", "501"});
        WriteSection(Path, "S", Items);
        TTestCommandListmanager Manager;
        ReadFile(Path, 6.00, [&](TSectionItemDatei& File) {
            TCustomCommand* Loaded = TCustomCommand::CreateLoadData(&Manager, File, "S");
            ASSERT_NE(Loaded, nullptr);
            EXPECT_EQ(GroupIDsOf(Loaded), C.Groups);
            // None of the sections has a Comment item. QString compares null and empty as equal,
            // so either would pass here.
            EXPECT_EQ(Loaded->GetComment(), QString());
        });
    }

    // Group IDs and a two-line comment as they stand in the file; no comment, no item.
    TTestCommandListmanager Manager;
    auto* WithComment = MakeCommand<TTestCommand>(Manager, 0, 0, Sec);
    WithComment->SetComment("a\r\nb");
    WithComment->AddGroupID(5);
    WithComment->AddGroupID(9);
    auto* Plain = MakeCommand<TTestCommand>(Manager, 0, 2 * Sec, Sec);
    {
        TSectionItemDatei File;
        File.SetDateiName(Path);
        ASSERT_TRUE(File.SetMode(pdmWriting));
        WithComment->WriteData(File, "A");
        Plain->WriteData(File, "B");
        ASSERT_TRUE(File.ResetMode());
    }
    QFile Raw(Path);
    ASSERT_TRUE(Raw.open(QIODevice::ReadOnly));
    const QByteArray Bytes = Raw.readAll();
    // The file is UTF-16 with two bytes per unit, hence half the byte count as the length.
    const QString Text = QString::fromUtf16(reinterpret_cast<const char16_t*>(Bytes.constData()), Bytes.size() / 2);
    // CR is stored as unit 12 and LF as unit 11, so the two-line comment stays on one line of the
    // file. The CR LF at the end is the real end of that line.
    EXPECT_TRUE(Text.contains(QString("Comment=a") + QChar(12) + QChar(11) + "b\r\n"));
    EXPECT_TRUE(Text.contains("GroupID_0=5\r\nGroupID_1=9\r\n"));
    // Two commands were written but just one has a comment, so a count of 1 proves that the empty
    // one wrote no item.
    EXPECT_EQ(Text.count("Comment="), 1);
}

TEST_F(CustomCommandTest, StoredGUIDIsKeptOnlyWhileAProjectLoads) {
    zeltest::ScopedDataRoot Root;
    const QString Path = Root.filePath("guid.txt");
    WriteSection(Path, "S", {{"Type", "501"}, {"CommandGUID", "40"}});
    // The same manager serves every step, because the clash at the end needs the command that was
    // loaded before it and still holds GUID 40.
    TTestCommandListmanager Manager;

    // Pasted twice: two new identities.
    ReadFile(Path, 6.00, [&](TSectionItemDatei& File) {
        // The loading flags are not set yet, so the stored 40 is ignored both times and each
        // command gets an identity of its own.
        TCustomCommand* First = TCustomCommand::CreateLoadData(&Manager, File, "S");
        TCustomCommand* Second = TCustomCommand::CreateLoadData(&Manager, File, "S");
        ASSERT_TRUE(First && Second);
        EXPECT_NE(First->CommandGUID(), Second->CommandGUID());
        EXPECT_NE(First->CommandGUID(), 40);
        EXPECT_NE(Second->CommandGUID(), 40);
    });

    // From here on the same section counts as part of a project load, and its stored GUID is taken
    // over if it is free.
    Loading = ProjectLoading = true;
    TCustomCommand* Stored = nullptr;
    ReadFile(Path, 6.00,
             [&](TSectionItemDatei& File) { Stored = TCustomCommand::CreateLoadData(&Manager, File, "S"); });
    ASSERT_NE(Stored, nullptr);
    EXPECT_EQ(Stored->CommandGUID(), 40);

    // A live command holds 40 already: the newcomer takes a new GUID, logged.
    zeltest::LogCapture::Clear();
    TCustomCommand* Clash = nullptr;
    ReadFile(Path, 6.00, [&](TSectionItemDatei& File) { Clash = TCustomCommand::CreateLoadData(&Manager, File, "S"); });
    ASSERT_NE(Clash, nullptr);
    EXPECT_GT(Clash->CommandGUID(), 40);
    // The command that came first keeps its entry, so lookups by 40 made for it still reach it.
    EXPECT_EQ(Manager.FindCommandInGUIDList(40), Stored);
    EXPECT_EQ(Manager.FindCommandInGUIDList(Clash->CommandGUID()), Clash);
    // The newcomer appears with address -1 because its GUID is settled before its address is
    // loaded, while the existing command shows the 0 it got for a missing Address item. One arg
    // call fills both places of %1.
    EXPECT_EQ(
        CountLog(QString("Setting command GUID[40] for [TestCommand #-1 @address[-1] GUID[%1]] ERROR: Found existing "
                         "command [TestCommand #-1 @address[0] GUID[40]]  ->  Assigning new GUID[%1]: OK")
                     .arg(Clash->CommandGUID())),
        1);
}

TEST_F(CustomCommandTest, DeletedCommandHandsItsGUIDOver) {
    TTestCommandListmanager Manager;
    auto* Old = new TTestCommand(&Manager);
    const int GUID = Old->CommandGUID();
    // Only marks the command as deleted. The object and its GUID entry remain, which is the state
    // the heir has to cope with.
    Old->DeleteCommand();
    auto* Heir = new TTestCommand(&Manager);
    const int OwnGUID = Heir->CommandGUID();
    // The heir already has an entry under its own GUID. Taking over the old one must remove that
    // entry as well, or the manager would list the heir twice; the first log line below confirms
    // the removal.
    Heir->SetCommandGUID(GUID, true);
    EXPECT_EQ(Heir->CommandGUID(), GUID);
    EXPECT_EQ(
        CountLog(QString("Changing command[TestCommand #-1 @address[-1] GUID[%1]]\u00B4s GUID to [%2]: Deleted old "
                         "entry from GUIDs")
                     .arg(OwnGUID)
                     .arg(GUID)),
        1);
    EXPECT_EQ(Manager.FindCommandInGUIDList(GUID), Heir);
    EXPECT_EQ(
        CountLog(
            QString("] WARNING: Found deleted command[TestCommand #-1 @address[-1] GUID[%1]] to use, OK").arg(GUID)),
        1);
    // Freeing the deleted command leaves the heir's entry alone.
    delete Old;
    EXPECT_EQ(Manager.FindCommandInGUIDList(GUID), Heir);
    EXPECT_EQ(Manager.Chain(), std::vector<TCustomCommand*>{Heir});
}

TEST_F(CustomCommandTest, BinaryRecordsAgainstExistingCommands) {
    zeltest::ScopedDataRoot Root;
    const QString Path = Root.filePath("undo.bin");
    TTestCommandListmanager Manager;
    auto* Same = MakeCommand<TTestCommand>(Manager, 1, Sec, Sec);
    auto* Other = MakeCommand<TTestCommand>(Manager, 1, 3 * Sec, Sec);
    auto* Gone = MakeCommand<TTestCommand>(Manager, 1, 5 * Sec, Sec);
    // Noted before any record is read, because the snapshot commands are given these numbers and
    // the checks on Other and its replacement rely on them.
    const int SameGUID = Same->CommandGUID(), OtherGUID = Other->CommandGUID(), GoneGUID = Gone->CommandGUID();
    {
        // The states to restore: Same moved, Other as a channel command, Gone deleted,
        // and a deleted command this manager never knew.
        TTestCommandListmanager Snapshot;
        auto* SameLater = MakeCommand<TTestCommand>(Snapshot, 4, 9 * Sec, 2 * Sec);
        // Writes the field directly. The snapshot command thereby carries the GUID of a command in
        // the other manager, and its record will be matched against that command.
        TCommandFields::SetGUIDField(SameLater, SameGUID);
        auto* OtherLater = MakeCommand<TChannelCommand>(Snapshot, 1, 3 * Sec, Sec);
        TCommandFields::SetGUIDField(OtherLater, OtherGUID);
        auto* GoneLater = new TTestCommand(&Snapshot);
        TCommandFields::SetGUIDField(GoneLater, GoneGUID);
        GoneLater->DeleteCommand();
        auto* Unknown = new TTestCommand(&Snapshot);
        TCommandFields::SetGUIDField(Unknown, 777);
        Unknown->DeleteCommand();
        TQMXFileStream Stream(Path, fmCreate);
        SameLater->BinaryWriteCommand(Stream);
        OtherLater->BinaryWriteCommand(Stream);
        // A deleted record holds no body: flag, class type ID and GUID only.
        const int64_t BeforeDeleted = Stream.Position();
        GoneLater->BinaryWriteCommand(Stream);
        Unknown->BinaryWriteCommand(Stream);
        // Each deleted record takes 1 byte for the flag and 4 bytes each for class ID and GUID,
        // which makes 9, so the two together take 18 bytes.
        EXPECT_EQ(Stream.Position() - BeforeDeleted, 2 * (1 + 4 + 4));
    }
    TQMXFileStream Stream(Path, fmOpenRead);

    // GUID and class both match, so the existing object is updated in place. The pointer stays the
    // same, and anything that refers to the command remains valid.
    TCustomCommand* Restored = TCustomCommand::BinaryReadCommand(&Manager, Stream);
    EXPECT_EQ(Restored, Same);
    EXPECT_EQ(Same->Address(), 4);
    EXPECT_EQ(Same->StartZeit(), 9 * Sec);

    // An object cannot change its class. The old command is marked as deleted and a new one of the
    // recorded class takes over its GUID.
    TCustomCommand* Replaced = TCustomCommand::BinaryReadCommand(&Manager, Stream);
    ASSERT_NE(Replaced, nullptr);
    EXPECT_NE(Replaced, Other);
    EXPECT_EQ(&Replaced->ClassType(), &TChannelCommand::Class());
    EXPECT_EQ(Replaced->CommandGUID(), OtherGUID);
    EXPECT_TRUE(Other->CommandDeleted());
    EXPECT_EQ(
        CountLog(
            QString("FATAL ERROR:  Found another commandclass at GUID[%1] -> deleting [TestCommand #").arg(OtherGUID)),
        1);

    // A deleted record for a known GUID deletes that command and still returns it, so a returned
    // pointer may belong to a deleted command and callers have to check CommandDeleted.
    EXPECT_EQ(TCustomCommand::BinaryReadCommand(&Manager, Stream), Gone);
    EXPECT_TRUE(Gone->CommandDeleted());
    EXPECT_EQ(CountLog("] as deleted: OK"), 1);

    // A null result does not always mean a damaged record: here there was simply nothing left to
    // delete. The log says OK, and the record must still be consumed in full, as the position
    // check below shows.
    EXPECT_EQ(TCustomCommand::BinaryReadCommand(&Manager, Stream), nullptr);
    EXPECT_EQ(CountLog("Binary read command[GUID: 777] as deleted: OK, already released"), 1);
    EXPECT_EQ(Stream.Position(), Stream.Size());
}

// A whole record of a test command (class 501) with one group ID.
void WriteRecord(TQMXFileStream& S, int GUID, int Address, int64_t Start, int64_t Duration, int GroupID) {
    // Spells out the record layout by hand, so it has to change together with BinaryWriteCommand.
    // The leading false says that the record is not a deleted one and that a body follows.
    S.WriteBoolean(false);
    S.WriteInteger(501);
    S.WriteInteger(GUID);
    S.WriteInteger(Address);
    // Start and duration each stand twice in the record, and here both copies get the same value.
    for (const int64_t V : {Start, Start, Duration, Duration}) S.WriteInt64(V);
    S.WriteString("x");
    // The number of group IDs comes first and exactly that many IDs must follow; here it is one.
    S.WriteInteger(1);
    S.WriteInteger(GroupID);
    S.WriteBoolean(false);
    S.WriteBoolean(false);
}

TEST_F(CustomCommandTest, DamagedBinaryRecordsGiveNoCommand) {
    zeltest::ScopedDataRoot Root;
    const QString Path = Root.filePath("damaged.bin");
    struct Case {
        const char* Name;
        std::function<void(TQMXFileStream&)> Write;
        const char* LogLine;
    };
    // The group count case promises 2147483647 IDs, about 8 GB, in a file that ends right there,
    // so the count must be compared with the remaining bytes before anything is allocated. The
    // empty file reads as zeros, which is why its message names GUID 0.
    const Case Cases[] = {
        {"unknown class",
         [](TQMXFileStream& S) {
             S.WriteBoolean(false);
             S.WriteInteger(999);
             S.WriteInteger(12);
         },
         "Binary read command[GUID: 12] FATAL ERROR: Commandclass WRONG"},
        {"group count beyond the file",
         [](TQMXFileStream& S) {
             S.WriteBoolean(false);
             S.WriteInteger(501);
             S.WriteInteger(12);
             S.WriteInteger(1);
             for (int I = 0; I < 4; ++I) S.WriteInt64(0);
             S.WriteString("x");
             S.WriteInteger(std::numeric_limits<int32_t>::max());
         },
         "ERROR: group count 2147483647 does not fit into the record"},
        {"empty file", [](TQMXFileStream&) {}, "Binary read command[GUID: 0] FATAL ERROR: Commandclass WRONG"},
        {"negative GUID", [](TQMXFileStream& S) { WriteRecord(S, -5, 1, Sec, Sec, 0); },
         "Binary read command ERROR: GUID -5 is out of range"},
        // An address sizes the command-list table: a huge one must never reach it.
        {"address beyond the class", [](TQMXFileStream& S) { WriteRecord(S, 12, 2000000000, Sec, Sec, 0); },
         "ERROR: address 2000000000 is out of range"},
        {"negative address", [](TQMXFileStream& S) { WriteRecord(S, 12, -1, Sec, Sec, 0); },
         "ERROR: address -1 is out of range"},
        {"negative start", [](TQMXFileStream& S) { WriteRecord(S, 12, 1, -Sec, Sec, 0); },
         "ERROR: position -10000000 is out of range"},
        {"start beyond the limit", [](TQMXFileStream& S) { WriteRecord(S, 12, 1, CommandPositionLimit + 1, 0, 0); },
         "is out of range"},
        {"negative duration", [](TQMXFileStream& S) { WriteRecord(S, 12, 1, Sec, -1, 0); },
         "ERROR: duration -1 is out of range"},
        {"negative group ID", [](TQMXFileStream& S) { WriteRecord(S, 12, 1, Sec, Sec, -3); },
         "ERROR: group ID -3 is out of range"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        {
            TQMXFileStream Stream(Path, fmCreate);
            C.Write(Stream);
        }
        zeltest::LogCapture::Clear();
        TTestCommandListmanager Manager;
        TQMXFileStream Stream(Path, fmOpenRead);
        // Starts as false, so a true afterwards can only come from the call.
        bool Refused = false;
        EXPECT_EQ(TCustomCommand::BinaryReadCommand(&Manager, Stream, &Refused), nullptr);
        EXPECT_TRUE(Refused);
        EXPECT_EQ(CountLog(C.LogLine), 1);
        // The command may have been created before the bad field was found. It can stay in the
        // chain, but only marked as deleted; an empty chain is fine too.
        for (TCustomCommand* Left : Manager.Chain()) EXPECT_TRUE(Left->CommandDeleted());
        // Most of the records name address 1, and none of them may leave a command list behind for
        // it.
        EXPECT_EQ(Manager.List(TTestCommand::Class(), 1), nullptr);
    }
    // A stream whose file did not open.
    zeltest::LogCapture::Clear();
    TTestCommandListmanager Manager;
    // Opening a file that does not exist does not throw. The failure shows up at the first read,
    // as a null result and a single log line.
    TQMXFileStream Closed(Root.filePath("missing.bin"), fmOpenRead);
    EXPECT_EQ(TCustomCommand::BinaryReadCommand(&Manager, Closed), nullptr);
    EXPECT_EQ(CountLog("Binary read command ERROR: "), 1);
}

TEST_F(CustomCommandTest, DamagedRecordLeavesAnExistingCommandAsItWas) {
    zeltest::ScopedDataRoot Root;
    const QString Path = Root.filePath("damaged_existing.bin");
    TTestCommandListmanager Manager;
    auto* C = MakeCommand<TTestCommand>(Manager, 2, 3 * Sec, Sec);
    {
        // A record for C whose group count runs past the end of the file.
        TQMXFileStream Stream(Path, fmCreate);
        Stream.WriteBoolean(false);
        Stream.WriteInteger(501);
        // Uses the GUID and class of C, so the record would update that command in place rather
        // than create a new one.
        Stream.WriteInteger(C->CommandGUID());
        Stream.WriteInteger(5);
        for (int I = 0; I < 4; ++I) Stream.WriteInt64(7 * Sec);
        Stream.WriteString("x");
        // Announces 1000 IDs and then ends. Address 5 and the times of 7 * Sec stand before this
        // count and are valid by themselves, so the reader must check the whole record before it
        // changes any field of C.
        Stream.WriteInteger(1000);
    }
    TQMXFileStream Stream(Path, fmOpenRead);
    EXPECT_EQ(TCustomCommand::BinaryReadCommand(&Manager, Stream), nullptr);
    EXPECT_EQ(C->Address(), 2);
    EXPECT_EQ(C->StartZeit(), 3 * Sec);
    EXPECT_EQ(C->PossibleStartZeit(), 3 * Sec);
    EXPECT_EQ(C->Dauer(), Sec);
    // The end is still the old start plus the old duration, 3 * Sec + Sec, so the derived value
    // was not recalculated from the refused record either.
    EXPECT_EQ(C->EndZeit(), 4 * Sec);
}

TEST_F(CustomCommandTest, DeletionClearsTheManagersReferences) {
    TTestCommandListmanager Manager;
    auto* C = MakeCommand<TTestCommand>(Manager, 3, Sec, Sec);
    // Kept in a variable because the command loses its link to the list when it is deleted, while
    // the list itself lives on and is checked below.
    TCommandList* List = C->ParentCommandList();
    ASSERT_NE(List, nullptr);
    C->SetSelected(true);
    Manager.SetActualCommandDirect(C);
    C->AddGroupID(4);
    // Creating, selecting and grouping the command left marks of their own. They are removed so
    // that the ones found later come from the deletion.
    Manager.Needs.clear();

    C->DeleteCommand();
    EXPECT_TRUE(C->CommandDeleted());
    EXPECT_EQ(Manager.ActualCommand(), nullptr);
    EXPECT_EQ(Manager.SelectedCommand(), nullptr);
    EXPECT_FALSE(C->Selected());
    EXPECT_EQ(List->CommandCount(), 0);
    EXPECT_EQ(C->ParentCommandList(), nullptr);
    for (TCommandListmanagerNeeds Need : {cmnCommandsWereDeleted, cmnRecalcSelectedList, cmnRecalcGroupList})
        EXPECT_TRUE(Manager.Needs.count(Need)) << Need;
    // Still in the chain until the manager frees it.
    EXPECT_EQ(Manager.Chain(), std::vector<TCustomCommand*>{C});
    // A deleted command keeps its values.
    C->SetStartZeit(7 * Sec);
    C->SetAddress(5);
    EXPECT_EQ(C->StartZeit(), Sec);
    EXPECT_EQ(C->Address(), 3);
}

TEST_F(CustomCommandTest, WriteAccessorsKeepValuesInRange) {
    TTestCommandListmanager Manager;
    struct AddressCase {
        int Value, Expected;
    };
    // Addresses wrap around a range of eight: -1 becomes 7 and 9 becomes 1. The smallest int is
    // -2^31, a multiple of 8, and gives 0. A bare % in C++ would leave -1 negative, so the
    // negative case needs its own handling.
    for (const AddressCase& C : {AddressCase{-1, 7}, {9, 1}, {8, 0}, {7, 7}, {std::numeric_limits<int>::min(), 0}}) {
        auto* Command = new TTestCommand(&Manager);
        Command->SetAddress(C.Value);
        EXPECT_EQ(Command->Address(), C.Expected) << C.Value;
    }
    struct ChannelCase {
        const TCustomCommandClass* Class;
        int Value, Expected;
    };
    // Channels are limited instead of wrapped: 150 becomes 100 and -5 becomes 0. A class without
    // channels ignores the value and keeps -1.
    for (const ChannelCase& C : {ChannelCase{&TChannelCommand::Class(), 150, 100},
                                 {&TChannelCommand::Class(), -5, 0},
                                 {&TChannelCommand::Class(), 42, 42},
                                 {&TTestCommand::Class(), 3, -1}}) {
        // Creates the command through its class object, so one loop can cover both classes.
        TCustomCommand* Command = C.Class->Create(&Manager);
        Command->SetChannelNr(C.Value);
        EXPECT_EQ(Command->ChannelNr(), C.Expected) << C.Value;
    }
    struct PositionCase {
        int64_t Value, Expected;
    };
    // Positions and durations are limited to the range from 0 to CommandPositionLimit; one past
    // the limit falls back to the limit itself.
    for (const PositionCase& C : {PositionCase{-5, 0}, {CommandPositionLimit + 1, CommandPositionLimit}, {Sec, Sec}}) {
        auto* Command = new TTestCommand(&Manager);
        Command->SetStartZeit(C.Value);
        Command->SetDauer(C.Value);
        EXPECT_EQ(Command->StartZeit(), C.Expected);
        EXPECT_EQ(Command->Dauer(), C.Expected);
    }
    TRasterCommand Raster(nullptr);
    // Rounds to the nearest ten: 14 goes down to 10, and the halfway value 15 goes up to 20.
    EXPECT_EQ(Raster.RasterPosition(14), 10);
    EXPECT_EQ(Raster.RasterPosition(15), 20);

    // A free-standing command keeps its positions, but stores address and channel.
    TTestCommand Free(nullptr);
    // Without a manager the setters for start and duration have no effect and both stay 0. The
    // address is stored all the same, wrapped as usual from 9 to 1.
    Free.SetStartZeit(Sec);
    Free.SetDauer(Sec);
    Free.SetAddress(9);
    EXPECT_EQ(Free.StartZeit(), 0);
    EXPECT_EQ(Free.Dauer(), 0);
    EXPECT_EQ(Free.Address(), 1);
    EXPECT_EQ(Free.CommandGUID(), -1);
}

TEST_F(CustomCommandTest, DescriptionAndChain) {
    TCustomCommand Base(nullptr);
    // Sets the fields directly, since a command without a manager has neither a place in a list
    // nor a GUID of its own.
    TCommandFields::SetListIndex(&Base, 3);
    TCommandFields::SetAddressField(&Base, 2);
    TCommandFields::SetGUIDField(&Base, 17);
    EXPECT_EQ(Base.CommandDescription(false), "CustomCommand #3 @address[2] GUID[17]");
    // Passing true leaves the GUID out of the description.
    EXPECT_EQ(Base.CommandDescription(true), "CustomCommand #3 @address[2]");

    // New commands come first; freeing one keeps the chain whole.
    TTestCommandListmanager Manager;
    auto* A = new TTestCommand(&Manager);
    auto* B = new TTestCommand(&Manager);
    auto* C = new TTestCommand(&Manager);
    EXPECT_EQ(Manager.Chain(), (std::vector<TCustomCommand*>{C, B, A}));
    // A new manager gives 2 to its first command and counts up from there, so A, B and C get 2, 3
    // and 4.
    EXPECT_EQ(A->CommandGUID(), 2);
    EXPECT_EQ(C->CommandGUID(), 4);
    // B stands between C and A, so both neighbours have to be linked to each other. Freeing C
    // afterwards covers the other case, in which the head of the chain moves on to A.
    delete B;
    EXPECT_EQ(Manager.Chain(), (std::vector<TCustomCommand*>{C, A}));
    delete C;
    EXPECT_EQ(Manager.Chain(), std::vector<TCustomCommand*>{A});

    // While loading, the loader sets the GUID.
    Loading = true;
    auto* Loaded = new TTestCommand(&Manager);
    // While the flag is set, the constructor takes no number from the counter, and -1 stands for a
    // GUID that has not been assigned yet.
    EXPECT_EQ(Loaded->CommandGUID(), -1);
}
