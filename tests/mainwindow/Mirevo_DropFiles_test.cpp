// Image files dropped onto the object tracks of a project open in the main
// window: one load-object command per file laid out as the slide show asks
// (on one selected track, or spread over several object tracks), one pair
// of undo steps for the whole drop, a drop onto an existing command that
// changes its image, names that are no regular file skipped, and Escape
// that stops a long drop and leaves the project consistent.
#include "mainwindow/MainWindowTestFixture.h"
#include "services/SearchPathServices.h"
#include "services/WindowLayerServices.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/ZEL_MessageBox.h"
#include "foundation/forms/Progress_Dlg.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "project/CommandClassRegistry.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"
#include "project/ProjectServices.h"
#include "project/Undo_Manager.h"
#include "services/EditModeServices.h"
#include "services/MainWindowServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpur_Component.h"
#include "visual/Mirevo_Commands.h"
#include "visual/Mirevo_LoadObjectCommand.h"
#include "visual/Mirevo_ModifierLoadObjectCommand.h"
#include "visual/forms/Mirevo_ObjectSpurControl.h"

#include "support/SpawnedProgram.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <vector>

namespace {

using mainwindowtest::MainWindowFixture;

constexpr int64_t cDropTestMS = 10000;

TFileTypeDescr DropTestFileType(const QString& Ending) {
    TFileTypeDescr D;
    D.Ending = Ending;
    return D;
}

class MirevoDropFiles : public MainWindowFixture {
protected:
    void SetUp() override {
        RegisterMirevoCommandClasses();
        RegisterCommandClasses();
        RegisterMirevoObjectTrack();
        MainWindowFixture::SetUp();
        TSearchPathServices P = SearchPathServices();
        P.CommandClassFromID = &CommandClassFromID;
        SetSearchPathServices(P);
        FImageTypesBefore = ImageFileTypes;
        ImageFileTypes = MakeImageFileTypes({{QStringLiteral("PNG"), QStringLiteral("*.png")}});
        FModelTypesBefore = Model3DFileTypes;
        FTextTypesBefore = TextFileTypes;
        Model3DFileTypes = {DropTestFileType(QStringLiteral(".obj"))};
        FStreamingTypesBefore = StreamingMediaFileTypes;
        StreamingMediaFileTypes = {DropTestFileType(QStringLiteral(".webm"))};
        TextFileTypes = {DropTestFileType(QStringLiteral(".txt"))};
        FPathTempBefore = Path_Temp;
        Path_Temp = DataRoot.filePath(QStringLiteral("undo/"));
        QDir().mkpath(Path_Temp);
        SetTimes(1000, 3000);
        ApplicationFormClosed.store(false);
    }

    void TearDown() override {
        ApplicationFormClosed.store(true);
        MainWindowFixture::TearDown();
        ImageFileTypes = FImageTypesBefore;
        Model3DFileTypes = FModelTypesBefore;
        StreamingMediaFileTypes = FStreamingTypesBefore;
        TextFileTypes = FTextTypesBefore;
        SetMainWindowServices(FSpurServicesBefore);
        Path_Temp = FPathTempBefore;
    }

    void SetTimes(int FadeMS, int ShowMS) {
        GlobalMediaManager->GlobalSettings.ACC_ImageFadeTime = FadeMS;
        GlobalMediaManager->GlobalSettings.ACC_ImageShowTime = ShowMS;
    }

    // Opens a project of Count object tracks; the first track's address is 0.
    TMehrSpurControl* OpenProject(int Count, const QString& Name = QStringLiteral("drop")) {
        const QString FileName = DataRoot.filePath(Name + QStringLiteral(".ZEL_Project_mirevo_zuzezuvo"));
        TSectionItemDatei File;
        File.SetDateiName(FileName);
        EXPECT_TRUE(File.PrepareWriting());
        File.WriteString(QStringLiteral("ZEL Tarvix 2 Multitrack Project"), QStringLiteral("Version"),
                         QStringLiteral("6.00"));
        File.WriteString(QStringLiteral("Global_Settings"), QStringLiteral("TrackCount"), QString::number(Count));
        for (int i = 0; i < Count; ++i) {
            File.WriteString(QStringLiteral("TrackInfos_%1").arg(i), QStringLiteral("Type"),
                             QStringLiteral("TMirevoObjectSpurControl"));
            File.WriteString(QStringLiteral("TrackInfos_%1").arg(i), QStringLiteral("Address"), QString::number(i));
        }
        EXPECT_TRUE(File.ResetMode());
        if (!Window->Sheet_Open(FileName, true)) return nullptr;
        Control = Window->ActiveMehrSpurControl();
        if (Control) {
            Control->SetSpurBearbeitungsModus(SBM_Normal);
            Window->resize(1200, 800);
            Window->show();
            EXPECT_TRUE(zeltest::WaitUntil([this] { return Track(0) && Track(0)->width() > 400; }));
            // One minute across the view.
            Control->SetPositionBereich(0, 600000000);
        }
        return Control;
    }

    TMirevoObjectSpurControl* Track(int Index) {
        return dynamic_cast<TMirevoObjectSpurControl*>(Control->GetTrackCtrl(Index));
    }
    TCommandListmanager* Lists() { return Control->MehrSpurProjektPtr()->CommandListManager(); }
    TUndo_Manager* Undo() { return Control->MehrSpurProjektPtr()->UndoManager(); }

