#pragma once
// The main window's actions that toggle properties of the output window and
// the renderer, the default handling of its actions, and the routine that
// keeps the tool buttons of the tool-panel row in step with their actions.
// TOutputToggleActions is built on its own; the main window owns one and
// puts its actions into menus and tool bars.
//
// Main thread only.

#include "foundation/ZEL_Services.h"

#include <QObject>

#include <functional>

class QAbstractButton;
class QAction;
class QWidget;

// The toggles ask the main window (its close), the renderer (information
// overlay, headset bridge) and the visual output manager (aspect ratio, stay
// on top, stretch to screen) through their provider structs.
class TOutputToggleActions : public QObject {
public:
    explicit TOutputToggleActions(QObject* Parent = nullptr);

    QAction* Action_mirevo_Informations = nullptr;
    QAction* Action_Screen_KeepAspectRatio = nullptr;
    QAction* Action_Screen_StayOnTop = nullptr;
    QAction* Action_Screen_StretchToScreen = nullptr;
    QAction* Action_Screen_VR_Reset_Eyes = nullptr;
    QAction* Action_Modes_smPlayfromPosition_StayStationary = nullptr;

    // The tool button that shows the play-from-position toggle as down or up.
    QAbstractButton* scButton_Modes_MoveStartZeitAndFitDauer_Adjust_smPlayfromPos = nullptr;

    // The check marks follow the current values (the idle work calls it).
    void UpdateChecked();

private:
    void TogglePlayfromPositionStayStationary(QObject* Sender);
};

// The button's action: the tool-button routine compares it with this one.
void SetToolButtonAction(QAbstractButton* Button, QAction* Action);
QAction* ToolButtonAction(const QAbstractButton* Button);

// Walks Root's children recursively: every button with an action takes the
// action's icon, enabled state and checked state (as its down, i.e.
// checked, state) when
// any of them differs, with its signals blocked meanwhile, so no click
// fires. Answers the number of buttons changed.
int SyncToolButtonsWithActions(QWidget* Root);
