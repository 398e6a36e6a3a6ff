/*
 * Builds a form of combo boxes and number edits over one filter configuration and writes the
 * user's choices back into it. SetAssigned_Configuration drives the refresh from category to
 * filter, then pins, output format and stream limits, and each stage reads what the one before it
 * settled. Each box has a parallel vector of ints, and a handler turns the chosen row into the
 * number stored there. A handler reports the coming change, sets the configuration, refreshes what
 * depends on it and reports again. Two plain bools shared by all frames keep refreshes and
 * handlers from running inside one another.
 */
#include "media/forms/Frame_QMX_DSFilterConfiguration.h"

#include "editors/CustomCommandEditor_DLG.h"
#include "foundation/ZEL_MessageBox.h"
#include "foundation/ZEL_Services.h"
#include "foundation/forms/QMX_MouseUpDownEdit.h"
#include "services/WindowLayerServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Shared by every frame of the class: while one refresh runs, a second one
// and the selection handlers of any frame return at once.
bool DSFilterFrame_AssigningConfiguration = false;
// Separate from the flag above because UpdateStreamConfigControls also runs inside
// SetAssigned_Configuration, while that flag is already set. With one flag for both, the nested
// call would return at once and the size and frame time edits would stay stale.
bool DSFilterFrame_UpdatingStreamConfig = false;

// The handlers test this before touching the configuration, so a change raised by a running
// refresh is not taken for a choice of the user.
bool dsFilterFrameBusy() { return DSFilterFrame_AssigningConfiguration || DSFilterFrame_UpdatingStreamConfig; }

// Qt selects the first entry when items are added to an empty combo box. Setting the row to -1
// afterwards undoes that, so the placeholder text shows until a caller selects a row on purpose.
void fillDSFilterFrameBox(QComboBox* Box, const QStringList& Texts) {
    Box->clear();
    Box->addItems(Texts);
    Box->setCurrentIndex(-1);
}

// Turns the current row into its stored number. With objects {-1, 0, 2}, row 2 gives 2. No
// selection and a row past the end of the vector both give -1, which is also the number behind
// "None (-1)", so a caller that must tell them apart has to look at currentIndex() as well.
int dsFilterFrameObject(const QComboBox* Box, const std::vector<int>& Objects) {
    const int i = Box->currentIndex();
    return i >= 0 && i < int(Objects.size()) ? Objects[size_t(i)] : -1;
}

// Used for the limit labels: 640 and 480 give "640x480", and cleared limits give "0x0".
QString dsFilterFrameSize(int X, int Y) { return QString::number(X) + QLatin1Char('x') + QString::number(Y); }
}  // namespace

