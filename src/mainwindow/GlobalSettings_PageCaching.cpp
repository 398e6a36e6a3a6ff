/*
 * Builds the caching page, with four tabs that list cached files and one that picks the drives for
 * automatic audio graphic data, and connects it to the services that own the data. DialogOpened
 * marks the four file lists as stale; ShowCurrentCachePage then loads just the list of the current
 * tab and clears its mark, so the others wait until they are shown. Thumbnail settings and drives
 * are read from their owners, changed and handed straight back, without a copy kept here. FFilling
 * is set while controls are filled, so that their signals do not write half-filled values back.
 */
#include "mainwindow/GlobalSettings_PageCaching.h"

#include "foundation/ZEL_Services.h"
#include "mainwindow/Frame_CacheFile_Manager.h"
#include "services/AudioServices.h"
#include "services/SceneObjectsServices.h"
#include "services/VideoServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/GlobalMedia_Settings.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Tabs appear in the order of these calls. The tab widget owns the sheet, and the caller still has
// to give it a layout.
QWidget* cachingSheet(QTabWidget* Pages, const QString& ObjectName, const QString& Caption) {
    auto* sheet = new QWidget(Pages);
    sheet->setObjectName(ObjectName);
    Pages->addTab(sheet, Caption);
    return sheet;
}

// The sheet owns the frame as its parent, but the caller must add it to the sheet's layout.
TFrame_CacheFileManager* cacheFrameOn(QWidget* Sheet, const QString& ObjectName) {
    auto* frame = new TFrame_CacheFileManager(Sheet);
    frame->setObjectName(ObjectName);
    return frame;
}

// The tabs share one frame class, so titles that differ for a single tab are set on the finished
// frame.
void setCacheColumnTitle(TFrame_CacheFileManager* Frame, int Column, const QString& Title) {
    Frame->VirtualStringTree_CachedFiles->headerItem()->setText(Column, Title);
}

}  // namespace

// Reads the number between the last "[" and the last "].vgd" of a cache file name. In
// "clip.mp4[12].vgd" they stand at 8 and 11, so the two characters from 9 on give 12. Only one to
// four characters are accepted: "clip[].vgd" and "clip[12345].vgd" both give 0, as does a text
// that is no number. A result of 0 can therefore also mean that the name carries no index.
int VideoGraphicDataStreamIndex(const QString& FileNameWithoutPath) {
    const qsizetype end = FileNameWithoutPath.lastIndexOf(QStringLiteral("].vgd"));
    const qsizetype begin = FileNameWithoutPath.lastIndexOf(QLatin1Char('['));
    if (end < 0 || begin < 0 || end - begin <= 1 || end - begin > 5) return 0;
    bool ok = false;
    const int stream = FileNameWithoutPath.mid(begin + 1, end - begin - 1).toInt(&ok);
    return ok ? stream : 0;
}

