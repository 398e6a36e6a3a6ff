/*
 * Binds a page of controls to named screen settings. The constructor makes each bound control
 * through an Add method, which records key, control, kind and default in FBindings; Fill, Apply,
 * the default buttons and the double-click reset then work by going through that list. Fill reads
 * from ScreenSettingsServices() and Apply writes back what is enabled. Colour-management bindings
 * are marked Live: they are written as soon as they change and Apply passes over them. FFilling
 * mutes the change handlers while the code itself sets controls.
 */
#include "mainwindow/GlobalSettings_ScreenPage.h"

#include "services/ScreenSettingsServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Marks the colour-management keys: the constructor builds keys with it and later collects every
// binding that begins with it for the default button.
const QString cScreenColorPrefix = QStringLiteral("ColormanagementShaderStatus_");
const QString cScreenColorModeKey = QStringLiteral("ColormanagementShaderStatus_CalculationMode");

// The position in this list is the value handed to the service, so the order matters: the default
// 5 used for the renderer is "Highest", the 4 for the object loader is "Higher".
QStringList screenPagePriorityNames() {
    return {QStringLiteral("Idle"),        QStringLiteral("Lowest"), QStringLiteral("Lower"),
            QStringLiteral("Normal"),      QStringLiteral("Higher"), QStringLiteral("Highest"),
            QStringLiteral("TimeCritical")};
}

// A group box with a grid of rows on a sub-page.
QGridLayout* screenPageGroup(QWidget* Page, const QString& Caption, QGroupBox** Box = nullptr) {
    auto* group = new QGroupBox(Caption, Page);
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(6, 4, 6, 4);
    // The cast relies on the page having a QVBoxLayout, which screenPageSheet gives it.
    static_cast<QVBoxLayout*>(Page->layout())->addWidget(group);
    if (Box) *Box = group;
    return grid;
}

// The page is made without a parent because addTab takes it over. Its layout must exist before the
// first screenPageGroup call on it.
QWidget* screenPageSheet(QTabWidget* Pages, const QString& Name, const QString& Caption) {
    auto* page = new QWidget;
    page->setObjectName(Name);
    new QVBoxLayout(page);
    Pages->addTab(page, Caption);
    return page;
}

void screenPageRow(QGridLayout* Grid, QWidget* Control, const QString& Label = {}) {
    // A new QGridLayout already counts one row, so the first control lands in row 1 and the empty
    // row 0 takes no space. The DLSS group uses that row for its state label. Without a label the
    // control spans both columns.
    const int row = Grid->rowCount();
    if (Label.isEmpty()) {
        Grid->addWidget(Control, row, 0, 1, 2);
        return;
    }
    auto* label = new QLabel(Label);
    label->setBuddy(Control);
    Grid->addWidget(label, row, 0);
    Grid->addWidget(Control, row, 1);
}

}  // namespace

