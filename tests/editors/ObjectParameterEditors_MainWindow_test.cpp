// The set-parameters, fade-parameters, interactivity-limits, control-state
// and capture-commands editors as the main window opens them ("Edit..." on a
// command of a project with object, global and control tracks): each opens
// its own dialog, and its transfer writes the edited command and, per ticked
// "selected" box, the other selected commands by the rules of its family
// (relative and absolute addresses, over-long lists, the draw-order step,
// stage defaults, colour steps of 1/255, marked limits, letter case).

#include "mainwindow/MainWindowTestFixture.h"

#include "ProgramCommandEditors.h"
#include "app/App_Editors.h"
#include "app/App_WebServer.h"
#include "control/Control_Command.h"
#include "control/QMX_CaptureInputCommands.h"
#include "control/QMX_InteractivityManagementClasses.h"
#include "control/forms/ControlStateCommandsEditor_DLG.h"
#include "control/forms/Control_SpurControl.h"
#include "editors/visual/InteractivityLimitsEditor_DLG.h"
#include "editors/visual/MirevoObjectFadeParametersEditor_DLG.h"
#include "editors/visual/MirevoObjectSetParametersEditor_DLG.h"
#include "editors/visual/MirevoSetCaptureCommandsEditor_DLG.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/forms/Frame_ZEL_ColorBox.h"
#include "foundation/forms/QMX_MouseUpDownEdit.h"
#include "mainwindow/Form_MehrspurEditor_Edit.h"
#include "project/CommandClassRegistry.h"
#include "project/CommandList_Manager.h"
#include "project/Datei_Stream.h"
#include "project/MehrSpurProjekt.h"
#include "project/ProjectServices.h"
#include "project/Undo_Manager.h"
#include "services/CommandEditorServices.h"
#include "services/HTTPServerServices.h"
#include "services/SearchPathServices.h"
#include "services/TransportServices.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"
#include "timeline/forms/MehrSpur_Component.h"
#include "visual/Mirevo_CaptureCommands.h"
#include "visual/Mirevo_Commands.h"
#include "visual/Mirevo_Devices.h"
#include "visual/Mirevo_InteractivityCommand.h"
#include "visual/Mirevo_LoadObjectCommand.h"
#include "visual/Mirevo_Manager.h"
#include "visual/Mirevo_ParameterCommands.h"
#include "visual/forms/Mirevo_ObjectSpurControl.h"
#include "visual/forms/Mirevo_SpurControl.h"
#include "webserver/ZEL_HTTP_Server.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSpinBox>
#include <QTabWidget>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using namespace mainwindowtest;

// The overload sits in Qt's own namespace so that argument-dependent lookup finds it from
// GoogleTest even when Qt is built inside a namespace. With it a failed comparison of two QStrings
// prints readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& Text, std::ostream* Out) { *Out << Text.toStdString(); }
QT_END_NAMESPACE

namespace {

constexpr int64_t OpSec = 10000000;

// Fixture with a freshly written project of five tracks: object tracks at addresses 10, 20 and 30,
// a global track and a control track. The tests add commands with Add, open the dialog with Edit,
// change its controls, call UpdateToProject and then look at the commands, the device flags, the
// log or the undo steps. The three object addresses are repeated in ClearDeviceFlags and in the
// expected relative values of the tests, so a change of address has to be made in all of them.
class ObjectParameterEditorsMainWindow : public MainWindowFixture {
protected:
    // Command classes and track types are registered first, because the project file written below
    // names its tracks by class name and Sheet_Open has to find those classes. The services and
    // the output manager are then replaced by versions the tests can observe. What is replaced
    // here under a Saved member is put back in TearDown.
    void SetUp() override {
        RegisterMirevoCommandClasses();
        RegisterControlCommandClasses();
        RegisterCommandClasses();
        RegisterMirevoObjectTrack();
        RegisterMirevoGlobalTrack();
        RegisterSpurControlClass(&ControlSpurControlClass());
        MainWindowFixture::SetUp();
        // Kept whole before one entry is exchanged: the working copy changes CommandClassFromID
        // and leaves the other entries as they were.
        SavedSearchPathServices = SearchPathServices();
        TSearchPathServices services = SavedSearchPathServices;
        services.CommandClassFromID = &CommandClassFromID;
        SetSearchPathServices(services);
        SavedHTTPServices = HTTPServerServices();
        THTTPServerServices http = SavedHTTPServices;
        // The lambda holds this fixture's address, so it must not stay installed after the test;
        // TearDown puts the saved services back. The counter lets a test tell whether a transfer
        // asked for an update.
        http.ForceUpdate = [this] { ++ForceUpdates; };
        SetHTTPServerServices(http);
        InstallProgramCommandEditors();
        QDir().mkpath(Path_Temp);
        // The counter is static, so it runs on through all tests of one process and each gets a
        // file of its own: objparams1, objparams2 and so on.
        static int projects = 0;
        const QString name =
            DataRoot.filePath(QStringLiteral("objparams%1.ZEL_Project_mirevo_zuzezuvo").arg(++projects));
        {
            // The inner block destroys the file object before Sheet_Open reads the same file name.
            TSectionItemDatei file;
            file.SetDateiName(name);
            ASSERT_TRUE(file.PrepareWriting());
            file.WriteString(QStringLiteral("ZEL Tarvix 2 Multitrack Project"), QStringLiteral("Version"),
                             QStringLiteral("6.00"));
            // Types and addresses are parallel lists joined by index: TrackInfos_0 to TrackInfos_2
            // are object tracks at 10, 20 and 30, TrackInfos_3 is the global track and
            // TrackInfos_4 the control track, both at 0. A new track needs an entry in both lists;
            // TrackCount follows from the list of types.
            const QStringList types = {
                QStringLiteral("TMirevoObjectSpurControl"), QStringLiteral("TMirevoObjectSpurControl"),
                QStringLiteral("TMirevoObjectSpurControl"), QStringLiteral("TMirevoGlobalSpurControl"),
                QStringLiteral("TControlSpurControl")};
            const int addresses[] = {10, 20, 30, 0, 0};
            file.WriteString(QStringLiteral("Global_Settings"), QStringLiteral("TrackCount"),
                             QString::number(types.size()));
            for (int i = 0; i < types.size(); ++i) {
                file.WriteString(QStringLiteral("TrackInfos_%1").arg(i), QStringLiteral("Type"), types[i]);
                file.WriteString(QStringLiteral("TrackInfos_%1").arg(i), QStringLiteral("Address"),
                                 QString::number(addresses[i]));
            }
            ASSERT_TRUE(file.ResetMode());
        }
        // The pointers taken below come from the window's active sheet and are not owned here.
        // They are usable as long as that sheet is open, which is why the opening is asserted
        // before anything is read from it.
        ASSERT_NE(Window->Sheet_Open(name, true), nullptr);
        Control = Window->ActiveMehrSpurControl();
        ASSERT_NE(Control, nullptr);
        Control->SetSpurBearbeitungsModus(SBM_Normal);
        Project = Control->MehrSpurProjektPtr();
        M = Project->CommandListManager();
        // The visual output manager whose object devices take the update flags.
        TTransportServices standInTransport = TransportServices();
        // The lambda reads M at the time of the call, not a copy made now. The cast gives it the
        // base-class pointer as its return type.
        standInTransport.CurrentCommandListManager = [this] { return static_cast<TCustomCommandListmanager*>(M); };
        SetTransportServices(standInTransport);
        // The manager is made after the transport services are in place. The unique_ptr owns it,
        // while GlobalMirevoManager gets a plain pointer; exchange hands back the earlier pointer
        // so that TearDown can restore it.
        Manager = std::make_unique<TMirevoManager>(0);
        SavedManager = GlobalMirevoManager.exchange(Manager.get());
    }
    // The order matters: the editors go first, while window, project and manager still exist. The
    // global manager pointer is set back before Manager is reset, so it does not point to a
    // destroyed object at any moment. The saved services return last, after the window has been
    // taken down.
    void TearDown() override {
        FreeCommandEditors();
        SetCommandEditorServices({});
        GlobalMirevoManager.store(SavedManager);
        Manager.reset();
        MainWindowFixture::TearDown();
        SetSearchPathServices(SavedSearchPathServices);
        SetHTTPServerServices(SavedHTTPServices);
    }