TGlobalSettingsPage_Caching::TGlobalSettingsPage_Caching(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("GlobalSettingsPage_Caching"));
    PageControl_Caching = new QTabWidget(this);
    PageControl_Caching->setObjectName(QStringLiteral("PageControl_Caching"));
    (new QVBoxLayout(this))->addWidget(PageControl_Caching);

    TabSheet_Caching_CacheFiles_ExplorerViewer = cachingSheet(
        PageControl_Caching, QStringLiteral("TabSheet_Caching_CacheFiles_ExplorerViewer"), "File informations");
    Frame_CacheFileManager_FileInformations = cacheFrameOn(TabSheet_Caching_CacheFiles_ExplorerViewer,
                                                           QStringLiteral("Frame_CacheFileManager_FileInformations"));
    (new QVBoxLayout(TabSheet_Caching_CacheFiles_ExplorerViewer))->addWidget(Frame_CacheFileManager_FileInformations);
    setCacheColumnTitle(Frame_CacheFileManager_FileInformations, 3, QStringLiteral("Size (source)"));
    Frame_CacheFileManager_FileInformations->VirtualStringTree_CachedFiles->setColumnWidth(5, 30);
    QTreeWidgetItem* infoHeader = Frame_CacheFileManager_FileInformations->VirtualStringTree_CachedFiles->headerItem();
    // Extends the tooltip that the frame set itself, so this must come after the frame is made.
    infoHeader->setToolTip(4, infoHeader->toolTip(4) + QStringLiteral(" / image size"));

    TabSheet_Caching_CacheFiles_ScreenTextures = cachingSheet(
        PageControl_Caching, QStringLiteral("TabSheet_Caching_CacheFiles_ScreenTextures"), "Screen textures");
    Frame_CacheFiles_ScreenTextures =
        cacheFrameOn(TabSheet_Caching_CacheFiles_ScreenTextures, QStringLiteral("Frame_CacheFiles_ScreenTextures"));
    (new QVBoxLayout(TabSheet_Caching_CacheFiles_ScreenTextures))->addWidget(Frame_CacheFiles_ScreenTextures);
    setCacheColumnTitle(Frame_CacheFiles_ScreenTextures, 3, QStringLiteral("Size (source)"));

    TabSheet_Caching_AudioGraphicData =
        cachingSheet(PageControl_Caching, QStringLiteral("TabSheet_Caching_AudioGraphicData"), "Audio graphicdata");
    Frame_CacheFileManager_AudioGraphicDataFiles =
        cacheFrameOn(TabSheet_Caching_AudioGraphicData, QStringLiteral("Frame_CacheFileManager_AudioGraphicDataFiles"));
    (new QVBoxLayout(TabSheet_Caching_AudioGraphicData))->addWidget(Frame_CacheFileManager_AudioGraphicDataFiles);

    TabSheet_Caching_VideoGraphicData =
        cachingSheet(PageControl_Caching, QStringLiteral("TabSheet_Caching_VideoGraphicData"), "Video graphicdata");
    // The row has no parent until it is added to the sheet's layout below, which then owns it. The
    // controls in it already belong to the sheet.
    auto* thumbnailRow = new QHBoxLayout;
    MouseUpDownEdit_VGD_Thumbnail_Height = new QLineEdit(TabSheet_Caching_VideoGraphicData);
    MouseUpDownEdit_VGD_Thumbnail_Height->setObjectName(QStringLiteral("MouseUpDownEdit_VGD_Thumbnail_Height"));
    MouseUpDownEdit_VGD_Thumbnail_Height->setMaximumWidth(70);
    scButton_VGD_Thumbnail_Type_JPG = new QToolButton(TabSheet_Caching_VideoGraphicData);
    scButton_VGD_Thumbnail_Type_JPG->setObjectName(QStringLiteral("scButton_VGD_Thumbnail_Type_JPG"));
    scButton_VGD_Thumbnail_Type_JPG->setText(QStringLiteral("JPG"));
    scButton_VGD_Thumbnail_Type_JPG->setCheckable(true);
    Label_VGD_Thumbnail_Quality = new QLabel(QStringLiteral("quality:"), TabSheet_Caching_VideoGraphicData);
    MouseUpDownEdit_VGD_Thumbnail_Quality = new QLineEdit(TabSheet_Caching_VideoGraphicData);
    MouseUpDownEdit_VGD_Thumbnail_Quality->setObjectName(QStringLiteral("MouseUpDownEdit_VGD_Thumbnail_Quality"));
    MouseUpDownEdit_VGD_Thumbnail_Quality->setMaximumWidth(70);
    scButton_VGD_Thumbnai_Selected_ReCreate =
        new QPushButton(QStringLiteral("Re-create selected"), TabSheet_Caching_VideoGraphicData);
    scButton_VGD_Thumbnai_Selected_ReCreate->setObjectName(QStringLiteral("scButton_VGD_Thumbnai_Selected_ReCreate"));
    thumbnailRow->addWidget(new QLabel(QStringLiteral("Thumbnail height:"), TabSheet_Caching_VideoGraphicData));
    thumbnailRow->addWidget(MouseUpDownEdit_VGD_Thumbnail_Height);
    thumbnailRow->addWidget(scButton_VGD_Thumbnail_Type_JPG);
    thumbnailRow->addWidget(Label_VGD_Thumbnail_Quality);
    thumbnailRow->addWidget(MouseUpDownEdit_VGD_Thumbnail_Quality);
    thumbnailRow->addStretch(1);
    thumbnailRow->addWidget(scButton_VGD_Thumbnai_Selected_ReCreate);
    Frame_CacheFileManager_VideoGraphicDataFiles =
        cacheFrameOn(TabSheet_Caching_VideoGraphicData, QStringLiteral("Frame_CacheFileManager_VideoGraphicDataFiles"));
    auto* videoLayout = new QVBoxLayout(TabSheet_Caching_VideoGraphicData);
    videoLayout->addLayout(thumbnailRow);
    // The stretch of 1 gives the file list all spare height, so the settings row keeps its natural
    // size.
    videoLayout->addWidget(Frame_CacheFileManager_VideoGraphicDataFiles, 1);

    TabSheet_GraphicDataSources =
        cachingSheet(PageControl_Caching, QStringLiteral("TabSheet_GraphicDataSources"), "Graphicdata Sources");
    Button_AudioGraphicDataSources_ScanDrives =
        new QPushButton(QStringLiteral("Update drives list"), TabSheet_GraphicDataSources);
    Button_AudioGraphicDataSources_ScanDrives->setObjectName(
        QStringLiteral("Button_AudioGraphicDataSources_ScanDrives"));
    Button_AudioGraphicDataSources_Default = new QPushButton(QStringLiteral("Default"), TabSheet_GraphicDataSources);
    Button_AudioGraphicDataSources_Default->setObjectName(QStringLiteral("Button_AudioGraphicDataSources_Default"));
    CheckListBox_AudioGraphicDataSources = new QListWidget(TabSheet_GraphicDataSources);
    CheckListBox_AudioGraphicDataSources->setObjectName(QStringLiteral("CheckListBox_AudioGraphicDataSources"));
    auto* sourcesTop = new QHBoxLayout;
    sourcesTop->addWidget(
        new QLabel(QStringLiteral("Auto create audio graphic data for checked drives"), TabSheet_GraphicDataSources),
        1);
    sourcesTop->addWidget(Button_AudioGraphicDataSources_ScanDrives);
    sourcesTop->addWidget(Button_AudioGraphicDataSources_Default);
    auto* sourcesLayout = new QVBoxLayout(TabSheet_GraphicDataSources);
    sourcesLayout->addLayout(sourcesTop);
    sourcesLayout->addWidget(CheckListBox_AudioGraphicDataSources, 1);

    // Connected only after all tabs exist: adding the first tab already changes the current one,
    // and the handler would then run on a half-built page.
    connect(PageControl_Caching, &QTabWidget::currentChanged, this, [this] { ShowCurrentCachePage(); });
    // editingFinished comes with Return or when the focus leaves, so a number is not applied digit
    // by digit. Both edits share one handler, which is told which of them was finished.
    for (QLineEdit* edit : {MouseUpDownEdit_VGD_Thumbnail_Height, MouseUpDownEdit_VGD_Thumbnail_Quality})
        connect(edit, &QLineEdit::editingFinished, this,
                [this, edit] { MouseUpDownEdit_VGD_Thumbnail_Settings_Exit(edit); });
    // clicked is not emitted by setChecked, so showing the stored setting does not run this
    // handler.
    connect(scButton_VGD_Thumbnail_Type_JPG, &QToolButton::clicked, this,
            [this] { scButton_VGD_Thumbnail_Type_JPGClick(); });
    connect(scButton_VGD_Thumbnai_Selected_ReCreate, &QPushButton::clicked, this,
            [this] { scButton_VGD_Thumbnai_Selected_ReCreateClick(); });
    // Unlike clicked, itemChanged also fires when code sets a check state; the handler therefore
    // has to test FFilling.
    connect(CheckListBox_AudioGraphicDataSources, &QListWidget::itemChanged, this,
            [this] { CheckListBox_AudioGraphicDataSourcesClickCheck(); });
    connect(Button_AudioGraphicDataSources_Default, &QPushButton::clicked, this,
            [this] { Button_AudioGraphicDataSources_DefaultClick(); });
    connect(Button_AudioGraphicDataSources_ScanDrives, &QPushButton::clicked, this,
            [this] { Button_AudioGraphicDataSources_ScanDrivesClick(); });
}

