// The modifier, light, scene, fade-masks and shader fade-all editors as the
// program opens them: "Edit..." on a visual command of an object track in
// the main window opens the command's own dialog; the light and modifier
// editors carry their boxes to the selected commands and mark the devices
// of the addresses they changed; the fade-masks dialog's parameter tree
// edits the command in place; shader presets come with an undo pair.

#include "mainwindow/MainWindowTestFixture.h"

#include "ProgramCommandEditors.h"
#include "app/App_Editors.h"
#include "editors/EditFromMenuTestSupport.h"
#include "editors/visual/Frame_CommandViewerEditor.h"
#include "editors/visual/MirevoLightSetModeEditor_DLG.h"
#include "editors/visual/MirevoModifierLoadObjectEditor_DLG.h"
#include "editors/visual/MirevoObjectFadeMasksEditor_DLG.h"
#include "editors/visual/MirevoSceneFadeParametersEditor_DLG.h"
#include "editors/visual/MirevoShaderFadeAllParametersEditor_DLG.h"
#include "editors/visual/MirevoShaderSetParametersEditor_DLG.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "mainwindow/Form_MehrspurEditor_Menus.h"
#include "project/CommandClassRegistry.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"
#include "project/ProjectServices.h"
#include "project/Undo_Manager.h"
#include "services/CommandEditorServices.h"
#include "services/SearchPathServices.h"
#include "services/TransportServices.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"
#include "timeline/forms/MehrSpur_Component.h"
#include "visual/Mirevo_Commands.h"
#include "visual/Mirevo_Devices.h"
#include "visual/Mirevo_LoadObjectCommand.h"
#include "visual/Mirevo_Manager.h"
#include "visual/Mirevo_ModifierLoadObjectCommand.h"
#include "visual/Mirevo_ParameterCommands.h"
#include "visual/Mirevo_ShaderCommands.h"
#include "visual/Mirevo_ShaderSetParametersCommand.h"
#include "visual/forms/Mirevo_ObjectSpurControl.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSet>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace mainwindowtest;

namespace {

// Step in which the tests write start positions and lengths. It is a 64-bit constant, so products
// such as 20 * VeSec = 200000000 are computed in 64 bits.
constexpr int64_t VeSec = 10000000;

// Fixture that opens a real main window on a small project with two object tracks, at addresses 3
// and 30, and installs the program's command editors. A test adds commands with Add, picks them
// with SelectOnly and opens a dialog with Open or EditFromMenu. It then checks the command, the
// undo step files and, if MakeVisualManager was called, the update flags of the devices.
class VisualCommandEditorsMainWindow : public MainWindowFixture {
protected:
    void SetUp() override {
        // The project file written below names its track type and the commands' classes are looked
        // up by ID, so the registrations run before the window opens the project.
        RegisterMirevoCommandClasses();
        RegisterCommandClasses();
        RegisterMirevoObjectTrack();
        MainWindowFixture::SetUp();
        // The search path services and the image file types are global. Copies are kept so that
        // TearDown can put them back, and only CommandClassFromID is replaced here; the other
        // entries keep their values.
        SavedSearchPathServices = SearchPathServices();
        TSearchPathServices services = SavedSearchPathServices;
        services.CommandClassFromID = &CommandClassFromID;
        SetSearchPathServices(services);
        SavedImageTypes = ImageFileTypes;
        ImageFileTypes = MakeImageFileTypes({{QStringLiteral("PNG"), QStringLiteral("*.png")}});
        InstallProgramCommandEditors();
        QDir().mkpath(Path_Temp);
        // The counter lives as long as the process, so each test that runs in it gets a project
        // file name of its own: visualeditors1, then visualeditors2 and so on.
        static int projects = 0;
        const QString name =
            DataRoot.filePath(QStringLiteral("visualeditors%1.ZEL_Project_mirevo_zuzezuvo").arg(++projects));
        TSectionItemDatei file;
        file.SetDateiName(name);
        ASSERT_TRUE(file.PrepareWriting());
        file.WriteString(QStringLiteral("ZEL Tarvix 2 Multitrack Project"), QStringLiteral("Version"),
                         QStringLiteral("6.00"));
        file.WriteString(QStringLiteral("Global_Settings"), QStringLiteral("TrackCount"), QStringLiteral("2"));
        // Two addresses far apart let a test tell the edited command from the other selected one.
        // The light test also calculates with them: object 5 seen from address 30 is 5 - 30 = -25.
        const int addresses[] = {3, 30};
        for (int i = 0; i < 2; ++i) {
            file.WriteString(QStringLiteral("TrackInfos_%1").arg(i), QStringLiteral("Type"),
                             QStringLiteral("TMirevoObjectSpurControl"));
            file.WriteString(QStringLiteral("TrackInfos_%1").arg(i), QStringLiteral("Address"),
                             QString::number(addresses[i]));
        }
        ASSERT_TRUE(file.ResetMode());
        // An ASSERT that fails here leaves SetUp at once. GoogleTest then skips the test's body
        // but still runs TearDown, which therefore uses none of the three pointers set below.
        ASSERT_NE(Window->Sheet_Open(name, true), nullptr);
        Control = Window->ActiveMehrSpurControl();
        ASSERT_NE(Control, nullptr);
        Control->SetSpurBearbeitungsModus(SBM_Normal);
        Project = Control->MehrSpurProjektPtr();
        M = Project->CommandListManager();
    }
    void TearDown() override {
        // The editors and their services go first, while the devices, the window and the project
        // are still there. The window follows, and the saved globals are put back last.
        FreeCommandEditors();
        SetCommandEditorServices({});
        Manager.reset();
        MainWindowFixture::TearDown();
        SetSearchPathServices(SavedSearchPathServices);
        ImageFileTypes = SavedImageTypes;
    }

    // The visual output's devices for the project's commands (no renderer).
    void MakeVisualManager() {
        // Starts from the present services and replaces one entry. The lambda reads M at the time
        // of the call and is set before the manager is constructed, so the manager can already
        // find this project's commands.
        TTransportServices standInTransport = TransportServices();
        standInTransport.CurrentCommandListManager = [this] { return static_cast<TCustomCommandListmanager*>(M); };
        SetTransportServices(standInTransport);
        Manager = std::make_unique<TMirevoManager>(0);
    }

