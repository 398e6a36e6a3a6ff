// A newcomer builds a small show in the main window: control commands are
// inserted from the control track's menu and a click on the track, Ctrl+S
// saves wherever the focus is, the window keeps its width while the texts of
// the selection and the tool bars change, and Escape leaves every insert
// mode.
#include "mainwindow/MainWindowTestFixture.h"
#include "services/KeyDispatcherServices.h"
#include "services/MainWindowServices.h"
#include "services/TransportServices.h"
#include "support/ServicesFill.h"

#include "app/App_MainWindowEntries.h"
#include "app/App_MainWindowStatus.h"
#include "mainwindow/AppEvents.h"
#include "mainwindow/KeyDispatcher.h"
#include "mainwindow/MainPass_Services.h"
#include "mainwindow/MainWindow_StatusPass.h"
#include "mainwindow/MainWindow_ToolPanels.h"

#include "control/Control_Command.h"
#include "control/forms/Control_SpurControl.h"
#include "foundation/ZEL_MessageBox.h"
#include "foundation/forms/ZEL_ThemeManager.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MehrspurEditor_Edit.h"
#include "mainwindow/Form_MehrspurEditor_Menus.h"
#include "mainwindow/Form_MehrspurEditor_Modes.h"
#include "mainwindow/MainWindow_StatusArea.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"
#include "services/MainWindowServices.h"
#include "services/WindowLayerServices.h"
#include "support/SanitizerBuild.h"
#include "support/TestSupport.h"
#include "timeline/EditModes.h"
#include "timeline/SubTrack_Settings.h"
#include "timeline/forms/MehrSpur_Component.h"
#include "timeline/forms/MehrSpur_PaintResources.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace {

using namespace mainwindowtest;

constexpr int64_t ShowSec = CommandPositionsPerSecond;

TFormMehrspurEditor* g_showWindow = nullptr;

class NewcomerShow : public MainWindowFixture {
protected:
    void SetUp() override {
        RegisterControlCommandClasses();
        RegisterSpurControlClass(&ControlSpurControlClass());
        MainWindowFixture::SetUp();
        // The program's entries of the main window: Escape reaches the timeline.
        SavedKeys = MainWindowServices();
        SavedEntries.push_back([s = MainPassServices()] { SetMainPassServices(s); });
        SavedEntries.push_back([s = MainWindowServices()] { SetMainWindowServices(s); });
        SavedEntries.push_back([s = MainWindowServices()] { SetMainWindowServices(s); });
        SavedEntries.push_back([s = MainWindowServices()] { SetMainWindowServices(s); });
        SavedEntries.push_back([s = WindowLayerServices()] { SetWindowLayerServices(s); });
        SavedEntries.push_back([s = TransportServices()] { SetTransportServices(s); });
        SavedEntries.push_back([s = KeyDispatcherServices()] { SetKeyDispatcherServices(s); });
        g_showWindow = Window.get();
        InstallMainWindowEntries([] { return g_showWindow; });
        zeltest::ApplyFill(&FillMainWindowEntries, &MainWindowServices, &SetMainWindowServices);
        TKeyDispatcherServices keys = KeyDispatcherServices();
        keys.IsMainWindow = [](const QWidget* W) { return W && W == g_showWindow; };
        SetKeyDispatcherServices(keys);
        // The status displays the program installs: the selection's text.
        InstallMainWindowStatus();
        AttachMainWindowStatus(Window.get());
        // A project the manager opens reaches a tab as the program wires it.
        SavedEntries.push_back([s = MainWindowServices()] { SetMainWindowServices(s); });
        TMainWindowServices open = MainWindowServices();
        open.SelectDatei = [this](const QString& Name) { return Window->SelectDatei(Name); };
        open.Sheet_Open = [this](const QString& Name) { Window->Sheet_Open(Name, true); };
        FillMainWindowStatusEntries(open);
        SetMainWindowServices(open);
        FileName = DataRoot.filePath(QStringLiteral("Small show.ZEL_Project_mirevo_zuzezuvo"));
        {
            TSectionItemDatei file;
            file.SetDateiName(FileName);
            ASSERT_TRUE(file.PrepareWriting());
            file.WriteString(QStringLiteral("ZEL Tarvix 2 Multitrack Project"), QStringLiteral("Version"),
                             QStringLiteral("6.00"));
            file.WriteString(QStringLiteral("Global_Settings"), QStringLiteral("TrackCount"), QStringLiteral("1"));
            file.WriteString(QStringLiteral("TrackInfos_0"), QStringLiteral("Type"),
                             QStringLiteral("TControlSpurControl"));
            file.WriteString(QStringLiteral("TrackInfos_0"), QStringLiteral("Height"), QStringLiteral("80"));
            ASSERT_TRUE(file.ResetMode());
        }
        ASSERT_NE(Window->Sheet_Open(FileName, true), nullptr);
        Control = Window->ActiveMehrSpurControl();
        ASSERT_NE(Control, nullptr);
        Control->SetSpurBearbeitungsModus(SBM_Normal);
        Window->setGeometry(0, 0, 1150, 700);
        Window->show();
        Window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
        Track = dynamic_cast<TControlSpurControl*>(Control->GetTrackCtrl(0));
        ASSERT_NE(Track, nullptr);
        // The first minute in view.
        Control->SetMaxPosition(600 * ShowSec);
        Control->SetPositionBereich(0, 60 * ShowSec);
        Passes();
    }