    // Creates a command of class T in the project and answers a plain pointer that the tests don't
    // delete. The access object is held for the whole function, so the command is complete with
    // address, start and channel before it is released. A Channel of -1 leaves the channel number
    // as the constructor set it, while 0 is a real channel and is written.
    template <class T>
    T* Add(int Address, int64_t Start, int Channel = -1) {
        TCommandAccess access(M, true);
        auto* command = new T(M);
        command->SetAddress(Address);
        command->SetStartZeit(Start);
        if (Channel >= 0) command->SetChannelNr(Channel);
        command->GetParentCommandList();
        return command;
    }
    // "Edit..." of the main window on Command, with Others selected too.
    TForm_CustomCommandEditor* Edit(TCustomCommand* Command, const std::vector<TCustomCommand*>& Others = {}) {
        // An editor left open by an earlier step is closed first, so that the form answered below
        // belongs to this opening.
        CloseOpenCommandEditor();
        M->UnSelectAll(nullptr);
        // Multi-selection is on just while the selection is built, so that each Select adds to it
        // instead of replacing it. Command is selected after the others and then made the actual
        // one, because the menu action edits the actual command and treats the rest as "the other
        // selected".
        M->MultiSelect = true;
        for (TCustomCommand* c : Others) M->Select(c);
        M->Select(Command);
        M->MultiSelect = false;
        M->SetActualCommand(Command);
        Window->EditActions()->Action_Edit_EditActualCommand->trigger();
        // The form is null when no editor opened, so callers assert on the result, mostly after a
        // qobject_cast that also checks the class of the dialog. The explicit Alles_Anzeigen fills
        // the controls at once, without waiting for a later refresh.
        TForm_CustomCommandEditor* form = ActualCommandEditorForm();
        if (form) form->Alles_Anzeigen(form);
        return form;
    }
    // The texts of the stored undo steps, oldest first.
    QStringList Steps() {
        // Reads the undo files straight from disk, so it sees what was really stored. EndungsIndex
        // is itself a valid step, hence the <=, and numbers without a file are skipped.
        QStringList steps;
        TUndo_Manager* undo = Project->UndoManager();
        for (int i = 0; i <= undo->EndungsIndex(); ++i) {
            const QString name = TUndo_Manager::StepFileName(undo->FileNameFirst(), i);
            if (!QFile::exists(name)) continue;
            TQMXFileStream stream(name, fmOpenRead);
            // The boolean comes before the text in the stream; it is read and dropped just to
            // reach the string.
            stream.ReadBoolean();
            QString line = stream.ReadString();
            // The text after the first "]: " is the step's description. From "[x]: Control-state
            // Command[abc] [+1 selected] (2cmds)" this leaves "Control-state Command[abc] [+1
            // selected] (2cmds)".
            line = line.mid(line.indexOf(QStringLiteral("]: ")) + 3);
            // The command count is cut before the selection count. Both patterns are tied to the
            // end of the line, so " [+1 selected]" can match once "(2cmds)" behind it has gone.
            // The result "Control-state Command[abc]" lets the tests compare with endsWith.
            line.remove(QRegularExpression(QStringLiteral(" ?\\(\\d+cmds\\)$")));
            line.remove(QRegularExpression(QStringLiteral(" \\[\\+\\d+ selected\\]$")));
            steps << line.trimmed();
        }
        return steps;
    }
    // Tells whether a transfer marked the object device at Address for new set-parameters. The
    // flag is atomic and reading it does not clear it; see ClearDeviceFlags.
    bool DeviceFlag(int Address) { return Manager->ObjectDevice(Address)->NeedsUpdate_SetParameters.load(); }
    void ClearDeviceFlags() {
        // Clears the flags of the three object tracks, so that a flag found later was set after
        // this call.
        for (int address : {10, 20, 30}) Manager->ObjectDevice(address)->NeedsUpdate_SetParameters.store(false);
    }
    // A picture of every page of the open dialog, with its own pixels drawn.
    void Screenshots(TForm_CustomCommandEditor* Form, const QString& Name) {
        QTabWidget* pages = Form->PageControl_Editor;
        for (int i = 0; i < pages->count(); ++i) {
            // Names the page in failure messages, since the same checks run for every tab.
            SCOPED_TRACE(pages->tabText(i).toStdString());
            pages->setCurrentIndex(i);
            // Qt lays out and paints a newly shown page through events, so they have to run before
            // the picture is taken.
            zeltest::RunEventsFor(30);
            const QImage image = Form->grab().toImage();
            // A fatal assertion in a helper leaves this helper and not the test that called it;
            // the caller goes on with its next line.
            ASSERT_FALSE(image.isNull());
            // The file name is Name, an underscore and the tab's text without anything but ASCII
            // letters and digits, so a tab "A / B" gives "Name_AB". Two tabs whose texts shrink to
            // the same letters would write the same file.
            EXPECT_TRUE(image.save(
                zeltest::screenshotPath(Name + QStringLiteral("_") +
                                        pages->tabText(i).remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9]"))))));
            QWidget* page = pages->widget(i);
            // The page's rectangle is moved into the coordinates of the form and clipped to the
            // image, so that the sampling below does not ask for a pixel outside it.
            const QRect area = page->rect().translated(page->mapTo(Form, QPoint())).intersected(image.rect());
            QSet<QRgb> colours;
            // Each third pixel in both directions is enough to tell a drawn page from an empty
            // one: at least four different colours must appear, and a page that shows just its
            // background has one.
            for (int y = area.top(); y < area.bottom(); y += 3)
                for (int x = area.left(); x < area.right(); x += 3) colours.insert(image.pixel(x, y));
            EXPECT_GT(colours.size(), 3);
        }
    }

    TSearchPathServices SavedSearchPathServices;
    THTTPServerServices SavedHTTPServices;
    TMehrSpurControl* Control = nullptr;
    TMehrSpurProjekt* Project = nullptr;
    TCommandListmanager* M = nullptr;
    // Owned here, while GlobalMirevoManager points to the same object during the test.
    std::unique_ptr<TMirevoManager> Manager;
    TMirevoManager* SavedManager = nullptr;
    // Number of ForceUpdate calls since SetUp; nothing resets it, so tests compare it with an
    // earlier reading or with the start value 0.
    int ForceUpdates = 0;
};

// ---------------------------------------------------------------------------
// Set-parameters
// ---------------------------------------------------------------------------

struct TSpCase {
    // Shown in failure messages to tell which row of the table failed.
    const char* Name;
    // The records before the opening (edited at 10, selected at 20 and 30).
    std::function<void(TQMX_SetParametersStatus&, TQMX_SetParametersStatus&, TQMX_SetParametersStatus&)> Prepare;
    // Runs on the open dialog before the transfer. It may click controls or write the form's
    // NewSetParametersStatus directly.
    std::function<void(TForm_MirevoObjectSetParametersCommandEditor*)> Act;
    // Runs after the transfer and gets the commands at 10, 20 and 30 in that order.
    std::function<void(TMirevoObjectSetParametersCommand*, TMirevoObjectSetParametersCommand*,
                       TMirevoObjectSetParametersCommand*)>
        Check;
    // The object devices at 10, 20, 30 were marked for an update.
    std::array<bool, 3> Flags;
};

// Builds a list entry in the form the dialog itself uses: the offset first, then the device it
// leads to. spItem(10, 4) gives "4 = device[14]" and spItem(10, -9) gives "-9 = device[1]".
QString spItem(int Own, int Relative) {
    return QString::number(Relative) + QStringLiteral(" = device[") + QString::number(Own + Relative) +
           QStringLiteral("]");
}

// One table of cases runs over the same three commands. Each case starts from the default record,
// so the rows don't build on one another and can be reordered. A is edited while B and C are
// selected with it; the "selected" boxes decide which values reach B and C, and the flags show
// which devices were told.
TEST_F(ObjectParameterEditorsMainWindow, SetParametersTransferRules) {
    auto* A = Add<TMirevoObjectSetParametersCommand>(10, 1 * OpSec);
    auto* B = Add<TMirevoObjectSetParametersCommand>(20, 1 * OpSec);
    auto* C = Add<TMirevoObjectSetParametersCommand>(30, 1 * OpSec);
    // A command of another class among the selected keeps all its values.
    auto* other = Add<TMirevoObjectFadeParametersCommand>(20, 2 * OpSec);
    // A recognisable value that no case touches; it is compared again after each transfer.
    other->SetValue(0, 0.25f);
    const TQMX_SetParametersStatus& D = MirevoDefaultSetParametersStatus();
    using F = TForm_MirevoObjectSetParametersCommandEditor;
    using S = TQMX_SetParametersStatus;
    using SP = TMirevoObjectSetParametersCommand;
    const std::vector<TSpCase> cases = {
        {"no box: only the edited command",
         {},
         [](F* f) { f->NewSetParametersStatus.ConnectedToScene = 2; },
         [](SP* a, SP* b, SP* c) {
             // Without a ticked "selected" box, B and C keep the default although they are
             // selected.
             EXPECT_EQ(a->SetParametersStatus.ConnectedToScene, 2);
             EXPECT_EQ(b->SetParametersStatus.ConnectedToScene, 0);
             EXPECT_EQ(c->SetParametersStatus.ConnectedToScene, 0);
         },
         {true, false, false}},
        {"absolute object connection keeps the object",
         {},
         [](F* f) {
             // Absolute means that all commands point to the same device. A at 10 with offset 5
             // reaches device 15, so B at 20 needs 15 - 20 = -5 and C at 30 needs 15 - 30 = -15.
             f->CheckBox_Selected_ConnectedToTrack_Absolute->click();
             f->CheckBox_ConnectToObject_Used->click();
             f->SpinEdit_ConnectToObject->setValue(5);
         },
         [](SP* a, SP* b, SP* c) {
             EXPECT_EQ(a->SetParametersStatus.ConnectedToObject, 5);
             EXPECT_EQ(b->SetParametersStatus.ConnectedToObject, -5);
             EXPECT_EQ(c->SetParametersStatus.ConnectedToObject, -15);
         },
         {true, true, true}},
        {"absolute \"not connected\" stays not connected",
         [](S& a, S& b, S& c) {
             // With a connection present the "used" box opens ticked, so the click in the next
             // step takes the connection away instead of making one.
             for (S* s : {&a, &b, &c}) s->ConnectedToObject = 2;
         },
         [](F* f) {
             f->CheckBox_Selected_ConnectedToTrack_Absolute->click();
             f->CheckBox_ConnectToObject_Used->click();
         },
         [](SP* a, SP* b, SP* c) {
             // MirevoNoConnection is a marker and not an offset. Treated like one it would be
             // shifted by the distance between the addresses, and B and C would end up connected
             // to some device.
             for (SP* x : {a, b, c}) EXPECT_EQ(x->SetParametersStatus.ConnectedToObject, MirevoNoConnection);
         },
         {true, true, true}},
        {"relative object connection keeps the offset",
         {},
         [](F* f) {
             f->CheckBox_Selected_ConnectedToTrack_Absolute->click();
             // The pair is exclusive: the relative box clears the absolute one.
             f->CheckBox_Selected_ConnectedToTrack_Relative->click();
             EXPECT_FALSE(f->CheckBox_Selected_ConnectedToTrack_Absolute->isChecked());
             f->CheckBox_ConnectToObject_Used->click();
             f->SpinEdit_ConnectToObject->setValue(5);
         },
         [](SP* a, SP* b, SP* c) {
             // Relative copies the number itself, so the three commands now point to the different
             // devices 15, 25 and 35.
             for (SP* x : {a, b, c}) EXPECT_EQ(x->SetParametersStatus.ConnectedToObject, 5);
         },
         {true, true, true}},
        {"absolute render target with its level",
         {},
         [](F* f) {
             f->CheckBox_Selected_Rendertarget_Object_Absolute->click();
             f->SpinEdit_Rendertarget_Object->setValue(-10);
             f->SpinEdit_Rendertarget_TexLevel->setValue(1);
         },
         [](SP* a, SP* b, SP* c) {
             // From 10 the offset -10 leads to device 0. To reach the same device B stores -20 and
             // C stores -30. The texture level is no address and is copied unchanged along with
             // the target.
             EXPECT_EQ(a->SetParametersStatus.Rendertarget_RelativeDevice, -10);
             EXPECT_EQ(b->SetParametersStatus.Rendertarget_RelativeDevice, -20);
             EXPECT_EQ(c->SetParametersStatus.Rendertarget_RelativeDevice, -30);
             for (SP* x : {a, b, c}) EXPECT_EQ(x->SetParametersStatus.Rendertarget_TextureLevel, 1);
         },
         {true, true, true}},
        {"relative draw order adds the step to every selected",
         [](S& a, S& b, S& c) {
             // Three different start values, so that adding a step can be told from copying the
             // result.
             a.DrawOrder = 3;
             b.DrawOrder = 10;
             c.DrawOrder = -2;
         },
         [](F* f) {
             f->CheckBox_Selected_DrawOrder_Relative->click();
             f->SpinEdit_DrawOrder->setValue(7);
         },
         [](SP* a, SP* b, SP* c) {
             // The edit from 3 to 7 is a step of +4. B goes from 10 to 14 and C from -2 to 2; a
             // plain copy would have given 7 to both.
             EXPECT_EQ(a->SetParametersStatus.DrawOrder, 7);
             EXPECT_EQ(b->SetParametersStatus.DrawOrder, 14);
             EXPECT_EQ(c->SetParametersStatus.DrawOrder, 2);
         },
         {true, true, true}},
        {"twelve used modifiers store ten",
         {},
         [](F* f) {
             // The entries go straight into the list box, which accepts twelve. The limit of ten
             // is applied when the list is read into the record.
             f->CheckBox_Selected_Modifiers_Relative->click();
             for (int i = 1; i <= 12; ++i) f->ListBox_UsedModifiers->addItem(spItem(10, i));
         },
         [](SP* a, SP* b, SP* c) {
             for (SP* x : {a, b}) {
                 // The first ten entries are kept in list order and the last two are dropped. The
                 // same offsets appear in B because the box is the relative one.
                 EXPECT_EQ(x->SetParametersStatus.UsedModifiers.ModifiersCount, 10);
                 for (int i = 0; i < 10; ++i)
                     EXPECT_EQ(x->SetParametersStatus.UsedModifiers.Modifiers[i].Device, i + 1);
             }
             EXPECT_EQ(c->SetParametersStatus.UsedModifiers.ModifiersCount, 10);
         },
         {true, true, true}},
        {"ten used lights store eight, with their shadow marks",
         {},
         [](F* f) {
             // The list gets ten rows: 4 with the mark RS, then -1 to -9. Row 1, which is -1, is
             // made current because the CS button acts on the current row.
             f->CheckBox_Selected_Lights_Absolute->click();
             f->ListBox_UsedLights->addItem(spItem(10, 4) + QStringLiteral(" RS"));
             for (int i = 1; i < 10; ++i) f->ListBox_UsedLights->addItem(spItem(10, -i));
             f->ListBox_UsedLights->setCurrentRow(1);
             f->BitBtn_CSRS_Click(QStringLiteral("CS"));
         },
         [](SP* a, SP* b, SP*) {
             // The first eight rows survive: 4, then -1 to -7. The shadow marks lie in arrays
             // beside the record and share the index of their light, so row 0 has RS alone and row
             // 1 has CS alone.
             EXPECT_EQ(a->SetParametersStatus.UsedLights.LightsCount, 8);
             EXPECT_EQ(a->SetParametersStatus.UsedLights.Lights[0], 4);
             EXPECT_FALSE(a->LightCastsShadows[0]);
             EXPECT_TRUE(a->LightReceivesShadows[0]);
             EXPECT_TRUE(a->LightCastsShadows[1]);
             EXPECT_FALSE(a->LightReceivesShadows[1]);
             // Absolute: the same light devices from 20.
             EXPECT_EQ(b->SetParametersStatus.UsedLights.LightsCount, 8);
             // Device 10 + 4 = 14 seen from 20 is -6. The last stored light is 10 - 7 = 3, which
             // from 20 is -17.
             EXPECT_EQ(b->SetParametersStatus.UsedLights.Lights[0], -6);
             EXPECT_EQ(b->SetParametersStatus.UsedLights.Lights[7], -17);
         },
         {true, true, true}},
        {"a ticked relative modifier box with equal values changes nothing",
         [](S& a, S& b, S& c) {
             // All three records are made equal beforehand, so the transfer finds nothing to
             // write.
             for (S* s : {&a, &b, &c}) {
                 s->UsedModifiers.ModifiersCount = 2;
                 s->UsedModifiers.Modifiers[0].Device = 1;
                 s->UsedModifiers.Modifiers[1].Device = -1;
             }
         },
         [](F* f) { f->CheckBox_Selected_Modifiers_Relative->click(); },
         [](SP* a, SP* b, SP*) {
             // A ticked box asks for a comparison and is no change in itself: no device is marked
             // and no "Edited [" line appears.
             EXPECT_EQ(a->SetParametersStatus.UsedModifiers.ModifiersCount, 2);
             EXPECT_EQ(b->SetParametersStatus.UsedModifiers.Modifiers[1].Device, -1);
         },
         {false, false, false}},
        {"a filter of stage 3 writes stage 3 only",
         {},
         [](F* f) {
             // The stage has to be chosen before the filter, because the filter is stored for the
             // stage the dialog shows. Update_Section_Textures is then called with the filter box
             // as the sender, so that just this value is taken over.
             f->ComboBox_TexLevel->setCurrentIndex(3);
             f->ComboBox_Textures_Filter->setCurrentIndex(2);
             f->Update_Section_Textures(f->ComboBox_Textures_Filter);
         },
         [&D](SP* a, SP* b, SP*) {
             // All stages are compared, so a filter written to a wrong stage or to several of them
             // is noticed. B keeps its default, as the filter's "selected" box is clear.
             for (int s = 0; s < QMX_TextureSlots; ++s)
                 EXPECT_EQ(a->SetParametersStatus.TexFilter[s], s == 3 ? 2 : D.TexFilter[s]) << s;
             EXPECT_EQ(b->SetParametersStatus.TexFilter[3], D.TexFilter[3]);
         },
         {true, false, false}},
        {"independent blending is stored",
         {},
         [](F* f) {
             // Here the value is changed before its "selected" box is ticked, the other way round
             // than in most cases. Both orders have to work, since the boxes are looked at during
             // the transfer.
             f->CheckBox_Blending_IndependantBlend->click();
             f->CheckBox_Selected_Blending_State->click();
         },
         [](SP* a, SP* b, SP*) {
             EXPECT_TRUE(a->SetParametersStatus.BS_IndependantBlend);
             EXPECT_TRUE(b->SetParametersStatus.BS_IndependantBlend);
         },
         {true, true, true}},
        {"default ALL stages for all selected",
         [](S& a, S& b, S& c) {
             for (S* s : {&a, &b, &c})
                 for (int i = 0; i < QMX_TextureSlots; ++i) {
                     // Every stage gets other values first, so that setting the defaults has
                     // something to change in all three commands.
                     s->TexFilter[i] = 0;
                     s->TexAddressU[i] = 0;
                     s->UsedMaskCoords[i] = 3;
                 }
         },
         [](F* f) {
             f->CheckBox_Selected_Textures_CoordinateDeviceToUse_Absolute->click();
             // The menu command resets the filter and the address mode in B and C too, although
             // the filter's "selected" box is clear: it acts on all selected commands by itself
             // and must leave the boxes as the user set them.
             f->MI_Default_TexStage_All->trigger();
             // The texture boxes are as before.
             EXPECT_TRUE(f->CheckBox_Selected_Textures_CoordinateDeviceToUse_Absolute->isChecked());
             EXPECT_FALSE(f->CheckBox_Selected_Textures_Filter->isChecked());
         },
         [&D](SP* a, SP* b, SP* c) {
             for (SP* x : {a, b, c})
                 for (int i = 0; i < QMX_TextureSlots; ++i) {
                     EXPECT_EQ(x->SetParametersStatus.TexFilter[i], D.TexFilter[i]);
                     EXPECT_EQ(x->SetParametersStatus.TexAddressU[i], D.TexAddressU[i]);
                     EXPECT_EQ(x->SetParametersStatus.UsedMaskCoords[i], D.UsedMaskCoords[i]);
                 }
         },
         {true, true, true}},
    };
    for (const TSpCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The previous dialog is closed before the records are overwritten, so that no open editor
        // holds values of the last case while they change under it.
        CloseOpenCommandEditor();
        for (SP* x : {A, B, C}) {
            x->SetParametersStatus = D;
            x->LightCastsShadows = {};
            x->LightReceivesShadows = {};
        }
        // A row without preparation holds an empty std::function, and calling that would throw.
        if (c.Prepare) c.Prepare(A->SetParametersStatus, B->SetParametersStatus, C->SetParametersStatus);
        // Cleared after the records are prepared and before the dialog opens, so a mark set by the
        // mere opening would also be caught, as in the case that expects no flags.
        ClearDeviceFlags();
        auto* form = qobject_cast<F*>(Edit(A, {B, C, other}));
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->objectName(), QStringLiteral("Form_MirevoObjectSetParametersCommandEditor"));
        // The capture starts when the dialog is already open, so lines written by the opening are
        // not counted.
        zeltest::LogCapture log;
        c.Act(form);
        form->UpdateToProject();
        c.Check(A, B, C);
        EXPECT_EQ(DeviceFlag(10), c.Flags[0]);
        EXPECT_EQ(DeviceFlag(20), c.Flags[1]);
        EXPECT_EQ(DeviceFlag(30), c.Flags[2]);
        bool editedLine = false;
        for (const auto& line : log.Lines()) editedLine |= line.Text.startsWith(QStringLiteral("Edited ["));
        // The "Edited [" line belongs to changes of the other selected commands. In the first case
        // just A changes, its flags are true, false, false, and no such line may appear.
        EXPECT_EQ(editedLine, c.Flags[1] || c.Flags[2]);
        EXPECT_FLOAT_EQ(other->GetValue(0), 0.25f);
        form->scButton_OK->click();
    }
    // The stage of the last filter edit is shown again at the next opening.
    auto* editor = dynamic_cast<TMirevoObjectSetParametersCommandEditor*>(
        CommandEditorForName(QStringLiteral("MirevoObjectSetParametersCommandEditor")));
    ASSERT_NE(editor, nullptr);
    // The stage is written into the editor itself instead of being left over from the table, so
    // this check does not depend on which case ran last.
    editor->mMaskTextureStage = 3;
    auto* form = qobject_cast<F*>(Edit(A));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->ComboBox_TexLevel->currentIndex(), 3);
    EXPECT_EQ(form->TexLevel, 3);
    form->scButton_Cancel->click();
}

TEST_F(ObjectParameterEditorsMainWindow, SetParametersFitsTheBaseAspectRatioToTheRendertarget) {
    // The object at 10 is drawn into the object at 20, whose image is a
    // 1920 x 1080 render target and whose Mask[1] is one too.
    auto load = [this](int Address) {
        // Adds a load command at the start of the track. Add has given up its access by the time
        // it returns, so a second one is taken for the change of duration. With 20 * OpSec the
        // command covers the start of A at 1 * OpSec.
        auto* command = Add<TMirevoObjectLoadObjectCommand>(Address, 0);
        TCommandAccess access(M, true);
        command->SetDauer(20 * OpSec);
        return command;
    };
    TMirevoObjectLoadObjectCommand* own = load(10);
    TMirevoObjectLoadObjectCommand* target = load(20);
    // Image and mask get the same size, so a different result for level 1 comes from the level and
    // not from its measures.
    for (int level : {0, 1}) {
        target->Level(level)->RenderTarget = true;
        target->Level(level)->ImageInfos.MaxWidth = 1920;
        target->Level(level)->ImageInfos.MaxHeight = 1080;
    }
    // 0.5 is none of the expected ratios, so the first step can pass just when the ratio was
    // really written.
    own->SetImageWorldAspectRatio(0.5f);
    auto* A = Add<TMirevoObjectSetParametersCommand>(10, 1 * OpSec);
    using F = TForm_MirevoObjectSetParametersCommandEditor;
    // One opening of the dialog: the target offset and level to enter, the state of the fit box
    // and the ratio expected afterwards.
    struct TStep {
        const char* Name;
        int Relative;
        int Level;
        bool Fit;
        float Ratio;
    };
    // The steps build on each other and must keep their order. Step 1 sets 1920 / 1080, about
    // 1.778, and step 2 brings it to 1. Step 3 goes back to level 0 with the box clear, so 1
    // stays. Step 4 ticks the box with an unchanged target and 1 stays again. In step 5 the offset
    // 20 leads from 10 to device 30, where no object was loaded.
    const TStep steps[] = {
        {"the image of the object drawn into", 10, 0, true, 1920.0f / 1080.0f},
        {"a mask level gives 1", 10, 1, true, 1.0f},
        {"the box clear: the ratio stays", 10, 0, false, 1.0f},
        {"the box alone, the render target unchanged: the ratio stays", 10, 0, true, 1.0f},
        {"no object drawn into there: the ratio stays", 20, 0, true, 1.0f},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        auto* form = qobject_cast<F*>(Edit(A));
        ASSERT_NE(form, nullptr);
        // The box is clicked just when its state differs, so the step does not depend on how the
        // dialog opens.
        if (form->CheckBox_Rendertarget_FitBaseAspectRatio->isChecked() != step.Fit)
            form->CheckBox_Rendertarget_FitBaseAspectRatio->click();
        form->SpinEdit_Rendertarget_Object->setValue(step.Relative);
        form->SpinEdit_Rendertarget_TexLevel->setValue(step.Level);
        form->UpdateToProject();
        EXPECT_EQ(A->SetParametersStatus.Rendertarget_RelativeDevice, step.Relative);
        // The ratio is written to the load command of the object at 10, the one being drawn, and
        // not to the set-parameters command or to the target.
        EXPECT_NEAR(own->ImageWorldAspectRatio(), step.Ratio, 1e-5f);
        form->scButton_OK->click();
    }
    // The command's own answer, as the editor asks it.
    A->SetParametersStatus.Rendertarget_RelativeDevice = 0;
    // Offset 0 refers to the object itself, which gives no target to fit to.
    EXPECT_FALSE(A->TryAdjustLOCsImageWorldAspectRatioToReferencedRendertarget());
    A->SetParametersStatus.Rendertarget_RelativeDevice = 10;
    // With a height of 0 no ratio can be worked out from the target. The call still answers true,
    // because the project's ratio is taken instead; the test does not set that one and so checks
    // just the range.
    target->Level(0)->ImageInfos.MaxHeight = 0;
    // A render target of no known size: the project's ratio.
    EXPECT_TRUE(A->TryAdjustLOCsImageWorldAspectRatioToReferencedRendertarget());
    EXPECT_GE(own->ImageWorldAspectRatio(), 0.001f);
    EXPECT_LE(own->ImageWorldAspectRatio(), 1000.0f);
}

TEST_F(ObjectParameterEditorsMainWindow, SetParametersDialogLabelsListsAndScreenshots) {
    auto* A = Add<TMirevoObjectSetParametersCommand>(10, 1 * OpSec);
    // 0 is a real connection, to the object itself, and differs from MirevoNoConnection, which is
    // checked further down.
    A->SetParametersStatus.ConnectedToObject = 0;
    // 10 + 290 gives device 300, which the label has to report as out of range and as falling back
    // to the screen.
    A->SetParametersStatus.Rendertarget_RelativeDevice = 290;
    auto* form = qobject_cast<TForm_MirevoObjectSetParametersCommandEditor*>(Edit(A));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Label_ConnectToObjectInfo->text(), QStringLiteral("= device[10] Self"));
    EXPECT_EQ(form->Label_ConnectToRendertargetInfo->text(), QStringLiteral("= device[300] Out of range -> Screen"));
    EXPECT_EQ(form->ListBox_AvailableModifiers->count(), 599);
    // The list of offsets opens with the object's own entry current, so negative and positive
    // offsets lie on either side of it.
    EXPECT_EQ(form->ListBox_AvailableModifiers->currentItem()->text(), QStringLiteral("0 = device[10]"));
    // These counts pin the number of choices per box. Adding or removing a choice means changing
    // the number here as well.
    EXPECT_EQ(form->ComboBox_Blending_SrcBlend->count(), 17);
    EXPECT_EQ(form->ComboBox_Blending_SrcBlend_Alpha->count(), 11);
    EXPECT_EQ(form->ComboBox_Textures_Filter->count(), 27);
    EXPECT_EQ(form->ComboBox_Blending_WriteMask->count(), 15);
    EXPECT_EQ(form->ComboBox_TexLevel->itemText(0), QStringLiteral("Image[0]"));
    EXPECT_EQ(form->ComboBox_TexLevel->itemText(9), QStringLiteral("Mask[9]"));
    // Unticking the connection stores "none" and shows it.
    form->CheckBox_ConnectToObject_Used->click();
    form->Alles_Anzeigen(form);
    EXPECT_EQ(form->NewSetParametersStatus.ConnectedToObject, MirevoNoConnection);
    EXPECT_FALSE(form->SpinEdit_ConnectToObject->isEnabled());
    EXPECT_EQ(form->Label_ConnectToObjectInfo->text(), QStringLiteral("= not connected"));
    // Choosing stage 4 clears the texture boxes; choosing it again keeps them.
    form->CheckBox_Selected_Textures_Filter->click();
    // The "selected" boxes of the texture page speak for the stage being shown, so a change of
    // stage clears them. Setting a QComboBox to the index it already has emits no
    // currentIndexChanged, which is why the second choice of stage 4 leaves the box ticked.
    form->ComboBox_TexLevel->setCurrentIndex(4);
    EXPECT_FALSE(form->CheckBox_Selected_Textures_Filter->isChecked());
    form->CheckBox_Selected_Textures_Filter->click();
    form->ComboBox_TexLevel->setCurrentIndex(4);
    EXPECT_TRUE(form->CheckBox_Selected_Textures_Filter->isChecked());
    // LogicOp stays off while blending is on.
    form->CheckBox_Blending_LogicOp->click();
    // The refresh copies the stored record back into the controls; the box that was just clicked
    // shows the refused value again.
    form->Alles_Anzeigen(form);
    EXPECT_FALSE(form->NewSetParametersStatus.BS_RT_LogicOpEnable);
    EXPECT_FALSE(form->CheckBox_Blending_LogicOp->isChecked());
    // CS toggled twice leaves one blank at the end.
    form->ListBox_UsedLights->addItem(QStringLiteral("0 = device[10]"));
    // CS works on the current row, so a row has to be chosen first.
    form->ListBox_UsedLights->setCurrentRow(0);
    form->BitBtn_CSRS_Click(QStringLiteral("CS"));
    form->BitBtn_CSRS_Click(QStringLiteral("CS"));
    // The first click adds the mark behind a blank and the second removes the mark but not the
    // blank. Code that compares or parses these entries has to cope with it.
    EXPECT_EQ(form->ListBox_UsedLights->item(0)->text(), QStringLiteral("0 = device[10] "));
    form->resize(760, 640);
    Screenshots(form, QStringLiteral("SetParametersEditor"));
    // Leaves through Cancel, as this test looks at the dialog's own state and transfers nothing.
    form->scButton_Cancel->click();
}

