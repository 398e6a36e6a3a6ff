// The renderer's adapter enumeration and fullscreen mode list on a machine
// described by the test: adapter and output texts, the mode list's items and
// their order, the exclusive modes of the used output, the sorted attribute
// lists, the accessors' fall-backs, the "w h rate" reader and the
// re-enumeration when the screens change.

#include "renderer_core/QMX_D3D_Renderer_Enumeration.h"
#include "services/RendererServices.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

// Feeds a hand-made description of adapters and screens into the enumeration and compares what it
// builds from it. DXGI_Enumerate sorts the adapters, gives each one every screen as an output with
// a mode list per swapchain format, and derives from that one flat list of fullscreen items,
// borderless ones first. An item's position in that list is its index, which the selection, the
// texts and the rectangles all use, so the tests depend on the order of the screens and modes in
// enumerationTestSystem. Selecting an item stores its index and, in fullscreen, asks for a
// re-initialisation through the callbacks the tests install. The last test runs on the real
// machine and therefore checks only lower bounds and matching counts.
DXGI_MODE_DESC1 enumerationTestMode(uint32_t W, uint32_t H, uint32_t Num, uint32_t Den, int32_t Order = 1,
                                    int32_t Scaling = 0, bool Stereo = false) {
    DXGI_MODE_DESC1 m;
    m.Width = W;
    m.Height = H;
    m.RefreshRate = {Num, Den};
    m.ScanlineOrdering = Order;
    m.Scaling = Scaling;
    m.Stereo = Stereo;
    return m;
}

// A software adapter listed before a hardware one; three screens: "DP-1"
// (with a work area, a progressive, an unspecified-order and an interlaced
// mode), one without a name and one named "7".
TQMX_DXGI_SystemView enumerationTestSystem() {
    TQMX_DXGI_SystemView system;
    zelgpu::TGpuAdapterDesc software;
    software.Description = "Software rasterizer";
    software.IsSoftware = true;
    zelgpu::TGpuAdapterDesc hardware;
    hardware.Description = "Test GPU";
    hardware.DedicatedVideoMemory = 1 << 30;
    // The software adapter stands first on purpose, so that the enumeration has to reorder the
    // list to put the hardware one in front.
    system.Adapters = {software, hardware};
    // The work area is 40 pixels lower than the bounds, so the two borderless items of this screen
    // can be told apart. The scanline orders 1, 0 and 2 give a progressive mode, one without a
    // stated order and an interlaced one.
    system.Monitors.push_back({{QStringLiteral("DP-1"), QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)},
                               {enumerationTestMode(1920, 1080, 60000, 1000), enumerationTestMode(1280, 720, 50, 1, 0),
                                enumerationTestMode(1920, 1080, 50, 1, 2)}});
    // The empty name tests the texts built from names; 60000/1001 gives a rate that is not a whole
    // number, and the scaling differs from that of the other screens.
    system.Monitors.push_back({{QString(), QRect(1920, 0, 1280, 720), QRect(1920, 0, 1280, 720)},
                               {enumerationTestMode(1280, 720, 60000, 1001, 1, 1)}});
    // The name is a bare number and the mode is stereo. This screen ends at x = 3200 + 800 = 4000,
    // which sets the width of the full desktop.
    system.Monitors.push_back({{QStringLiteral("7"), QRect(3200, 0, 800, 600), QRect(3200, 0, 800, 600)},
                               {enumerationTestMode(800, 600, 60, 1, 1, 0, true)}});
    // An index into Monitors: the render window is on "DP-1", so the items for the current display
    // and its work area describe that screen.
    system.RenderWindowMonitor = 0;
    return system;
}