// Shows no setting values yet; Fill brings them. The order of the Add calls is the order in
// FBindings, and so the order in which Fill reads and Apply writes the settings.
TGlobalSettingsScreenPage::TGlobalSettingsScreenPage(QWidget* AParent) : QWidget(AParent) {
    setObjectName(QStringLiteral("Panel_ScreenSettings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    CheckBox_Mirevo_Enabled = AddCheck(QStringLiteral("Enabled"), QStringLiteral("Enable the screen"), false);
    CheckBox_Mirevo_Enabled->setObjectName(QStringLiteral("CheckBox_Mirevo_Enabled"));
    CheckBox_Mirevo_DX_DebugMode = AddCheck(QStringLiteral("DebugMode"), QStringLiteral("Debug mode"), false);
    CheckBox_Mirevo_DX_DebugMode->setObjectName(QStringLiteral("CheckBox_Mirevo_DX_DebugMode"));
    CheckBox_Mirevo_DX_DebugMode->setToolTip(
        QStringLiteral("Enable the graphics driver's validation (its messages are written to the log)"));
    layout->addWidget(CheckBox_Mirevo_Enabled);
    layout->addWidget(CheckBox_Mirevo_DX_DebugMode);
    PageControl_mirevo_Settings = new QTabWidget(this);
    PageControl_mirevo_Settings->setObjectName(QStringLiteral("PageControl_mirevo_Settings"));
    layout->addWidget(PageControl_mirevo_Settings, 1);

    // ---- "Device" ----
    TabSheet_Device = screenPageSheet(PageControl_mirevo_Settings, QStringLiteral("TabSheet_mirevo_Device"),
                                      QStringLiteral("Device"));
    QGridLayout* adapter = screenPageGroup(TabSheet_Device, QStringLiteral("Adapter"));
    // Made without items, and not marked OwnerChoices: Fill lists the adapters separately, since
    // they should appear even when the setting is not available.
    ComboBox_mirevo_DXGI_Adapter_Device = AddChoice(QStringLiteral("DXGI_AdapterIndex_Device"), {}, 0);
    ComboBox_mirevo_DXGI_Adapter_Device->setObjectName(QStringLiteral("ComboBox_mirevo_DXGI_Adapter_Device"));
    screenPageRow(adapter, ComboBox_mirevo_DXGI_Adapter_Device, QStringLiteral("Render Device:"));
    struct TFormatRow {
        const char* Key;
        const char* Name;
        const char* Label;
    };
    for (const TFormatRow& row :
         {TFormatRow{"SwapChainFormat_Index", "ComboBox_mirevo_DXGI_Adapter_Format", "Backbuffer:"},
          TFormatRow{"D3D12_TextureFormat_DepthBuffer", "ComboBox_mirevo_DXGI_Adapter_Format_DepthStencil",
                     "Depth-Stencil:"},
          TFormatRow{"D3D12_TextureFormat_BackbufferTexture", "ComboBox_mirevo_DXGI_Adapter_Format_BackbufferTexture",
                     "Backbuffer-Texture:"}}) {
        QComboBox* box = AddChoice(QString::fromLatin1(row.Key), {}, 0);
        // back() is the binding that AddChoice has just added, so this line has to follow
        // directly. OwnerChoices makes Fill rebuild the items from the service each time.
        FBindings.back().OwnerChoices = true;
        box->setObjectName(QString::fromLatin1(row.Name));
        screenPageRow(adapter, box, QString::fromLatin1(row.Label));
    }
    adapter->addWidget(AddDefaultButton(TabSheet_Device, {QStringLiteral("DXGI_AdapterIndex_Device"),
                                                          QStringLiteral("SwapChainFormat_Index"),
                                                          QStringLiteral("D3D12_TextureFormat_DepthBuffer"),
                                                          QStringLiteral("D3D12_TextureFormat_BackbufferTexture")}),
                       adapter->rowCount(), 1, Qt::AlignRight);

    QGridLayout* output = screenPageGroup(TabSheet_Device, QStringLiteral("Output settings"));
    screenPageRow(output,
                  AddCheck(QStringLiteral("VSync"),
                           QStringLiteral("V-sync (Wait for vertical-refresh before updating the screen)"), true));
    QCheckBox* triple = AddCheck(QStringLiteral("TripleBuffering"), QStringLiteral("Triple-buffering"), true);
    triple->setObjectName(QStringLiteral("CheckBox_mirevo_Triplebuffering"));
    screenPageRow(output, triple);
    output->addWidget(AddDefaultButton(TabSheet_Device, {QStringLiteral("VSync"), QStringLiteral("TripleBuffering")}),
                      output->rowCount(), 1, Qt::AlignRight);

    QGridLayout* antialiasing = screenPageGroup(TabSheet_Device, QStringLiteral("Antialiasing"));
    ComboBox_mirevo_Antialiasing = AddChoice(QStringLiteral("AntialiasingMode_Wanted"), {}, 0);
    FBindings.back().OwnerChoices = true;
    ComboBox_mirevo_Antialiasing->setObjectName(QStringLiteral("ComboBox_mirevo_Antialiasing"));
    ComboBox_mirevo_Antialiasing->setMaxVisibleItems(40);
    screenPageRow(antialiasing, ComboBox_mirevo_Antialiasing, QStringLiteral("Mode:"));

    // No upscaler of that kind exists on this platform: the group says so and
    // its controls stay disabled.
    QGridLayout* dlss = screenPageGroup(TabSheet_Device, QStringLiteral("DLSS settings"), &GroupBox_DLSS);
    GroupBox_DLSS->setObjectName(QStringLiteral("GroupBox_DLSS"));
    auto* dlssState = new QLabel(QStringLiteral("not available"));
    dlssState->setObjectName(QStringLiteral("Label_DLSS_State"));
    dlss->addWidget(dlssState, 0, 0, 1, 2);
    for (const char* caption : {"Input scaling:", "Depth scale:", "Jitter X:", "Jitter Y:"}) {
        // Created directly and not through an Add method, so no binding exists: Fill can't enable
        // these controls and Apply doesn't write them.
        auto* edit = new QDoubleSpinBox;
        edit->setEnabled(false);
        screenPageRow(dlss, edit, QString::fromLatin1(caption));
    }
    auto* sharpening = new QCheckBox(QStringLiteral("Sharpening:"));
    auto* sharpness = new QDoubleSpinBox;
    sharpening->setEnabled(false);
    sharpness->setEnabled(false);
    dlss->addWidget(sharpening, dlss->rowCount(), 0);
    // The checkbox above has just opened a new row, so the last row is now its own and the number
    // goes beside it.
    dlss->addWidget(sharpness, dlss->rowCount() - 1, 1);
    for (const char* caption : {"Depth inverted", "Auto Exposure", "HDR Content"}) {
        auto* box = new QCheckBox(QString::fromLatin1(caption));
        box->setEnabled(false);
        screenPageRow(dlss, box);
    }

    QGridLayout* fullscreen = screenPageGroup(TabSheet_Device, QStringLiteral("Fullscreen"));
    ComboBox_mirevo_Settings_Fullscreen = AddChoice(QStringLiteral("FullscreenMode_Index"), {}, 0);
    FBindings.back().OwnerChoices = true;
    ComboBox_mirevo_Settings_Fullscreen->setObjectName(QStringLiteral("ComboBox_mirevo_Settings_Fullscreen"));
    ComboBox_mirevo_Settings_Fullscreen->setMaxVisibleItems(40);
    screenPageRow(fullscreen, ComboBox_mirevo_Settings_Fullscreen, QStringLiteral("Mode:"));
    // The refresh rate, scaling and scan-line order follow the mode: their
    // lists stay empty and the page never hands them on.
    for (const char* caption : {"Refreshrate:", "Display Scaling:", "Scanline Ordering:"}) {
        auto* box = new QComboBox;
        box->setEnabled(false);
        screenPageRow(fullscreen, box, QString::fromLatin1(caption));
    }
    fullscreen->addWidget(AddDefaultButton(TabSheet_Device, {QStringLiteral("FullscreenMode_Index")}),
                          fullscreen->rowCount(), 1, Qt::AlignRight);
    static_cast<QVBoxLayout*>(TabSheet_Device->layout())->addStretch(1);

    // ---- "Performance" ----
    TabSheet_Performance = screenPageSheet(PageControl_mirevo_Settings, QStringLiteral("TabSheet_mirevo_Performance"),
                                           QStringLiteral("Performance"));
    QGridLayout* renderer = screenPageGroup(TabSheet_Performance, QStringLiteral("Renderer"));
    // An invalid QVariant means that the page knows no default, and the default buttons leave such
    // a setting as it is.
    screenPageRow(renderer, AddCheck(QStringLiteral("RenderSleepTime_Always_ON"),
                                     QStringLiteral("Synchronize to refreshrate"), QVariant()));
    screenPageRow(renderer, AddInt(QStringLiteral("RenderSleepTime_Always"), -900000, 0, -1),
                  QStringLiteral("µs  offset"));
    QCheckBox* wfg = AddCheck(QStringLiteral("WFG_WaitForGPU"), QStringLiteral("WFG Wait For GPU"), true);
    screenPageRow(renderer, wfg);
    screenPageRow(renderer, AddInt(QStringLiteral("RenderSleepTime_MaxWFG"), -500000, 500000, -1),
                  QStringLiteral("µs   offset"));
    CheckBox_SyncToRasterStatus =
        AddCheck(QStringLiteral("SyncToRasterStatus"), QStringLiteral("Synchronize to vertical retrace"), false);
    screenPageRow(renderer, CheckBox_SyncToRasterStatus);
    SpinEdit_SyncToRasterStatusOffset = AddInt(QStringLiteral("SyncToRasterStatusOffset"), -10000, 10000, 0);
    screenPageRow(renderer, SpinEdit_SyncToRasterStatusOffset, QStringLiteral("lines   offset"));
    // Keeps the count at one or more whatever Qt reports. With 8 the caption says "8 cores found"
    // and the default is on; with 1 it is off.
    const int cores = std::max(1, QThread::idealThreadCount());
    CheckBox_mirevo_Multithreading =
        AddCheck(QStringLiteral("UseMultithreading"),
                 cores == 1 ? QStringLiteral("Multithreading  (Singlecore CPU found)")
                            : QStringLiteral("Multithreading  (%1 cores found)").arg(cores),
                 cores > 1);
    CheckBox_mirevo_Multithreading->setObjectName(QStringLiteral("CheckBox_mirevo_Multithreading"));
    screenPageRow(renderer, CheckBox_mirevo_Multithreading);
    screenPageRow(renderer, AddInt(QStringLiteral("UseMultithreading_nCoresNOTtoUse"), 0, 100, 1),
                  QStringLiteral("number of cores NOT to use"));
    renderer->addWidget(
        AddDefaultButton(TabSheet_Performance,
                         {QStringLiteral("RenderSleepTime_Always"), QStringLiteral("WFG_WaitForGPU"),
                          QStringLiteral("RenderSleepTime_MaxWFG"), QStringLiteral("SyncToRasterStatus"),
                          QStringLiteral("SyncToRasterStatusOffset"), QStringLiteral("UseMultithreading"),
                          QStringLiteral("UseMultithreading_nCoresNOTtoUse")}),
        renderer->rowCount(), 1, Qt::AlignRight);
    // clicked comes only from the user. Where the code sets the boxes, in Fill and in the default
    // buttons, UpdateRasterOffset is called explicitly.
    for (QCheckBox* box : {CheckBox_SyncToRasterStatus, wfg})
        connect(box, &QCheckBox::clicked, this, [this] { UpdateRasterOffset(); });

    QGridLayout* priorities = screenPageGroup(TabSheet_Performance, QStringLiteral("Priorities"));
    screenPageRow(priorities, AddChoice(QStringLiteral("RenderPriority"), screenPagePriorityNames(), 5),
                  QStringLiteral("Renderer"));
    screenPageRow(priorities, AddChoice(QStringLiteral("ObjectLoaderPriority"), screenPagePriorityNames(), 4),
                  QStringLiteral("Object-loader"));
    priorities->addWidget(AddDefaultButton(TabSheet_Performance,
                                           {QStringLiteral("RenderPriority"), QStringLiteral("ObjectLoaderPriority")}),
                          priorities->rowCount(), 1, Qt::AlignRight);
    QGridLayout* stopped = screenPageGroup(TabSheet_Performance, QStringLiteral("FPS in Stopped -mode"));
    screenPageRow(stopped, AddInt(QStringLiteral("StoppedModeFPS"), -1, 20, 1), QStringLiteral("fps"));
    // rowCount() - 1 is the row of the spin box just added, so the button sits beside it in a
    // third column and not in a row below.
    stopped->addWidget(AddDefaultButton(TabSheet_Performance, {QStringLiteral("StoppedModeFPS")}),
                       stopped->rowCount() - 1, 2);
    QGridLayout* textures = screenPageGroup(TabSheet_Performance, QStringLiteral("Texture loader"));
    screenPageRow(textures, AddCheck(QStringLiteral("TransferTexture_EnterCriticalSection_Rendering"),
                                     QStringLiteral("Synchronize to renderer"), true));
    screenPageRow(textures, AddInt(QStringLiteral("TransferTexture_BlockSize"), 16, 65535, 1024),
                  QStringLiteral("pixels block size"));
    screenPageRow(textures, AddInt(QStringLiteral("TransferTexture_WaitForIdleTime"), -1, 10000, 2),
                  QStringLiteral("ms   waiting time for renderer-idle"));
    screenPageRow(textures, AddInt(QStringLiteral("TransferTexture_SleepAfterTransferTime"), -1, 100, 1),
                  QStringLiteral("ms   additional waiting time per block"));
    textures->addWidget(
        AddDefaultButton(TabSheet_Performance, {QStringLiteral("TransferTexture_EnterCriticalSection_Rendering"),
                                                QStringLiteral("TransferTexture_BlockSize"),
                                                QStringLiteral("TransferTexture_WaitForIdleTime"),
                                                QStringLiteral("TransferTexture_SleepAfterTransferTime")}),
        textures->rowCount(), 1, Qt::AlignRight);
    QGridLayout* videos = screenPageGroup(TabSheet_Performance, QStringLiteral("Video loader"));
    screenPageRow(videos, AddInt(QStringLiteral("SleepTime_forVideoThread_PerFrame_InPreloadArea"), -1, 1000, 100),
                  QStringLiteral("ms   sleep time per frame while in preload-area (video-thread)"));
    screenPageRow(videos, AddInt(QStringLiteral("SleepTime_VideoLoaderSerializer"), -1, 1000, 100),
                  QStringLiteral("ms   sleep time after loading (=gap for serialized loading)"));
    videos->addWidget(
        AddDefaultButton(TabSheet_Performance, {QStringLiteral("SleepTime_forVideoThread_PerFrame_InPreloadArea"),
                                                QStringLiteral("SleepTime_VideoLoaderSerializer")}),
        videos->rowCount(), 1, Qt::AlignRight);
    static_cast<QVBoxLayout*>(TabSheet_Performance->layout())->addStretch(1);

    // ---- "View" ----
    TabSheet_View =
        screenPageSheet(PageControl_mirevo_Settings, QStringLiteral("TabSheet_mirevo_View"), QStringLiteral("View"));
    QGridLayout* misc = screenPageGroup(TabSheet_View, QStringLiteral("Miscellaneous settings"));
    screenPageRow(misc,
                  AddCheck(QStringLiteral("HideMouseInFullscreen"), QStringLiteral("Hide mouse in fullscreen"), true));
    screenPageRow(misc, AddCheck(QStringLiteral("Display_PlayStatus"),
                                 QStringLiteral("Show state infos (PAUSED, STOPPED, volume...)"), true));
    screenPageRow(misc, AddCheck(QStringLiteral("ShowMultiheadBordersInWindowedMode"),
                                 QStringLiteral("Show multihead border rectangles in windowed mode"), true));
    // The caption says the opposite of the key, hence Inverted. The default false means an
    // unticked box, not the setting's value: the default button passes true to ShowValue, which
    // gives true != true, so unticked, and ValueOf then returns false != true, so HideIDString is
    // handed on as true.
    screenPageRow(
        misc, AddCheck(QStringLiteral("HideIDString"), QStringLiteral("Show ID input string on screen"), false, true));
    screenPageRow(misc, AddCheck(QStringLiteral("DoDrawBackBufferRect_UntilTime"),
                                 QStringLiteral("Show backbuffer rectangle for 3s after initialize"), true));
    misc->addWidget(
        AddDefaultButton(TabSheet_View,
                         {QStringLiteral("HideMouseInFullscreen"), QStringLiteral("Display_PlayStatus"),
                          QStringLiteral("ShowMultiheadBordersInWindowedMode"), QStringLiteral("HideIDString"),
                          QStringLiteral("DoDrawBackBufferRect_UntilTime"), QStringLiteral("VSync")}),
        misc->rowCount(), 1, Qt::AlignRight);
    QGridLayout* screen = screenPageGroup(TabSheet_View, QStringLiteral("Screen"));
    screenPageRow(screen,
                  AddCheck(QStringLiteral("StretchOutputToScreen"),
                           QStringLiteral("Stretch output to screen, ignoring aspectratio (No black borders)"), false));
    screenPageRow(screen, AddCheck(QStringLiteral("KeepAspectRatioInWindowMode"),
                                   QStringLiteral("Fit Screen to project aspectratio"), true));
    screenPageRow(screen, AddCheck(QStringLiteral("UseMultihead"), QStringLiteral("Enable Multihead"), false));
    screenPageRow(screen, AddCheck(QStringLiteral("WindowedMultihead"),
                                   QStringLiteral("Simulate multihead in windowed mode"), true));
    screen->addWidget(
        AddDefaultButton(TabSheet_View,
                         {QStringLiteral("StretchOutputToScreen"), QStringLiteral("KeepAspectRatioInWindowMode"),
                          QStringLiteral("UseMultihead"), QStringLiteral("WindowedMultihead")}),
        screen->rowCount(), 1, Qt::AlignRight);
    QGridLayout* black = screenPageGroup(TabSheet_View, QStringLiteral("Black screen fade time (CTRL-B)"));
    screenPageRow(black, AddInt(QStringLiteral("BlendOutDurationDefault"), 1, 60000, 1000, 500),
                  QStringLiteral("ms (1..60000)"));
    black->addWidget(AddDefaultButton(TabSheet_View, {QStringLiteral("BlendOutDurationDefault")}),
                     black->rowCount() - 1, 2);
    QGridLayout* freeze =
        screenPageGroup(TabSheet_View, QStringLiteral("Freeze screen settings (CTRL-F = manually toggle ON/OFF)"));
    screenPageRow(freeze, AddCheck(QStringLiteral("GlobalFreezeScreenEnabled"),
                                   QStringLiteral("Freeze on position-change commands"), true));
    screenPageRow(freeze, AddCheck(QStringLiteral("GlobalFreezeScreenEnabledForMouseMove"),
                                   QStringLiteral("Freeze on mouse-moving locator in editor"), false));
    screenPageRow(freeze, AddInt(QStringLiteral("GlobalFreezeScreenTimeOutMS"), 0, 60000, 1000, 500),
                  QStringLiteral("ms stand time"));
    screenPageRow(freeze, AddInt(QStringLiteral("GlobalFreezeScreenFadeDurationMS"), 0, 60000, 1000, 500),
                  QStringLiteral("ms fade time"));
    // These items carry no value of their own, so their index 0..2 is what gets stored.
    screenPageRow(
        freeze,
        AddChoice(QStringLiteral("GlobalFreezeScreenMode"),
                  {QStringLiteral("Wait while busy"), QStringLiteral("Immediate"), QStringLiteral("Manually")}, 0),
        QStringLiteral("Mode"));
    freeze->addWidget(AddDefaultButton(TabSheet_View, {QStringLiteral("GlobalFreezeScreenEnabled"),
                                                       QStringLiteral("GlobalFreezeScreenEnabledForMouseMove"),
                                                       QStringLiteral("GlobalFreezeScreenTimeOutMS"),
                                                       QStringLiteral("GlobalFreezeScreenFadeDurationMS"),
                                                       QStringLiteral("GlobalFreezeScreenMode")}),
                      freeze->rowCount(), 1, Qt::AlignRight);
    static_cast<QVBoxLayout*>(TabSheet_View->layout())->addStretch(1);

    // ---- "Color-management" ----
    TabSheet_mirevo_GlobalColorManagement =
        screenPageSheet(PageControl_mirevo_Settings, QStringLiteral("TabSheet_mirevo_GlobalColorManagement"),
                        QStringLiteral("Color-management"));
    QGridLayout* colors = screenPageGroup(TabSheet_mirevo_GlobalColorManagement,
                                          QStringLiteral("Color-management (only works is Backbuffer-Texture (BT) is "
                                                         "enabled)"));
    // The list has two entries but the setting has more modes. The default 3 shows as "ON",
    // because ShowValue limits the index to 0..1, while the default button hands on the 3 itself.
    ComboBox_ColorManagement_Mode = AddChoice(cScreenColorModeKey, {QStringLiteral("OFF"), QStringLiteral("ON")}, 3);
    ComboBox_ColorManagement_Mode->setObjectName(QStringLiteral("ComboBox_ColorManagement_Mode"));
    FBindings.back().Live = true;
    // AddChoice has already connected activated to Changed, so a pick raises OnChanged and also
    // writes the mode at once.
    connect(ComboBox_ColorManagement_Mode, &QComboBox::activated, this, [this] { ColorManagementModeChanged(); });
    colors->addWidget(new QLabel(QStringLiteral("Mode")), 0, 0);
    colors->addWidget(ComboBox_ColorManagement_Mode, 0, 1, 1, 2);
    struct TColorRow {
        const char* Caption;
        const char* Field;
        double MasterDefault;
        double ChannelDefault;
    };
    // The master value and the three colour channels can have different defaults: the knee starts
    // at 0.5 for the master but at 0.0 for R, G and B.
    const TColorRow rows[] = {{"Brightness", "Brightness", 1.0, 1.0},
                              {"Contrast", "Contrast", 1.0, 1.0},
                              {"Contrast Knee", "ContrastKnee", 0.5, 0.0},
                              {"Gamma", "GammaCorrectionFactor", 1.0, 1.0},
                              {"Invertion", "Invertion", 0.0, 0.0}};
    const QStringList channels{QStringLiteral("Master"), QStringLiteral("R"), QStringLiteral("G"), QStringLiteral("B")};
    const QStringList channelCaptions{QStringLiteral("Global"), QStringLiteral("R"), QStringLiteral("G"),
                                      QStringLiteral("B")};
    for (int c = 0; c < 4; ++c) colors->addWidget(new QLabel(channelCaptions[c]), 1, 1 + c);
    int row = 2;
    for (const TColorRow& r : rows) {
        colors->addWidget(new QLabel(QString::fromLatin1(r.Caption)), row, 0);
        for (int c = 0; c < 4; ++c) {
            // Gives keys such as ColormanagementShaderStatus_ContrastKnee_Master, so the Field
            // texts and channel names are part of the setting names and can't be changed like
            // captions.
            const QString key = cScreenColorPrefix + QString::fromLatin1(r.Field) + QLatin1Char('_') + channels[c];
            colors->addWidget(AddFloat(key, c == 0 ? r.MasterDefault : r.ChannelDefault), row, 1 + c);
        }
        ++row;
    }
    colors->addWidget(
        new QLabel(QStringLiteral("Experimental hyper-hyper Beamer-Lampmode-softedge-C.O.R.R.E.C.T.O.R^^")), row++, 0,
        1, 5);
    const QStringList corrections{QStringLiteral("GB"), QStringLiteral("RB"), QStringLiteral("GR")};
    // The five colour rows fill grid rows 2 to 6 and the heading row 7, so row is 8 here: captions
    // go to row 8, numbers to row 9, under the R, G and B columns. The button then follows in row
    // 10.
    for (int c = 0; c < 3; ++c) {
        colors->addWidget(new QLabel(corrections[c]), row, 2 + c);
        colors->addWidget(AddFloat(cScreenColorPrefix + QStringLiteral("SoftedgeColorCorrection_") + corrections[c] +
                                       QStringLiteral("_EffectFactor"),
                                   0.0),
                          row + 1, 2 + c);
    }
    row += 2;
    // Collected from the bindings instead of listed by hand, so it must come after the last colour
    // control was added. The mode key starts with the prefix too and is reset along with the
    // numbers.
    QStringList colorKeys;
    for (const TBinding& binding : FBindings)
        if (binding.Key.startsWith(cScreenColorPrefix)) colorKeys << binding.Key;
    colors->addWidget(AddDefaultButton(TabSheet_mirevo_GlobalColorManagement, colorKeys), row, 4, Qt::AlignRight);
    static_cast<QVBoxLayout*>(TabSheet_mirevo_GlobalColorManagement->layout())->addStretch(1);
}

// For an inverted box Default is the state of the box, not of the setting. clicked is not raised
// by setChecked, so showing a value does not report a change.
QCheckBox* TGlobalSettingsScreenPage::AddCheck(const QString& Key, const QString& Caption, const QVariant& Default,
                                               bool Inverted) {
    auto* box = new QCheckBox(Caption);
    FBindings.push_back({Key, box, TKind::Check, Default, Inverted});
    connect(box, &QCheckBox::clicked, this, [this] { Changed(); });
    return box;
}

// valueChanged also fires when the code sets the value, which is why Changed looks at FFilling.
// The connection comes after setRange, as a range without 0 moves the value: 16..65535 starts at
// 16. A service value outside the range is shown at the nearest limit, and Apply then writes that
// limit.
QSpinBox* TGlobalSettingsScreenPage::AddInt(const QString& Key, int Min, int Max, const QVariant& Default, int Step) {
    auto* edit = new QSpinBox;
    edit->setRange(Min, Max);
    edit->setSingleStep(Step);
    FBindings.push_back({Key, edit, TKind::Int, Default});
    connect(edit, &QSpinBox::valueChanged, this, [this] { Changed(); });
    return edit;
}

// Makes Live bindings: each new value, typed or stepped, goes to the service through
// ColorManagementEdited, not through OnChanged. The decimals are set first because the default of
// two would round finer values.
QDoubleSpinBox* TGlobalSettingsScreenPage::AddFloat(const QString& Key, const QVariant& Default) {
    auto* edit = new QDoubleSpinBox;
    edit->setDecimals(7);
    edit->setRange(-100.0, 100.0);
    edit->setSingleStep(0.01);
    edit->setMinimumWidth(90);
    FBindings.push_back({Key, edit, TKind::Float, Default, false, false, true});
    // The slot keeps the index and not a reference to the entry, since later Add calls still
    // extend the list and may move its entries. Entries must therefore not be removed or reordered
    // afterwards.
    const size_t index = FBindings.size() - 1;
    // A double-click lands on the spin box's inner line edit, so the filter that resets a value
    // has to sit there.
    if (auto* text = edit->findChild<QLineEdit*>()) text->installEventFilter(this);
    connect(edit, &QDoubleSpinBox::valueChanged, this, [this, index] { ColorManagementEdited(FBindings[index]); });
    return edit;
}

// activated is raised only by the user's pick, not by setCurrentIndex, so filling the list stays
// silent.
QComboBox* TGlobalSettingsScreenPage::AddChoice(const QString& Key, const QStringList& Items, const QVariant& Default) {
    auto* box = new QComboBox;
    box->addItems(Items);
    FBindings.push_back({Key, box, TKind::Choice, Default});
    connect(box, &QComboBox::activated, this, [this] { Changed(); });
    return box;
}

// The keys are looked up among all bindings of the page, not just those on Parent, so a button can
// also reset a control on another tab. Ordinary settings are only shown at their default and wait
// for Apply; Live ones are written right here.
QPushButton* TGlobalSettingsScreenPage::AddDefaultButton(QWidget* Parent, const QStringList& Keys) {
    auto* button = new QPushButton(QStringLiteral("Def."), Parent);
    button->setFixedWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("Def.")) + 24);
    connect(button, &QPushButton::clicked, this, [this, Keys] {
        bool colors = false;
        for (const TBinding& binding : FBindings) {
            // Disabled controls keep their value: the raster offset, for one, is not reset while
            // its checkbox is off.
            if (!Keys.contains(binding.Key) || !binding.Control->isEnabled()) continue;
            // Keeps the value the owner has when the default is its own.
            if (!binding.Default.isValid()) continue;
            // Default is a box state for inverted checks, but ShowValue expects the setting's
            // value, so it is turned round here and ShowValue turns it back.
            ShowValue(binding, binding.Inverted && binding.Kind == TKind::Check ? QVariant(!binding.Default.toBool())
                                                                                : binding.Default);
            if (binding.Live) {
                colors = true;
                if (binding.Key == cScreenColorModeKey) {
                    // Written from Default and not through ValueOf, which would return the list
                    // index 1 for "ON" instead of the mode 3. Remembering it makes a later OFF and
                    // ON return to the default mode.
                    CallIfSet(ScreenSettingsServices().SetScreenSetting, binding.Key, binding.Default);
                    FColorModeWhenOn = binding.Default.toInt();
                } else {
                    // Needed because ShowValue mutes ColorManagementEdited, so the new value would
                    // otherwise be shown but not reach the service.
                    CallIfSet(ScreenSettingsServices().SetScreenSetting, binding.Key, ValueOf(binding));
                }
            }
        }
        UpdateRasterOffset();
        // One call for the whole group, not one per control. A single Live key in the list
        // suppresses it, so Live and ordinary keys should not share a button.
        if (!colors) Changed();
    });
    return button;
}