// ---------------------------------------------------------------------------
// Fade-parameters
// ---------------------------------------------------------------------------

TEST_F(ObjectParameterEditorsMainWindow, FadeParametersColourStepsGroupsAndNumberTexts) {
    auto* A = Add<TMirevoObjectFadeParametersCommand>(10, 1 * OpSec);
    auto* B = Add<TMirevoObjectFadeParametersCommand>(20, 1 * OpSec);
    auto* C = Add<TMirevoObjectFadeParametersCommand>(30, 1 * OpSec);
    // A start value away from both ends of the range, equal in all three commands.
    for (auto* x : {A, B, C}) x->SetValue(0, 0.5f);
    // A diffuse red text and the value it stores (steps of 1/255 in 0..1).
    struct TColourRow {
        const char* Text;
        float Stored;
    };
    // Colours are clamped to 0..1 and rounded to the nearest 1/255. 0.5 * 255 = 127.5 becomes 128,
    // 0.25 * 255 = 63.75 becomes 64 and 0.002 * 255 = 0.51 becomes 1. 0.0019607843 * 255 lies just
    // below 0.5 and becomes 0. A text that is no number counts as 0 here, unlike the power, centre
    // and speed fields further down.
    const std::vector<TColourRow> rows = {{"1.5", 1.0f},
                                          {"0.5", 128.0f / 255.0f},
                                          {"abc", 0.0f},
                                          {"-0.3", 0.0f},
                                          {"0.002", 1.0f / 255.0f},
                                          {"0.25", 64.0f / 255.0f},
                                          {"0.0019607843", 0.0f},
                                          {"1", 1.0f}};
    for (const TColourRow& row : rows) {
        SCOPED_TRACE(row.Text);
        // The dialog is opened anew for each row, so each text meets controls filled from the
        // value the row before it stored.
        auto* form = qobject_cast<TForm_MirevoObjectFadeParametersCommandEditor*>(Edit(A));
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->objectName(), QStringLiteral("Form_MirevoObjectFadeParametersCommandEditor"));
        form->ValueEdits[0]->setText(QString::fromLatin1(row.Text));
        form->UpdateToProject();
        EXPECT_FLOAT_EQ(A->GetValue(0), row.Stored);
        // The colour panel must show the stored step and not the typed text. lround guards against
        // a product such as 128 / 255 * 255 landing slightly below the whole number.
        EXPECT_EQ(form->ColorPanels[0]->palette().color(QPalette::Window).red(), std::lround(row.Stored * 255));
        form->scButton_OK->click();
    }
    // Only the centre point box: the point reaches all three, colours stay.
    auto* form = qobject_cast<TForm_MirevoObjectFadeParametersCommandEditor*>(Edit(A, {B, C}));
    ASSERT_NE(form, nullptr);
    // Values 14 to 16 are the centre point and share this one box.
    form->CheckBox_Selected_Centerpoint->click();
    form->ValueEdits[1]->setText(QStringLiteral("0.2"));
    form->ValueEdits[14]->setText(QStringLiteral("1.5"));
    form->ValueEdits[16]->setText(QStringLiteral("-2"));
    form->UpdateToProject();
    for (auto* x : {A, B, C}) {
        // Centre values are neither clamped nor rounded to colour steps: 1.5 and -2 arrive as
        // typed, where a colour field would have made 1 and 0 of them.
        EXPECT_FLOAT_EQ(x->GetValue(14), 1.5f);
        EXPECT_FLOAT_EQ(x->GetValue(16), -2.0f);
    }
    // 0.2 * 255 is exactly 51. It stays in A, because no colour box is ticked.
    EXPECT_FLOAT_EQ(A->GetValue(1), 51.0f / 255.0f);
    EXPECT_FLOAT_EQ(B->GetValue(1), C->GetValue(1));
    EXPECT_NE(B->GetValue(1), 51.0f / 255.0f);
    // A power, centre or autoscroller text that is no number is reported and
    // leaves the value as it was.
    {
        zeltest::LogCapture log;
        // Two texts are set before one transfer. The good one is taken up as it is entered, so the
        // bad one after it leaves 2.5 and not the value from before the block.
        form->ValueEdits[12]->setText(QStringLiteral("2.5"));
        form->ValueEdits[12]->setText(QStringLiteral("2,5x"));
        form->ValueEdits[15]->setText(QStringLiteral("north"));
        form->ValueEdits[17]->setText(QStringLiteral("fast"));
        form->UpdateToProject();
        EXPECT_FLOAT_EQ(A->GetValue(12), 2.5f);
        EXPECT_FLOAT_EQ(A->GetValue(15), 0.0f);
        EXPECT_FLOAT_EQ(A->GetValue(17), 0.0f);
        int reported = 0;
        for (const auto& line : log.Lines())
            reported += line.Text.contains(QStringLiteral("is not a valid floating point value"));
        // One report for each bad field. The transfer that follows must not report them a second
        // time.
        EXPECT_EQ(reported, 3);
    }
    // "D" of the autoscroller speed sets 0 and the edit shows it.
    form->ValueEdits[17]->setText(QStringLiteral("3"));
    // The first default button of the autoscroller group belongs to value 17.
    form->Button_Default_Autoscroller[0]->click();
    form->Alles_Anzeigen(form);
    EXPECT_FLOAT_EQ(form->FadeParametersValues[17], 0.0f);
    // Compared as a number, so the test does not depend on how many decimals the edit shows.
    EXPECT_EQ(form->ValueEdits[17]->text().toDouble(), 0.0);
    form->resize(640, 520);
    Screenshots(form, QStringLiteral("FadeParametersEditor"));
    form->scButton_OK->click();
}

