/*
 * Starts a program or hands a document to the desktop's opener, then shapes the windows that
 * appear. With X support, the focused window is noted before the start, and a background thread
 * afterwards polls the window manager's client list for windows of the new process. It applies the
 * show mode to each new one and, where asked, returns the focus. Each watch has its own X
 * connection, shared with its thread, and a process-wide list of watches joins the threads at
 * exit.
 */
#include "platform/PlatformLaunch.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#ifdef ZEL_HAVE_XCB_RANDR
#include "platform/PlatformXcb.h"
#ifdef ZEL_HAVE_XCB_RES
#include <xcb/res.h>
#endif

#include <cstdlib>
#include <cstring>
#endif

namespace {

#ifdef ZEL_HAVE_XCB_RANDR
// One connection of a watch: the atoms of the window manager's hints and the
// requests a pager sends.
class TWindowHints {
public:
    TWindowHints() {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) return;
        FConnection = xcb_connect(nullptr, nullptr);
        // xcb_connect returns an object even when it fails, so FConnection is set here and the
        // destructor still has to release it.
        if (xcb_connection_has_error(FConnection)) return;
        FRoot = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;
        FClientList = Atom("_NET_CLIENT_LIST");
        FPid = Atom("_NET_WM_PID");
        FActive = Atom("_NET_ACTIVE_WINDOW");
        FState = Atom("_NET_WM_STATE");
        FMaxVert = Atom("_NET_WM_STATE_MAXIMIZED_VERT");
        FMaxHorz = Atom("_NET_WM_STATE_MAXIMIZED_HORZ");
        FChangeState = Atom("WM_CHANGE_STATE");
    }
    ~TWindowHints() {
        if (FConnection) xcb_disconnect(FConnection);
    }
    TWindowHints(const TWindowHints&) = delete;
    TWindowHints& operator=(const TWindowHints&) = delete;

    bool Usable() const { return FConnection && !xcb_connection_has_error(FConnection) && FClientList; }

    uint32_t ActiveWindow() {
        const std::vector<uint32_t> active = Cardinals(FRoot, FActive, XCB_ATOM_WINDOW);
        // 0 stands for no known active window, and Activate ignores it.
        return active.empty() ? 0u : active.front();
    }

    // The managed windows of process Pid: by the process the window names,
    // else by the process the X server knows as the window's client.
    std::vector<uint32_t> WindowsOf(int64_t Pid) {
        std::vector<uint32_t> windows;
        for (const uint32_t window : Cardinals(FRoot, FClientList, XCB_ATOM_WINDOW)) {
            const std::vector<uint32_t> pid = Cardinals(window, FPid, XCB_ATOM_CARDINAL);
            // The fallback yields 0 when the server gives no process, which matches no started
            // process.
            const int64_t owner = pid.empty() ? ClientProcess(window) : int64_t(pid.front());
            if (owner == Pid) windows.push_back(window);
        }
        return windows;
    }

    void Apply(uint32_t Window, TPlatformShowMode Mode) {
        switch (Mode) {
            case TPlatformShowMode::Hidden: {
                // Withdrawn, as a client withdraws its own window.
                xcb_unmap_window(FConnection, Window);
                // Unmapping alone tells the window manager nothing when the window is already
                // unmapped, for example while minimised. The ICCCM therefore asks for this
                // synthetic event to the root window as well.
                xcb_unmap_notify_event_t event{};
                event.response_type = XCB_UNMAP_NOTIFY;
                event.event = FRoot;
                event.window = Window;
                xcb_send_event(FConnection, 0, FRoot,
                               XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                               reinterpret_cast<const char*>(&event));
                break;
            }
            case TPlatformShowMode::MinimizedNoActivate:
                Message(Window, FChangeState, {3u /* IconicState */, 0, 0});
                break;
            case TPlatformShowMode::Maximized:
                // Both directions go in one message, so the window manager can maximise in a
                // single step. The final 2 names a pager as the source, as in Activate.
                Message(Window, FState, {1u /* add */, FMaxVert, FMaxHorz, 2u});
                Activate(Window);
                break;
            // The window stays as it was mapped; giving the focus back is left to Run.
            case TPlatformShowMode::NormalNoActivate:
                break;
        }
        xcb_flush(FConnection);
    }

