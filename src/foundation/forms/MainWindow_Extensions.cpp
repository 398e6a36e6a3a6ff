/*
 * Keeps a list of named install functions, runs them to collect descriptions of actions, windows,
 * track classes and command editors, and turns those descriptions into Qt objects on demand.
 * Registering alone installs nothing: the descriptions appear when InstallMainWindowExtensions
 * runs, so it must come before actions are created or polled and before windows are shown. Three
 * static lists hold the state: registrations, installed descriptions and the windows made so far.
 * Windows are made at their first showing, are owned here, and are matched to their description by
 * name. A generation counter tells callers that the set of windows has changed.
 */
#include "foundation/forms/MainWindow_Extensions.h"

#include "foundation/Global_Log.h"

#include <QAction>
#include <QSet>
#include <QWidget>

#include <memory>
#include <utility>

namespace {

// Keeps the install function itself, not its result, so that an installation can be repeated.
struct TRegisteredExtension {
    QString Name;
    TMainWindowExtensionInstall Install;
};

// Owns the widget: removing a slot deletes its window unless the pointer was moved out first.
struct TExtensionWindowSlot {
    QString Name;
    std::unique_ptr<QWidget> Window;
};

// A static inside the function is built at the first call, so registering also works from static
// initializers that run before this file's own.
std::vector<TRegisteredExtension>& registeredExtensions() {
    static std::vector<TRegisteredExtension> list;
    return list;
}

// Refilled in place, so references and pointers to its entries hold only until the next
// installation or unregistration.
std::vector<TMainWindowExtension>& installedExtensions() {
    static std::vector<TMainWindowExtension> list;
    return list;
}

// The windows made so far, in the order they were made.
std::vector<TExtensionWindowSlot>& extensionWindowSlots() {
    static std::vector<TExtensionWindowSlot> list;
    return list;
}

void logExtensionProblem(const QString& Text) {
    GlobalApplicationHintText(QStringLiteral("Main window extension: ") + Text, true);
}

// Keeps the entries of List whose name (by Key) is not empty and not taken
// yet; the others are logged and left out.
template <typename T, typename K>
void dropDoubledEntries(std::vector<T>& List, QSet<QString>& Taken, K Key, const QString& Extension, const char* Kind) {
    // Taken is carried from one extension to the next, so the earlier registration wins. If two
    // extensions both describe an action "Export", the first keeps it and the second loses just
    // that entry.
    std::vector<T> kept;
    for (T& entry : List) {
        const QString name = Key(entry);
        if (name.isEmpty() || Taken.contains(name)) {
            logExtensionProblem(QStringLiteral("%1 left out, its %2 name \"%3\" is empty or taken")
                                    .arg(Extension, QLatin1String(Kind), name));
            continue;
        }
        // The name is a copy, so it stays valid when the entry is moved away on the next line.
        Taken.insert(name);
        kept.push_back(std::move(entry));
    }
    List = std::move(kept);
}

const TMainWindowExtensionWindow* findExtensionWindow(const QString& Name) {
    for (const TMainWindowExtension& extension : installedExtensions())
        for (const TMainWindowExtensionWindow& window : extension.Windows)
            if (window.Name == Name) return &window;
    return nullptr;
}

const TMainWindowExtensionAction* findExtensionAction(const QString& ObjectName) {
    for (const TMainWindowExtension& extension : installedExtensions())
        for (const TMainWindowExtensionAction& action : extension.Actions)
            if (action.ObjectName == ObjectName) return &action;
    return nullptr;
}

}  // namespace

// A known name gets the new function but keeps its place, and with it its precedence when names
// collide. The installed descriptions stay as they are until the next installation.
void RegisterMainWindowExtension(const QString& Name, TMainWindowExtensionInstall Install) {
    for (TRegisteredExtension& entry : registeredExtensions())
        if (entry.Name == Name) {
            entry.Install = std::move(Install);
            return;
        }
    registeredExtensions().push_back({Name, std::move(Install)});
}

