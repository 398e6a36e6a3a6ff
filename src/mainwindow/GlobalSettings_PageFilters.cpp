/*
 * Shows the media filter lists and turns edits into calls on MediaSourcesServices().
 * FiltersToDialog reads all lists and defaults in one go and fills the memos and boxes; FFilling
 * is set meanwhile so that the signals this raises do not count as user input. Edits of the unused
 * list only raise UnusedFiltersChanged and wait for ApplyUnusedFilters or the refresh button,
 * while a chosen default filter is handed on at once. Names are plain text lines, so the add
 * buttons and the double-click work out filters from caret and selection positions.
 */
#include "mainwindow/GlobalSettings_PageFilters.h"

#include "foundation/ZEL_Services.h"
#include "services/MediaSourcesServices.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

const QString kAddSelectedHint = QStringLiteral("Add selected filter(s) to unused filters");

// Empty lines are kept, so an index in the result is also the line number in the memo, which the
// selection code relies on. An empty memo gives one empty line, not an empty list.
QStringList memoLines(const QPlainTextEdit* Memo) { return Memo->toPlainText().split(QLatin1Char('\n')); }

// The memo's lines as names: trimmed, empty ones left out.
QStringList memoNames(const QPlainTextEdit* Memo) {
    QStringList names;
    // Order and duplicates stay as typed: " A ", an empty line and "B" give A, B. A memo with
    // nothing but blanks gives an empty list.
    for (const QString& line : memoLines(Memo))
        if (const QString name = line.trimmed(); !name.isEmpty()) names << name;
    return names;
}

QPlainTextEdit* filterMemo(QWidget* Parent, const QString& ObjectName, bool ReadOnly) {
    auto* memo = new QPlainTextEdit(Parent);
    memo->setObjectName(ObjectName);
    memo->setReadOnly(ReadOnly);
    // Without wrapping, each visible row is exactly one filter name, however long it is.
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Read-only memos still show where a selection begins.
    if (ReadOnly) memo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return memo;
}

// The box has to be editable: the constructor connects to its lineEdit(), which is null otherwise,
// and a default that is not among the listed items must still be shown and typed. NoInsert keeps
// typed names out of the drop-down list.
QComboBox* defaultFilterBox(QWidget* Parent, const QString& ObjectName, const QString& Hint) {
    auto* box = new QComboBox(Parent);
    box->setObjectName(ObjectName);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setToolTip(Hint);
    return box;
}

QGroupBox* titledGroup(QWidget* Parent, const QString& Caption, QWidget* Content, QWidget* TitleButtons = nullptr) {
    auto* group = new QGroupBox(Caption, Parent);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(4, 4, 4, 4);
    // The buttons become the first row inside the box, as a QGroupBox title can't hold widgets.
    // Adding to the layout also makes the group the parent of both widgets.
    if (TitleButtons) layout->addWidget(TitleButtons);
    layout->addWidget(Content);
    return group;
}

// The text goes in last because filling an empty box selects its first item and would overwrite
// it. With items A and B and the text C the box shows C, though C is not in the list.
void setComboItems(QComboBox* Box, const QStringList& Items, const QString& Text) {
    Box->clear();
    Box->addItems(Items);
    Box->setEditText(Text);
}

}  // namespace

std::vector<int> LinesTouchedBySelection(const QStringList& Lines, int SelStart, int SelEnd) {
    std::vector<int> touched;
    int begin = 0;
    for (int i = 0; i < Lines.size(); ++i) {
        const int end = begin + int(Lines[i].size()) + 1;
        if (begin < SelEnd && end > SelStart) touched.push_back(i);
        begin = end;
    }
    return touched;
}

