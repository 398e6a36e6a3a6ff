/*
 * Lists the files a project uses and copies the ticked ones below a chosen folder, the project
 * file itself under the destination name. Execute settles unsaved changes and shows the dialog; a
 * queued Initialize then fills the model. Column 0 carries path, size and tick, from which Recount
 * takes its totals and CopyFiles its work. For a listed file, CopyProjectTargetFile works out the
 * target and CopyOneFile transfers the data. Events are processed between chunks, so FCopying
 * holds off a second run and closing, while Canceled carries ESC back to the loop.
 */
#include "export/CopyProject_DLG.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Helpers.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/ZEL_MessageBox.h"
#include "foundation/forms/Progress_Dlg.h"
#include "foundation/forms/QMX_Components.h"
#include "foundation/forms/QMX_ControlUtils.h"
#include "foundation/forms/SendInputHelper.h"
#include "platform/PlatformDrives.h"
#include "project/CommandList_Manager.h"
#include "project/CustomCommand.h"
#include "project/MehrSpurProjekt.h"
#include "services/WindowLayerServices.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

const QString cCopyProjectSource = QStringLiteral("ZEL Copy project dialog");
// The settings section that Initialize reads and CopyFiles writes; both must use the same keys.
const QString cCopyProjectSection = QStringLiteral("Export_CopyProject");
// One read and write of a copy; ESC and the progress are looked at between.
constexpr qint64 cCopyProjectChunk = 1 << 20;
// The item role holding a listed file's size (column 0).
constexpr int cCopyProjectSizeRole = Qt::UserRole + 1;

void copyProjectLog(const QString& Text) { GlobalApplicationHintText(Text, true, cCopyProjectSource); }

// NoBoxAnswer goes to CallOr beside the message-box service. Callers pass mrNo or mrCancel where
// agreeing would create or overwrite something, and mrYes for saving unsaved changes.
int copyProjectBox(const QString& Text, const QString& Caption, int Flags, int NoBoxAnswer) {
    return CallOr(WindowLayerServices().MessageBox, NoBoxAnswer, Text, Caption, Flags, MessageBoxTimeOutMS);
}

// Whole kilobytes, rounded down: 1023 bytes show as 0 and 2048 as 2, with the digit grouping of
// the default locale.
QString copyProjectKB(int64_t Bytes) { return QLocale().toString(qlonglong(Bytes / 1024)); }

// Only the last suffix is cut: "/a/show.v2.x" in the folder "/out" becomes "/out/Copy of show.v2"
// plus the project ending. Without a project file the name is just "Copy of " and the ending.
QString copyProjectDefaultName(const QString& Folder, const QString& ProjectFile) {
    return QDir::cleanPath(Folder) + QLatin1Char('/') + QStringLiteral("Copy of ") +
           QFileInfo(ProjectFile).completeBaseName() + ProjectFileType.Ending;
}

// A path with its drive ("C:") or share ("//host/share") and root removed.
QString copyProjectWithoutRoot(QString Path) {
    // "C:/media/a.wav" becomes "/media/a.wav" here, and the loop at the end takes the leading
    // slash away.
    if (Path.size() >= 2 && Path[1] == QLatin1Char(':'))
        Path.remove(0, 2);
    else if (Path.startsWith(QLatin1String("//"))) {
        // In "//host/share/a.wav" the slash after the host is at 6 and the one after the share at
        // 12, which leaves "/a.wav". A bare "//host/share" has no second slash and yields an empty
        // path.
        const int host = Path.indexOf(QLatin1Char('/'), 2);
        const int share = host < 0 ? -1 : Path.indexOf(QLatin1Char('/'), host + 1);
        Path = share < 0 ? QString() : Path.mid(share);
    }
    while (Path.startsWith(QLatin1Char('/'))) Path.remove(0, 1);
    return Path;
}

}  // namespace

