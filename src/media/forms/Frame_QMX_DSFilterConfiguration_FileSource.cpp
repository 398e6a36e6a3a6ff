/*
 * Shows which filters a media file or URL is played with and lets the user prefer others for
 * source, splitter, video and audio. UpdateAssignedData refills the combo boxes from the data
 * object's informator and the shared manager, and keeps a number for each row in a parallel
 * vector. A choice goes through SelectHandler to ApplyPreferredFilterSelection, which writes the
 * preferred configuration, discards the used filters, asks for new data and refills the boxes. Two
 * flags shared by all frames and one flag of the frame itself stop these steps from re-entering
 * one another.
 */
#include "media/forms/Frame_QMX_DSFilterConfiguration_FileSource.h"

#include "foundation/ZEL_MessageBox.h"
#include "foundation/ZEL_Services.h"
#include "media/QMX_StreamingMediaDataObject.h"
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

#include <optional>

namespace {
// Shared by every file-source frame: while one refills its lists, a second
// refill and the selection handlers of any frame return at once.
bool FileSourceFrame_Updating = false;
// Set for the whole of SetAssigned_StreamingMediaData, which calls the refill. The refill has its
// own flag, because with a single one that inner call would return without doing anything.
bool FileSourceFrame_Assigning = false;

// These prefixes become part of the row text, and ApplyPreferredFilterSelection hands the row text
// to its name lookup. Changing them therefore changes what that lookup receives.
const QString cFileSourcePreferred = QStringLiteral("- Preferred: ");
const QString cFileSourceWanted = QStringLiteral("- Wanted: ");
// The row with this text is recognised by its object -2, not by its wording.
const QString cFileSourceReset = QStringLiteral("    (Reset Preferred filter)");

// A used filter, copied while the informator holds it.
std::optional<TQMX_DSFilterID> fileSourceUsed(PQMX_DSFilterID ID) {
    // A null pointer stands for a slot without a filter. It becomes an empty optional, which
    // AddUsed later shows as "- Used: --".
    if (!ID) return std::nullopt;
    return *ID;
}
}  // namespace

