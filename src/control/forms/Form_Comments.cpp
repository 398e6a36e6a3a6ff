/*
 * Shows the commands of the control list as a tree, one top-level row per command with a gap row
 * below it, and follows the play position. IdleAction drives StatusUpdate, which rebuilds the rows
 * when the list's change tag has moved, finds the current command and selects the row that fits
 * the position. Rows hold raw command pointers, so CommandOfRow hands them out only while list and
 * tag are those of the last rebuild. A double-click moves the play position, the menu edits or
 * prints, and column layout, font and memo height are kept between sessions.
 */
#include "control/forms/Form_Comments.h"

#include "control/Control_Command.h"
#include "control/Control_Manager.h"
#include "control/QMX_RemoteCommands_Manager.h"
#include "control/forms/ControlCommandEditor_DLG.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/forms/QMX_TreeHeaderLayout.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/ProjectServices.h"
#include "services/MainWindowServices.h"
#include "services/VisualOutputServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QScopeGuard>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

const QString cCommanderSection = QStringLiteral("FormComments");
const QString cCommanderLogSource = QStringLiteral("Control-track commander");
constexpr int cCommanderColumnCount = 11;
constexpr int cCommanderMemoDefaultHeight = 60;

void commanderLog(const QString& Text) { GlobalApplicationHintText(Text, true, cCommanderLogSource); }

QString commanderTime(int64_t Position, bool Shorten) {
    return GlobalMediaManager ? GlobalMediaManager->PositionToTimeStr(Position, Shorten) : QString::number(Position);
}

// Keeps a cell on one line. CR and LF are replaced one by one, so a CR LF pair becomes two blanks,
// the same as in commanderCrLfAsBlanks, which leaves a lone CR or LF as it is.
QString commanderOneLine(QString Text) {
    Text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    Text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return Text;
}

QString commanderCrLfAsBlanks(QString Text) {
    Text.replace(QStringLiteral("\r\n"), QStringLiteral("  "));
    return Text;
}

// Actions from SSE_GotoIDAndPause to SSE_GotoIDAndStart have Target put in place of "%s" in their
// description; other actions get it appended after two blanks, or alone when the description is
// empty. The range test depends on the enum order, so a goto action added outside that range would
// take the second path.
QString commanderActionText(TControlEvent Action, const QString& Target) {
    const QString description = ControlEventDescriptionText(Action);
    if (Action >= SSE_GotoIDAndPause && Action <= SSE_GotoIDAndStart) {
        QString text = description;
        text.replace(QStringLiteral("%s"), Target);
        return text;
    }
    return description + (description.isEmpty() ? QString() : QStringLiteral("  ")) + commanderCrLfAsBlanks(Target);
}

// "time #index", with " c[channel #index in channel]" on a channel above 0.
QString commanderCommandCaption(const TControlCommand* C) {
    // List index 7 on channel 2, being that channel's entry 3, reads "time #7 c[2 #3]"; on channel
    // 0 the text stops after "#7".
    QString text =
        commanderTime(C->StartZeit(), false) + QStringLiteral(" #") + QString::number(C->CommandList_Index());
    if (C->ChannelNr() > 0)
        text += QStringLiteral(" c[") + QString::number(C->ChannelNr()) + QStringLiteral(" #") +
                QString::number(C->ChannelbasedCommandList_Index()) + QLatin1Char(']');
    return text;
}

// A tree header offers an icon but no check box of its own, so the current style draws its
// indicator into a pixmap. The transparent fill lets the header show through where the style
// paints nothing.
QPixmap commanderCheckPixmap(QWidget* Widget, bool Checked) {
    QStyleOptionButton option;
    option.initFrom(Widget);
    const int size = Widget->style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, Widget);
    option.rect = QRect(0, 0, size, size);
    option.state = QStyle::State_Enabled | (Checked ? QStyle::State_On : QStyle::State_Off);
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    Widget->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, Widget);
    return pixmap;
}

}  // namespace

QString ControlTrackCommanderHeaderFileName() {
    return Path_Configuration + QStringLiteral("ControlTrackCommander_Header.cfg");
}

// Paints the channel strip of column 3.
class TFormCommentsChannelDelegate : public QStyledItemDelegate {
public:
    TFormCommentsChannelDelegate(TFormComments* Form) : QStyledItemDelegate(Form), FForm(Form) {}
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        // The base paints background and selection first; the strip goes on top. Column 3 gets no
        // text from CellText, so nothing is written beneath the colours.
        QStyledItemDelegate::paint(Painter, Option, Index);
        if (Index.column() != 3) return;
        QTreeWidgetItem* item = FForm->VirtualStringTree_Comments->itemFromIndex(Index);
        FForm->PaintChannelStrip(Painter, Option.rect, item);
    }

private:
    TFormComments* FForm;
};

