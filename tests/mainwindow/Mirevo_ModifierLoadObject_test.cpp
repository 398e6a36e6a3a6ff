// A project holding a modifier load-object command, opened in the main
// window: the command comes back with its image, target, source (stored as
// its number 18) and addressing, and names its image among the used files.
#include "mainwindow/MainWindowTestFixture.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "project/CommandClassRegistry.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"
#include "project/ProjectServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpur_Component.h"
#include "visual/Mirevo_Commands.h"
#include "visual/Mirevo_ImageFiles.h"
#include "visual/Mirevo_ModifierLoadObjectCommand.h"
#include "visual/forms/Mirevo_ObjectSpurControl.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

using mainwindowtest::MainWindowFixture;

class MirevoModifierLoadObject : public MainWindowFixture {
protected:
    void SetUp() override {
        static bool Registered = false;
        if (!Registered) {
            Registered = true;
            RegisterMirevoCommandClasses();
            RegisterCommandClasses();
            RegisterMirevoObjectTrack();
        }
        MainWindowFixture::SetUp();
        TProjectServices P = ProjectServices();
        P.CommandClassFromID = &CommandClassFromID;
        SetProjectServices(P);
        FImageTypesBefore = ImageFileTypes;
        ImageFileTypes = MakeImageFileTypes({{QStringLiteral("PNG"), QStringLiteral("*.png")}});
        ApplicationFormClosed.store(false);
        // The program makes the image list at start-up.
        FOwnImageList = !GlobalImageDateiManager.load();
        if (FOwnImageList) CreateGlobalImageFileManager();
    }
    void TearDown() override {
        ApplicationFormClosed.store(true);
        MainWindowFixture::TearDown();
        if (FOwnImageList) FreeGlobalImageFileManager();
        ImageFileTypes = FImageTypesBefore;
    }

    TFileTypeDescrArray FImageTypesBefore;
    bool FOwnImageList = false;
};

TEST_F(MirevoModifierLoadObject, AnOpenedProjectBringsTheCommandBack) {
    QImage picture(32, 32, QImage::Format_RGB32);
    picture.fill(QColor(0, 200, 0));
    const QString png = DataRoot.filePath(QStringLiteral("modifier.png"));
    ASSERT_TRUE(picture.save(png));
    const QString FileName = DataRoot.filePath(QStringLiteral("modifier.ZEL_Project_mirevo_zuzezuvo"));
    {
        TSectionItemDatei File;
        File.SetDateiName(FileName);
        ASSERT_TRUE(File.PrepareWriting());
        File.WriteString(QStringLiteral("ZEL Tarvix 2 Multitrack Project"), QStringLiteral("Version"),
                         QStringLiteral("6.00"));
        File.WriteString(QStringLiteral("Global_Settings"), QStringLiteral("TrackCount"), QStringLiteral("1"));
        File.WriteString(QStringLiteral("TrackInfos_0"), QStringLiteral("Type"),
                         QStringLiteral("TMirevoObjectSpurControl"));
        File.WriteString(QStringLiteral("TrackInfos_0"), QStringLiteral("Address"), QStringLiteral("0"));
        File.WriteString(QStringLiteral("Project_Globals"), QStringLiteral("CommandCount"), QStringLiteral("1"));
        const QString S = QStringLiteral("Command_0");
        for (const auto& [Key, Value] :
             std::initializer_list<std::pair<const char*, QString>>{{"Type", QStringLiteral("37")},
                                                                    {"CommandGUID", QStringLiteral("1")},
                                                                    {"Address", QStringLiteral("0")},
                                                                    {"StartTime", QStringLiteral("50000000")},
                                                                    {"Duration", QStringLiteral("200000000")},
                                                                    {"ModifierImage", png},
                                                                    {"ModifierTarget", QStringLiteral("4")},
                                                                    {"FModifierSource", QStringLiteral("18")},
                                                                    {"ModifierImageAddressing0", QStringLiteral("2")},
                                                                    {"ModifierImageAddressing1", QStringLiteral("1")}})
            File.WriteString(S, QLatin1String(Key), Value);
        ASSERT_TRUE(File.ResetMode());
    }
    ASSERT_TRUE(Window->Sheet_Open(FileName, true));
    TMehrSpurControl* Control = Window->ActiveMehrSpurControl();
    ASSERT_NE(Control, nullptr);
    TCommandListmanager* Lists = Control->MehrSpurProjektPtr()->CommandListManager();
    TCommandList* List = Lists->GetCommandList(TMirevoModifierLoadObjectCommand::Class(), 0, false);
    ASSERT_NE(List, nullptr);
    ASSERT_EQ(List->CommandCount(), 1);
    auto* C = dynamic_cast<TMirevoModifierLoadObjectCommand*>(List->GetCommand(0));
    ASSERT_NE(C, nullptr);
    EXPECT_EQ(C->ModifierImageFile(), png);
    ASSERT_NE(C->ModifierImage(), nullptr);
    EXPECT_EQ(C->ModifierTarget(), mitPosXZ);
    EXPECT_EQ(C->ModifierSource(), misXYZImageXYZ);
    EXPECT_EQ(C->GetImageAddressing(0), iaMirror);
    EXPECT_EQ(C->GetImageAddressing(1), iaWrap);
    QStringList Files;
    EXPECT_TRUE(C->UsedFileNamesToStringList(Files));
    EXPECT_TRUE(Files.contains(png));
}

}  // namespace