// Builds the widgets and connects them but asks the services for nothing; the lists stay empty
// until FiltersToDialog runs. The memos and boxes start as children of the page and move into
// their groups when the layouts take them.
TGlobalSettingsPage_Filters::TGlobalSettingsPage_Filters(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("GlobalSettingsPage_Filters"));
    Memo_AvailableFilters = filterMemo(this, QStringLiteral("Memo_AvailableFilters"), true);
    Memo_UnusedFilters = filterMemo(this, QStringLiteral("Memo_UnusedFilters"), false);
    Memo_UnusedFilters->setToolTip(QStringLiteral("Add filtername here if this filters causes problems"));
    Memo_AvailableSourceFilters = filterMemo(this, QStringLiteral("Memo_AvailableSourceFilters"), true);

    // "Available filters" with "Refresh" and "->" on its title row ("->" kept
    // at the right).
    auto* availableTitle = new QWidget(this);
    auto* availableTitleRow = new QHBoxLayout(availableTitle);
    availableTitleRow->setContentsMargins(0, 0, 0, 0);
    Button_Refresh_FilterList = new QPushButton(QStringLiteral("Refresh"), availableTitle);
    Button_Refresh_FilterList->setObjectName(QStringLiteral("Button_Refresh_FilterList"));
    Button_Refresh_FilterList->setToolTip(
        QStringLiteral("Re-read filters/codecs from system (Restarting program is recommended if system "
                       "filter/codec configuration changed)"));
    Button_AddSelectedFiltersToUnusedFilters = new QPushButton(QStringLiteral("->"), availableTitle);
    Button_AddSelectedFiltersToUnusedFilters->setObjectName(QStringLiteral("Button_AddSelectedFiltersToUnusedFilters"));
    Button_AddSelectedFiltersToUnusedFilters->setToolTip(kAddSelectedHint);
    availableTitleRow->addWidget(Button_Refresh_FilterList);
    availableTitleRow->addStretch(1);
    availableTitleRow->addWidget(Button_AddSelectedFiltersToUnusedFilters);

    auto* sourceTitle = new QWidget(this);
    auto* sourceTitleRow = new QHBoxLayout(sourceTitle);
    sourceTitleRow->setContentsMargins(0, 0, 0, 0);
    Button_AddSelectedSourceFiltersToUnusedFilters = new QPushButton(QStringLiteral("^"), sourceTitle);
    Button_AddSelectedSourceFiltersToUnusedFilters->setObjectName(
        QStringLiteral("Button_AddSelectedSourceFiltersToUnusedFilters"));
    Button_AddSelectedSourceFiltersToUnusedFilters->setToolTip(kAddSelectedHint);
    sourceTitleRow->addStretch(1);
    sourceTitleRow->addWidget(Button_AddSelectedSourceFiltersToUnusedFilters);

    ComboBox_Default_Sourcefilter = defaultFilterBox(this, QStringLiteral("ComboBox_Default_Sourcefilter"),
                                                     QStringLiteral("Always use selected filter as source"));
    ComboBox_Default_AudioCodec = defaultFilterBox(this, QStringLiteral("ComboBox_Default_AudioCodec"),
                                                   QStringLiteral("Use selected codec as default audio decoder"));
    ComboBox_Default_VideoCodec = defaultFilterBox(this, QStringLiteral("ComboBox_Default_VideoCodec"),
                                                   QStringLiteral("Use selected codec as default video decoder"));

    auto* unusedGroup = titledGroup(this, QStringLiteral("Unused filters"), Memo_UnusedFilters);
    unusedGroup->setToolTip(Memo_UnusedFilters->toolTip());

    auto* sourceDefault = new QGroupBox(QStringLiteral("Default source filter"), this);
    sourceDefault->setToolTip(ComboBox_Default_Sourcefilter->toolTip());
    auto* sourceDefaultLayout = new QVBoxLayout(sourceDefault);
    sourceDefaultLayout->addWidget(ComboBox_Default_Sourcefilter);
    sourceDefaultLayout->addStretch(1);

    // The two decoder panels share their row half and half.
    auto* decoders = new QWidget(this);
    auto* decodersRow = new QHBoxLayout(decoders);
    decodersRow->setContentsMargins(0, 0, 0, 0);
    auto* audioDefault = new QGroupBox(QStringLiteral("Default audio-decoder"), decoders);
    audioDefault->setToolTip(ComboBox_Default_AudioCodec->toolTip());
    (new QVBoxLayout(audioDefault))->addWidget(ComboBox_Default_AudioCodec);
    auto* videoDefault = new QGroupBox(QStringLiteral("Default video-decoder"), decoders);
    videoDefault->setToolTip(ComboBox_Default_VideoCodec->toolTip());
    (new QVBoxLayout(videoDefault))->addWidget(ComboBox_Default_VideoCodec);
    decodersRow->addWidget(audioDefault, 1);
    decodersRow->addWidget(videoDefault, 1);

    // Spare height is shared 3:2 by the two memo rows; the decoder row has no stretch and keeps
    // its natural height across both columns.
    auto* grid = new QGridLayout(this);
    grid->addWidget(titledGroup(this, QStringLiteral("Available filters"), Memo_AvailableFilters, availableTitle), 0,
                    0);
    grid->addWidget(unusedGroup, 0, 1);
    grid->addWidget(
        titledGroup(this, QStringLiteral("Available source-filters"), Memo_AvailableSourceFilters, sourceTitle), 1, 0);
    grid->addWidget(sourceDefault, 1, 1);
    grid->addWidget(decoders, 2, 0, 1, 2);
    grid->setRowStretch(0, 3);
    grid->setRowStretch(1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    // textChanged also fires for setPlainText, so FFilling tells a reload from an edit. The add
    // buttons write to the memo without setting FFilling, so what they add counts as an edit and
    // gets stored.
    connect(Memo_UnusedFilters, &QPlainTextEdit::textChanged, this, [this] {
        if (!FFilling) UnusedFiltersChanged = true;
    });
    connect(Button_AddSelectedFiltersToUnusedFilters, &QPushButton::clicked, this,
            [this] { Button_AddSelectedFiltersToUnusedFiltersClick(Memo_AvailableFilters); });
    connect(Button_AddSelectedSourceFiltersToUnusedFilters, &QPushButton::clicked, this,
            [this] { Button_AddSelectedFiltersToUnusedFiltersClick(Memo_AvailableSourceFilters); });
    connect(Button_Refresh_FilterList, &QPushButton::clicked, this, [this] { Button_Refresh_FilterListClick(); });
    // activated covers a pick from the list, editingFinished a typed name. One input can raise
    // both, so the same name may be handed on twice.
    for (QComboBox* box : {ComboBox_Default_Sourcefilter, ComboBox_Default_AudioCodec, ComboBox_Default_VideoCodec}) {
        connect(box, &QComboBox::activated, this, [this, box] { DefaultFilterChosen(box); });
        connect(box->lineEdit(), &QLineEdit::editingFinished, this, [this, box] { DefaultFilterChosen(box); });
    }
    // Mouse events of a scroll area arrive at its viewport, so a filter on the memo itself would
    // not see the double-click.
    for (QPlainTextEdit* memo : {Memo_AvailableFilters, Memo_UnusedFilters, Memo_AvailableSourceFilters})
        memo->viewport()->installEventFilter(this);
}

