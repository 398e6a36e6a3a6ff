// Dropping files onto a track: a dragged macro is inserted as commands that
// follow the pointer and are kept by the drop; project files are accepted;
// a locked project takes no macro; a drop that cannot get the playback
// section keeps what the drag inserted.

#include "TimelineFixture.h"

#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "project/CommandList_Manager.h"
#include "project/Undo_Manager.h"
#include "services/CommandEditorServices.h"
#include "services/MainWindowServices.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFile>
#include <QMimeData>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Sends Qt drag events straight to one track and checks which commands exist afterwards and which
// drag state is left. SetUp saves a macro of two commands to a file and then deletes them, so a
// command found later was inserted by a drag. Enter inserts, Move shifts, and Drop or a leave ends
// the drag. That state is spread over two objects: the control keeps the dragged file name and the
// command manager keeps the processing flag, so the tests look at both. Some tests also hold the
// playback section in a second thread, to see what happens when the track cannot get it.
class TrackDrop : public ::testing::Test {
protected:
    void SetUp() override {
        ApplicationFormClosed.store(false);
        Timeline = std::make_unique<tltest::TTimeline>(800, 300);
        Timeline->AddTracks(2);
        // Positions run at 10000000 units to the second, so the arguments are 100 s, 0 and 10 s.
        Timeline->SetView(100 * 10000000LL, 0, 10 * 10000000LL);
        Timeline->Host.show();
        Target = Timeline->Control->GetTrackPanel(1)->SpurControl();
        ASSERT_NE(Target, nullptr);
        // The macro's commands are created at address 0, so a 5 on an inserted command can only
        // come from the track under the pointer.
        Target->SetAddress(5);
        // a macro of two commands, 1 s apart
        Timeline->AddCommands({{0, 0, 5000000}, {0, 10000000, 5000000}});
        TCommandListmanager* m = Manager();
        // Both commands have to be selected at the same time for the macro to contain two.
        m->MultiSelect = true;
        for (TCustomCommand* c = m->BaseUniqueCommand(); c; c = c->NextUniqueCommandPtr()) m->Select(c);
        m->UpdateLists(false, true);
        ASSERT_EQ(m->SelectedCommandsCount(), 2);
        Macro = Dir.filePath(QStringLiteral("two.ZEL_Macro"));
        ASSERT_TRUE(Timeline->Projekt->SaveMacro(Macro));
        {
            TCommandAccess access(m, true);
            std::vector<TCustomCommand*> all;
            // The commands are collected first and deleted in a second loop, because stepping on
            // from a deleted command would read its link after it is gone.
            for (TCustomCommand* c = m->BaseUniqueCommand(); c; c = c->NextUniqueCommandPtr()) all.push_back(c);
            // The selection is dropped while the commands it refers to still exist.
            m->UnSelectAll(nullptr);
            for (TCustomCommand* c : all) c->DeleteCommand();
            m->UpdateLists(true, false);
        }
        ASSERT_EQ(CommandCount(), 0);
    }

    // Target points into the timeline and must not be used after this.
    void TearDown() override { Timeline.reset(); }

    TCommandListmanager* Manager() { return Timeline->Projekt->CommandListManager(); }
    int CommandCount() {
        int n = 0;
        for (TCustomCommand* c = Manager()->BaseUniqueCommand(); c; c = c->NextUniqueCommandPtr()) ++n;
        return n;
    }
    std::vector<std::pair<int64_t, int>> Commands() {
        std::vector<std::pair<int64_t, int>> list;
        for (TCustomCommand* c = Manager()->BaseUniqueCommand(); c; c = c->NextUniqueCommandPtr())
            list.emplace_back(c->StartZeit(), c->Address());
        // Sorting by start and then address makes two snapshots comparable with ==, whatever order
        // the manager lists the commands in.
        std::sort(list.begin(), list.end());
        return list;
    }
    std::unique_ptr<QMimeData> Files(const QStringList& Names) {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        // The order of Names is kept in the URL list, which matters when a project file and a
        // macro are dragged together.
        for (const QString& n : Names) urls.append(QUrl::fromLocalFile(n));
        data->setUrls(urls);
        return data;
    }
    bool Enter(const QMimeData* Data, QPoint Pos) {
        // The event only points to Data, so the caller keeps the mime data alive for the whole
        // drag.
        QDragEnterEvent e(Pos, Qt::CopyAction | Qt::LinkAction, Data, Qt::LeftButton, Qt::NoModifier);
        // sendEvent returns after the handler has run, so the accepted flag is final when it is
        // read.
        QApplication::sendEvent(Target, &e);
        return e.isAccepted();
    }
    bool Move(const QMimeData* Data, QPoint Pos) {
        QDragMoveEvent e(Pos, Qt::CopyAction | Qt::LinkAction, Data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Target, &e);
        return e.isAccepted();
    }
    // Gives no result: the tests judge a drop by the commands and the drag state it leaves.
    void Drop(const QMimeData* Data, QPoint Pos) {
        QDropEvent e(Pos, Qt::CopyAction | Qt::LinkAction, Data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Target, &e);
    }