// Works on path text alone and creates nothing on disk. An empty result means that the file has no
// valid place below the destination folder, and the caller must skip it.
QString CopyProjectTargetFile(const QString& Source, const QString& DestinationFolder,
                              const QString& DestinationProjectFile, bool IsProject, const QStringList& VolumeRoots) {
    const QString folder = QDir::cleanPath(QDir::fromNativeSeparators(DestinationFolder));
    // QDir takes an empty path as the current directory, so an empty destination has to be refused
    // before it is used.
    if (folder.isEmpty()) return QString();
    QString target;
    if (IsProject) {
        // The project ignores Source and takes the full destination name, which still has to pass
        // the folder test at the end.
        target = QDir::cleanPath(QDir::fromNativeSeparators(DestinationProjectFile));
    } else {
        // Projects made elsewhere name their files with backslashes.
        const QString source = QString(Source).replace(QLatin1Char('\\'), QLatin1Char('/'));
        // The closing slash makes the comparison stop at a whole folder name: "/dest/" does not
        // match "/destination/a.wav".
        const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
        const QString clean = QDir::cleanPath(source);
        // The deepest mount point above the source is its drive.
        QString volume;
        for (const QString& root : VolumeRoots) {
            const QString r = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
            // The longest matching root wins: with "/media" and "/media/usb", the file
            // "/media/usb/clips/a.wav" belongs to "/media/usb/". The size test leaves out the
            // plain root "/", which would match every absolute path.
            if (r.size() > 1 && r.size() > volume.size() && clean.startsWith(r)) volume = r;
        }
        // Three cases, for the folder "/dest": "/dest/img/a.png" keeps its place as "img/a.png";
        // "/media/usb/clips/a.wav" on the volume "/media/usb" gives "clips/a.wav";
        // "C:/clips/a.wav" on no known volume loses its drive and also gives "clips/a.wav".
        const QString rest = clean.startsWith(prefix) ? clean.mid(prefix.size())
                             : !volume.isEmpty()      ? QDir::cleanPath(clean.mid(volume.size()))
                                                      : QDir::cleanPath(copyProjectWithoutRoot(source));
        target = QDir::cleanPath(prefix + rest);
    }
    // Whatever the names say, the copy lands below the destination folder.
    const QString inside = QDir(folder).relativeFilePath(target);
    const QString name = QFileInfo(target).fileName();
    // For the folder "/dest", a target "/other/a" is "../other/a" and is refused, while a file
    // named "..a" passes because only ".." itself and the "../" prefix are tested. An absolute
    // result comes up when the two paths lie on different drives.
    if (inside.isEmpty() || inside == QLatin1String(".") || inside == QLatin1String("..") ||
        inside.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(inside) || name.isEmpty() ||
        name == QLatin1String(".."))
        return QString();
    return target;
}

// Builds and connects the controls but leaves the file list empty; Initialize has to run before
// there is anything to copy.
TForm_Export_CopyProject::TForm_Export_CopyProject(QWidget* AOwner) : QDialog(AOwner) {
    setObjectName(QStringLiteral("Form_Export_CopyProject"));
    setWindowTitle(QStringLiteral("Export: Copy project..."));
    resize(760, 520);
    auto* main = new QVBoxLayout(this);

    GroupBox_SourceFiles = new QGroupBox(QStringLiteral("Files to copy"), this);
    auto* files = new QVBoxLayout(GroupBox_SourceFiles);
    FModel = new QStandardItemModel(0, 5, this);
    FModel->setHorizontalHeaderLabels({QStringLiteral("Filename"), QStringLiteral("Size"), QStringLiteral("Location"),
                                       QStringLiteral("Cache-file"), QStringLiteral("Thumbnail-file")});
    TVirtualStringTree_FilesToCopy = new QTreeView(GroupBox_SourceFiles);
    TVirtualStringTree_FilesToCopy->setObjectName(QStringLiteral("TVirtualStringTree_FilesToCopy"));
    TVirtualStringTree_FilesToCopy->setModel(FModel);
    TVirtualStringTree_FilesToCopy->setRootIsDecorated(false);
    // Sorting reorders the rows of the model itself, so a row number does not identify a file for
    // long. The methods therefore read the path from the item.
    TVirtualStringTree_FilesToCopy->setSortingEnabled(true);
    TVirtualStringTree_FilesToCopy->sortByColumn(0, Qt::AscendingOrder);
    TVirtualStringTree_FilesToCopy->header()->resizeSection(0, 220);
    files->addWidget(TVirtualStringTree_FilesToCopy);
    auto* row = new QHBoxLayout;
    Button_Source_SelectAll = new QPushButton(QStringLiteral("Select all"), GroupBox_SourceFiles);
    Button_Unselect_all = new QPushButton(QStringLiteral("Unselect all"), GroupBox_SourceFiles);
    Panel_TotalBytes = new QLabel(QStringLiteral("Total: 0 KB"), GroupBox_SourceFiles);
    Panel_BytesToCopy = new QLabel(QStringLiteral("To copy: 0 KB"), GroupBox_SourceFiles);
    row->addWidget(Button_Source_SelectAll);
    row->addWidget(Button_Unselect_all);
    row->addStretch(1);
    row->addWidget(Panel_TotalBytes);
    row->addSpacing(16);
    row->addWidget(Panel_BytesToCopy);
    files->addLayout(row);
    main->addWidget(GroupBox_SourceFiles, 1);

    GroupBox_Destination = new QGroupBox(QStringLiteral("Destination"), this);
    auto* destination = new QHBoxLayout(GroupBox_Destination);
    Edit_Destination = new QLineEdit(GroupBox_Destination);
    Edit_Destination->setObjectName(QStringLiteral("Edit_Destination"));
    Button_Destination_Browse = new QPushButton(QStringLiteral("browse..."), GroupBox_Destination);
    destination->addWidget(Edit_Destination, 1);
    destination->addWidget(Button_Destination_Browse);
    main->addWidget(GroupBox_Destination);

    GroupBox_Options = new QGroupBox(QStringLiteral("Options"), this);
    auto* options = new QVBoxLayout(GroupBox_Options);
    CheckBox_OverwriteAll = new QCheckBox(QStringLiteral("Overwrite all existing files without asking."), this);
    CheckBox_IgnoreErrors = new QCheckBox(QStringLiteral("Ignore errors and continue"), this);
    options->addWidget(CheckBox_OverwriteAll);
    options->addWidget(CheckBox_IgnoreErrors);
    main->addWidget(GroupBox_Options);

    auto* buttons = new QHBoxLayout;
    Button_OK = new QPushButton(QStringLiteral("Copy files..."), this);
    Button_CANCEL = new QPushButton(QStringLiteral("EXIT"), this);
    buttons->addStretch(1);
    buttons->addWidget(Button_OK);
    buttons->addWidget(Button_CANCEL);
    main->addLayout(buttons);

    OpenDialog_CopyFilesToDestination = new TQMXOpenDialog(this);
    OpenDialog_CopyFilesToDestination->setObjectName(QStringLiteral("OpenDialog_CopyFilesToDestination"));

    connect(Button_Source_SelectAll, &QPushButton::clicked, this, [this] { SetAllChecked(true); });
    connect(Button_Unselect_all, &QPushButton::clicked, this, [this] { SetAllChecked(false); });
    // The signal comes for a change in any cell, but the ticks and sizes that Recount reads are in
    // column 0.
    connect(FModel, &QStandardItemModel::itemChanged, this, [this](QStandardItem* Item) {
        if (Item && Item->column() == 0) Recount();
    });
    // editingFinished also comes when the field loses the focus, which can happen during a copy;
    // the test keeps the questions of the destination check out of a run.
    connect(Edit_Destination, &QLineEdit::editingFinished, this, [this] {
        if (!FCopying) Edit_DestinationExit();
    });
    connect(Button_Destination_Browse, &QPushButton::clicked, this, [this] { Button_Destination_BrowseClick(); });
    // CopyFiles processes events while it runs inside this handler, so a click could arrive again
    // before it has returned.
    connect(Button_OK, &QPushButton::clicked, this, [this] {
        if (!FCopying) CopyFiles();
    });
    connect(Button_CANCEL, &QPushButton::clicked, this, [this] {
        if (!FCopying) reject();
    });
}