// Creates the widgets with this frame or one of its groups as Qt parent, so they are deleted along
// with it. No configuration is attached yet, and the enumerator is not created here but at the
// first category lookup.
TFrame_QMX_DSFilterConfiguration::TFrame_QMX_DSFilterConfiguration(QWidget* AOwner) : QWidget(AOwner) {
    setObjectName(QStringLiteral("Frame_QMX_DSFilterConfiguration"));
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(2, 2, 2, 2);

    GroupBox_Filter = new QGroupBox(QStringLiteral("Filter"), this);
    GroupBox_Filter->setObjectName(QStringLiteral("GroupBox_Filter"));
    auto* FilterRow = new QHBoxLayout(GroupBox_Filter);
    CheckBox_Selected_Configuration = new QCheckBox(QStringLiteral(" "), GroupBox_Filter);
    CheckBox_Selected_Configuration->setObjectName(QStringLiteral("CheckBox_Selected_Configuration"));
    CheckBox_Selected_Configuration->setToolTip(QStringLiteral("Change this configuration! for all selected commands"));
    Button_ClearFilter = new QPushButton(QStringLiteral("C"), GroupBox_Filter);
    Button_ClearFilter->setObjectName(QStringLiteral("Button_ClearFilter"));
    Button_ClearFilter->setFixedWidth(24);
    ComboBox_Filter = new QComboBox(GroupBox_Filter);
    ComboBox_Filter->setObjectName(QStringLiteral("ComboBox_Filter"));
    ComboBox_Filter->setMaxVisibleItems(24);
    Button_CodecConfigDialog_Capture = new QPushButton(QStringLiteral("S"), GroupBox_Filter);
    Button_CodecConfigDialog_Capture->setObjectName(QStringLiteral("Button_CodecConfigDialog_Capture"));
    Button_CodecConfigDialog_Capture->setToolTip(
        QStringLiteral("Display Decoder configuration dialog (To change PC-GLOBAL codec settings)"));
    Button_CodecConfigDialog_Capture->setFixedWidth(24);
    FilterRow->addWidget(CheckBox_Selected_Configuration);
    FilterRow->addWidget(Button_ClearFilter);
    FilterRow->addWidget(ComboBox_Filter, 1);
    FilterRow->addWidget(Button_CodecConfigDialog_Capture);
    Layout->addWidget(GroupBox_Filter);

    // Takes both member pointers by reference, so one call creates the group and its box and
    // stores them in the frame. The groups appear in the order of the calls below.
    auto MakeBoxGroup = [&](QGroupBox*& Group, QComboBox*& Box, const char* GroupName, const char* BoxName,
                            const QString& Caption) {
        Group = new QGroupBox(Caption, this);
        Group->setObjectName(QString::fromLatin1(GroupName));
        Box = new QComboBox(Group);
        Box->setObjectName(QString::fromLatin1(BoxName));
        (new QVBoxLayout(Group))->addWidget(Box);
        Layout->addWidget(Group);
    };
    MakeBoxGroup(GroupBox_PreferredVideoInputPin, ComboBox_PreferredVideoInputPin, "GroupBox_PreferredVideoInputPin",
                 "ComboBox_PreferredVideoInputPin", QStringLiteral("Video Input Pin"));
    MakeBoxGroup(GroupBox_PreferredVideoOutputPin, ComboBox_PreferredVideoOutputPin, "GroupBox_PreferredVideoOutputPin",
                 "ComboBox_PreferredVideoOutputPin", QStringLiteral("Video Output Pin"));
    MakeBoxGroup(GroupBox_PreferredVideoOutputPin_Mediaformat, ComboBox_PreferredVideoOutPin_MediaFormatIndex,
                 "GroupBox_PreferredVideoOutputPin_Mediaformat", "ComboBox_PreferredVideoOutPin_MediaFormatIndex",
                 QStringLiteral("Video Output Pin Mediaformat"));

    GroupBox_PreferredVideoOutputPin_StreamConfig = new QGroupBox(QStringLiteral("Configuration"), this);
    GroupBox_PreferredVideoOutputPin_StreamConfig->setObjectName(
        QStringLiteral("GroupBox_PreferredVideoOutputPin_StreamConfig"));
    auto* Grid = new QGridLayout(GroupBox_PreferredVideoOutputPin_StreamConfig);
    // These labels are created without a parent. The grid is already installed on the group box,
    // so addWidget makes the group box their parent and owner.
    Grid->addWidget(new QLabel(QStringLiteral("Set to:")), 0, 1);
    Grid->addWidget(new QLabel(QStringLiteral("Min:")), 0, 4);
    Grid->addWidget(new QLabel(QStringLiteral("Max:")), 0, 5);
    // All five edits report to the same handler through OnExit, with themselves as sender. No text
    // change signal is connected here, so this frame takes the values over when an edit is left
    // and not at each keystroke.
    auto MakeEdit = [&](const char* Name) {
        auto* Edit = new TMouseUpDownEdit(GroupBox_PreferredVideoOutputPin_StreamConfig);
        Edit->setObjectName(QString::fromLatin1(Name));
        Edit->OnExit = [this](QObject* Sender) { MouseUpDownEdit_VideoOutput_StreamConfig_Exit(Sender); };
        return Edit;
    };
    auto MakeLabel = [&](const char* Name, const QString& Text) {
        auto* Label = new QLabel(Text, GroupBox_PreferredVideoOutputPin_StreamConfig);
        Label->setObjectName(QString::fromLatin1(Name));
        return Label;
    };
    MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeX =
        MakeEdit("MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeX");
    MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeY =
        MakeEdit("MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeY");
    MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeX =
        MakeEdit("MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeX");
    MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeY =
        MakeEdit("MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeY");
    MouseUpDownEdit_VideoOutput_StreamConfig_FrameSpeed =
        MakeEdit("MouseUpDownEdit_VideoOutput_StreamConfig_FrameSpeed");
    Label_VideoOutput_StreamConfig_InputSizeMin = MakeLabel("Label_VideoOutput_StreamConfig_InputSizeMin", "0x0");
    Label_VideoOutput_StreamConfig_InputSizeMax = MakeLabel("Label_VideoOutput_StreamConfig_InputSizeMax", "0x0");
    Label_VideoOutput_StreamConfig_OutputSizeMin = MakeLabel("Label_VideoOutput_StreamConfig_OutputSizeMin", "0x0");
    Label_VideoOutput_StreamConfig_OutputSizeMax = MakeLabel("Label_VideoOutput_StreamConfig_OutputSizeMax", "0x0");
    Label_VideoOutput_StreamConfig_FrameSpeedMin = MakeLabel("Label_VideoOutput_StreamConfig_FrameSpeedMin", "0");
    Label_VideoOutput_StreamConfig_FrameSpeedMax = MakeLabel("Label_VideoOutput_StreamConfig_FrameSpeedMax", "0");
    Grid->addWidget(new QLabel(QStringLiteral("Input size")), 1, 0);
    Grid->addWidget(MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeX, 1, 1);
    Grid->addWidget(new QLabel(QStringLiteral("x")), 1, 2);
    Grid->addWidget(MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeY, 1, 3);
    Grid->addWidget(Label_VideoOutput_StreamConfig_InputSizeMin, 1, 4);
    Grid->addWidget(Label_VideoOutput_StreamConfig_InputSizeMax, 1, 5);
    Grid->addWidget(new QLabel(QStringLiteral("Output size")), 2, 0);
    Grid->addWidget(MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeX, 2, 1);
    Grid->addWidget(new QLabel(QStringLiteral("x")), 2, 2);
    Grid->addWidget(MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeY, 2, 3);
    Grid->addWidget(Label_VideoOutput_StreamConfig_OutputSizeMin, 2, 4);
    Grid->addWidget(Label_VideoOutput_StreamConfig_OutputSizeMax, 2, 5);
    Grid->addWidget(new QLabel(QStringLiteral("Framespeed")), 3, 0);
    Grid->addWidget(MouseUpDownEdit_VideoOutput_StreamConfig_FrameSpeed, 3, 1);
    Grid->addWidget(new QLabel(QStringLiteral("ms")), 3, 2);
    Grid->addWidget(Label_VideoOutput_StreamConfig_FrameSpeedMin, 3, 4);
    Grid->addWidget(Label_VideoOutput_StreamConfig_FrameSpeedMax, 3, 5);
    Layout->addWidget(GroupBox_PreferredVideoOutputPin_StreamConfig);
    Layout->addStretch(1);

    // Nothing below the filter group makes sense without a configuration.
    // SetAssigned_Configuration and the two Update methods show each group once there is something
    // to choose in it.
    for (QGroupBox* Group :
         {GroupBox_PreferredVideoInputPin, GroupBox_PreferredVideoOutputPin,
          GroupBox_PreferredVideoOutputPin_Mediaformat, GroupBox_PreferredVideoOutputPin_StreamConfig})
        Group->setVisible(false);

    // Only the user's choices count: filling the boxes selects nothing.
    connect(ComboBox_Filter, &QComboBox::activated, this, [this] { ComboBox_FilterClick(); });
    connect(ComboBox_PreferredVideoInputPin, &QComboBox::activated, this,
            [this] { ComboBox_PreferredVideoInputPinClick(); });
    connect(ComboBox_PreferredVideoOutputPin, &QComboBox::activated, this,
            [this] { ComboBox_PreferredVideoOutputPinClick(); });
    connect(ComboBox_PreferredVideoOutPin_MediaFormatIndex, &QComboBox::activated, this,
            [this] { ComboBox_PreferredVideoOutPin_MediaFormatIndexClick(); });
    connect(Button_ClearFilter, &QPushButton::clicked, this, [this] { Button_ClearFilterClick(); });
    connect(Button_CodecConfigDialog_Capture, &QPushButton::clicked, this, [this] {
        // The handler is tested at each click and not when the connection is made, so it can be
        // set, replaced or removed at any time after construction.
        if (FCodecConfigDialogHandler)
            FCodecConfigDialogHandler();
        else
            ShowNoPropertyPages();
    });
}

