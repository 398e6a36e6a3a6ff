// Stored class type IDs back to command classes.

#include "project/CommandClassRegistry.h"

#include "CommandModelFixture.h"
#include "project/Datei_SectionItem.h"
#include "services/SearchPathServices.h"
#include "support/TestSupport.h"

#include <set>

using namespace cmdtest;

namespace {

// A command class that answers a given name and type ID.
class TNamedCommandClass : public TCustomCommandClass {
public:
    TNamedCommandClass(const char* Name, int ID) : FName(Name), FID(ID) {}
    QString ClassName() const override { return FName; }
    const TCustomCommandClass* ClassParent() const override { return &TTestCommand::Class(); }
    TCustomCommand* Create(TCustomCommandListmanager* AOwner) const override;
    // Returns the object itself, so one object serves as both the class and its description.
    const TCustomCommandClass& CommandClass() const override { return *this; }
    int MAXAddress() const override { return 7; }
    int CommandClass_GUID() const override { return FID; }

private:
    QString FName;
    int FID;
};

// Passes the class object on to the base, so that a loaded command can be asked which of the
// constants below created it.
class TNamedCommand : public TTestCommand {
public:
    TNamedCommand(TCustomCommandListmanager* AOwner, const TCustomCommandClass& AClass)
        : TTestCommand(AOwner, AClass) {}
};

// Defined only here because it needs the complete TNamedCommand.
TCustomCommand* TNamedCommandClass::Create(TCustomCommandListmanager* AOwner) const {
    return new TNamedCommand(AOwner, *this);
}

// The registry returns the addresses of these objects and the tests compare them, so they must
// live as long as the registrations do.
const TNamedCommandClass WaveReference("TWaveReferenceCommand", 2);
const TNamedCommandClass LoadObject("TMirevoObjectLoadObjectCommand", 13);
const TNamedCommandClass AudioVolume("TMirevoObjectAudioVolumeCommand", 200);
// Concrete but not storable, and a storable name with the wrong type ID.
const TNamedCommandClass VideoDeviceToShow("TMirevoGlobalSetVideoDeviceToShowCommand", 85);
// The registry's table knows this name under type ID 9.
const TNamedCommandClass WrongID("TControlCommand", 10);

class CommandClassRegistryTest : public CommandModelTest {
protected:
    void SetUp() override {
        CommandModelTest::SetUp();
        // Registrations outlast a single test, so both SetUp and TearDown clear them.
        FreeCommandClasses();
        // Announced out of order: the lookup list follows the fixed order.
        for (const TNamedCommandClass* C : {&AudioVolume, &LoadObject, &WaveReference})
            EXPECT_TRUE(RegisterCommandClass(*C));
        // Builds the lookup from the classes announced above, so it has to come after them.
        RegisterCommandClasses();
    }
    void TearDown() override {
        FreeCommandClasses();
        CommandModelTest::TearDown();
    }
};

}  // namespace

TEST_F(CommandClassRegistryTest, TypeIDsTurnBackIntoTheirClasses) {
    const struct {
        int ID;
        const TCustomCommandClass* Expected;
    } Cases[] = {
        {2, &WaveReference},
        {13, &LoadObject},
        {200, &AudioVolume},
        // Not registered, unknown, and the ID of the abstract bases.
        {85, &TCustomCommand::Class()},
        {9, &TCustomCommand::Class()},
        {-1, &TCustomCommand::Class()},
    };
    // The second round repeats the queries on a rebuilt lookup, which must neither lose nor
    // duplicate a class.
    for (int Round = 0; Round < 2; ++Round) {
        for (const auto& Case : Cases) {
            SCOPED_TRACE(Case.ID);
            EXPECT_EQ(CommandClassFromID(Case.ID, &TCustomCommand::Class()), Case.Expected);
        }
        // Rebuilding keeps every answer.
        RegisterCommandClasses();
    }
    // The default is returned as given, even if it is null.
    EXPECT_EQ(CommandClassFromID(85, nullptr), nullptr);
}