// A double-click into a colour number puts back its default. Returning true keeps the line edit
// from selecting text in the value just set.
bool TGlobalSettingsScreenPage::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::MouseButtonDblClick)
        for (const TBinding& binding : FBindings)
            if (binding.Live && binding.Kind == TKind::Float && Watched->parent() == binding.Control &&
                binding.Control->isEnabled()) {
                // Shown while filling, then handed on as one value.
                ShowValue(binding, binding.Default);
                ColorManagementEdited(binding);
                return true;
            }
    return QWidget::eventFilter(Watched, Event);
}

// Finds the first binding with that key; null when the page has none. Controls created without an
// Add method are not found.
QWidget* TGlobalSettingsScreenPage::ControlOf(const QString& Key) const {
    for (const TBinding& binding : FBindings)
        if (binding.Key == Key) return binding.Control;
    return nullptr;
}

void TGlobalSettingsScreenPage::ShowValue(const TBinding& Binding, const QVariant& Value) {
    // Saved and restored rather than simply cleared, because Fill calls this within its own muted
    // stretch and must stay muted afterwards.
    const bool filling = FFilling;
    FFilling = true;
    switch (Binding.Kind) {
        case TKind::Check:
            // Comparing with != flips the value only for inverted bindings; ValueOf does the same,
            // so showing and reading back gives the original value.
            static_cast<QCheckBox*>(Binding.Control)->setChecked(Value.toBool() != Binding.Inverted);
            break;
        case TKind::Int:
            static_cast<QSpinBox*>(Binding.Control)->setValue(Value.toInt());
            break;
        case TKind::Float:
            static_cast<QDoubleSpinBox*>(Binding.Control)->setValue(Value.toDouble());
            break;
        case TKind::Choice: {
            auto* box = static_cast<QComboBox*>(Binding.Control);
            int index = Value.toInt();
            // Items that carry their value (the formats) are found by it; a
            // value none carries shows the first.
            if (box->count() > 0 && box->itemData(0).isValid()) index = std::max(0, box->findData(Value));
            // The colour-management list shows every mode above off as "ON".
            if (Binding.Key == cScreenColorModeKey) index = std::clamp(index, 0, 1);
            // An index outside the list shows the first entry, an empty list shows nothing (-1).
            // With 4 items, 6 or -2 becomes 0; Apply would then write what the first entry stands
            // for.
            box->setCurrentIndex(index >= 0 && index < box->count() ? index : (box->count() > 0 ? 0 : -1));
            break;
        }
    }
    FFilling = filling;
}

