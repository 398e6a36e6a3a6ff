// The "Filters and codecs" page against a stand-in manager: filling, moving
// selected names into the unused list, storing it on apply and on refresh,
// the default filters and the read-only property list of a double-clicked
// filter.

#include "mainwindow/GlobalSettings_PageFilters.h"

#include "mainwindow/GlobalSettings_Pages.h"
#include "services/MediaSourcesServices.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"
#include "support/TestWidgets.h"

#include <QComboBox>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <vector>

namespace {

// True when the picture holds more than one colour.
bool FilterPageHasPixels(const QImage& Image) {
    // The first pixel that differs ends the search. An empty image never enters the loops and
    // counts as having no content.
    for (int y = 0; y < Image.height(); y += 3)
        for (int x = 0; x < Image.width(); x += 3)
            if (Image.pixel(x, y) != Image.pixel(0, 0)) return true;
    return false;
}

class FilterPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // "Epsilon source" is also among the source filters, so a test can add it to the unused
        // names through the other memo.
        Lists.Filters = {"Alpha filter", "Beta decoder", "Gamma parser", "Delta sink", "Epsilon source"};
        Lists.UnusedFilters = {"Broken thing"};
        Lists.SourceFilters = {"Epsilon source", "File source"};
        Lists.AudioDecoders = {"[None]", "Beta decoder"};
        Lists.VideoDecoders = {"[None]", "Video decoder"};
        // No default is given for the video decoder, so that its combo box must show an empty text
        // instead of its first entry.
        Lists.DefaultSourceFilter = "File source";
        Lists.DefaultAudioDecoder = "Beta decoder";
        TMediaSourcesServices media;
        // Counting the reads lets a test tell a page that was filled again from one that only
        // stored.
        media.FilterLists = [this] {
            ++ListReads;
            return Lists;
        };
        // Keeps the new names as well, so a later read of the lists returns what the page has just
        // stored.
        media.StoreUnusedFiltersAndRescan = [this](const QStringList& Unused) {
            Stored.push_back(Unused);
            Lists.UnusedFilters = Unused;
        };
        media.SetDefaultFilter = [this](TMediaDefaultFilter Which, const QString& Name) {
            Defaults.push_back({Which, Name});
        };
        // Knows a single filter. For any other name it returns false, and then no dialog may open.
        media.FilterProperties = [](const QString& Name, QList<TMediaFilterProperty>& Properties) {
            if (Name != "Beta decoder") return false;
            Properties << TMediaFilterProperty{"name", "gchararray", "\"beta0\"", "The name of the object", true}
                       << TMediaFilterProperty{"latency", "guint64", "0", "Current latency", false};
            return true;
        };
        SetMediaSourcesServices(media);
    }
    void TearDown() override { SetMediaSourcesServices({}); }

    // From and To are offsets into the whole text, where each line break counts as one character.
    // The anchor is placed at From and the caret then moves to To, which selects what lies
    // between; equal values leave only a caret.
    static void SelectText(QPlainTextEdit* Memo, int From, int To) {
        QTextCursor cursor = Memo->textCursor();
        cursor.setPosition(From);
        cursor.setPosition(To, QTextCursor::KeepAnchor);
        Memo->setTextCursor(cursor);
    }

    TMediaFilterLists Lists;
    int ListReads = 0;
    std::vector<QStringList> Stored;
    std::vector<std::pair<TMediaDefaultFilter, QString>> Defaults;
};

// Each line begins one past the end of the line before, the one being the line break: 0, 0+2+1=3,
// 3+3+1=7, 7+1+1=9. All rows fit one rule: a line is touched when it begins before To and ends at
// or after From. So 2..3 touches "ab", which ends at 2, but not "cde", which begins at 3.
TEST(FilterPageSelection, LinesTouchedBySelection) {
    const QStringList lines = {"ab", "cde", "f", "ghij"};  // lines begin at 0, 3, 7, 9
    struct {
        int From, To;
        std::vector<int> Lines;
    } cases[] = {
        {1, 1, {0}},           // caret inside the first line
        {3, 3, {}},            // caret at a line's beginning touches nothing
        {1, 8, {0, 1, 2}},     // across three lines
        {2, 3, {0}},           // only the first line's separator
        {0, 13, {0, 1, 2, 3}}  // everything
    };
    for (const auto& c : cases)
        EXPECT_EQ(LinesTouchedBySelection(lines, c.From, c.To), c.Lines) << c.From << ".." << c.To;
}