    // The load-object commands of an address, in time order.
    std::vector<TMirevoObjectLoadObjectCommand*> Commands(int Address) {
        std::vector<TMirevoObjectLoadObjectCommand*> Result;
        TCommandList* L = Track(0)->UsedCommandList(0, Address);
        for (int i = 0; L && i < L->CommandCount(); ++i)
            if (auto* C = dynamic_cast<TMirevoObjectLoadObjectCommand*>(L->GetCommand(i)); C && !C->CommandDeleted())
                Result.push_back(C);
        return Result;
    }

    QString Image(const QString& Name, QColor Color) {
        QImage I(16, 16, QImage::Format_RGB32);
        I.fill(Color);
        const QString Path = DataRoot.filePath(Name);
        EXPECT_TRUE(I.save(Path));
        return Path;
    }
    QString TextFile(const QString& Name, const QByteArray& Content) {
        const QString Path = DataRoot.filePath(Name);
        QFile F(Path);
        EXPECT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Content);
        return Path;
    }
    // The commands of a class at an address, in time order.
    std::vector<TCustomCommand*> CommandsOf(const TCustomCommandClass& Class, int Address) {
        std::vector<TCustomCommand*> Result;
        TCommandList* L = Lists()->GetCommandList(Class, Address, false);
        for (int i = 0; L && i < L->CommandCount(); ++i)
            if (TCustomCommand* C = L->GetCommand(i); C && !C->CommandDeleted()) Result.push_back(C);
        return Result;
    }
    QStringList ThreeImages() {
        return {Image(QStringLiteral("one.png"), Qt::red), Image(QStringLiteral("two.png"), Qt::green),
                Image(QStringLiteral("three.png"), Qt::blue)};
    }

    // A drag that enters the track at X and drops there.
    void DragAndDrop(TMirevoObjectSpurControl* T, const QStringList& Files, int X) {
        const QPoint At(X, T->height() / 2);
        T->FDropFiles = Files;
        EXPECT_TRUE(T->GuardedDragOver(At, TCustomSpurControl::tdsDragEnter));
        T->GuardedDragDrop(At);
    }

    // After a drop nothing of the drag is left.
    void ExpectDragFinished() {
        EXPECT_EQ(Control->DragDrop_Insert_Command(), nullptr);
        EXPECT_FALSE(Lists()->DragDropDropping());
        EXPECT_FALSE(Lists()->DragDropProcessing());
    }

    TMehrSpurControl* Control = nullptr;
    TFileTypeDescrArray FImageTypesBefore;
    TFileTypeDescrArray FModelTypesBefore;
    TFileTypeDescrArray FStreamingTypesBefore;
    TFileTypeDescrArray FTextTypesBefore;
    TMainWindowServices FSpurServicesBefore = MainWindowServices();
    QString FPathTempBefore;
};