void TGlobalSettingsPage_Filters::FiltersToDialog(bool Store, bool Closing) {
    // Storing comes before reading, so the lists below already reflect the new unused list.
    // Without Store the memo is simply refilled, which replaces any text not yet stored.
    if (Store) {
        CallIfSet(MediaSourcesServices().StoreUnusedFiltersAndRescan, memoNames(Memo_UnusedFilters));
        UnusedFiltersChanged = false;
    }
    if (Closing) return;
    const TMediaFilterLists lists = CallOr(MediaSourcesServices().FilterLists, TMediaFilterLists{});
    // Must stay set over the whole refill, as the setPlainText on the unused memo would otherwise
    // mark the list as edited and cause a needless rescan at the next apply.
    FFilling = true;
    Memo_AvailableFilters->setPlainText(lists.Filters.join(QLatin1Char('\n')));
    Memo_UnusedFilters->setPlainText(lists.UnusedFilters.join(QLatin1Char('\n')));
    Memo_AvailableSourceFilters->setPlainText(lists.SourceFilters.join(QLatin1Char('\n')));
    setComboItems(ComboBox_Default_Sourcefilter, lists.SourceFilters, lists.DefaultSourceFilter);
    setComboItems(ComboBox_Default_AudioCodec, lists.AudioDecoders, lists.DefaultAudioDecoder);
    setComboItems(ComboBox_Default_VideoCodec, lists.VideoDecoders, lists.DefaultVideoDecoder);
    FFilling = false;
}

// An untouched list causes no store and so no rescan. When the dialog stays open, the page is
// refilled after storing.
void TGlobalSettingsPage_Filters::ApplyUnusedFilters(bool Closing) {
    if (UnusedFiltersChanged) FiltersToDialog(true, Closing);
}

