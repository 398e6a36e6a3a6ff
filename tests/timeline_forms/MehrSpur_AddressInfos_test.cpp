// What a macro records about the track kinds and addresses its commands
// need, and the check when it is loaded.

#include "TimelineFixture.h"

#include "project/Datei_SectionItem.h"
#include "support/TestSupport.h"
#include "timeline/forms/MehrSpur_AddressInfos.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace tltest;

namespace {

// Saves selected commands as a macro section, reads it back and checks the per-class record of
// command count, lowest and highest address. Two extra track classes are registered beside the
// test class, so the tests can see a class without commands and a class that allows no address.
// WriteMacro fills the file, which is then read either key by key or through the load check. The
// records belong to the registered classes and not to a file object, so what one call leaves in
// them is what the next call sees.
const TClassRef ControlRef{"TControlSpurControl", &TCustomSpurControl_ClassRef};
const TClassRef WaveRef{"TWaveSpurControl", &TCustomSpurControl_ClassRef};

class TNamedSpurClass : public TCustomSpurControlClass {
public:
    // Ref is kept as a reference, so it has to outlive the object; the two constants above do. Max
    // 0 stands for a class whose tracks are not allowed at all, as the last test's message shows.
    TNamedSpurClass(const TClassRef& Ref, QString Descr, int Max) : FRef(Ref), FDescr(std::move(Descr)), FMax(Max) {}
    const TClassRef& ClassRef() const override { return FRef; }
    int MaxAddress() const override { return FMax; }
    QString SpurTypeDescription() const override { return FDescr; }

private:
    const TClassRef& FRef;
    QString FDescr;
    int FMax;
};

class AddressInfos : public ::testing::Test {
protected:
    void SetUp() override {
        SetUpTimelineEnvironment();
        // Registered against the fixed order on purpose.
        RegisterSpurControlClass(&Wave);
        RegisterSpurControlClass(&Control);
        // The test class is shared by all tests and one of them lowers Max to 5, so the limit is
        // set both here and in TearDown.
        TestSpurClass().Max = 299;
    }
    void TearDown() override {
        // Registration handed out the addresses of fixture members, so they have to be withdrawn
        // before the fixture is destroyed.
        UnregisterSpurControlClass(&Wave);
        UnregisterSpurControlClass(&Control);
        TestSpurClass().Max = 299;
    }

    // A macro section written from selected commands at these addresses.
    QString WriteMacro(const std::vector<int>& Selected, const std::vector<int>& Unselected) {
        TTimeline T(800, 300);
        std::vector<std::tuple<int, int64_t, int64_t>> Commands;
        for (int A : Selected) Commands.emplace_back(A, 0, CommandPositionsPerSecond);
        for (int A : Unselected) Commands.emplace_back(A, 0, CommandPositionsPerSecond);
        T.AddCommands(Commands);
        TCommandListmanager* M = T.Projekt->CommandListManager();
        M->MultiSelect = true;
        for (int A : Selected) {
            TCustomCommand* C = nullptr;
            {
                TCommandAccess Access(M, false);
                // GetCommand(0) takes the first command at the address, so an address listed twice
                // in Selected would select the same command twice.
                C = M->GetCommandList(TBarCommand::Class(), A, false)->GetCommand(0);
            }
            C->SetSelected(true);
        }
        const QString Path = Root.filePath("macro.txt");
        TSectionItemDatei File;
        File.SetDateiName(Path);
        EXPECT_TRUE(File.SetMode(pdmWriting));
        CollectedAddressesInfosForAllTrackTypes_Selectedommands_Write(M, File, "Globals");
        // The mode is reset before the path is returned because the callers open the same file for
        // reading.
        EXPECT_TRUE(File.ResetMode());
        return Path;
    }