QVariant TGlobalSettingsScreenPage::ValueOf(const TBinding& Binding) const {
    switch (Binding.Kind) {
        case TKind::Check:
            return static_cast<QCheckBox*>(Binding.Control)->isChecked() != Binding.Inverted;
        case TKind::Int:
            return static_cast<QSpinBox*>(Binding.Control)->value();
        case TKind::Float:
            return static_cast<QDoubleSpinBox*>(Binding.Control)->value();
        case TKind::Choice: {
            auto* box = static_cast<QComboBox*>(Binding.Control);
            // Entries filled with a value return that value, the others their position, the
            // counterpart to the lookup in ShowValue. For the colour mode this is only 0 or 1, so
            // the real mode must not be taken from here.
            const QVariant carried = box->currentData();
            return carried.isValid() ? carried : QVariant(box->currentIndex());
        }
    }
    return {};
}

// Reads everything anew and writes nothing to the service, so it can run again whenever settings
// or availability change; control values not yet applied are replaced for the settings that are
// available.
void TGlobalSettingsScreenPage::Fill() {
    FFilling = true;
    const TScreenSettingsServices& services = ScreenSettingsServices();
    for (const TBinding& binding : FBindings) {
        // Availability decides more than the look: Apply and the default buttons skip disabled
        // controls, so a setting that is not available here is not written either.
        const bool available = CallOr(services.ScreenSettingAvailable, false, binding.Key);
        binding.Control->setEnabled(available);
        if (binding.OwnerChoices) {
            auto* box = static_cast<QComboBox*>(binding.Control);
            box->clear();
            if (available) {
                const QStringList names = CallOr(services.ScreenSettingChoices, QStringList(), binding.Key);
                // Values are used only when there is one for each name. Otherwise the items carry
                // none, and ShowValue and ValueOf both fall back to the position.
                const QVariantList values = CallOr(services.ScreenSettingChoiceValues, QVariantList(), binding.Key);
                for (qsizetype i = 0; i < names.size(); ++i)
                    box->addItem(names[i], values.size() == names.size() ? values[i] : QVariant());
            }
        }
        if (available) ShowValue(binding, CallOr(services.ScreenSetting, QVariant(), binding.Key));
    }
    // The adapters are listed whether or not the screen is on or a renderer
    // runs; their owner only chooses one.
    ComboBox_mirevo_DXGI_Adapter_Device->clear();
    for (const TScreenSettingsAdapter& adapter :
         CallOr(services.GraphicsAdapters, std::vector<TScreenSettingsAdapter>()))
        ComboBox_mirevo_DXGI_Adapter_Device->addItem(adapter.Description + QStringLiteral("  (") +
                                                     adapter.Outputs.join(QStringLiteral(", ")) + QLatin1Char(')'));
    const QString adapterKey = QStringLiteral("DXGI_AdapterIndex_Device");
    // The loop above could only pick from the old adapter list, so the selection is made again
    // after the rebuild. With 2 adapters an index of 5 selects the first; with none the box stays
    // at -1 and Apply leaves the setting alone.
    const int adapterIndex = CallOr(services.ScreenSettingAvailable, false, adapterKey)
                                 ? CallOr(services.ScreenSetting, QVariant(), adapterKey).toInt()
                                 : 0;
    ComboBox_mirevo_DXGI_Adapter_Device->setCurrentIndex(
        adapterIndex >= 0 && adapterIndex < ComboBox_mirevo_DXGI_Adapter_Device->count() ? adapterIndex : 0);
    ComboBox_mirevo_DXGI_Adapter_Device->setToolTip(ComboBox_mirevo_DXGI_Adapter_Device->currentText());
    FillColorManagement();
    // Has to follow the loop, which enabled the offset by availability alone; this ties it to its
    // checkbox as shown now.
    UpdateRasterOffset();
    FFilling = false;
}

