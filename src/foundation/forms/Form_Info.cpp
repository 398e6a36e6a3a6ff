#include "foundation/forms/Form_Info.h"

#include "foundation/ZEL_Services.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "services/ControlTrackServices.h"
#include "services/ExplorerServices.h"
#include "services/MainWindowServices.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>

namespace {

const QString kSection = QStringLiteral("Log");
constexpr int kDefaultMaxEntries = 100;
constexpr int64_t kViewRefreshMS = 500;

}  // namespace

TFormInfos::TFormInfos(QWidget* AOwner) : TFormZELToolsWindow(AOwner) {
    setObjectName(QStringLiteral("FormInfos"));
    setWindowTitle(QStringLiteral("Log"));

    Panel_Oben = new QWidget(this);
    Panel_Oben->setObjectName(QStringLiteral("Panel_Oben"));
    CheckBox_LiveUpdate = new QCheckBox(QStringLiteral("Live update:"), Panel_Oben);
    CheckBox_LiveUpdate->setToolTip(QStringLiteral("Show incoming messages..."));
    CheckBox_LiveUpdate->setChecked(true);
    SpinEdit_MaxEntries = new QSpinBox(Panel_Oben);
    SpinEdit_MaxEntries->setRange(100, 10000);
    SpinEdit_MaxEntries->setSingleStep(100);
    SpinEdit_MaxEntries->setValue(kDefaultMaxEntries);
    SpinEdit_MaxEntries->setToolTip(
        QStringLiteral("Set the maximum number of entries stored in the list (double-click resets to default values)"));
    Label_MaxEntries = new QLabel(QStringLiteral("Max"), Panel_Oben);
    Label_MaxEntries->setToolTip(QStringLiteral("Max. number of entries"));
    CheckBox_Log_InputOutput = new QCheckBox(QStringLiteral("Log data in- / output"), Panel_Oben);
    Panel_UpdateInfo = new QLabel(Panel_Oben);
    Panel_UpdateInfo->setToolTip(QStringLiteral("Number of log entries"));
    Panel_StartupTime = new QLabel(QStringLiteral("[00.00.0000 00:00:00]"), Panel_Oben);
    Panel_StartupTime->setToolTip(QStringLiteral("Software startup time ;-)"));

    auto* top = new QHBoxLayout(Panel_Oben);
    top->setContentsMargins(2, 2, 2, 2);
    top->addWidget(CheckBox_LiveUpdate);
    top->addWidget(SpinEdit_MaxEntries);
    top->addWidget(Label_MaxEntries);
    top->addWidget(CheckBox_Log_InputOutput);
    top->addStretch(1);
    top->addWidget(Panel_UpdateInfo);
    top->addWidget(Panel_StartupTime);

    RichEdit_Log = new QPlainTextEdit(this);
    RichEdit_Log->setObjectName(QStringLiteral("RichEdit_Log"));
    RichEdit_Log->setReadOnly(true);
    RichEdit_Log->setLineWrapMode(QPlainTextEdit::NoWrap);
    RichEdit_Log->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    RichEdit_Log->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel_Oben);
    layout->addWidget(RichEdit_Log, 1);

    PopupMenu_Log = new QMenu(this);
    MI_ShowLogfileInExplorer = PopupMenu_Log->addAction(QStringLiteral("Show log file in explorer"));
    MI_OpenLogFile = PopupMenu_Log->addAction(QStringLiteral("Open log file..."));
    MI_OpenLogFile->setToolTip(QStringLiteral("Open log in external editor..."));
    PopupMenu_Log->addSeparator();
    Clearmessages1 = PopupMenu_Log->addAction(QStringLiteral("Clear messages"));
    for (QWidget* owner : {static_cast<QWidget*>(Panel_Oben), static_cast<QWidget*>(RichEdit_Log)}) {
        owner->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(owner, &QWidget::customContextMenuRequested, this,
                [this, owner](const QPoint& Position) { PopupMenu_Log->popup(owner->mapToGlobal(Position)); });
    }

    connect(MI_ShowLogfileInExplorer, &QAction::triggered, this, &TFormInfos::MI_ShowLogfileInExplorerClick);
    connect(MI_OpenLogFile, &QAction::triggered, this, &TFormInfos::MI_OpenLogFileClick);
    connect(Clearmessages1, &QAction::triggered, this, &TFormInfos::Clearmessages1Click);
    connect(SpinEdit_MaxEntries, &QSpinBox::valueChanged, this, &TFormInfos::SpinEdit_MaxEntriesChange);
    connect(CheckBox_Log_InputOutput, &QCheckBox::toggled, this, &TFormInfos::CheckBox_Log_InputOutputClick);
    if (auto* edit = SpinEdit_MaxEntries->findChild<QLineEdit*>()) edit->installEventFilter(this);

    // The log window is made at start-up: its creation opens the log and
    // limits the lines kept in memory, shown or not.
    ensurePolished();
}

