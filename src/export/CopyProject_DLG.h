#pragma once
// "Copy project...": copies the active project file and every file its
// commands use into a destination folder, keeping the media files' folder
// structure below it. TExport_CopyProjectDialog keeps one form (owned by the
// main window once made); the form lists the files with check boxes and its
// OK button ("Copy files...") copies the ticked ones in chunks, with the
// progress window and ESC, while the dialog stays open. Settings: global INI
// section "Export_CopyProject".
//
// Main thread only.

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTreeView;
class TMehrSpurControl;
class TQMXOpenDialog;

// Where a copy of Source lands below DestinationFolder. The active project
// file itself (IsProject) becomes DestinationProjectFile. A source below the
// destination folder keeps its place relative to it; any other source keeps
// its folder without the drive or root, below the destination folder. A
// drive here is a mounted volume: VolumeRoots are their mount points ("/",
// "/media/stick/"), and a source on a volume keeps the folders below that
// volume's mount point, as a source on drive D: keeps those below "D:\".
// Answers an empty string when the result would not lie below the
// destination folder (a relative source climbing out with "..", an empty
// file name).
QString CopyProjectTargetFile(const QString& Source, const QString& DestinationFolder,
                              const QString& DestinationProjectFile, bool IsProject,
                              const QStringList& VolumeRoots = {});

class TForm_Export_CopyProject : public QDialog {
public:
    explicit TForm_Export_CopyProject(QWidget* AOwner = nullptr);

    // Builds the file list of Control's project and reads the settings.
    void Initialize(TMehrSpurControl* Control);
    // The copy run; true when it went through all files (also with files
    // skipped), false when it stopped before.
    bool CopyFiles();
    // Checks the destination name (wildcards, missing folder, extension).
    void Edit_DestinationExit();

    // The files of the list, as listed (column 0's full name).
    QStringList ListedFiles() const;
    // Ticks or unticks the listed file Name.
    void SetFileChecked(const QString& Name, bool Checked);

    QGroupBox* GroupBox_SourceFiles = nullptr;
    QTreeView* TVirtualStringTree_FilesToCopy = nullptr;
    QPushButton* Button_Source_SelectAll = nullptr;
    QPushButton* Button_Unselect_all = nullptr;
    QLabel* Panel_TotalBytes = nullptr;
    QLabel* Panel_BytesToCopy = nullptr;
    QGroupBox* GroupBox_Destination = nullptr;
    QLineEdit* Edit_Destination = nullptr;
    QPushButton* Button_Destination_Browse = nullptr;
    QGroupBox* GroupBox_Options = nullptr;
    QCheckBox* CheckBox_OverwriteAll = nullptr;
    QCheckBox* CheckBox_IgnoreErrors = nullptr;
    QPushButton* Button_OK = nullptr;
    QPushButton* Button_CANCEL = nullptr;
    TQMXOpenDialog* OpenDialog_CopyFilesToDestination = nullptr;

    int64_t BytesTotal = 0;
    int64_t BytesToCopy = 0;
    int64_t BytesCopied = 0;
    bool Canceled = false;
    // True while a copy run is under way.
    bool Copying() const { return FCopying; }

protected:
    void closeEvent(QCloseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void Recount();
    void SetAllChecked(bool Checked);
    void Button_Destination_BrowseClick();
    // Copies Source onto Target through a temporary file, in chunks; false
    // with Error set on failure, Canceled set by ESC.
    bool CopyOneFile(const QString& Source, const QString& Target, QString& Error);

    QStandardItemModel* FModel = nullptr;
    QString FProjectFile;
    bool FCopying = false;
};

class TExport_CopyProjectDialog {
public:
    // Shows the dialog for Control's project: modal, re-initialised each
    // time; false when it was already visible (then hidden) or closed.
    bool Execute(TMehrSpurControl* Control);
    // The form, once made.
    TForm_Export_CopyProject* Form() const { return Form_Export_CopyProject; }

private:
    QPointer<TForm_Export_CopyProject> Form_Export_CopyProject;
};