    void Activate(uint32_t Window) {
        if (!Window) return;
        Message(Window, FActive, {2u /* from a pager */, 0u /* now */, 0u});
        xcb_flush(FConnection);
    }

private:
    int64_t ClientProcess(uint32_t Window) {
#ifdef ZEL_HAVE_XCB_RES
        xcb_res_client_id_spec_t spec{Window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        // A null error pointer makes xcb drop an error of this request, such as a window that has
        // gone meanwhile; the reply is then null and the process 0.
        xcb_res_query_client_ids_reply_t* reply =
            xcb_res_query_client_ids_reply(FConnection, xcb_res_query_client_ids(FConnection, 1, &spec), nullptr);
        int64_t pid = 0;
        if (reply) {
            for (xcb_res_client_id_value_iterator_t it = xcb_res_query_client_ids_ids_iterator(reply); it.rem;
                 xcb_res_client_id_value_next(&it))
                if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
                    xcb_res_client_id_value_value_length(it.data) >= 1)
                    pid = *xcb_res_client_id_value_value(it.data);
        }
        std::free(reply);
        return pid;
#else
        (void)Window;
        return 0;
#endif
    }

    xcb_atom_t Atom(const char* Name) { return PlatformXcbAtom(FConnection, Name); }

    std::vector<uint32_t> Cardinals(uint32_t Window, xcb_atom_t Name, xcb_atom_t Type) {
        return PlatformXcbValues(FConnection, Window, Name, Type);
    }

    // Data may hold at most five values, the size of data32; those not given stay 0 from the
    // initialisation. The event goes to the root window with the redirect mask, which is how it
    // reaches the window manager, while event.window names the window meant.
    void Message(uint32_t Window, xcb_atom_t Type, std::initializer_list<uint32_t> Data) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = Window;
        event.type = Type;
        int i = 0;
        for (const uint32_t value : Data) event.data.data32[i++] = value;
        xcb_send_event(FConnection, 0, FRoot, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    }

    xcb_connection_t* FConnection = nullptr;
    xcb_window_t FRoot = 0;
    xcb_atom_t FClientList = 0, FPid = 0, FActive = 0, FState = 0, FMaxVert = 0, FMaxHorz = 0, FChangeState = 0;
};

// The watches of started processes: each a thread of its own that ends after
// its time or when the program ends.
class TStartWatches {
public:
    ~TStartWatches() {
        // Set before the joins, so that each Run leaves its loop at the next check instead of
        // using up its time. The threads do not take FLock, so joining under it cannot deadlock.
        FStop = true;
        std::lock_guard lock(FLock);
        for (TWatch& watch : FWatches) watch.Thread.join();
    }