// ---------------------------------------------------------------------------
// Interactivity limits
// ---------------------------------------------------------------------------

TEST_F(ObjectParameterEditorsMainWindow, InteractivityLimitsMarkedLimitsAndRepublishing) {
    // The three commands are freshly made and equal, which lets one reading from B serve as the
    // expected value for all of them later.
    auto* A = Add<TMirevoInteractivitySettingsCommand>(10, 1 * OpSec);
    auto* B = Add<TMirevoInteractivitySettingsCommand>(20, 1 * OpSec);
    auto* C = Add<TMirevoInteractivitySettingsCommand>(30, 1 * OpSec);
    auto* form = qobject_cast<TForm_InteractivityLimitsCommandEditor*>(Edit(A, {B, C}));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->objectName(), QStringLiteral("Form_InteractivityLimitsCommandEditor"));
    TFrame_InteractivityLimitsSingleDatasetEditor* shader = form->DatasetFrames[8];
    ASSERT_GE(shader->Limits_FrameCount(), 5);
    // In this data set the limits are numbered in groups of four: frame 3 is [0.3] and frame 4
    // starts the next group as [1.0]. The position set below uses the plain index.
    EXPECT_EQ(shader->Limits_Frame(0)->GroupBox_Limits->title(), QStringLiteral("Limits[0.0]"));
    EXPECT_EQ(shader->Limits_Frame(3)->GroupBox_Limits->title(), QStringLiteral("Limits[0.3]"));
    EXPECT_EQ(shader->Limits_Frame(4)->GroupBox_Limits->title(), QStringLiteral("Limits[1.0]"));
    TFrame_InteractivityLimitsSingleDatasetEditor* position = form->DatasetFrames[2];
    ASSERT_GE(position->Limits_FrameCount(), 2);
    EXPECT_EQ(position->Limits_Frame(1)->GroupBox_Limits->title(), QStringLiteral("Limits[1]"));
    // Opening and transferring changes nothing.
    form->UpdateToProject();
    // The limits pass through text and back, so a transfer without an edit must not take a
    // rounding difference for a change.
    EXPECT_FALSE(CommandEditorForName(QStringLiteral("InteractivityLimitsCommandEditor"))->SomeParameterChanged());
    EXPECT_EQ(ForceUpdates, 0);
    // A user edit (the control has the focus) of limit 1 with its box ticked
    // reaches limit 1 of every selected command, and only that limit.
    const float otherMin = B->GetDataSet(2)->Limit_Min(0);
    auto* limit = position->Limits_Frame(1);
    // The box belongs to limit 1 alone, so limit 0 must stay as it was in every command.
    limit->CheckBox_Selected_Limits->click();
    // A text set while the control has no focus marks nothing.
    limit->MouseUpDownEdit_Max->setText(QStringLiteral("9"));
    // Marks tell a user's edit from a text the program fills in, and the focus is what separates
    // the two. An unmarked field is left out of the transfer.
    EXPECT_FALSE(position->IsMarked(limit->MouseUpDownEdit_Max));
    // A control gets the keyboard focus when its window is active, and both changes may come late
    // from the window system. They are waited for, because without the focus the next text would
    // not be marked.
    form->activateWindow();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return form->isActiveWindow(); }, 5000));
    limit->MouseUpDownEdit_Min->setFocus();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return limit->MouseUpDownEdit_Min->hasFocus(); }, 5000));
    limit->MouseUpDownEdit_Min->setText(QStringLiteral("-3.5"));
    EXPECT_TRUE(position->IsMarked(limit->MouseUpDownEdit_Min));
    form->UpdateToProject();
    for (auto* x : {A, B, C}) {
        EXPECT_FLOAT_EQ(x->GetDataSet(2)->Limit_Min(1), -3.5f);
        EXPECT_FLOAT_EQ(x->GetDataSet(2)->Limit_Min(0), otherMin);
    }
    // At least one, since a transfer to several commands may ask for more than one update.
    EXPECT_GE(ForceUpdates, 1);
    // The transfer uses up the marks; otherwise the next one would write the same limits again.
    EXPECT_TRUE(position->Marked.empty());
    // A limit text that is no number is reported and the limit stays.
    {
        zeltest::LogCapture log;
        const int before = ForceUpdates;
        limit->MouseUpDownEdit_Max->setText(QStringLiteral("lots"));
        // The mark is set by hand in place of a focused edit, so this part does not depend on the
        // window system.
        position->Marked.insert(limit->MouseUpDownEdit_Max);
        form->UpdateToProject();
        EXPECT_FLOAT_EQ(A->GetDataSet(2)->Limit_Min(1), -3.5f);
        bool reported = false;
        for (const auto& line : log.Lines()) reported |= line.Text.contains(QStringLiteral("'lots' is not a valid"));
        EXPECT_TRUE(reported);
        // A rejected text changes no limit, so nothing is published anew.
        EXPECT_EQ(ForceUpdates, before);
    }
    form->resize(640, 520);
    Screenshots(form, QStringLiteral("InteractivityLimitsEditor"));
    form->scButton_OK->click();
}