    zeltest::LogCapture Log;
    QTemporaryDir Dir;
    std::unique_ptr<tltest::TTimeline> Timeline;
    TCustomSpurControl* Target = nullptr;
    QString Macro;
};

TEST_F(TrackDrop, MacroFollowsThePointerAndIsKeptByTheDrop) {
    const auto data = Files({Macro});
    // The x of position 2 s, so that moving on to 3 s below is a step of exactly one second on
    // screen.
    const int x = Target->PositionToPixel(int64_t(20000000), false);
    ASSERT_TRUE(Enter(data.get(), QPoint(x, 5)));
    EXPECT_EQ(Timeline->Control->Actual_DragDropFileName(), Macro);
    EXPECT_TRUE(Manager()->DragDropProcessing());
    auto inserted = Commands();
    ASSERT_EQ(inserted.size(), 2u);
    EXPECT_EQ(inserted[0].second, 5);
    // The distance of 1 s from the macro survives the insertion, although the start now depends on
    // the pointer.
    EXPECT_EQ(inserted[1].first - inserted[0].first, 10000000);
    const int64_t firstStart = inserted[0].first;

    // the commands follow the pointer
    const int step = Target->PositionToPixel(int64_t(30000000), false) - x;
    EXPECT_TRUE(Move(data.get(), QPoint(x + step, 5)));
    auto moved = Commands();
    ASSERT_EQ(moved.size(), 2u);
    // Only the direction is checked here, as one pixel spans many position units; the distance
    // between the commands must stay exact.
    EXPECT_GT(moved[0].first, firstStart);
    EXPECT_EQ(moved[1].first - moved[0].first, 10000000);

    TUndo_Manager* undo = Timeline->Projekt->UndoManager();
    // Counted after the drag has already inserted and moved, so a higher count below is due to the
    // drop. Without an undo manager both checks are left out.
    const int steps = undo ? undo->UndoCount() : 0;
    Drop(data.get(), QPoint(x + step, 5));
    // The drop lands where the last move was, so the commands have to be the same two: neither
    // shifted nor inserted a second time.
    EXPECT_EQ(Commands(), moved);
    EXPECT_TRUE(Timeline->Control->Actual_DragDropFileName().isEmpty());
    EXPECT_FALSE(Manager()->DragDropProcessing());
    if (undo) EXPECT_GT(undo->UndoCount(), steps);
}

TEST_F(TrackDrop, LeavingTheTracksRemovesTheInsertedCommands) {
    const auto data = Files({Macro});
    ASSERT_TRUE(Enter(data.get(), QPoint(300, 5)));
    ASSERT_EQ(CommandCount(), 2);
    // The leave is passed directly to the handler, with a point of (-1, -1), instead of as a Qt
    // event.
    Target->GuardedDragOver(QPoint(0, 0), TCustomSpurControl::tdsDragLeave, QPoint(-1, -1));
    EXPECT_EQ(CommandCount(), 0);
    EXPECT_FALSE(Manager()->DragDropProcessing());
    EXPECT_TRUE(Timeline->Control->Actual_DragDropFileName().isEmpty());
}