    void TearDown() override {
        g_showWindow = nullptr;
        MainWindowFixture::TearDown();
        SetMainWindowServices(SavedKeys);
        for (auto it = SavedEntries.rbegin(); it != SavedEntries.rend(); ++it) (*it)();
    }

    // The window's idle passes, as the main pass runs them.
    void Passes() {
        for (int i = 0; i < 3; ++i) {
            Window->IdleAction(nullptr, Now += 1000);
            Control->IdleAction(nullptr, 0);
            QApplication::processEvents();
        }
    }
    TCommandListmanager* Commands() { return Control->MehrSpurProjektPtr()->CommandListManager(); }
    QList<TControlCommand*> ControlCommands() {
        QList<TControlCommand*> found;
        TCommandAccess access(Commands(), false);
        if (TCommandList* list = Commands()->GetCommandList(TControlCommand::Class(), 0, false))
            for (int i = 0; i < list->CommandCount(); ++i)
                if (auto* c = dynamic_cast<TControlCommand*>(list->GetCommand(i))) found << c;
        return found;
    }
    QAction* PopupItem(QMenu* Menu, const QString& Caption) {
        for (QAction* a : Menu->actions())
            if (a->text() == Caption) return a;
        return nullptr;
    }
    // A point in the control commands' row of the track at Seconds.
    QPoint RowPoint(double Seconds) {
        return {Track->PositionToPixel(int64_t(Seconds * ShowSec), true), Track->height() / 4};
    }

    QString FileName;
    TMehrSpurControl* Control = nullptr;
    TControlSpurControl* Track = nullptr;
    int64_t Now = 100000;
    TMainWindowServices SavedKeys;
    std::vector<std::function<void()>> SavedEntries;
};

TEST_F(NewcomerShow, ControlCommandIsInsertedFromTheTracksMenuAndAClick) {
    QAction* insert = PopupItem(Window->Menus()->MenuOfKind(pmkControlSpur), QStringLiteral("Insert control commands"));
    ASSERT_NE(insert, nullptr);
    const QPoint at = RowPoint(20);
    Track->repaint();
    const QImage before = Track->grab().toImage();

    insert->trigger();
    EXPECT_EQ(Control->SpurBearbeitungsModus(), SBM_InsertSubTrackCommands_Single);
    Passes();
    EXPECT_TRUE(insert->isChecked());
    QTest::mouseMove(Track, at);
    QTest::mousePress(Track, Qt::LeftButton, {}, at);
    QTest::mouseRelease(Track, Qt::LeftButton, {}, at);
    Passes();

    const QList<TControlCommand*> made = ControlCommands();
    ASSERT_EQ(made.size(), 1);
    EXPECT_NEAR(double(made.first()->StartZeit()) / ShowSec, 20.0, 0.5);
    // The new command's band is drawn behind the click, not before it.
    Track->repaint();
    const QImage after = Track->grab().toImage();
    after.save(zeltest::screenshotPath(QStringLiteral("newcomer_control_command_inserted")));
    const int y = at.y();
    EXPECT_NE(after.pixel(at.x() + 40, y), before.pixel(at.x() + 40, y));
    EXPECT_EQ(after.pixel(at.x() - 40, y), before.pixel(at.x() - 40, y));

    // The same item in Edit > Insert toggles the mode, and off again.
    insert->trigger();
    EXPECT_EQ(Control->SpurBearbeitungsModus(), SBM_Normal);
    Window->Modes()->Action_EditMode_InsertControlCommands->trigger();
    EXPECT_EQ(Control->SpurBearbeitungsModus(), SBM_InsertSubTrackCommands_Single);
}