    // Creates a command of type T in the project's list manager and returns a borrowed pointer; no
    // test deletes it. Setup runs last and may override the defaults given here, as
    // AddShaderReference does when it replaces the length of 2 * VeSec with 20 * VeSec.
    template <class T>
    T* Add(int Address, int64_t Start, const std::function<void(T*)>& Setup = {}) {
        // Held until the function returns, so the new command is completely set up, Setup
        // included, before the access is given up. The reading threads further down pass false
        // instead of true.
        TCommandAccess access(M, true);
        auto* command = new T(M);
        command->SetAddress(Address);
        command->SetStartZeit(Start);
        // Types with a fixed length keep their own; the others get 2 * VeSec, so a command added
        // at 1 * VeSec ends at 3 * VeSec.
        if (!command->ClassType().Dauer_IsFixed()) command->SetDauer(2 * VeSec);
        command->GetParentCommandList();
        if (Setup) Setup(command);
        return command;
    }
    // Leaves exactly the given commands selected. MultiSelect is on just for the loop, so that the
    // second Select adds to the first instead of replacing it, and it is off again before a dialog
    // opens.
    void SelectOnly(const std::vector<TCustomCommand*>& Selected) {
        M->UnSelectAll(nullptr);
        M->MultiSelect = true;
        for (TCustomCommand* command : Selected) M->Select(command);
        M->MultiSelect = false;
    }
    // "Edit..." of the command's context menu.
    TForm_CustomCommandEditor* EditFromMenu(TCustomCommand* Command) {
        return editortest::EditFromMenu(Window.get(), Control, M, Command, false);
    }
    template <class TForm>
    TForm* Open(TCustomCommand* Command) {
        // The cast gives null both when no dialog opened and when one of another class did, so a
        // single ASSERT_NE in the test covers both cases.
        return qobject_cast<TForm*>(EditFromMenu(Command));
    }
    template <class TEditor>
    TEditor* Editor(const char* Name) {
        // An unknown name and an editor of another type both end as null, which the caller has to
        // check before using the editor.
        return dynamic_cast<TEditor*>(CommandEditorForName(QString::fromLatin1(Name)));
    }
    // The stored undo texts, oldest first.
    QStringList StepTexts() {
        // Reads the texts from the step files on disk, not from the undo manager's memory. It
        // therefore shows what was really stored, and a test can count how often a text occurs
        // before and after an action.
        QStringList texts;
        TUndo_Manager* undo = Project->UndoManager();
        for (int i = 0; i <= undo->EndungsIndex(); ++i) {
            const QString name = TUndo_Manager::StepFileName(undo->FileNameFirst(), i);
            // An index without a file is passed over, so the list can be shorter than EndungsIndex
            // + 1 and a position in it is not a step number.
            if (!QFile::exists(name)) continue;
            TQMXFileStream stream(name, fmOpenRead);
            // The step file begins with a boolean, followed by the text. The boolean is read and
            // dropped only to bring the stream to the string.
            stream.ReadBoolean();
            QString line = stream.ReadString();
            // Cuts the line down to the bare text: what stands up to the first "]: " goes, then a
            // count at the very end. A line ending in "]: Select Shader-preset: Warm (1cmds)"
            // becomes "Select Shader-preset: Warm". Since the pattern is anchored to the end,
            // brackets inside a text such as "Scaling(1.0, 2.0)" stay.
            line = line.mid(line.indexOf(QStringLiteral("]: ")) + 3);
            line.remove(QRegularExpression(QStringLiteral(" *\\(\\d+cmds\\)$")));
            texts << line.trimmed();
        }
        return texts;
    }
    // Writes a plain 16 x 16 picture so that a test has an image file that really exists. The fill
    // is needed because a QImage made from a size alone starts with undefined pixels.
    QString Png(const QString& Name, QColor Color) {
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Color);
        const QString path = DataRoot.filePath(Name);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // Copies of the global settings that SetUp changes; TearDown writes them back.
    TSearchPathServices SavedSearchPathServices;
    TFileTypeDescrArray SavedImageTypes;
    // Control, Project and M point into the open window's project and are borrowed. The fixture
    // never deletes them, and they are of no use once the window is torn down.
    TMehrSpurControl* Control = nullptr;
    TMehrSpurProjekt* Project = nullptr;
    TCommandListmanager* M = nullptr;
    // Null until a test calls MakeVisualManager. Tests that look at no device flags do without it.
    std::unique_ptr<TMirevoManager> Manager;
};

// ---------------------------------------------------------------------------
// Every editor opens from "Edit..." and paints its page
// ---------------------------------------------------------------------------

TEST_F(VisualCommandEditorsMainWindow, EachEditorOpensFromEditWithItsFirstPageAndIsPainted) {
    // One row for each editor. Make is a function, so a command comes into being only when its
    // row's turn comes, and the commands of later rows do not exist yet.
    struct TRow {
        const char* Name;
        std::function<TCustomCommand*()> Make;
        const char* FormClass;
        const char* FirstPage;
    };
    const std::vector<TRow> rows = {
        {"Modifier", [this] { return Add<TMirevoModifierLoadObjectCommand>(3, 1 * VeSec); },
         "TForm_MirevoModifierLoadObjectCommandEditor", "Modifier parameters"},
        {"Light", [this] { return Add<TMirevoLightSetParametersCommand>(3, 1 * VeSec); },
         "TForm_MirevoLightSetModeCommandEditor", "Light parameters"},
        {"Scene", [this] { return Add<TMirevoSceneFadeParametersCommand>(3, 1 * VeSec); },
         "TForm_MirevoSceneFadeParametersCommandEditor", "Scene: Fade-parameters"},
        {"FadeMasks", [this] { return Add<TMirevoObjectFadeMasksCommand>(3, 1 * VeSec); },
         "TForm_MirevoObjectFadeMasksCommandEditor", "Masks"},
        {"ShaderFadeAll", [this] { return Add<TMirevoShaderFadeAllValuesCommand>(3, 1 * VeSec); },
         "TForm_MirevoShaderFadeAllParametersCommandEditor", "Shader variables"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TCustomCommand* command = row.Make();
        SelectOnly({command});
        TForm_CustomCommandEditor* form = EditFromMenu(command);
        ASSERT_NE(form, nullptr);
        // FormClass is compared through Qt's meta object, by name, so one loop can check five
        // dialog classes without a template. The actual class name is printed on failure.
        EXPECT_TRUE(form->inherits(row.FormClass)) << form->metaObject()->className();
        EXPECT_EQ(form->Command(), command);
        QTabWidget* pages = form->PageControl_Editor;
        EXPECT_EQ(pages->tabText(0), QLatin1String(row.FirstPage));
        // The grab below shows only the current page, so page 0 is brought to the front in case
        // the dialog opened on another one.
        pages->setCurrentIndex(0);
        form->resize(640, 620);
        // Lets the event loop handle the new size and its layout before the form is grabbed.
        zeltest::RunEventsFor(50);
        const QImage image = form->grab().toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(zeltest::screenshotPath(QStringLiteral("VisualEditor_") + QLatin1String(row.Name))));
        // The page's own controls are drawn: more than a handful of colours.
        QWidget* page = pages->currentWidget();
        // The picture is of the whole form, so the page's rectangle is moved from the page's own
        // coordinates into the form's before pixels are read.
        const QRect area = page->rect().translated(page->mapTo(form, QPoint()));
        QSet<QRgb> colours;
        for (int y = area.top(); y < area.bottom(); y += 3)
            for (int x = area.left(); x < area.right(); x += 3) colours.insert(image.pixel(x, y));
        // An empty page would show its background and little else. Reading every third pixel in
        // both directions is enough to find the text, frames and fields, which must bring at least
        // four colours.
        EXPECT_GT(colours.size(), 3);
        // Closes the dialog without taking anything over, so the next row starts with no editor
        // open.
        form->scButton_Cancel->click();
        EXPECT_FALSE(IsCommandEditorOpen());
    }
    // The scene editor is the fade-values editor with one frame per value.
    auto* scene = Add<TMirevoSceneFadeParametersCommand>(3, 5 * VeSec);
    auto* form = Open<TForm_MirevoSceneFadeParametersCommandEditor>(scene);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->NumValues_Used, 3);
    form->scButton_Cancel->click();
}