// A limit changed in the editor reaches the web server's clients: the
// object's web commands are offered again although the command in force
// stayed the same.
TEST_F(ObjectParameterEditorsMainWindow, InteractivityLimitChangeReachesTheWebServersClients) {
    // The command covers 0 to 20 * OpSec and the frames below are all made at 5 * OpSec. It
    // therefore stays the command in force, and the new offer can come from the changed limit
    // alone.
    auto* A = Add<TMirevoInteractivitySettingsCommand>(10, 0);
    A->SetDauer(20 * OpSec);
    A->DataSetOfType(1)->SetLimit_Max(0, 1.0f);
    // A value command makes the object at 10 a used device.
    auto* position = Add<TMirevoObjectFadePositionCommand>(10, 0);
    position->SetDauer(30 * OpSec);
    // The program's web-server entries on a server of this test.
    InstallHTTPServerServices();
    TZEL_HTTP_Server server;
    FormZEL_HTTP_Server = &server;
    // Declared after the server and so run before the server is destroyed, also when an assertion
    // leaves the test early. The global pointer does not outlive the object.
    const auto unhook = qScopeGuard([] { FormZEL_HTTP_Server = nullptr; });
    // Port 0 lets the system pick a free port, so that runs side by side do not collide; the
    // client asks ServerPort for the real number.
    server.Port = QStringLiteral("0");
    server.Interface = QStringLiteral("127.0.0.1");
    ASSERT_TRUE(server.SetEnabled(true)) << server.LastStartError.toStdString();
    server.ChannelPass();
    QWebSocket client;
    QStringList webCommands;
    QObject::connect(&client, &QWebSocket::textMessageReceived, [&](const QString& Text) {
        // QJsonDocument answers empty objects and strings for missing parts, so replies and
        // messages of other channels fail the channel test and are skipped.
        const QJsonObject params = QJsonDocument::fromJson(Text.toUtf8()).object().value("params").toObject();
        if (params.value("channel").toString() == QStringLiteral("ZELWebCommands"))
            webCommands << params.value("message").toString();
    });
    client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(server.ServerPort())));
    ASSERT_TRUE(zeltest::WaitUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }, 10000));
    // The subscription can be sent once the connection stands, hence the wait before it.
    client.sendTextMessage(QStringLiteral(
        "{\"jsonrpc\":\"2.0\",\"method\":\"sgc@subscribe\",\"params\":{\"channel\":\"ZELWebCommands\"}}"));
    Manager->Finished_Initialization();
    Manager->SetEnabled(true);
    // One round of what the running program does: the frame is prepared and finished, the limits
    // in force are published, and the server's pass then hands them to the clients. Publishing
    // before the frame would use the state of the frame before it.
    const auto frameAndPass = [&] {
        Manager->SetPlayPosition(5 * OpSec);
        Manager->PrepareFrame(5 * OpSec);
        Manager->FinishFrame();
        Manager->PublishInteractivityLimits();
        server.ChannelPass();
    };
    const auto offered = [&](const QString& Part) {
        // The condition drives the frames itself, so each poll makes a new round until the message
        // has come through the socket. Just the latest message counts, so an older offer cannot
        // satisfy a later wait.
        return zeltest::WaitUntil(
            [&] {
                frameAndPass();
                return !webCommands.isEmpty() && webCommands.last().contains(Part);
            },
            10000);
    };
    // The first offer has to arrive before the limit is edited; otherwise the second wait could be
    // met by a first offer that already carries the new limit.
    ASSERT_TRUE(offered(QStringLiteral("Limit_Max='1'"))) << webCommands.join(QLatin1Char('\n')).toStdString();

    auto* form = qobject_cast<TForm_InteractivityLimitsCommandEditor*>(Edit(A));
    ASSERT_NE(form, nullptr);
    TFrame_InteractivityLimitsSingleDatasetEditor* alpha = form->DatasetFrames[1];
    ASSERT_GE(alpha->Limits_FrameCount(), 1);
    alpha->Limits_Frame(0)->MouseUpDownEdit_Max->setText(QStringLiteral("0.5"));
    // Marked by hand, as the text was set without the focus and would be left out of the transfer.
    alpha->Marked.insert(alpha->Limits_Frame(0)->MouseUpDownEdit_Max);
    form->UpdateToProject();
    EXPECT_FLOAT_EQ(A->DataSetOfType(1)->Limit_Max(0), 0.5f);
    EXPECT_TRUE(offered(QStringLiteral("Limit_Max='0.5'"))) << webCommands.join(QLatin1Char('\n')).toStdString();
    form->scButton_OK->click();
    client.close();
}

