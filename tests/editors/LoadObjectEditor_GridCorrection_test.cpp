// The load-object editor's texture and vertex corrections, as the program
// runs them: "Edit..." on a load-object command in the main window, a new
// texture field size chosen, and the write-back raises a size that would cut
// the image into too many tiles and steps the sub-quads so that the image
// keeps about the vertex count it had; the form then shows the corrected
// values.

#include "mainwindow/MainWindowTestFixture.h"

#include "ProgramCommandEditors.h"
#include "app/App_Editors.h"
#include "editors/EditFromMenuTestSupport.h"
#include "editors/visual/MirevoObjectLoadObjectEditor_DLG.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "mainwindow/Form_MehrspurEditor_Menus.h"
#include "project/CachedFileInfos_Manager.h"
#include "project/CommandClassRegistry.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"
#include "project/ProjectServices.h"
#include "services/CommandEditorServices.h"
#include "services/SearchPathServices.h"
#include "support/TestSupport.h"
#include "timeline/forms/MehrSpur_Component.h"
#include "visual/Mirevo_Commands.h"
#include "visual/Mirevo_LoadObjectCommand.h"
#include "visual/forms/Mirevo_ObjectSpurControl.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QSpinBox>

#include <gtest/gtest.h>

using namespace mainwindowtest;

