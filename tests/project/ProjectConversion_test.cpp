#include "project/ProjectConversion.h"

#include "CommandModelFixture.h"
#include "MehrSpurProjektFixture.h"
#include "ServicesEdit.h"
#include "foundation/Global_FileTypes.h"
#include "project/MehrSpurProjekt.h"
#include "services/SearchPathServices.h"
#include "services/VisualTrackServices.h"
#include "support/TestSupport.h"

#include <map>
#include <tuple>

using cmdtest::Sec;
using projtest::TMemoryMehrSpurControl;

namespace {

// One millisecond in position units, for the short gaps after the end of a load command.
constexpr int64_t MS = Sec / 1000;

// Stand-ins of the visual and control command classes, under their stored
// names and type IDs, with the one value each conversion looks at.
template <int ID>
class TStandInClass : public TCustomCommandClass {
public:
    TStandInClass(const char* Name, int MaxAddress) : FName(Name), FMaxAddress(MaxAddress) {}
    QString ClassName() const override { return FName; }
    const TCustomCommandClass* ClassParent() const override { return &TCustomCommand::Class(); }
    // Defined further down, because it needs the complete TStandInCommand.
    TCustomCommand* Create(TCustomCommandListmanager* AOwner) const override;
    const TCustomCommandClass& CommandClass() const override { return *this; }
    int MAXAddress() const override { return FMaxAddress; }
    QString CommandName() const override { return FName; }
    int CommandClass_GUID() const override { return ID; }

private:
    QString FName;
    int FMaxAddress;
};

// Value: the image file, the object flag or the parameter of the command.
class TStandInCommand : public TCustomCommand {
public:
    TStandInCommand(TCustomCommandListmanager* AOwner, const TCustomCommandClass& Cls) : TCustomCommand(AOwner, Cls) {}
    // The item name "Value" has to match the one in LoadData and the one Layout writes, or the
    // value is lost on opening.
    void WriteData(TSectionItemDatei& File, const QString& Section) override {
        TCustomCommand::WriteData(File, Section);
        File.WriteString(Section, "Value", Value);
    }
    // A section without a "Value" item gives an empty string. The colour fade of the old layout
    // test relies on this.
    void LoadData(TSectionItemDatei& File, const QString& Section) override {
        TCustomCommand::LoadData(File, Section);
        Value = File.ReadString(Section, "Value", QString());
    }
    // The last load-object command on this address starting at or before this one.
    bool FindReferenceLoadObjectCommand(TCustomCommand*& Base, int, bool, bool, int&, int&, bool&) override;