// ---------------------------------------------------------------------------
// Control state
// ---------------------------------------------------------------------------

TEST_F(ObjectParameterEditorsMainWindow, ControlStateLeavesTheBaseEditorAndWritesByItsRules) {
    // Both commands lie on the control track at address 0 and differ in their channel, 0 and 1. B
    // gets an ID but no command text, so anything written to it by mistake shows.
    auto* A = Add<TZELWebControlStateCommand>(0, 1 * OpSec, 0);
    auto* B = Add<TZELWebControlStateCommand>(0, 3 * OpSec, 1);
    A->SetControlStateCommand(QStringLiteral(".GOTO_0"));
    A->SetControlStateID(QStringLiteral("Scene A"));
    B->SetControlStateID(QStringLiteral("Scene B"));
    auto* form = qobject_cast<TForm_ControlStateCommandsCommandEditor_DLG*>(Edit(A, {B}));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->objectName(), QStringLiteral("Form_ControlStateCommandsCommandEditor_DLG"));
    EXPECT_EQ(form->Memo_ControlState_Command->toPlainText(), QStringLiteral(".GOTO_0"));
    EXPECT_EQ(form->Edit_ControlState_ID->text(), QStringLiteral("Scene A"));
    // A text that differs only in letter case is written.
    form->Memo_ControlState_Command->setPlainText(QStringLiteral(".goto_0"));
    form->UpdateToProject();
    // The comparison that decides about writing has to respect letter case, or this edit would
    // count as no change. B stays empty because no box is ticked.
    EXPECT_EQ(A->ControlStateCommand(), QStringLiteral(".goto_0"));
    EXPECT_EQ(B->ControlStateCommand(), QString());
    // Undo texts: ten characters whole, eleven cut to seven.
    struct TTextRow {
        const char* Text;
        const char* Undo;
    };
    // The undo text shows at most ten characters: "0123456789" fits whole, while the eleven of
    // "0123456789A" become seven and three dots.
    for (const TTextRow& row : {TTextRow{"0123456789", "Control-state Command[0123456789]"},
                                TTextRow{"0123456789A", "Control-state Command[0123456...]"}}) {
        form->UndoRedo_DoneAction();
        form->Memo_ControlState_Command->setPlainText(QString::fromLatin1(row.Text));
        form->UpdateToProject();
        EXPECT_TRUE(Steps().last().endsWith(QString::fromLatin1(row.Undo))) << Steps().last().toStdString();
    }
    // Only the colour changed: ID and colour are written with one text.
    form->UndoRedo_DoneAction();
    // Red sits in the lowest byte of the colour value, so 0x0000FF appears in the undo text as
    // clRed. The unchanged ID is part of that text too, since both are written together.
    form->Frame_ZEL_ColorBox_ControlState_Color->SetSelectedColor(0x0000FF);
    form->UpdateToProject();
    EXPECT_EQ(A->ControlStateColor(), 0x0000FF);
    EXPECT_TRUE(Steps().last().endsWith(QStringLiteral("Control-state ID, Color[Scene A, clRed]")))
        << Steps().last().toStdString();
    // The channel with its box reaches the selected one; its ID stays.
    form->CheckBox_Selected_ControlState_Channel->click();
    form->SpinEdit_ChannelNr->setValue(7);
    form->UpdateToProject();
    EXPECT_EQ(A->ChannelNr(), 7);
    EXPECT_EQ(B->ChannelNr(), 7);
    // The ticked box covers the channel alone; the ID of the edited command must not spread with
    // it.
    EXPECT_EQ(B->ControlStateID(), QStringLiteral("Scene B"));
    form->resize(480, 420);
    Screenshots(form, QStringLiteral("ControlStateEditor"));
    form->scButton_OK->click();
}