// Runs on each showing of the dialog: it reads the settings again and builds a new list with every
// file ticked. A null Control or a missing project leaves the list empty.
void TForm_Export_CopyProject::Initialize(TMehrSpurControl* Control) {
    CallIfSet(WindowLayerServices().BusyCursor, true);
    const auto busy = qScopeGuard([] { CallIfSet(WindowLayerServices().BusyCursor, false); });
    Panel_BytesToCopy->setText(QStringLiteral("Init..."));
    copyProjectLog(QStringLiteral("Initializing [Export: Copy project] dialog..."));
    TMehrSpurProjekt* project = Control ? Control->MehrSpurProjektPtr() : nullptr;
    // Kept for CopyFiles, which recognises the active project in the list by comparing its path
    // with this text.
    FProjectFile = project ? project->ProjektDateiName() : QString();

    // A stored value counts only as a full file name: "/out/show.x" is taken, while "/out" has no
    // suffix and "show.x" has only "." as its folder. Both of those lead to the default name.
    const QString stored = GlobalIni_ReadString(cCopyProjectSection, QStringLiteral("Destination"), Path_Projects);
    const QFileInfo storedInfo(stored);
    if (!stored.isEmpty() && !storedInfo.suffix().isEmpty() && !storedInfo.path().isEmpty() &&
        storedInfo.path() != QLatin1String("."))
        Edit_Destination->setText(stored);
    else
        Edit_Destination->setText(copyProjectDefaultName(Path_Projects, FProjectFile));
    CheckBox_OverwriteAll->setChecked(GlobalIni_ReadBool(cCopyProjectSection, QStringLiteral("OverwriteAll"), true));
    CheckBox_IgnoreErrors->setChecked(GlobalIni_ReadBool(cCopyProjectSection, QStringLiteral("IgnoreErrors"), true));
    // The ending starts with a dot, which the default extension must not have: ".abc" gives "abc"
    // here and "*.abc" in the filter.
    OpenDialog_CopyFilesToDestination->DefaultExt = ProjectFileType.Ending.mid(1);
    OpenDialog_CopyFilesToDestination->Filter = ProjectFileType.Descr + QStringLiteral("|*") + ProjectFileType.Ending;

    copyProjectLog(QStringLiteral("Initializing [Export: Copy project] dialog, reading file infos..."));
    Panel_TotalBytes->setText(QStringLiteral("Build filelist..."));
    // Paths are case-sensitive here: only equal names are one file.
    QStringList names;
    if (!FProjectFile.isEmpty()) names << FProjectFile;
    TCommandListmanager* manager = project ? project->CommandListManager() : nullptr;
    // The chain of commands is walked only between Enter and Leave. If entering fails, the list
    // holds no more than the project file.
    if (manager && manager->Enter_CS_CommandListManager(false, std::numeric_limits<uint32_t>::max())) {
        for (TCustomCommand* c = manager->BaseUniqueCommand(); c; c = c->NextUniqueCommandPtr())
            c->UsedFileNamesToStringList(names);
        manager->Leave_CS_CommandListManager(false);
    }
    // Empty names are no files, and a file used by several commands must be listed and counted
    // once.
    names.removeAll(QString());
    names.removeDuplicates();
    std::sort(names.begin(), names.end());

    copyProjectLog(QStringLiteral("Initializing [Export: Copy project] dialog, analyzing file infos..."));
    // Blocks the model's signals while the rows are replaced, so that the view does not react to
    // each one. In return the view has to be reset and Recount called by hand below.
    const QSignalBlocker block(FModel);
    FModel->removeRows(0, FModel->rowCount());
    BytesTotal = 0;
    for (int i = 0; i < names.size(); ++i) {
        const QFileInfo info(names[i]);
        auto* name = new QStandardItem(info.fileName());
        name->setCheckable(true);
        name->setCheckState(Qt::Checked);
        name->setEditable(false);
        // The full path is the identity of the row; the visible text is only the file name, which
        // may occur in several folders.
        name->setData(names[i], Qt::UserRole);
        name->setToolTip(names[i]);
        auto* size = new QStandardItem;
        if (info.isFile()) {
            name->setData(qlonglong(info.size()), cCopyProjectSizeRole);
            size->setText(copyProjectKB(info.size()) + QStringLiteral(" KB"));
            BytesTotal += info.size();
        } else {
            // A missing file stays in the list and ticked, with no bytes. CopyFiles then names it
            // in its report instead of leaving it out silently.
            name->setData(qlonglong(0), cCopyProjectSizeRole);
            size->setText(QStringLiteral("not found!"));
        }
        QList<QStandardItem*> cells{name, size, new QStandardItem(info.path()), new QStandardItem, new QStandardItem};
        for (QStandardItem* cell : cells) cell->setEditable(false);
        FModel->appendRow(cells);
        Panel_TotalBytes->setText(QStringLiteral("Scan: ") + QString::number(i) + QLatin1Char('/') +
                                  QString::number(names.size()) + QStringLiteral(" = ") + copyProjectKB(BytesTotal) +
                                  QStringLiteral(" KB"));
    }
    // The view was told nothing of the new rows while the signals were blocked, so it reads the
    // model afresh.
    TVirtualStringTree_FilesToCopy->reset();
    Panel_TotalBytes->setText(QStringLiteral("Total: ") + QString::number(names.size()) + QStringLiteral(" = ") +
                              copyProjectKB(BytesTotal) + QStringLiteral(" KB"));
    copyProjectLog(QStringLiteral("Initializing [Export: Copy project] dialog, analyzing file infos [") +
                   Panel_TotalBytes->text() + QStringLiteral("], READY..."));
    Recount();
}