    QString Value;
    // Neither written nor loaded. It stays 0 unless a conversion calls SetPreloadTime, so any
    // other value after opening comes from a conversion.
    int64_t Preload = 0;
};

template <int ID>
TCustomCommand* TStandInClass<ID>::Create(TCustomCommandListmanager* AOwner) const {
    // The command gets this class object by reference, so the class has to outlive it. The
    // constants below live until the program ends.
    return new TStandInCommand(AOwner, *this);
}

// The template argument is the ID under which a stored command finds its class. The 3 is the
// highest address, which is also the highest one the tests use.
const TStandInClass<9> ControlClass("TControlCommand", 3);
const TStandInClass<LoadObjectCommandTypeID> LoadClass("TMirevoObjectLoadObjectCommand", 3);
const TStandInClass<FadeColorRGBCommandTypeID> FadeRGBClass("TMirevoObjectFadeColorRGBCommand", 3);
const TStandInClass<FadeColorACommandTypeID> FadeAClass("TMirevoObjectFadeColorACommand", 3);
const TStandInClass<ModifierLoadObjectCommandTypeID> ModifierClass("TMirevoModifierLoadObjectCommand", 3);
const TStandInClass<SetParametersCommandTypeID> SetParametersClass("TMirevoObjectSetParametersCommand", 3);

// Stands in for the lookup from stored type to class. An unknown ID gives Default, which is
// nullptr in the calls from Layout. Layout uses the result at once, so a type stored through it
// has to be in this table.
const TCustomCommandClass* StandInFromID(int ID, const TCustomCommandClass* Default) {
    for (const TCustomCommandClass* C : std::initializer_list<const TCustomCommandClass*>{
             &ControlClass, &LoadClass, &FadeRGBClass, &FadeAClass, &ModifierClass, &SetParametersClass})
        if (C->CommandClass_GUID() == ID) return C;
    return Default;
}

// The loop doesn't stop at the first match: each later entry that starts in time replaces Base.
// For the set-parameters command at 30.005 s on address 2 this finds the load command at 20 s.
// Without a list or a match, Base is nullptr and the answer false.
bool TStandInCommand::FindReferenceLoadObjectCommand(TCustomCommand*& Base, int, bool, bool, int&, int&, bool&) {
    Base = nullptr;
    if (TCommandList* List = ParentCommandListManager()->GetCommandList(LoadClass, Address(), false))
        for (int i = 0; i < List->CommandCount(); ++i)
            if (List->GetCommand(i)->StartZeit() <= StartZeit()) Base = List->GetCommand(i);
    return Base != nullptr;
}

// The cast is unchecked. It holds because each class that StandInFromID can find creates a
// TStandInCommand.
TStandInCommand& Value(TCustomCommand* C) { return *static_cast<TStandInCommand*>(C); }

// One stored command: class, address, start, duration, value.
struct TStored {
    int Type;
    int Address;
    // Start and Duration are in today's position units; Layout turns them into samples where the
    // version needs it.
    int64_t Start;
    int64_t Duration;
    QString Value;
};

// One command after opening.
struct TOpened {
    QString Class;
    int Address;
    int64_t Start;
    int64_t Duration;
    QString Value;
    int64_t Preload;
    // Compares every field, so an unexpected preload time fails a test just as a wrong start does.
    bool operator==(const TOpened&) const = default;
};

// GoogleTest finds this function by its name and argument type and uses it to print a command when
// a comparison fails.
void PrintTo(const TOpened& O, std::ostream* Os) {
    *Os << O.Class.toStdString() << "@" << O.Address << " " << O.Start << "+" << O.Duration << " '"
        << O.Value.toStdString() << "' preload " << O.Preload;
}

using TItems = std::vector<std::tuple<QString, QString, QString>>;

// Installs the services the project needs for opening and offers the steps the tests share:
// Layout, Write, Open and Sorted.
class ProjectConversionTest : public cmdtest::CommandModelTest {
protected:
    zeltest::ScopedDataRoot Root;
    // Backs the two modified-while-loading callbacks below, so what the project sets during
    // opening can be read back by it later.
    bool ModifiedWhileLoading = false;

    void SetUp() override {
        CommandModelTest::SetUp();
        BuildFileTypeTables();
        // Starts from the services already installed and replaces the class lookup alone, so the
        // other entries keep working.
        TSearchPathServices PS = SearchPathServices();
        PS.CommandClassFromID = &StandInFromID;
        SetSearchPathServices(PS);
        TTransportServices T;
        // These callbacks capture the fixture, so they have to be gone before it is destroyed;
        // TearDown replaces them.
        T.SetIsProjectLoading = [this](bool V) { ProjectLoading = V; };
        T.IsModifiedWhileLoading = [this] { return ModifiedWhileLoading; };
        T.SetIsModifiedWhileLoading = [this](bool V) { ModifiedWhileLoading = V; };
        SetTransportServices(T);
        TServicesEdit C(VisualTrackServices, SetVisualTrackServices);
        // One string plays three parts here: the image file of a load command, the object of a
        // modifier, where empty means none, and the parameters of a set-parameters command, where
        // "default" marks the default ones.
        C->GetImageFile = [](const TCustomCommand& L) { return static_cast<const TStandInCommand&>(L).Value; };
        C->SetPreloadTime = [](TCustomCommand& L, int64_t P) { Value(&L).Preload = P; };
        C->HasObject = [](const TCustomCommand& M) { return !static_cast<const TStandInCommand&>(M).Value.isEmpty(); };
        C->HasDefaultParameters = [](const TCustomCommand& P) {
            return static_cast<const TStandInCommand&>(P).Value == "default";
        };
        C->SetDefaultParameters = [](TCustomCommand& P) { Value(&P).Value = "default"; };
    }
    // The services go first, while the members their callbacks refer to still exist, and the base
    // fixture is taken down last.
    void TearDown() override {
        SetVisualTrackServices(TVisualTrackServices());
        SetTransportServices({});
        CommandModelTest::TearDown();
    }

    QString FileName() const { return Root.filePath("old.ZEL_Project_mirevo_zuzezuvo"); }