// The windows go while their descriptions still exist; once those are erased, the names needed to
// find the windows would be lost. Actions already created are not deleted here.
void UnregisterMainWindowExtension(const QString& Name) {
    auto& list = registeredExtensions();
    std::erase_if(list, [&Name](const TRegisteredExtension& E) { return E.Name == Name; });
    auto& installed = installedExtensions();
    for (const TMainWindowExtension& extension : installed)
        if (extension.Name == Name)
            for (const TMainWindowExtensionWindow& window : extension.Windows)
                FreeMainWindowExtensionWindow(window.Name);
    std::erase_if(installed, [&Name](const TMainWindowExtension& E) { return E.Name == Name; });
}

const std::vector<TMainWindowExtension>& InstallMainWindowExtensions() {
    // Windows of an earlier installation belong to descriptions that go now.
    FreeMainWindowExtensionWindows();
    auto& installed = installedExtensions();
    installed.clear();
    QSet<QString> actionNames, windowNames, editorNames;
    // An install function must not register or unregister extensions, because this loop is walking
    // that list.
    for (const TRegisteredExtension& entry : registeredExtensions()) {
        TMainWindowExtension extension;
        extension.Name = entry.Name;
        if (!entry.Install) continue;
        // A std::exception costs just this extension: its half-filled description is dropped and
        // the loop goes on.
        try {
            entry.Install(extension);
        } catch (const std::exception& e) {
            logExtensionProblem(entry.Name + QStringLiteral(" not installed: ") + QString::fromLocal8Bit(e.what()));
            continue;
        }
        // Set again because the install function may have changed it, and unregistering finds the
        // description by the registered name.
        extension.Name = entry.Name;
        // Each kind has its own set of names, so an action and a window may share one. Track
        // classes are not checked for doubles.
        dropDoubledEntries(
            extension.Actions, actionNames, [](const TMainWindowExtensionAction& A) { return A.ObjectName; },
            entry.Name, "action");
        dropDoubledEntries(
            extension.Windows, windowNames, [](const TMainWindowExtensionWindow& W) { return W.Name; }, entry.Name,
            "window");
        dropDoubledEntries(
            extension.CommandEditors, editorNames,
            [](const TMainWindowExtensionCommandEditor& E) { return E.EditorName; }, entry.Name, "editor");
        installed.push_back(std::move(extension));
    }
    return installed;
}

const std::vector<TMainWindowExtension>& InstalledMainWindowExtensions() { return installedExtensions(); }

// The actions become children of Owner, which deletes them; the returned pointers are borrowed.
std::vector<QAction*> CreateMainWindowExtensionActions(QObject* Owner) {
    std::vector<QAction*> actions;
    for (const TMainWindowExtension& extension : installedExtensions()) {
        for (const TMainWindowExtensionAction& description : extension.Actions) {
            auto* action = new QAction(description.Caption, Owner);
            action->setObjectName(description.ObjectName);
            if (!description.Hint.isEmpty()) action->setToolTip(description.Hint);
            if (!description.Shortcut.isEmpty()) action->setShortcut(description.Shortcut);
            action->setCheckable(description.Checkable);
            // The handler is copied into the connection, so the action does not depend on the
            // description list, which a later installation clears.
            if (description.Triggered)
                QObject::connect(action, &QAction::triggered, action, [handler = description.Triggered] { handler(); });
            actions.push_back(action);
        }
        for (const TMainWindowExtensionWindow& window : extension.Windows) {
            // A window without a caption gets no action but can still be shown by name.
            if (window.Caption.isEmpty()) continue;
            auto* action = new QAction(window.Caption, Owner);
            action->setObjectName(window.ActionName);
            // Captures the name, not the description: the lookup happens at each trigger, and
            // after an unregistration it finds nothing and does nothing.
            QObject::connect(action, &QAction::triggered, action,
                             [name = window.Name] { ShowMainWindowExtensionWindow(name); });
            actions.push_back(action);
        }
    }
    return actions;
}

namespace {

// A missing callback leaves that state untouched. setChecked emits toggled but not triggered, so
// polling does not run the action's handler.
void pollExtensionAction(QAction* Action, const TMainWindowExtensionAction& Description) {
    if (Description.Enabled) {
        const bool enabled = Description.Enabled();
        if (Action->isEnabled() != enabled) Action->setEnabled(enabled);
    }
    if (Description.Checked && Action->isCheckable()) {
        const bool checked = Description.Checked();
        if (Action->isChecked() != checked) Action->setChecked(checked);
    }
}

}  // namespace

