// The main window's project tabs on a transport with test engines: opening,
// switching, closing, saving and the quiet bracket around them, also when an
// open or a close fails; and the stored settings.

#include "mainwindow/MainWindowTestFixture.h"
#include "timeline/TransportTestDoubles.h"
#include "timeline_forms/TimelineFixture.h"

#include "foundation/Global_IniFile.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MehrspurEditor_Menus.h"
#include "mainwindow/Form_MehrspurEditor_Modes.h"
#include "mainwindow/Form_MehrspurEditor_Transport.h"
#include "mainwindow/KeyDispatcher.h"
#include "project/Datei_SectionItem.h"
#include "project/OpenProjects.h"
#include "support/TestSupport.h"
#include "timeline/forms/MehrSpur_PaintResources.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPixmapCache>
#include <QScopeGuard>
#include <QTabWidget>

#include <memory>
#include <tuple>
#include <vector>

using namespace mainwindowtest;
using namespace transporttest;

namespace {

const QString cProjectExt = QStringLiteral(".ZEL_Project_mirevo_zuzezuvo");

class MainEditorWindow : public TransportFixture {
protected:
    void SetUp() override {
        TransportFixture::SetUp();
        tltest::SetUpTimelineEnvironment();
        CreateGlobalMehrspurProjektDateiManager();
        TWindowLayerServices windows;
        windows.MessageBox = [this](const QString& Text, const QString&, int, int) {
            Questions << Text;
            return Answer;
        };
        SetWindowLayerServices(windows);
        // As the program wires them: the window's visibility and its tabs.
        TMainWindowServices main;
        main.MainWindowVisible = [this] { return Window && Window->isVisible(); };
        main.Rename_Sheet = [this](TMehrSpurProjekt* Projekt, const QString& NewName) {
            return Window->Rename_Sheet(Projekt->ProjektDateiName(), NewName);
        };
        SetMainWindowServices(main);
        Window = std::make_unique<TFormMehrspurEditor>();
    }

    void TearDown() override {
        Window.reset();
        FreeGlobalMehrspurProjektDateiManager();
        SetWindowLayerServices({});
        SetMainWindowServices({});
        TransportFixture::TearDown();
    }

    // A saved project with Tracks test tracks; Extra items follow.
    QString WriteProject(const QString& Name, int Tracks,
                         const std::vector<std::tuple<QString, QString, QString>>& Extra = {}) {
        return WriteTestProject(DataRoot.filePath(Name + cProjectExt), Tracks, Extra);
    }

    TMehrSpurControl* Active() { return Window->ActiveMehrSpurControl(); }
    QString ActiveName() {
        TMehrSpurControl* control = Active();
        return control ? control->MehrSpurProjektPtr()->ProjektDateiName() : QString();
    }
    // Nothing of the bracket is left behind.
    void ExpectBracketRestored() {
        EXPECT_EQ(Window->AccessProjectSheet_AccessCounter(), 0);
        EXPECT_FALSE(ExclusiveCommandAccessCounter_IsActive());
        EXPECT_TRUE(Manager->UpdateDevices());
    }