    // Puts the version and a project length of 20 minutes in front of the commands, which is
    // longer than any command in the tests lasts. It returns nothing because the ASSERT macros
    // need a void function.
    void Write(const QString& Version, const TItems& Commands) {
        TItems Items{{"ZEL Tarvix 2 Multitrack Project", "Version", Version},
                     {"Global_Settings", "Length", QString::number(20 * 60 * Sec)}};
        Items.insert(Items.end(), Commands.begin(), Commands.end());
        TSectionItemDatei File;
        File.SetDateiName(FileName());
        ASSERT_TRUE(File.PrepareWriting());
        for (const auto& [Section, Item, V] : Items) File.WriteString(Section, Item, V);
        ASSERT_TRUE(File.ResetMode());
    }

    // Files of 4.53 and older count positions in samples (the mixer runs at 48 kHz).
    static QString StoredPosition(int64_t Position, double Version) {
        // Multiplies before dividing, so fractions of a second survive the integer division: 3 s
        // become 144000 samples and 20 ms become 960.
        return QString::number(Version <= 4.53 ? Position * 48000 / Sec : Position);
    }

    // The commands in the layout of a version: below 4.14 one list section
    // per class and address, else today's numbered sections.
    static TItems Layout(const std::vector<TStored>& Commands, double Version) {
        TItems Items;
        // Holds the number of commands so far for each class and address. It gives the next
        // section number and, at the end, the stored count.
        std::map<std::pair<int, int>, int> Counts;
        for (size_t k = 0; k < Commands.size(); ++k) {
            const TStored& C = Commands[k];
            const QString Name = StandInFromID(C.Type, nullptr)->ClassName();
            QString S = QString("Command_%1").arg(k);
            if (Version < 4.14) {
                // The old count is used before it is raised, so numbering starts at 0. Two
                // modifiers on address 0 get sections ending in "0_Nr_0" and "0_Nr_1".
                const int n = Counts[{C.Type, C.Address}]++;
                S = QString("%1%2_Nr_%3").arg(Name).arg(C.Address).arg(n);
            }
            // The items are the same in both layouts; what differs is the section name and the
            // unit of the positions. The CommandGUID is the place in the list plus 1, so it is
            // unique within a file and never 0.
            Items.insert(Items.end(), {{S, "Type", QString::number(C.Type)},
                                       {S, "CommandGUID", QString::number(k + 1)},
                                       {S, "Address", QString::number(C.Address)},
                                       {S, "StartTime", StoredPosition(C.Start, Version)},
                                       {S, "Duration", StoredPosition(C.Duration, Version)},
                                       {S, "Value", C.Value}});
        }
        // The numbered layout has one count for the whole project. Counts is empty in that case,
        // so the loop below adds nothing.
        if (Version >= 4.14) Items.push_back({"Project_Globals", "CommandCount", QString::number(Commands.size())});
        for (const auto& [Key, Count] : Counts)
            Items.push_back(
                {QString("%1List_for_Address_%2").arg(StandInFromID(Key.first, nullptr)->ClassName()).arg(Key.second),
                 "CommandCount", QString::number(Count)});
        return Items;
    }

    // Opens the file last written and answers its commands with their dirty state. Control is
    // declared before the project and so is destroyed after it, which keeps it valid for as long
    // as the project may use it.
    std::vector<TOpened> Open(bool& Dirty) {
        TMemoryMehrSpurControl Control;
        TMehrSpurProjekt P(nullptr);
        P.SetProjektDateiName(FileName());
        EXPECT_TRUE(P.OpenProjekt(&Control));
        Dirty = P.FileDirty();
        std::vector<TOpened> Result;
        TCommandListmanager& M = *P.CommandListManager();
        TCustomCommand* Last = nullptr;
        // The first call, with 0, starts the walk and the calls with 1 go on from Last. Commands
        // marked as deleted are passed over, so one that a conversion removed counts as gone.
        for (TCustomCommand* C = M.Commands(0, Last); C; C = M.Commands(1, Last))
            if (!C->CommandDeleted())
                Result.push_back({C->ClassType().ClassName(), C->Address(), C->StartZeit(), C->Dauer(), Value(C).Value,
                                  Value(C).Preload});
        return Sorted(Result);
    }

