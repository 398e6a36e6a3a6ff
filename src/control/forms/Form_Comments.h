#pragma once
// TFormComments, the "Control-track commander": every control command of the
// current project in time order, the command in force at the play position
// selected (its gap row, counting down to the next command and up from this
// one, once the position has moved past its start), its comment in large
// type, a jump by double click, the command's editor, and the remote-command
// interpreter's typed ID string with its time-out. One window, made at
// start-up with the other tool windows; its idle pass runs in the main pass.

#include "foundation/forms/Form_ZEL_ToolsWindow.h"

#include <cstdint>
#include <functional>

class QCheckBox;
class QLabel;
class QMenu;
class QPainter;
class QPlainTextEdit;
class QPrinter;
class QSpinBox;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class TControlCommand;
class TCommandList;

// The file of the list's column layout in the configuration folder.
QString ControlTrackCommanderHeaderFileName();

class TFormComments : public TFormZELToolsWindow {
    Q_OBJECT

public:
    explicit TFormComments(QWidget* AOwner = nullptr);
    ~TFormComments() override;

    void IdleAction(QObject* Sender, int64_t IdleTime) override;
    void FormWillBeClosed() override;
    QMenu* PopupMenu() const override { return PopupMenu_CommentList; }

    // Empties the list; it is rebuilt at the next status update.
    void ForceUpdateCommandList();
    // Rebuilds the rows ("Refresh").
    void UpdateCommentList();
    // The status update (at most every 100 ms from the idle pass).
    void StatusUpdate();
    // A click: the next status update selects again.
    void VirtualStringTree_Comments_Click_UpdateSelection();
    // Jumps to the selected row's command (double click); Ctrl held: without
    // running its on-jump-here command.
    void VirtualStringTree_Comments_DblClick_GotoPosition(bool CtrlHeld);
    // Enables the popup's items for the selected row.
    void PopupMenu_CommentListPopup();
    void MI_EditselectedcommentClick();
    // "Print...": the print dialog, then the list on the printer chosen.
    void MI_PrintCommentListClick();
    // The list as the tree shows it, its header on every page; false (and
    // logged) when nothing could be printed.
    bool PrintCommentList(QPrinter& Printer);
    // Paints the list's pages of size Page (device pixels), Scale device
    // pixels to one of the screen's at most; NewPage starts the next page.
    // Answers the rows painted.
    int PaintCommentList(QPainter& Painter, const QSize& Page, double Scale, const std::function<void()>& NewPage);

    // Column 0's header box: every gap row shown, or only the current one's.
    bool ShowAllChecked() const { return FShowAll; }
    void SetShowAllChecked(bool Value);

    // The command a row holds (none for the start row and gap rows, and
    // none while the list has changed since the rows were made: a command
    // deleted since may be freed already, before the next status pass
    // makes the rows again).
    TControlCommand* CommandOfRow(QTreeWidgetItem* Item) const;
    // The text of a cell as the list shows it.
    QString CellText(QTreeWidgetItem* Item, int Column) const;
    TControlCommand* ActualControlCommand() const { return FActualControlCommand; }

    QLabel* Label_ActualCommand = nullptr;
    QLabel* Label_CurrentInputIDString = nullptr;
    QSpinBox* SpinEdit_DeleteInputStr_Timeout = nullptr;
    QCheckBox* CheckBox_ShowIDString = nullptr;
    QPlainTextEdit* Memo_ActualComment = nullptr;
    QTreeWidget* VirtualStringTree_Comments = nullptr;
    QMenu* PopupMenu_CommentList = nullptr;
    QAction* MI_GotoPosition = nullptr;
    QAction* MI_Editselectedcomment = nullptr;
    QAction* MI_PrintCommentList = nullptr;
    QAction* MI_RefreshList = nullptr;

private:
    friend class TFormCommentsChannelDelegate;
    void LoadHeader();
    void ApplyHeaderCheck();
    QTreeWidgetItem* RowToShow(TCommandList* List, int64_t Position) const;
    // The control list of the current project (address 0), or null.
    static TCommandList* ControlList();
    // The command of the following command row (the first one for the start
    // row), or null.
    TControlCommand* NextCommandOf(QTreeWidgetItem* Item) const;
    // The command of the row or its parent (gap rows).
    TControlCommand* ThisCommandOf(QTreeWidgetItem* Item) const;
    void PaintChannelStrip(class QPainter* Painter, const class QRect& Rect, QTreeWidgetItem* Item) const;

    int64_t NextIdleAction = 0;
    bool NeedsUpdateCommentList = false;
    int ControlCommandList_LastChangedTag_Merker = 0;
    // The list the rows were made from, and its change tag then.
    TCommandList* FRowsList = nullptr;
    int FRowsListTag = 0;
    TControlCommand* FActualControlCommand = nullptr;
    int ActualControlCommand_Index = -1;
    int OldControlCommand_Index = -2;
    bool ActualControlCommandExactlyAtPlayPosition = true;
    bool OldControlCommandExactlyAtPlayPosition = false;
    // The check state at the previous selection update (the tree's Tag).
    bool FTreeTag = false;
    // The first idle pass has loaded the header layout (the memo's Tag).
    bool FHeaderLoaded = false;
    bool FShowAll = false;
    QSplitter* FSplitter = nullptr;
};