// ---------------------------------------------------------------------------
// Shader set-parameters: ten rows kept in the form, the position written
// ---------------------------------------------------------------------------

TEST_F(VisualCommandEditorsMainWindow, ShaderSetParametersRowsStayInTheFormThePositionReachesTheCommand) {
    MakeVisualManager();
    // The global pointer is exchanged for this test's manager, because the set-parameters editor
    // is to find the devices whose flags are checked below. The old value is kept for the guard.
    TMirevoManager* savedManager = GlobalMirevoManager.exchange(Manager.get());
    // Runs on each way out of the test, a failed ASSERT included, and before TearDown destroys the
    // manager. The editors are freed while the global still points to a living manager; only then
    // is the old pointer stored again.
    const auto restore = qScopeGuard([&] {
        FreeCommandEditors();
        GlobalMirevoManager.store(savedManager);
    });
    auto* command = Add<TMirevoShaderSetParametersCommand>(3, 1 * VeSec);
    EXPECT_EQ(command->ClassType().CommandName(), QStringLiteral("Shader: Set parameters"));
    EXPECT_EQ(command->ClassType().CommandClass_GUID(), 120);
    SelectOnly({command});
    auto* form = Open<TForm_MirevoShaderSetParametersCommandEditor>(command);
    ASSERT_NE(form, nullptr);
    QTabWidget* pages = form->PageControl_Editor;
    EXPECT_EQ(pages->currentWidget(), form->TabSheet_SubtrackCommandParameters);
    EXPECT_EQ(pages->tabText(pages->currentIndex()), QStringLiteral("Parameters"));
    // The row number appears both in the group's title and in the type box's object name. The type
    // boxes start without items, which is why the test fills the one in row 3 itself further down.
    for (int n = 0; n < TForm_MirevoShaderSetParametersCommandEditor::cSubtrackRows; ++n) {
        const auto& row = form->SubtrackRows[size_t(n)];
        EXPECT_EQ(row.Group->title(), QStringLiteral("Shader subtrack %1").arg(n));
        EXPECT_EQ(row.ComboBox_ShaderSubtrack_Type->objectName(),
                  QStringLiteral("ComboBox_ShaderSubtrack_Type%1").arg(n));
        EXPECT_EQ(row.ComboBox_ShaderSubtrack_Type->count(), 0);
        EXPECT_EQ(row.ComboBox_ShaderSubtrack_CalcType->toolTip(), QStringLiteral("Add or multiplicate"));
    }
    form->resize(640, 620);
    zeltest::RunEventsFor(50);
    {
        const QImage image = form->grab().toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(zeltest::screenshotPath(QStringLiteral("VisualEditor_ShaderSetParameters"))));
        QWidget* page = pages->currentWidget();
        const QRect area = page->rect().translated(page->mapTo(form, QPoint()));
        QSet<QRgb> colours;
        for (int y = area.top(); y < area.bottom(); y += 3)
            for (int x = area.left(); x < area.right(); x += 3) colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 3);
    }

    // A choice in a row stays in the form: the command, the undo history and
    // the object device are left alone.
    auto& row = form->SubtrackRows[3];
    row.ComboBox_ShaderSubtrack_Type->addItems(
        {QStringLiteral("SV[0]"), QStringLiteral("SV[1]"), QStringLiteral("SV[2]")});
    row.ComboBox_ShaderSubtrack_Type->setCurrentIndex(2);
    // Changing the index from code does not emit activated; Qt sends that signal only for a choice
    // by the user. The test therefore emits it so that the form's handler runs and notes variable
    // 2 for row 3.
    emit row.ComboBox_ShaderSubtrack_Type->activated(2);
    EXPECT_EQ(form->ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[3].DestVarID, 2);
    const int undoBefore = Project->UndoManager()->UndoCount();
    // Nothing that belongs to the command has changed, so this write-back must store no undo step.
    // The flag checked next must still be false, which also makes it a valid starting point for
    // the check after the move.
    form->UpdateToProject();
    EXPECT_EQ(Project->UndoManager()->UndoCount(), undoBefore);
    EXPECT_FALSE(Manager->ObjectDevice(3)->NeedsUpdate_SetParameters.load());
    // Shows the command anew. The choice survives because it is held in the form's status and is
    // not read back from the command.
    form->Alles_Anzeigen(form);
    EXPECT_EQ(row.ComboBox_ShaderSubtrack_Type->currentIndex(), 2);

    // The position typed in the dialog moves the command and marks its
    // object for a parameter update.
    form->activateWindow();
    // A widget reports hasFocus only while its window is the active one. Without this call the
    // wait below could run out.
    QApplication::setActiveWindow(form);
    QLineEdit* start = form->Edit_StartZeit;
    start->setFocus();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return start->hasFocus(); }));
    // The old position is selected so that the typed text replaces it. EditorPositionToText
    // supplies the text for 2 * VeSec, and Return makes the field take it over.
    start->selectAll();
    QTest::keyClicks(start, EditorPositionToText(2 * VeSec));
    QTest::keyClick(start, Qt::Key_Return);
    EXPECT_EQ(command->StartZeit(), 2 * VeSec);
    EXPECT_TRUE(Manager->ObjectDevice(3)->NeedsUpdate_SetParameters.load());
    form->scButton_OK->click();
    EXPECT_FALSE(IsCommandEditorOpen());
    // Checked once more because OK writes the form back, and that must not restore the old start
    // of 1 * VeSec.
    EXPECT_EQ(command->StartZeit(), 2 * VeSec);
}

// ---------------------------------------------------------------------------
// Light: the boxes and the connection
// ---------------------------------------------------------------------------