void PollMainWindowExtensionActions(QObject* Root) {
    if (!Root || installedExtensions().empty()) return;
    // Searches all levels below Root and matches by object name; actions that open windows are not
    // among the descriptions searched and are passed over.
    for (QAction* action : Root->findChildren<QAction*>()) {
        const QString name = action->objectName();
        if (name.isEmpty()) continue;
        if (const TMainWindowExtensionAction* description = findExtensionAction(name))
            pollExtensionAction(action, *description);
    }
}

void PollMainWindowExtensionActions(const QHash<QString, QAction*>& Actions) {
    // An action missing from the hash yields null and is skipped.
    for (const TMainWindowExtension& extension : installedExtensions())
        for (const TMainWindowExtensionAction& description : extension.Actions)
            if (QAction* action = Actions.value(description.ObjectName)) pollExtensionAction(action, description);
}

std::vector<TMainWindowExtensionTrackClass> MainWindowExtensionTrackClasses() {
    std::vector<TMainWindowExtensionTrackClass> classes;
    for (const TMainWindowExtension& extension : installedExtensions())
        for (const TMainWindowExtensionTrackClass& trackClass : extension.TrackClasses)
            if (!trackClass.ClassName.isEmpty()) classes.push_back(trackClass);
    return classes;
}

// True means that an editor was found and run, not that it changed the command. An editor without
// an Execute function counts as not found.
bool ExecuteMainWindowExtensionCommandEditor(const QString& EditorName, TCustomCommand* Command) {
    for (const TMainWindowExtension& extension : installedExtensions())
        for (const TMainWindowExtensionCommandEditor& editor : extension.CommandEditors)
            if (editor.EditorName == EditorName && editor.Execute) {
                editor.Execute(Command);
                return true;
            }
    return false;
}

namespace {
// Rises when a window is made or removed, not when an existing one is shown again: make, show
// again, free gives 1, 1, 2.
uint64_t g_extensionWindowsGeneration = 0;
}  // namespace

uint64_t MainWindowExtensionWindowsGeneration() { return g_extensionWindowsGeneration; }

// A pure lookup: null for a window not made yet. The pointer stays owned by the slot.
QWidget* MainWindowExtensionWindow(const QString& Name) {
    for (const TExtensionWindowSlot& slot : extensionWindowSlots())
        if (slot.Name == Name) return slot.Window.get();
    return nullptr;
}

// Null when the name is unknown, has no Create function, or Create returns null; nothing is stored
// then, so the next call tries again.
QWidget* ShowMainWindowExtensionWindow(const QString& Name) {
    QWidget* window = MainWindowExtensionWindow(Name);
    if (!window) {
        const TMainWindowExtensionWindow* description = findExtensionWindow(Name);
        if (!description || !description->Create) return nullptr;
        std::unique_ptr<QWidget> made(description->Create());
        if (!made) return nullptr;
        if (made->objectName().isEmpty()) made->setObjectName(Name);
        // Taken before the move below empties the unique_ptr; the widget itself stays where it is.
        window = made.get();
        extensionWindowSlots().push_back({Name, std::move(made)});
        ++g_extensionWindowsGeneration;
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

// Does nothing for a window that was never made. The widget is deleted on return, when list and
// counter already show it as gone.
void FreeMainWindowExtensionWindow(const QString& Name) {
    auto& made = extensionWindowSlots();
    for (auto it = made.begin(); it != made.end(); ++it)
        if (it->Name == Name) {
            // Out of the list first: the window's end may ask for it.
            std::unique_ptr<QWidget> window = std::move(it->Window);
            made.erase(it);
            ++g_extensionWindowsGeneration;
            return;
        }
}

void FreeMainWindowExtensionWindows() {
    auto& made = extensionWindowSlots();
    // Newest first, one per pass. Testing the list afresh each time, without iterators, allows a
    // window's destructor to change it.
    while (!made.empty()) {
        std::unique_ptr<QWidget> window = std::move(made.back().Window);
        made.pop_back();
        ++g_extensionWindowsGeneration;
    }
}
