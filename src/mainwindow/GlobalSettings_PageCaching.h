#pragma once
// The "Caching" page of the global settings: one cache-list frame per cache
// (file informations, screen textures, audio and video graphic data), the
// video thumbnail settings, and the drives on which audio graphic data is
// made by itself. Everything acts at once.
//
// The caches come from their subsystems' services; a cache that is not set
// leaves its frame empty and disabled. Main thread only.

#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QToolButton;
class TFrame_CacheFileManager;

// The stream of a video thumbnail cache file: the number between the last
// "[" and the last "].vgd" of its name when they are 2..5 characters apart,
// else (or when it is no number) 0.
int VideoGraphicDataStreamIndex(const QString& FileNameWithoutPath);

class TGlobalSettingsPage_Caching : public QWidget {
public:
    explicit TGlobalSettingsPage_Caching(QWidget* Parent = nullptr);

    QTabWidget* PageControl_Caching = nullptr;
    QWidget* TabSheet_Caching_CacheFiles_ExplorerViewer = nullptr;
    QWidget* TabSheet_Caching_CacheFiles_ScreenTextures = nullptr;
    QWidget* TabSheet_Caching_AudioGraphicData = nullptr;
    QWidget* TabSheet_Caching_VideoGraphicData = nullptr;
    QWidget* TabSheet_GraphicDataSources = nullptr;
    TFrame_CacheFileManager* Frame_CacheFileManager_FileInformations = nullptr;
    TFrame_CacheFileManager* Frame_CacheFiles_ScreenTextures = nullptr;
    TFrame_CacheFileManager* Frame_CacheFileManager_AudioGraphicDataFiles = nullptr;
    TFrame_CacheFileManager* Frame_CacheFileManager_VideoGraphicDataFiles = nullptr;
    QLineEdit* MouseUpDownEdit_VGD_Thumbnail_Height = nullptr;
    QLineEdit* MouseUpDownEdit_VGD_Thumbnail_Quality = nullptr;
    QLabel* Label_VGD_Thumbnail_Quality = nullptr;
    QToolButton* scButton_VGD_Thumbnail_Type_JPG = nullptr;
    QPushButton* scButton_VGD_Thumbnai_Selected_ReCreate = nullptr;
    QListWidget* CheckListBox_AudioGraphicDataSources = nullptr;
    QPushButton* Button_AudioGraphicDataSources_ScanDrives = nullptr;
    QPushButton* Button_AudioGraphicDataSources_Default = nullptr;

    // Set by every opening of the dialog: each cache page reloads its list
    // the first time it is shown afterwards.
    bool Refresh_CachedThumbnails = true;
    bool Refresh_CachedTextures = true;
    bool Refresh_AudioGraphiData = true;
    bool Refresh_VideoGraphiData = true;

    // The dialog opens: the lists reload when next shown, the drive list
    // is filled, the current page loads now when it is showing.
    void DialogOpened();
    // Loads the current cache page (with its refresh flag).
    void ShowCurrentCachePage();

    void MouseUpDownEdit_VGD_Thumbnail_Settings_Exit(QLineEdit* Edit);
    void scButton_VGD_Thumbnail_Type_JPGClick();
    void scButton_VGD_Thumbnai_Selected_ReCreateClick();
    void CheckListBox_AudioGraphicDataSourcesClickCheck();
    void Button_AudioGraphicDataSources_DefaultClick();
    void Button_AudioGraphicDataSources_ScanDrivesClick();
    void AudioGraphicData_DrivesListToCheckListBox();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void ShowVideoThumbnailSettings();

    bool FFilling = false;
    bool FJpgRekursion = false;
};
