#pragma once
// TFormInfos is the dockable tool window "Log": it shows the newest lines of
// the program's log (LogFile.h), at most every 500 ms and only while someone
// can see them, and keeps its settings in section "Log" of the global
// settings.

#include "foundation/LogFile.h"
#include "foundation/forms/Form_ZEL_ToolsWindow.h"

#include <QString>
#include <functional>

#include <cstdint>

class QCheckBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSpinBox;

class TFormInfos : public TFormZELToolsWindow {
    Q_OBJECT

public:
    explicit TFormInfos(QWidget* AOwner = nullptr);

    // The whole log file of this run.
    static QString Get_Log();

    void FormWillBeClosed() override;
    void IdleAction(QObject* Sender, int64_t IdleTime) override;

    void SetDefaultValues();
    QMenu* PopupMenu() const override { return PopupMenu_Log; }

    QWidget* Panel_Oben = nullptr;
    QCheckBox* CheckBox_LiveUpdate = nullptr;
    QSpinBox* SpinEdit_MaxEntries = nullptr;
    QLabel* Label_MaxEntries = nullptr;
    QCheckBox* CheckBox_Log_InputOutput = nullptr;
    QLabel* Panel_UpdateInfo = nullptr;
    QLabel* Panel_StartupTime = nullptr;
    QPlainTextEdit* RichEdit_Log = nullptr;
    QMenu* PopupMenu_Log = nullptr;
    QAction* MI_ShowLogfileInExplorer = nullptr;
    QAction* MI_OpenLogFile = nullptr;
    QAction* Clearmessages1 = nullptr;

protected:
    void FormCreate(QObject* Sender) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    void SpinEdit_MaxEntriesChange();
    void CheckBox_Log_InputOutputClick();
    void Clearmessages1Click();
    void MI_OpenLogFileClick();
    void MI_ShowLogfileInExplorerClick();
    // The view may be rebuilt now (shown, not minimised, not being read).
    bool ViewCanBeRefreshed() const;
    void RefreshView(int64_t IdleTime);
    // Shows the memory text Text: the lines it dropped at its start since the
    // view last showed it go, the new ones are added, and only those are laid
    // out; a text that does not go on from the shown one replaces it.
    void ShowText(const QString& Text);

    QString FShownText;
    // The memory text the view shows.
    QString FViewText;
    int64_t FLastViewUpdate = 0;
};