    // Returns at once; the work happens in the new thread. Mode and Focused are copied into it,
    // and its copy of Hints keeps the X connection open as long as it runs.
    void Watch(std::shared_ptr<TWindowHints> Hints, int64_t Pid, TPlatformShowMode Mode, uint32_t Focused) {
        std::lock_guard lock(FLock);
        // The threads of ended watches go first.
        for (auto it = FWatches.begin(); it != FWatches.end();) {
            // Done is set as the thread's last step, so this join hardly waits.
            if (it->Done->load()) {
                it->Thread.join();
                it = FWatches.erase(it);
            } else {
                ++it;
            }
        }
        // Shared between the thread and the list, so the flag stays in place when the vector moves
        // its elements.
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread thread([this, Hints, Pid, Mode, Focused, done] {
            Run(*Hints, Pid, Mode, Focused);
            done->store(true);
        });
        FWatches.push_back({std::move(thread), std::move(done)});
    }

private:
    // Applies the mode to each window of the process it maps in the first
    // ten seconds, until two seconds after its first one. Where the focus
    // stays, it is taken back while those seconds last whenever one of the
    // started windows has it: a window manager may hand a new window the
    // focus after the first request to give it back.
    void Run(TWindowHints& Hints, int64_t Pid, TPlatformShowMode Mode, uint32_t Focused) {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        auto end = start + std::chrono::seconds(10);
        std::set<uint32_t> seen;
        // Maximized activates its window itself, so there the focus is not taken back. Without a
        // previously focused window there is nothing to return to.
        const bool keepFocus = Mode != TPlatformShowMode::Maximized && Focused;
        while (!FStop && Clock::now() < end) {
            for (const uint32_t window : Hints.WindowsOf(Pid)) {
                // Each window is treated once, so what the user does to it later is not undone at
                // the next poll.
                if (!seen.insert(window).second) continue;
                // The first window can shorten the time but not extend it: seen at 3 s, the watch
                // ends at 5 s; seen at 9 s, it still ends at 10 s.
                if (seen.size() == 1) end = std::min(end, Clock::now() + std::chrono::seconds(2));
                Hints.Apply(window, Mode);
                if (keepFocus) Hints.Activate(Focused);
            }
            // Steps in just when a started window is the active one, so a switch by the user to
            // some other window is respected.
            if (keepFocus && !seen.empty() && seen.count(Hints.ActiveWindow())) Hints.Activate(Focused);
            // Sets the polling pace and bounds how long a stop request goes unnoticed.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    }

    struct TWatch {
        std::thread Thread;
        std::shared_ptr<std::atomic<bool>> Done;
    };
    std::atomic<bool> FStop{false};
    std::mutex FLock;
    std::vector<TWatch> FWatches;
};

// Created at the first watch and destroyed at program exit, where its destructor stops and joins
// the threads.
TStartWatches& StartWatches() {
    static TStartWatches watches;
    return watches;
}
#endif

}  // namespace

// Empty when xdg-open is not found on the search path.
QString PlatformDocumentOpener() { return QStandardPaths::findExecutable(QStringLiteral("xdg-open")); }

TPlatformStartResult PlatformStartProgram(const QString& Program, const QStringList& Arguments,
                                          TPlatformShowMode Mode) {
    TPlatformStartResult result;
    const QFileInfo file(Program);
    if (!file.exists()) {
        result.Error = QStringLiteral("the file was not found");
        return result;
    }
#ifdef ZEL_HAVE_XCB_RANDR
    auto hints = std::make_shared<TWindowHints>();
    // Read before the start, since afterwards a new window might already have the focus. 0 means
    // that there is none to give back.
    const uint32_t focused = hints->Usable() ? hints->ActiveWindow() : 0u;
#endif
    qint64 pid = 0;
    // Folders exist too but are not files, so they go to the opener like documents.
    if (file.isFile() && file.isExecutable()) {
        result.Started = QProcess::startDetached(file.absoluteFilePath(), Arguments, QString(), &pid);
        if (!result.Started) result.Error = QStringLiteral("the program did not start");
    } else {
        result.Document = true;
        const QString opener = PlatformDocumentOpener();
        if (opener.isEmpty()) {
            result.Error = QStringLiteral("no opener of documents (xdg-open) is installed");
            return result;
        }
        // An absolute path never reads as one of the opener's options.
        result.Started = QProcess::startDetached(opener, {file.absoluteFilePath()}, QString(), &pid);
        if (!result.Started) result.Error = QStringLiteral("the desktop's opener did not start");
    }
    // For a document this is the process of the opener. It stays 0 when nothing was started.
    result.ProcessId = pid;
#ifdef ZEL_HAVE_XCB_RANDR
    // The hints move on to the watch, so the connection opened before the start serves it too.
    if (result.Started && hints->Usable()) StartWatches().Watch(std::move(hints), pid, Mode, focused);
#else
    (void)Mode;
#endif
    return result;
}