TEST(RendererEnumeration, AdaptersInHighPerformanceOrderWithEveryScreenAsOutput) {
    TQMX_D3D_Renderer_Enumeration e;
    e.DXGI_Enumerate(enumerationTestSystem());
    ASSERT_EQ(e.GetDXGI_AdapterCount(), 2);
    EXPECT_EQ(e.GetDXGI_AdapterInfos(0)->Description(), QStringLiteral("Test GPU"));
    // The number of the adapter in the system's own list, which sorting does not change: the
    // hardware adapter is now first but was listed at 1.
    EXPECT_EQ(e.GetDXGI_AdapterInfos(0)->FDXGI_Adapter, 1u);
    EXPECT_EQ(e.GetDXGI_AdapterInfos(1)->Description(), QStringLiteral("Software rasterizer"));
    EXPECT_EQ(e.GetDXGI_AdapterInfos(2), nullptr);
    // The software adapter has all three screens too, because outputs are not divided among the
    // adapters.
    EXPECT_EQ(e.GetDXGI_AdapterOutputCount(1), 3);
    // Accessors answer an index out of range with 0, null or an empty text, so callers need no
    // check of their own.
    EXPECT_EQ(e.GetDXGI_AdapterOutputCount(-1), 0);

    const TQMX_DXGIAdapterInfos& a = *e.GetDXGI_AdapterInfos(0);
    EXPECT_EQ(a.OutputsDescription(), QStringLiteral("Outputs: 3 [DP-1 Size: 1920x1080 Pos: 0, 0] [ Size: 1280x720 "
                                                     "Pos: 1920, 0] [7 Size: 800x600 Pos: 3200, 0]"));
    EXPECT_EQ(a.OutputName(0), QStringLiteral("DP-1"));
    EXPECT_EQ(a.OutputName(3), QString());
    EXPECT_EQ(a.OutputDescription(-1), QString());
    EXPECT_EQ(a.Output(3), nullptr);
    // An output that was never filled in describes itself as "no output", unlike an output index
    // out of range, which gives an empty text.
    TQMX_DXGIAdapterOutputInfos none;
    EXPECT_EQ(none.OutputName(), QStringLiteral("no output"));
    EXPECT_EQ(none.Description(), QStringLiteral("no output"));

    // One mode list per candidate format; the interlaced mode is not offered.
    const TQMX_DXGIAdapterOutputInfos& dp = *a.Output(0);
    ASSERT_EQ(dp.FormatModeList.size(), e.FDXGI_SwapchainFormatList.size());
    for (size_t k = 0; k < dp.FormatModeList.size(); ++k) {
        EXPECT_EQ(dp.FormatModeList[k].Format, e.FDXGI_SwapchainFormatList[k]);
        // "DP-1" has three modes and loses the interlaced one, which leaves two.
        ASSERT_EQ(dp.FormatModeList[k].ModeCount, 2u);
        // The test's modes carry no format of their own, so this one was entered by the
        // enumeration, separately for each list.
        EXPECT_EQ(dp.FormatModeList[k].ModeList[1].Format, e.FDXGI_SwapchainFormatList[k]);
    }
    // The attribute lists hold each text once, however many adapters,
    // outputs and formats share it.
    // (60000/1000 and 60/1 are the same "60Hz".)
    EXPECT_EQ(e.FDXGI_AdapterOutputFullscreenRefreshRateList.Count(), 3);
    // The modes that are kept use the scalings 0 and 1 and the scanline orders 1 and 0, so both
    // lists hold two texts. The interlaced order 2 was dropped before it could add a third.
    EXPECT_EQ(e.FDXGI_AdapterOutputFullscreenScalingModeList.Count(), 2);
    EXPECT_EQ(e.FDXGI_AdapterOutputFullscreenScanlineOrderingModeList.Count(), 2);
}