// Creates the widgets and connects them, but leaves the whole frame disabled. UpdateAssignedData
// enables it once a suitable data object is assigned.
TFrame_QMX_DSFilterConfiguration_FileSource::TFrame_QMX_DSFilterConfiguration_FileSource(QWidget* AOwner)
    : QWidget(AOwner) {
    setObjectName(QStringLiteral("Frame_QMX_DSFilterConfiguration_FileSource"));
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(2, 2, 2, 2);
    GroupBox_StreamingMediaFile_FilterSource = new QGroupBox(QStringLiteral("Filter configuration"), this);
    GroupBox_StreamingMediaFile_FilterSource->setObjectName(QStringLiteral("GroupBox_StreamingMediaFile_FilterSource"));
    Layout->addWidget(GroupBox_StreamingMediaFile_FilterSource);
    Layout->addStretch(1);
    auto* Column = new QVBoxLayout(GroupBox_StreamingMediaFile_FilterSource);
    const QString SelectedHint = QStringLiteral("Change this configuration! for all selected commands");
    const QString CodecHint =
        QStringLiteral("Display Decoder configuration dialog (To change PC-GLOBAL codec settings)");

    // The boxes are created without a parent. MakePair puts them into the grid of its panel, and
    // that makes the panel their owner.
    auto MakeBox = [&](const char* Name) {
        auto* Box = new QComboBox;
        Box->setObjectName(QString::fromLatin1(Name));
        Box->setMaxVisibleItems(24);
        return Box;
    };
    // The buttons start disabled, and each complete refill disables them again. All six lead to
    // the same click handler, which only shows a note.
    auto MakeS = [&](const char* Name) {
        auto* Button = new QPushButton(QStringLiteral("S"));
        Button->setObjectName(QString::fromLatin1(Name));
        Button->setToolTip(CodecHint);
        Button->setFixedWidth(24);
        Button->setEnabled(false);
        connect(Button, &QPushButton::clicked, this, [this] { Button_CodecConfigDialog_VideoDecoder0Click(); });
        return Button;
    };
    // A captioned pair of boxes, each with its "S" button.
    auto MakePair = [&](QWidget* Parent, const QString& Caption, QComboBox* First, QPushButton* FirstS,
                        QComboBox* Second, QPushButton* SecondS) {
        // Installing the grid on the panel ties caption, boxes and buttons together, so hiding the
        // panel hides them all. The panels stand in the column in the order of the MakePair calls.
        auto* Grid = new QGridLayout(Parent);
        Grid->setContentsMargins(0, 0, 0, 0);
        Grid->addWidget(new QLabel(Caption), 0, 0, 1, 2);
        Grid->addWidget(First, 1, 0);
        Grid->addWidget(FirstS, 1, 1);
        Grid->addWidget(Second, 2, 0);
        Grid->addWidget(SecondS, 2, 1);
        Grid->setColumnStretch(0, 1);
        Column->addWidget(Parent);
    };
    ComboBox_StreamingMediaFile_FilterSource = MakeBox("ComboBox_StreamingMediaFile_FilterSource");
    ComboBox_StreamingMediaFile_FilterSource_Second = MakeBox("ComboBox_StreamingMediaFile_FilterSource_Second");
    ComboBox_StreamingMediaFile_FilterVideo = MakeBox("ComboBox_StreamingMediaFile_FilterVideo");
    ComboBox_StreamingMediaFile_FilterVideo_Second = MakeBox("ComboBox_StreamingMediaFile_FilterVideo_Second");
    ComboBox_StreamingMediaFile_FilterAudio = MakeBox("ComboBox_StreamingMediaFile_FilterAudio");
    ComboBox_StreamingMediaFile_FilterAudio_Second = MakeBox("ComboBox_StreamingMediaFile_FilterAudio_Second");
    Button_CodecConfigDialog_Reader = MakeS("Button_CodecConfigDialog_Reader");
    Button_CodecConfigDialog_Splitter = MakeS("Button_CodecConfigDialog_Splitter");
    Button_CodecConfigDialog_VideoDecoder0 = MakeS("Button_CodecConfigDialog_VideoDecoder0");
    Button_CodecConfigDialog_VideoDecoder1 = MakeS("Button_CodecConfigDialog_VideoDecoder1");
    Button_CodecConfigDialog_AudioDecoder0 = MakeS("Button_CodecConfigDialog_AudioDecoder0");
    Button_CodecConfigDialog_AudioDecoder1 = MakeS("Button_CodecConfigDialog_AudioDecoder1");

    // Has no member pointer because it is never hidden here. The video and audio panels are
    // members since the refill shows or hides them according to the streams of the file.
    auto* SourcePanel = new QWidget(GroupBox_StreamingMediaFile_FilterSource);
    MakePair(SourcePanel, QStringLiteral("Source (Reader / Splitter)"), ComboBox_StreamingMediaFile_FilterSource,
             Button_CodecConfigDialog_Reader, ComboBox_StreamingMediaFile_FilterSource_Second,
             Button_CodecConfigDialog_Splitter);
    Panel_VideoDecoders = new QWidget(GroupBox_StreamingMediaFile_FilterSource);
    Panel_VideoDecoders->setObjectName(QStringLiteral("Panel_VideoDecoders"));
    MakePair(Panel_VideoDecoders, QStringLiteral("Video decoder"), ComboBox_StreamingMediaFile_FilterVideo,
             Button_CodecConfigDialog_VideoDecoder0, ComboBox_StreamingMediaFile_FilterVideo_Second,
             Button_CodecConfigDialog_VideoDecoder1);
    Panel_AudioDecoders = new QWidget(GroupBox_StreamingMediaFile_FilterSource);
    Panel_AudioDecoders->setObjectName(QStringLiteral("Panel_AudioDecoders"));
    MakePair(Panel_AudioDecoders, QStringLiteral("Audio decoder"), ComboBox_StreamingMediaFile_FilterAudio,
             Button_CodecConfigDialog_AudioDecoder0, ComboBox_StreamingMediaFile_FilterAudio_Second,
             Button_CodecConfigDialog_AudioDecoder1);

    // Created without a parent as well. addLayout hands this row and its widgets over to the group
    // box.
    auto* Bottom = new QHBoxLayout;
    CheckBox_Selected_StreamingMediaFile_FiltersSource = new QCheckBox(QStringLiteral(" "));
    CheckBox_Selected_StreamingMediaFile_FiltersSource->setObjectName(
        QStringLiteral("CheckBox_Selected_StreamingMediaFile_FiltersSource"));
    CheckBox_Selected_StreamingMediaFile_FiltersSource->setToolTip(SelectedHint);
    CheckBox_Selected_ResetUpdate = new QCheckBox(QStringLiteral(" "));
    CheckBox_Selected_ResetUpdate->setObjectName(QStringLiteral("CheckBox_Selected_ResetUpdate"));
    CheckBox_Selected_ResetUpdate->setToolTip(SelectedHint);
    Button_ResetFilterConfig = new QPushButton(QStringLiteral("Reset"));
    Button_ResetFilterConfig->setObjectName(QStringLiteral("Button_ResetFilterConfig"));
    Button_ResetFilterConfig->setToolTip(QStringLiteral("Reset preferred filters and rebuild graph"));
    Button_UpdateFilterConfig = new QPushButton(QStringLiteral("Update"));
    Button_UpdateFilterConfig->setObjectName(QStringLiteral("Button_UpdateFilterConfig"));
    Button_UpdateFilterConfig->setToolTip(QStringLiteral("Rebuild graph"));
    Bottom->addWidget(CheckBox_Selected_StreamingMediaFile_FiltersSource);
    Bottom->addStretch(1);
    Bottom->addWidget(CheckBox_Selected_ResetUpdate);
    Bottom->addWidget(Button_ResetFilterConfig);
    Bottom->addWidget(Button_UpdateFilterConfig);
    Column->addLayout(Bottom);

    // The activated signal is emitted for choices of the user and not for setCurrentIndex, so
    // selecting rows during a refill does not call these handlers.
    connect(ComboBox_StreamingMediaFile_FilterSource, &QComboBox::activated, this,
            [this] { ComboBox_StreamingMediaFile_FilterSourceSelect(); });
    connect(ComboBox_StreamingMediaFile_FilterSource_Second, &QComboBox::activated, this,
            [this] { ComboBox_StreamingMediaFile_FilterSource_SecondSelect(); });
    connect(ComboBox_StreamingMediaFile_FilterVideo, &QComboBox::activated, this,
            [this] { ComboBox_StreamingMediaFile_FilterVideoSelect(); });
    connect(ComboBox_StreamingMediaFile_FilterVideo_Second, &QComboBox::activated, this,
            [this] { ComboBox_StreamingMediaFile_FilterVideo_SecondSelect(); });
    connect(ComboBox_StreamingMediaFile_FilterAudio, &QComboBox::activated, this,
            [this] { ComboBox_StreamingMediaFile_FilterAudioSelect(); });
    connect(ComboBox_StreamingMediaFile_FilterAudio_Second, &QComboBox::activated, this,
            [this] { ComboBox_StreamingMediaFile_FilterAudio_SecondSelect(); });
    // Both buttons share one handler and pass themselves as sender, which is how it tells a reset
    // of the preferences from a plain rebuild.
    connect(Button_ResetFilterConfig, &QPushButton::clicked, this,
            [this] { Button_ResetFilterConfigClick(Button_ResetFilterConfig); });
    connect(Button_UpdateFilterConfig, &QPushButton::clicked, this,
            [this] { Button_ResetFilterConfigClick(Button_UpdateFilterConfig); });
    setEnabled(false);
}