TFormComments::TFormComments(QWidget* AOwner) : TFormZELToolsWindow(AOwner) {
    setObjectName(QStringLiteral("FormComments"));
    setWindowTitle(QStringLiteral("Control-track commander"));
    commanderLog(QStringLiteral("Creating Control-track commander window"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);

    // Top bar.
    auto* bar = new QHBoxLayout;
    auto* active = new QLabel(QStringLiteral("Active: "));
    active->setToolTip(QStringLiteral("Actual control-command"));
    Label_ActualCommand = new QLabel(QStringLiteral("......"));
    Label_ActualCommand->setObjectName(QStringLiteral("Label_ActualCommand"));
    Label_ActualCommand->setToolTip(QStringLiteral("Actual control-command"));
    QFont bold = Label_ActualCommand->font();
    bold.setBold(true);
    Label_ActualCommand->setFont(bold);
    auto* idInput = new QLabel(QStringLiteral("ID input:"));
    idInput->setToolTip(QStringLiteral("Current input ID string..."));
    Label_CurrentInputIDString = new QLabel(QStringLiteral("Welcome :)"));
    Label_CurrentInputIDString->setObjectName(QStringLiteral("Label_CurrentInputIDString"));
    Label_CurrentInputIDString->setToolTip(QStringLiteral("Current input ID string..."));
    Label_CurrentInputIDString->setFont(bold);
    const QString timeoutHint =
        QStringLiteral("Timeout (in seconds) for reset input string (0 = never delete input string)");
    auto* timeout = new QLabel(QStringLiteral("Timeout:"));
    timeout->setToolTip(timeoutHint);
    SpinEdit_DeleteInputStr_Timeout = new QSpinBox;
    SpinEdit_DeleteInputStr_Timeout->setObjectName(QStringLiteral("SpinEdit_DeleteInputStr_Timeout"));
    SpinEdit_DeleteInputStr_Timeout->setRange(0, 60);
    SpinEdit_DeleteInputStr_Timeout->setToolTip(timeoutHint);
    auto* seconds = new QLabel(QStringLiteral("s"));
    seconds->setToolTip(timeoutHint);
    CheckBox_ShowIDString = new QCheckBox(QStringLiteral("Show IDs on screen"));
    CheckBox_ShowIDString->setObjectName(QStringLiteral("CheckBox_ShowIDString"));
    CheckBox_ShowIDString->setToolTip(QStringLiteral("Show 'ID: 0815' on the screen during input"));
    bar->addWidget(active);
    bar->addWidget(Label_ActualCommand, 1);
    bar->addWidget(idInput);
    bar->addWidget(Label_CurrentInputIDString);
    bar->addWidget(timeout);
    bar->addWidget(SpinEdit_DeleteInputStr_Timeout);
    bar->addWidget(seconds);
    bar->addWidget(CheckBox_ShowIDString);
    layout->addLayout(bar);

    // The comment, a splitter, the list.
    FSplitter = new QSplitter(Qt::Vertical);
    Memo_ActualComment = new QPlainTextEdit;
    Memo_ActualComment->setObjectName(QStringLiteral("Memo_ActualComment"));
    Memo_ActualComment->setReadOnly(true);
    Memo_ActualComment->setPlainText(QStringLiteral("Welcome...\n"));
    Memo_ActualComment->setContextMenuPolicy(Qt::CustomContextMenu);
    QFont large = Memo_ActualComment->font();
    // Twice the default size, but at least 14: 9 becomes 18 and 6 becomes 14. These values are put
    // into the TIniFont before it is read from the ini file.
    large.setPointSize(std::max(14, large.pointSize() * 2));
    TIniFont font;
    font.Name = large.family();
    font.Size = large.pointSize();
    GlobalIni_ReadFont(cCommanderSection, QStringLiteral("Memo_ActualComment"), font);
    large.setFamily(font.Name);
    if (font.Size > 0) large.setPointSize(font.Size);
    Memo_ActualComment->setFont(large);
    VirtualStringTree_Comments = new QTreeWidget;
    VirtualStringTree_Comments->setObjectName(QStringLiteral("VirtualStringTree_Comments"));
    VirtualStringTree_Comments->setColumnCount(cCommanderColumnCount);
    VirtualStringTree_Comments->setHeaderLabels(
        {QStringLiteral("Command"), QStringLiteral("ID"), QStringLiteral("Comment"), QStringLiteral("Channel"),
         QStringLiteral("On passing vorwards"), QStringLiteral("On passing backwards"), QStringLiteral("On goto here"),
         QStringLiteral("On start from here"), QStringLiteral("On goto from here"), QStringLiteral("Freeze screen"),
         QStringLiteral("ZEL Web")});
    VirtualStringTree_Comments->setRootIsDecorated(false);
    VirtualStringTree_Comments->setIndentation(0);
    VirtualStringTree_Comments->setAllColumnsShowFocus(true);
    // Double-clicking is taken by the jump to the command's position; it must not also open and
    // close the row.
    VirtualStringTree_Comments->setExpandsOnDoubleClick(false);
    // The view does not take ownership of a delegate, so the delegate gets the form as its parent.
    VirtualStringTree_Comments->setItemDelegate(new TFormCommentsChannelDelegate(this));
    VirtualStringTree_Comments->setContextMenuPolicy(Qt::CustomContextMenu);
    VirtualStringTree_Comments->header()->setSectionsClickable(true);
    VirtualStringTree_Comments->header()->resizeSection(0, 170);
    VirtualStringTree_Comments->header()->resizeSection(3, 60);
    ApplyHeaderCheck();
    FSplitter->addWidget(Memo_ActualComment);
    FSplitter->addWidget(VirtualStringTree_Comments);
    FSplitter->setStretchFactor(1, 1);
    const int memoHeight = GlobalIni_ReadInteger(cCommanderSection, QStringLiteral("Memo_ActualComment_Height"),
                                                 cCommanderMemoDefaultHeight);
    FSplitter->setSizes({memoHeight, 300});
    layout->addWidget(FSplitter, 1);

    // The list's popup menu.
    PopupMenu_CommentList = new QMenu(this);
    MI_GotoPosition = PopupMenu_CommentList->addAction(QStringLiteral("Goto position (Double-click)"));
    MI_GotoPosition->setObjectName(QStringLiteral("MI_GotoPosition"));
    MI_Editselectedcomment = PopupMenu_CommentList->addAction(QStringLiteral("Edit..."));
    MI_Editselectedcomment->setObjectName(QStringLiteral("MI_Editselectedcomment"));
    MI_Editselectedcomment->setToolTip(QStringLiteral("Edit the selected comment"));
    PopupMenu_CommentList->addSeparator();
    MI_PrintCommentList = PopupMenu_CommentList->addAction(QStringLiteral("Print..."));
    MI_PrintCommentList->setObjectName(QStringLiteral("MI_PrintCommentList"));
    MI_PrintCommentList->setToolTip(QStringLiteral("Prints the entire comment-list"));
    MI_RefreshList = PopupMenu_CommentList->addAction(QStringLiteral("Refresh"));
    MI_RefreshList->setObjectName(QStringLiteral("MI_RefreshList"));
    MI_RefreshList->setToolTip(QStringLiteral("Rebuild the list"));
    connect(MI_GotoPosition, &QAction::triggered, this,
            [this] { VirtualStringTree_Comments_DblClick_GotoPosition(false); });
    connect(MI_Editselectedcomment, &QAction::triggered, this, [this] { MI_EditselectedcommentClick(); });
    connect(MI_PrintCommentList, &QAction::triggered, this, [this] { MI_PrintCommentListClick(); });
    connect(MI_RefreshList, &QAction::triggered, this, [this] { UpdateCommentList(); });
    connect(VirtualStringTree_Comments, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) {
        PopupMenu_CommentListPopup();
        PopupMenu_CommentList->exec(VirtualStringTree_Comments->viewport()->mapToGlobal(P));
    });
    connect(Memo_ActualComment, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) {
        QMenu menu;
        menu.addAction(QStringLiteral("Font..."), this, [this] {
            bool ok = false;
            const QFont chosen = QFontDialog::getFont(&ok, Memo_ActualComment->font(), this);
            if (ok) Memo_ActualComment->setFont(chosen);
        });
        menu.exec(Memo_ActualComment->mapToGlobal(P));
    });
    connect(VirtualStringTree_Comments, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem*, int) { VirtualStringTree_Comments_Click_UpdateSelection(); });
    connect(VirtualStringTree_Comments, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) {
        VirtualStringTree_Comments_DblClick_GotoPosition(QApplication::keyboardModifiers() & Qt::ControlModifier);
    });
    connect(VirtualStringTree_Comments->header(), &QHeaderView::sectionClicked, this, [this](int Section) {
        if (Section == 0) SetShowAllChecked(!FShowAll);
    });
    connect(SpinEdit_DeleteInputStr_Timeout, &QSpinBox::valueChanged, this, [this](int Value) {
        // The focus test lets a value through when the user enters it, not when StatusUpdate
        // copies the manager's value in. The box counts seconds and the manager milliseconds: 5 is
        // stored as 5000.
        if (SpinEdit_DeleteInputStr_Timeout->hasFocus() && ZEL_RemoteCommands_Manager)
            ZEL_RemoteCommands_Manager->ParameterString_DeleteTimeOut = Value * 1000;
    });
    // clicked is not emitted by setChecked, so StatusUpdate can refresh the box without writing
    // back. The box says show while the manager stores hide, hence the negation here and there.
    connect(CheckBox_ShowIDString, &QCheckBox::clicked, this, [](bool Checked) {
        if (ZEL_RemoteCommands_Manager) ZEL_RemoteCommands_Manager->SetHideIDString(!Checked);
    });
    commanderLog(QStringLiteral("Creating Control-track commander window OK"));
}