TEST_F(VisualCommandEditorsMainWindow, LightBoxesCarryTypeShadowsAndConnectionToTheSelectedCommands) {
    MakeVisualManager();
    // Edit plays the user's part in the dialog. The remaining fields describe the light that is
    // selected too but not shown in the dialog: it may change only in what its "Selected" box
    // passes on.
    struct TCase {
        const char* Name;
        std::function<void(TForm_MirevoLightSetModeCommandEditor*)> Edit;
        // The other selected light (at address 30) afterwards.
        TQMX_D3D_LightType OtherType;
        bool OtherShadows;
        int32_t OtherConnection;
        bool OtherDeviceMarked;
    };
    // In each case both lights start as directional, without shadows and with connection 4. Where
    // no box is ticked, the other light must keep exactly these values and its device must stay
    // unmarked, as the first case demands.
    const std::vector<TCase> cases = {
        {"type without box", [](auto* F) { F->ListBox_LightType->setCurrentRow(0); }, ltDirectional, false, 4, false},
        {"type with box",
         [](auto* F) {
             // The box is ticked before the value changes, so the following change of the list is
             // already one that goes to the selected commands.
             F->CheckBox_Selected_LightType->setChecked(true);
             F->ListBox_LightType->setCurrentRow(1);
         },
         ltSpot, false, 4, true},
        {"shadows with box",
         [](auto* F) {
             F->CheckBox_Selected_CastsShadows->setChecked(true);
             F->CheckBox_CastsShadows->click();
         },
         ltDirectional, true, 4, true},
        {"relative connection",
         [](auto* F) {
             // Relative hands on the number itself: the light at 30 gets 2 as well and so points
             // at object 32, while the edited one at 3 points at 5.
             F->CheckBox_Selected_ConnectedToObject_Relative->click();
             F->SpinEdit_ConnectedToObject->setValue(2);
         },
         ltDirectional, false, 2, true},
        // The edited light at 3 points at 3 + 2 = 5; the light at 30 then
        // points at the same object: 5 - 30.
        {"absolute connection",
         [](auto* F) {
             F->CheckBox_Selected_ConnectedToObject_Absolute->click();
             F->SpinEdit_ConnectedToObject->setValue(2);
         },
         ltDirectional, false, -25, true},
        {"not connected, absolute",
         [](auto* F) {
             // The value for "not connected" is a mark and not a distance. It must arrive
             // unchanged even in absolute mode, without the conversion between addresses 3 and 30.
             F->CheckBox_Selected_ConnectedToObject_Absolute->click();
             F->CheckBox_LightConnected->click();
         },
         ltDirectional, false, MirevoNoConnection, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Both lights get the same start, so a difference in the other one afterwards can only
        // come from the dialog.
        const auto setup = [](TMirevoLightSetParametersCommand* L) {
            L->LightType = ltDirectional;
            L->ConnectedToObject = 4;
        };
        auto* edited = Add<TMirevoLightSetParametersCommand>(3, 1 * VeSec, setup);
        auto* other = Add<TMirevoLightSetParametersCommand>(30, 1 * VeSec, setup);
        // The lights of earlier cases are still in the project at the same addresses. Selecting
        // only the new pair keeps them out of the write-back.
        SelectOnly({edited, other});
        auto* form = Open<TForm_MirevoLightSetModeCommandEditor>(edited);
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->CheckBox_LightConnected->isChecked());
        // The label shows the resolved target, the light's own address plus the connection: 3 + 4
        // = 7.
        EXPECT_EQ(form->Label_LightConnectionInfo->text(), QStringLiteral("= device[7]"));
        // Adding the commands or an earlier case may already have set these flags. They are
        // cleared after the dialog is open and before the edit, so that a set flag belongs to this
        // edit.
        Manager->LightDevice(3)->NeedsUpdate_Device.store(false);
        Manager->LightDevice(30)->NeedsUpdate_Device.store(false);
        c.Edit(form);
        form->scButton_OK->click();
        EXPECT_FALSE(IsCommandEditorOpen());
        EXPECT_EQ(other->LightType, c.OtherType);
        EXPECT_EQ(other->CastsShadows, c.OtherShadows);
        EXPECT_EQ(other->ConnectedToObject, c.OtherConnection);
        EXPECT_EQ(Manager->LightDevice(30)->NeedsUpdate_Device.load(), c.OtherDeviceMarked);
        // The edited light always takes its own dialog's values.
        EXPECT_TRUE(Manager->LightDevice(3)->NeedsUpdate_Device.load() || c.Name == std::string("shadows with box"));
    }
}

// Works on the form alone and needs no visual manager. The two "Selected" boxes for the connection
// can be clicked in either order and the later one wins; the disconnection is seen in the form at
// once and in the command after OK.
TEST_F(VisualCommandEditorsMainWindow, LightConnectionBoxesExcludeEachOtherAndUntickingDisconnects) {
    auto* light = Add<TMirevoLightSetParametersCommand>(
        3, 1 * VeSec, [](TMirevoLightSetParametersCommand* L) { L->ConnectedToObject = 1; });
    SelectOnly({light});
    auto* form = Open<TForm_MirevoLightSetModeCommandEditor>(light);
    ASSERT_NE(form, nullptr);
    // First relative takes over from absolute, then the other way round, so both directions of the
    // exclusion are covered.
    form->CheckBox_Selected_ConnectedToObject_Absolute->click();
    form->CheckBox_Selected_ConnectedToObject_Relative->click();
    EXPECT_FALSE(form->CheckBox_Selected_ConnectedToObject_Absolute->isChecked());
    form->CheckBox_Selected_ConnectedToObject_Absolute->click();
    EXPECT_FALSE(form->CheckBox_Selected_ConnectedToObject_Relative->isChecked());
    // The shadow box leaves the connection's boxes as they are.
    form->CheckBox_Selected_CastsShadows->click();
    EXPECT_TRUE(form->CheckBox_Selected_ConnectedToObject_Absolute->isChecked());

    // The light starts with connection 1, so the box is ticked and this click unticks it. The
    // form's value, the label and the number field must follow immediately, before anything is
    // written back.
    form->CheckBox_LightConnected->click();
    EXPECT_EQ(form->ConnectedToObject, MirevoNoConnection);
    EXPECT_EQ(form->Label_LightConnectionInfo->text(), QStringLiteral(" not connected"));
    EXPECT_FALSE(form->SpinEdit_ConnectedToObject->isEnabled());
    form->scButton_OK->click();
    EXPECT_EQ(light->ConnectedToObject, MirevoNoConnection);
}

// ---------------------------------------------------------------------------
// Modifier: write-back, file name checks and the device reset
// ---------------------------------------------------------------------------

