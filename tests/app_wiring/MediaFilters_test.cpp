// The "Filters and codecs" page on the real streaming-media manager as the
// program wires it (App_Media): the lists hold what gst-inspect-1.0 reports
// of chosen elements, a double-click lists an element's properties, and an
// edited unused list survives OK and a restart of the manager.

#include "app/App_Media.h"

#include "foundation/Global_DataFolders.h"
#include "mainwindow/GlobalSettings_PageFilters.h"
#include "media/QMX_StreamingMEDIA_BaseClasses.h"
#include "platform/media/PlatformMedia.h"
#include "services/MediaSourcesServices.h"
#include "support/SpawnedProgram.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"
#include "support/TestWidgets.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace DShow;

// What gst-inspect-1.0 reports of one element.
struct TInspected {
    // Stays empty when the tool did not finish or reported no such element; the tests read that as
    // "not installed". The page's lists show this name, not the factory name.
    QString LongName;
    // Slash-separated categories, such as "Codec/Decoder/Audio".
    QString Klass;
    QStringList Properties;
};

// Runs the tool and picks its text report apart line by line. A run that does not finish within 30
// seconds gives an empty result, the same as an unknown element.
TInspected InspectElement(const QString& Factory) {
    TInspected result;
    zeltest::SpawnedProgram process(QStringLiteral("gst-inspect-1.0"), {Factory});
    if (!process.Finish(30000)) return result;
    bool inProperties = false;
    // Exactly two spaces and then a lower-case letter: "  name   : The name" yields "name", while
    // the more deeply indented lines that describe a property's flags and values do not match.
    static const QRegularExpression propertyLine(QStringLiteral("^  ([a-z][a-z0-9-]*)\\s*: "));
    for (const QString& line : QString::fromUtf8(process.Output()).split('\n')) {
        // 11 is the length of the label with its two leading spaces (2 + 9); trimmed() drops the
        // padding after it. For "  Klass" below it is 2 + 5 = 7.
        if (line.startsWith(QLatin1String("  Long-name"))) result.LongName = line.mid(11).trimmed();
        if (line.startsWith(QLatin1String("  Klass"))) result.Klass = line.mid(7).trimmed();
        // Only a line without indentation starts or ends a section, so the flag holds over the
        // indented lines. It is set before the match below, which would otherwise also pick up
        // similar lines of other sections.
        if (!line.startsWith(' ')) inProperties = line.startsWith(QLatin1String("Element Properties"));
        if (const auto match = propertyLine.match(line); inProperties && match.hasMatch())
            result.Properties << match.captured(1);
    }
    return result;
}

// Keeps the order of the box, as the tests also check which entry comes first.
QStringList ComboItems(const QComboBox* Box) {
    QStringList items;
    for (int i = 0; i < Box->count(); ++i) items << Box->itemText(i);
    return items;
}

class MediaFiltersWiring : public ::testing::Test {
protected:
    void SetUp() override {
        // Both skips come before a manager exists. TearDown still runs after a skip, which is why
        // StopManager accepts a missing manager.
        if (QStandardPaths::findExecutable(QStringLiteral("gst-inspect-1.0")).isEmpty())
            GTEST_SKIP() << "gst-inspect-1.0 is not installed";
        if (!InitPlatformMedia()) GTEST_SKIP() << "no media library";
        // File names are appended to this path as they are, so it has to end with the slash.
        Path_Configuration = Root.filePath(QStringLiteral("Configuration/"));
        QDir().mkpath(Path_Configuration);
        // The cache has to be on disk before StartManager, or the manager would build its lists
        // from the elements themselves.
        WriteFilterCache();
        InstallMediaSourcesServices();
        StartManager();
    }
    void TearDown() override {
        StopManager();
        SetMediaSourcesServices({});
    }