TEST_F(CommandClassRegistryTest, OnlyStorableClassesWithTheirOwnIDAreTaken) {
    EXPECT_FALSE(RegisterCommandClass(VideoDeviceToShow));
    EXPECT_FALSE(RegisterCommandClass(WrongID));
    // Rebuilt after the refusals, so the lookups below would find either class if it had been kept
    // after all.
    RegisterCommandClasses();
    EXPECT_EQ(CommandClassFromID(85, nullptr), nullptr);
    EXPECT_EQ(CommandClassFromID(10, nullptr), nullptr);
    EXPECT_EQ(CountLog("TMirevoGlobalSetVideoDeviceToShowCommand is no storable command class"), 1);
    EXPECT_EQ(CountLog("TControlCommand answers type ID 10 instead of 9"), 1);
}

TEST_F(CommandClassRegistryTest, TheStorableTableHoldsFortyTwoDistinctIDs) {
    // A set drops duplicates, so 42 entries in it mean 42 different IDs in the table.
    std::set<int> IDs;
    for (const TStorableCommandClassEntry& Entry : StorableCommandClasses) IDs.insert(Entry.TypeID);
    EXPECT_EQ(IDs.size(), 42u);
    EXPECT_EQ(IDs.count(85), 0u);
    EXPECT_EQ(IDs.count(120), 0u);
    EXPECT_EQ(QString(StorableCommandClasses[0].ClassName), "TWaveReferenceCommand");
    EXPECT_EQ(StorableCommandClasses[41].TypeID, 200);
}

// A command written to a project section comes back as its own class through
// the registry; a section of an unregistered class is not recreated.
TEST_F(CommandClassRegistryTest, CommandSectionsRoundTripThroughTheRegistry) {
    zeltest::ScopedDataRoot Root;
    const QString Path = Root.filePath("project.txt");
    // Starts from the current services and changes only the class lookup, so the others stay as
    // they are.
    TSearchPathServices S = SearchPathServices();
    S.CommandClassFromID = &CommandClassFromID;
    SetSearchPathServices(S);

    TTestCommandListmanager Source;
    // The last class can create and write a command like the others; it is refused only when the
    // section is read back.
    const std::vector<const TNamedCommandClass*> Classes = {&LoadObject, &WaveReference, &VideoDeviceToShow};
    {
        TSectionItemDatei File;
        File.SetDateiName(Path);
        ASSERT_TRUE(File.SetMode(pdmWriting));
        for (size_t I = 0; I < Classes.size(); ++I) {
            TCustomCommand* C = Classes[I]->Create(&Source);
            // Lies within the limit of 7 that MAXAddress gives, and shows later that the data came
            // back and not just the class.
            C->SetAddress(3);
            C->WriteData(File, QString("Command_%1").arg(I));
        }
        // Ends the writing before a second object opens the same file.
        ASSERT_TRUE(File.ResetMode());
    }
    TTestCommandListmanager Target;
    TSectionItemDatei File;
    File.SetDateiName(Path);
    ASSERT_TRUE(File.SetMode(pdmReading));
    // The test writes no version into the file, so the reader is told one directly.
    File.Version_Merker = 6.00;
    for (size_t I = 0; I < Classes.size(); ++I) {
        SCOPED_TRACE(Classes[I]->ClassName().toStdString());
        TCustomCommand* Loaded = TCustomCommand::CreateLoadData(&Target, File, QString("Command_%1").arg(I));
        if (Classes[I] == &VideoDeviceToShow) {
            EXPECT_EQ(Loaded, nullptr);
            continue;
        }
        ASSERT_NE(Loaded, nullptr);
        // Compares addresses: the command must carry the very class object that was registered,
        // not one that merely has the same name.
        EXPECT_EQ(&Loaded->ClassType(), Classes[I]);
        EXPECT_EQ(Loaded->Address(), 3);
    }
    File.ResetMode();
}

// The three class references made here share one parent and differ only in name, so the name
// decides the result. Names other than the two known ones, including that of the base class, give
// a question mark.
TEST(SpurControlClassShortNameTest, NamesTheVisualAndTheWaveTrack) {
    const TClassRef Object{"TMirevoObjectSpurControl", &TCustomSpurControl_ClassRef};
    const TClassRef Wave{"TWaveSpurControl", &TCustomSpurControl_ClassRef};
    const TClassRef Control{"TControlSpurControl", &TCustomSpurControl_ClassRef};
    EXPECT_EQ(SpurControlClassShortName(Object), "Screen");
    EXPECT_EQ(SpurControlClassShortName(Wave), "Wave");
    EXPECT_EQ(SpurControlClassShortName(Control), "?");
    EXPECT_EQ(SpurControlClassShortName(TCustomSpurControl_ClassRef), "?");
}