TEST_F(MirevoDropFiles, ThreeImagesOnASelectedTrackAreOneUndoStep) {
    ASSERT_TRUE(OpenProject(2));
    TMirevoObjectSpurControl* T = Track(0);
    ASSERT_NE(T, nullptr);
    T->SetTrackSelected(true);
    const QStringList Files = ThreeImages();
    const int X = 100;
    // The shell's drag: the files as a text/uri-list.
    QMimeData Data;
    QList<QUrl> Urls;
    for (const QString& F : Files) Urls << QUrl::fromLocalFile(F);
    Data.setUrls(Urls);
    ASSERT_TRUE(Data.hasFormat(QStringLiteral("text/uri-list")));
    const QPoint At(X, T->height() / 2);
    // Dragging over free space: an insert command follows the pointer.
    QDragEnterEvent Enter(At - QPoint(20, 0), Qt::CopyAction | Qt::LinkAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(T, &Enter);
    ASSERT_TRUE(Enter.isAccepted());
    QDragMoveEvent Move(At, Qt::CopyAction | Qt::LinkAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(T, &Move);
    ASSERT_TRUE(Move.isAccepted());
    ASSERT_NE(Control->DragDrop_Insert_Command(), nullptr);
    EXPECT_EQ(Control->DragDrop_Insert_Command()->StartZeit(), T->PixelToPosition(X, false));
    EXPECT_TRUE(T->TheHint.contains(QStringLiteral(" with image: one.png\r\n at "))) << T->TheHint.toStdString();
    QDropEvent Drop(QPointF(At), Qt::CopyAction | Qt::LinkAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(T, &Drop);
    EXPECT_TRUE(Drop.isAccepted());
    ExpectDragFinished();

    const std::vector<TMirevoObjectLoadObjectCommand*> C = Commands(0);
    ASSERT_EQ(C.size(), 3u);
    EXPECT_TRUE(Commands(1).empty());
    const int64_t L0 = (2 * 1000 + 3000) * cDropTestMS;
    EXPECT_EQ(C[0]->StartZeit(), T->PixelToPosition(X, false));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(C[i]->Dauer(), L0) << i;
        EXPECT_EQ(C[i]->GetImageFile(0), Files[i]) << i;
    }
    // Each next command starts one preload time after the previous one ends.
    EXPECT_EQ(C[1]->StartZeit(), C[0]->GetMaxPosition() + TMirevoObjectLoadObjectCommand::MinPreloadTime);
    EXPECT_EQ(C[2]->StartZeit(), C[1]->GetMaxPosition() + TMirevoObjectLoadObjectCommand::MinPreloadTime);

    std::vector<int64_t> Starts;
    for (TMirevoObjectLoadObjectCommand* Command : C) Starts.push_back(Command->StartZeit());
    // One undo step takes all three back, one redo brings them again.
    ASSERT_TRUE(Undo()->Undo(1));
    EXPECT_TRUE(Commands(0).empty());
    ASSERT_TRUE(Undo()->Redo(1));
    const std::vector<TMirevoObjectLoadObjectCommand*> Again = Commands(0);
    ASSERT_EQ(Again.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Again[i]->StartZeit(), Starts[i]) << i;
        EXPECT_EQ(Again[i]->GetImageFile(0), Files[i]) << i;
    }
}

// Files dropped on the output window reach the main window with the screen
// point of the drop; over an object track they are that track's drop
// without a drag before it: three commands, one undo step. Over no track
// nothing is made.
TEST_F(MirevoDropFiles, FilesHandedOnByTheOutputWindow) {
    ASSERT_TRUE(OpenProject(1));
    TMirevoObjectSpurControl* T = Track(0);
    T->SetTrackSelected(true);
    const QStringList Files = ThreeImages();
    const int Steps = Undo()->UndoCount();
    Window->ProcessDroppedFiles(Files, Window->mapToGlobal(QPoint(-50, -50)));
    EXPECT_TRUE(Commands(0).empty());
    EXPECT_EQ(Undo()->UndoCount(), Steps);

    const QPoint At(T->PositionToPixel(int64_t(20000000), false), T->height() / 2);
    Window->ProcessDroppedFiles(Files, T->mapToGlobal(At));
    ExpectDragFinished();
    const std::vector<TMirevoObjectLoadObjectCommand*> C = Commands(0);
    ASSERT_EQ(C.size(), 3u);
    EXPECT_EQ(C[0]->StartZeit(), T->PixelToPosition(At.x(), false));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(C[i]->GetImageFile(0), Files[i]) << i;
    ASSERT_TRUE(Undo()->Undo(1));
    EXPECT_TRUE(Commands(0).empty());
    ASSERT_TRUE(Undo()->Redo(1));
    EXPECT_EQ(Commands(0).size(), 3u);
}

// A drag that leaves the tracks takes its insert command with it: nothing
// is left and no undo step is made.
TEST_F(MirevoDropFiles, LeavingTheTrackRemovesTheInsertCommand) {
    ASSERT_TRUE(OpenProject(1));
    TMirevoObjectSpurControl* T = Track(0);
    const int Steps = Undo()->UndoCount();
    T->FDropFiles = ThreeImages();
    ASSERT_TRUE(T->GuardedDragOver(QPoint(100, T->height() / 2), TCustomSpurControl::tdsDragEnter));
    ASSERT_TRUE(T->GuardedDragOver(QPoint(160, T->height() / 2), TCustomSpurControl::tdsDragMove));
    ASSERT_NE(Control->DragDrop_Insert_Command(), nullptr);
    EXPECT_EQ(Commands(0).size(), 1u);
    // Left to no track.
    EXPECT_FALSE(T->GuardedDragOver(QPoint(0, 0), TCustomSpurControl::tdsDragLeave, QPoint(-1, -1)));
    ExpectDragFinished();
    EXPECT_TRUE(Commands(0).empty());
    EXPECT_TRUE(CommandsOf(TMirevoObjectFadeColorRGBCommand::Class(), 0).empty());
    EXPECT_EQ(Undo()->UndoCount(), Steps);
}

// The drag moves on to the next object track: the insert command goes
// with it, and the drop there leaves one command on that track only.
TEST_F(MirevoDropFiles, TheInsertCommandFollowsToAnotherTrack) {
    ASSERT_TRUE(OpenProject(2));
    TMirevoObjectSpurControl* First = Track(0);
    TMirevoObjectSpurControl* Second = Track(1);
    const QStringList Files = {Image(QStringLiteral("one.png"), Qt::red)};
    First->FDropFiles = Files;
    ASSERT_TRUE(First->GuardedDragOver(QPoint(100, First->height() / 2), TCustomSpurControl::tdsDragEnter));
    ASSERT_EQ(Commands(0).size(), 1u);
    // On to the second track (the first one's leave over another track of
    // its kind keeps the drag going).
    const QPoint Over(120, Second->height() / 2);
    Second->FDropFiles = Files;
    ASSERT_TRUE(Second->GuardedDragOver(Over, TCustomSpurControl::tdsDragEnter));
    ASSERT_NE(Control->DragDrop_Insert_Command(), nullptr);
    EXPECT_EQ(Control->DragDrop_Insert_Command()->Address(), 1);
    EXPECT_TRUE(Commands(0).empty());
    Second->GuardedDragDrop(Over);
    ExpectDragFinished();
    EXPECT_TRUE(Commands(0).empty());
    ASSERT_EQ(Commands(1).size(), 1u);
    EXPECT_EQ(Commands(1)[0]->GetImageFile(0), Files[0]);
    EXPECT_EQ(Commands(1)[0]->StartZeit(), Second->PixelToPosition(Over.x(), false));
}

// Three images dropped on an unselected track after the drag made its
// insert command: the slide show is spread over n object tracks (new ones
// appended where the project has too few), each next image starting one
// fade time before the previous one ends; the selection is gone afterwards.
TEST_F(MirevoDropFiles, SlideShowSpreadsOverTracks) {
    struct TCase {
        int FadeMS;
        int ShowMS;
        int Tracks;  // n
        std::vector<int> Addresses;
    };
    const TCase Cases[] = {
        {1000, 3000, 2, {0, 1, 0}},
        {1000, 1000, 3, {0, 1, 2}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Tracks);
        EXPECT_EQ(TMirevoObjectSpurControl::SlideShowTrackCount(3, Case.FadeMS, Case.ShowMS), Case.Tracks);
        SetTimes(Case.FadeMS, Case.ShowMS);
        ASSERT_TRUE(OpenProject(2, QStringLiteral("spread%1").arg(Case.Tracks)));
        const QStringList Files = ThreeImages();
        DragAndDrop(Track(0), Files, 100);
        ExpectDragFinished();
        EXPECT_EQ(Control->TrackCount(), std::max(2, Case.Tracks));
        EXPECT_EQ(Control->SelectedTrackCount(), 0);
        std::vector<TMirevoObjectLoadObjectCommand*> Placed;
        for (int i = 0; i < 3; ++i) {
            const std::vector<TMirevoObjectLoadObjectCommand*> OnAddress = Commands(Case.Addresses[i]);
            for (TMirevoObjectLoadObjectCommand* C : OnAddress)
                if (C->GetImageFile(0) == Files[i]) Placed.push_back(C);
        }
        ASSERT_EQ(Placed.size(), 3u);
        for (int i = 1; i < 3; ++i)
            EXPECT_EQ(Placed[i]->StartZeit(), Placed[i - 1]->GetMaxPosition() - int64_t(Case.FadeMS) * cDropTestMS)
                << i;
        Window->Project_Close();
    }
}

// One image dropped on a load-object command changes its level-0 image and
// keeps its place and length; a name that is no regular file is skipped.
TEST_F(MirevoDropFiles, DropOntoACommandChangesItsImage) {
    ASSERT_TRUE(OpenProject(1));
    TMirevoObjectSpurControl* T = Track(0);
    T->SetTrackSelected(true);
    DragAndDrop(T, {Image(QStringLiteral("first.png"), Qt::red)}, 100);
    std::vector<TMirevoObjectLoadObjectCommand*> C = Commands(0);
    ASSERT_EQ(C.size(), 1u);
    const int64_t Start = C[0]->StartZeit();
    const int64_t Length = C[0]->Dauer();
    C[0]->SetDauer(Length + 7 * cDropTestMS * 1000);
    const int Over = T->PositionToPixel(Start, false) + 10;

    const QString Second = Image(QStringLiteral("second.png"), Qt::green);
    T->FDropFiles = {Second};
    ASSERT_TRUE(T->GuardedDragOver(QPoint(Over, T->height() / 2), TCustomSpurControl::tdsDragEnter));
    EXPECT_TRUE(T->TheHint.startsWith(QStringLiteral("Change image of "))) << T->TheHint.toStdString();
    EXPECT_EQ(Control->DragDrop_Insert_Command(), nullptr);
    T->GuardedDragDrop(QPoint(Over, T->height() / 2));
    ExpectDragFinished();
    C = Commands(0);
    ASSERT_EQ(C.size(), 1u);
    EXPECT_EQ(C[0]->GetImageFile(0), Second);
    EXPECT_EQ(C[0]->StartZeit(), Start);
    EXPECT_EQ(C[0]->Dauer(), Length + 7 * cDropTestMS * 1000);
    ASSERT_TRUE(Undo()->Undo(1));
    ASSERT_EQ(Commands(0).size(), 1u);
    EXPECT_EQ(Commands(0)[0]->GetImageFile(0), DataRoot.filePath(QStringLiteral("first.png")));

    // Names that are no regular file (missing, a folder, a pipe) are not
    // taken and make nothing.
    const int Steps = Undo()->UndoCount();
    QDir(DataRoot.path()).mkdir(QStringLiteral("folder.png"));
    const QPoint Free(T->PositionToPixel(Start + 300000000, false), T->height() / 2);
    const QString Missing = DataRoot.filePath(QStringLiteral("missing.png"));
    const QString Folder = DataRoot.filePath(QStringLiteral("folder.png"));
    // A pipe would block whoever reads it.
    const QString Pipe = DataRoot.filePath(QStringLiteral("pipe.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(Pipe).constData(), 0600), 0);
    T->FDropFiles = {Missing, Folder, Pipe};
    zeltest::LogCapture Log;
    EXPECT_FALSE(T->GuardedDragOver(Free, TCustomSpurControl::tdsDragEnter));
    T->GuardedDragDrop(Free);
    ExpectDragFinished();
    EXPECT_EQ(Commands(0).size(), 1u);
    EXPECT_EQ(Undo()->UndoCount(), Steps);
    // Each skipped name is said once in the log.
    EXPECT_EQ(Log.CountContaining(QStringLiteral("Dropped file skipped (no regular file): ") + Missing), 1);
    EXPECT_EQ(Log.CountContaining(QStringLiteral("Dropped file skipped (no regular file): ") + Folder), 1);
    EXPECT_EQ(Log.CountContaining(QStringLiteral("Dropped file skipped (no regular file): ") + Pipe), 1);
}

// A locked project takes no drop, by drag nor handed on by the output
// window: no command, no undo step, the drag not accepted.
TEST_F(MirevoDropFiles, ALockedProjectTakesNoDrop) {
    ASSERT_TRUE(OpenProject(1));
    TMirevoObjectSpurControl* T = Track(0);
    T->SetTrackSelected(true);
    Control->SetSpurBearbeitungsModus_Locked();
    ASSERT_EQ(Control->SpurBearbeitungsModus(), SBM_Locked);
    const QStringList Files = ThreeImages();
    const int Steps = Undo()->UndoCount();
    const QPoint At(100, T->height() / 2);
    T->FDropFiles = Files;
    EXPECT_FALSE(T->GuardedDragOver(At, TCustomSpurControl::tdsDragEnter));
    EXPECT_EQ(Control->DragDrop_Insert_Command(), nullptr);
    T->GuardedDragDrop(At);
    Window->ProcessDroppedFiles(Files, T->mapToGlobal(At));
    ExpectDragFinished();
    EXPECT_TRUE(Commands(0).empty());
    EXPECT_EQ(Undo()->UndoCount(), Steps);
}

// Escape during a drop of several files asks; Yes stops after the current
// file, any other answer (No, the box timing out) lets the drop go on. What
// was inserted is one undo step either way, the progress window is gone
// and redo brings the same commands again.
TEST_F(MirevoDropFiles, EscapeStopsALongDrop) {
    struct TCase {
        int Answer;
        size_t Commands;
    };
    const TCase Cases[] = {{int(mrYes), 2u}, {int(mrNo), 5u}, {0, 5u}};
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Answer);
        ASSERT_TRUE(OpenProject(1, QStringLiteral("escape%1").arg(Case.Answer)));
        TMirevoObjectSpurControl* T = Track(0);
        T->SetTrackSelected(true);
        QStringList Files = ThreeImages();
        Files << Image(QStringLiteral("four.png"), Qt::white) << Image(QStringLiteral("five.png"), Qt::black);
        QString Asked;
        int Questions = 0;
        // The stand-ins below go before the project closes.
        const TWindowLayerServices WindowsBefore = WindowLayerServices();
        const auto Restore = qScopeGuard([WindowsBefore] { SetWindowLayerServices(WindowsBefore); });
        TWindowLayerServices P = WindowLayerServices();
        // Escape is down once the second command is there.
        bool Escape = true;
        P.EscapePressed = [&] {
            if (Commands(0).size() < 2 || !Escape) return false;
            Escape = false;
            return true;
        };
        SetWindowLayerServices(P);
        TWindowLayerServices L = WindowLayerServices();
        L.MessageBox = [&](const QString& Text, const QString& Caption, int, int TimeOut) {
            Asked = Caption + QLatin1Char('|') + Text + QLatin1Char('|') + QString::number(TimeOut);
            ++Questions;
            return Case.Answer;
        };
        SetWindowLayerServices(L);
        DragAndDrop(T, Files, 100);
        EXPECT_EQ(Asked, QStringLiteral("You pressed ESC...|Abort insertion of images?|20000"));
        EXPECT_EQ(Questions, 1);
        ExpectDragFinished();
        if (GlobalProgressDialog) EXPECT_FALSE(GlobalProgressDialog->Showing());
        std::vector<int64_t> Starts;
        for (TMirevoObjectLoadObjectCommand* C : Commands(0)) Starts.push_back(C->StartZeit());
        ASSERT_EQ(Starts.size(), Case.Commands);
        ASSERT_TRUE(Undo()->Undo(1));
        EXPECT_TRUE(Commands(0).empty());
        ASSERT_TRUE(Undo()->Redo(1));
        std::vector<int64_t> Again;
        for (TMirevoObjectLoadObjectCommand* C : Commands(0)) Again.push_back(C->StartZeit());
        EXPECT_EQ(Again, Starts);
        SetWindowLayerServices(WindowsBefore);
        Window->Project_Close();
    }
}

// Each kind of file makes the load-object command that shows it, with the
// colour fade pair of a new command around it.
TEST_F(MirevoDropFiles, EachKindOfFileMakesItsCommand) {
    struct TCase {
        QString Name;
        TMirevoObjectLayoutType Layout;
    };
    const TCase Cases[] = {
        {QStringLiteral("picture.png"), mrvltImage},
        {QStringLiteral("model.obj"), mrvlt3DModel},
        {QStringLiteral("words.txt"), mrvltText},
    };
    ASSERT_TRUE(OpenProject(1));
    TMirevoObjectSpurControl* T = Track(0);
    T->SetTrackSelected(true);
    int X = 100;
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name.toStdString());
        const QString File = Case.Name.endsWith(QStringLiteral(".png"))
                                 ? Image(Case.Name, Qt::red)
                                 : TextFile(Case.Name, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
        const size_t Before = Commands(0).size();
        DragAndDrop(T, {File}, X);
        ExpectDragFinished();
        const std::vector<TMirevoObjectLoadObjectCommand*> C = Commands(0);
        ASSERT_EQ(C.size(), Before + 1);
        TMirevoObjectLoadObjectCommand* New = C.back();
        EXPECT_EQ(New->FLayoutType, Case.Layout);
        switch (Case.Layout) {
            case mrvlt3DModel:
                EXPECT_EQ(New->ThreeDeeModelFile(), File);
                break;
            case mrvltText:
                EXPECT_EQ(New->FSurfaceFont_TextSourceFileNameURL, File);
                break;
            default:
                EXPECT_EQ(New->GetImageFile(0), File);
                break;
        }
        // A fade-in at its start and a fade-out at its end, one fade time each.
        int Fades = 0;
        for (TCustomCommand* F : CommandsOf(TMirevoObjectFadeColorRGBCommand::Class(), 0)) {
            if (F->StartZeit() == New->PossibleStartZeit() || F->GetMaxPosition() == New->GetMaxPosition()) {
                EXPECT_EQ(F->Dauer(), 1000 * cDropTestMS);
                ++Fades;
            }
        }
        EXPECT_EQ(Fades, 2);
        X = T->PositionToPixel(New->GetMaxPosition(), false) + 150;
    }
    // The undo step of the last drop takes its fades too.
    const size_t FadesBefore = CommandsOf(TMirevoObjectFadeColorRGBCommand::Class(), 0).size();
    ASSERT_TRUE(Undo()->Undo(1));
    EXPECT_EQ(Commands(0).size(), 2u);
    EXPECT_EQ(CommandsOf(TMirevoObjectFadeColorRGBCommand::Class(), 0).size(), FadesBefore - 2);
}