TEST(RendererEnumeration, FullscreenModeListItemsInOrder) {
    TQMX_D3D_Renderer_Enumeration e;
    e.DXGI_Enumerate(enumerationTestSystem());
    // Built with the converter the items use, so the table does not depend on how many digits a
    // rate is printed with.
    const QString r60 = DXGI_RationalToString({60000, 1000}) + QStringLiteral("Hz");
    const QString r5994 = DXGI_RationalToString({60000, 1001}) + QStringLiteral("Hz");
    const QString r60b = DXGI_RationalToString({60, 1}) + QStringLiteral("Hz");
    // The short form takes the number out of the screen's name: "DP-1" gives D1, "7" gives D7 and
    // an empty name gives D? in the borderless items. In the exclusive items the empty name simply
    // leaves a gap.
    struct TItem {
        TQMX_D3D_Renderer_FullscreenTec Tec;
        QString Description;
        QString Short;
        QRect Rect;
    } expected[] = {
        {ftBorderlessCurrentDisplay, "0: Borderless: Screen Display (default)", "0: BL[1920x1080]",
         QRect(0, 0, 1920, 1080)},
        {ftBorderlessCurrentDisplayWorkArea, "1: Borderless: Screen Workarea", "1: BL@WA[1920x1040]",
         QRect(0, 0, 1920, 1040)},
        {ftBorderlessDisplayNr, "2: Borderless: DP-1", "2: BL@D1[1920x1080]", QRect(0, 0, 1920, 1080)},
        {ftBorderlessDisplayNr, "3: Borderless: ", "3: BL@D?[1280x720]", QRect(1920, 0, 1280, 720)},
        {ftBorderlessDisplayNr, "4: Borderless: 7", "4: BL@D7[800x600]", QRect(3200, 0, 800, 600)},
        {ftBorderlessFullDesktop, "5: Borderless: Full desktop", "5: BL@FD[4000x1080]", QRect(0, 0, 4000, 1080)},
        // The used output adapter's progressive modes of the used format.
        {ftExclusiveDXGI, "6: DP-1 1920x1080 " + r60 + " O1 S0", "6: D1 1920x1080 " + r60 + " O1 S0",
         QRect(0, 0, 1920, 1080)},
        {ftExclusiveDXGI, "7:  1280x720 " + r5994 + " O1 S1", "7:  1280x720 " + r5994 + " O1 S1",
         QRect(0, 0, 1280, 720)},
        {ftExclusiveDXGI, "8: 7 800x600 " + r60b + " O1 S0 3D", "8: 7 800x600 " + r60b + " O1 S0 3D",
         QRect(0, 0, 800, 600)},
    };
    // Six borderless items and three exclusive ones. The outputs keep four modes between them, but
    // the 1280x720 mode of "DP-1" has no stated scanline order and gets no item.
    ASSERT_EQ(e.GetFullscreenModesCount(), int(std::size(expected)));
    for (int i = 0; i < int(std::size(expected)); ++i) {
        const TQMX_D3D_Renderer_FullscreenModeListItem* item = e.GetFullscreenModes(i);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->FullscreenTec(), expected[i].Tec) << i;
        EXPECT_EQ(item->Index_FullscrenList(), i);
        EXPECT_EQ(item->Description(), expected[i].Description) << i;
        EXPECT_EQ(e.GetFullscreenModesDescriptionShort(i), expected[i].Short) << i;
        EXPECT_EQ(item->FBorderlessFullscreen_Rect, expected[i].Rect) << i;
        // The rectangle of an exclusive item is the size of its mode placed at the origin, not the
        // screen's place on the desktop: item 7 starts at 0, 0 although its screen starts at x =
        // 1920.
        EXPECT_EQ(e.FullscreenModeRect(i), expected[i].Rect) << i;
        EXPECT_EQ(item->IsExclusiveFullscreen(), expected[i].Tec == ftExclusiveDXGI);
    }
    // Borderless items carry no hint of their own; exclusive ones name the
    // output and the mode.
    EXPECT_EQ(e.GetFullscreenModesHint(1), QStringLiteral("1: Borderless: Screen Workarea"));
    EXPECT_EQ(e.GetFullscreenModesHint(6), "6: DP-1 [DP-1)\r\n1920x1080 " + r60 +
                                               "\r\nScanlineOrdering: " + DXGI_ScanlineOrderToString(1) +
                                               "\r\nScaling: " + DXGI_ScalingToString(0));
    EXPECT_TRUE(e.GetFullscreenModesHint(8).endsWith(QStringLiteral("\r\n3D-Stereo")));
    const TQMX_D3D_Renderer_FullscreenModeListItem* exclusive = e.GetFullscreenModes(7);
    // The three indices lead back from the item to its mode: the first adapter after sorting, its
    // second output, and the first mode in the list of the used format.
    EXPECT_EQ(exclusive->FDXGIFullscreen_Index_Adapter, 0);
    EXPECT_EQ(exclusive->FDXGIFullscreen_Index_AdapterOutput, 1);
    EXPECT_EQ(exclusive->FDXGIFullscreen_Index_AdapterOutputMode, 0);
    EXPECT_EQ(e.GetFullscreenModesOutputName(6), QStringLiteral("DP-1"));
    EXPECT_EQ(e.GetFullscreenModesDisplayDescription(6), QStringLiteral("DP-1 Size: 1920x1080 Pos: 0, 0"));
    // A borderless item does not refer to an output, so it has no output name, even where it
    // covers a particular screen.
    EXPECT_EQ(e.GetFullscreenModesOutputName(2), QString());
    EXPECT_EQ(exclusive->OuputDescription(e.FDXGI_AdapterInfos), QStringLiteral(" Size: 1280x720 Pos: 1920, 0"));
    EXPECT_EQ(e.GetFullscreenModes(0)->OuputDescription(e.FDXGI_AdapterInfos), QStringLiteral("todo"));
    TQMX_D3D_Renderer_FullscreenModeListItem stale = *exclusive;
    // The outputs are numbered 0 to 2, so 9 stands for an item that outlived the lists it was made
    // from. It must give a text and not read beyond the list.
    stale.FDXGIFullscreen_Index_AdapterOutput = 9;
    EXPECT_EQ(stale.OuputDescription(e.FDXGI_AdapterInfos), QStringLiteral("Wrong index for DXGI-ouput"));

    // The mode list of the used format is what the exclusive items index.
    EXPECT_EQ(e.DXGI_AdapterOutputFullscreenModeDesc(0, 0, 1).Width, 1280u);
    // Only the modes 0 and 1 were kept; any index beyond the lists gives an empty mode,
    // recognisable by its width of 0.
    EXPECT_EQ(e.DXGI_AdapterOutputFullscreenModeDesc(0, 0, 2).Width, 0u);
    EXPECT_EQ(e.DXGI_AdapterOutputFullscreenModeDesc(5, 0, 0).Width, 0u);
    EXPECT_EQ(e.GetDXGI_AdapterOutputFullscreenModesCount(), 2u);
    EXPECT_EQ(e.GetDXGI_SwapchainFormatUsed(), 28);
    EXPECT_EQ(e.GetDXGI_SwapchainFormatList(4), 0);
}