TFormComments::~TFormComments() = default;

void TFormComments::ApplyHeaderCheck() {
    VirtualStringTree_Comments->headerItem()->setIcon(0, QIcon(commanderCheckPixmap(this, FShowAll)));
}

// Records the choice and redraws the box; the tree itself is opened or closed by the next
// StatusUpdate, which compares FShowAll with FTreeTag.
void TFormComments::SetShowAllChecked(bool Value) {
    FShowAll = Value;
    ApplyHeaderCheck();
}

TCommandList* TFormComments::ControlList() {
    TCommandListmanager* m = GlobalMediaManager ? GlobalMediaManager->CommandListManager() : nullptr;
    return m ? m->GetCommandList(TControlCommand::Class(), 0, false) : nullptr;
}

void TFormComments::LoadHeader() {
    QHeaderView* header = VirtualStringTree_Comments->header();
    const QString file = ControlTrackCommanderHeaderFileName();
    QString error;
    // A layout file that cannot be read is deleted after logging, so the same error does not come
    // back at the next start.
    if (QFile::exists(file) && !LoadHeaderLayoutFile(header, file, &error)) {
        commanderLog(QStringLiteral("ControlTrackCommander.Headers.Load exception: ") + error);
        QFile::remove(file);
    }
    // The 11 columns with column 0's box, unchecked, whatever was stored.
    if (VirtualStringTree_Comments->columnCount() != cCommanderColumnCount)
        VirtualStringTree_Comments->setColumnCount(cCommanderColumnCount);
    SetShowAllChecked(false);
}