TFrame_QMX_DSFilterConfiguration_FileSource::~TFrame_QMX_DSFilterConfiguration_FileSource() = default;

// Finds the number list that belongs to a box. The position in this array is the index into
// FObjects, so the first video box, at position 2, uses FObjects[2]. A new box needs an entry here
// and room in FObjects.
std::vector<int>& TFrame_QMX_DSFilterConfiguration_FileSource::ObjectsOf(const QComboBox* Box) {
    const QComboBox* Boxes[] = {
        ComboBox_StreamingMediaFile_FilterSource, ComboBox_StreamingMediaFile_FilterSource_Second,
        ComboBox_StreamingMediaFile_FilterVideo,  ComboBox_StreamingMediaFile_FilterVideo_Second,
        ComboBox_StreamingMediaFile_FilterAudio,  ComboBox_StreamingMediaFile_FilterAudio_Second};
    for (int i = 0; i < 6; ++i)
        if (Boxes[i] == Box) return FObjects[i];
    // A box that is not in the array gets the list of the first source box, so callers should pass
    // one of the six boxes only.
    return FObjects[0];
}

// Refills the lists on every call, also for the object already assigned. A call that arrives while
// any frame is assigning is dropped. If only a refill is running, the new pointer is stored, but
// the lists stay as they are until the next refill.
void TFrame_QMX_DSFilterConfiguration_FileSource::SetAssigned_StreamingMediaData(TQMX_StreamingMediaDataObject* Value) {
    if (FileSourceFrame_Assigning) return;
    FileSourceFrame_Assigning = true;
    const auto Done = qScopeGuard([] { FileSourceFrame_Assigning = false; });
    FAssigned_StreamingMediaData = Value;
    UpdateAssignedData();
}

