// "Select and configurate filter": the category and filter lists over the
// media graph layer's categories, what the choice stores in the
// configuration, OK and Cancel, and the property-page buttons.

#include "media/forms/Form_ZuzezuvoDLG_DSFilterConfigurator.h"
#include "project/Datei_SectionItem.h"
#include "services/WindowLayerServices.h"
#include "support/TestSupport.h"

#include "media_forms/FilterConfigurationTestSupport.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Checks the text of the filter entries, then drives the dialog through its own widgets. Run
// queues a step before Execute starts the dialog; the step works on the open form, and a click on
// OK or Cancel then ends it. Choices go into the dialog's own configuration, which reaches the
// caller's object on OK and is dropped on Cancel. The form outlives Execute and remembers its last
// choice, so tear-down deletes it. Expected names are read from the enumerator because the
// installed filters differ between machines.
TEST(DSFilterConfiguratorEntries, NumbersAndRepeatedNames) {
    struct TCase {
        QStringList Names;
        QStringList Entries;
    };
    // The leading number is the position from 0, and the suffix counts earlier occurrences. The
    // fifth name, Alpha, has two before it and becomes "4.  Alpha (2)". Empty names are counted
    // like others.
    const TCase Cases[] = {
        {{}, {}},
        {{"Alpha"}, {"0.  Alpha"}},
        // Repetitions are counted per name, ignoring case, from 1.
        {{"Alpha", "beta", "alpha", "BETA", "Alpha"},
         {"0.  Alpha", "1.  beta", "2.  alpha (1)", "3.  BETA (1)", "4.  Alpha (2)"}},
        {{"", ""}, {"0.  ", "1.   (1)"}},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(DSFilterConfiguratorFilterEntries(C.Names), C.Entries) << C.Names.join('|').toStdString();
}

class DSFilterConfiguratorDialog : public mediaformstest::MessageRecordingTest {
protected:
    void TearDown() override {
        MessageRecordingTest::TearDown();
        // Without this the next test would start from the choice made in the previous one.
        // Deleting is harmless if no form was created.
        delete Form_ZuzezuvoDLG_DSFilterConfigurator.data();
    }
    // Runs Execute; Step runs once the dialog is up, then OK or CANCEL.
    bool Run(TQMX_DShowFilterConfiguration* Configuration,
             const std::function<void(TForm_ZuzezuvoDLG_DSFilterConfigurator*)>& Step, bool Ok) {
        // A zero timer fires only when an event loop runs, which here is the one inside Execute.
        // The references stay valid because Run is still waiting for Execute at that point.
        QTimer::singleShot(0, [&] {
            TForm_ZuzezuvoDLG_DSFilterConfigurator* Form = Form_ZuzezuvoDLG_DSFilterConfigurator;
            if (!Form) return;
            // An ASSERT that fails in Step returns from Step only, so the click below still closes
            // the dialog and the test cannot hang in it.
            Step(Form);
            (Ok ? Form->Button_OK : Form->Button_CANCEL)->click();
        });
        return TForm_ZuzezuvoDLG_DSFilterConfigurator::Execute(Configuration);
    }
    static void Choose(QComboBox* Box, int Index) {
        Box->setCurrentIndex(Index);
        // Qt emits activated only when a user picks an entry, not on setCurrentIndex, so the
        // signal is sent by hand.
        emit Box->activated(Index);
    }
    static QStringList FilterNames(int Category) {
        DShow::TDSFilterEnumerator E;
        E.SelectIndexCategory(Category);
        QStringList Names;
        for (int i = 0; i < E.CountFilters(); ++i) Names << E.FilterName(i);
        return Names;
    }
};

TEST_F(DSFilterConfiguratorDialog, ChoosingCategoryAndFilterStoresThemAndOkCopiesBack) {
    const QStringList Filters = FilterNames(0);  // every element factory
    // The step below picks the entry with index 2, so at least three filters are needed.
    ASSERT_GT(Filters.size(), 2);
    TQMX_DShowFilterConfiguration Config;
    ASSERT_TRUE(Run(
        &Config,
        [&](TForm_ZuzezuvoDLG_DSFilterConfigurator* Form) {
            EXPECT_EQ(Form->windowTitle(), QStringLiteral("Select and configurate filter"));
            ASSERT_EQ(Form->ComboBox_Category->count(), DShow::TDSFilterEnumerator::CountCategories());
            EXPECT_EQ(Form->ComboBox_Category->currentIndex(), -1);
            EXPECT_EQ(Form->ComboBox_Filter->count(), 0);
            // Nothing chosen: the property-page button does nothing.
            Form->Button_Configurate_Filter->click();
            EXPECT_TRUE(Messages.isEmpty());

            Choose(Form->ComboBox_Category, 0);
            EXPECT_EQ(Form->ComboBox_Filter->count(), Filters.size());
            // Filling the box must not choose a filter by itself.
            EXPECT_EQ(Form->ComboBox_Filter->currentIndex(), -1);
            Choose(Form->ComboBox_Filter, 2);
            // The dialog's working copy, not Config, which is compared only after OK.
            const TQMX_DShowFilterConfiguration* C = Form->FilterConfigurator();
            EXPECT_EQ(C->FCategoryIndex, 0);
            EXPECT_EQ(C->FCategoryName, DShow::TDSFilterEnumerator::CategoryName(0));
            EXPECT_EQ(C->FFilterIndex, 2);
            EXPECT_EQ(C->FFilterName, Filters[2]);
            // The description keeps the numbered entry as displayed, while FFilterName holds the
            // plain name.
            EXPECT_EQ(C->FFilterNameDescr, Form->ComboBox_Filter->itemText(2));
            EXPECT_TRUE(C->FFilterNameDescr.startsWith(QStringLiteral("2.  ")));

            // There are no property pages: the button says so, nothing changes.
            Form->Button_Configurate_Filter->click();
            Form->Button_Configurate_Pins->click();
            // One message for each button. The click made before a choice left none, so the count
            // starts from 0.
            EXPECT_EQ(Messages.size(), 2);
            // A failed EXPECT does not stop the step, so the index needs its own guard.
            if (!Messages.isEmpty()) EXPECT_TRUE(Messages[0].contains(Filters[2]));
            EXPECT_EQ(C->FFilterIndex, 2);

            const QImage Shot = Form->grab().toImage();
            Shot.save(zeltest::screenshotPath(QStringLiteral("Media_DSFilterConfigurator")));
            ASSERT_FALSE(Shot.isNull());
            const QPoint Ok = Form->Button_OK->mapTo(Form, Form->Button_OK->rect().center());
            const QPoint Box = Form->ComboBox_Filter->mapTo(Form, Form->ComboBox_Filter->rect().center());
            // The corner pixel stands for the background. A button or box that was not painted
            // would show the same colour at its centre.
            EXPECT_NE(Shot.pixelColor(2, 2), Shot.pixelColor(Ok));
            EXPECT_NE(Shot.pixelColor(2, 2), Shot.pixelColor(Box));
        },
        true));
    EXPECT_EQ(Config.FCategoryName, DShow::TDSFilterEnumerator::CategoryName(0));
    EXPECT_EQ(Config.FFilterName, Filters[2]);

    // The choice survives the project file's "DSFC_" keys.
    TQMX_DShowFilterConfiguration Back;
    // An ASSERT inside the helper returns only from the helper; this wrapper makes the test stop
    // as well.
    ASSERT_NO_FATAL_FAILURE(mediaformstest::RoundTripFilterConfiguration(Config, QStringLiteral("Filter"), Back));
    EXPECT_TRUE(Back.SameDataAs(&Config));
    EXPECT_EQ(Back.FFilterNameDescr, Config.FFilterNameDescr);

    // Without an argument the dialog starts from its last choice.
    ASSERT_FALSE(Run(
        nullptr,
        [&](TForm_ZuzezuvoDLG_DSFilterConfigurator* Form) {
            // The form was kept after the first run, so both choices are back although no
            // configuration is passed.
            EXPECT_EQ(Form->ComboBox_Category->currentIndex(), 0);
            EXPECT_EQ(Form->ComboBox_Filter->currentIndex(), 2);
        },
        false));
}

TEST_F(DSFilterConfiguratorDialog, AnotherCategoryKeepsTheFilterAndCancelChangesNothing) {
    const int Other = DShow::TDSFilterEnumerator::CountCategories() - 1;
    const QStringList OtherFilters = FilterNames(Other);
    const QStringList Filters = FilterNames(0);
    ASSERT_GT(Filters.size(), 1);
    TQMX_DShowFilterConfiguration Config;
    Config.SetCategoryIndex(0);
    Config.SetCategoryName(DShow::TDSFilterEnumerator::CategoryName(0));
    Config.SetFilterIndex(1);
    Config.SetFilterName(Filters[1]);
    // A copy for comparison, since Config itself is handed to the dialog.
    TQMX_DShowFilterConfiguration Before;
    Before.CopyDataFrom(&Config);

    EXPECT_FALSE(Run(
        &Config,
        [&](TForm_ZuzezuvoDLG_DSFilterConfigurator* Form) {
            // A configuration that is already filled is preselected when the dialog opens.
            EXPECT_EQ(Form->ComboBox_Filter->currentIndex(), 1);
            Choose(Form->ComboBox_Category, Other);
            const TQMX_DShowFilterConfiguration* C = Form->FilterConfigurator();
            EXPECT_EQ(Form->ComboBox_Filter->count(), OtherFilters.size());
            EXPECT_EQ(C->FCategoryName, DShow::TDSFilterEnumerator::CategoryName(Other));
            // A change of category replaces only the category fields; the filter index and name
            // still come from category 0.
            EXPECT_EQ(C->FFilterIndex, 1);
            EXPECT_EQ(C->FFilterName, Filters[1]);
            // The kept index 1 is shown if the new category has such an entry. With a single
            // filter in it, nothing is selected.
            EXPECT_EQ(Form->ComboBox_Filter->currentIndex(), OtherFilters.size() > 1 ? 1 : -1);
            // The stored name no longer matches the category's entry.
            if (OtherFilters.size() <= 1 || OtherFilters[1] != Filters[1]) {
                // Entry 1 has another name here than the stored one, so the button stays silent.
                // Where both names happen to agree, this check is skipped.
                Form->Button_Configurate_Filter->click();
                EXPECT_TRUE(Messages.isEmpty());
            }
        },
        false));
    EXPECT_TRUE(Config.SameDataAs(&Before));
    EXPECT_EQ(Config.FCategoryIndex, 0);
    EXPECT_EQ(Config.FFilterIndex, 1);
}

}  // namespace