// Whatever the handler captures has to live as long as the frame, or be released by passing a null
// handler first, because the frame keeps the function until it is replaced.
void TFrame_QMX_DSFilterConfiguration::SetCodecConfigDialogHandler(std::function<void()> Handler) {
    FCodecConfigDialogHandler = std::move(Handler);
}

// The configuration and the editor are only borrowed and are left alone here. The enumerator is
// owned and goes with the frame.
TFrame_QMX_DSFilterConfiguration::~TFrame_QMX_DSFilterConfiguration() = default;

// The flag defeats the shortcut in SetAssigned_Configuration, which clears it when the rebuild
// starts. If another refresh is running, that method returns before clearing it, so the flag
// survives and the next assignment to this frame does the full rebuild.
void TFrame_QMX_DSFilterConfiguration::Update_Assigned_Configuration(TQMX_DShowFilterConfiguration* aConfiguration) {
    FUpdateConfiguration = true;
    SetAssigned_Configuration(aConfiguration);
}

// Tries the stored index first, then the class id over all categories, then the full name, and
// stops at the first match. On success the configuration is brought in line with the category
// found, so this lookup can change the configuration as well as read it.
bool TFrame_QMX_DSFilterConfiguration::SelectConfigurationCategory() {
    TQMX_DShowFilterConfiguration* C = FAssigned_Configuration;
    // Created before the checks below, so the enumerator exists after the first lookup even if
    // that lookup fails. The click handlers rely on this pointer and return while it is null.
    if (!FDevEnum) FDevEnum = std::make_unique<DShow::TDSFilterEnumerator>();
    if (!C || C->FCategoryName.isEmpty()) return false;
    const int Count = DShow::TDSFilterEnumerator::CountCategories();
    auto Name = [](int i) { return DShow::TDSFilterEnumerator::CategoryName(i); };
    auto Clsid = [](int i) { return DShow::TDSFilterEnumerator::CategoryCLSID(i); };
    int Found = -1;
    const int At = C->FCategoryIndex;
    // The stored index counts only if the category at that position still fits by name, by class
    // id or by the first ten characters of the stored name. A stored "Video Capture Sources" is
    // cut to "Video Capt", which may stand anywhere in the category's name. This last comparison
    // is case-sensitive, unlike the first.
    if (At >= 0 && At < Count &&
        (Name(At).compare(C->FCategoryName, Qt::CaseInsensitive) == 0 ||
         (!C->FCategoryCLSID.isNull() && Clsid(At) == C->FCategoryCLSID) ||
         Name(At).contains(C->FCategoryName.left(10))))
        Found = At;
    // Reached with Found still negative when the index did not fit. The class id goes before the
    // name because it does not depend on how the name is spelled. A null class id is skipped, as
    // it identifies no category.
    for (int i = 0; Found < 0 && i < Count; ++i)
        if (!C->FCategoryCLSID.isNull() && Clsid(i) == C->FCategoryCLSID) Found = i;
    for (int i = 0; Found < 0 && i < Count; ++i)
        if (Name(i).compare(C->FCategoryName, Qt::CaseInsensitive) == 0) Found = i;
    if (Found < 0) return false;
    // If the stored index was 5 but the category turned up at 2, the configuration now gets index
    // 2 and that category's class id, so the next lookup already succeeds at the stored index.
    C->SetCategoryCLSID(Clsid(Found));
    if (Found != At) C->SetCategoryIndex(Found);
    if (FDevEnum->GetCategoryINDEX() != Found) FDevEnum->SelectIndexCategory(Found);
    return true;
}