TEST_F(TrackDrop, ProjectFilesAndTheLockedMode) {
    const QString project = Dir.filePath(QStringLiteral("show.ZEL_Project_mirevo_zuzezuvo"));
    // a project file before a macro: accepted, nothing inserted
    auto data = Files({project, Macro});
    EXPECT_TRUE(Enter(data.get(), QPoint(300, 5)));
    EXPECT_EQ(CommandCount(), 0);
    Drop(data.get(), QPoint(300, 5));
    EXPECT_EQ(CommandCount(), 0);

    // locked: a macro is refused with the hint, a project file still taken;
    // the hint line says why, once as the drag enters the track
    Timeline->Control->SetSpurBearbeitungsModus_Locked();
    data = Files({Macro});
    zeltest::LogCapture log;
    EXPECT_FALSE(Enter(data.get(), QPoint(300, 5)));
    EXPECT_EQ(CommandCount(), 0);
    EXPECT_EQ(Target->TheHint, QStringLiteral("Project locked!"));
    EXPECT_FALSE(Move(data.get(), QPoint(320, 5)));
    // The refused move above must not repeat the hint, so enter and move together log it once.
    EXPECT_EQ(log.CountContaining(TCustomSpurControl::EditingLockedHint), 1);
    for (const zeltest::LoggedLine& line : log.Lines())
        if (line.Text == TCustomSpurControl::EditingLockedHint) EXPECT_FALSE(line.AddToLog);
    // Ends the refused drag, so that the project file starts a new one.
    Target->GuardedDragOver(QPoint(0, 0), TCustomSpurControl::tdsDragLeave, QPoint(-1, -1));
    data = Files({project});
    EXPECT_TRUE(Enter(data.get(), QPoint(300, 5)));
}

TEST_F(TrackDrop, DropWithoutThePlaybackSectionKeepsTheInsertedCommands) {
    const auto data = Files({Macro});
    ASSERT_TRUE(Enter(data.get(), QPoint(300, 5)));
    ASSERT_EQ(CommandCount(), 2);
    // another thread holds the playback section
    std::mutex lock;
    std::condition_variable changed;
    // Both flags are read and written only under lock; the condition variable merely wakes the
    // waiting side to look again.
    bool held = false, release = false;
    std::thread holder([&] {
        const bool granted = TGlobalMediaManager::EnterCriticalSection_Playback(true, 1000);
        {
            std::lock_guard<std::mutex> g(lock);
            // Set even when the section was not granted, otherwise the test would wait forever;
            // the missing log text would then fail it.
            held = true;
        }
        changed.notify_all();
        std::unique_lock<std::mutex> g(lock);
        changed.wait(g, [&] { return release; });
        // Left only if it was entered, and by the thread that entered it.
        if (granted) TGlobalMediaManager::LeaveCriticalSection_Playback(true);
    });
    {
        std::unique_lock<std::mutex> g(lock);
        // The drop must not start before the holder has had its turn, or it could get the section
        // itself.
        changed.wait(g, [&] { return held; });
    }
    // The section stays held during the whole drop, so a wait of 50 ms gives the same refusal
    // sooner. exchange hands back the former value, which is restored right after because the
    // setting is shared.
    const int timeOut = TCustomSpurControl::DropPlaybackSectionTimeOutMS.exchange(50);
    Drop(data.get(), QPoint(300, 5));
    TCustomSpurControl::DropPlaybackSectionTimeOutMS.store(timeOut);
    {
        std::lock_guard<std::mutex> g(lock);
        release = true;
    }
    changed.notify_all();
    // Destroying a thread that was not joined ends the program, so the expectations come after the
    // join and no ASSERT stands between start and join.
    holder.join();

    EXPECT_TRUE(zeltest::LogCapture::Texts().join('\n').contains(QStringLiteral("Drop skipped: playback busy")));
    EXPECT_EQ(CommandCount(), 2);
    // The drag is over although the drop was skipped: the state is cleared and the two commands
    // are no longer tied to it.
    EXPECT_FALSE(Manager()->DragDropProcessing());
    EXPECT_TRUE(Timeline->Control->Actual_DragDropFileName().isEmpty());
    // a later drag that leaves the tracks does not take them away
    auto project = Files({Dir.filePath(QStringLiteral("show.ZEL_Project_mirevo_zuzezuvo"))});
    // Whether this enter is accepted does not matter; it only opens a new drag for the leave that
    // follows.
    Enter(project.get(), QPoint(300, 5));
    Target->GuardedDragOver(QPoint(0, 0), TCustomSpurControl::tdsDragLeave, QPoint(-1, -1));
    EXPECT_EQ(CommandCount(), 2);
}