    // Puts commands in order of class name, address and start, so the tests don't depend on the
    // order in which the project holds them. The sort isn't stable, so test data must not contain
    // two commands that agree in all three.
    static std::vector<TOpened> Sorted(std::vector<TOpened> List) {
        std::sort(List.begin(), List.end(), [](const TOpened& A, const TOpened& B) {
            return std::tie(A.Class, A.Address, A.Start) < std::tie(B.Class, B.Address, B.Start);
        });
        return List;
    }
};

const QString Load = "TMirevoObjectLoadObjectCommand";
const QString SetPar = "TMirevoObjectSetParametersCommand";
const QString FadeRGB = "TMirevoObjectFadeColorRGBCommand";
const QString Modifier = "TMirevoModifierLoadObjectCommand";

// ---------------------------------------------------------------------------

TEST_F(ProjectConversionTest, OldPerClassLayoutIsReadOnlyBelow414WithSpeakerSupportFallback) {
    // Written by hand, because Layout stores a type with each command. Most sections here have
    // none, so the class has to come from the section name.
    const TItems OldLayout{
        {"TControlCommandList_for_Address_1", "CommandCount", "2"},
        {"TControlCommand1_Nr_0", "StartTime", StoredPosition(3 * Sec, 4.13)},
        {"TControlCommand1_Nr_0", "Value", "a"},
        // An explicit type selects the class.
        {"TControlCommand1_Nr_1", "Type", "13"},
        {"TControlCommand1_Nr_1", "StartTime", StoredPosition(4 * Sec, 4.13)},
        {"TControlCommand1_Nr_1", "Value", "b.png"},
        // No control list for address 0: the speaker-support list stands in.
        {"TSpeakerSupportCommandList_for_Address_0", "CommandCount", "1"},
        {"TSpeakerSupportCommand0_Nr_0", "StartTime", StoredPosition(5 * Sec, 4.13)},
        {"TSpeakerSupportCommand0_Nr_0", "Value", "c"},
        // A count beyond the sections present reads what is there.
        {"TMirevoObjectFadeColorRGBCommandList_for_Address_2", "CommandCount", "7"},
        {"TMirevoObjectFadeColorRGBCommand2_Nr_0", "StartTime", StoredPosition(6 * Sec, 4.13)},
    };
    // Already in the order of Sorted. Durations are 0 because none is stored. The speaker-support
    // entry comes back as a control command on address 0, and the count of 7 yields the one fade
    // that has a section.
    const std::vector<TOpened> Expected{{"TControlCommand", 0, 5 * Sec, 0, "c", 0},
                                        {"TControlCommand", 1, 3 * Sec, 0, "a", 0},
                                        {FadeRGB, 2, 6 * Sec, 0, "", 0},
                                        {Load, 1, 4 * Sec, 0, "b.png", 0}};
    // The same items are stored under both versions. From 4.14 on the count is looked for in
    // Project_Globals, which is absent here, so no command is read.
    for (const auto& [Version, Read] : {std::pair{"4.13", true}, std::pair{"4.14", false}}) {
        SCOPED_TRACE(Version);
        Write(Version, OldLayout);
        bool Dirty = true;
        const std::vector<TOpened> Opened = Open(Dirty);
        if (Read) {
            ASSERT_EQ(Opened.size(), Expected.size());
            for (size_t i = 0; i < Expected.size(); ++i) EXPECT_EQ(Opened[i], Expected[i]) << i;
        } else {
            EXPECT_TRUE(Opened.empty());
        }
    }
}

// A file of 4.08 goes through all conversions, 4.09 and 5.0 through the one for set-parameters
// commands alone, and 5.1 and later through none. The project is expected to be dirty just where
// that one conversion changed a command; the changes made to the 4.08 file leave it unmodified.
TEST_F(ProjectConversionTest, ConversionsApplyByVersion) {
    const std::vector<TStored> Commands{
        // Load at 10 s with a colour fade at 12 s on its address; one without image.
        {LoadObjectCommandTypeID, 0, 10 * Sec, Sec, "a.png"},
        {FadeColorRGBCommandTypeID, 0, 12 * Sec, Sec, ""},
        {LoadObjectCommandTypeID, 1, 3 * Sec, Sec, ""},
        // Load 20..30 s on address 2; set-parameters 5 ms and 20 ms after its end.
        {LoadObjectCommandTypeID, 2, 20 * Sec, 10 * Sec, "b.png"},
        {SetParametersCommandTypeID, 2, 30 * Sec + 5 * MS, Sec, "custom"},
        {LoadObjectCommandTypeID, 3, 20 * Sec, 10 * Sec, "c.png"},
        {SetParametersCommandTypeID, 3, 30 * Sec + 20 * MS, Sec, "custom"},
        // Modifiers: one without object lengthens the one before it and goes.
        {ModifierLoadObjectCommandTypeID, 0, 1 * Sec, Sec, "obj"},
        {ModifierLoadObjectCommandTypeID, 0, 4 * Sec, Sec, ""},
    };
    // The last command starts at 30.02 s and lasts 1 s, which gives 31.02 s. Load commands are
    // lengthened up to this point.
    const int64_t End = 31 * Sec + 20 * MS;  // end of the last command
    const std::vector<TOpened> Unchanged{
        {Load, 0, 10 * Sec, Sec, "a.png", 0},
        {Load, 1, 3 * Sec, Sec, "", 0},
        {Load, 2, 20 * Sec, 10 * Sec, "b.png", 0},
        {Load, 3, 20 * Sec, 10 * Sec, "c.png", 0},
        {FadeRGB, 0, 12 * Sec, Sec, "", 0},
        {Modifier, 0, 1 * Sec, Sec, "obj", 0},
        {Modifier, 0, 4 * Sec, Sec, "", 0},
        {SetPar, 2, 30 * Sec + 5 * MS, Sec, "custom", 0},
        {SetPar, 3, 30 * Sec + 20 * MS, Sec, "custom", 0},
    };
    // Entry 7 is the set-parameters command 5 ms after the end of its load command. The one 20 ms
    // after the end keeps its own value, so the accepted gap lies between the two. The index
    // refers to the order above, before sorting.
    std::vector<TOpened> Only51 = Unchanged;
    Only51[7].Value = "default";
    // The load at 10 s moves to the fade at 12 s, gets the 2 s between them as preload and lasts
    // 31.02 - 12 = 19.02 s. The load without an image is gone. The modifier at 1 s now reaches the
    // start of the removed one at 4 s, so it lasts 3 s.
    const std::vector<TOpened> All{
        {Load, 0, 12 * Sec, End - 12 * Sec, "a.png", 2 * Sec},
        {Load, 2, 20 * Sec, End - 20 * Sec, "b.png", 0},
        {Load, 3, 20 * Sec, End - 20 * Sec, "c.png", 0},
        {FadeRGB, 0, 12 * Sec, Sec, "", 0},
        {Modifier, 0, 1 * Sec, 3 * Sec, "obj", 0},
        // With the load commands lengthened, the 5 ms command no longer sits at an end.
        {SetPar, 2, 30 * Sec + 5 * MS, Sec, "custom", 0},
        {SetPar, 3, 30 * Sec + 20 * MS, Sec, "custom", 0},
    };
    struct TCase {
        const char* Version;
        const std::vector<TOpened>* Expected;
        bool Dirty;
    };
    // 4.08 and 4.09 use the old sections with positions in samples, the others the numbered
    // sections with today's positions, so both ways of reading meet the conversions.
    for (const TCase& Case : {TCase{"4.08", &All, false}, TCase{"4.09", &Only51, true}, TCase{"5.0", &Only51, true},
                              TCase{"5.1", &Unchanged, false}, TCase{"6.00", &Unchanged, false}}) {
        SCOPED_TRACE(Case.Version);
        Write(Case.Version, Layout(Commands, QString(Case.Version).toDouble()));
        bool Dirty = false;
        const std::vector<TOpened> Opened = Open(Dirty);
        // Sorted like the opened commands, so that the two lists can be compared entry by entry.
        const std::vector<TOpened> Expected = Sorted(*Case.Expected);
        ASSERT_EQ(Opened.size(), Expected.size());
        for (size_t i = 0; i < Opened.size(); ++i) EXPECT_EQ(Opened[i], Expected[i]) << i;
        EXPECT_EQ(Dirty, Case.Dirty);
    }
}

TEST_F(ProjectConversionTest, WithoutTheVisualCommandsNothingIsConvertedAndTheLogSaysSo) {
    // Empties the visual services that SetUp filled, so the project finds no callbacks to convert
    // with.
    SetVisualTrackServices(TVisualTrackServices());
    // With the services present, opening a 4.08 file would remove a load command without an image.
    // Here both commands have to survive.
    Write("4.08", Layout({{LoadObjectCommandTypeID, 1, 3 * Sec, Sec, ""},
                          {SetParametersCommandTypeID, 1, 4 * Sec, Sec, "custom"}},
                         4.08));
    // Starts as true, so the check for false below shows that Open has set it.
    bool Dirty = true;
    EXPECT_EQ(Open(Dirty).size(), 2u);
    EXPECT_FALSE(Dirty);
    EXPECT_EQ(CountLog("nothing converted"), 2);
}

}  // namespace
