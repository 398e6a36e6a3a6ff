#pragma once
// The main window's view commands on the active project's timeline: zoom
// (the visible span), scroll (the left edge) and the marked area. Every
// command works on the multitrack control of the active tab and does
// nothing without one; the control's scroll-zoom bar clamps the values.
//
// Main thread only.

#include <QKeySequence>
#include <QObject>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>

class QAction;
class QLineEdit;
class QMenu;
class QWidget;
class TFormMehrspurEditor;
class TMehrSpurControl;
class TCustomCommand;

class TMainWindowView : public QObject {
public:
    explicit TMainWindowView(TFormMehrspurEditor* Window);

    // The far end of the project for scrolling, and the largest position.
    static constexpr int64_t cScrollEnd = 9223372036854775;
    static constexpr int64_t cMaxPosition = 9223372036854775807;

    // Sets span ABereich around an anchor (the mouse position in a track
    // when TestMausPosInTrack, else the first of locator, selected command,
    // area inside the view); without one the view keeps its centre.
    void Zoom_To(int64_t ABereich, bool TestMausPosInTrack);
    void Zoom_ToMS(int64_t MS, bool TestMausPosInTrack);
    // FromMenu: the command came from a menu or button (no mouse anchor).
    void Zoom_In(bool FromMenu);
    void Zoom_Out(bool FromMenu);
    // FromProgram: leaves the view alone when the actual command is visible.
    void Zoom_Selected(bool FromProgram);
    void Zoom_Bereich();
    void Zoom_All();
    void Scroll_Locator();
    void Scroll_AreaStart();
    void Scroll_AreaStop();
    void Scroll_Anfang();
    void Scroll_Ende();
    void Area_OverSelectedCommands();
    void Area_MarkAll();
    void Area_StartToZero();
    void Area_StopToEnd();
    void Area_StartToLocator();
    void Area_EndToLocator();
    void Area_UnMark();

    // The command menus' view items on the actual command (nothing without
    // one).
    void ZoomCommandToWindow();
    void ZoomCommandToFirstSecond();
    void ZoomCommandToLastSecond();
    void ScrollToCommandStart();
    void ScrollToCommandEnd();

    void FillMenu(QMenu* Menu);

    // The mouse wheel over the window (the window's wheel events pass here
    // first). Delta is the wheel's turn (120 a notch, clamped to +-1000),
    // Horizontal a sideways wheel. Over the timeline: no key scrolls the
    // tracks vertically, Shift (or a sideways wheel) scrolls the time, Ctrl
    // zooms the time (down: in), Ctrl+Shift zooms the track heights; the
    // left button may be held with any of them. True when handled; the
    // upper tool area and a focused list, tree or value edit under the
    // mouse are left to themselves.
    bool FormMouseWheel(QWidget* Target, const QPoint& GlobalPos, int Delta, Qt::KeyboardModifiers Modifiers,
                        Qt::MouseButtons Buttons, bool Horizontal);

    // The grid and fine-step fields of the status line: a changed text is
    // read as a time (the Y-fine factor as a number) and stored in the
    // project settings; unreadable text is refused and the field shows the
    // stored value again. True when a value was stored.
    bool Grid_LengthEdited(QLineEdit* Edit);
    bool Grid_OffsetEdited(QLineEdit* Edit);
    bool XFineEdited(QLineEdit* Edit);
    // LeftButtonHeld: the value is being dragged with the mouse; it is taken
    // once the button is released.
    bool YFineEdited(QLineEdit* Edit, bool LeftButtonHeld);
    // The mouse steps of the Y-fine field: times 10 up, divided by 10 down;
    // the new factor is written back into the field.
    void YFineMouseUpDown(QLineEdit* Edit, bool MovedUp);
    // Binds the handlers above to the fields of that name below the window
    // (the status line creates them).
    void AttachFineEdits();

    // Set while a key shortcut runs its action: zoom in and out then anchor
    // at the mouse.
    bool ExecutingbyShortCut = false;

    // Wave mixer: the length of a number of samples at its rate (unset:
    // 48 kHz).
    std::function<int64_t(int64_t Samples)> SampleToPosition;

    QAction* Action_View_Zoom_Area = nullptr;
    QAction* Action_View_Zoom_Selected = nullptr;
    QAction* Action_View_Zoom_All = nullptr;
    QAction* Action_View_Zoom_10min = nullptr;
    QAction* Action_View_Zoom_1min = nullptr;
    QAction* Action_View_Zoom_10s = nullptr;
    QAction* Action_View_Zoom_1s = nullptr;
    QAction* Action_View_Zoom_01s = nullptr;
    QAction* Action_View_Zoom_1to3 = nullptr;
    QAction* Action_View_Zoom_In = nullptr;
    QAction* Action_View_Zoom_Out = nullptr;
    QAction* Action_View_Scroll_Locator = nullptr;
    QAction* Action_View_Scroll_ScrollToAreaStart = nullptr;
    QAction* Action_View_Scroll_ScrolltoAreaEnd = nullptr;
    QAction* Action_View_Scroll_ScrollTo0 = nullptr;
    QAction* Action_View_Scroll_ScrollToEndOfProject = nullptr;
    QAction* Action_Area_OverSelectedCommands = nullptr;
    QAction* Action_Area_EntireProject = nullptr;
    QAction* Action_Area_StartTo0 = nullptr;
    QAction* Action_Area_EndToEndOfProject = nullptr;
    QAction* Action_Area_StartToLocator = nullptr;
    QAction* Action_Area_EndToLocator = nullptr;
    QAction* Action_Area_Remove = nullptr;
    // The last-used entries of the view tool buttons.
    QAction* Action_Tracks_Zoom_DoLastZoom = nullptr;
    QAction* Action_Tracks_Scroll_DoLastScroll = nullptr;
    QAction* Action_Tracks_Area_DoLastArea = nullptr;

    // Makes Source the last-used entry of Button: its text, hint and
    // trigger are taken over.
    static void SetLastUsedAction(QAction* Button, QAction* Source);

    // A named action owned by Parent, with an optional shortcut.
    static QAction* MakeAction(QObject* Parent, const char* Name, const QString& Caption, const QKeySequence& Key = {});
    // Triggering one of Buttons triggers its last-used action (see
    // SetLastUsedAction); Context ends the connections.
    static void ForwardToLastUsed(QObject* Context, std::initializer_list<QAction*> Buttons);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TMehrSpurControl* Control();
    void CenterOn(int64_t Pos);
    bool AreaCommandAllowed();
    TCustomCommand* ActualCommand();

    TFormMehrspurEditor* FWindow;
};