// Only remembers the mode in force; the controls themselves were filled by the loop in Fill. A
// mode of 0 is not taken over, so switching off does not lose the mode to return to.
void TGlobalSettingsScreenPage::FillColorManagement() {
    const TScreenSettingsServices& services = ScreenSettingsServices();
    if (!CallOr(services.ScreenSettingAvailable, false, cScreenColorModeKey)) return;
    const int mode = CallOr(services.ScreenSetting, QVariant(), cScreenColorModeKey).toInt();
    if (mode > 0) FColorModeWhenOn = mode;
}

void TGlobalSettingsScreenPage::Apply() {
    const TScreenSettingsServices& services = ScreenSettingsServices();
    for (const TBinding& binding : FBindings) {
        // Live settings are already at the service, and writing the mode from its two-entry list
        // would turn a mode 3 into 1. Disabled controls are passed over, so an offset typed before
        // raster sync was unticked is not stored.
        if (binding.Live || !binding.Control->isEnabled()) continue;
        // Nothing is selected in an empty list, and -1 would otherwise be written as if it were a
        // choice.
        if (binding.Kind == TKind::Choice && static_cast<QComboBox*>(binding.Control)->currentIndex() < 0) continue;
        CallIfSet(services.SetScreenSetting, binding.Key, ValueOf(binding));
    }
}