QString TFormInfos::Get_Log() { return GlobalInfosLog().GetLog(); }

void TFormInfos::FormCreate(QObject* Sender) {
    TFormZELToolsWindow::FormCreate(Sender);
    InfosLog_Open();
    Panel_Oben->setToolTip(QStringLiteral("Logfile location: ") + InfosLogFileName());
    if (ProgramStartTime.isValid())
        Panel_StartupTime->setText(QLatin1Char('[') + FormatSettings.DateTimeToStr(ProgramStartTime) +
                                   QLatin1Char(']'));
    Label_MaxEntries->setText(QStringLiteral("Max: ") + QString::number(SpinEdit_MaxEntries->maximum()));

    CheckBox_LiveUpdate->setChecked(
        GlobalIni_ReadBool(kSection, QStringLiteral("LiveUpdate"), CheckBox_LiveUpdate->isChecked()));
    SpinEdit_MaxEntries->setValue(
        GlobalIni_ReadInteger(kSection, QStringLiteral("NumMaxEntries"), SpinEdit_MaxEntries->value()));
    GlobalInfosLog().SetNumMaxEntries(SpinEdit_MaxEntries->value());
    CheckBox_Log_InputOutput->setChecked(CallOr(ControlTrackServices().Log_CommandExecution, false));
    CheckBox_Log_InputOutput->setChecked(CallOr(ControlTrackServices().Log_UnknownCommands, false));
}

void TFormInfos::FormWillBeClosed() {
    TFormZELToolsWindow::FormWillBeClosed();
    GlobalIni_WriteBool(kSection, QStringLiteral("LiveUpdate"), CheckBox_LiveUpdate->isChecked());
    GlobalIni_WriteInteger(kSection, QStringLiteral("NumMaxEntries"), SpinEdit_MaxEntries->value());
}

void TFormInfos::SetDefaultValues() {
    GlobalInfosLog().SetNumMaxEntries(kDefaultMaxEntries);
    SpinEdit_MaxEntries->setValue(kDefaultMaxEntries);
    CheckBox_LiveUpdate->setChecked(true);
}

void TFormInfos::SpinEdit_MaxEntriesChange() {
    // The memory text is trimmed with the next entry.
    GlobalInfosLog().SetNumMaxEntries(SpinEdit_MaxEntries->value());
}

void TFormInfos::CheckBox_Log_InputOutputClick() {
    CallIfSet(ControlTrackServices().SetRemoteCommandLogging, CheckBox_Log_InputOutput->isChecked());
}

void TFormInfos::Clearmessages1Click() {
    // The view keeps its text until the next entry is shown.
    GlobalInfosLog().ClearMessages();
    FShownText.clear();
    FViewText.clear();
}

void TFormInfos::MI_OpenLogFileClick() { QDesktopServices::openUrl(QUrl::fromLocalFile(InfosLogFileName())); }

void TFormInfos::MI_ShowLogfileInExplorerClick() {
    CallIfSet(ExplorerServices().ShowFileInExplorer, InfosLogFileName());
}

bool TFormInfos::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::MouseButtonDblClick && Watched->parent() == SpinEdit_MaxEntries) SetDefaultValues();
    return TFormZELToolsWindow::eventFilter(Watched, Event);
}

// ---- view ------------------------------------------------------------------

void TFormInfos::IdleAction(QObject* Sender, int64_t IdleTime) {
    TFormZELToolsWindow::IdleAction(Sender, IdleTime);
    try {
        RefreshView(IdleTime);
    } catch (const std::exception& e) {
        GlobalApplicationHintText(
            QStringLiteral("TFormInfos.IdleAction exception: ") + QString::fromLocal8Bit(e.what()), true,
            QStringLiteral("Global"));
    }
}

void TFormInfos::showEvent(QShowEvent* Event) {
    TFormZELToolsWindow::showEvent(Event);
    // Shown for the first time, the view takes the text at once: its scroll
    // bars and the line count are laid out with the window, not by the first
    // refresh (at start-up that is the first idle pass, in the open of a
    // project given on the command line).
    if (FViewText.isEmpty()) RefreshView(FLastViewUpdate + kViewRefreshMS);
}