// Returns the paths of all rows, ticked or not, in the order in which the model is sorted at the
// moment.
QStringList TForm_Export_CopyProject::ListedFiles() const {
    QStringList out;
    for (int r = 0; r < FModel->rowCount(); ++r) out << FModel->item(r, 0)->data(Qt::UserRole).toString();
    return out;
}

// The path must match exactly, and an unknown one changes nothing. A changed tick reaches Recount
// through the model's itemChanged signal.
void TForm_Export_CopyProject::SetFileChecked(const QString& Name, bool Checked) {
    for (int r = 0; r < FModel->rowCount(); ++r)
        if (FModel->item(r, 0)->data(Qt::UserRole).toString() == Name)
            FModel->item(r, 0)->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
}

void TForm_Export_CopyProject::SetAllChecked(bool Checked) {
    {
        // Without the block, each changed tick would start a Recount over all rows. The view
        // misses the changes as well, hence the repaint and the single Recount below.
        const QSignalBlocker block(FModel);
        for (int r = 0; r < FModel->rowCount(); ++r)
            FModel->item(r, 0)->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
    }
    TVirtualStringTree_FilesToCopy->viewport()->update();
    Recount();
}

// Adds up the sizes stored by Initialize and does not look at the disk. Two ticked files of 2048
// and 4096 bytes give 6144, shown as "2 = 6 KB". CopyFiles uses the sum as the end of its progress
// bar.
void TForm_Export_CopyProject::Recount() {
    int count = 0;
    BytesToCopy = 0;
    for (int r = 0; r < FModel->rowCount(); ++r) {
        const QStandardItem* item = FModel->item(r, 0);
        if (item->checkState() != Qt::Checked) continue;
        ++count;
        BytesToCopy += item->data(cCopyProjectSizeRole).toLongLong();
    }
    Panel_BytesToCopy->setText(QStringLiteral("To copy: ") + QString::number(count) + QStringLiteral(" = ") +
                               copyProjectKB(BytesToCopy) + QStringLiteral(" KB"));
}