TEST(RendererEnumeration, NoExclusiveModesWithoutAnAdapter) {
    TQMX_D3D_Renderer_Enumeration e;
    TQMX_DXGI_SystemView system = enumerationTestSystem();
    system.Adapters.clear();
    e.DXGI_Enumerate(system);
    EXPECT_EQ(e.GetDXGI_AdapterCount(), 0);
    // Borderless items are made from the screens alone: current display, work area, one for each
    // of the three screens, and full desktop.
    EXPECT_EQ(e.GetFullscreenModesCount(), 6);  // the borderless items only
    EXPECT_EQ(e.FDXGI_AdapterOutputFullscreenRefreshRateList.Count(), 0);
}

TEST(RendererEnumeration, ReEnumeratesWhenTheScreensChange) {
    TQMX_D3D_Renderer_Enumeration e;
    TQMX_DXGI_SystemView system = enumerationTestSystem();
    e.DXGI_Enumerate(system);
    EXPECT_TRUE(e.DXGI_FactoryIsCurrent(system));
    // Removes the screen "7". The view no longer matches the one enumerated last, which is what
    // makes the lists count as outdated.
    system.Monitors.pop_back();
    EXPECT_FALSE(e.DXGI_FactoryIsCurrent(system));
    e.DXGI_Enumerate(system);
    EXPECT_EQ(e.GetDXGI_AdapterOutputCount(0), 2);
    // With two screens there are 2 + 2 + 1 = 5 borderless items and one exclusive item per screen.
    // The exact counts also show that a new enumeration replaces the old lists and does not add to
    // them.
    EXPECT_EQ(e.GetFullscreenModesCount(), 5 + 2);
    EXPECT_TRUE(e.DXGI_FactoryIsCurrent(system));
}