// The drop position: with snapping on, snapped to the locator within 20
// pixels; on the grid while the grid is on.
TEST_F(MirevoDropFiles, DropPositionSnaps) {
    ASSERT_TRUE(OpenProject(1));
    TMirevoObjectSpurControl* T = Track(0);
    T->SetTrackSelected(true);
    TEditModeServices L = EditModeServices();
    L.SnapModeActive = [] { return true; };
    SetEditModeServices(L);
    const int64_t Locator = 123456789;
    Control->SetLocator(Locator);
    DragAndDrop(T, {Image(QStringLiteral("near.png"), Qt::red)}, T->PositionToPixel(Locator, false) + 12);
    ASSERT_EQ(Commands(0).size(), 1u);
    EXPECT_EQ(Commands(0)[0]->StartZeit(), Locator);

    TEditModeServices S = EditModeServices();
    S.GridActive = [] { return true; };
    SetEditModeServices(S);
    const int X = T->PositionToPixel(Commands(0)[0]->GetMaxPosition(), false) + 200;
    DragAndDrop(T, {Image(QStringLiteral("grid.png"), Qt::green)}, X);
    ASSERT_EQ(Commands(0).size(), 2u);
    const int64_t P = T->PixelToPosition(X, false);
    EXPECT_EQ(Commands(0)[1]->StartZeit(), GlobalMediaManager->GridPosition(P));
}