// Rebuilds all six boxes from scratch. Each one starts with the preferred and used filters as far
// as they apply, followed by the filters that can be chosen. The used row ends up selected, so a
// closed box tells what plays the file now.
void TFrame_QMX_DSFilterConfiguration_FileSource::UpdateAssignedData() {
    if (FileSourceFrame_Updating) return;
    FileSourceFrame_Updating = true;
    // Clears the shared flag on the early return below too. Otherwise no frame of this class could
    // refill its lists again.
    const auto Done = qScopeGuard([] { FileSourceFrame_Updating = false; });
    TQMX_StreamingMediaDataObject* D = FAssigned_StreamingMediaData;
    QComboBox* Boxes[] = {ComboBox_StreamingMediaFile_FilterSource, ComboBox_StreamingMediaFile_FilterSource_Second,
                          ComboBox_StreamingMediaFile_FilterVideo,  ComboBox_StreamingMediaFile_FilterVideo_Second,
                          ComboBox_StreamingMediaFile_FilterAudio,  ComboBox_StreamingMediaFile_FilterAudio_Second};
    // Rows and numbers are cleared in pairs because row i is always read together with number i.
    for (QComboBox* Box : Boxes) {
        Box->clear();
        ObjectsOf(Box).clear();
    }
    // Only a named file or URL source with an informator can be configured here. For anything else
    // the boxes stay empty and the frame is disabled. The null test has to come first, since the
    // other conditions use the object.
    if (!D || D->SourceType() != smstFileNameURL || D->SourceName().isEmpty() || !D->MediaInformator()) {
        setEnabled(false);
        return;
    }
    setEnabled(true);
    // Comes before the informator is read, so that whatever this call updates is already reflected
    // in the lists below.
    D->CheckForUpdate();
    TQMX_MediaInformator* Inf = D->MediaInformator();
    // May be null. The boxes then hold only their preferred and used rows, without filters to
    // choose from.
    TGlobal_streamingMEDIAObjectsManager* M = Global_streamingMEDIAObjectsManager;

    // Every row of the six boxes is added through this helper, which keeps the box and its vector
    // the same length.
    auto Add = [&](QComboBox* Box, const QString& Text, int Object) {
        Box->addItem(Text);
        ObjectsOf(Box).push_back(Object);
    };
    auto AddList = [&](QComboBox* Box, const QStringList& Texts, const std::vector<int>& Objects) {
        // Stops at the shorter of the two lists, so no row is added without a number.
        for (int i = 0; i < Texts.size() && i < int(Objects.size()); ++i) Add(Box, Texts[i], Objects[size_t(i)]);
    };
    // Adds two rows, the preferred filter and the reset row, or none when no name is stored. A
    // preference for no filter at all has the name "[None]" and is therefore listed as well.
    // AddUsed always follows and moves the selection on to its own row.
    auto AddPreferred = [&](QComboBox* Box, const QString& Prefix, TQMX_DShowFilterConfiguration* Pref, bool Select) {
        if (Pref->FFilterName.isEmpty()) return;
        Add(Box, Prefix + Pref->FFilterName, Pref->FFilterIndex);
        if (Select) Box->setCurrentIndex(Box->count() - 1);
        Add(Box, cFileSourceReset, -2);
    };
    // The used entry, selected: "(=Pref)" when it is the preferred filter.
    auto AddUsed = [&](QComboBox* Box, const std::optional<TQMX_DSFilterID>& Used,
                       const TQMX_DShowFilterConfiguration* Pref) {
        if (!Used) {
            // The number -1 gives this row a meaning when it is chosen: unless the name lookup
            // finds a filter for its text, ApplyPreferredFilterSelection stores "[None]", that is,
            // no filter of this kind.
            Add(Box, QStringLiteral("- Used: --"), -1);
        } else {
            // Compared by name without regard to case. Callers that pass no preference never get
            // the "(=Pref)" mark.
            const bool Same =
                Pref && !Pref->FFilterName.isEmpty() && Pref->FFilterName.compare(Used->Name, Qt::CaseInsensitive) == 0;
            Add(Box, (Same ? QStringLiteral("- Used (=Pref): ") : QStringLiteral("- Used: ")) + Used->Name,
                Used->DevEnumIndex);
        }
        // Selects the row just added. Rows appended afterwards do not move the selection.
        Box->setCurrentIndex(Box->count() - 1);
    };
    auto AddCompatible = [&](QComboBox* Box, const QUuid& Major, const QUuid& Sub) {
        // Asks the manager for filters that fit the given major type and subtype. The callers
        // mostly pass the types recorded for the filter in use.
        if (!M) return;
        QStringList Texts;
        std::vector<int> Objects;
        M->AddCompatibleFiltersForMediaMajortype_ToStrings(Texts, Objects, Major, Sub, false);
        AddList(Box, Texts, Objects);
    };

    // Source and splitter.
    const auto Source0 = fileSourceUsed(Inf->GetUsedFilters_Source(0));
    const auto Source1 = fileSourceUsed(Inf->GetUsedFilters_Source(1));
    QComboBox* Box = ComboBox_StreamingMediaFile_FilterSource;
    // If filter "A" is both preferred and used, the rows are "- Preferred: A", the reset row and
    // "- Used (=Pref): A", which is row 2 and selected. The manager's source filters follow from
    // row 3 on.
    AddPreferred(Box, cFileSourcePreferred, Inf->Preferred_Source(), false);
    AddUsed(Box, Source0, Inf->Preferred_Source());
    if (M) {
        QStringList Texts;
        std::vector<int> Objects;
        M->AddSourceFiltersToStrings(Texts, Objects);
        AddList(Box, Texts, Objects);
    }
    Box = ComboBox_StreamingMediaFile_FilterSource_Second;
    AddPreferred(Box, cFileSourcePreferred, Inf->Preferred_Splitter(), true);
    AddUsed(Box, Source1, Inf->Preferred_Splitter());
    // Filters that fit the used one come ahead of the full splitter list. The two lists are not
    // compared, so a filter that appears in both gets two rows.
    if (Source1) AddCompatible(Box, Source1->Majortype, Source1->Subtype);
    if (M) {
        QStringList Texts;
        std::vector<int> Objects;
        M->AddSplitterFiltersToStrings(Texts, Objects);
        AddList(Box, Texts, Objects);
    }

    // Video.
    const auto Video0 = fileSourceUsed(Inf->GetUsedFilters_Video(0));
    const auto Video1 = fileSourceUsed(Inf->GetUsedFilters_Video(1));
    // Without a video stream the panel is hidden, and its boxes keep the empty state from the
    // clearing above.
    Panel_VideoDecoders->setVisible(D->StreamVideo());
    if (D->StreamVideo()) {
        Box = ComboBox_StreamingMediaFile_FilterVideo;
        AddPreferred(Box, cFileSourcePreferred, Inf->Preferred_Codec_Video(), true);
        AddUsed(Box, Video0, Inf->Preferred_Codec_Video());
        if (Video0) AddCompatible(Box, Video0->Majortype, Video0->Subtype);
        Box = ComboBox_StreamingMediaFile_FilterVideo_Second;
        // The second video box is for an additional filter, hence "Wanted". What is used in that
        // slot is not compared with the wish, so null is passed for the preference.
        AddPreferred(Box, cFileSourceWanted, Inf->Preferred_Additional_VideoFilter(), false);
        AddUsed(Box, Video1, nullptr);
        if (M) {
            QStringList Texts;
            std::vector<int> Objects;
            // Lists from the manager's own enumerator, the same one that
            // ApplyPreferredFilterSelection reads names from when a row is chosen.
            M->AddUncompressedVideoInOutFiltersToStrings(&M->FDevEnum_DirectShowFilters, Texts, Objects);
            AddList(Box, Texts, Objects);
        }
    }

    // Audio.
    const auto Audio0 = fileSourceUsed(Inf->GetUsedFilters_Audio(0));
    const auto Audio1 = fileSourceUsed(Inf->GetUsedFilters_Audio(1));
    Panel_AudioDecoders->setVisible(D->StreamAudio());
    if (D->StreamAudio()) {
        Box = ComboBox_StreamingMediaFile_FilterAudio;
        AddPreferred(Box, cFileSourcePreferred, Inf->Preferred_Codec_Audio(), false);
        AddUsed(Box, Audio0, Inf->Preferred_Codec_Audio());
        // No audio decoder is in use although the file has a source filter. There is no decoder
        // whose types could guide the search, so audio filters in general are offered, with a null
        // subtype.
        if (!Audio0 && Source0) {
            AddCompatible(Box, DShow::MEDIATYPE_Audio, QUuid());
            // The last source filter is the one closest to the decoders. With two of them in use,
            // index 1 is read, and filters that fit its types are offered too.
            const int Sources = Inf->UsedFiltersCount_Source();
            if (const auto Last = fileSourceUsed(Inf->GetUsedFilters_Source(Sources - 1)))
                AddCompatible(Box, Last->Majortype, Last->Subtype);
        } else if (Audio0) {
            AddCompatible(Box, Audio0->Majortype, Audio0->Subtype);
        }
        Box = ComboBox_StreamingMediaFile_FilterAudio_Second;
        // This box has no preferred row and no reset row. It shows the second audio filter in use
        // and, if there is one, the filters compatible with it.
        AddUsed(Box, Audio1, nullptr);
        if (Audio1) AddCompatible(Box, Audio1->Majortype, Audio1->Subtype);
    }

    // No filter of the media graph layer has property pages.
    for (QPushButton* Button : {Button_CodecConfigDialog_Reader, Button_CodecConfigDialog_Splitter,
                                Button_CodecConfigDialog_VideoDecoder0, Button_CodecConfigDialog_VideoDecoder1,
                                Button_CodecConfigDialog_AudioDecoder0, Button_CodecConfigDialog_AudioDecoder1})
        Button->setEnabled(false);
    update();
}