    // The filter cache of an earlier start, so that the manager does not
    // create every element once more: every filter, "filesrc" as the source.
    static void WriteFilterCache() {
        const TDSFilterEnumerator all;
        QStringList names;
        for (int i = 0; i < all.CountFilters(); ++i) names << all.FilterName(i);
        // The position in the same enumeration that supplies the lines of CurrentFilters.txt, so
        // both files agree on the numbering.
        const int fileSource = all.IndexOfCLSID(GuidFromName(QStringLiteral("filter:filesrc")));
        const auto write = [](const QString& Name, const QStringList& Lines) {
            QFile file(Path_Configuration + Name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
            for (const QString& line : Lines) file.write((line + '\n').toUtf8());
        };
        write(QStringLiteral("CurrentFilters.txt"), names);
        // A source line is the filter's index, zero-padded to eight digits, directly followed by
        // its name: index 42 gives "00000042" and then the name.
        write(QStringLiteral("CurrentSources.txt"),
              {QStringLiteral("%1").arg(fileSource, 8, 10, QChar('0')) + all.FilterName(fileSource)});
        // No lines, but the file is still created.
        write(QStringLiteral("CurrentSplitters.txt"), {});
    }
    void StartManager() {
        // The fixture owns the manager and the global only points to it. The global is set before
        // FinishCreate, so code that runs during it can already reach the manager.
        Manager = std::make_unique<TGlobal_streamingMEDIAObjectsManager>();
        Global_streamingMEDIAObjectsManager = Manager.get();
        Manager->FinishCreate(false);
    }
    // The program's close: the manager stores its lists, then it is freed.
    void StopManager() {
        if (!Manager) return;
        // Runs while the global still points to the manager; the global is then cleared before the
        // object is freed, so it never points to a deleted one.
        Manager->BeforeShutDown();
        Global_streamingMEDIAObjectsManager = nullptr;
        Manager.reset();
    }

    // Declared before Manager and therefore destroyed after it: the data folder outlives the
    // manager that stores its lists there.
    zeltest::ScopedDataRoot Root;
    std::unique_ptr<TGlobal_streamingMEDIAObjectsManager> Manager;
};

TEST_F(MediaFiltersWiring, ListsHoldWhatGstInspectReports) {
    TGlobalSettingsPage_Filters page;
    page.FiltersToDialog(false);
    const QStringList available = page.Memo_AvailableFilters->toPlainText().split('\n');
    const QStringList audio = ComboItems(page.ComboBox_Default_AudioCodec);
    const QStringList video = ComboItems(page.ComboBox_Default_VideoCodec);
    ASSERT_FALSE(audio.isEmpty());
    EXPECT_EQ(audio.first(), "[None]");
    ASSERT_FALSE(video.isEmpty());
    EXPECT_EQ(video.first(), "[None]");

    // Four decoders, each expected in the list of its kind, and an encoder and a converter that
    // must appear in neither.
    struct {
        const char* Factory;
        const QStringList* List;  // null: in neither decoder list
    } chosen[] = {{"vorbisdec", &audio}, {"opusdec", &audio},    {"theoradec", &video},
                  {"vp8dec", &video},    {"vorbisenc", nullptr}, {"audioconvert", nullptr}};
    int checked = 0;
    for (const auto& c : chosen) {
        const TInspected element = InspectElement(QString::fromLatin1(c.Factory));
        if (element.LongName.isEmpty()) continue;  // not installed here
        ++checked;
        SCOPED_TRACE(c.Factory);
        EXPECT_TRUE(available.contains(element.LongName));
        // Compares whole categories: "Codec/Decoder/Audio" splits into three parts, one of which
        // is "Decoder".
        const bool decoder = element.Klass.split('/').contains("Decoder");
        if (c.List) {
            EXPECT_TRUE(decoder) << element.Klass.toStdString();
            EXPECT_TRUE(c.List->contains(element.LongName));
        } else {
            EXPECT_FALSE(audio.contains(element.LongName));
            EXPECT_FALSE(video.contains(element.LongName));
        }
    }
    // Elements that are not installed are passed over above; without this lower bound the test
    // could succeed having compared nothing.
    EXPECT_GE(checked, 3) << "too few of the chosen elements are installed";
    const TInspected fileSource = InspectElement(QStringLiteral("filesrc"));
    EXPECT_TRUE(page.Memo_AvailableSourceFilters->toPlainText().split('\n').contains(fileSource.LongName));
}

TEST_F(MediaFiltersWiring, DoubleClickListsTheElementsProperties) {
    const TInspected decoder = InspectElement(QStringLiteral("vorbisdec"));
    if (decoder.LongName.isEmpty()) GTEST_SKIP() << "no vorbis decoder";
    ASSERT_FALSE(decoder.Properties.isEmpty());
    TGlobalSettingsPage_Filters page;
    page.resize(700, 500);
    page.show();
    page.FiltersToDialog(false);
    ASSERT_TRUE(zeltest::WaitUntil([&] { return page.isVisible(); }));
    QPlainTextEdit* memo = page.Memo_AvailableFilters;
    // The memo holds one name per line, so the index in the split text is also the block number
    // used below. A missing name gives -1 and fails the next check.
    const int line = int(memo->toPlainText().split('\n').indexOf(decoder.LongName));
    ASSERT_GE(line, 0);
    QTextCursor cursor(memo->document()->findBlockByNumber(line));
    memo->setTextCursor(cursor);
    // The click position is in viewport coordinates, so the line has to be scrolled into view
    // before cursorRect is taken. The 4 pixels move the click from the line's start onto its text.
    memo->ensureCursorVisible();
    zeltest::MouseDriver{*memo->viewport()}.DoubleClick(memo->cursorRect(cursor).center() + QPoint(4, 0));
    QDialog* dialog = page.FilterPropertiesDialog();
    ASSERT_NE(dialog, nullptr);
    auto* table = dialog->findChild<QTableWidget*>("StringGrid_FilterProperties");
    ASSERT_NE(table, nullptr);
    QStringList shown;
    for (int row = 0; row < table->rowCount(); ++row) shown << table->item(row, 0)->text();
    // One-way check: the dialog may list more properties than were parsed, but none of the parsed
    // ones may be missing.
    for (const QString& property : decoder.Properties) EXPECT_TRUE(shown.contains(property)) << property.toStdString();
    dialog->close();

    // A pipeline description typed as a name is no filter: nothing opens.
    memo = page.Memo_UnusedFilters;
    memo->setPlainText(QStringLiteral("audiotestsrc ! vorbisenc ! fakesink"));
    // A new cursor stands at the start of the document, on the line just typed, which is the one
    // the call below is to look up.
    memo->setTextCursor(QTextCursor(memo->document()));
    page.TryOpenFilterConfigDLG(memo);
    // The dialog closed above has to be gone as well before this holds, hence the wait.
    EXPECT_TRUE(zeltest::WaitUntil([&] { return page.FilterPropertiesDialog() == nullptr; }));
}

TEST_F(MediaFiltersWiring, EditedUnusedListSurvivesOkAndRestart) {
    const TInspected decoder = InspectElement(QStringLiteral("vorbisdec"));
    if (decoder.LongName.isEmpty()) GTEST_SKIP() << "no vorbis decoder";
    {
        TGlobalSettingsPage_Filters page;
        page.FiltersToDialog(false);
        // Shows that the decoder is offered before it is marked unused; without this, its absence
        // at the end would prove nothing.
        EXPECT_TRUE(ComboItems(page.ComboBox_Default_AudioCodec).contains(decoder.LongName));
        page.Memo_UnusedFilters->appendPlainText(decoder.LongName);
        ASSERT_TRUE(page.UnusedFiltersChanged);
        page.ApplyUnusedFilters(true);  // OK
        EXPECT_FALSE(page.UnusedFiltersChanged);
        EXPECT_TRUE(Manager->UnusedFilters().contains(decoder.LongName));
    }
    // The first page is already destroyed and the manager is replaced, so the name can only come
    // back from what BeforeShutDown stored. The data folder stays the same and WriteFilterCache is
    // not run again.
    StopManager();
    StartManager();
    EXPECT_TRUE(Manager->UnusedFilters().contains(decoder.LongName));
    TGlobalSettingsPage_Filters page;
    page.FiltersToDialog(false);
    EXPECT_TRUE(page.Memo_UnusedFilters->toPlainText().split('\n').contains(decoder.LongName));
    EXPECT_FALSE(ComboItems(page.ComboBox_Default_AudioCodec).contains(decoder.LongName));
}

}  // namespace