// Reports that something was edited without saying what; the values stay in the controls until
// Apply. Filling is muted here because spin boxes signal for values set by code too.
void TGlobalSettingsScreenPage::Changed() {
    if (FFilling) return;
    CallIfSet(OnChanged);
}

// Writes one colour value straight away. The muted state matters twice: Fill would write back what
// it had just read, and a reset by double-click would be written two times.
void TGlobalSettingsScreenPage::ColorManagementEdited(const TBinding& Binding) {
    if (FFilling || !Binding.Control->isEnabled()) return;
    CallIfSet(ScreenSettingsServices().SetScreenSetting, Binding.Key, ValueOf(Binding));
}

// The current mode is read before it is overwritten, as the list can't tell the modes above off
// apart. With mode 2 active, OFF remembers 2 and writes 0; the next ON reads 0, keeps the 2 and
// writes it again.
void TGlobalSettingsScreenPage::ColorManagementModeChanged() {
    if (FFilling || !ComboBox_ColorManagement_Mode->isEnabled()) return;
    const TScreenSettingsServices& services = ScreenSettingsServices();
    const int current = CallOr(services.ScreenSetting, QVariant(), cScreenColorModeKey).toInt();
    if (current > 0) FColorModeWhenOn = current;
    // "ON" brings back the mode colour management had before it was
    // switched off, not merely the global one.
    const int mode = ComboBox_ColorManagement_Mode->currentIndex() <= 0 ? 0 : FColorModeWhenOn;
    CallIfSet(services.SetScreenSetting, cScreenColorModeKey, QVariant(mode));
}

// The offset is editable only while raster sync is available and ticked. This also decides whether
// Apply writes it, so call it after any code that changes the checkbox or its enabled state.
void TGlobalSettingsScreenPage::UpdateRasterOffset() {
    SpinEdit_SyncToRasterStatusOffset->setEnabled(CheckBox_SyncToRasterStatus->isEnabled() &&
                                                  CheckBox_SyncToRasterStatus->isChecked());
}
