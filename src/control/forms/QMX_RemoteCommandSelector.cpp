/*
 * Builds a popup menu from the interpreter's command table, runs it and hands back the entry
 * picked. The table index travels as each action's data: the builder stores it, the click handler
 * reads it, and a range check precedes the lookup. Merging the pick into an input's texts is a
 * separate step for the caller.
 */
#include "control/forms/QMX_RemoteCommandSelector.h"

#include "control/QMX_RemoteCommands_Manager.h"

#include <QAction>
#include <QMenu>

void BuildRemoteCommandSelectorMenu(QMenu& Menu, const TQMX_RemoteCommands_Manager& Manager) {
    QAction* cancel = Menu.addAction(QStringLiteral("- CANCEL / EXIT -"));
    cancel->setToolTip(QStringLiteral("Exit and don´t add anything..."));
    cancel->setData(-1);
    Menu.setToolTipsVisible(true);
    for (int i = 0; i < Manager.CommandsCount(); ++i) {
        const TQMX_RemoteCommand_CustomCommand* entry = Manager.GetCommand(i);
        if (!entry) continue;
        QMenu* parent = &Menu;
        const qsizetype colon = entry->CommandName().indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            const QString group = entry->CommandName().left(colon + 1);
            parent = nullptr;
            // Looks for a submenu made earlier, so entries of one group share it even when they
            // are not neighbours in the table.
            for (QAction* a : Menu.actions())
                if (a->menu() && a->text() == group) parent = a->menu();
            if (!parent) {
                parent = Menu.addMenu(group);
                parent->setToolTipsVisible(true);
            }
        }
        // The number shown is the table index plus one, and skipped null entries still count:
        // index 4 reads "5. " and carries 4 as data.
        QAction* item = parent->addAction(QString::number(i + 1) + QStringLiteral(". ") + entry->CommandName() +
                                          QStringLiteral(" (") + entry->CommandBaseString() + QLatin1Char(')'));
        item->setToolTip(entry->CommandDescr());
        item->setData(i);
    }
}

TQMX_RemoteCommand_CustomCommand* ShowRemoteCommandSelector(TQMX_RemoteCommands_Manager* Manager,
                                                            const QPoint& GlobalPos) {
    if (!Manager) return nullptr;
    QMenu menu;
    menu.setObjectName(QStringLiteral("RemoteCommandSelector"));
    BuildRemoteCommandSelectorMenu(menu, *Manager);
    // Each item's click stores its entry; the cancel item and a click
    // outside the menu store none.
    int chosen = -1;
    // Submenus are children of the menu, so the search reaches their items too; actions that
    // merely open a submenu are left out.
    for (QAction* item : menu.findChildren<QAction*>())
        if (!item->menu())
            QObject::connect(item, &QAction::triggered, &menu, [&chosen, item] {
                bool ok = false;
                const int index = item->data().toInt(&ok);
                chosen = ok ? index : -1;
            });
    menu.exec(GlobalPos);
    // The count is read after exec, which runs an event loop, so the index is checked against the
    // table as it is now.
    return chosen >= 0 && chosen < Manager->CommandsCount() ? Manager->GetCommand(chosen) : nullptr;
}

void ApplyChosenRemoteCommand(const TQMX_RemoteCommand_CustomCommand& Chosen, QString& Command, QString& Description) {
    if (Command.contains(QStringLiteral("unassigned"))) Command.clear();
    if (Command.isEmpty()) {
        Command = Chosen.CommandBaseString();
        Description = Chosen.CommandName();
        return;
    }
    Command += QLatin1Char(' ') + Chosen.CommandBaseString();
    if (Description.isEmpty()) Description = Chosen.CommandName();
}