// An image over the modifier band: the drag makes a modifier command there
// that takes the image on the drop; a second image dropped on it replaces
// its image.
TEST_F(MirevoDropFiles, ImageOnTheModifierBand) {
    ASSERT_TRUE(OpenProject(1));
    TMirevoObjectSpurControl* T = Track(0);
    T->SetTrackSelected(true);
    const int Nr = TMirevoModifierLoadObjectCommand::Class().SubTrackNr();
    T->SetSubTrackVisible(Nr, true);
    Control->UpdateTracks();
    const int Y = (T->SubTrackY(Nr) + T->SubTrackBottom(Nr)) / 2;
    ASSERT_GT(T->SubTrackBottom(Nr), T->SubTrackY(Nr) + 2);
    const QString First = Image(QStringLiteral("mod1.png"), Qt::red);
    T->FDropFiles = {First};
    ASSERT_TRUE(T->GuardedDragOver(QPoint(100, Y), TCustomSpurControl::tdsDragEnter));
    EXPECT_TRUE(T->TheHint.startsWith(QStringLiteral("Create "))) << T->TheHint.toStdString();
    EXPECT_NE(dynamic_cast<TMirevoModifierLoadObjectCommand*>(Control->DragDrop_Insert_Command()), nullptr);
    T->GuardedDragDrop(QPoint(100, Y));
    ExpectDragFinished();
    std::vector<TCustomCommand*> M = CommandsOf(TMirevoModifierLoadObjectCommand::Class(), 0);
    ASSERT_EQ(M.size(), 1u);
    auto* Mod = static_cast<TMirevoModifierLoadObjectCommand*>(M[0]);
    EXPECT_EQ(Mod->ModifierImageFile(), First);
    EXPECT_EQ(Mod->Dauer(), TMirevoObjectSpurControl::DroppedCommandLength());
    EXPECT_TRUE(Commands(0).empty());

    const QString Second = Image(QStringLiteral("mod2.png"), Qt::green);
    const int Over = T->PositionToPixel(Mod->StartZeit(), false) + 10;
    T->FDropFiles = {Second};
    ASSERT_TRUE(T->GuardedDragOver(QPoint(Over, Y), TCustomSpurControl::tdsDragEnter));
    EXPECT_TRUE(T->TheHint.startsWith(QStringLiteral("Change image of "))) << T->TheHint.toStdString();
    EXPECT_EQ(Control->DragDrop_Insert_Command(), nullptr);
    T->GuardedDragDrop(QPoint(Over, Y));
    ExpectDragFinished();
    ASSERT_EQ(CommandsOf(TMirevoModifierLoadObjectCommand::Class(), 0).size(), 1u);
    EXPECT_EQ(Mod->ModifierImageFile(), Second);
    ASSERT_TRUE(Undo()->Undo(1));
    M = CommandsOf(TMirevoModifierLoadObjectCommand::Class(), 0);
    ASSERT_EQ(M.size(), 1u);
    EXPECT_EQ(static_cast<TMirevoModifierLoadObjectCommand*>(M[0])->ModifierImageFile(), First);
}