TEST_F(VisualCommandEditorsMainWindow, ModifierWriteBackResetsTheDevicesAndRetriesWhenTheLockIsBusy) {
    MakeVisualManager();
    const QString red = Png(QStringLiteral("modifier_red.png"), Qt::red);
    auto* edited = Add<TMirevoModifierLoadObjectCommand>(3, 1 * VeSec);
    auto* other = Add<TMirevoModifierLoadObjectCommand>(30, 1 * VeSec);
    SelectOnly({edited, other});
    auto* form = Open<TForm_MirevoModifierLoadObjectCommandEditor>(edited);
    ASSERT_NE(form, nullptr);
    auto* editor = Editor<TMirevoModifierLoadObjectCommandEditor>("MirevoModifierLoadObjectCommandEditor");
    ASSERT_NE(editor, nullptr);
    // The entries' order matters and not only their number: further down, the target and
    // addressing lists are set by casting an enum value to an index. Item 23 is the last of the 24
    // source entries.
    EXPECT_EQ(form->ComboBox_ModifierImage_Target->count(), 16);
    EXPECT_EQ(form->ComboBox_ModifierImage_SourceData->count(), 24);
    EXPECT_EQ(form->ComboBox_ModifierImage_SourceData->itemText(23),
              QStringLiteral("Manipulation: XYZ-Quader-Explosion"));
    EXPECT_EQ(form->ComboBox_ModifierImageAddressingY->itemText(2), QStringLiteral("MIRROR"));

    // A missing file is refused, an existing picture and the empty name are taken.
    form->Edit_ModifierImagefile->setText(DataRoot.filePath(QStringLiteral("missing.png")));
    // The handler for leaving the field is called directly, so the check does not depend on focus
    // changes. For a missing file it empties the field.
    form->Edit_ModifierImagefileExit();
    EXPECT_EQ(form->Edit_ModifierImagefile->text(), QString());
    form->Edit_ModifierImagefile->setText(red);
    form->Edit_ModifierImagefileExit();
    EXPECT_EQ(form->FileNameModifierImage, red);

    // The rendering lock is busy for the first two tries.
    int tries = 0;
    // Goes up when the lock is granted and down when it is released. Zero at the end shows that
    // the two calls came in pairs.
    int held = 0;
    editor->TryRenderingLock = [&](uint32_t TimeOut) {
        EXPECT_LE(TimeOut, 100u) << "the main thread never waits long for the lock";
        ++tries;
        if (tries <= 2) return false;
        ++held;
        return true;
    };
    editor->ReleaseRenderingLock = [&] { --held; };
    TMirevo_ModifierDevice* modifier = Manager->ModifierDevice(3);
    ASSERT_NE(modifier, nullptr);
    // Remembered because the reset must leave the device enabled or disabled as it found it.
    const bool enabledBefore = modifier->Enabled();
    // Cleared so that a set flag further down can only come from the reset under test.
    modifier->NeedsUpdate_Object.store(false);
    Manager->ObjectDevice(3)->NeedsUpdate_CompleteStatus.store(false);
    // Later checks use the difference to this number, so resets done while the dialog opened do
    // not count.
    const int resetsBefore = editor->DeviceResetsDone();

    // Of the three changes made in the dialog (picture, addressing, target) only addressing has
    // its "Selected" box ticked. The command at 30 must take over that one and keep mitPosX and
    // the empty file name.
    form->CheckBox_Selected_Addressing->setChecked(true);
    form->ComboBox_ModifierImageAddressingX->setCurrentIndex(int(iaMirror));
    form->ComboBox_ModifierImage_Target->setCurrentIndex(int(mitPosXY));
    form->UpdateToProject();
    EXPECT_EQ(edited->ModifierImageFile(), red);
    EXPECT_EQ(edited->GetImageAddressing(0), iaMirror);
    EXPECT_EQ(edited->ModifierTarget(), mitPosXY);
    // Only the ticked addressing box reaches the other command.
    EXPECT_EQ(other->GetImageAddressing(0), iaMirror);
    EXPECT_EQ(other->ModifierTarget(), mitPosX);
    EXPECT_EQ(other->ModifierImageFile(), QString());
    // The lock was busy: both resets wait, nothing was skipped.
    EXPECT_EQ(editor->PendingDeviceResets(), (std::set<int>{3, 30}));
    EXPECT_FALSE(modifier->NeedsUpdate_Object.load());
    // The retry happens after UpdateToProject has returned, so the test waits for the waiting set
    // to become empty.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return editor->PendingDeviceResets().empty(); }));
    // Two refusals and one success. Two more resets with a single granted try show that both
    // devices were handled under one hold of the lock.
    EXPECT_EQ(tries, 3);
    EXPECT_EQ(held, 0) << "the lock is released";
    EXPECT_EQ(editor->DeviceResetsDone(), resetsBefore + 2);
    EXPECT_TRUE(modifier->NeedsUpdate_Object.load());
    EXPECT_TRUE(modifier->NeedsUpdate_Device.load());
    EXPECT_EQ(modifier->Enabled(), enabledBefore);
    EXPECT_TRUE(Manager->ObjectDevice(3)->NeedsUpdate_CompleteStatus.load());
    EXPECT_TRUE(Manager->ModifierDevice(30)->NeedsUpdate_Object.load());

    // A pass that changes nothing resets nothing.
    form->UpdateToProject();
    // The values in the form already equal those in the command. The editor must notice this,
    // since each reset costs the renderer a rebuild of the device's object.
    EXPECT_EQ(editor->DeviceResetsDone(), resetsBefore + 2);
    form->scButton_OK->click();
}

// ---------------------------------------------------------------------------
// Fade masks: the viewer frame edits the command in place
// ---------------------------------------------------------------------------