// Repairs the destination text with the user's consent and creates its folder. It reports no
// result, so a caller has to check for itself that the folder exists.
void TForm_Export_CopyProject::Edit_DestinationExit() {
    QString name = QDir::fromNativeSeparators(Edit_Destination->text().trimmed());
    if (name.isEmpty()) return;
    QFileInfo info(name);
    if (name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'))) {
        const QString folder = QDir(info.path()).exists() ? info.path() : Path_Export;
        name = copyProjectDefaultName(folder, FProjectFile);
        Edit_Destination->setText(name);
        // The old info still describes the pattern, and the folder check below reads from it.
        info = QFileInfo(name);
    }
    const QString folder = info.path();
    if (!QDir(folder).exists()) {
        if (copyProjectBox(QStringLiteral("Directory [") + folder + QStringLiteral("] doesn´t exist. Create it?"),
                           QStringLiteral("Create new directory?"), MB_YESNO | MB_ICONQUESTION, mrNo) != mrYes)
            return;
        // Creates missing parent folders too. After a failure the text stays as it is, and
        // CopyFiles stops because the folder is still missing.
        if (!QDir().mkpath(folder)) return;
    }
    if (!IsProjectFile(name, true)) {
        if (copyProjectBox(QStringLiteral("Change to default project file-ending?"),
                           QStringLiteral("Destination has no compatible file-ending"), MB_YESNO | MB_ICONQUESTION,
                           mrNo) == mrYes) {
            // Replaces the last suffix only: "show.v2.txt" becomes "show.v2" plus the project
            // ending. If the user declines, the name is kept as typed.
            name = info.path() + QLatin1Char('/') + info.completeBaseName() + ProjectFileType.Ending;
            Edit_Destination->setText(name);
        }
    }
}

void TForm_Export_CopyProject::Button_Destination_BrowseClick() {
    OpenDialog_CopyFilesToDestination->FileName = Edit_Destination->text();
    if (!OpenDialog_CopyFilesToDestination->Execute(this)) return;
    Edit_Destination->setText(OpenDialog_CopyFilesToDestination->FileName);
    // Setting the text from code does not emit editingFinished, so the check has to be called
    // here.
    Edit_DestinationExit();
}

// False means an error or ESC. On ESC, Canceled is set and Error is left untouched, so the caller
// must look at Canceled first.
bool TForm_Export_CopyProject::CopyOneFile(const QString& Source, const QString& Target, QString& Error) {
    QFile in(Source);
    if (!in.open(QIODevice::ReadOnly)) {
        Error = in.errorString();
        return false;
    }
    // The target is replaced only once the whole copy is written.
    QSaveFile out(Target);
    if (!out.open(QIODevice::WriteOnly)) {
        Error = out.errorString();
        return false;
    }
    QByteArray chunk;
    int64_t done = 0;
    // A file of 2.5 MB takes three passes. An empty file takes none, and the commit below still
    // creates it.
    while (!in.atEnd()) {
        chunk = in.read(cCopyProjectChunk);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            Error = in.errorString();
            out.cancelWriting();
            return false;
        }
        // A short write or -1 counts as failure. Cancelling drops the temporary data, so an
        // existing target keeps its old content.
        if (out.write(chunk) != chunk.size()) {
            Error = out.errorString();
            out.cancelWriting();
            return false;
        }
        done += chunk.size();
        // BytesCopied covers the files already finished and done the current one. CopyFiles adds
        // the whole size only after success, so a failed file does not stay in the total.
        if (GlobalProgressDialog) GlobalProgressDialog->SetProgress(BytesCopied + done);
        // Keys reach the key state only through the event queue.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (ComponentGetAsyncKeyState(VK_ESCAPE) != 0) {
            Canceled = true;
            out.cancelWriting();
            return false;
        }
    }
    // Puts the written data in the target's place; errors that appear only at this point also
    // count as a failed copy.
    if (!out.commit()) {
        Error = out.errorString();
        return false;
    }
    QFile target(Target);
    // The source's time is set after the commit, on the final file, because a later run without
    // overwriting recognises an unchanged copy by size and time. If the file can't be opened, the
    // copy still counts as done.
    if (target.open(QIODevice::ReadWrite))
        target.setFileTime(QFileInfo(Source).lastModified(), QFileDevice::FileModificationTime);
    return true;
}