TEST(RendererEnumeration, SelectedModeFallBacksAndReInitialisation) {
    TQMX_D3D_Renderer_Enumeration e;
    // Before the first enumeration there is no item to fall back to, so the accessor returns null
    // and callers have to expect that.
    EXPECT_EQ(e.GetFullscreenModes(0), nullptr);
    EXPECT_EQ(e.GetFullscreenModesDescription(3), QStringLiteral("Invalid fullscreen mode index[3]"));
    EXPECT_EQ(e.GetFullscreenModesHint(-2), QStringLiteral("Invalid fullscreen mode index[-2]"));
    const TQMX_D3D_Renderer_FullscreenModeListItem* selected = nullptr;
    EXPECT_FALSE(e.GetFullscreenModes_Selected(selected));

    e.DXGI_Enumerate(enumerationTestSystem());
    // Shortened to five items so that index 7 is invalid. The accessor then tries the selected
    // index, here 2, and if that is invalid as well, as with -1 below, item 0.
    e.FFullscreenModeList.resize(5);
    e.FFullscreenMode_Index = 2;
    EXPECT_EQ(e.GetFullscreenModes(7), &e.FFullscreenModeList[2]);
    e.FFullscreenMode_Index = -1;
    EXPECT_EQ(e.GetFullscreenModes(7), &e.FFullscreenModeList[0]);
    EXPECT_TRUE(e.GetFullscreenModes_Selected(selected));
    EXPECT_EQ(selected, &e.FFullscreenModeList[0]);

    QStringList reasons;
    bool fullScreen = false;
    bool initialized = true;
    // The callbacks capture local variables by reference, so the test switches between windowed
    // and fullscreen just by changing fullScreen.
    e.FullScreen = [&] { return fullScreen; };
    e.Initialized = [&] { return initialized; };
    e.ForceReInitialize = [&](const QString& Reason) { reasons << Reason; };
    e.SetFullscreenMode_Index(3);  // windowed: stored only
    EXPECT_EQ(e.FFullscreenMode_Index, 3);
    EXPECT_TRUE(reasons.isEmpty());
    fullScreen = true;
    e.SetFullscreenMode_Index(3);  // unchanged
    EXPECT_TRUE(reasons.isEmpty());
    // The index goes from 3 to 4 in fullscreen, so exactly one re-initialisation is asked for. Its
    // reason names the new index; the text passed in does not appear in it.
    e.Apply_FullscreenMode_FromIndex(4, QStringLiteral("test"));
    EXPECT_EQ(reasons, QStringList{QStringLiteral("Changed fullscreen mode (Index[4])")});

    // The selected item's kind counts only in fullscreen.
    e.DXGI_Enumerate(enumerationTestSystem());
    // The list is complete again after the new enumeration, and fullScreen is still true from
    // above. The indices 5, 6 and 1 are the full desktop, the first exclusive mode and the work
    // area.
    e.FFullscreenMode_Index = 5;
    EXPECT_TRUE(e.GetFullScreen_BorderlessFullDesktop());
    e.FFullscreenMode_Index = 6;
    EXPECT_TRUE(e.GetFullScreen_Exclusive());
    e.FFullscreenMode_Index = 1;
    EXPECT_TRUE(e.GetFullScreen_BorderlessWorkArea());
    fullScreen = false;
    EXPECT_FALSE(e.GetFullScreen_BorderlessWorkArea());
}

TEST(RendererEnumeration, ModeDescriptionReader) {
    // The reader takes the first runs of digits as width, height and rate and ignores everything
    // between them, even a minus sign. Two numbers are enough, and a missing rate becomes 0. A
    // name with a digit shifts the values: "DP-1 1280x720" is read as 1 x 1280 at 720. A number
    // too large for an int fails the whole text.
    struct TCase {
        const char* Text;
        bool Ok;
        int W, H, Rate;
    } cases[] = {
        {"1920x1080@60", true, 1920, 1080, 60},
        {"1920 1080", true, 1920, 1080, 0},
        {"w=1920;h=-1080;r=59Hz", true, 1920, 1080, 59},
        {"DP-1 1280x720 50Hz O1 S0", true, 1, 1280, 720},
        {"no digits", false, 0, 0, 0},
        {"1920", false, 0, 0, 0},
        {"", false, 0, 0, 0},
        {"99999999999 1080 60", false, 0, 0, 0},
    };
    // Nothing is enumerated, since reading a text does not need the mode list.
    TQMX_D3D_Renderer_Enumeration e;
    for (const TCase& c : cases) {
        TQMX_FullscreenModeRequest request;
        EXPECT_EQ(e.SetFullscreenModeFromDescription(QString::fromLatin1(c.Text), &request), c.Ok) << c.Text;
        // After a failure the content of the request is not part of what is checked, only the
        // returned false.
        if (!c.Ok) continue;
        EXPECT_EQ(request.Width, c.W) << c.Text;
        EXPECT_EQ(request.Height, c.H) << c.Text;
        EXPECT_EQ(request.RefreshRate, c.Rate) << c.Text;
    }
}