// Turns the selected row into a preference and returns whether the configuration changed. There
// are three outcomes: the text names a known filter, which is stored; the row has a negative
// number, which clears the preference or stores "[None]"; or nothing changes. Once past the first
// check, the boxes are refilled in all three cases.
bool TFrame_QMX_DSFilterConfiguration_FileSource::ApplyPreferredFilterSelection(
    TQMX_DShowFilterConfiguration* Configuration, QComboBox* ComboBox) {
    TQMX_StreamingMediaDataObject* D = FAssigned_StreamingMediaData;
    // UpdatingData belongs to this frame, while the other two flags are shared, so a choice is
    // also ignored while a different frame refills its lists.
    if (UpdatingData || FileSourceFrame_Updating || FileSourceFrame_Assigning || !D || !Configuration || !ComboBox ||
        !D->MediaInformator())
        return false;
    // Set before BeginUpdate and cleared after EndUpdate, so a selection or button click that
    // arrives in between is ignored.
    UpdatingData = true;
    const auto Done = qScopeGuard([this] { UpdatingData = false; });
    D->BeginUpdate();
    bool Changed = false;
    const int Index = ComboBox->currentIndex();
    const std::vector<int>& Objects = ObjectsOf(ComboBox);
    // Copied out now, because the refill at the end empties the vector it comes from. A row
    // without a number counts as -1.
    const int Object = Index >= 0 && Index < int(Objects.size()) ? Objects[size_t(Index)] : -1;
    TGlobal_streamingMEDIAObjectsManager* M = Global_streamingMEDIAObjectsManager;
    DShow::TDSFilterRef Filter;
    QUuid Clsid;
    int Found = -1;
    // The row's text decides here, not its number. The index delivered in Found belongs to the
    // manager's FDevEnum_DirectShowFilters, and the names below are read from that enumerator with
    // it.
    if (Index >= 0 && M && M->FindFilterGUIDAndIndexByName_DSFilters(ComboBox->itemText(Index), Filter, Clsid, Found)) {
        Configuration->BeginUpdate();
        // Category and filter fields are replaced together, so that index, name and class id all
        // describe the same filter.
        Configuration->SetCategoryIndex(M->FCategoryIndex_DevEnum_DirectShowFilters);
        Configuration->SetCategoryName(
            DShow::TDSFilterEnumerator::CategoryName(M->FDevEnum_DirectShowFilters.GetCategoryINDEX()));
        Configuration->SetFilterIndex(Found);
        Configuration->SetFilterName(M->FDevEnum_DirectShowFilters.FilterName(Found));
        Configuration->SetFilterNameDescr(M->FDevEnum_DirectShowFilters.FilterName(Found));
        Configuration->SetFilterCLSID(Clsid);
        Configuration->EndUpdate();
        Changed = true;
    } else if (Index >= 0 && Object < 0) {
        // Reached when the text names no known filter and the number is negative: -2 from the
        // reset row or -1 from an unused slot. A row with a number of 0 or more whose text is not
        // found matches neither branch and changes nothing.
        Configuration->BeginUpdate();
        Configuration->SetCategoryIndex(-1);
        Configuration->SetCategoryName(QString());
        Configuration->SetFilterIndex(-1);
        // The name is written after this call, so that the reset cannot touch the "[None]" stored
        // there.
        Configuration->Reset();
        // "[None]" tells the graph builder to use no filter of this kind.
        Configuration->SetFilterName(Object == -2 ? QString() : QStringLiteral("[None]"));
        Configuration->EndUpdate();
        Changed = true;
    }
    if (Changed) {
        // The filters recorded as used were found under the old preference, so all three kinds are
        // dropped and new data is requested. A different source or splitter can also change which
        // decoders fit.
        D->MediaInformator()->Reset_UsedFilters(true, true, true);
        D->MediaInformator()->SetNeedsUpdateData(true);
    }
    // Pairs with the BeginUpdate above and has to be reached on every path after it, also when
    // nothing changed.
    D->EndUpdate(true);
    UpdatingData = false;
    // Needed even without a change: the user's click moved the selection, and the refill puts it
    // back on the filter in use.
    UpdateAssignedData();
    return Changed;
}