// Appends the pins of the chosen filter that fit one major type to the input or output box. The
// stored number is the pin's position among all pins of the filter, not its row. With pins 0
// (video in), 1 (audio out) and 2 (video out), the output box holds objects {-1, 2} after the
// "None" row.
void TFrame_QMX_DSFilterConfiguration::AddConfigurationPinsToBoxes(const QUuid& MajorType) {
    TQMX_DShowFilterConfiguration* C = FAssigned_Configuration;
    // The filter index refers to the category selected in the enumerator, so
    // SelectConfigurationCategory has to succeed before this is called. An index of -1, meaning no
    // filter, ends here and leaves the boxes with "None" only.
    if (!C || !FDevEnum || C->FFilterIndex < 0 || C->FFilterIndex >= FDevEnum->CountFilters()) return;
    const DShow::TDSFilterRef Filter = FDevEnum->GetBaseFilter(C->FFilterIndex);
    if (!Filter) return;
    const auto Pins = Filter->Pins();
    for (size_t i = 0; i < Pins.size(); ++i) {
        const auto Types = Pins[i]->MediaTypes();
        // The first media type alone decides for a pin that offers several. A pin that reports no
        // types passes for either major type.
        if (!Types.empty() && Types.front().majortype != MajorType) continue;
        const bool In = Pins[i]->Direction() == DShow::TPinDirection::Input;
        QComboBox* Box = In ? ComboBox_PreferredVideoInputPin : ComboBox_PreferredVideoOutputPin;
        std::vector<int>& Objects = In ? InputPinObjects : OutputPinObjects;
        // A pin open to any type belongs to both passes; it is listed once.
        if (std::find(Objects.begin(), Objects.end(), int(i)) != Objects.end()) continue;
        Box->addItem(Pins[i]->Name());
        Objects.push_back(int(i));
    }
}