// A ".FULLSCREEN_MODE=" text selects the item it names: an exclusive mode
// of that size and rate (rate rounded; none given: the highest), else the
// first item of that size; nothing when no item has the size. In fullscreen
// a change re-initialises the renderer.
TEST(RendererEnumeration, ModeDescriptionsSelectTheModeOfThatSize) {
    TQMX_D3D_Renderer_Enumeration e;
    e.DXGI_Enumerate(enumerationTestSystem());
    bool fullscreen = false;
    QStringList reasons;
    e.FullScreen = [&] { return fullscreen; };
    e.Initialized = [] { return true; };
    e.ForceReInitialize = [&](const QString& Reason) { reasons << Reason; };
    // An exclusive item wins over a borderless one of the same size although it stands later in
    // the list: "1280x720" gives 7 and not 3. With a rate that no exclusive item has, the first
    // item of that size is taken, so "1920x1080@75" gives 0.
    const struct {
        const char* Text;
        int Index;  // -1: no mode of that size
    } cases[] = {
        {"1920x1080@60", 6},                      // exclusive, 60000/1000 Hz
        {"1920x1080", 6},    {"1280x720 60", 7},  // exclusive 59.94 Hz rounds to 60
        {"1280x720", 7},     {"1280x720@50", 3},  // no exclusive 50 Hz mode: the borderless screen of that size
        {"800 x 600", 8},    {"1920x1040", 1},    // the work area
        {"4000x1080", 5},    {"1920x1080@75", 0}, {"1024x768", -1},
    };
    for (const auto& c : cases) {
        TQMX_FullscreenModeRequest request;
        // An ASSERT, because the search below is meaningless with a request that was not filled
        // in.
        ASSERT_TRUE(e.SetFullscreenModeFromDescription(QString::fromLatin1(c.Text), &request));
        EXPECT_EQ(e.FindFullscreenMode(request), c.Index) << c.Text;
    }
    // Selecting: windowed it only stores the index; an unknown size or a
    // text without a size changes nothing.
    EXPECT_TRUE(e.SelectFullscreenModeFromDescription(QStringLiteral("1280x720")));
    EXPECT_EQ(e.FFullscreenMode_Index, 7);
    EXPECT_FALSE(e.SelectFullscreenModeFromDescription(QStringLiteral("1024x768")));
    EXPECT_FALSE(e.SelectFullscreenModeFromDescription(QStringLiteral("fast")));
    // Still 7 from the first selection: neither the unknown size nor the text without numbers may
    // touch the index.
    EXPECT_EQ(e.FFullscreenMode_Index, 7);
    EXPECT_TRUE(reasons.isEmpty());
    fullscreen = true;
    EXPECT_TRUE(e.SelectFullscreenModeFromDescription(QStringLiteral("800x600")));
    EXPECT_EQ(e.FFullscreenMode_Index, 8);
    EXPECT_EQ(reasons, QStringList{QStringLiteral("Changed fullscreen mode (Index[8])")});
    // Finds item 8 again and returns true: the result tells that a mode was found, not that
    // anything changed.
    EXPECT_TRUE(e.SelectFullscreenModeFromDescription(QStringLiteral("800x600@60")));
    EXPECT_EQ(reasons.size(), 1) << "the same mode again changes nothing";
}