// A file dropped on a command's drop mark goes where the user picks in the
// popup: here the first mask's image. The drag marks the command as the drop
// target; a command narrower than two marks has none.
TEST_F(MirevoDropFiles, DropOntoTheMarkChoosesTheLevel) {
    ASSERT_TRUE(OpenProject(1));
    TMirevoObjectSpurControl* T = Track(0);
    T->SetTrackSelected(true);
    const QString First = Image(QStringLiteral("first.png"), Qt::red);
    DragAndDrop(T, {First}, 100);
    ASSERT_EQ(Commands(0).size(), 1u);
    TMirevoObjectLoadObjectCommand* C = Commands(0)[0];
    const QRect Mark = C->Rect_DropTarget(T);
    ASSERT_FALSE(Mark.isEmpty());
    EXPECT_EQ(Mark.right(), T->PositionToPixel(C->GetMaxPosition(), false));

    const QString Mask = Image(QStringLiteral("mask.png"), Qt::green);
    const std::vector<std::pair<int, QString>> Items = TMirevoObjectLoadObjectCommand::FileDroppingItems(*C, Mask);
    ASSERT_EQ(Items.size(), 7u);
    EXPECT_EQ(Items[0].second, QStringLiteral("Replace image first.png"));
    EXPECT_EQ(Items[3].second, QStringLiteral(" -   ...mask1 alpha-image "));
    EXPECT_EQ(Items[6].first, 7);

    T->FDropFiles = {Mask};
    ASSERT_TRUE(T->GuardedDragOver(Mark.center() - QPoint(40, 0), TCustomSpurControl::tdsDragEnter));
    ASSERT_TRUE(T->GuardedDragOver(Mark.center(), TCustomSpurControl::tdsDragMove));
    EXPECT_TRUE(T->TheHint.startsWith(QStringLiteral("Change mask of "))) << T->TheHint.toStdString();
    ASSERT_NE(C->CommandInProgressObject(), nullptr);
    EXPECT_EQ(C->CommandInProgressObject()->Action, cipaIsDropTarget);
    // The user picks "Replace mask1" in the popup.
    QString Picked;
    QTimer Picker;
    Picker.setInterval(20);
    QObject::connect(&Picker, &QTimer::timeout, [&] {
        auto* Menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QAction* Item = Menu ? Menu->findChild<QAction*>(QStringLiteral("PopupMenu_FileDropping_MenuItem3")) : nullptr;
        if (!Item) return;
        Picker.stop();
        Picked = Item->text();
        Menu->setActiveAction(Item);
        QTest::keyClick(Menu, Qt::Key_Return);
    });
    Picker.start();
    T->GuardedDragDrop(Mark.center());
    Picker.stop();
    ExpectDragFinished();
    EXPECT_EQ(Picked, QStringLiteral("Replace mask1 "));
    EXPECT_EQ(C->GetImageFile(0), First);
    EXPECT_EQ(C->GetImageFile(1), Mask);
    EXPECT_EQ(C->CommandInProgressObject(), nullptr);
    ASSERT_TRUE(Undo()->Undo(1));
    ASSERT_EQ(Commands(0).size(), 1u);
    EXPECT_EQ(Commands(0)[0]->GetImageFile(1), QString());

    // An hour across the view: the command is a few pixels wide.
    Control->MehrSpurProjektPtr()->SetProjektLength(36000000000LL);
    Control->SetPositionBereich(0, 36000000000LL);
    EXPECT_TRUE(Commands(0)[0]->Rect_DropTarget(T).isEmpty());
}