// Drops the rows at once, and with them the command pointers they hold; the rebuild waits for the
// next StatusUpdate, which sees the flag.
void TFormComments::ForceUpdateCommandList() {
    NeedsUpdateCommentList = true;
    VirtualStringTree_Comments->clear();
    FActualControlCommand = nullptr;
}

void TFormComments::UpdateCommentList() {
    VirtualStringTree_Comments->clear();
    FActualControlCommand = nullptr;
    // -2 is neither a list index nor the -1 for no command, so the next comparison in StatusUpdate
    // fails and the row is selected afresh.
    OldControlCommand_Index = -2;
    TCommandListmanager* m = GlobalMediaManager ? GlobalMediaManager->CommandListManager() : nullptr;
    if (ApplicationFormClosed.load() || !m) return;
    new QTreeWidgetItem(VirtualStringTree_Comments);  // the start row
    TCommandAccess access(m, false);
    if (!access.Granted()) return;
    TCommandList* list = ControlList();
    // List and tag are noted under the access and before the texts are filled in: CommandOfRow
    // compares against them and would otherwise return null for the new rows.
    FRowsList = list;
    FRowsListTag = list ? list->LastChangedTag() : 0;
    for (int i = 0; list && i < list->CommandCount(); ++i) {
        auto* c = dynamic_cast<TControlCommand*>(list->GetCommand(i));
        if (!c) continue;
        auto* row = new QTreeWidgetItem(VirtualStringTree_Comments);
        // The pointer is stored as void* from a TControlCommand*, the same type CommandOfRow casts
        // back to. The start row gets no data and so reads as null.
        row->setData(0, Qt::UserRole, QVariant::fromValue<void*>(c));
        new QTreeWidgetItem(row);  // the gap row
    }
    // Texts need a second pass: the text of a gap row depends on the command row after it, which
    // did not exist yet when the gap row was made.
    for (int i = 0; i < VirtualStringTree_Comments->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = VirtualStringTree_Comments->topLevelItem(i);
        for (int col = 0; col < cCommanderColumnCount; ++col) row->setText(col, CellText(row, col));
        for (int k = 0; k < row->childCount(); ++k)
            for (int col = 0; col < cCommanderColumnCount; ++col)
                row->child(k)->setText(col, CellText(row->child(k), col));
    }
}

// Turns a row into its command, or null. A changed list or tag means the stored pointers may
// belong to commands that are gone, so they are not handed out until UpdateCommentList has run
// again. The result must not be kept beyond the next change of the list.
TControlCommand* TFormComments::CommandOfRow(QTreeWidgetItem* Item) const {
    if (!Item || !FRowsList || ControlList() != FRowsList || FRowsList->LastChangedTag() != FRowsListTag)
        return nullptr;
    return static_cast<TControlCommand*>(Item->data(0, Qt::UserRole).value<void*>());
}

// A gap row answers with the command above it, its parent; the start row has none. Deleted
// commands count as missing.
TControlCommand* TFormComments::ThisCommandOf(QTreeWidgetItem* Item) const {
    if (!Item) return nullptr;
    TControlCommand* c = Item->parent() ? CommandOfRow(Item->parent()) : CommandOfRow(Item);
    return c && !c->CommandDeleted() ? c : nullptr;
}

// For the start row this is the first command, for a gap row the command that ends the gap. Past
// the last row topLevelItem returns null, and CommandOfRow accepts that.
TControlCommand* TFormComments::NextCommandOf(QTreeWidgetItem* Item) const {
    if (!Item) return nullptr;
    QTreeWidgetItem* top = Item->parent() ? Item->parent() : Item;
    const int index = VirtualStringTree_Comments->indexOfTopLevelItem(top);
    QTreeWidgetItem* next = VirtualStringTree_Comments->topLevelItem(index + 1);
    TControlCommand* c = CommandOfRow(next);
    return c && !c->CommandDeleted() ? c : nullptr;
}

// Works out a cell from the command at the time of the call, so the rebuild, the refresh and the
// printout share one source. Column 3 stays empty here because PaintChannelStrip fills it.
QString TFormComments::CellText(QTreeWidgetItem* Item, int Column) const {
    if (!Item || ApplicationFormClosed.load()) return QString();
    TControlCommand* c = Item->parent() ? nullptr : CommandOfRow(Item);
    if (c) {
        if (c->CommandDeleted()) return QString();
        switch (Column) {
            case 0:
                return commanderCommandCaption(c);
            case 1:
                return commanderOneLine(c->ID());
            case 2:
                return commanderOneLine(c->GetComment());
            case 4:
                return commanderActionText(c->Action_Vorwards(), c->GotoID_Vorwards());
            case 5:
                return commanderActionText(c->Action_Backwards(), c->GotoID_Backwards());
            case 6:
                return commanderCrLfAsBlanks(c->OnJumpHereExecuteCommand());
            case 7:
                return c->OnContinue_SyncToVideoEnd()
                           ? QStringLiteral("Sync to loop-video-end[") +
                                 QString::number(c->OnContinue_SyncToVideoEnd_OfPlayerAtAddress()) + QLatin1Char(']')
                           : QString();
            case 8:
                return c->OnGotoFrom_SyncToVideoEnd()
                           ? QStringLiteral("Sync to loop-video end[") +
                                 QString::number(c->OnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress()) + QLatin1Char(']')
                           : QString();
            case 9:
                return c->FreezeScreenEnabledMode() == fsemOFF
                           ? FreezeScreenEnableModeShortText(fsemOFF)
                           : FreezeScreenEnableModeShortText(c->FreezeScreenEnabledMode()) + QLatin1Char('@') +
                                 QString::number(c->FreezeScreenFadeDurationMS()) + QStringLiteral("ms");
            case 10:
                return commanderCrLfAsBlanks(c->WebClientCommand().left(100));
            default:
                return QString();
        }
    }
    // What is left is the start row, the gap rows and command rows whose pointer no longer counts;
    // the last kind gets no text. Distances appear in column 0 alone.
    if (Column != 0 || (!Item->parent() && Item != VirtualStringTree_Comments->topLevelItem(0))) return QString();
    // The start row and the gap rows: distances.
    TControlCommand* self = ThisCommandOf(Item);
    TControlCommand* next = NextCommandOf(Item);
    const int64_t p = GlobalMediaManager ? GlobalMediaManager->PlayPosition() : 0;
    // The selected row measures from the play position. With p = 5000, the command above at 4000
    // and the next at 9000 it shows 4000 down and 1000 up, both as times. Unselected, the same gap
    // row shows its full length, 9000 - 4000 = 5000. The start row has no command above, so it
    // shows a distance only while selected.
    if (Item->isSelected()) {
        QString text;
        if (next) text = QStringLiteral("\u2193") + commanderTime(next->StartZeit() - p, true);
        if (self) text += QStringLiteral(" \u2191") + commanderTime(p - self->StartZeit(), true);
        return text;
    }
    if (self && next)
        return QStringLiteral("\u2191\u2193") + commanderTime(next->StartZeit() - self->StartZeit(), true);
    return QString();
}