TEST(RendererEnumeration, ModeDescriptionsAndItemCreation) {
    TQMX_DXGIAdapterOutputModeListForFormat list;
    // Each mode varies what the text adds: scaling, scanline order and stereo. The last one has a
    // rate with the denominator 0, which must print as 0Hz and not divide.
    list.ModeList = {enumerationTestMode(1920, 1080, 60000, 1001, 1, 0), enumerationTestMode(1280, 720, 50, 1, 0, 1),
                     enumerationTestMode(720, 576, 50, 1, 2, 2, true), enumerationTestMode(720, 480, 60, 0, 3, 0)};
    // Fifteen significant digits, which gives 59.9400599400599.
    const QString rate = QString::number(60000.0 / 1001.0, 'g', 15);
    // Scaling 0 and scanline order 1 are the plain case and add no words; the other values used
    // here do.
    EXPECT_EQ(list.ModeDescription(0), "0: 1920x1080 " + rate + "Hz");
    EXPECT_EQ(list.ModeDescription(1), QStringLiteral("1: 1280x720 50Hz  Centered  ScanlineOrder[unspecified]"));
    EXPECT_EQ(list.ModeDescription(2), QStringLiteral("2: 720x576 50Hz  Stretched  ScanlineOrder[↓]  3D"));
    EXPECT_EQ(list.ModeDescription(3), QStringLiteral("3: 720x480 0Hz  ScanlineOrder[↑]"));
    // An index out of range gives just the number and no mode text.
    EXPECT_EQ(list.ModeDescription(4), QStringLiteral("4: "));
    EXPECT_EQ(list.ModeDescription(-1), QStringLiteral("-1: "));

    // The constructor takes the index by reference, uses it as the item's number and counts it up,
    // so the order of construction decides the numbering and three items leave it at 3.
    int32_t index = 0;
    const TQMX_D3D_Renderer_FullscreenModeListItem a(index, ftBorderlessCurrentDisplay, "A");
    const TQMX_D3D_Renderer_FullscreenModeListItem b(index, ftBorderlessDisplayNr, "B", "b", "hint");
    const TQMX_D3D_Renderer_FullscreenModeListItem c(index, ftExclusiveDXGI, "C");
    EXPECT_EQ(index, 3);
    EXPECT_EQ(a.Description(), QStringLiteral("0: A"));
    // Without a short text of its own an item uses its description.
    EXPECT_EQ(a.ShortDescription(), QStringLiteral("0: A"));
    EXPECT_EQ(b.ShortDescription(), QStringLiteral("1: b"));
    EXPECT_EQ(b.Hint(), QStringLiteral("1: hint"));
    EXPECT_EQ(c.Description(), QStringLiteral("2: C"));
    // An item starts with -1 in its DXGI indices, so one that was never linked to a mode cannot be
    // mistaken for the first mode of the first adapter.
    EXPECT_EQ(c.FDXGIFullscreen_Index_Adapter, -1);
    EXPECT_EQ(c.FDXGIFullscreen_Index_AdapterOutputMode, -1);

    // A monitor number beyond the last monitor gives the output window's monitor.
    const std::vector<TQMX_MonitorInfo> monitors{{"A", QRect(0, 0, 100, 100), QRect(0, 0, 100, 90)},
                                                 {"B", QRect(100, 0, 50, 50), QRect(100, 0, 50, 40)}};
    TQMX_D3D_Renderer_FullscreenModeListItem nr = b;
    nr.FBorderlessFullscreen_MonitorNr = 5;
    // There are only monitors 0 and 1, so number 5 falls back to the second argument, monitor 1,
    // which is "B".
    EXPECT_EQ(nr.Rect(monitors, 1, {}), QRect(100, 0, 50, 50));
    nr.FBorderlessFullscreen_MonitorNr = 0;
    // A valid number wins over the output window's monitor: 0 gives "A" although the window is on
    // monitor 1.
    EXPECT_EQ(nr.Rect(monitors, 1, {}), QRect(0, 0, 100, 100));
    // An exclusive item takes its size from the mode that is passed in and ignores the monitors.
    EXPECT_EQ(c.Rect(monitors, 1, enumerationTestMode(640, 480, 60, 1)), QRect(0, 0, 640, 480));
}

TEST(RendererEnumeration, ThisMachineOffersItsScreensWithAMode) {
    const TQMX_DXGI_SystemView system = TQMX_D3D_Renderer_Enumeration::DXGI_SystemOfThisMachine();
    // An ASSERT, since the checks below rely on having one entry for each screen Qt reports.
    ASSERT_EQ(system.Monitors.size(), size_t(QGuiApplication::screens().size()));
    for (const TQMX_DXGI_SystemView::TMonitor& m : system.Monitors) {
        EXPECT_FALSE(m.Modes.empty()) << m.Info.DeviceName.toStdString();
        EXPECT_FALSE(m.Info.Bounds.isEmpty());
    }
    TQMX_D3D_Renderer_Enumeration e;
    e.DXGI_Enumerate(system);
    EXPECT_EQ(e.GetDXGI_AdapterCount(), int(system.Adapters.size()));
    // Current display, work area and full desktop make three, plus one item per screen. Exclusive
    // modes depend on the machine, so this is only a lower bound.
    EXPECT_GE(e.GetFullscreenModesCount(), 3 + int(system.Monitors.size()));
}

}  // namespace