// The selection's text in the Edit panel, its undo and the status texts
// change; the window keeps its width and the tool panels their places.
TEST_F(NewcomerShow, TextsNeverResizeTheWindowNorMoveTheToolPanels) {
    TRollUpPanel* playback = Window->ToolPanels()->scExPanel_Playback;
    const QRect panelBefore(playback->mapTo(Window.get(), QPoint(0, 0)), playback->size());
    const QImage before = Window->grab().toImage();
    ASSERT_EQ(Window->width(), 1150);

    QAction* insert = PopupItem(Window->Menus()->MenuOfKind(pmkControlSpur), QStringLiteral("Insert control commands"));
    insert->trigger();
    const QPoint at = RowPoint(20);
    QTest::mouseMove(Track, at);
    QTest::mousePress(Track, Qt::LeftButton, {}, at);
    QTest::mouseRelease(Track, Qt::LeftButton, {}, at);
    Passes();
    ASSERT_EQ(ControlCommands().size(), 1);
    // The Edit panel names the selected command, cut to its width.
    TRollUpPanel* edit = Window->ToolPanels()->scExPanel_Edit;
    EXPECT_TRUE(edit->Caption().contains(QStringLiteral("Control-command"))) << edit->Caption().toStdString();
    EXPECT_LE(edit->CaptionButton()->width(), edit->width());
    const QImage selected = Window->grab().toImage();
    selected.save(zeltest::screenshotPath(QStringLiteral("newcomer_selection_keeps_window_width")));
    EXPECT_EQ(Window->width(), 1150);
    EXPECT_EQ(QRect(playback->mapTo(Window.get(), QPoint(0, 0)), playback->size()), panelBefore);
    // The Playback panel shows the same pixels where it was.
    EXPECT_EQ(selected.copy(panelBefore), before.copy(panelBefore));

    // Nothing selected: the caption is short again.
    Commands()->UnSelectAll(nullptr);
    Passes();
    EXPECT_EQ(Window->width(), 1150);
    EXPECT_EQ(QRect(playback->mapTo(Window.get(), QPoint(0, 0)), playback->size()), panelBefore);
}

// Escape leaves every insert mode at the first press, also while a track
// holds the focus.
TEST_F(NewcomerShow, EscapeLeavesEveryInsertMode) {
    TMainWindowModes* modes = Window->Modes();
    for (QAction* action :
         {modes->Action_EditMode_InsertControlCommands, modes->Action_EditMode_DLOK_InsertStandbyCommands,
          modes->Action_EditMode_mirevo_InsertSingleCommand, modes->Action_EditMode_Wave_InsertVolumePoints,
          modes->Action_EditMode_DMX_InsertFadeCommands}) {
        SCOPED_TRACE(action->objectName().toStdString());
        action->trigger();
        ASSERT_NE(Control->SpurBearbeitungsModus(), SBM_Normal);
        Track->setFocusPolicy(Qt::StrongFocus);
        Track->setFocus();
        QTest::keyClick(Track, Qt::Key_Escape);
        EXPECT_EQ(Control->SpurBearbeitungsModus(), SBM_Normal);
    }
}