// Clears the whole frame first and then fills it as far as the lookups get. An early return
// therefore leaves empty boxes and hidden groups instead of entries that belong to the previous
// configuration.
void TFrame_QMX_DSFilterConfiguration::SetAssigned_Configuration(TQMX_DShowFilterConfiguration* Value) {
    // A nested call is dropped, not queued: the frame keeps the configuration it had, and the
    // caller gets no sign of it.
    if (DSFilterFrame_AssigningConfiguration) return;
    // The pointer alone is not enough, because the same object can get another category or filter
    // while it is shown. An empty filter box also rules out the shortcut, so a configuration whose
    // category was not found is looked up again at the next assignment.
    if (!FUpdateConfiguration && Value == FAssigned_Configuration && Value &&
        Value->FCategoryIndex == FLastCategoryIndex && Value->FFilterIndex == FLastFilterIntex &&
        ComboBox_Filter->count() > 0)
        return;
    DSFilterFrame_AssigningConfiguration = true;
    // Resets the flag on every way out, including the early returns below. A flag left set would
    // block the refreshes and handlers of all frames of this class.
    const auto Done = qScopeGuard([] { DSFilterFrame_AssigningConfiguration = false; });

    FUpdateConfiguration = false;
    FAssigned_Configuration = Value;
    // The value -2 stands for "nothing shown". It has to differ from -1, which a configuration
    // uses for having no filter.
    FLastCategoryIndex = FLastFilterIntex = -2;
    // Boxes and object vectors are emptied together, since a row is only meaningful with the
    // number at the same position. Clearing a box does not emit activated, so no click handler
    // runs.
    for (QComboBox* Box : {ComboBox_Filter, ComboBox_PreferredVideoInputPin, ComboBox_PreferredVideoOutputPin,
                           ComboBox_PreferredVideoOutPin_MediaFormatIndex})
        Box->clear();
    FilterObjects.clear();
    InputPinObjects.clear();
    OutputPinObjects.clear();
    FormatObjects.clear();
    ComboBox_Filter->setPlaceholderText(QString());
    for (QGroupBox* Group :
         {GroupBox_PreferredVideoInputPin, GroupBox_PreferredVideoOutputPin,
          GroupBox_PreferredVideoOutputPin_Mediaformat, GroupBox_PreferredVideoOutputPin_StreamConfig})
        Group->setVisible(false);
    if (!Value) return;

    FLastCategoryIndex = Value->FCategoryIndex;
    FLastFilterIntex = Value->FFilterIndex;
    // The placeholder is visible only while no row is selected, so it doubles as the failure
    // message. If the filter "Cam A" is stored but not found below, the box reads "DEVICE NOT
    // FOUND: Cam A"; if it is found, the selected row hides that text.
    ComboBox_Filter->setPlaceholderText(Value->FFilterName.isEmpty()
                                            ? QStringLiteral("select filter...")
                                            : QStringLiteral("DEVICE NOT FOUND: ") + Value->FFilterName);
    if (!SelectConfigurationCategory()) return;

    QStringList Texts;
    // The legacy category takes its entries from the shared manager, and its list stays empty when
    // there is no manager. For any other category the enumerator's own filters are listed.
    if (DShow::TDSFilterEnumerator::CategoryCLSID(FDevEnum->GetCategoryINDEX()) ==
        DShow::CLSID_LegacyAmFilterCategory) {
        if (Global_streamingMEDIAObjectsManager)
            Global_streamingMEDIAObjectsManager->AddUncompressedVideoInOutFiltersToStrings(FDevEnum.get(), Texts,
                                                                                           FilterObjects);
    } else {
        AddDevEnumFiltersToStrings(FDevEnum.get(), Texts, FilterObjects);
    }
    fillDSFilterFrameBox(ComboBox_Filter, Texts);
    // Two steps: the configuration is resolved to a filter index, and that index to the row that
    // carries it. Filter index and row may differ, because the list need not hold every filter of
    // the category.
    ComboBox_Filter->setCurrentIndex(
        IndexOfStringsObject(GetFilterIndexOfConfiguration(FDevEnum.get(), Value), &FilterObjects));
    // A row with a negative object stands for no filter, so it is deselected and the placeholder
    // shows instead.
    if (ComboBox_Filter->currentIndex() < 0 || dsFilterFrameObject(ComboBox_Filter, FilterObjects) < 0)
        ComboBox_Filter->setCurrentIndex(-1);
    // Read again because the category lookup above can move the category index. With the old
    // numbers the shortcut at the top would not recognise this configuration and would rebuild the
    // frame at each assignment.
    FLastFilterIntex = Value->FFilterIndex;
    FLastCategoryIndex = Value->FCategoryIndex;

    ComboBox_PreferredVideoInputPin->setPlaceholderText(QStringLiteral("select video input-pin..."));
    ComboBox_PreferredVideoOutputPin->setPlaceholderText(QStringLiteral("select video output-pin..."));
    // The "None" row comes first in both boxes, so a stored pin index of -1 has a row of its own
    // and the user can go back to having no preferred pin.
    ComboBox_PreferredVideoInputPin->addItem(QStringLiteral("None (-1)"));
    InputPinObjects.push_back(-1);
    ComboBox_PreferredVideoOutputPin->addItem(QStringLiteral("None (-1)"));
    OutputPinObjects.push_back(-1);
    // Plain video pins are listed before analog ones. The two calls share the object vectors,
    // which is how the second one recognises pins that the first has already added.
    AddConfigurationPinsToBoxes(DShow::MEDIATYPE_Video);
    AddConfigurationPinsToBoxes(DShow::MEDIATYPE_AnalogVideo);
    ComboBox_PreferredVideoInputPin->setCurrentIndex(
        IndexOfStringsObject(Value->FPinIndex_PreferredVideoIn, &InputPinObjects));
    ComboBox_PreferredVideoOutputPin->setCurrentIndex(
        IndexOfStringsObject(Value->FPinIndex_PreferredVideoOut, &OutputPinObjects));
    // Only "None (-1)": the filter has no video pins to choose from.
    GroupBox_PreferredVideoInputPin->setVisible(ComboBox_PreferredVideoInputPin->count() > 1);
    GroupBox_PreferredVideoOutputPin->setVisible(ComboBox_PreferredVideoOutputPin->count() > 1);
    // These come last because they read the filter and the output pin. UpdateStreamConfigControls
    // may also adjust the configuration, which should happen only once the filter lookup is
    // finished.
    UpdateMediaFormatList();
    UpdateStreamConfigControls();
}