bool TFormInfos::ViewCanBeRefreshed() const {
    if (!isVisible() || isMinimized() || !CheckBox_LiveUpdate->isChecked()) return false;
    // The user may be selecting text.
    if (RichEdit_Log->isVisible() && (RichEdit_Log->hasFocus() || QApplication::focusWidget() == RichEdit_Log))
        return false;
    // Docked, the window is seen only while its container is.
    const QWidget* container = window();
    return container->isVisible() && !container->isMinimized();
}

void TFormInfos::RefreshView(int64_t IdleTime) {
    // Nothing new: the view stays as it is, seen or not.
    if (IdleTime - FLastViewUpdate < kViewRefreshMS || !GlobalInfosLog().HasChangedText() || !ViewCanBeRefreshed())
        return;
    int lineCount = 0;
    if (!GlobalInfosLog().TakeChangedText(FShownText, lineCount) || FShownText.isEmpty()) return;
    // The text is not replaced under the user's mouse.
    if (!rect().contains(mapFromGlobal(QCursor::pos()))) ShowText(FShownText);
    Panel_UpdateInfo->setText(QLatin1Char('[') + QString::number(lineCount) + QLatin1Char(']'));
    FLastViewUpdate = IdleTime;
}

namespace {

// One paragraph a line; the last line's end opens no empty one.
QString ViewLines(QStringView Text) {
    QString View = Text.toString();
    View.remove(QLatin1Char('\r'));
    if (View.endsWith(QLatin1Char('\n'))) View.chop(1);
    return View;
}

// Where the shown text Old goes on in Text: the length of Old's start that
// Text dropped (whole lines) and the length of Text's start that repeats the
// rest of Old. False when Text does not go on from Old.
bool ContinuedText(const QString& Old, const QString& Text, qsizetype& Dropped, qsizetype& Kept) {
    if (!Old.endsWith(QLatin1Char('\n'))) return false;
    // The last line is numbered: it stands in Text once at most.
    const qsizetype LastStart = Old.lastIndexOf(QLatin1Char('\n'), Old.size() - 2) + 1;
    const QStringView LastLine = QStringView(Old).mid(LastStart);
    const qsizetype At = Text.indexOf(LastLine);
    if (At < 0) return false;
    Kept = At + LastLine.size();
    Dropped = Old.size() - Kept;
    if (Dropped < 0 || (Dropped > 0 && Old.at(Dropped - 1) != QLatin1Char('\n'))) return false;
    return QStringView(Old).mid(Dropped) == QStringView(Text).left(Kept);
}

}  // namespace

void TFormInfos::ShowText(const QString& Text) {
    QScrollBar* Lines = RichEdit_Log->verticalScrollBar();
    qsizetype Dropped = 0, Kept = 0;
    if (FViewText.isEmpty() || !ContinuedText(FViewText, Text, Dropped, Kept)) {
        // A new text starts at its top. Jumping from there to its end with
        // the view drawing would lay out every line on the way (to scroll by
        // their height); with the view held, only the lines seen at the end
        // are laid out, and the view is drawn once, there.
        QWidget* View = RichEdit_Log->viewport();
        View->setUpdatesEnabled(false);
        RichEdit_Log->setPlainText(ViewLines(Text));
        Lines->setValue(Lines->maximum());
        RichEdit_Log->moveCursor(QTextCursor::End);
        Lines->setValue(Lines->maximum());
        View->setUpdatesEnabled(true);
    } else {
        if (Dropped > 0) {
            QTextCursor Cursor(RichEdit_Log->document());
            Cursor.movePosition(QTextCursor::Start);
            Cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor,
                                int(QStringView(FViewText).left(Dropped).count(QLatin1Char('\n'))));
            Cursor.removeSelectedText();
        }
        if (Kept < Text.size()) RichEdit_Log->appendPlainText(ViewLines(QStringView(Text).mid(Kept)));
        RichEdit_Log->moveCursor(QTextCursor::End);
        Lines->setValue(Lines->maximum());
    }
    // The cursor at the end of a long last line scrolled the view sideways:
    // the lines are read from their starts.
    RichEdit_Log->horizontalScrollBar()->setValue(0);
    FViewText = Text;
}

#include "moc_Form_Info.cpp"