// Must run at each opening of the dialog, because nothing else here marks the lists as stale or
// refills the drives on its own.
void TGlobalSettingsPage_Caching::DialogOpened() {
    Refresh_CachedThumbnails = Refresh_CachedTextures = Refresh_AudioGraphiData = Refresh_VideoGraphiData = true;
    AudioGraphicData_DrivesListToCheckListBox();
    // While the page is hidden nothing is loaded; showEvent does it once the page appears.
    if (isVisible()) ShowCurrentCachePage();
}

void TGlobalSettingsPage_Caching::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    ShowCurrentCachePage();
}

// Chooses frame, manager and stale mark together by the current tab. If DialogOpened set all four
// marks and "Screen textures" is shown, its frame is assigned with a refresh; going to another tab
// and back assigns it without one, while tabs not yet shown keep their marks.
void TGlobalSettingsPage_Caching::ShowCurrentCachePage() {
    QWidget* sheet = PageControl_Caching->currentWidget();
    TFrame_CacheFileManager* frame = nullptr;
    TCachedFileAccessManager* manager = nullptr;
    bool* refresh = nullptr;
    if (sheet == TabSheet_Caching_CacheFiles_ExplorerViewer) {
        frame = Frame_CacheFileManager_FileInformations;
        // Without the service the manager is null, and it is passed on to the frame like any
        // other.
        manager = CallOr(SceneObjectsServices().FileInformationCache, static_cast<TCachedFileAccessManager*>(nullptr));
        refresh = &Refresh_CachedThumbnails;
    } else if (sheet == TabSheet_Caching_CacheFiles_ScreenTextures) {
        frame = Frame_CacheFiles_ScreenTextures;
        manager = CallOr(SceneObjectsServices().TextureCache, static_cast<TCachedFileAccessManager*>(nullptr));
        refresh = &Refresh_CachedTextures;
    } else if (sheet == TabSheet_Caching_AudioGraphicData) {
        frame = Frame_CacheFileManager_AudioGraphicDataFiles;
        manager = CallOr(AudioServices().AudioGraphicDataCache, static_cast<TCachedFileAccessManager*>(nullptr));
        refresh = &Refresh_AudioGraphiData;
    } else if (sheet == TabSheet_Caching_VideoGraphicData) {
        frame = Frame_CacheFileManager_VideoGraphicDataFiles;
        manager = CallOr(VideoServices().VideoGraphicDataCache, static_cast<TCachedFileAccessManager*>(nullptr));
        refresh = &Refresh_VideoGraphiData;
        // Read anew each time this tab is shown, whatever its stale mark says.
        ShowVideoThumbnailSettings();
    }
    // The drives tab has no cache frame, and its list is filled by DialogOpened.
    if (!frame) return;
    frame->AssignManager(manager, *refresh);
    *refresh = false;
}