// Common path of the selection handlers. S, A and V name the kinds of used filters, source, audio
// and video, that are dropped once more after a reset row was chosen.
void TFrame_QMX_DSFilterConfiguration_FileSource::SelectHandler(TQMX_DShowFilterConfiguration* Configuration,
                                                                QComboBox* ComboBox, bool S, bool A, bool V) {
    const int Index = ComboBox->currentIndex();
    const std::vector<int>& Objects = ObjectsOf(ComboBox);
    // Has to be determined before the call below, which refills the box and thereby changes both
    // the current row and the numbers.
    const bool Reset = Index >= 0 && Index < int(Objects.size()) && Objects[size_t(Index)] == -2;
    ApplyPreferredFilterSelection(Configuration, ComboBox);
    if (Reset && FAssigned_StreamingMediaData && FAssigned_StreamingMediaData->MediaInformator())
        FAssigned_StreamingMediaData->MediaInformator()->Reset_UsedFilters(S, A, V);
}

// The informator is tested here because its preferred configuration is fetched before
// SelectHandler can check anything. The same holds for the handlers that follow.
void TFrame_QMX_DSFilterConfiguration_FileSource::ComboBox_StreamingMediaFile_FilterSourceSelect() {
    if (FAssigned_StreamingMediaData && FAssigned_StreamingMediaData->MediaInformator())
        SelectHandler(FAssigned_StreamingMediaData->MediaInformator()->Preferred_Source(),
                      ComboBox_StreamingMediaFile_FilterSource, true, false, false);
}
// The splitter counts as a source filter, so a reset drops the used source filters here as well.
void TFrame_QMX_DSFilterConfiguration_FileSource::ComboBox_StreamingMediaFile_FilterSource_SecondSelect() {
    if (FAssigned_StreamingMediaData && FAssigned_StreamingMediaData->MediaInformator())
        SelectHandler(FAssigned_StreamingMediaData->MediaInformator()->Preferred_Splitter(),
                      ComboBox_StreamingMediaFile_FilterSource_Second, true, false, false);
}
// Only the third flag is set, so a reset row drops the used video filters in the extra step of
// SelectHandler.
void TFrame_QMX_DSFilterConfiguration_FileSource::ComboBox_StreamingMediaFile_FilterVideoSelect() {
    if (FAssigned_StreamingMediaData && FAssigned_StreamingMediaData->MediaInformator())
        SelectHandler(FAssigned_StreamingMediaData->MediaInformator()->Preferred_Codec_Video(),
                      ComboBox_StreamingMediaFile_FilterVideo, false, false, true);
}
// Writes the wish for an additional video filter. It shares the video flag with the decoder above,
// because both boxes show slots of the used video filters.
void TFrame_QMX_DSFilterConfiguration_FileSource::ComboBox_StreamingMediaFile_FilterVideo_SecondSelect() {
    if (FAssigned_StreamingMediaData && FAssigned_StreamingMediaData->MediaInformator())
        SelectHandler(FAssigned_StreamingMediaData->MediaInformator()->Preferred_Additional_VideoFilter(),
                      ComboBox_StreamingMediaFile_FilterVideo_Second, false, false, true);
}
// Note the order of the flags: audio is the middle one, ahead of video.
void TFrame_QMX_DSFilterConfiguration_FileSource::ComboBox_StreamingMediaFile_FilterAudioSelect() {
    if (FAssigned_StreamingMediaData && FAssigned_StreamingMediaData->MediaInformator())
        SelectHandler(FAssigned_StreamingMediaData->MediaInformator()->Preferred_Codec_Audio(),
                      ComboBox_StreamingMediaFile_FilterAudio, false, true, false);
}