TEST_F(TrackDrop, AnOpenCommandEditorRefusesEveryDrag) {
    bool editorOpen = true;
    TCommandEditorServices services = CommandEditorServices();
    // Reads editorOpen by reference, so the test can close the editor later without setting the
    // services again.
    services.IsCommandEditorOpen = [&] { return editorOpen; };
    SetCommandEditorServices(services);
    // Runs on an early return by ASSERT too, and before editorOpen goes out of scope, as it is
    // declared later.
    const auto restore = qScopeGuard([] { SetCommandEditorServices({}); });

    const auto data = Files({Macro});
    EXPECT_FALSE(Enter(data.get(), QPoint(300, 5)));
    EXPECT_FALSE(Move(data.get(), QPoint(320, 5)));
    Drop(data.get(), QPoint(320, 5));
    EXPECT_EQ(CommandCount(), 0);
    EXPECT_FALSE(Manager()->DragDropProcessing());
    EXPECT_TRUE(Timeline->Control->Actual_DragDropFileName().isEmpty());
    EXPECT_FALSE(Target->GuardedStartDrag());
    EXPECT_FALSE(Target->GuardedEndDrag());

    // once the editor is closed the same drag goes through
    editorOpen = false;
    ASSERT_TRUE(Enter(data.get(), QPoint(300, 5)));
    Drop(data.get(), QPoint(300, 5));
    EXPECT_EQ(CommandCount(), 2);
}

TEST_F(TrackDrop, StartAndEndOfADragTheTrackStarted) {
    // the end of a drag clears the manager's drag state, under the section
    const auto data = Files({Macro});
    ASSERT_TRUE(Enter(data.get(), QPoint(300, 5)));
    ASSERT_TRUE(Manager()->DragDropProcessing());
    // Starting leaves the processing flag on; only the end of the drag clears it.
    EXPECT_TRUE(Target->GuardedStartDrag());
    EXPECT_TRUE(Manager()->DragDropProcessing());
    EXPECT_TRUE(Target->GuardedEndDrag());
    EXPECT_FALSE(Manager()->DragDropProcessing());
    EXPECT_FALSE(Manager()->DragDropDropping());

    // with the playback section held elsewhere neither runs
    ASSERT_TRUE(Enter(data.get(), QPoint(300, 5)));
    // Both ASSERTs come before the thread exists, so an early return cannot leave it unjoined.
    ASSERT_TRUE(Manager()->DragDropProcessing());
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        const bool granted = TGlobalMediaManager::EnterCriticalSection_Playback(true, 1000);
        // Set whether or not the section was granted, so that the loop below ends in either case.
        held = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (granted) TGlobalMediaManager::LeaveCriticalSection_Playback(true);
    });
    while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int timeOut = TCustomSpurControl::DropPlaybackSectionTimeOutMS.exchange(30);
    EXPECT_FALSE(Target->GuardedStartDrag());
    EXPECT_FALSE(Target->GuardedEndDrag());
    TCustomSpurControl::DropPlaybackSectionTimeOutMS.store(timeOut);
    release = true;
    holder.join();
    // A refused end leaves the drag state as it was, unlike the skipped drop in the earlier test,
    // which clears it.
    EXPECT_TRUE(Manager()->DragDropProcessing());
}

TEST(TrackDropNames, LinksResolveAndTextLinesCount) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("clip.wav"));
    // Creates an empty file, so that the link has an existing target to resolve to.
    QFile(target).open(QIODevice::WriteOnly);
    const QString link = dir.filePath(QStringLiteral("link.wav"));
    ASSERT_TRUE(QFile::link(target, link));
    QMimeData urls;
    urls.setUrls({QUrl::fromLocalFile(link), QUrl(QStringLiteral("http://host/x.wav"))});
    // The link comes back as the path of clip.wav, and the http URL is left out because it names
    // no local file.
    EXPECT_EQ(TCustomSpurControl::DropFileNames(&urls), QStringList{target});
    QMimeData text;
    // Split at the line breaks this gives the macro, an empty line, " b.wav " and an empty rest;
    // empty lines are dropped and blanks trimmed, which leaves two names.
    text.setText(QStringLiteral("a.ZEL_Macro\n\n b.wav \n"));
    EXPECT_EQ(TCustomSpurControl::DropFileNames(&text),
              (QStringList{QStringLiteral("a.ZEL_Macro"), QStringLiteral("b.wav")}));
    EXPECT_TRUE(TCustomSpurControl::DropFileNames(nullptr).isEmpty());
}

}  // namespace