TEST_F(VisualCommandEditorsMainWindow, FadeMasksFrameEditsTheCommandInPlaceWithUndo) {
    auto* masks = Add<TMirevoObjectFadeMasksCommand>(3, 1 * VeSec);
    SelectOnly({masks});
    auto* form = Open<TForm_MirevoObjectFadeMasksCommandEditor>(masks);
    ASSERT_NE(form, nullptr);
    TCommandViewerTree* tree = form->Frame_ZEL_CommandViewerEditor_Masks->VirtualStringTree1;
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("Masks"));
    EXPECT_TRUE(root->isExpanded());
    // The row's index is the mask's number: child 3 is Mask[3]. Row 0 carries the name "Image" in
    // place of a number.
    ASSERT_EQ(root->childCount(), 10);
    EXPECT_EQ(root->child(0)->text(0), QStringLiteral("Image"));
    QTreeWidgetItem* mask3 = root->child(3);
    EXPECT_EQ(mask3->text(0), QStringLiteral("Mask[3]"));
    ASSERT_EQ(mask3->childCount(), 5);
    // The order is relied on below, where child 1 is taken as Scaling, child 2 as Rotation and
    // child 4 as BorderColor.
    QStringList labels;
    for (int i = 0; i < 5; ++i) labels << mask3->child(i)->text(0);
    EXPECT_EQ(labels, QStringList({"Position", "Scaling", "Rotation", "MipBias", "BorderColor"}));

    // The command's row and the configuration rows are not edited; Rotation
    // has one value column, BorderColor four.
    EXPECT_FALSE(tree->EditNode(tree->NodeOfItem(root), 0));
    EXPECT_FALSE(tree->EditNode(tree->NodeOfItem(mask3), 1));
    EXPECT_FALSE(tree->EditNode(tree->NodeOfItem(mask3->child(2)), 2));
    EXPECT_FALSE(tree->EditNode(tree->NodeOfItem(mask3->child(1)), 0));
    EXPECT_TRUE(tree->EditNode(tree->NodeOfItem(mask3->child(4)), 4));
    // Ends the edit just opened without a change, so that the mouse click below starts from a tree
    // that is not editing.
    tree->CancelEditNode();

    // A click on Scaling.y opens its editor with the cell's text.
    mask3->setExpanded(true);
    QTreeWidgetItem* scaling = mask3->child(1);
    tree->scrollToItem(scaling);
    zeltest::RunEventsFor(20);
    // Cuts the row's rectangle with the strip of column 2, which holds the y value. The strip's
    // height of 100000 is merely large enough not to limit the row, so the centre lies in the
    // middle of the cell.
    const QRect cell = tree->visualItemRect(scaling).intersected(
        QRect(tree->header()->sectionViewportPosition(2), 0, tree->header()->sectionSize(2), 100000));
    // Sent to the viewport because a scroll area receives its mouse events there, and because the
    // cell's rectangle is in the viewport's coordinates.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(tree->IsEditing());
    auto* edit = qobject_cast<QLineEdit*>(tree->Editor());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("001.0000000"));
    const int undoBefore = Project->UndoManager()->UndoCount();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("2"));
    // Element 3 of the mask's configuration is Scaling.y. It is already 2 before Return is
    // pressed, so the command follows each keystroke.
    EXPECT_EQ(masks->GetMaskConfig(3)[3], 2.0f);
    // A text that is no number keeps the value.
    QTest::keyClicks(edit, QStringLiteral("x"));
    EXPECT_EQ(masks->GetMaskConfig(3)[3], 2.0f);
    // The field now reads "2x". Return closes the editor and the cell shows the value that was
    // kept, in the tree's own number format.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(tree->IsEditing());
    EXPECT_EQ(scaling->text(2), QStringLiteral("002.0000000"));
    // The mask's caption lists the parameters that differ from their defaults. Mask[4] was not
    // touched and shows its bare name.
    EXPECT_EQ(mask3->text(0), QStringLiteral("Mask[3]  Scaling(1.0, 2.0)"));
    EXPECT_EQ(root->child(4)->text(0), QStringLiteral("Mask[4]"));
    EXPECT_GT(Project->UndoManager()->UndoCount(), undoBefore);
    // The undo text names the mask, the parameter and the new values, so it has to be formed after
    // the value was written.
    EXPECT_TRUE(StepTexts().contains(QStringLiteral("Mask: Fade-parameters[Mask[3].Scaling(1.0, 2.0)]")))
        << StepTexts().join('\n').toStdString();

    // A picture of the open tree with the edited row.
    form->resize(640, 620);
    zeltest::RunEventsFor(50);
    const QImage image = tree->grab().toImage();
    ASSERT_TRUE(image.save(zeltest::screenshotPath(QStringLiteral("VisualEditor_FadeMasksTree"))));
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 3);

    // The wheel moves the rows by its raw delta in pixels.
    tree->expandAll();
    zeltest::RunEventsFor(20);
    QScrollBar* bar = tree->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 200);
    bar->setValue(0);
    // The event carries an angle delta of -120 and no pixel delta. The bar moves against the sign:
    // 0 - (-120) = 120.
    QWheelEvent wheel(QPointF(20, 20), tree->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(tree->viewport(), &wheel);
    EXPECT_EQ(bar->value(), 120);
    // Without a command the tree is empty.
    form->Frame_ZEL_CommandViewerEditor_Masks->Initialize(nullptr);
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    // The command is handed back before OK, so the dialog closes with its normal content and the
    // last check can show that the edit survived.
    form->Frame_ZEL_CommandViewerEditor_Masks->Initialize(masks);

    form->scButton_OK->click();
    EXPECT_EQ(masks->GetMaskConfig(3)[3], 2.0f);
}

// ---------------------------------------------------------------------------
// Shader fade-all: presets with an undo pair
// ---------------------------------------------------------------------------

class ShaderPresetEditorMainWindow : public VisualCommandEditorsMainWindow {
protected:
    // A load-object command at address 3 whose technique has two presets.
    void AddShaderReference() {
        // Puts a shader file with two presets on disk and a command that refers to it into the
        // project. The editors under test find their presets through this command, so it must be
        // called before the dialog opens. The assertion ends only this helper, not the calling
        // test.
        const QString fx = DataRoot.filePath(QStringLiteral("presets.zelfx"));
        QFile file(fx);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // "Warm" sets variables 3 and 7, "Cold" sets only 4. The sets do not overlap and leave 10
        // out, so the tests can tell a variable that was written from one that was zeroed or left
        // alone.
        file.write(
            "technique Glow\n"
            "#define SV_Preset: Warm\n"
            "#define SV[3] 1 0.5 0.25 1\n"
            "#define SV[7] 2 2 2 2\n"
            "#define SV_Preset: Cold\n"
            "#define SV[4] 0 0 1 1\n");
        // Closing writes the buffered text to disk; the command that reads the file is added
        // afterwards.
        file.close();
        // Starts at 0 and lasts 20 * VeSec, so it covers the shader commands that the tests add at
        // 1 * VeSec on the same address.
        Add<TMirevoObjectLoadObjectCommand>(3, 0, [fx](TMirevoObjectLoadObjectCommand* C) {
            C->SetDauer(20 * VeSec);
            C->SetShaderFile(fx);
            C->FShaderTechniqueToUse = QStringLiteral("Glow");
        });
    }
    QStringList ComboTexts(QComboBox* Combo) {
        QStringList texts;
        for (int i = 0; i < Combo->count(); ++i) texts << Combo->itemText(i);
        return texts;
    }
    // Picks an entry as a user would. The handler is called by hand because setting the index from
    // code is no user choice. A text that is not in the list fails the assertion and leaves only
    // this helper.
    void Choose(TForm_MirevoShaderFadeAllParametersCommandEditor* Form, const QString& Text) {
        const int index = Form->ComboBox_ShaderValuePresets->findText(Text);
        ASSERT_GE(index, 0) << Text.toStdString();
        Form->ComboBox_ShaderValuePresets->setCurrentIndex(index);
        Form->ComboBox_ShaderValuePresetsSelect();
    }
};