    zeltest::ScopedDataRoot Root;
    TNamedSpurClass Control{ControlRef, "Control", 0};
    TNamedSpurClass Wave{WaveRef, "Wave", 5};
};

TEST_F(AddressInfos, WritesSelectedCommandsPerClassInFixedOrder) {
    const QString Path = WriteMacro({2, 7}, {9});
    TSectionItemDatei File;
    File.SetDateiName(Path);
    ASSERT_TRUE(File.SetMode(pdmReading));
    // Addresses 2 and 7 were selected and 9 was not: counting 9 as well would give 3 commands and
    // a maximum of 9. The default -1 tells a missing key from a written 0.
    EXPECT_EQ(File.ReadInteger("Globals", "TTestSpurControl_NumCmds", -1), 2);
    EXPECT_EQ(File.ReadInteger("Globals", "TTestSpurControl_AddressMin", -1), 2);
    EXPECT_EQ(File.ReadInteger("Globals", "TTestSpurControl_AddressMax", -1), 7);
    EXPECT_EQ(File.ReadInteger("Globals", "TWaveSpurControl_NumCmds", -1), 0);
    // Without commands the range stays inverted, minimum 10000 above maximum 0, so it cannot be
    // mistaken for a use of address 0.
    EXPECT_EQ(File.ReadInteger("Globals", "TWaveSpurControl_AddressMin", -1), 10000);
    EXPECT_EQ(File.ReadInteger("Globals", "TWaveSpurControl_AddressMax", -1), 0);
    EXPECT_EQ(File.ReadString("Globals", "TWaveSpurControl_Descr", QString()), "Wave");
    File.ResetMode();

    // Base class, control, wave, then the classes beyond the five.
    QFile Raw(Path);
    // ReadInteger finds a key by its name wherever it stands, so the order can only be checked in
    // the raw text.
    ASSERT_TRUE(Raw.open(QIODevice::ReadOnly));
    const QString Text = QString::fromUtf16(reinterpret_cast<const char16_t*>(Raw.readAll().constData()));
    std::vector<qsizetype> At;
    for (const char* Key :
         {"TCustomSpurControl_Descr", "TControlSpurControl_Descr", "TWaveSpurControl_Descr", "TTestSpurControl_Descr"})
        At.push_back(Text.indexOf(QLatin1String(Key)));
    // indexOf gives -1 for a missing key, and a leading -1 would still pass as sorted, so presence
    // is checked apart from order.
    EXPECT_GE(*std::min_element(At.begin(), At.end()), 0);
    EXPECT_TRUE(std::is_sorted(At.begin(), At.end())) << Text.left(400).toStdString();

    // The records are scratch data: reset again after writing.
    EXPECT_EQ(CollectedAddressesInfosPTR(TestSpurClass()).NumCmds, 0);
}

TEST_F(AddressInfos, LoadCheckNamesTheFirstIncompatibleClass) {
    const QString Path = WriteMacro({2, 7}, {});
    auto ReadAndCheck = [&Path](QString* Info) {
        TSectionItemDatei File;
        File.SetDateiName(Path);
        EXPECT_TRUE(File.SetMode(pdmReading));
        CollectedAddressesInfosForAllTrackTypes_Read(File, "Globals");
        return CollectedAddressesInfosForAllTrackTypes_AreCompatible(Info);
    };
    QString Info;
    EXPECT_TRUE(ReadAndCheck(&Info));
    EXPECT_TRUE(Info.isEmpty());

    // The file still records 7 as the highest address, which now exceeds the limit of 5.
    TestSpurClass().Max = 5;
    EXPECT_FALSE(ReadAndCheck(&Info));
    EXPECT_EQ(Info, "Custom track addresses used: 7, Max allowed: 5\r\n");

    // Two incompatible classes: only the first in registry order is named.
    Info.clear();
    EXPECT_FALSE(ReadAndCheck(nullptr));
    // The read just before left the test class at 7 against 5. Adding address 1 to Control, whose
    // limit is 0, makes a second conflict, and Control comes earlier in the order.
    CollectedAddressesInfosPTR(Control).AddTo(1);
    EXPECT_FALSE(CollectedAddressesInfosForAllTrackTypes_AreCompatible(&Info));
    EXPECT_EQ(Info, "Control tracks not allowed!\r\n");
}

}  // namespace
