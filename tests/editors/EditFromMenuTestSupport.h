#pragma once
// "Edit..." of a command's context menu in the main window, as a right click
// on the command shows it: the command is selected (the others unselected
// first when SelectAlone), made the actual command, the menu of its kind is
// prepared for it and its "Edit..." triggered. Answers the editor form it
// opened, shown with its values, or null (a failed expectation says why).
#include "editors/CustomCommandEditor_DLG.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MehrspurEditor_Menus.h"
#include "project/CommandList_Manager.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

namespace editortest {

inline TForm_CustomCommandEditor* EditFromMenu(TFormMehrspurEditor* Window, TMehrSpurControl* Control,
                                               TCommandListmanager* M, TCustomCommand* Command,
                                               bool SelectAlone = true) {
    if (SelectAlone) M->UnSelectAll(nullptr);
    M->MultiSelect = true;
    M->Select(Command);
    M->MultiSelect = false;
    M->SetActualCommand(Command);
    QMenu* menu = Window->Menus()->MenuOfKind(Command->PopupMenuKind);
    EXPECT_NE(menu, nullptr);
    if (!menu) return nullptr;
    Window->Menus()->SetPopupComponent(Control->GetTrackCtrl(0), Command);
    emit menu->aboutToShow();
    QAction* edit = nullptr;
    for (QAction* item : menu->actions())
        if (MenuItemCaption(item) == QLatin1String("Edit...")) edit = item;
    EXPECT_NE(edit, nullptr);
    if (edit) edit->trigger();
    Window->Menus()->SetPopupComponent(nullptr, nullptr);
    TForm_CustomCommandEditor* form = ActualCommandEditorForm();
    if (form) form->Alles_Anzeigen(form);
    return form;
}

}  // namespace editortest