    std::unique_ptr<TFormMehrspurEditor> Window;
    QStringList Questions;
    int Answer = pmaNone;
};

TEST_F(MainEditorWindow, OpenSwitchAndCloseKeepTheTransportOnTheActiveTab) {
    const QString first = WriteProject(QStringLiteral("first"), 2);
    const QString second = WriteProject(QStringLiteral("second"), 3);

    ASSERT_NE(Window->Sheet_Open(first, true), nullptr);
    ASSERT_NE(Active(), nullptr);
    EXPECT_EQ(Active()->TrackCount(), 2);
    EXPECT_EQ(Manager->MehrSpurControl(), Active());
    ExpectBracketRestored();
    EXPECT_EQ(Window->ProjectHistoryList.value(Window->ProjectHistoryList.size() - 1), first);

    ASSERT_NE(Window->Sheet_Open(second, true), nullptr);
    EXPECT_EQ(Window->PageControl_Dateien->count(), 2);
    EXPECT_EQ(ActiveName(), second);
    EXPECT_EQ(Manager->MehrSpurControl(), Active());
    // A project open already is selected, not opened twice.
    EXPECT_EQ(Window->Sheet_Open(first, true), nullptr);
    EXPECT_EQ(Window->PageControl_Dateien->count(), 2);
    EXPECT_EQ(ActiveName(), first);
    EXPECT_EQ(Manager->MehrSpurControl(), Active());

    // No switch while playing; after pausing it is allowed.
    const int secondIndex = Window->PageControl_Dateien->currentIndex() == 0 ? 1 : 0;
    Manager->SetStatus(msPlaying);
    ASSERT_EQ(Manager->Status(), msPlaying);
    EXPECT_FALSE(Window->SwitchToSheet(secondIndex));
    EXPECT_EQ(ActiveName(), first);
    QKeyEvent nextTab(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
    QApplication::sendEvent(Window->PageControl_Dateien, &nextTab);
    EXPECT_EQ(ActiveName(), first);
    Manager->SetStatus(msPaused);
    EXPECT_TRUE(Window->SwitchToSheet(secondIndex));
    EXPECT_EQ(ActiveName(), second);
    EXPECT_EQ(Manager->MehrSpurControl(), Active());
    ExpectBracketRestored();

    // Closing connects the tab that stays; closing the last one lets go of
    // the transport.
    EXPECT_TRUE(Window->Close_ActiveSheet());
    EXPECT_EQ(ActiveName(), first);
    EXPECT_EQ(Manager->MehrSpurControl(), Active());
    EXPECT_TRUE(Window->Close_ActiveSheet());
    TMehrSpurControl* control = nullptr;
    EXPECT_FALSE(Window->AssignedMehrSpurControl(control));
    EXPECT_EQ(control, nullptr);
    EXPECT_EQ(Manager->MehrSpurControl(), nullptr);
    EXPECT_TRUE(Window->TabSheet_NoProjectLoaded->isVisibleTo(Window.get()));
    ExpectBracketRestored();
    EXPECT_TRUE(Logged(QStringLiteral("Closing project OK [") + first + QLatin1Char(']')));
}

// A project is marked modified and back while it is read (its tracks are
// added): its tab gets the caption of the opened project, and from then on
// the caption follows the modified flag. While a tab opens, the flag's
// changes leave the caption to the open's end.
TEST_F(MainEditorWindow, TheTabCaptionShowsTheOpenedProjectAndFollowsItsModifiedFlag) {
    ASSERT_NE(Window->Sheet_Open(WriteProject(QStringLiteral("caption"), 2), true), nullptr);
    QTabWidget* tabs = Window->PageControl_Dateien;
    const auto caption = [tabs] { return tabs->tabText(tabs->currentIndex()); };
    TMehrSpurProjekt* project = Active()->MehrSpurProjektPtr();
    const QString opened = caption();
    EXPECT_FALSE(project->FileDirty());
    EXPECT_TRUE(opened.startsWith(QStringLiteral("caption "))) << opened.toStdString();
    EXPECT_FALSE(opened.contains(QStringLiteral("[Modified]"))) << opened.toStdString();

    project->SetFileDirty(true);
    EXPECT_EQ(caption(), opened + QStringLiteral("[Modified]"));
    project->SetFileDirty(false);
    EXPECT_EQ(caption(), opened);

    Window->MainPass().SheetOpening = true;
    project->SetFileDirty(true);
    EXPECT_EQ(caption(), opened);
    Window->MainPass().SheetOpening = false;
    project->SetFileDirty(false);
    EXPECT_EQ(caption(), opened);
}

// The tracks' shared pictures are made with the window, before any project
// opens, and stay after its last tab closed.
TEST_F(MainEditorWindow, TheTracksPicturesLiveAsLongAsTheWindow) {
    ASSERT_NE(IconTrackCustom, nullptr);
    const QIcon* made = IconTrackCustom.get();
    ASSERT_NE(Window->Sheet_Open(WriteProject(QStringLiteral("pictures"), 1), true), nullptr);
    EXPECT_TRUE(Window->Close_ActiveSheet());
    EXPECT_EQ(IconTrackCustom.get(), made);
    Window.reset();
    EXPECT_EQ(IconTrackCustom, nullptr);
}

TEST_F(MainEditorWindow, BracketNestsAndGivesTheTransportItsStatusBack) {
    const QString first = WriteProject(QStringLiteral("show"), 1);
    ASSERT_NE(Window->Sheet_Open(first, true), nullptr);
    Manager->SetStatus(msPlaying);
    const int deInits = Audio->DeInitCount;

    ASSERT_TRUE(Window->AccessProjectSheet_Begin(false));
    EXPECT_EQ(Manager->Status(), msStopped);
    EXPECT_TRUE(ExclusiveCommandAccessCounter_IsActive());
    EXPECT_FALSE(Manager->UpdateDevices());
    EXPECT_EQ(Audio->DeInitCount, deInits + 1);
    // An inner bracket only counts: the engine is not shut down again and
    // its end restores nothing yet.
    ASSERT_TRUE(Window->AccessProjectSheet_Begin(false));
    EXPECT_EQ(Audio->DeInitCount, deInits + 1);
    Window->AccessProjectSheet_End();
    EXPECT_EQ(Manager->Status(), msStopped);
    EXPECT_TRUE(ExclusiveCommandAccessCounter_IsActive());
    Window->AccessProjectSheet_End();
    EXPECT_EQ(Manager->Status(), msPlaying);
    ExpectBracketRestored();

    // An end without its begin changes nothing.
    Window->AccessProjectSheet_End();
    ExpectBracketRestored();
    EXPECT_TRUE(Window->AccessProjectSheet_Begin(false));
    Window->AccessProjectSheet_End();
    ExpectBracketRestored();

    // While the program shuts down only a forced bracket is entered.
    ApplicationIsShuttingDown.store(true);
    EXPECT_FALSE(Window->AccessProjectSheet_Begin(false));
    EXPECT_TRUE(Window->AccessProjectSheet_Begin(true));
    Window->AccessProjectSheet_End();
    ApplicationIsShuttingDown.store(false);
    ExpectBracketRestored();
}

TEST_F(MainEditorWindow, FailedOpenLeavesNoTabAndThePreviousTabConnected) {
    const QString good = WriteProject(QStringLiteral("good"), 2);
    // A file that announces commands it does not hold; the question whether
    // to open it anyway is answered no.
    const QString cut =
        WriteProject(QStringLiteral("cut"), 1,
                     {{QStringLiteral("Project_Globals"), QStringLiteral("CommandCount"), QStringLiteral("2")}});
    ASSERT_NE(Window->Sheet_Open(good, true), nullptr);
    TMehrSpurControl* connected = Active();

    EXPECT_EQ(Window->Sheet_Open(cut, true), nullptr);
    EXPECT_FALSE(Questions.isEmpty());
    EXPECT_EQ(Window->PageControl_Dateien->count(), 1);
    EXPECT_EQ(Active(), connected);
    EXPECT_EQ(Manager->MehrSpurControl(), connected);
    ExpectBracketRestored();
    // Also without loading the tab goes again.
    EXPECT_EQ(Window->Sheet_Open(DataRoot.filePath(QStringLiteral("other") + cProjectExt), false), nullptr);
    EXPECT_EQ(Window->PageControl_Dateien->count(), 1);
    EXPECT_EQ(Manager->MehrSpurControl(), connected);
    ExpectBracketRestored();
}

// The widgets drawn ahead at start-up (the combo boxes, the tracks' header
// buttons, the zoom bar, a meter's caption) leave the window's pixels and
// its children as they are, with a project's tab and without one.
TEST_F(MainEditorWindow, WidgetsDrawnAheadChangeNoPixels) {
    Window->resize(640, 480);
    Window->show();
    const std::vector<std::pair<const char*, void (TFormMehrspurEditor::*)()>> Preparations = {
        {"combo boxes", &TFormMehrspurEditor::PrepareComboBoxPaints},
        {"track widgets", &TFormMehrspurEditor::PrepareTrackPaints}};
    for (const bool WithProject : {false, true}) {
        SCOPED_TRACE(WithProject ? "with a project" : "without a project");
        if (WithProject) ASSERT_NE(Window->Sheet_Open(WriteProject(QStringLiteral("captions"), 2), true), nullptr);
        QCoreApplication::processEvents();
        const QImage Before = Window->grab().toImage();
        const qsizetype Children = Window->findChildren<QObject*>().size();
        for (const auto& [Name, Prepare] : Preparations) {
            SCOPED_TRACE(Name);
            (Window.get()->*Prepare)();
            QCoreApplication::processEvents();
            EXPECT_EQ(Window->grab().toImage(), Before);
            EXPECT_EQ(Window->findChildren<QObject*>().size(), Children);
        }
    }
}

// The style's pictures drawn ahead are not shown once the colours change: a
// project opened after a palette change looks as it does drawn from nothing.
TEST_F(MainEditorWindow, WidgetsDrawnAheadFollowAPaletteChange) {
    const QPalette Old = QApplication::palette();
    const auto Restore = qScopeGuard([&] { QApplication::setPalette(Old); });
    Window->resize(640, 480);
    Window->show();
    Window->PrepareTrackPaints();
    QPalette Changed = Old;
    Changed.setColor(QPalette::Button, QColor(200, 40, 40));
    Changed.setColor(QPalette::Window, QColor(40, 160, 60));
    Changed.setColor(QPalette::ButtonText, QColor(250, 250, 0));
    QApplication::setPalette(Changed);
    ASSERT_NE(Window->Sheet_Open(WriteProject(QStringLiteral("colours"), 2), true), nullptr);
    QCoreApplication::processEvents();
    const QImage Shown = Window->grab().toImage();
    QPixmapCache::clear();
    EXPECT_EQ(Window->grab().toImage(), Shown);
    EXPECT_NE(Shown, [&] {
        QApplication::setPalette(Old);
        QCoreApplication::processEvents();
        return Window->grab().toImage();
    }());
}

TEST_F(MainEditorWindow, RefusedCloseKeepsTheTabAndRestoresTheBracket) {
    const QString name = WriteProject(QStringLiteral("dirty"), 1);
    ASSERT_NE(Window->Sheet_Open(name, true), nullptr);
    Window->show();
    Active()->MehrSpurProjektPtr()->SetFileDirty(true);
    Answer = pmaCancel;

    EXPECT_FALSE(Window->Close_ActiveSheet());
    EXPECT_EQ(Questions.size(), 1);
    EXPECT_EQ(Window->PageControl_Dateien->count(), 1);
    EXPECT_EQ(Manager->MehrSpurControl(), Active());
    ExpectBracketRestored();
    EXPECT_TRUE(Logged(QStringLiteral("Closing project FAILED [") + name + QLatin1Char(']')));

    // The window's close (after the start-up, without the exit question)
    // asks the same question once and is refused too.
    Questions.clear();
    GlobalFinishedInitialization.store(true);
    CloseWithoutConfirmation.store(true);
    EXPECT_FALSE(Window->close());
    EXPECT_FALSE(CloseWithoutConfirmation.load());
    EXPECT_EQ(Questions.size(), 1);
    EXPECT_EQ(Window->PageControl_Dateien->count(), 1);
}

TEST_F(MainEditorWindow, SaveAndSaveAsWriteTheProjectUnderItsNewName) {
    const QString name = WriteProject(QStringLiteral("original"), 2);
    ASSERT_NE(Window->Sheet_Open(name, true), nullptr);
    Active()->MehrSpurProjektPtr()->SetFileDirty(true);
    EXPECT_TRUE(Window->Project_Save());
    EXPECT_FALSE(Active()->MehrSpurProjektPtr()->FileDirty());

    // The second filter entry is the first project file type: its extension
    // replaces the chosen one.
    const QString chosen = DataRoot.filePath(QStringLiteral("copy.txt"));
    const QString expected = DataRoot.filePath(QStringLiteral("copy") + cProjectExt);
    EXPECT_TRUE(Window->Project_SaveAsFile(chosen, 2));
    EXPECT_TRUE(QFileInfo::exists(expected));
    EXPECT_EQ(ActiveName(), expected);
    EXPECT_TRUE(Window->IsSheet_Open(expected));
    EXPECT_FALSE(Window->IsSheet_Open(name));
    EXPECT_EQ(Window->Project_FileName, expected);
    EXPECT_EQ(Window->ProjectHistoryList.value(Window->ProjectHistoryList.size() - 1), expected);
    EXPECT_FALSE(Manager->IsProjectRenaming());
    ExpectBracketRestored();

    // The saved copy opens with its tracks.
    EXPECT_TRUE(Window->Close_AllSheets());
    ASSERT_NE(Window->Sheet_Open(expected, true), nullptr);
    EXPECT_EQ(Active()->TrackCount(), 2);
}

TEST_F(MainEditorWindow, SaveAsUnderTheProjectFilterAddsTheProjectExtension) {
    const QString name = WriteProject(QStringLiteral("typed"), 1);
    ASSERT_NE(Window->Sheet_Open(name, true), nullptr);
    // The name as typed into the dialog and the file written, under the
    // first filter entry (all project files).
    const struct {
        QString Typed;
        QString Written;
    } cases[] = {
        {QStringLiteral("Show"), QStringLiteral("Show") + cProjectExt},
        {QStringLiteral("Big.Show"), QStringLiteral("Big.Show") + cProjectExt},
        {QStringLiteral("Kept") + cProjectExt, QStringLiteral("Kept") + cProjectExt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed.toStdString());
        const QString expected = DataRoot.filePath(c.Written);
        EXPECT_TRUE(Window->Project_SaveAsFile(DataRoot.filePath(c.Typed), 1));
        EXPECT_TRUE(QFileInfo::exists(expected));
        EXPECT_EQ(ActiveName(), expected);
        EXPECT_EQ(Window->Project_FileName, expected);
        if (c.Typed != c.Written) EXPECT_FALSE(QFileInfo::exists(DataRoot.filePath(c.Typed)));
    }
    // The saved copy opens again.
    EXPECT_TRUE(Window->Close_AllSheets());
    ASSERT_NE(Window->Sheet_Open(DataRoot.filePath(QStringLiteral("Show") + cProjectExt), true), nullptr);
    EXPECT_EQ(Active()->TrackCount(), 1);
}

TEST_F(MainEditorWindow, PlaybackMenuDrivesTheTransportOfTheActiveTab) {
    // Without a project the actions do nothing.
    Manager->AssignMehrSpurControl(nullptr);
    Window->Action_Playback_Start->trigger();
    EXPECT_NE(Manager->Status(), msPlaying);

    ASSERT_NE(Window->Sheet_Open(WriteProject(QStringLiteral("play"), 1), true), nullptr);
    EXPECT_EQ(Window->Action_Playback_StartPause->shortcut(), QKeySequence(Qt::Key_Space));
    // Each toggle comes a key repeat later than the last (toggles are thinned).
    int64_t now = 0;
    Window->Transport()->NowMS = [&now] { return now += 100; };
    Window->Action_Playback_StartPause->trigger();
    EXPECT_EQ(Manager->Status(), msPlaying);
    Window->Action_Playback_StartPause->trigger();
    EXPECT_EQ(Manager->Status(), msPaused);
    Window->Action_Playback_Start->trigger();
    EXPECT_EQ(Manager->Status(), msPlaying);
    Window->Action_Playback_Pause->trigger();
    EXPECT_EQ(Manager->Status(), msPaused);
    Window->Action_Playback_Stop->trigger();
    EXPECT_EQ(Manager->Status(), msStopped);
}

TEST(SaveFilterExtension, ChosenEntryGivesTheExtension) {
    const QString filter = QStringLiteral("Project files (*.a;*.b)|*.a;*.b|A project (*.a)|*.a|B project (*.b)|*.b");
    struct TCase {
        int Index;
        QString Chosen;
        QString Expected;
    };
    const std::vector<TCase> cases = {
        {1, QStringLiteral("/p/show.txt"), QStringLiteral("/p/show.txt")},  // the entry of all types
        {2, QStringLiteral("/p/show.txt"), QStringLiteral("/p/show.a")},
        {3, QStringLiteral("/p/show"), QStringLiteral("/p/show.b")},
        {3, QStringLiteral("/p.dir/show"), QStringLiteral("/p.dir/show.b")},  // a dot in the folder stays
        {9, QStringLiteral("/p/show.txt"), QStringLiteral("/p/show.txt")},    // no such entry
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ApplySaveFilterExtension(filter, c.Index, c.Chosen), c.Expected)
            << c.Index << " " << c.Chosen.toStdString();
}

TEST(ProjectHistory, NewestLastWithoutDuplicates) {
    QStringList history = {QStringLiteral("/b.p"), QStringLiteral("/a.p")};
    AddToProjectHistoryList(history, QStringLiteral("/B.P"));
    AddToProjectHistoryList(history, QString());
    EXPECT_EQ(history, QStringList({QStringLiteral("/a.p"), QStringLiteral("/B.P")}));
}

TEST_F(MainEditorWindow, StoredSettingsRoundTrip) {
    const QString form = QStringLiteral("FormMehrspurEditor");
    // An INI without history gives an empty one; stored values out of range
    // give the defaults.
    GlobalIni_WriteInteger(form, QStringLiteral("ScrollMode"), 7);
    GlobalIni_WriteInteger(form, QStringLiteral("PlayMode"), -1);
    TMainWindowModes* modes = Window->Modes();
    modes->Action_Modes_SingleMode->setChecked(true);
    modes->Action_Modes_ASC_Off->setChecked(true);
    Window->LoadStoredSettings();
    EXPECT_TRUE(Window->ProjectHistoryList.isEmpty());
    // The modes a first start begins with.
    EXPECT_TRUE(modes->Action_Modes_SwapSnapMode->isChecked());
    EXPECT_EQ(modes->GridMode(), 0);
    EXPECT_TRUE(modes->Action_Modes_AbsoluteConnection->isChecked());
    EXPECT_FALSE(modes->Action_Modes_SingleMode->isChecked());
    EXPECT_EQ(modes->ASCMode(), 2);
    EXPECT_TRUE(modes->Action_Modes_ChangeValues_ADD->isChecked());
    EXPECT_EQ(Window->MainPass().ScrollMode, smPages);
    EXPECT_EQ(Window->MainPass().Playmode, pmNormal);

    Window->Project_FileName = QStringLiteral("/shows/a.ZEL_Project_mirevo_zuzezuvo");
    Window->Macro_FileName = QStringLiteral("/macros/m.macro");
    Window->Help_FileName = QStringLiteral("/help/manual.pdf");
    Window->MainPass().ScrollMode = smSoft;
    Window->MainPass().Playmode = pmLoopBereich;
    Window->InsertValuesMode = 2;
    Window->ProjectHistoryList = {QStringLiteral("/shows/a.p"), QStringLiteral("/shows/b.p")};
    Window->KeyDispatcher()->FPresenterMode = true;
    Window->KeyDispatcher()->FPresenterMode_ON_VK_DOT = QStringLiteral(".PAUSE");
    Manager->SetVolume(512);
    modes->Action_Modes_SwapSnapMode->setChecked(false);
    modes->Action_Modes_Grid_ON->setChecked(true);
    modes->Action_Modes_AbsoluteConnection->setChecked(false);
    modes->Action_Modes_SwapXFineMode->setChecked(true);
    Window->SaveStoredSettings();
    // Empty history entries are dropped when read.
    GlobalIni_WriteInteger(QStringLiteral("Project-history"), QStringLiteral("Count"), 4);
    GlobalIni_WriteString(QStringLiteral("Project-history"), QStringLiteral("Entry_2"), QString());
    GlobalIni_WriteString(QStringLiteral("Project-history"), QStringLiteral("Entry_3"), QString());

    Manager->SetVolume(100);
    TFormMehrspurEditor again;
    again.LoadStoredSettings();
    EXPECT_EQ(again.Project_FileName, Window->Project_FileName);
    EXPECT_EQ(again.Macro_FileName, Window->Macro_FileName);
    EXPECT_EQ(again.Help_FileName, Window->Help_FileName);
    EXPECT_EQ(again.MainPass().ScrollMode, smSoft);
    EXPECT_EQ(again.MainPass().Playmode, pmLoopBereich);
    EXPECT_EQ(again.ProjectHistoryList, Window->ProjectHistoryList);
    EXPECT_TRUE(again.KeyDispatcher()->FPresenterMode);
    EXPECT_EQ(again.KeyDispatcher()->FPresenterMode_ON_VK_DOT, QStringLiteral(".PAUSE"));
    EXPECT_EQ(Manager->Volume(), 512);
    // The new-values mode is stored but always starts at 0.
    EXPECT_EQ(GlobalIni_ReadInteger(form, QStringLiteral("InsertValuesMode"), -1), 2);
    EXPECT_EQ(again.InsertValuesMode, 0);
    // Magnetic, grid and absolute connections come back; X-fine is stored
    // but always starts off.
    EXPECT_FALSE(again.Modes()->Action_Modes_SwapSnapMode->isChecked());
    EXPECT_EQ(again.Modes()->GridMode(), 2);
    EXPECT_FALSE(again.Modes()->Action_Modes_AbsoluteConnection->isChecked());
    EXPECT_TRUE(GlobalIni_ReadBool(form, QStringLiteral("Action_Modes_SwapXFineMode_Checked"), false));
    EXPECT_FALSE(again.Modes()->Action_Modes_SwapXFineMode->isChecked());
}

}  // namespace