// ---------------------------------------------------------------------------
// Capture commands
// ---------------------------------------------------------------------------

TEST_F(ObjectParameterEditorsMainWindow, CaptureCommandsAddDeleteAndRuleTexts) {
    // B is selected together with A to show that adding rules changes just the edited command.
    auto* A = Add<TMirevoGlobalSetCaptureCommandsCommand>(0, 1 * OpSec);
    auto* B = Add<TMirevoGlobalSetCaptureCommandsCommand>(0, 3 * OpSec);
    auto* form = qobject_cast<TForm_MirevoSetCaptureCommandsCommandEditor*>(Edit(A, {B}));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->objectName(), QStringLiteral("Form_MirevoSetCaptureCommandsCommandEditor"));
    TQMX_CaptureInputCommandList* list = A->CaptureInputCommandList();
    // One click adds one rule at the next transfer, whatever is selected.
    for (int i = 0; i < 3; ++i) {
        // The click is a request that the next transfer carries out. Each click is followed by a
        // transfer here, so three rounds give three rules and three frames.
        form->Button_Add_Element->click();
        form->UpdateToProject();
    }
    EXPECT_EQ(list->Count(), 3);
    EXPECT_EQ(B->CaptureInputCommandList()->Count(), 0);
    ASSERT_EQ(form->CaptureInputCommandsFrames.size(), 3u);
    // Rule texts: a negative address is 0, a float text that is no number
    // leaves the value.
    TFrame_MirevoSetCaptureCommands_ElementEditor* frame = form->CaptureInputCommandsFrames[1];
    // Read before the edit, since the expected result is that the value does not move.
    const float minX = list->Commands(1)->Input_StartPosition_Min.x;
    frame->MouseUpDownEdit_Command_Address->setText(QStringLiteral("-4"));
    frame->MouseUpDownEdit_Position_X->setText(QStringLiteral("left"));
    frame->MouseUpDownEdit_MinPixels->setText(QStringLiteral("12.5"));
    // The texts are set by the program, so the frame is told by hand that it has something to
    // transfer.
    frame->Element_SetNeedsUpdate();
    form->UpdateToProject();
    // The integer -4 is a valid number and is raised to 0, whereas "left" is no number and is
    // ignored. The good text 12.5 is stored although a field beside it was refused.
    EXPECT_EQ(list->Commands(1)->CommandAddress, 0);
    EXPECT_FLOAT_EQ(list->Commands(1)->Input_StartPosition_Min.x, minX);
    EXPECT_FLOAT_EQ(list->Commands(1)->Input_MinPixels, 12.5f);
    // "Delete this element" removes that rule and renumbers the rest.
    TQMX_CaptureInputCommand* last = list->Commands(2);
    form->CaptureInputCommandsFrames[0]->MI_Deletethiselement->trigger();
    form->UpdateToProject();
    ASSERT_EQ(list->Count(), 2);
    // The same object has moved from index 2 to 1. Deleting shifts the remaining rules and does
    // not rebuild them, so pointers to them stay good.
    EXPECT_EQ(list->Commands(1), last);
    ASSERT_EQ(form->CaptureInputCommandsFrames.size(), 2u);
    EXPECT_EQ(form->CaptureInputCommandsFrames[0]->GroupBox_ElementContent->title(), QStringLiteral("Command[0]"));
    // The titles are numbered again from 0, so a frame's title matches the index of its rule.
    EXPECT_EQ(form->CaptureInputCommandsFrames[1]->GroupBox_ElementContent->title(), QStringLiteral("Command[1]"));
    // The variable count: a text that is no integer is reported and stays.
    {
        zeltest::LogCapture log;
        // The exit handler is called directly in place of the focus leaving the field. The first
        // call takes 6; the second finds "six", reports it and keeps the 6.
        form->MouseUpDownEdit_NumVariables->setText(QStringLiteral("6"));
        form->MouseUpDownEdit_NumVariablesExit();
        form->MouseUpDownEdit_NumVariables->setText(QStringLiteral("six"));
        form->MouseUpDownEdit_NumVariablesExit();
        form->UpdateToProject();
        EXPECT_EQ(list->VariablesCount(), 6);
        bool reported = false;
        for (const auto& line : log.Lines())
            reported |= line.Text.contains(QStringLiteral("'six' is not a valid integer"));
        EXPECT_TRUE(reported);
    }
    form->resize(900, 560);
    Screenshots(form, QStringLiteral("CaptureCommandsEditor"));
    form->scButton_OK->click();
}