// A dialog closes at the first Escape, also while its text field has the
// focus; the timeline's mode stays as it was.
TEST_F(NewcomerShow, EscapeClosesTheOpenDialogAtTheFirstPress) {
    Window->Modes()->Action_EditMode_InsertControlCommands->trigger();
    QDialog dialog(Window.get());
    auto* field = new QLineEdit(&dialog);
    (new QVBoxLayout(&dialog))->addWidget(field);
    int presses = 0;
    // A dialog that stays open is closed after the test's deadline.
    QTimer::singleShot(zeltest::SlowWorkMs(10000), &dialog, [&] { dialog.done(99); });
    QTimer::singleShot(0, &dialog, [&] {
        field->setFocus();
        ++presses;
        QTest::keyClick(field, Qt::Key_Escape);
        // A second press only if the first did not close it.
        if (dialog.isVisible()) {
            ++presses;
            QTest::keyClick(field, Qt::Key_Escape);
        }
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(Control->SpurBearbeitungsModus(), SBM_InsertSubTrackCommands_Single);
}

// Ctrl+S, shown by Project > Save, saves from every place the focus can
// be in the main window, a text field included; the field still types.
TEST_F(NewcomerShow, CtrlSSavesWhereverTheFocusIs) {
    TMainWindowStatusArea* status = Window->StatusArea();
    struct TPlace {
        const char* Name;
        QWidget* Focus;
    };
    const TPlace places[] = {{"track", Track},
                             {"time field", status->Edit_Anzeige_AreaStart},
                             {"mixer list", status->ComboBox_Informations}};
    for (const TPlace& place : places) {
        SCOPED_TRACE(place.Name);
        ASSERT_TRUE(QFile::remove(FileName));
        place.Focus->setFocusPolicy(Qt::StrongFocus);
        place.Focus->setFocus();
        ASSERT_TRUE(place.Focus->hasFocus());
        QTest::keyClick(place.Focus, Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(QFile::exists(FileName));
    }
    // The field keeps the keys that type and edit.
    QLineEdit* field = status->Edit_Anzeige_AreaStart;
    field->setFocus();
    const bool single = Window->Modes()->Action_Modes_SingleMode->isChecked();
    field->setText(QStringLiteral("1"));
    QTest::keyClick(field, Qt::Key_S);
    EXPECT_EQ(field->text(), QStringLiteral("1s"));
    EXPECT_EQ(Window->Modes()->Action_Modes_SingleMode->isChecked(), single);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(field->text().isEmpty());
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("1s"));
}

// A new project's name typed without extension is saved with the
// program's project extension.
TEST_F(NewcomerShow, NewProjectNamedWithoutExtensionIsSavedWithIt) {
    const QString typed = DataRoot.filePath(QStringLiteral("Second show"));
    Window->Project_OpenChosen(typed);
    Passes();
    TMehrSpurControl* control = Window->ActiveMehrSpurControl();
    ASSERT_NE(control, nullptr);
    ASSERT_NE(control, Control);
    const QString name = control->MehrSpurProjektPtr()->ProjektDateiName();
    EXPECT_EQ(name, typed + QStringLiteral(".ZEL_Project_mirevo_zuzezuvo"));
    ASSERT_TRUE(Window->Project_Save());
    EXPECT_TRUE(QFile::exists(name));
    EXPECT_FALSE(QFile::exists(typed));
}

// F1 without a help file says so in a box, the status line and the log;
// the Theme menu ticks the default theme before any was chosen.
TEST_F(NewcomerShow, HelpWithoutAFileSaysSoAndTheDefaultThemeIsTicked) {
    SavedEntries.push_back([s = WindowLayerServices()] { SetWindowLayerServices(s); });
    QStringList boxes;
    TWindowLayerServices layer = WindowLayerServices();
    layer.MessageBox = [&boxes](const QString& Text, const QString& Caption, int, int) {
        boxes << Caption + QStringLiteral(": ") + Text;
        return int(mrOk);
    };
    SetWindowLayerServices(layer);
    Window->Help_FileName.clear();
    Window->OnlineDocumentation_URL.clear();
    Track->setFocus();
    QTest::keyClick(Track, Qt::Key_F1);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.first(), QStringLiteral("Help: No help file is set up on this machine."));

    SavedEntries.push_back([s = WindowLayerServices()] { SetWindowLayerServices(s); });
    TWindowLayerServices menus = WindowLayerServices();
    menus.ThemeNames = [] { return QStringList{QLatin1String(cTheme_Carbon), QStringLiteral("Glow")}; };
    menus.ActiveThemeName = [] { return QString(); };
    SetWindowLayerServices(menus);
    Window->Menus()->Update_ApplicationThemeSubMenu();
    QStringList ticked;
    for (QAction* a : Window->Menus()->MI_Main_ApplicationTheme->actions())
        if (a->isChecked()) ticked << a->text();
    EXPECT_EQ(ticked, QStringList{QLatin1String(cTheme_Carbon)});
}

// A project that never stored a header width opens with headers whose
// subtrack labels show whole beside the control track's buttons.
TEST_F(NewcomerShow, TrackHeaderLabelsShowWholeAtTheFirstOpening) {
    ASSERT_TRUE(HeaderFontSmall);
    const QFontMetrics small(*HeaderFontSmall);
    TSubTrackSettings* settings = Track->SubTrackSettings();
    ASSERT_GT(settings->SubTracks_Total(), 0);
    for (int i = 0; i < settings->SubTracks_Total(); ++i) {
        if (!settings->SubTrackVisible(i)) continue;
        const QString caption = settings->SubTrackCaption(i);
        SCOPED_TRACE(caption.toStdString());
        EXPECT_LE(Track->TCustomSubTracksSpurControl::SubTrackInfoSectionXPos + 2 + small.horizontalAdvance(caption),
                  Track->HeaderPanel->width());
    }
}

// No two actions of the menus share a key: Qt runs neither of them.
TEST_F(NewcomerShow, EveryShortcutOfTheMenusIsTheOnlyOneOfItsKey) {
    QHash<QKeySequence, QString> owners;
    QSet<QAction*> seen;
    QStringList clashes;
    std::function<void(QMenu*)> walk = [&](QMenu* Menu) {
        for (QAction* a : Menu->actions()) {
            if (a->menu()) walk(a->menu());
            if (seen.contains(a)) continue;
            seen.insert(a);
            for (const QKeySequence& key : a->shortcuts()) {
                const QString name = a->objectName().isEmpty() ? a->text() : a->objectName();
                if (owners.contains(key) && owners.value(key) != name)
                    clashes << key.toString() + QStringLiteral(": ") + owners.value(key) + QStringLiteral(", ") + name;
                owners.insert(key, name);
            }
        }
    };
    for (QAction* top : Window->MainMenu->actions())
        if (top->menu()) walk(top->menu());
    EXPECT_GT(owners.size(), 20);
    EXPECT_TRUE(clashes.isEmpty()) << clashes.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