// A clip with video and audio dropped on a command: it streams both; dropped
// again after the user switched its audio off, the audio stays off. An image
// dropped on it then ends the streaming.
TEST_F(MirevoDropFiles, ADroppedClipKeepsTheUsersStreamChoice) {
    const QString Clip = DataRoot.filePath(QStringLiteral("av.webm"));
    {
        zeltest::SpawnedProcess Encoder;
        Encoder.start(QStringLiteral("gst-launch-1.0"),
                      {QStringLiteral("-q"),
                       QStringLiteral("videotestsrc"),
                       QStringLiteral("num-buffers=25"),
                       QStringLiteral("!"),
                       QStringLiteral("video/x-raw,width=160,height=120,framerate=25/1"),
                       QStringLiteral("!"),
                       QStringLiteral("vp8enc"),
                       QStringLiteral("!"),
                       QStringLiteral("webmmux"),
                       QStringLiteral("name=mux"),
                       QStringLiteral("!"),
                       QStringLiteral("filesink"),
                       QStringLiteral("location=") + Clip,
                       QStringLiteral("audiotestsrc"),
                       QStringLiteral("num-buffers=40"),
                       QStringLiteral("!"),
                       QStringLiteral("audio/x-raw,channels=2"),
                       QStringLiteral("!"),
                       QStringLiteral("vorbisenc"),
                       QStringLiteral("!"),
                       QStringLiteral("mux.")});
        ASSERT_TRUE(Encoder.waitForFinished(60000));
        ASSERT_TRUE(QFile::exists(Clip));
    }
    ASSERT_TRUE(OpenProject(1));
    TMirevoObjectSpurControl* T = Track(0);
    T->SetTrackSelected(true);
    DragAndDrop(T, {Clip}, 100);
    ASSERT_EQ(Commands(0).size(), 1u);
    TMirevoObjectLoadObjectCommand* C = Commands(0)[0];
    EXPECT_TRUE(C->StreamVideo());
    EXPECT_TRUE(C->StreamAudio());
    EXPECT_TRUE(C->GetVideoPlayback(0));
    C->SetStreamAudio(false);
    const int Over = T->PositionToPixel(C->StartZeit(), false) + 10;
    DragAndDrop(T, {Clip}, Over);
    ASSERT_EQ(Commands(0).size(), 1u);
    EXPECT_TRUE(C->StreamVideo());
    EXPECT_FALSE(C->StreamAudio());
    DragAndDrop(T, {Image(QStringLiteral("still.png"), Qt::red)}, Over);
    EXPECT_FALSE(C->StreamVideo());
    EXPECT_FALSE(C->GetVideoPlayback(0));
    EXPECT_TRUE(C->StreamingMediaDataObject()->SourceName().isEmpty());
}