// Applies three entries one after the other to the same command and checks the values, the undo
// texts and the form's state after each. The steps build on each other, so their order is part of
// the test.
TEST_F(ShaderPresetEditorMainWindow, PresetsAndResetAreAppliedWithAnUndoPair) {
    AddShaderReference();
    auto* shader = Add<TMirevoShaderFadeAllValuesCommand>(3, 1 * VeSec, [](TMirevoShaderFadeAllValuesCommand* C) {
        // All fifty variables start with values other than zero, so both outcomes can be seen in
        // variable 10: kept when the box is off, zeroed when it is on.
        for (int i = 0; i < 50; ++i) C->SetShaderVariable(i, TQMX_Value4{0.1f, 0.2f, 0.3f, 0.4f});
    });
    // Selected along with the edited command to show that a preset, unlike the boxes of other
    // editors, is not passed on to the selection.
    auto* other = Add<TMirevoShaderFadeAllValuesCommand>(30, 1 * VeSec);
    SelectOnly({shader, other});
    auto* form = Open<TForm_MirevoShaderFadeAllParametersCommandEditor>(shader);
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(ComboTexts(form->ComboBox_ShaderValuePresets), QStringList({"Reset all to zero", "Warm", "Cold"}))
        << form->STPresetList.ItemsErrors.toStdString();
    // The reset entry comes first and carries -1 as its data.
    EXPECT_EQ(form->ComboBox_ShaderValuePresets->itemData(0).toInt(), -1);
    EXPECT_TRUE(form->scGPCheckBox_Presets_UndefinedToZeroDefault->isChecked());
    // An item naming its variable in lower case letters still finds it.
    ASSERT_EQ(form->STPresetList.Items[0].Items.size(), 2u);
    // Changed directly in the list that the form has already read, so the lookup by name meets the
    // lower case spelling when "Warm" is applied.
    form->STPresetList.Items[0].Items[0].ParameterName = QStringLiteral("sv[3]");

    struct TStep {
        const char* Preset;
        bool ZeroUndefined;
        int Variable;
        TQMX_Value4 Expected;
        TQMX_Value4 Untouched;  // variable 10
        const char* UndoText;
    };
    // "Warm" with the box off leaves variable 10 at its start value, and "Cold" with the box on
    // zeroes it. The reset must clear variable 4, which "Cold" has just set to (0, 0, 1, 1),
    // although the box is off.
    const std::vector<TStep> steps = {
        // Names are compared without regard to case ("sv[3]").
        {"Warm", false, 3, {1, 0.5f, 0.25f, 1}, {0.1f, 0.2f, 0.3f, 0.4f}, "Select Shader-preset: Warm"},
        {"Cold", true, 4, {0, 0, 1, 1}, {0, 0, 0, 0}, "Select Shader-preset: Cold"},
        {"Reset all to zero", false, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, "Reset all Shader variables to zero"},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Preset);
        form->scGPCheckBox_Presets_UndefinedToZeroDefault->setChecked(step.ZeroUndefined);
        const int undoBefore = Project->UndoManager()->UndoCount();
        // Taken before each step, since only the growth in the number of equal texts is checked.
        const QStringList textsBefore = StepTexts();
        Choose(form, QString::fromLatin1(step.Preset));
        const TQMX_Value4 value = shader->GetShaderVariable(step.Variable);
        // Compares the bytes of all four components at once, so the values must match exactly,
        // without a tolerance.
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(&value), sizeof value),
                  QByteArray(reinterpret_cast<const char*>(&step.Expected), sizeof value));
        const TQMX_Value4 untouched = shader->GetShaderVariable(10);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(&untouched), sizeof untouched),
                  QByteArray(reinterpret_cast<const char*>(&step.Untouched), sizeof untouched));
        // The pair: a before and an after step of the same text.
        const QStringList texts = StepTexts();
        EXPECT_EQ(texts.count(QLatin1String(step.UndoText)) - textsBefore.count(QLatin1String(step.UndoText)), 2)
            << texts.join('\n').toStdString();
        EXPECT_GT(Project->UndoManager()->UndoCount(), undoBefore);
        // No selection afterwards, so the same preset can be chosen again.
        EXPECT_EQ(form->ComboBox_ShaderValuePresets->currentIndex(), -1);
        EXPECT_FALSE(form->DisableUpdateToProject());
        // Only the edited command changes.
        EXPECT_TRUE(other->AllValuesAreDefault());
    }
    // Undo brings the values from before the reset back.
    form->scButton_OK->click();
    // One step back takes away the reset, the last of the three entries applied.
    ASSERT_TRUE(Project->UndoManager()->Undo(1));
    // The command is fetched anew from its list instead of being read through the old pointer,
    // since undo may have put another object in its place. Variable 4 must again have the z value
    // 1 that "Cold" gave it.
    TCommandList* list = M->GetCommandList(TMirevoShaderFadeAllValuesCommand::Class(), 3, false);
    ASSERT_TRUE(list && list->CommandCount() == 1);
    auto* restored = dynamic_cast<TMirevoShaderFadeAllValuesCommand*>(list->GetCommand(0));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->GetShaderVariable(4).z, 1.0f);
}

// A frame reads the variables under the shared command access while presets
// are applied: it sees each preset whole or not at all, never a variable
// half written (ThreadSanitizer reports the writes when they take no access).
TEST_F(ShaderPresetEditorMainWindow, AFrameSeesAPresetWholeOrNotAtAll) {
    AddShaderReference();
    auto* shader = Add<TMirevoShaderFadeAllValuesCommand>(3, 1 * VeSec);
    SelectOnly({shader});
    auto* form = Open<TForm_MirevoShaderFadeAllParametersCommandEditor>(shader);
    ASSERT_NE(form, nullptr);
    // With the box on, "Warm" determines all fifty variables. Only then are there exactly two
    // valid states, "Warm" and all zero, against which a read can be checked.
    form->scGPCheckBox_Presets_UndefinedToZeroDefault->setChecked(true);
    const TQMX_Value4 warm{1, 0.5f, 0.25f, 1}, seven{2, 2, 2, 2}, zero{0, 0, 0, 0};
    const auto same = [](const TQMX_Value4& A, const TQMX_Value4& B) { return std::memcmp(&A, &B, sizeof A) == 0; };
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0}, torn{0};
    // Plays the renderer's part. The thread only counts what it finds; the assertions are made by
    // the main thread.
    std::thread frame([&] {
        while (!stop.load()) {
            TCommandAccess access(M, false, 100);
            // Without the access the variables must not be read. The round is dropped without
            // being counted, and stop is looked at again.
            if (!access.Granted()) continue;
            // "Warm" sets variables 3 and 7 and leaves the others at zero.
            const bool warmed = same(shader->GetShaderVariable(3), warm);
            for (int i = 0; i < 50; ++i) {
                // Variable 3 decides which state this read should show, and the others must agree
                // with it. If it holds "Warm", 7 must be (2, 2, 2, 2) and the rest zero; otherwise
                // all of them must be zero. A mixture of both counts as torn.
                const TQMX_Value4 expected = !warmed ? zero : i == 3 ? warm : i == 7 ? seven : zero;
                if (!same(shader->GetShaderVariable(i), expected)) torn.fetch_add(1);
            }
            reads.fetch_add(1);
        }
    });
    // Declared after the thread and so run before the thread's destructor, on an early exit too.
    // Destroying a std::thread that has not been joined would end the program.
    const auto join = qScopeGuard([&] {
        stop.store(true);
        frame.join();
    });
    // Makes at least 40 changes and goes on, up to 400, until the reader has had 40 reads. Even
    // rounds apply "Warm", odd ones the reset, so each round really changes the values.
    for (int i = 0; i < 400 && (i < 40 || reads.load() < 40); ++i)
        Choose(form, i % 2 ? QStringLiteral("Reset all to zero") : QStringLiteral("Warm"));
    stop.store(true);
    // Without a single read, the check for torn values would pass without having tested anything.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(torn.load(), 0);
    form->scButton_Cancel->click();
}