// Serves both buttons. Either one discards the used filters and requests new data, but only the
// reset button clears the preferences first. The boxes are not refilled by this method itself.
void TFrame_QMX_DSFilterConfiguration_FileSource::Button_ResetFilterConfigClick(QObject* Sender) {
    TQMX_StreamingMediaDataObject* D = FAssigned_StreamingMediaData;
    if (UpdatingData || !D || !D->MediaInformator()) return;
    TQMX_MediaInformator* Inf = D->MediaInformator();
    // Keeps the resets and the request for new data in one group, which EndUpdate closes after the
    // last of them.
    D->BeginUpdate();
    if (Sender == Button_ResetFilterConfig)
        for (TQMX_DShowFilterConfiguration* C :
             {Inf->Preferred_Source(), Inf->Preferred_Splitter(), Inf->Preferred_Codec_Video(),
              Inf->Preferred_Additional_VideoFilter(), Inf->Preferred_Codec_Audio()})
            C->Reset();
    // Comes after the preferences are cleared, so that the new data is requested with the
    // preferences already in their final state.
    Inf->Reset_UsedFilters(true, true, true);
    Inf->SetNeedsUpdateData(true);
    D->EndUpdate(false);
}

// Codec settings are not machine-wide here and filters have no property
// pages: the button says so and changes nothing.
void TFrame_QMX_DSFilterConfiguration_FileSource::Button_CodecConfigDialog_VideoDecoder0Click() {
    // Without an assigned data object the click is ignored and no note appears.
    if (!FAssigned_StreamingMediaData) return;
    const QString Text = QStringLiteral(
        "The filters have no property pages on this system: codec settings cannot "
        "be changed here.");
    StreamingMediaHintText(Text);
    CallIfSet(WindowLayerServices().MessageBox, Text, QStringLiteral("Filter configuration"), MB_OK, 0);
}

#include "moc_Frame_QMX_DSFilterConfiguration_FileSource.cpp"