void TGlobalSettingsPage_Caching::ShowVideoThumbnailSettings() {
    const std::optional<TVideoThumbnailSettings> settings =
        CallOr(VideoServices().VideoThumbnailSettings, std::optional<TVideoThumbnailSettings>{});
    // Disabling an edit that has the focus makes it lose the focus, which can emit
    // editingFinished; the flag keeps that from writing settings back.
    FFilling = true;
    for (QWidget* control :
         std::initializer_list<QWidget*>{MouseUpDownEdit_VGD_Thumbnail_Height, MouseUpDownEdit_VGD_Thumbnail_Quality,
                                         scButton_VGD_Thumbnail_Type_JPG, scButton_VGD_Thumbnai_Selected_ReCreate})
        control->setEnabled(settings.has_value());
    if (settings) {
        MouseUpDownEdit_VGD_Thumbnail_Height->setText(QString::number(settings->Height));
        MouseUpDownEdit_VGD_Thumbnail_Quality->setText(QString::number(settings->Quality));
        scButton_VGD_Thumbnail_Type_JPG->setChecked(settings->Jpeg);
    } else {
        MouseUpDownEdit_VGD_Thumbnail_Height->clear();
        MouseUpDownEdit_VGD_Thumbnail_Quality->clear();
    }
    // Has to follow the loop above, which enables the quality edit whenever settings exist. This
    // narrows it to JPEG thumbnails, the only kind for which the quality can be edited.
    const bool quality = settings && settings->Jpeg;
    Label_VGD_Thumbnail_Quality->setEnabled(quality);
    MouseUpDownEdit_VGD_Thumbnail_Quality->setEnabled(quality);
    FFilling = false;
}

// Reads the current settings, replaces the one field that belongs to Edit and hands the whole set
// back, so the other values stay as their owner has them. Typing " 120 " as the height sets 120.
// With "abc", an empty text or a number too large for int the field is left alone, and the edit
// returns to the owner's value.
void TGlobalSettingsPage_Caching::MouseUpDownEdit_VGD_Thumbnail_Settings_Exit(QLineEdit* Edit) {
    if (FFilling) return;
    std::optional<TVideoThumbnailSettings> settings =
        CallOr(VideoServices().VideoThumbnailSettings, std::optional<TVideoThumbnailSettings>{});
    if (!settings) return;
    bool ok = false;
    const int value = Edit->text().trimmed().toInt(&ok);
    int& field = Edit == MouseUpDownEdit_VGD_Thumbnail_Height ? settings->Height : settings->Quality;
    if (ok) field = value;  // no number: the manager's value stays
    // The setter can answer with values other than those passed in, so the edit shows what was
    // kept rather than what was typed.
    if (const auto kept =
            CallOr(VideoServices().SetVideoThumbnailSettings, std::optional<TVideoThumbnailSettings>{}, *settings))
        settings = kept;
    Edit->setText(QString::number(Edit == MouseUpDownEdit_VGD_Thumbnail_Height ? settings->Height : settings->Quality));
}