// Lists the formats of the preferred output pin and selects the stored one. The stored format
// index is only read here. Without a configuration or without any format the list stays empty and
// the group is hidden.
void TFrame_QMX_DSFilterConfiguration::UpdateMediaFormatList() {
    ComboBox_PreferredVideoOutPin_MediaFormatIndex->clear();
    FormatObjects.clear();
    QStringList Texts;
    if (FAssigned_Configuration)
        AddPreferredVideoOutCapsToStrings(FDevEnum.get(), FAssigned_Configuration, Texts, FormatObjects);
    fillDSFilterFrameBox(ComboBox_PreferredVideoOutPin_MediaFormatIndex, Texts);
    if (FAssigned_Configuration)
        ComboBox_PreferredVideoOutPin_MediaFormatIndex->setCurrentIndex(
            IndexOfStringsObject(FAssigned_Configuration->FMediaFormatIndex_PreferredVideoOut, &FormatObjects));
    GroupBox_PreferredVideoOutputPin_Mediaformat->setVisible(ComboBox_PreferredVideoOutPin_MediaFormatIndex->count() >
                                                             0);
}

// Fetches the limits of the chosen output format, shows them, fits the stored values into them and
// then copies the stored values to the edits. The fitting has to come before the copying, or the
// edits would show values outside the limits.
void TFrame_QMX_DSFilterConfiguration::UpdateStreamConfigControls() {
    if (DSFilterFrame_UpdatingStreamConfig) return;
    // While this is set, the exit handler of the edits returns at once, so setting their texts one
    // after another cannot write a half-updated set of values back.
    DSFilterFrame_UpdatingStreamConfig = true;
    const auto Done = qScopeGuard([] { DSFilterFrame_UpdatingStreamConfig = false; });
    TQMX_DShowFilterConfiguration* C = FAssigned_Configuration;
    // Emptied first, so that a failed lookup leads to "0x0" labels and a hidden group and not to
    // the limits of the format shown before.
    VideoOutStreamConfigCaps = {};
    VideoOutMediatype = {};
    const bool HaveCaps = C && GetPreferredVideoOutCaps(FDevEnum.get(), C, VideoOutStreamConfigCaps, VideoOutMediatype);
    const TVideoStreamConfigCaps& Caps = VideoOutStreamConfigCaps;
    // One size limit of at least 1 is enough to show the group. Frame intervals do not count, so a
    // format that gives only those keeps it hidden.
    GroupBox_PreferredVideoOutputPin_StreamConfig->setVisible(
        Caps.MinCroppingSizeX >= 1 || Caps.MinCroppingSizeY >= 1 || Caps.MaxCroppingSizeX >= 1 ||
        Caps.MaxCroppingSizeY >= 1 || Caps.MinOutputSizeX >= 1 || Caps.MinOutputSizeY >= 1 ||
        Caps.MaxOutputSizeX >= 1 || Caps.MaxOutputSizeY >= 1);
    Label_VideoOutput_StreamConfig_InputSizeMin->setText(
        dsFilterFrameSize(Caps.MinCroppingSizeX, Caps.MinCroppingSizeY));
    Label_VideoOutput_StreamConfig_InputSizeMax->setText(
        dsFilterFrameSize(Caps.MaxCroppingSizeX, Caps.MaxCroppingSizeY));
    Label_VideoOutput_StreamConfig_OutputSizeMin->setText(dsFilterFrameSize(Caps.MinOutputSizeX, Caps.MinOutputSizeY));
    Label_VideoOutput_StreamConfig_OutputSizeMax->setText(dsFilterFrameSize(Caps.MaxOutputSizeX, Caps.MaxOutputSizeY));
    // Frame intervals are in units of 100 nanoseconds, so 10000 of them make one millisecond.
    // Integer division drops the rest: 400000 shows as 40 and 333333 as 33.
    Label_VideoOutput_StreamConfig_FrameSpeedMin->setText(QString::number(Caps.MinFrameInterval / 10000));
    Label_VideoOutput_StreamConfig_FrameSpeedMax->setText(QString::number(Caps.MaxFrameInterval / 10000));
    // Without a configuration the limits are empty and the group is already hidden, so the old
    // texts left in the edits are not seen.
    if (!C) return;
    // Without a known format (device missing, none chosen) the stored values
    // stay as they are: clamping to an empty range would zero them.
    if (HaveCaps) AdjustConfigurationToVideoCaps(C, Caps);
    // An edit that has the focus is skipped, because replacing its text would take away what the
    // user is typing.
    auto Show = [](TMouseUpDownEdit* Edit, int Value) {
        if (!Edit->hasFocus()) Edit->SetText(QString::number(Value));
    };
    Show(MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeX, C->FMediaFormatPreferredVideoOut_SourceX);
    Show(MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeY, C->FMediaFormatPreferredVideoOut_SourceY);
    Show(MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeX, C->FMediaFormatPreferredVideoOut_DestX);
    Show(MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeY, C->FMediaFormatPreferredVideoOut_DestY);
    Show(MouseUpDownEdit_VideoOutput_StreamConfig_FrameSpeed, C->FMediaFormatPreferredVideoOut_Frametime / 10000);
}