// Serves both add buttons; Source is the memo whose lines are copied. It changes only the text of
// the unused memo, and the store follows with the apply step or a refresh.
void TGlobalSettingsPage_Filters::Button_AddSelectedFiltersToUnusedFiltersClick(QPlainTextEdit* Source) {
    if (!Source) return;
    const QTextCursor cursor = Source->textCursor();
    const QStringList lines = memoLines(Source);
    QStringList added;
    // The indexes fit only because lines comes from the same unfiltered split that the cursor
    // positions refer to; memoNames would shift them.
    for (const int line : LinesTouchedBySelection(lines, cursor.selectionStart(), cursor.selectionEnd()))
        added << lines[line];
    if (added.isEmpty()) return;
    QString text = Memo_UnusedFilters->toPlainText();
    // Keeps the last existing name and the first new one on separate lines: "A" plus B and C
    // becomes A, B, C on three lines. Names already in the list are added again, and blank lines
    // copied along are dropped later by memoNames.
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
    Memo_UnusedFilters->setPlainText(text + added.join(QLatin1Char('\n')));
}

// Goes through the storing path even when nothing was edited, since that service call is also the
// one that rescans.
void TGlobalSettingsPage_Filters::Button_Refresh_FilterListClick() { FiltersToDialog(true); }

// currentText is the text of the edit field, so a typed name outside the list, or an empty text,
// is handed on as it is. A box that is neither of the first two counts as the video decoder.
void TGlobalSettingsPage_Filters::DefaultFilterChosen(QComboBox* Box) {
    if (FFilling) return;
    const TMediaDefaultFilter which = Box == ComboBox_Default_Sourcefilter ? TMediaDefaultFilter::Source
                                      : Box == ComboBox_Default_AudioCodec ? TMediaDefaultFilter::AudioDecoder
                                                                           : TMediaDefaultFilter::VideoDecoder;
    CallIfSet(MediaSourcesServices().SetDefaultFilter, which, Box->currentText());
}

bool TGlobalSettingsPage_Filters::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::MouseButtonDblClick) {
        for (QPlainTextEdit* memo : {Memo_AvailableFilters, Memo_UnusedFilters, Memo_AvailableSourceFilters}) {
            if (Watched != memo->viewport()) continue;
            // The filter runs before the memo handles the event, so the caret is moved here first;
            // TryOpenFilterConfigDLG reads the name from the caret's line. The event position is
            // relative to the viewport, as cursorForPosition expects.
            memo->setTextCursor(memo->cursorForPosition(static_cast<QMouseEvent*>(Event)->position().toPoint()));
            TryOpenFilterConfigDLG(memo);
            // The event ends here even when the line was empty, so the memo does not go on to
            // select the word.
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

void TGlobalSettingsPage_Filters::TryOpenFilterConfigDLG(QPlainTextEdit* Memo) {
    if (!Memo) return;
    // A text block is one line of the memo. Trimming matches memoNames, so a name with stray
    // blanks is looked up in the form in which it is stored.
    const QString name = Memo->textCursor().block().text().trimmed();
    if (!name.isEmpty()) ShowFilterProperties(name);
}

void TGlobalSettingsPage_Filters::ShowFilterProperties(const QString& FilterName) {
    QList<TMediaFilterProperty> properties;
    // Asked before the old dialog is closed: when the filter gives no properties, the list shown
    // before stays open.
    if (!CallOr(MediaSourcesServices().FilterProperties, false, FilterName, properties)) return;
    if (FPropertiesDialog) FPropertiesDialog->close();

    auto* dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("FilterPropertiesDLG"));
    // Closing destroys the dialog, and the QPointer member then turns null by itself. The dialog
    // is not modal, so the settings stay usable beside it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(FilterName);
    auto* table = new QTableWidget(int(properties.size()), 4, dialog);
    table->setObjectName(QStringLiteral("StringGrid_FilterProperties"));
    table->setHorizontalHeaderLabels(
        {QStringLiteral("Property"), QStringLiteral("Value"), QStringLiteral("Type"), QStringLiteral("Description")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    for (int row = 0; row < properties.size(); ++row) {
        const TMediaFilterProperty& property = properties[row];
        const QStringList cells = {property.Name, property.Value, property.TypeName, property.Description};
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            // The flags leave out editing. Properties that are not writable are merely greyed; the
            // others can't be changed here either.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            if (!property.Writable) item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
            table->setItem(row, column, item);
        }
    }
    table->resizeColumnsToContents();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    // The Close button has the reject role, so it raises rejected and not accepted. reject()
    // honours WA_DeleteOnClose as well.
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(FilterName, dialog));
    layout->addWidget(table);
    layout->addWidget(buttons);
    dialog->resize(640, 420);
    FPropertiesDialog = dialog;
    dialog->show();
}