namespace {

constexpr int64_t GridSec = 10000000;

class LoadObjectGridCorrection : public MainWindowFixture {
protected:
    void SetUp() override {
        RegisterMirevoCommandClasses();
        RegisterCommandClasses();
        RegisterMirevoObjectTrack();
        MainWindowFixture::SetUp();
        SavedSearchPathServices = SearchPathServices();
        TSearchPathServices services = SavedSearchPathServices;
        services.CommandClassFromID = &CommandClassFromID;
        SetSearchPathServices(services);
        // The program's file information cache, which knows the image sizes.
        QDir().mkpath(DataRoot.filePath(QStringLiteral("thumbs")));
        Cache = std::make_unique<TCachedFileInfosWithThumbsManager>("CachedFilesWithThumbs", "ZEL_CT_");
        Cache->SetCacheLocation(DataRoot.filePath(QStringLiteral("thumbs")) + u'/');
        SavedCache = GlobalCachedFilesWithThumbs;
        GlobalCachedFilesWithThumbs = Cache.get();
        SavedImageTypes = ImageFileTypes;
        ImageFileTypes = MakeImageFileTypes({{QStringLiteral("PNG"), QStringLiteral("*.png")}});
        InstallProgramCommandEditors();
        QDir().mkpath(Path_Temp);
        const QString name = DataRoot.filePath(QStringLiteral("grid.ZEL_Project_mirevo_zuzezuvo"));
        TSectionItemDatei file;
        file.SetDateiName(name);
        ASSERT_TRUE(file.PrepareWriting());
        file.WriteString(QStringLiteral("ZEL Tarvix 2 Multitrack Project"), QStringLiteral("Version"),
                         QStringLiteral("6.00"));
        file.WriteString(QStringLiteral("Global_Settings"), QStringLiteral("TrackCount"), QStringLiteral("1"));
        file.WriteString(QStringLiteral("TrackInfos_0"), QStringLiteral("Type"),
                         QStringLiteral("TMirevoObjectSpurControl"));
        file.WriteString(QStringLiteral("TrackInfos_0"), QStringLiteral("Address"), QStringLiteral("3"));
        ASSERT_TRUE(file.ResetMode());
        ASSERT_NE(Window->Sheet_Open(name, true), nullptr);
        Control = Window->ActiveMehrSpurControl();
        ASSERT_NE(Control, nullptr);
        Project = Control->MehrSpurProjektPtr();
        M = Project->CommandListManager();
        // 2000 x 1000: two tiles of 1022 at index 10, one at the source size.
        QImage image(2000, 1000, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        Wide = DataRoot.filePath(QStringLiteral("wide.png"));
        ASSERT_TRUE(image.save(Wide));
    }
    void TearDown() override {
        FreeCommandEditors();
        SetCommandEditorServices({});
        MainWindowFixture::TearDown();
        SetSearchPathServices(SavedSearchPathServices);
        ImageFileTypes = SavedImageTypes;
        GlobalCachedFilesWithThumbs = SavedCache;
        Cache.reset();
    }
    TMirevoObjectLoadObjectCommand* Add(int64_t Start, int Index) {
        TCommandAccess access(M, true);
        auto* command = new TMirevoObjectLoadObjectCommand(M);
        command->SetAddress(3);
        command->SetStartZeit(Start);
        command->SetDauer(2 * GridSec);
        command->GetParentCommandList();
        command->SetImageFile(0, Wide);
        command->SetImageDirect(0, false);
        command->SetImageTextureSize_Index(0, Index);
        return command;
    }
    // "Edit..." of the command's context menu.
    TForm_MirevoObjectLoadObjectCommandEditor* EditFromMenu(TCustomCommand* Command) {
        return qobject_cast<TForm_MirevoObjectLoadObjectCommandEditor*>(
            editortest::EditFromMenu(Window.get(), Control, M, Command));
    }

    TSearchPathServices SavedSearchPathServices;
    TFileTypeDescrArray SavedImageTypes;
    std::unique_ptr<TCachedFileInfosWithThumbsManager> Cache;
    TCachedFileInfosWithThumbsManager* SavedCache = nullptr;
    TMehrSpurControl* Control = nullptr;
    TMehrSpurProjekt* Project = nullptr;
    TCommandListmanager* M = nullptr;
    QString Wide;
};

TEST_F(LoadObjectGridCorrection, ANewTextureSizeIsCorrectedAndTheGridKeepsItsDensity) {
    struct Case {
        const char* Name;
        int IndexBefore;
        int Chosen;
        int IndexAfter;
        int SubX, SubY;
    };
    const Case cases[] = {
        // 8-pixel fields would cut 2000 pixels into 333 tiles: 32 (tiles of
        // 30, 66 across) is the first size with at most 100 each way; the
        // sub-quads stay at one each way, the least there is.
        {"too small a field size is raised", 10, 3, 5, 1, 1},
        // 2 tiles of 1022 (12 vertexes) become one source-size tile: the
        // sub-quads grow to keep about 12 vertexes (2 x 1).
        {"the source size takes more sub-quads", 10, 0, 0, 2, 1},
        // 67 x 34 tiles of 30 (13668 vertexes) become one tile: 48 x 48
        // sub-quads (13824) are the nearest the steps reach.
        {"many small tiles become one", 5, 0, 0, 48, 48},
    };
    int64_t start = GridSec;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        TMirevoObjectLoadObjectCommand* command = Add(start, k.IndexBefore);
        start += 100 * GridSec;
        TForm_MirevoObjectLoadObjectCommandEditor* form = EditFromMenu(command);
        ASSERT_NE(form, nullptr);
        form->ComboBox_ImageTextureFieldSize->setCurrentIndex(k.Chosen);
        emit form->ComboBox_ImageTextureFieldSize->activated(k.Chosen);
        form->UpdateToProject();
        EXPECT_EQ(command->GetImageTextureSize_Index(0), k.IndexAfter);
        EXPECT_EQ(command->NumSubQuadratsPerTextureX(), k.SubX);
        EXPECT_EQ(command->NumSubQuadratsPerTextureY(), k.SubY);
        // The form shows what the command now holds.
        EXPECT_EQ(form->SpinEdit_QuadersPerTexturefieldX->value(), k.SubX) << "before the display";
        if (form->Needs_Alles_Anzeigen()) form->Alles_Anzeigen(form);
        EXPECT_EQ(form->New_ImageData[0].ImageTextureSize_Index, k.IndexAfter);
        EXPECT_EQ(form->SpinEdit_QuadersPerTexturefieldX->value(), k.SubX);
        EXPECT_EQ(form->SpinEdit_QuadersPerTexturefieldY->value(), k.SubY);
        // A second pass finds nothing left to write.
        form->UpdateToProject();
        EXPECT_EQ(command->GetImageTextureSize_Index(0), k.IndexAfter);
        EXPECT_EQ(command->NumSubQuadratsPerTextureX(), k.SubX);
        form->scButton_OK->click();
    }
}

}  // namespace