void TGlobalSettingsPage_Caching::scButton_VGD_Thumbnail_Type_JPGClick() {
    if (FJpgRekursion || FFilling) return;
    FJpgRekursion = true;
    // Clears the flag on every way out, including the early return when there are no settings;
    // otherwise later clicks would be ignored.
    const auto done = qScopeGuard([this] { FJpgRekursion = false; });
    const bool jpeg = scButton_VGD_Thumbnail_Type_JPG->isChecked();
    Label_VGD_Thumbnail_Quality->setEnabled(jpeg);
    MouseUpDownEdit_VGD_Thumbnail_Quality->setEnabled(jpeg);
    // Fetched fresh so that only the type changes. Height and quality go back as they were, so the
    // quality is still there when JPG is switched on again.
    std::optional<TVideoThumbnailSettings> settings =
        CallOr(VideoServices().VideoThumbnailSettings, std::optional<TVideoThumbnailSettings>{});
    if (!settings) return;
    settings->Jpeg = jpeg;
    CallIfSet(VideoServices().SetVideoThumbnailSettings, *settings);
}

// Takes source file and stream from each selected cache entry and asks the video service to make
// its data again; an entry named "clip.mp4[2].vgd" asks for stream 2 of its source file.
void TGlobalSettingsPage_Caching::scButton_VGD_Thumbnai_Selected_ReCreateClick() {
    TFrame_CacheFileManager* frame = Frame_CacheFileManager_VideoGraphicDataFiles;
    if (!frame->CalcSelectedFIs()) return;
    // Set up only after a selection was found, so an empty one causes no reload. On leaving, the
    // selected infos are released first, then the same manager is assigned again with a refresh.
    const auto reload = qScopeGuard([frame] {
        frame->ReleaseSelectedFIs();
        frame->AssignManager(frame->Manager(), true);
    });
    for (int i = 0; i < frame->GetSelectedFIsCount(); ++i) {
        const TCachedFileInfosRef entry = frame->GetSelectedFI(i);
        if (!entry) continue;
        CallIfSet(VideoServices().RecreateVideoGraphicData, entry->SourceFileName(),
                  VideoGraphicDataStreamIndex(entry->FileNameWithoutPath()));
    }
}

// Replaces the whole list with the media manager's present state; without a manager it stays
// empty.
void TGlobalSettingsPage_Caching::AudioGraphicData_DrivesListToCheckListBox() {
    // Each setCheckState below emits itemChanged. Without the flag, the first of three drives
    // would already send a list of one drive back to the media manager.
    FFilling = true;
    CheckListBox_AudioGraphicDataSources->clear();
    if (GlobalMediaManager) {
        TDriveCheckList list;
        GlobalMediaManager->AudioGraphicData_DrivesListToCheckListBox(&list);
        for (qsizetype i = 0; i < list.Items.size(); ++i) {
            auto* item = new QListWidgetItem(list.Items[i], CheckListBox_AudioGraphicDataSources);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // Checked may be shorter than Items, and a drive without an entry there counts as
            // unchecked: with three names and two marks the third box is empty. The state has to
            // be set in either case, as an item without one shows no box.
            item->setCheckState(i < list.Checked.size() && list.Checked[i] ? Qt::Checked : Qt::Unchecked);
        }
    }
    FFilling = false;
}

// Sends every drive with its state, not just the one clicked. Items and Checked are filled in
// step, so the same position in both means the same drive.
void TGlobalSettingsPage_Caching::CheckListBox_AudioGraphicDataSourcesClickCheck() {
    if (FFilling || !GlobalMediaManager) return;
    TDriveCheckList list;
    for (int i = 0; i < CheckListBox_AudioGraphicDataSources->count(); ++i) {
        const QListWidgetItem* item = CheckListBox_AudioGraphicDataSources->item(i);
        list.Items << item->text();
        list.Checked << (item->checkState() == Qt::Checked);
    }
    GlobalMediaManager->AudioGraphicData_CheckListBoxToDrivesList(&list);
}

// The manager changes its drives first and the list is then read back from it, so the boxes show
// its result. The refill runs under FFilling and writes nothing back.
void TGlobalSettingsPage_Caching::Button_AudioGraphicDataSources_DefaultClick() {
    if (GlobalMediaManager) GlobalMediaManager->AudioGraphicData_AllowedDrive_SetToDefault();
    AudioGraphicData_DrivesListToCheckListBox();
}

// The same order matters here: the list is refilled from the manager only after its drives were
// updated.
void TGlobalSettingsPage_Caching::Button_AudioGraphicDataSources_ScanDrivesClick() {
    if (GlobalMediaManager) GlobalMediaManager->DrivesList_Update();
    AudioGraphicData_DrivesListToCheckListBox();
}