// Every field of a rule reaches its own control and comes back from it.
TEST_F(ObjectParameterEditorsMainWindow, CaptureCommandsRuleShownAndReadBackKeepsEveryField) {
    // The frame is used alone, without dialog, project or list, so just the way between a rule and
    // its controls is tested.
    TFrame_MirevoSetCaptureCommands_ElementEditor frame;
    TQMX_CaptureInputCommand rule(nullptr);
    // The float fields below all differ, so two controls that were mixed up would show as a wrong
    // pair. They are also sums of powers of two, which a short decimal text carries without
    // rounding.
    rule.Input_ID = 7;
    rule.Input_StartPosition_Min = {0.25f, -0.5f};
    rule.Input_StartPosition_Max = {0.75f, 0.125f};
    rule.Input_MinSize = {0.0625f, 0.1875f};
    rule.Input_MaxSize = {0.375f, 0.625f};
    rule.Input_MinPixels = 12.5f;
    rule.Input_MaxPixels = 900.0f;
    rule.Input_LifetimeMS = 2500;
    rule.Input_AreaMin = {-0.25f, -0.375f};
    rule.Input_AreaMax = {0.875f, 0.4375f};
    rule.Input_ReAssignableBeforeDeath = false;
    rule.MotionCommandIgnore_InputLifetime = false;
    rule.CommandAddress = 11;
    rule.CommandInputVarNr = 2;
    rule.CommandInputVarMax = 30;
    rule.CommandInputVarOperation = TQMX_IntVarOperationType(2);
    rule.CommandResultVarNr = 3;
    rule.CommandResultVarNrToAdd = 4;
    rule.Trigger = true;
    rule.TriggerCommandOffsetMS = 150;
    rule.TriggerCommandReTriggerDelayMS = 1750;
    rule.StopTrigger = true;
    rule.StopTriggerDelayMS = 40;
    rule.StopTriggerFadeOutMS = 1250;
    rule.ExecuteString = QStringLiteral("go 1");
    rule.ExecuteAtLifeEndString = QStringLiteral("stop 1");
    rule.MotionInputCommandType = TQMX_CaptureMotionInputCommandType(1);
    rule.MotionCommandInteractivityCalcType = TQMX_InteractivityValueCalcType(2);
    rule.MotionOutputCommandType = TQMX_CaptureMotionOutputCommandType(1);
    rule.MotionCommandOffsetMS = 60;
    rule.MotionOffsetX = 1.5f;
    rule.MotionOffsetY = -2.5f;
    rule.MotionFactorX = 3.25f;
    rule.MotionFactorY = -4.75f;
    rule.MotionFactorOffsetX = 0.5f;
    rule.MotionFactorOffsetY = -0.75f;
    // Fills the controls from the rule; the 4 is the index shown in the title and has nothing to
    // do with the rule's content.
    frame.AssignElement(4, &rule);
    EXPECT_EQ(frame.GroupBox_ElementContent->title(), QStringLiteral("Command[4]"));
    EXPECT_EQ(frame.MouseUpDownEdit_Lifetime->text(), QStringLiteral("2500"));
    // The control named Radius_Y carries Input_StartPosition_Max.y, here 0.125.
    EXPECT_EQ(frame.MouseUpDownEdit_Position_Radius_Y->text().toFloat(), 0.125f);
    EXPECT_EQ(frame.MouseUpDownEdit_Command_ResultVarToAdd->text(), QStringLiteral("4"));
    EXPECT_TRUE(frame.CheckBox_StopTrigger->isChecked());

    TQMX_CaptureInputCommand back(nullptr);
    // The pointer is set directly because AssignElement would fill the controls from the empty
    // rule and wipe out what is to be read back.
    frame.Assigned_Element = &back;
    // Reads all controls into the assigned rule and answers true here, where the new rule differs
    // from what the controls show.
    ASSERT_TRUE(frame.Element_DoUpdate());
    // The enumerations are cast to int32_t so that they fit into one table with the numbers. A new
    // field of the rule needs a value above and a pair in one of the tables; without it a lost
    // field would go unnoticed.
    const std::pair<int32_t, int32_t> ints[] = {
        {back.Input_ID, rule.Input_ID},
        {back.Input_LifetimeMS, rule.Input_LifetimeMS},
        {back.CommandAddress, rule.CommandAddress},
        {back.CommandInputVarNr, rule.CommandInputVarNr},
        {back.CommandInputVarMax, rule.CommandInputVarMax},
        {int32_t(back.CommandInputVarOperation), int32_t(rule.CommandInputVarOperation)},
        {back.CommandResultVarNr, rule.CommandResultVarNr},
        {back.CommandResultVarNrToAdd, rule.CommandResultVarNrToAdd},
        {back.TriggerCommandOffsetMS, rule.TriggerCommandOffsetMS},
        {back.TriggerCommandReTriggerDelayMS, rule.TriggerCommandReTriggerDelayMS},
        {back.StopTriggerDelayMS, rule.StopTriggerDelayMS},
        {back.StopTriggerFadeOutMS, rule.StopTriggerFadeOutMS},
        {int32_t(back.MotionInputCommandType), int32_t(rule.MotionInputCommandType)},
        {int32_t(back.MotionCommandInteractivityCalcType), int32_t(rule.MotionCommandInteractivityCalcType)},
        {int32_t(back.MotionOutputCommandType), int32_t(rule.MotionOutputCommandType)},
        {back.MotionCommandOffsetMS, rule.MotionCommandOffsetMS}};
    // The field is reported by its position in the table, counted from 0: "int field 2" is
    // CommandAddress.
    for (size_t i = 0; i < std::size(ints); ++i) EXPECT_EQ(ints[i].first, ints[i].second) << "int field " << i;
    const std::pair<float, float> floats[] = {{back.Input_StartPosition_Min.x, rule.Input_StartPosition_Min.x},
                                              {back.Input_StartPosition_Min.y, rule.Input_StartPosition_Min.y},
                                              {back.Input_StartPosition_Max.x, rule.Input_StartPosition_Max.x},
                                              {back.Input_StartPosition_Max.y, rule.Input_StartPosition_Max.y},
                                              {back.Input_MinSize.x, rule.Input_MinSize.x},
                                              {back.Input_MinSize.y, rule.Input_MinSize.y},
                                              {back.Input_MaxSize.x, rule.Input_MaxSize.x},
                                              {back.Input_MaxSize.y, rule.Input_MaxSize.y},
                                              {back.Input_MinPixels, rule.Input_MinPixels},
                                              {back.Input_MaxPixels, rule.Input_MaxPixels},
                                              {back.Input_AreaMin.x, rule.Input_AreaMin.x},
                                              {back.Input_AreaMin.y, rule.Input_AreaMin.y},
                                              {back.Input_AreaMax.x, rule.Input_AreaMax.x},
                                              {back.Input_AreaMax.y, rule.Input_AreaMax.y},
                                              {back.MotionOffsetX, rule.MotionOffsetX},
                                              {back.MotionOffsetY, rule.MotionOffsetY},
                                              {back.MotionFactorX, rule.MotionFactorX},
                                              {back.MotionFactorY, rule.MotionFactorY},
                                              {back.MotionFactorOffsetX, rule.MotionFactorOffsetX},
                                              {back.MotionFactorOffsetY, rule.MotionFactorOffsetY}};
    // Here too the number counts from 0, so "float field 8" is Input_MinPixels.
    for (size_t i = 0; i < std::size(floats); ++i)
        EXPECT_FLOAT_EQ(floats[i].first, floats[i].second) << "float field " << i;
    // Flags and texts are compared one by one, so a failure names the field itself.
    EXPECT_EQ(back.Input_ReAssignableBeforeDeath, rule.Input_ReAssignableBeforeDeath);
    EXPECT_EQ(back.MotionCommandIgnore_InputLifetime, rule.MotionCommandIgnore_InputLifetime);
    EXPECT_EQ(back.Trigger, rule.Trigger);
    EXPECT_EQ(back.StopTrigger, rule.StopTrigger);
    EXPECT_EQ(back.ExecuteString, rule.ExecuteString);
    EXPECT_EQ(back.ExecuteAtLifeEndString, rule.ExecuteAtLifeEndString);
}

}  // namespace