TEST_F(FilterPageTest, FillMoveStoreAndRefresh) {
    TGlobalSettingsPage_Filters page;
    page.FiltersToDialog(false);
    EXPECT_EQ(page.Memo_AvailableFilters->toPlainText().split('\n'), Lists.Filters);
    EXPECT_EQ(page.Memo_UnusedFilters->toPlainText(), "Broken thing");
    EXPECT_EQ(page.ComboBox_Default_AudioCodec->itemText(0), "[None]");
    EXPECT_EQ(page.ComboBox_Default_AudioCodec->currentText(), "Beta decoder");
    EXPECT_EQ(page.ComboBox_Default_Sourcefilter->currentText(), "File source");
    EXPECT_EQ(page.ComboBox_Default_VideoCodec->currentText(), "");
    // Putting text into a memo fires the same change signal as typing does, so the fill must not
    // leave this flag set; otherwise the next apply would store a list nobody edited.
    EXPECT_FALSE(page.UnusedFiltersChanged) << "filling is no edit";

    // A selection from inside "Beta decoder" to inside "Delta sink" adds
    // those three names, in their order.
    const QString text = page.Memo_AvailableFilters->toPlainText();
    // The offsets are 18 and 45. Beta, Gamma and Delta begin at 13, 26 and 39, so the first and
    // last names are only partly selected but are still added whole.
    SelectText(page.Memo_AvailableFilters, text.indexOf("decoder"), text.indexOf("sink"));
    page.Button_AddSelectedFiltersToUnusedFilters->click();
    EXPECT_EQ(page.Memo_UnusedFilters->toPlainText(), "Broken thing\nBeta decoder\nGamma parser\nDelta sink");
    EXPECT_TRUE(page.UnusedFiltersChanged);

    // "^" takes the source memo's lines the same way.
    SelectText(page.Memo_AvailableSourceFilters, 2, 2);
    page.Button_AddSelectedSourceFiltersToUnusedFilters->click();
    EXPECT_TRUE(page.Memo_UnusedFilters->toPlainText().endsWith("\nEpsilon source"));

    // OK: the edited list is stored (and the lists rebuilt), nothing refilled.
    const int readsBefore = ListReads;
    page.ApplyUnusedFilters(true);
    // An ASSERT, because Stored[0] is read on the next line.
    ASSERT_EQ(Stored.size(), 1u);
    EXPECT_EQ(Stored[0], QStringList({"Broken thing", "Beta decoder", "Gamma parser", "Delta sink", "Epsilon source"}));
    EXPECT_EQ(ListReads, readsBefore);
    EXPECT_FALSE(page.UnusedFiltersChanged);
    // The store before this has cleared the flag, so this call finds nothing to do.
    page.ApplyUnusedFilters(false);
    EXPECT_EQ(Stored.size(), 1u) << "an unchanged list is not stored again";

    // "Refresh" with an unchanged list still stores, rebuilds and refills.
    Lists.Filters << "Zeta new";
    page.Button_Refresh_FilterList->click();
    EXPECT_EQ(Stored.size(), 2u);
    EXPECT_EQ(ListReads, readsBefore + 1);
    EXPECT_TRUE(page.Memo_AvailableFilters->toPlainText().endsWith("Zeta new"));

    // Empty lines and surrounding blanks are not stored as names.
    page.Memo_UnusedFilters->setPlainText("  Gamma parser \n\n");
    page.ApplyUnusedFilters(false);
    EXPECT_EQ(Stored.back(), QStringList({"Gamma parser"}));
}

TEST_F(FilterPageTest, DefaultsGoToTheManagerAsTyped) {
    TGlobalSettingsPage_Filters page;
    page.FiltersToDialog(false);
    // Filling the combo boxes must not be reported to the manager as a choice.
    EXPECT_TRUE(Defaults.empty());
    page.ComboBox_Default_VideoCodec->setCurrentIndex(1);
    // Qt sends activated only when a user picks an entry, not for setCurrentIndex, so the signal
    // is sent by hand.
    emit page.ComboBox_Default_VideoCodec->activated(1);
    // A typed name goes as it is; the manager decides what it is.
    page.ComboBox_Default_AudioCodec->setEditText("videotestsrc ! fakesink");
    // setEditText does not finish an edit either; this signal stands for leaving the field or
    // pressing Enter.
    emit page.ComboBox_Default_AudioCodec->lineEdit()->editingFinished();
    ASSERT_EQ(Defaults.size(), 2u);
    EXPECT_EQ(Defaults[0].first, TMediaDefaultFilter::VideoDecoder);
    EXPECT_EQ(Defaults[0].second, "Video decoder");
    EXPECT_EQ(Defaults[1].first, TMediaDefaultFilter::AudioDecoder);
    EXPECT_EQ(Defaults[1].second, "videotestsrc ! fakesink");
}

