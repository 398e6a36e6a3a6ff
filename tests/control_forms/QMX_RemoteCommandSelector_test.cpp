// The remote-command selector: the table as a grouped, numbered popup menu,
// a pick through the shown menu, and how a pick goes into an input.
#include "control/forms/QMX_RemoteCommandSelector.h"

#include "control/QMX_RemoteCommands_Manager.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Compares the selector menu item by item with the command table, then opens it for real and
// answers it from a timer. An entry's item carries its table index in data(), and the cancel item
// carries -1, so the index links menu, table and answer. The second test shows no menu: it hands
// pairs of command and description text to ApplyChosenRemoteCommand and checks what both became.
TEST(RemoteCommandSelector, ListsTheTableGroupedAndNumberedAndAnswersThePick) {
    TQMX_RemoteCommands_Manager manager;
    ASSERT_GT(manager.CommandsCount(), 0);
    QMenu menu;
    BuildRemoteCommandSelectorMenu(menu, manager);
    const QList<QAction*> top = menu.actions();
    ASSERT_FALSE(top.isEmpty());
    EXPECT_EQ(top[0]->text(), QStringLiteral("- CANCEL / EXIT -"));
    EXPECT_EQ(top[0]->data().toInt(), -1);

    // Every entry appears once, under its group, as "n. caption (command)".
    int listed = 0;
    QStringList groups;
    for (QAction* a : top) {
        // An action without a submenu is the cancel item or an entry without a group; the second
        // loop counts the latter.
        if (!a->menu()) continue;
        groups << a->text();
        EXPECT_TRUE(a->text().endsWith(QLatin1Char(':'))) << a->text().toStdString();
        for (QAction* item : a->menu()->actions()) {
            const int i = item->data().toInt();
            const TQMX_RemoteCommand_CustomCommand* entry = manager.GetCommand(i);
            ASSERT_NE(entry, nullptr);
            EXPECT_TRUE(entry->CommandName().startsWith(a->text()));
            // The index is zero-based and the shown number one-based, so index 0 reads "1. ".
            EXPECT_EQ(item->text(), QString::number(i + 1) + QStringLiteral(". ") + entry->CommandName() +
                                        QStringLiteral(" (") + entry->CommandBaseString() + QLatin1Char(')'));
            EXPECT_EQ(item->toolTip(), entry->CommandDescr());
            ++listed;
        }
    }
    for (QAction* a : top)
        if (!a->menu() && a->data().toInt() >= 0) ++listed;
    EXPECT_EQ(listed, manager.CommandsCount());
    QStringList unique = groups;
    unique.removeDuplicates();
    EXPECT_EQ(unique.size(), groups.size());

    // Picking from the shown menu answers that entry; Escape answers none.
    const int wanted = manager.CommandsCount() - 1;
    // ShowRemoteCommandSelector returns once the menu is gone, so the pick is queued beforehand
    // and runs inside the menu's event loop.
    QTimer::singleShot(50, [wanted] {
        auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!shown) return;
        // findChildren is recursive and so also reaches entries in the submenus.
        for (QAction* a : shown->findChildren<QAction*>())
            if (a->data().toInt() == wanted && !a->menu()) {
                a->trigger();
                break;
            }
        // Closing ends the wait even when no entry matched; otherwise the call would block the
        // test.
        shown->close();
    });
    EXPECT_EQ(ShowRemoteCommandSelector(&manager, QPoint(10, 10)), manager.GetCommand(wanted));
    QTimer::singleShot(50, [] {
        if (QWidget* shown = QApplication::activePopupWidget()) shown->close();
    });
    EXPECT_EQ(ShowRemoteCommandSelector(&manager, QPoint(10, 10)), nullptr);
    // No timer is queued here: without a manager the call has to return by itself.
    EXPECT_EQ(ShowRemoteCommandSelector(nullptr, QPoint(10, 10)), nullptr);
}

TEST(RemoteCommandSelector, APickReplacesUnassignedTextAndAppendsToOtherText) {
    const TQMX_RemoteCommand_CustomCommand start(nullptr, QStringLiteral("Playback: Start"), QStringLiteral("Starts"),
                                                 QStringLiteral(".START"), {}, {}, false);
    struct Case {
        const char* Command;
        const char* Description;
        const char* NewCommand;
        const char* NewDescription;
    };
    // An empty or unassigned command is replaced together with its description, even the
    // description "mine". Otherwise the new command follows after a space, and the caption fills
    // the description just where that was empty.
    const Case cases[] = {
        {"unassigned (3)", "unassigned (3)", ".START", "Playback: Start"},
        {"", "", ".START", "Playback: Start"},
        {"", "mine", ".START", "Playback: Start"},
        {".STOP", "", ".STOP .START", "Playback: Start"},
        {".STOP", "Stop it", ".STOP .START", "Stop it"},
    };
    for (const Case& c : cases) {
        QString command = QString::fromUtf8(c.Command);
        QString description = QString::fromUtf8(c.Description);
        ApplyChosenRemoteCommand(start, command, description);
        EXPECT_EQ(command, QString::fromUtf8(c.NewCommand)) << c.Command;
        EXPECT_EQ(description, QString::fromUtf8(c.NewDescription)) << c.Command;
    }
}

}  // namespace