// Checks the destination, asks before replacing a project, then goes through the rows in order.
// Files that did not arrive are collected in skipped for the closing message. It returns false if
// the run does not start or a target folder can't be created.
bool TForm_Export_CopyProject::CopyFiles() {
    if (Edit_Destination->text().trimmed().isEmpty()) {
        copyProjectLog(QStringLiteral("Copy project failed: Destination path and filename empty"));
        return false;
    }
    // May change the text of the field, so the destination is read only after this call.
    Edit_DestinationExit();
    const QString destination = QDir::fromNativeSeparators(Edit_Destination->text().trimmed());
    const QString folder = QDir::cleanPath(QFileInfo(destination).absolutePath());
    // The folder is still missing if the user declined to create it or creating it failed.
    if (!QDir(folder).exists()) {
        copyProjectLog(QStringLiteral("Copy project canceled: User didn´t allow to create directory: ") + folder);
        return false;
    }
    // Stored before the next question, so the choices are remembered even if the user stops there.
    GlobalIni_WriteString(cCopyProjectSection, QStringLiteral("Destination"), destination);
    GlobalIni_WriteBool(cCopyProjectSection, QStringLiteral("OverwriteAll"), CheckBox_OverwriteAll->isChecked());
    GlobalIni_WriteBool(cCopyProjectSection, QStringLiteral("IgnoreErrors"), CheckBox_IgnoreErrors->isChecked());
    // Asked even when overwriting without questions is ticked, because that option is looked at
    // only in the loop below.
    if (QFileInfo::exists(destination) &&
        copyProjectBox(QStringLiteral("Destination project already exists"), QStringLiteral("Overwrite and proceed?"),
                       MB_OKCANCEL | MB_ICONQUESTION, mrCancel) != mrOk) {
        copyProjectLog(QStringLiteral("Copy project canceled: Destination project already exists!"));
        return false;
    }

    // The form is used again for later runs, so the state of the last one must be cleared.
    BytesCopied = 0;
    Canceled = false;
    FCopying = true;
    Button_OK->setEnabled(false);
    Button_CANCEL->setEnabled(false);
    bool progressShown = false;
    // Runs on every return from here on, including the early one for a folder that can't be
    // created; otherwise the buttons would stay disabled and the dialog could not be closed.
    const auto restore = qScopeGuard([&] {
        if (progressShown && GlobalProgressDialog) GlobalProgressDialog->Hide(false);
        FCopying = false;
        Button_OK->setEnabled(true);
        Button_CANCEL->setEnabled(true);
    });
    const QString shownFolder = QDir::toNativeSeparators(folder + QLatin1Char('/'));
    if (GlobalProgressDialog) {
        GlobalProgressDialog->SetTitel(QStringLiteral("Copying to: ") + shownFolder);
        GlobalProgressDialog->SetText1(QString());
        GlobalProgressDialog->SetText2(QString());
        // At least 1, so that the progress range is not empty when nothing is ticked or the ticked
        // files have no bytes.
        GlobalProgressDialog->SetMaxProgress(std::max<int64_t>(1, BytesToCopy));
        GlobalProgressDialog->SetProgress(0);
        GlobalProgressDialog->Show();
        progressShown = true;
    }
    // A key pressed before the run does not cancel it.
    ComponentGetAsyncKeyState(VK_ESCAPE);

    QStringList skipped;
    QStringList volumes;
    // The mount points are read once for the whole run and handed to each target calculation.
    for (const TPlatformVolume& volume : PlatformMountedVolumes()) volumes << volume.Root;
    const int count = FModel->rowCount();
    for (int r = 0; r < count && !Canceled; ++r) {
        const QStandardItem* item = FModel->item(r, 0);
        if (item->checkState() != Qt::Checked) continue;
        const QString source = item->data(Qt::UserRole).toString();
        // Counts rows of the list, not ticked files: with only the third of ten rows ticked, the
        // text is "3 of 10".
        const QString n = QString::number(r + 1) + QStringLiteral(" of ") + QString::number(count);
        // Looked up again, since the file may have gone after the list was built.
        if (!QFileInfo(source).isFile()) {
            copyProjectLog(QStringLiteral("Source-file not found -> Ignoring file [") + n + QStringLiteral("]: ") +
                           source);
            skipped << source + QStringLiteral(" (not found)");
            continue;
        }
        // Only the active project takes the destination name: another
        // project file a command names would overwrite it there.
        const bool isProject = source == FProjectFile;
        const QString target = CopyProjectTargetFile(source, folder, destination, isProject, volumes);
        if (target.isEmpty()) {
            copyProjectLog(QStringLiteral("Skipped (outside the destination folder): ") + source);
            skipped << source + QStringLiteral(" (outside the destination folder)");
            continue;
        }
        const QString targetFolder = QFileInfo(target).path();
        if (!QDir(targetFolder).exists()) {
            copyProjectLog(QStringLiteral("Creating directory: ") + targetFolder);
            if (!QDir().mkpath(targetFolder)) {
                copyProjectLog(QStringLiteral("Copy project failed: Could not create directory: ") + targetFolder);
                copyProjectBox(QStringLiteral("Could not create directory\r\n") + targetFolder,
                               QStringLiteral("Copy project FAILED"), MB_OK, mrOk);
                // A folder that can't be created ends the whole run, even if errors are to be
                // ignored; the guard above restores the form.
                return false;
            }
        }
        copyProjectLog(QStringLiteral("Copying file [") + n + QStringLiteral("]: ") + target);
        // The size from the scan and not the present one, so that the progress adds up to the
        // maximum, which comes from the same numbers.
        const int64_t size = item->data(cCopyProjectSizeRole).toLongLong();
        if (GlobalProgressDialog) {
            GlobalProgressDialog->SetTitel(QStringLiteral("(") + QString::number(r + 1) + QStringLiteral(" / ") +
                                           QString::number(count) + QStringLiteral(") Copying to: ") + shownFolder);
            GlobalProgressDialog->SetText1(QStringLiteral("Source: ") + QFileInfo(source).fileName());
            GlobalProgressDialog->SetText2(QStringLiteral("Dest.:") + target);
        }
        // Canonical paths follow symbolic links, so a file reached by two names is noticed. A
        // target that does not exist yet has an empty canonical path and can't match the existing
        // source.
        if (QFileInfo(source).canonicalFilePath() == QFileInfo(target).canonicalFilePath()) {
            // Already in its place below the destination.
            BytesCopied += size;
            continue;
        }
        if (!CheckBox_OverwriteAll->isChecked() && QFileInfo::exists(target)) {
            const QFileInfo s(source), t(target);
            // The same size and time: the same file, kept without a question.
            if (s.size() == t.size() && s.lastModified() == t.lastModified()) {
                // A file that is kept counts as copied, which lets the progress still reach its
                // end.
                BytesCopied += size;
                continue;
            }
            TFileInformation sourceInfo, targetInfo;
            QString sourceText, targetText;
            GetFileInfoWithText(source, sourceInfo, sourceText);
            GetFileInfoWithText(target, targetInfo, targetText);
            if (copyProjectBox(QStringLiteral("Overwrite\r\n\r\n") + target + QStringLiteral("\r\n") + targetText +
                                   QStringLiteral("\r\n\r\nwith\r\n\r\n") + source + QStringLiteral("\r\n") +
                                   sourceText + QStringLiteral("\r\n\r\n? (YES overwrites existing file, NO keeps it)"),
                               QStringLiteral("File already exists"), MB_YESNO | MB_ICONQUESTION, mrNo) != mrYes) {
                copyProjectLog(QStringLiteral("Did NOT overwrite: ") + target);
                // A declined file goes into the closing report, unlike one that was already the
                // same.
                skipped << source + QStringLiteral(" (not overwritten)");
                continue;
            }
        }
        QString error;
        if (!CopyOneFile(source, target, error)) {
            // Tested first: after ESC there is no error to report, and the file does not belong in
            // the list of failures.
            if (Canceled) break;
            copyProjectLog(QStringLiteral("Copy ERROR (Destination write-protected) at: ") + target +
                           QStringLiteral(" (") + error + QLatin1Char(')'));
            skipped << source + QStringLiteral(" (could not be written to ") + target + QLatin1Char(')');
            // Ignoring errors only leaves out the question; the file is already noted in skipped
            // and will be reported.
            if (CheckBox_IgnoreErrors->isChecked()) continue;
            if (copyProjectBox(
                    QStringLiteral("Destination may be write-protected:\r\n\r\n") + target + QStringLiteral("\r\n") +
                        error + QStringLiteral("\r\n\r\nYES = continue, NO = cancel copy"),
                    QStringLiteral("Unable to copy file, continue?"), MB_YESNO | MB_ICONQUESTION, mrNo) != mrYes) {
                // Uses the same flag as ESC, so both ways of stopping end in the same closing
                // message.
                Canceled = true;
                copyProjectLog(QStringLiteral("Copy project CANCELED at: ") + source);
                break;
            }
            continue;
        }
        // Settles the progress on the scanned size, even if the file has grown or shrunk since the
        // scan.
        BytesCopied += size;
        if (GlobalProgressDialog) GlobalProgressDialog->SetProgress(BytesCopied);
    }
    if (progressShown && GlobalProgressDialog) {
        GlobalProgressDialog->Hide(false);
        // Cleared so that the guard does not hide the progress dialog a second time on return.
        progressShown = false;
    }
    // A cancel takes precedence over the list of skipped files. Files copied before it remain in
    // the destination.
    if (Canceled) {
        copyProjectLog(QStringLiteral("Copy project failed: CANCELED"));
        copyProjectBox(QStringLiteral("There was an error copying files!"), QStringLiteral("Canceled copying files"),
                       MB_OK | MB_ICONASTERISK, mrOk);
    } else if (!skipped.isEmpty()) {
        // Success is only reported when every ticked file arrived.
        copyProjectLog(QStringLiteral("Copy project finished: ") + QString::number(skipped.size()) +
                       QStringLiteral(" file(s) skipped or failed: ") + skipped.join(QStringLiteral("; ")));
        copyProjectBox(QStringLiteral("These files were NOT copied:\r\n\r\n") + skipped.join(QStringLiteral("\r\n")),
                       QStringLiteral("Copying files"), MB_OK | MB_ICONASTERISK, mrOk);
    } else {
        copyProjectLog(QStringLiteral("Copy project finished: OK"));
        copyProjectBox(QStringLiteral("Files were copied succesfully!"), QStringLiteral("Copying files"),
                       MB_OK | MB_ICONASTERISK, mrOk);
    }
    return true;
}