// Videos dropped with other files last as long as the video (at most the
// settings' maximum, never less than the default length); a video dropped
// alone keeps the default length.
TEST_F(MirevoDropFiles, DroppedVideosFitTheirLength) {
    const auto Encode = [this](const QString& Name, int Frames) {
        const QString Path = DataRoot.filePath(Name);
        zeltest::SpawnedProcess Encoder;
        Encoder.start(
            QStringLiteral("gst-launch-1.0"),
            {QStringLiteral("-q"), QStringLiteral("videotestsrc"), QStringLiteral("num-buffers=%1").arg(Frames),
             QStringLiteral("!"), QStringLiteral("video/x-raw,width=64,height=48,framerate=10/1"), QStringLiteral("!"),
             QStringLiteral("vp8enc"), QStringLiteral("deadline=1"), QStringLiteral("!"), QStringLiteral("webmmux"),
             QStringLiteral("!"), QStringLiteral("filesink"), QStringLiteral("location=") + Path});
        EXPECT_TRUE(Encoder.waitForFinished(60000));
        EXPECT_TRUE(QFile::exists(Path)) << Name.toStdString();
        return Path;
    };
    const QString Long = Encode(QStringLiteral("long.webm"), 80);    // 8 s
    const QString Short = Encode(QStringLiteral("short.webm"), 10);  // 1 s
    const int64_t L0 = (2 * 1000 + 3000) * cDropTestMS;
    const int64_t Second = 1000 * cDropTestMS;
    struct TCase {
        QStringList Files;
        int64_t MaxMS;
        int64_t Length;  // of the first command
    };
    const TCase Cases[] = {
        {{Long, Short}, 60000, 8 * Second},  // the video's length
        {{Long, Short}, 6000, 6 * Second},   // the settings' maximum
        {{Short, Long}, 60000, L0},          // never below the default
        {{Long}, 60000, L0},                 // alone: the default
    };
    int Nr = 0;
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Nr);
        ASSERT_TRUE(OpenProject(1, QStringLiteral("fit%1").arg(Nr++)));
        GlobalMediaManager->GlobalSettings.ACC_FitCommandLengthToVideo = true;
        GlobalMediaManager->GlobalSettings.ACC_FitCommandLengthToVideo_MaxLength = Case.MaxMS;
        Track(0)->SetTrackSelected(true);
        DragAndDrop(Track(0), Case.Files, 100);
        const std::vector<TMirevoObjectLoadObjectCommand*> C = Commands(0);
        ASSERT_EQ(C.size(), size_t(Case.Files.size()));
        EXPECT_TRUE(C[0]->StreamVideo());
        EXPECT_NEAR(double(C[0]->Dauer()), double(Case.Length), double(Second) / 5);
        Window->Project_Close();
    }
}

// A slide show running past the view scrolls it along: the last command
// is in view after the drop.
TEST_F(MirevoDropFiles, ALongSlideShowScrollsTheView) {
    ASSERT_TRUE(OpenProject(1));
    TMirevoObjectSpurControl* T = Track(0);
    T->SetTrackSelected(true);
    Control->SetPositionBereich(0, 100000000);  // 10 s
    DragAndDrop(T, ThreeImages(), 100);
    const std::vector<TMirevoObjectLoadObjectCommand*> C = Commands(0);
    ASSERT_EQ(C.size(), 3u);
    EXPECT_GT(Control->Position(), 0);
    EXPECT_GE(C[2]->StartZeit(), Control->Position());
    EXPECT_LE(C[2]->StartZeit(), Control->Position() + Control->Bereich());
}

}  // namespace