// Calls come in pairs with the same text: with Before set ahead of the first change and without it
// after the last one. Without a hosting editor the change itself still takes place, but nobody is
// told about it.
void TFrame_QMX_DSFilterConfiguration::ReportChange(const QString& Text, bool Before) {
    if (FAssigned_Editor) FAssigned_Editor->SomeParameterChanged_Check(nullptr, Text, true, Before);
}

// Writes the chosen filter's index, class id and names into the configuration and then rebuilds
// the frame, since pins, formats and limits all belong to the filter.
void TFrame_QMX_DSFilterConfiguration::ComboBox_FilterClick() {
    TQMX_DShowFilterConfiguration* C = FAssigned_Configuration;
    if (!C || dsFilterFrameBusy() || !FDevEnum) return;
    const int Object = dsFilterFrameObject(ComboBox_Filter, FilterObjects);
    // Both tests are needed: without a selected row the object reads as -1, which could pass for a
    // choice. Picking the filter that is already set ends here too and leaves no undo step.
    if (ComboBox_Filter->currentIndex() < 0 || Object == C->FFilterIndex) return;
    const QString Text = ComboBox_Filter->currentText();
    const QString Undo = QStringLiteral("Change capture filter configuration profile");
    ReportChange(Undo, true);
    // The setters up to EndUpdate form one group, which has to be closed before the refresh below
    // reads the configuration.
    C->BeginUpdate();
    // The position must be 4 or more, so at least four characters stand before the phrase. "ABCD
    // Network Provider" gives 4 and qualifies, "ABC Network Provider" gives 3 and does not, and a
    // text without the phrase gives -1.
    const int ProviderAt = Text.indexOf(QStringLiteral(" Network Provider"));
    if (ProviderAt >= 4 && Global_streamingMEDIAObjectsManager) {
        const DShow::TDSFilterEnumerator& Providers = Global_streamingMEDIAObjectsManager->FDevEnum_BDANetworkProvider;
        const int Category = Providers.GetCategoryINDEX();
        // For such an entry the object is an index into the manager's provider enumerator and not
        // into FDevEnum. Category, class id and name therefore all come from that enumerator;
        // mixing the two would describe a different filter.
        C->SetFilterIndex(Object);
        C->SetCategoryCLSID(DShow::TDSFilterEnumerator::CategoryCLSID(Category));
        C->SetCategoryIndex(Category);
        C->SetCategoryName(DShow::TDSFilterEnumerator::CategoryName(Category));
        C->SetFilterCLSID(Providers.FilterCLSID(Object));
        C->SetFilterName(Providers.FilterName(Object));
        C->SetFilterNameDescr(Text);
    } else if (Object >= 0 && Object < FDevEnum->CountFilters()) {
        C->SetFilterIndex(Object);
        C->SetFilterCLSID(FDevEnum->FilterCLSID(Object));
        C->SetFilterName(FDevEnum->FilterName(Object));
        C->SetFilterNameDescr(Text);
    }
    // With no filter index the identity fields are emptied as well. A name left behind would make
    // the refresh announce a device that was not found, where "select filter..." belongs.
    if (C->FFilterIndex < 0) {
        C->SetFilterCLSID(QUuid());
        C->SetFilterName(QString());
        C->SetFilterNameDescr(QString());
    }
    C->EndUpdate();
    // Runs before the closing report, so values that the refresh fits to the new filter's limits
    // belong to the same undo step as the choice of the filter.
    Update_Assigned_Configuration(C);
    ReportChange(Undo, false);
}

// Only stores the pin. The format list and the limits follow the output pin, so nothing else needs
// a refresh here.
void TFrame_QMX_DSFilterConfiguration::ComboBox_PreferredVideoInputPinClick() {
    TQMX_DShowFilterConfiguration* C = FAssigned_Configuration;
    if (!C || dsFilterFrameBusy()) return;
    const int Object = dsFilterFrameObject(ComboBox_PreferredVideoInputPin, InputPinObjects);
    if (Object == C->FPinIndex_PreferredVideoIn) return;
    const QString Undo = QStringLiteral("Change capture filter input pin");
    ReportChange(Undo, true);
    C->SetPinIndex_PreferredVideoIn(Object);
    ReportChange(Undo, false);
}