void TForm_Export_CopyProject::closeEvent(QCloseEvent* Event) {
    // The run finishes first; ESC ends it.
    if (FCopying) {
        Event->ignore();
        return;
    }
    QDialog::closeEvent(Event);
}

// Keys are swallowed during a run because QDialog would take ESC as a wish to close. CopyOneFile
// reads ESC from the key state instead.
void TForm_Export_CopyProject::keyPressEvent(QKeyEvent* Event) {
    if (FCopying) {
        Event->accept();
        return;
    }
    QDialog::keyPressEvent(Event);
}

// Works without a Control too: the question about unsaved changes is then left out and the dialog
// opens with an empty list.
bool TExport_CopyProjectDialog::Execute(TMehrSpurControl* Control) {
    // The copy is made of the project file: changes not saved yet would be
    // missing from it, so the user chooses first.
    if (TMehrSpurProjekt* project = Control ? Control->MehrSpurProjektPtr() : nullptr;
        project && project->FileDirty()) {
        const int answer = copyProjectBox(
            QStringLiteral("The project has changes that are not saved yet.\r\n\r\nSave it now, so that the copy "
                           "holds them?\r\n(YES saves and copies, NO copies the project as last saved)"),
            QStringLiteral("Copy project: save changes first?"), MB_YESNOCANCEL | MB_ICONQUESTION, mrYes);
        if (answer == mrCancel) return false;
        // If saving fails, the dialog does not open, since the copy would lack the changes the
        // user asked for.
        if (answer == mrYes && !project->SaveProjekt(Control)) {
            copyProjectLog(QStringLiteral("Copy project canceled: the project could not be saved: ") +
                           project->ProjektDateiName());
            return false;
        }
        if (answer == mrNo)
            copyProjectLog(QStringLiteral("Copy project: the changes not saved are not copied: ") +
                           project->ProjektDateiName());
    }
    // Created on the first call and used again afterwards, so the window of the first Control
    // stays its parent.
    if (!Form_Export_CopyProject)
        Form_Export_CopyProject = new TForm_Export_CopyProject(Control ? Control->window() : nullptr);
    TForm_Export_CopyProject* form = Form_Export_CopyProject;
    // Calling this while the dialog is visible hides it and starts nothing new.
    if (form->isVisible()) {
        form->hide();
        return false;
    }
    // The list is built once the dialog shows.
    QMetaObject::invokeMethod(
        form,
        [form, Control = QPointer<TMehrSpurControl>(Control)] {
            // By the time this runs, the dialog may have been hidden, and then the files are not
            // scanned. The QPointer becomes null if the control is destroyed in between, which
            // Initialize accepts.
            if (form->isVisible()) form->Initialize(Control);
        },
        Qt::QueuedConnection);
    // The event loop started here delivers the call queued above, so that call has to be posted
    // first.
    const int result = form->exec();
    if (form) form->hide();
    return result == QDialog::Accepted;
}