// Breaks off a preset in the middle and expects the old values back, including those of variables
// that were already overwritten. The undo history then holds a before step without its partner,
// and the next application has to cope with that.
TEST_F(ShaderPresetEditorMainWindow, AFailedPresetLeavesTheCommandAsItWasAndStoresNoAfterStep) {
    AddShaderReference();
    // Variable 7 differs both from zero and from the 2 that "Warm" would give it, so a 5
    // afterwards proves that it was restored.
    auto* shader = Add<TMirevoShaderFadeAllValuesCommand>(3, 1 * VeSec, [](TMirevoShaderFadeAllValuesCommand* C) {
        C->SetShaderVariable(7, TQMX_Value4{5, 5, 5, 5});
    });
    SelectOnly({shader});
    auto* form = Open<TForm_MirevoShaderFadeAllParametersCommandEditor>(shader);
    ASSERT_NE(form, nullptr);
    int writes = 0;
    form->WriteShaderVariable = [&](TMirevoShaderFadeAllValuesCommand* C, int Index, const TQMX_Value4& Value) {
        // The preset's second item fails.
        if (++writes > 51) throw std::runtime_error("write refused");
        C->SetShaderVariable(Index, Value);
    };
    const QStringList textsBefore = StepTexts();
    Choose(form, QStringLiteral("Warm"));
    const QStringList texts = StepTexts();
    EXPECT_EQ(texts.count(QStringLiteral("Select Shader-preset: Warm")), 1) << "only the before step";
    EXPECT_EQ(shader->GetShaderVariable(7).x, 5.0f);
    // SV[3] had already received its 1 when the error came, so the zero here shows that finished
    // writes are taken back as well.
    EXPECT_EQ(shader->GetShaderVariable(3).x, 0.0f);
    // The form must be usable after the error: no entry is selected and updates to the project are
    // not left disabled.
    EXPECT_EQ(form->ComboBox_ShaderValuePresets->currentIndex(), -1);
    EXPECT_FALSE(form->DisableUpdateToProject());
    // The next application works again.
    form->WriteShaderVariable = nullptr;
    Choose(form, QStringLiteral("Warm"));
    EXPECT_EQ(shader->GetShaderVariable(7).x, 2.0f);
    // Its before step takes the place of the unpaired one; then the after step.
    EXPECT_EQ(StepTexts().count(QStringLiteral("Select Shader-preset: Warm")), 2);
    form->scButton_Cancel->click();
}

}  // namespace

namespace {

// Checks how the tree lays out the fifty variables and that a typed value goes straight into the
// command, with an undo text that names the variable.
TEST_F(ShaderPresetEditorMainWindow, TheTreeShowsTheFiftyVariablesAndEditsAValueInPlace) {
    AddShaderReference();
    auto* shader = Add<TMirevoShaderFadeAllValuesCommand>(3, 1 * VeSec, [](TMirevoShaderFadeAllValuesCommand* C) {
        // Gives variable 7 a value that is not zero, so that its caption shows values, while that
        // of variable 6 remains the bare index.
        C->SetShaderVariable(7, TQMX_Value4{2, 0, 0, 0});
    });
    SelectOnly({shader});
    auto* form = Open<TForm_MirevoShaderFadeAllParametersCommandEditor>(shader);
    ASSERT_NE(form, nullptr);
    TCommandViewerTree* tree = form->Frame_ZEL_CommandViewerEditor_ShaderFadeAllParams->VirtualStringTree1;
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("Shader variables"));
    ASSERT_EQ(root->childCount(), 50);
    EXPECT_EQ(root->child(6)->text(0), QStringLiteral("[6]  "));
    QTreeWidgetItem* sv7 = root->child(7);
    EXPECT_TRUE(sv7->text(0).startsWith(QStringLiteral("[7]  ("))) << sv7->text(0).toStdString();
    // Each variable has two rows, the component names and below them the values. The column stands
    // for the component: column 0 is X and column 1 is Y.
    ASSERT_EQ(sv7->childCount(), 2);
    EXPECT_EQ(sv7->child(0)->text(1), QStringLiteral("  Y: "));
    EXPECT_EQ(sv7->child(1)->text(0), QStringLiteral("002.0000000"));
    // The names row is not edited; a value cell is, at once into the command.
    EXPECT_FALSE(tree->EditNode(tree->NodeOfItem(sv7->child(0)), 1));
    // The second row in column 1 is the y value. Typing 0.5 there must leave x at 2.
    ASSERT_TRUE(tree->EditNode(tree->NodeOfItem(sv7->child(1)), 1));
    auto* edit = qobject_cast<QLineEdit*>(tree->Editor());
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("0.5"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(shader->GetShaderVariable(7).y, 0.5f);
    EXPECT_EQ(sv7->child(1)->text(1), QStringLiteral("000.5000000"));
    // Only the beginning of the text is checked, up to the variable's index; what follows it is
    // left open.
    EXPECT_TRUE(StepTexts().join('\n').contains(QStringLiteral("Shader: Fade parameters[SV[7]")))
        << StepTexts().join('\n').toStdString();
    form->scButton_OK->click();
}

// A frame reads the variables under the shared command access while values
// are typed into the tree (ThreadSanitizer reports the writes when they take
// no access).
TEST_F(ShaderPresetEditorMainWindow, ValuesTypedIntoTheTreeAreWrittenBesideAFrame) {
    AddShaderReference();
    auto* shader = Add<TMirevoShaderFadeAllValuesCommand>(3, 1 * VeSec);
    SelectOnly({shader});
    auto* form = Open<TForm_MirevoShaderFadeAllParametersCommandEditor>(shader);
    ASSERT_NE(form, nullptr);
    TCommandViewerTree* tree = form->Frame_ZEL_CommandViewerEditor_ShaderFadeAllParams->VirtualStringTree1;
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    // This pointer is used for all the edits below, so an edit must refresh the tree's items and
    // not rebuild them.
    QTreeWidgetItem* values = tree->topLevelItem(0)->child(7)->child(1);
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<float> seen{0};
    std::thread frame([&] {
        while (!stop.load()) {
            TCommandAccess access(M, false, 100);
            if (!access.Granted()) continue;
            // Storing the value in an atomic gives the read a use, and the thread shares nothing
            // unprotected with the test.
            seen.store(shader->GetShaderVariable(7).y);
            reads.fetch_add(1);
        }
    });
    // As the assertions in the loop below can leave the test early, the guard has to stop and join
    // the thread on that path too.
    const auto join = qScopeGuard([&] {
        stop.store(true);
        frame.join();
    });
    int edits = 0;
    // At least 10 edits, and up to 200 until the reader has had 10 reads, so that writing and
    // reading really take place side by side.
    for (; edits < 200 && (edits < 10 || reads.load() < 10); ++edits) {
        ASSERT_TRUE(tree->EditNode(tree->NodeOfItem(values), 1));
        auto* edit = qobject_cast<QLineEdit*>(tree->Editor());
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        // The typed values alternate, 1.5 in even rounds and 0.5 in odd ones, so each edit changes
        // the command.
        QTest::keyClicks(edit, QString::number(edits % 2 ? 0.5 : 1.5));
        QTest::keyClick(edit, Qt::Key_Return);
    }
    stop.store(true);
    // Here edits is the number of rounds, one more than the index of the last. After 10 rounds the
    // last index was 9, which typed 0.5; after 11 it was 10, which typed 1.5. With the typing
    // over, nothing writes the variable during this read.
    EXPECT_EQ(shader->GetShaderVariable(7).y, edits % 2 ? 1.5f : 0.5f);
    EXPECT_GT(reads.load(), 0);
    form->scButton_OK->click();
}

}  // namespace