// Unlike the input pin, the output pin decides which formats exist, so the list and the limits are
// rebuilt within the same undo step.
void TFrame_QMX_DSFilterConfiguration::ComboBox_PreferredVideoOutputPinClick() {
    TQMX_DShowFilterConfiguration* C = FAssigned_Configuration;
    if (!C || dsFilterFrameBusy()) return;
    const int Object = dsFilterFrameObject(ComboBox_PreferredVideoOutputPin, OutputPinObjects);
    if (Object == C->FPinIndex_PreferredVideoOut) return;
    const QString Undo = QStringLiteral("Change capture filter output pin");
    ReportChange(Undo, true);
    C->SetPinIndex_PreferredVideoOut(Object);
    // The list goes first so that the format box already matches the new pin when the limits are
    // read.
    UpdateMediaFormatList();
    UpdateStreamConfigControls();
    ReportChange(Undo, false);
}

// The list of formats stays valid when another of them is chosen. Only the limits and the values
// fitted to them have to follow.
void TFrame_QMX_DSFilterConfiguration::ComboBox_PreferredVideoOutPin_MediaFormatIndexClick() {
    TQMX_DShowFilterConfiguration* C = FAssigned_Configuration;
    if (!C || dsFilterFrameBusy()) return;
    const int Object = dsFilterFrameObject(ComboBox_PreferredVideoOutPin_MediaFormatIndex, FormatObjects);
    if (Object == C->FMediaFormatIndex_PreferredVideoOut) return;
    const QString Undo = QStringLiteral("Change capture filter output format");
    ReportChange(Undo, true);
    C->SetMediaFormatIndex_PreferredVideoOut(Object);
    UpdateStreamConfigControls();
    ReportChange(Undo, false);
}

// Removes the filter but keeps the category, so the refresh can offer the same category's filters
// again. With the name emptied too, the box asks for a choice and does not report a lost device.
void TFrame_QMX_DSFilterConfiguration::Button_ClearFilterClick() {
    TQMX_DShowFilterConfiguration* C = FAssigned_Configuration;
    if (!C || dsFilterFrameBusy() || !FDevEnum) return;
    const QString Undo = QStringLiteral("Reset capture filter configuration");
    ReportChange(Undo, true);
    ComboBox_Filter->setCurrentIndex(-1);
    C->BeginUpdate();
    C->SetFilterIndex(-1);
    C->SetFilterNameDescr(QString());
    C->SetFilterName(QString());
    C->EndUpdate();
    Update_Assigned_Configuration(C);
    ReportChange(Undo, false);
}

// Leaving any one of the five edits takes over all five values together, because the configuration
// receives them in a single call.
void TFrame_QMX_DSFilterConfiguration::MouseUpDownEdit_VideoOutput_StreamConfig_Exit(QObject* Sender) {
    TQMX_DShowFilterConfiguration* C = FAssigned_Configuration;
    if (!C || dsFilterFrameBusy()) return;
    // A sender other than the five edits is ignored.
    if (Sender != MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeX &&
        Sender != MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeY &&
        Sender != MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeX &&
        Sender != MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeY &&
        Sender != MouseUpDownEdit_VideoOutput_StreamConfig_FrameSpeed)
        return;
    // toInt() gives 0 for empty or non-numeric text, so a cleared edit counts as 0 until
    // UpdateStreamConfigControls fits it to the limits of a known format.
    const int SX = MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeX->text().toInt();
    const int SY = MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeY->text().toInt();
    const int DX = MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeX->text().toInt();
    const int DY = MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeY->text().toInt();
    // Back from milliseconds to 100 nanosecond units, so 40 becomes 400000. This factor has to
    // stay the same as the divisor used for display.
    const int FT = MouseUpDownEdit_VideoOutput_StreamConfig_FrameSpeed->text().toInt() * 10000;
    // If all five values match the stored ones, nothing is written, so tabbing through unchanged
    // edits does not fill the undo history.
    if (SX == C->FMediaFormatPreferredVideoOut_SourceX && SY == C->FMediaFormatPreferredVideoOut_SourceY &&
        DX == C->FMediaFormatPreferredVideoOut_DestX && DY == C->FMediaFormatPreferredVideoOut_DestY &&
        FT == C->FMediaFormatPreferredVideoOut_Frametime)
        return;
    const QString Undo = QStringLiteral("Change capture filter settings");
    ReportChange(Undo, true);
    C->SetMediaFormatPreferredVideoOut(SX, SY, DX, DY, FT);
    // Brings the values into the format's ranges (when the format is known).
    UpdateStreamConfigControls();
    ReportChange(Undo, false);
}

// Filters of the media graph layer have no property pages, and codec
// settings are not machine-wide here: the button says so and changes nothing.
void TFrame_QMX_DSFilterConfiguration::ShowNoPropertyPages() {
    // Without a configuration the note is still shown, with an empty name between the quotes.
    const QString Name = FAssigned_Configuration ? FAssigned_Configuration->FFilterName : QString();
    const QString Text = QStringLiteral(
                             "\"%1\" has no property pages on this system: its settings cannot be "
                             "changed here.")
                             .arg(Name);
    StreamingMediaHintText(Text);
    CallIfSet(WindowLayerServices().MessageBox, Text, QStringLiteral("Filter"), MB_OK, 0);
}

#include "moc_Frame_QMX_DSFilterConfiguration.cpp"
