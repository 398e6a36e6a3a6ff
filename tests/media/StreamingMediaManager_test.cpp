// The process-wide streaming-media manager: filter categories and lookups,
// the default filters and their settings, filter lists, the unused-filter
// list, the AVI demultiplexer merit rule and the filter scan on its own thread.

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "media/QMX_StreamingMEDIA_BaseClasses.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using namespace DShow;

class StreamingMediaManager : public ::testing::Test {
protected:
    zeltest::ScopedDataRoot Root;
    void SetUp() override {
        if (!InitPlatformMedia()) GTEST_SKIP() << "no media library";
        Path_Configuration = Root.filePath("Configuration/");
        QDir().mkpath(Path_Configuration);
    }
    static int IndexOfFactory(const TDSFilterEnumerator& E, const QString& Factory) {
        return E.IndexOfCLSID(GuidFromName("filter:" + Factory));
    }
    static QString NameOfFactory(const TDSFilterEnumerator& E, const QString& Factory) {
        return E.FilterName(IndexOfFactory(E, Factory));
    }
    static QStringList ReadLines(const QString& FileName) {
        QFile F(FileName);
        if (!F.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
        return QString::fromUtf8(F.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    static void WriteLines(const QString& FileName, const QStringList& Lines) {
        QFile F(FileName);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Text));
        for (const auto& L : Lines) F.write((L + "\n").toUtf8());
    }
    // The filter cache an earlier start leaves behind, naming the installed
    // filters and the given file sources: the manager loads it instead of
    // creating every filter once more. For the tests that look at the lists
    // and settings, not at the scan.
    static void WriteFilterCache(const QStringList& SourceFactories = {}) {
        const TDSFilterEnumerator All;
        QStringList Names;
        for (int i = 0; i < All.CountFilters(); ++i) Names << All.FilterName(i);
        QStringList Sources;
        for (const QString& Factory : SourceFactories) {
            const int Index = IndexOfFactory(All, Factory);
            if (Index >= 0) Sources << QString("%1").arg(Index, 8, 10, QChar('0')) + All.FilterName(Index);
        }
        QDir().mkpath(Path_Configuration);
        WriteLines(Path_Configuration + "CurrentFilters.txt", Names);
        WriteLines(Path_Configuration + "CurrentSources.txt", Sources);
        WriteLines(Path_Configuration + "CurrentSplitters.txt", {});
    }
};

// The stored text of a class: QUuid's braced form in capitals, the fields in
// their byte order (a value in every group with letters and leading zeros).
TEST(StreamingMediaStoredGuidText, BracedCapitalHex) {
    const QUuid ids[] = {
        QUuid(),
        QUuid(QStringLiteral("{ffffffff-ffff-ffff-ffff-ffffffffffff}")),
        QUuid(QStringLiteral("{0a1b2c3d-04e5-0f6a-b7c8-09d0e1f2a3b4}")),
        QUuid::createUuidV5(QUuid(), QStringLiteral("filter:avidemux")),
    };
    for (const QUuid& id : ids) EXPECT_EQ(StoredGuidText(id), id.toString(QUuid::WithBraces).toUpper());
    EXPECT_EQ(StoredGuidText(ids[2]), QStringLiteral("{0A1B2C3D-04E5-0F6A-B7C8-09D0E1F2A3B4}"));
}

TEST_F(StreamingMediaManager, CategoriesAndLookupLists) {
    WriteFilterCache();
    TGlobal_streamingMEDIAObjectsManager M;
    M.UpdateFromDirectShow(false);
    const auto& All = M.FDevEnum_DirectShowFilters;
    EXPECT_EQ(TDSFilterEnumerator::CategoryCLSID(M.FCategoryIndex_DevEnum_DirectShowFilters),
              CLSID_LegacyAmFilterCategory);
    EXPECT_EQ(TDSFilterEnumerator::CategoryCLSID(M.FCategoryIndex_DevEnum_VideoCodecs), CLSID_VideoCompressorCategory);
    EXPECT_EQ(TDSFilterEnumerator::CategoryCLSID(M.FCategoryIndex_DevEnum_AudioCodecs), CLSID_AudioCompressorCategory);
    EXPECT_EQ(TDSFilterEnumerator::CategoryCLSID(M.FCategoryIndex_DevEnum_CaptureDevices),
              CLSID_VideoInputDeviceCategory);
    EXPECT_EQ(TDSFilterEnumerator::CategoryCLSID(M.FCategoryIndex_DevEnum_Crossbars), AM_KSCATEGORY_CROSSBAR);
    EXPECT_EQ(All.GetCategoryINDEX(), M.FCategoryIndex_DevEnum_DirectShowFilters);

    // Encoders land in their category, decoders do not.
    if (IndexOfFactory(All, "vp8enc") >= 0) {
        EXPECT_GE(IndexOfFactory(M.FDevEnum_VideoCodecs, "vp8enc"), 0);
        EXPECT_LT(IndexOfFactory(M.FDevEnum_VideoCodecs, "vp8dec"), 0);
        EXPECT_LT(IndexOfFactory(M.FDevEnum_AudioCodecs, "vp8enc"), 0);
    }
    EXPECT_EQ(M.FDevEnum_Crossbars.CountFilters(), 0);
    EXPECT_EQ(M.FDevEnum_BDANetworkProvider.CountFilters(), 0);

    // The class texts are sorted and point back at their filters.
    ASSERT_EQ(M.FSortedFilterGUIDs_DSFilters.size(), All.CountFilters());
    for (int i = 1; i < M.FSortedFilterGUIDs_DSFilters.size(); ++i)
        ASSERT_LE(M.FSortedFilterGUIDs_DSFilters[i - 1], M.FSortedFilterGUIDs_DSFilters[i]);
    const int Index = M.FSortedFilterGUIDs_Index[0];
    EXPECT_EQ(M.FSortedFilterGUIDs_DSFilters[0], StoredGuidText(All.FilterCLSID(Index)));

    // Lookup by exact name: the filter is created, the outputs are filled.
    const QString Src = NameOfFactory(All, "filesrc");
    TDSFilterRef F;
    QUuid CLSID;
    int DevEnumIndex = 7;
    EXPECT_TRUE(M.FindFilterGUIDAndIndexByName_DSFilters(Src, F, CLSID, DevEnumIndex));
    EXPECT_TRUE(F);
    EXPECT_EQ(CLSID, GuidFromName("filter:filesrc"));
    EXPECT_EQ(DevEnumIndex, IndexOfFactory(All, "filesrc"));
    EXPECT_FALSE(M.FindFilterGUIDAndIndexByName_DSFilters(Src.toUpper(), F, CLSID, DevEnumIndex));
    EXPECT_FALSE(F);
    EXPECT_TRUE(CLSID.isNull());
    EXPECT_EQ(DevEnumIndex, -1);
    EXPECT_FALSE(M.FindFilterGUIDAndIndexByName_CaptureFilters("No Such Camera", F, CLSID, DevEnumIndex));

    // The first update keeps the constructor's sorted lists; a later one
    // enumerates and sorts again, to the same lists.
    const QStringList Names = M.FSortedFilterNAMEs, Guids = M.FSortedFilterGUIDs_DSFilters;
    const std::vector<int> NameIndex = M.FSortedFilterIndex;
    ASSERT_EQ(Names.size(), All.CountFilters());
    M.UpdateFromDirectShow(false);
    EXPECT_EQ(M.FSortedFilterNAMEs, Names);
    EXPECT_EQ(M.FSortedFilterIndex, NameIndex);
    EXPECT_EQ(M.FSortedFilterGUIDs_DSFilters, Guids);
}

TEST_F(StreamingMediaManager, DefaultFiltersAndTheirSettings) {
    WriteFilterCache();
    QString Decoder;
    {
        TGlobal_streamingMEDIAObjectsManager M;
        M.FinishCreate();
        Decoder = NameOfFactory(M.FDevEnum_DirectShowFilters, "vp8dec");
        if (Decoder.isEmpty()) GTEST_SKIP() << "no VP8 decoder";
        EXPECT_TRUE(M.SetDefault_VideoCodec(Decoder));
        const auto& C = M.FDefault_VideoCodec;
        EXPECT_EQ(C.FFilterName, Decoder);
        EXPECT_EQ(C.FFilterNameDescr, "ZEL Global default video decoder");
        EXPECT_EQ(C.FFilterIndex, IndexOfFactory(M.FDevEnum_DirectShowFilters, "vp8dec"));
        EXPECT_EQ(C.FFilterCLSID, GuidFromName("filter:vp8dec"));
        EXPECT_EQ(C.FCategoryCLSID, CLSID_LegacyAmFilterCategory);
        EXPECT_EQ(C.FCategoryName, "DirectShow Filters");

        // An empty or unknown name leaves no default.
        for (const QString& Bad : {QString(), QStringLiteral("No Such Decoder")}) {
            EXPECT_TRUE(M.SetDefault_AudioCodec(Decoder));
            EXPECT_FALSE(M.SetDefault_AudioCodec(Bad)) << Bad.toStdString();
            EXPECT_TRUE(M.GetDefault_AudioCodecName().isEmpty());
            EXPECT_EQ(M.FDefault_AudioCodec.FFilterIndex, -1);
            EXPECT_TRUE(M.FDefault_AudioCodec.FFilterNameDescr.isEmpty());
        }
        M.BeforeShutDown();
    }
    EXPECT_EQ(GlobalIni_ReadString("Global Settings", "Default_VideoCodec", QString()), Decoder);
    EXPECT_EQ(GlobalIni_ReadString("Global Settings", "Default_AudioCodec", "x"), QString());
    // The next manager takes the stored default over. Reading the settings
    // set up the program's own folders, so the cache goes there too.
    WriteFilterCache();
    TGlobal_streamingMEDIAObjectsManager Next;
    Next.FinishCreate();
    EXPECT_EQ(Next.GetDefault_VideoCodecName(), Decoder);
    EXPECT_TRUE(Next.GetDefault_SourceCodecName().isEmpty());
}

TEST_F(StreamingMediaManager, FilterListsLeaveOutUnusedFilters) {
    // A list left in the program's folder moves to the configuration folder.
    const QString OldExePath = ExePath;
    ExePath = Root.filePath("program/");
    QDir().mkpath(ExePath);
    {
        QFile Old(ExePath + "Unused_Codecs.txt");
        ASSERT_TRUE(Old.open(QIODevice::WriteOnly));
        Old.write("Zeta Decoder\nalpha filter\nZETA DECODER\n");
    }
    WriteFilterCache({"filesrc"});
    TGlobal_streamingMEDIAObjectsManager M;
    ExePath = OldExePath;
    EXPECT_FALSE(QFile::exists(Root.filePath("program/Unused_Codecs.txt")));
    EXPECT_EQ(M.UnusedFilters(), (QStringList{"alpha filter", "Zeta Decoder"}));

    M.UpdateFromDirectShow(false);
    const auto& All = M.FDevEnum_DirectShowFilters;
    const QString Converter = NameOfFactory(All, "videoconvert");
    const QString Decoder = NameOfFactory(All, "vp8dec");
    if (Converter.isEmpty() || Decoder.isEmpty()) GTEST_SKIP() << "no converter or VP8 decoder";

    QStringList Lines;
    std::vector<int> Objects;
    M.AddUncompressedVideoInOutFiltersToStrings(&All, Lines, Objects);
    const QString ConverterLine = QString("%1.  ").arg(IndexOfFactory(All, "videoconvert")) + Converter;
    EXPECT_TRUE(Lines.contains(ConverterLine));
    EXPECT_EQ(Lines.size(), int(Objects.size()));

    const QUuid Vp8 = MediaTypeFromCaps("video/x-vp8").subtype;
    Lines.clear();
    Objects.clear();
    M.AddCompatibleFiltersForMediaMajortype_ToStrings(Lines, Objects, MEDIATYPE_Video, Vp8, false);
    ASSERT_FALSE(Lines.isEmpty());
    EXPECT_EQ(Lines[0], "[None]");
    EXPECT_EQ(Objects[0], -1);
    EXPECT_TRUE(Lines.contains(Decoder));
    EXPECT_EQ(Lines.count(Decoder), 1);

    // Unused in another letter case: left out of both lists; the file keeps
    // the sorted list without repeats.
    M.SetUnusedFilters({Converter.toUpper(), Decoder.toLower(), Decoder});
    EXPECT_EQ(ReadLines(Path_Configuration + "Unused_Codecs.txt").size(), 2);
    Lines.clear();
    Objects.clear();
    M.AddUncompressedVideoInOutFiltersToStrings(&All, Lines, Objects);
    EXPECT_FALSE(Lines.contains(ConverterLine));
    Lines.clear();
    Objects.clear();
    M.AddCompatibleFiltersForMediaMajortype_ToStrings(Lines, Objects, MEDIATYPE_Video, Vp8, false);
    EXPECT_FALSE(Lines.contains(Decoder));

    // No type: nothing without sources; the sources of byte streams with them.
    Lines.clear();
    Objects.clear();
    M.AddCompatibleFiltersForMediaMajortype_ToStrings(Lines, Objects, QUuid(), QUuid(), false);
    EXPECT_TRUE(Lines.isEmpty());
    M.AddCompatibleFiltersForMediaMajortype_ToStrings(Lines, Objects, QUuid(), QUuid(), true);
    EXPECT_TRUE(Lines.contains(NameOfFactory(All, "filesrc")));
    EXPECT_FALSE(Lines.contains(Decoder));
}

TEST_F(StreamingMediaManager, AviDemultiplexerMeritRule) {
    TDSFilterEnumerator All;
    const int System = IndexOfFactory(All, "matroskademux");
    const int Alternative = IndexOfFactory(All, "qtdemux");
    if (System < 0 || Alternative < 0) GTEST_SKIP() << "no demultiplexers to stand in";
    WriteFilterCache();
    const uint32_t SystemMerit = All.Merit(System), AlternativeMerit = All.Merit(Alternative);
    struct {
        uint32_t Alternative;
        uint32_t WhileAlive;
    } Cases[] = {{SystemMerit + 40, SystemMerit - 1}, {SystemMerit - 10, SystemMerit - 10}};
    for (const auto& C : Cases) {
        ASSERT_TRUE(All.SetMerit(Alternative, C.Alternative));
        {
            TGlobal_streamingMEDIAObjectsManager M;
            M.AviSplitterSystemCLSID = StoredGuidText(All.FilterCLSID(System));
            M.AviSplitterAlternativeCLSID = StoredGuidText(All.FilterCLSID(Alternative));
            M.Merit_AviSplitterQUARTZ = M.Merit_AviSplitterVornel = 0;
            M.UpdateFromDirectShow(false);
            EXPECT_EQ(M.Merit_AviSplitterVornel, C.Alternative);
            EXPECT_EQ(All.Merit(Alternative), C.WhileAlive);
            // Merits are read once.
            M.UpdateFromDirectShow(false);
            EXPECT_EQ(M.Merit_AviSplitterVornel, C.Alternative);
        }
        EXPECT_EQ(All.Merit(Alternative), C.Alternative);
    }
    All.SetMerit(Alternative, AlternativeMerit);
    // A class that is not installed: nothing is read or written.
    TGlobal_streamingMEDIAObjectsManager M;
    uint32_t Merit = 5;
    EXPECT_EQ(M.ReadFilterMerit("{00000000-0000-0000-0000-000000000001}", Merit), E_FAIL);
    EXPECT_EQ(Merit, 5u);
    EXPECT_EQ(M.WriteFilterMerit("{00000000-0000-0000-0000-000000000001}", 7), E_FAIL);
}

TEST_F(StreamingMediaManager, ScanOnItsOwnThreadAndStoppingIt) {
    zeltest::LogCapture Log;
    std::vector<int> SourcesSync;
    {
        TGlobal_streamingMEDIAObjectsManager M;
        M.UpdateFromDirectShow(true);
        SourcesSync = M.SourceFilters_Index;
        // The scan tells file sources by what the created filter is.
        EXPECT_TRUE(M.SourceFilters_DSFilters.contains(NameOfFactory(M.FDevEnum_DirectShowFilters, "filesrc")));
        EXPECT_FALSE(M.SourceFilters_DSFilters.contains(NameOfFactory(M.FDevEnum_DirectShowFilters, "identity")));
    }
    // From the cache, on the scan's thread: the same lists once it ended. The
    // update returns before that thread may have run: a read right after it
    // waits for the scan to take the lists, each time.
    for (int Round = 0; Round < 8; ++Round) {
        TGlobal_streamingMEDIAObjectsManager M;
        M.UpdateFromDirectShow(false, true);
        QStringList Lines;
        std::vector<int> Objects;
        M.AddSourceFiltersToStrings(Lines, Objects);  // waits for the scan's lock
        EXPECT_EQ(Objects, SourcesSync) << "round " << Round;
        QStringList Splitters;
        std::vector<int> SplitterObjects;
        M.AddSplitterFiltersToStrings(Splitters, SplitterObjects);
        ASSERT_FALSE(SplitterObjects.empty());
        EXPECT_EQ(SplitterObjects.back(), -1);
    }
    EXPECT_TRUE(Log.Contains("Loading filters OK"));
    // A slow full scan ends before its next filter when the manager closes;
    // it writes no cache, so the next start scans again.
    QFile::remove(Path_Configuration + "CurrentFilters.txt");
    std::atomic<int> Created{0};
    const auto Start = std::chrono::steady_clock::now();
    {
        TGlobal_streamingMEDIAObjectsManager M;
        M.CreateFilterHook = [&](int) {
            ++Created;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return TDSFilterRef();
        };
        M.UpdateFromDirectShow(false, true);
        while (Created.load() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        M.BeforeShutDown();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(10));
    EXPECT_LT(Created.load(), 100);
    EXPECT_TRUE(Log.Contains("Scanning filters stopped"));
    EXPECT_FALSE(QFile::exists(Path_Configuration + "CurrentFilters.txt"));
}

}  // namespace