// Paints one field per channel in the ID colour of the command in force there at the start of this
// row's command; a gap row uses its parent's command. A channel without a command or a colour is
// left blank.
void TFormComments::PaintChannelStrip(QPainter* Painter, const QRect& Rect, QTreeWidgetItem* Item) const {
    TControlCommand* c = ThisCommandOf(Item);
    if (!c) return;
    TCommandList* list = c->GetParentCommandList();
    if (!list) return;
    const int n = list->CommandsByChannelChannelCount();
    if (n <= 0) return;
    const int w = Rect.width() / n;
    Painter->save();
    for (int channel = 0; channel < n; ++channel) {
        const QRect part(Rect.left() + channel * (w + 1), Rect.top(), w, Rect.height());
        const int index = list->IndexOfLastCommandInPosition(c->StartZeit(), channel);
        auto* inForce =
            index >= 0 ? dynamic_cast<TControlCommand*>(list->GetCommandsByChannel(channel, index)) : nullptr;
        if (!inForce || inForce->IDColor() == ControlColorNone) continue;
        const TControlColor color = inForce->IDColor();
        const QColor rgb(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
        Painter->fillRect(part, rgb);
        // The channel number marks the command's own field, in its command row only. inForce can
        // differ from c when another command on the channel has the same start; then no number is
        // drawn.
        if (!Item->parent() && channel == c->ChannelNr() && inForce == c) {
            Painter->setPen(VirtualStringTree_Comments->palette().color(QPalette::WindowText));
            Painter->drawText(part.adjusted(1, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop, QString::number(channel));
        }
    }
    Painter->restore();
}

// At the exact start of the current command its own row is meant, after it the gap row: with a
// start of 4000, position 4000 gives the command row and 4001 the gap. Without a current command
// it is the start row. Null when the rows do not hold the current command.
QTreeWidgetItem* TFormComments::RowToShow(TCommandList*, int64_t Position) const {
    if (!FActualControlCommand) return VirtualStringTree_Comments->topLevelItem(0);
    for (int i = 0; i < VirtualStringTree_Comments->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = VirtualStringTree_Comments->topLevelItem(i);
        if (CommandOfRow(row) != FActualControlCommand) continue;
        return FActualControlCommand->StartZeit() < Position && row->childCount() > 0 ? row->child(0) : row;
    }
    return nullptr;
}

// One pass of following the position. The order matters: the top bar first, then the list rebuild,
// then the current command, then the comparison with the last pass, which decides between a full
// selection change and a mere text refresh.
void TFormComments::StatusUpdate() {
    if (ApplicationFormClosed.load()) return;
    if (TQMX_RemoteCommands_Manager* r = ZEL_RemoteCommands_Manager) {
        // A box the user is in is left alone. Signals are blocked so that showing the manager's
        // value does not count as input. The division drops the rest: 1500 ms is shown as 1.
        if (!SpinEdit_DeleteInputStr_Timeout->hasFocus() &&
            SpinEdit_DeleteInputStr_Timeout->value() != r->ParameterString_DeleteTimeOut / 1000) {
            const QSignalBlocker block(SpinEdit_DeleteInputStr_Timeout);
            SpinEdit_DeleteInputStr_Timeout->setValue(r->ParameterString_DeleteTimeOut / 1000);
        }
        if (!CheckBox_ShowIDString->hasFocus()) CheckBox_ShowIDString->setChecked(!r->HideIDString());
        if (Label_CurrentInputIDString->text().compare(r->GetParameterString(), Qt::CaseInsensitive) != 0)
            Label_CurrentInputIDString->setText(r->GetParameterString());
    }
    TCommandListmanager* m = GlobalMediaManager ? GlobalMediaManager->CommandListManager() : nullptr;
    if (!m) return;
    // A rebuild or new selection during a mouse press or an open popup would take the rows from
    // under the user, so the pass waits.
    if (VirtualStringTree_Comments->hasFocus() &&
        (QApplication::mouseButtons() != Qt::NoButton || QApplication::activePopupWidget()))
        return;
    TCommandAccess access(m, false);
    if (!access.Granted()) return;
    TCommandList* list = ControlList();
    // The tag is remembered as soon as it is seen, so one change leads to one rebuild. The flag
    // can also be set by ForceUpdateCommandList or by a jump to a deleted command.
    if (list && list->LastChangedTag() != ControlCommandList_LastChangedTag_Merker) {
        ControlCommandList_LastChangedTag_Merker = list->LastChangedTag();
        NeedsUpdateCommentList = true;
    }
    if (NeedsUpdateCommentList) {
        NeedsUpdateCommentList = false;
        UpdateCommentList();
    }
    if (FShowAll) VirtualStringTree_Comments->expandAll();

    const int64_t p = GlobalMediaManager->PlayPosition();
    TCustomCommand* found = nullptr;
    // The control manager's answer has priority; the list is searched only when there is no
    // manager. Finding nothing leaves null, which becomes index -1.
    if (TControlManager* cm = GlobalControlManager())
        found = cm->CommandAtPos(p, -1, false);
    else if (list)
        if (const int i = list->IndexOfLastCommandInPosition(p, -1); i >= 0) found = list->GetCommand(i);
    FActualControlCommand = dynamic_cast<TControlCommand*>(found);
    if (FActualControlCommand && FActualControlCommand->CommandDeleted()) FActualControlCommand = nullptr;
    ActualControlCommand_Index = FActualControlCommand ? FActualControlCommand->CommandList_Index() : -1;
    // Part of the comparison below, because leaving the exact start moves the selection from the
    // command row to its gap row while the index stays the same.
    ActualControlCommandExactlyAtPlayPosition = FActualControlCommand && FActualControlCommand->StartZeit() == p;

    // Column 0 is enough: the other cells of these rows are empty, and the texts of command rows
    // do not depend on the position.
    const auto refreshTexts = [this] {
        // The distances of the start row and the gap rows follow the position.
        for (int i = 0; i < VirtualStringTree_Comments->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = VirtualStringTree_Comments->topLevelItem(i);
            if (i == 0) row->setText(0, CellText(row, 0));
            for (int k = 0; k < row->childCount(); ++k) row->child(k)->setText(0, CellText(row->child(k), 0));
        }
        VirtualStringTree_Comments->viewport()->update();
    };
    if (ActualControlCommand_Index == OldControlCommand_Index &&
        ActualControlCommandExactlyAtPlayPosition == OldControlCommandExactlyAtPlayPosition && FShowAll == FTreeTag) {
        refreshTexts();
        return;
    }
    VirtualStringTree_Comments->setUpdatesEnabled(false);
    {
        // Runs at the end of the block, also when something throws: the tree would otherwise stay
        // without updates. The old values are stored this late because the expand test below still
        // reads them.
        const auto done = qScopeGuard([this] {
            FTreeTag = FShowAll;
            OldControlCommand_Index = ActualControlCommand_Index;
            OldControlCommandExactlyAtPlayPosition = ActualControlCommandExactlyAtPlayPosition;
            VirtualStringTree_Comments->setUpdatesEnabled(true);
        });
        VirtualStringTree_Comments->clearSelection();
        // Coming from no known command with an unchanged mode, the rows are left as they are. This
        // covers a fresh rebuild and a click, both of which set -2, so rows the user opened are
        // not closed by a click.
        if (!(OldControlCommand_Index < 0 && FShowAll == FTreeTag)) {
            if (FShowAll)
                VirtualStringTree_Comments->expandAll();
            else
                VirtualStringTree_Comments->collapseAll();
        }
        if (QTreeWidgetItem* show = RowToShow(list, p)) {
            if (!FShowAll) {
                if (show->parent())
                    show->parent()->setExpanded(true);
                else
                    show->setExpanded(true);
            }
            // Selection and current item are set separately: NoUpdate keeps setCurrentItem from
            // changing the selection.
            show->setSelected(true);
            VirtualStringTree_Comments->setCurrentItem(show, 0, QItemSelectionModel::NoUpdate);
            VirtualStringTree_Comments->scrollToItem(show, QAbstractItemView::PositionAtCenter);
        }
        Label_ActualCommand->setText(FActualControlCommand ? commanderCommandCaption(FActualControlCommand)
                                                           : QString());
        if (!Memo_ActualComment->hasFocus())
            Memo_ActualComment->setPlainText(FActualControlCommand ? FActualControlCommand->GetComment() : QString());
    }
    // Needed after the selection has moved, because a selected gap row shows other distances than
    // an unselected one.
    refreshTexts();
}

void TFormComments::IdleAction(QObject* Sender, int64_t IdleTime) {
    if (ApplicationFormClosed.load()) return;
    try {
        TFormZELToolsWindow::IdleAction(Sender, IdleTime);
        if (!FHeaderLoaded) {
            // Set before the call, so that a failing load is not repeated at each idle. It also
            // permits FormWillBeClosed to save the layout.
            FHeaderLoaded = true;
            LoadHeader();
        }
        // At least 100 ticks lie between two passes, and none runs while the window manager
        // reports a state other than 0 or the window is hidden. A click moves NextIdleAction
        // further ahead.
        if (IdleTime >= NextIdleAction && CallOr(MainWindowServices().WindowManagerState, 0) == 0) {
            NextIdleAction = IdleTime + 100;
            if (isVisible()) StatusUpdate();
        }
    } catch (...) {
        // An exception ends this idle pass with a log entry instead of reaching the caller; a
        // later idle tries again.
        commanderLog(QStringLiteral("ControlTrackCommander.IdleAction exception: ") +
                     ExceptionText(std::current_exception()));
    }
}

// Postpones the next status pass by 200 ticks, so the clicked row stays selected for the time
// being, for instance for a double-click. The -2 then makes that pass go back to the row of the
// play position.
void TFormComments::VirtualStringTree_Comments_Click_UpdateSelection() {
    OldControlCommand_Index = -2;
    NextIdleAction = GlobalGetTickCount() + 200;
}

void TFormComments::VirtualStringTree_Comments_DblClick_GotoPosition(bool CtrlHeld) {
    const QList<QTreeWidgetItem*> selected = VirtualStringTree_Comments->selectedItems();
    TMehrSpurControl* control = CallOr(MainWindowServices().AssignedMehrSpurControl, nullptr);
    if (selected.isEmpty() || !control || !GlobalMediaManager) return;
    TCommandListmanager* m = GlobalMediaManager->CommandListManager();
    if (!m) return;
    TControlCommand* c = nullptr;
    int64_t position = 0;
    {
        TCommandAccess access(m, false);
        if (!access.Granted()) return;
        c = selected.first()->parent() ? nullptr : CommandOfRow(selected.first());
        if (!c) return;
        if (c->CommandDeleted()) NeedsUpdateCommentList = true;
        position = c->StartZeit();
    }
    // Already there: nothing happens, and the command's jump-here text is not executed either.
    if (position == GlobalMediaManager->PlayPosition()) return;
    CallIfSet(VisualOutputServices().BeginGlobalFreezeScreenIfEnabled);
    GlobalMediaManager->SetPlayPosition(position);
    // The position is read back rather than reused, so the locator follows the value the manager
    // really took.
    control->SetLocator(GlobalMediaManager->PlayPosition());
    CallIfSet(MainWindowServices().Scroll_Locator);
    // Ctrl gives a plain jump: the command's text for jumping here is left out. The menu entry
    // passes false and so executes it.
    if (!CtrlHeld)
        if (TControlManager* cm = GlobalControlManager()) cm->Execute_OnJumpHereExecuteCommand(c);
    // Keys go to the main window's shortcuts again.
    if (QWidget* focused = QApplication::focusWidget(); focused && window()->isAncestorOf(focused))
        focused->clearFocus();
}

void TFormComments::PopupMenu_CommentListPopup() {
    TMehrSpurControl* control = CallOr(MainWindowServices().AssignedMehrSpurControl, nullptr);
    const QList<QTreeWidgetItem*> selected = VirtualStringTree_Comments->selectedItems();
    // hasCommand includes the test for control, so the last line may use control without another
    // one. Jumping needs a command row; editing also needs a timeline that is not locked.
    const bool hasCommand =
        control && !selected.isEmpty() && !selected.first()->parent() && CommandOfRow(selected.first());
    MI_GotoPosition->setEnabled(hasCommand);
    MI_Editselectedcomment->setEnabled(hasCommand && control->SpurBearbeitungsModus() != SBM_Locked);
}

void TFormComments::MI_EditselectedcommentClick() {
    TMehrSpurControl* control = CallOr(MainWindowServices().AssignedMehrSpurControl, nullptr);
    const QList<QTreeWidgetItem*> selected = VirtualStringTree_Comments->selectedItems();
    if (!control || control->SpurBearbeitungsModus() == SBM_Locked || selected.isEmpty() || !GlobalMediaManager) return;
    TControlCommand* c = selected.first()->parent() ? nullptr : CommandOfRow(selected.first());
    TCommandListmanager* m = GlobalMediaManager->CommandListManager();
    if (!c || c->CommandDeleted() || !m || !ControlCommandEditor) return;
    m->UnSelectAll(nullptr);
    m->Select(c);
    ControlCommandEditor->Execute(c);
}

void TFormComments::MI_PrintCommentListClick() {
    if (!GlobalMediaManager || !GlobalMediaManager->CommandListManager()) return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Control-track commander"));
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Print comment-list"));
    // Raised while the dialog is open and lowered by the guard on leaving the function, so it also
    // covers the printing itself.
    ++ModalDialogCounter;
    const auto lower = qScopeGuard([] { --ModalDialogCounter; });
    const bool confirmed = dialog.exec() == QDialog::Accepted;
    if (confirmed) PrintCommentList(printer);
}

bool TFormComments::PrintCommentList(QPrinter& Printer) {
    commanderLog(QStringLiteral("Printing the comment-list..."));
    QPainter painter;
    if (!painter.begin(&Printer)) {
        commanderLog(QStringLiteral("Printing the comment-list failed: the printer cannot be used"));
        return false;
    }
    // The printable area in device pixels. At 1200 dpi and with a 96 dpi screen, the factor below
    // is 12.5 page pixels per screen pixel.
    const QRectF page = Printer.pageLayout().paintRectPixels(Printer.resolution());
    // The tree's pixels become the page's at the screen's size.
    const double screenToPage = double(Printer.resolution()) / double(std::max(1, logicalDpiX()));
    const int rows = PaintCommentList(painter, page.size().toSize(), screenToPage, [&Printer] { Printer.newPage(); });
    painter.end();
    commanderLog(QStringLiteral("Printing the comment-list OK (%1 rows)").arg(rows));
    return true;
}

// Returns the number of rows painted, 0 without a visible column or page area. NewPage is a
// callback, so the layout does not depend on a printer.
int TFormComments::PaintCommentList(QPainter& Painter, const QSize& Page, double Scale,
                                    const std::function<void()>& NewPage) {
    QHeaderView* header = VirtualStringTree_Comments->header();
    // The columns in their shown order and widths.
    std::vector<int> columns;
    int treeWidth = 0;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical) || header->sectionSize(logical) <= 0) continue;
        columns.push_back(logical);
        treeWidth += header->sectionSize(logical);
    }
    if (columns.empty() || Page.isEmpty()) return 0;
    // The rows as shown: gap rows only where their command row is expanded.
    std::vector<QTreeWidgetItem*> rows;
    for (int i = 0; i < VirtualStringTree_Comments->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = VirtualStringTree_Comments->topLevelItem(i);
        if (row->isHidden()) continue;
        rows.push_back(row);
        if (row->isExpanded())
            for (int k = 0; k < row->childCount(); ++k)
                if (!row->child(k)->isHidden()) rows.push_back(row->child(k));
    }
    // As wide as the page at most.
    const double scale = std::min(Scale, double(Page.width()) / double(std::max(1, treeWidth)));
    // With a page 12000 pixels wide and Scale 12.5, a tree of 1600 is shrunk to 12000 / 1600 =
    // 7.5, while one of 800 keeps 12.5. From here on coordinates are tree pixels, so the page size
    // is divided by the scale: 12000 / 12.5 = 960.
    Painter.save();
    Painter.scale(scale, scale);
    const int width = int(Page.width() / scale), height = int(Page.height() / scale);
    const int listWidth = std::min(width, treeWidth);
    const QFont rowFont = VirtualStringTree_Comments->font();
    const int rowHeight = std::max(QFontMetrics(rowFont).height() + 6, 18);
    QFont headerFont = rowFont;
    headerFont.setBold(true);
    const QPen textPen{QColor(0, 0, 0)}, linePen{QColor(200, 200, 200)};
    // Lays the cells out from left to right in shown order. A cell that would pass the right edge
    // is cut, down to width 0.
    const auto cellRects = [&](int Top) {
        std::vector<QRect> cells;
        int x = 0;
        for (int logical : columns) {
            const int w = header->sectionSize(logical);
            cells.emplace_back(x, Top, std::min(w, std::max(0, width - x)), rowHeight);
            x += w;
        }
        return cells;
    };
    const auto paintHeader = [&](int Top) {
        Painter.setFont(headerFont);
        Painter.setPen(textPen);
        const std::vector<QRect> cells = cellRects(Top);
        Painter.fillRect(QRect(0, Top, listWidth, rowHeight), QColor(230, 230, 230));
        for (size_t c = 0; c < columns.size(); ++c) {
            Painter.drawRect(cells[c]);
            Painter.drawText(cells[c].adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft,
                             VirtualStringTree_Comments->headerItem()->text(columns[c]));
        }
        Painter.setFont(rowFont);
    };
    int top = 0;
    paintHeader(top);
    top += rowHeight;
    for (QTreeWidgetItem* row : rows) {
        // A row is not split. With a height of 100 and rows of 18 the header takes 0 to 18 and
        // four rows end at 90; the fifth would end at 108, so it starts a new page under a
        // repeated header.
        if (top + rowHeight > height) {
            NewPage();
            top = 0;
            paintHeader(top);
            top += rowHeight;
        }
        const std::vector<QRect> cells = cellRects(top);
        for (size_t c = 0; c < columns.size(); ++c) {
            if (columns[c] == 3) {
                PaintChannelStrip(&Painter, cells[c].adjusted(1, 1, -1, -1), row);
                continue;
            }
            Painter.setPen(textPen);
            const QString text = Painter.fontMetrics().elidedText(CellText(row, columns[c]), Qt::ElideRight,
                                                                  std::max(0, cells[c].width() - 6));
            Painter.drawText(cells[c].adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
        }
        Painter.setPen(linePen);
        Painter.drawLine(0, top + rowHeight - 1, listWidth, top + rowHeight - 1);
        top += rowHeight;
    }
    Painter.restore();
    return int(rows.size());
}

void TFormComments::FormWillBeClosed() {
    TFormZELToolsWindow::FormWillBeClosed();
    GlobalIni_WriteInteger(cCommanderSection, QStringLiteral("Memo_ActualComment_Height"), FSplitter->sizes().value(0));
    TIniFont font;
    font.Name = Memo_ActualComment->font().family();
    font.Size = Memo_ActualComment->font().pointSize();
    GlobalIni_WriteFont(cCommanderSection, QStringLiteral("Memo_ActualComment"), font);
    // Without a loaded header the tree still has its default layout, and saving that would
    // overwrite the stored one.
    if (FHeaderLoaded) {
        QString error;
        const QString file = ControlTrackCommanderHeaderFileName();
        QFile::remove(file);
        if (!SaveHeaderLayoutFile(VirtualStringTree_Comments->header(), file, &error))
            commanderLog(QStringLiteral("ControlTrackCommander.Headers.Save exception: ") + error);
    }
    VirtualStringTree_Comments->clear();
    FActualControlCommand = nullptr;
}

#include "moc_Form_Comments.cpp"