TEST_F(FilterPageTest, DoubleClickListsPropertiesAndPagesArePainted) {
    QTabWidget tabs;
    auto* sheet = new QWidget;
    tabs.addTab(sheet, "Filters and codecs");
    const TGlobalSettingsPages pages = AddGlobalSettingsPages(nullptr, nullptr, sheet);
    ASSERT_NE(pages.Filters, nullptr);
    EXPECT_EQ(pages.Filters->parentWidget(), sheet);
    tabs.resize(760, 560);
    tabs.show();
    TGlobalSettingsPage_Filters& page = *pages.Filters;
    page.FiltersToDialog(false);
    // The memo has to be filled and visible before positions are taken from it, since the mouse
    // clicks below are aimed at laid-out text.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return page.isVisible(); }));

    // A line that names no filter: nothing opens.
    QPlainTextEdit* memo = page.Memo_AvailableFilters;
    // Each name is a line of its own, so the block number equals the filter's index in the list.
    const QTextBlock alpha = memo->document()->findBlockByNumber(0);
    // cursorRect gives viewport coordinates, so the click must go to the viewport and not to the
    // memo around it.
    const QPoint alphaPos = memo->cursorRect(QTextCursor(alpha)).center();
    zeltest::MouseDriver{*memo->viewport()}.DoubleClick(alphaPos);
    EXPECT_EQ(page.FilterPropertiesDialog(), nullptr);

    // "Beta decoder": its properties, read only.
    const QTextBlock beta = memo->document()->findBlockByNumber(1);
    QTextCursor betaCursor(beta);
    // Moves three characters into "Beta" so that the click lands inside the word. A double-click
    // marks one word only, yet the dialog must be for the whole line, "Beta decoder".
    betaCursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 3);
    zeltest::MouseDriver{*memo->viewport()}.DoubleClick(memo->cursorRect(betaCursor).center());
    QDialog* dialog = page.FilterPropertiesDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Beta decoder");
    // The table is found by its object name, which therefore must not change.
    auto* table = dialog->findChild<QTableWidget*>("StringGrid_FilterProperties");
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 0)->text(), "name");
    EXPECT_EQ(table->item(0, 1)->text(), "\"beta0\"");
    EXPECT_EQ(table->item(1, 2)->text(), "guint64");
    EXPECT_FALSE(table->item(0, 1)->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    ASSERT_TRUE(zeltest::WaitUntil([&] { return dialog->isVisible(); }));

    const QImage pagePicture = tabs.grab().toImage();
    EXPECT_TRUE(pagePicture.save(zeltest::screenshotPath("GlobalSettings_PageFilters")));
    EXPECT_TRUE(FilterPageHasPixels(pagePicture));
    const QImage dialogPicture = dialog->grab().toImage();
    EXPECT_TRUE(dialogPicture.save(zeltest::screenshotPath("GlobalSettings_FilterProperties")));
    EXPECT_TRUE(FilterPageHasPixels(dialogPicture));
    dialog->close();
    // The page must forget the dialog once it is closed; waiting gives the event loop time to
    // finish the closing.
    EXPECT_TRUE(zeltest::WaitUntil([&] { return page.FilterPropertiesDialog() == nullptr; }));
}

TEST(FilterPageUnset, WithoutTheManagerThePageStaysEmpty) {
    SetMediaSourcesServices({});
    TGlobalSettingsPage_Filters page;
    // Text is put in first, so the empty memo at the end shows that the fill cleared it and not
    // that it was empty all along.
    page.Memo_UnusedFilters->setPlainText("Something");
    page.FiltersToDialog(true);
    EXPECT_TRUE(page.Memo_AvailableFilters->toPlainText().isEmpty());
    EXPECT_TRUE(page.Memo_UnusedFilters->toPlainText().isEmpty());
    EXPECT_EQ(page.ComboBox_Default_AudioCodec->count(), 0);
}

}  // namespace
