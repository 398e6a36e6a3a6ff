// "Copy project..." as the program runs it: a project whose wave track uses
// files in nested folders, opened in the main window, copied from the menu
// "Export > Copy project..." into a new folder; and the rule that places a
// copy below the destination folder.

#include "app/App_Export.h"
#include "audio/WaveMixer.h"
#include "audio/WaveReference_Command.h"
#include "audio/Wave_Commands.h"
#include "audio/forms/Wave_SpurControl.h"
#include "export/CopyProject_DLG.h"
#include "foundation/Global_IniFile.h"
#include "foundation/forms/Progress_Dlg.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "project/CommandClassRegistry.h"
#include "project/CommandList_Manager.h"
#include "project/Datei_SectionItem.h"
#include "project/OpenProjects.h"
#include "services/ExportServices.h"
#include "services/WindowLayerServices.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline_forms/TimelineFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

#include "audio/DiskPlaybackRig.h"
#include "audio/WaveMixerTestSupport.h"
#include "audio_forms/WaveTrackProgramSetup.h"
#include "export/ExportMenuTestSupport.h"

namespace {

constexpr int64_t cCopySec = 10000000;

// A file of Size bytes whose content depends on Seed.
bool writeCopySample(const QString& File, qint64 Size, char Seed) {
    QDir().mkpath(QFileInfo(File).path());
    QFile f(File);
    if (!f.open(QIODevice::WriteOnly)) return false;
    QByteArray block(64 * 1024, Seed);
    for (int i = 0; i < block.size(); i += 97) block[i] = char(Seed + i);
    for (qint64 done = 0; done < Size; done += block.size())
        if (f.write(block.constData(), std::min<qint64>(block.size(), Size - done)) < 0) return false;
    return true;
}

QByteArray readCopyFile(const QString& File) {
    QFile f(File);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class CopyProject : public ::testing::Test {
protected:
    void SetUp() override {
        tltest::SetUpTimelineEnvironment();
        ASSERT_TRUE(wavemixertest::StartWaveTrackProgram<CopyProject>(Rig));
        if (!GlobalProgressDialog) {
            Progress_Dlg_UnitInitialization();
            OwnProgress = true;
        }
        TWindowLayerServices boxes;
        boxes.MessageBox = [this](const QString& Text, const QString& Caption, int, int) {
            Boxes << Caption + ": " + Text;
            if (Caption == "Overwrite and proceed?") return int(mrOk);
            return Caption == "Unable to copy file, continue?" ? int(mrNo) : int(mrYes);
        };
        SetWindowLayerServices(boxes);
        Window = std::make_unique<TFormMehrspurEditor>();
        InstallExportServices();
        OpenProject();
    }

    void TearDown() override {
        Window.reset();
        SetExportServices({});
        SetWindowLayerServices({});
        if (OwnProgress) Progress_Dlg_UnitFinalization();
        FreeGlobalMehrspurProjektDateiManager();
        Rig.Stop();
    }

    // A project of one wave track using two media files in nested folders
    // (one used twice) and one that does not exist.
    void OpenProject() {
        Media = {Dir.filePath("media/a.wav"), Dir.filePath("media/sub/deeper/b.wav")};
        ASSERT_TRUE(writeCopySample(Media[0], 200 * 1024, 'a'));
        ASSERT_TRUE(writeCopySample(Media[1], 3 * 1024 * 1024 + 17, 'b'));
        Missing = Dir.filePath("media/gone.wav");
        ProjectFile = Dir.filePath(QStringLiteral("show.ZEL_Project_mirevo_zuzezuvo"));
        ASSERT_TRUE(wavemixertest::WriteWaveTrackProject(ProjectFile));
        ASSERT_NE(Window->Sheet_Open(ProjectFile, true), nullptr);
        Control = Window->ActiveMehrSpurControl();
        ASSERT_TRUE(Control);
        TCommandListmanager* lists = Control->MehrSpurProjektPtr()->CommandListManager();
        {
            wavemixertest::TExclusivePlaybackAccess access;
            wavemixertest::NewPlacedWaveReference(lists, 0, Media[0], 0, cCopySec);
            wavemixertest::NewPlacedWaveReference(lists, 0, Media[1], 2 * cCopySec, cCopySec);
            wavemixertest::NewPlacedWaveReference(lists, 0, Media[0], 4 * cCopySec, cCopySec);
            wavemixertest::NewPlacedWaveReference(lists, 0, Missing, 6 * cCopySec, cCopySec);
            lists->UpdateLists(true, true);
        }
        Window->UpdateApplicationActionStates();
    }

    QAction* CopyAction() { return exporttest::ExportMenuAction(Window.get(), QStringLiteral("Copy project...")); }

    static TForm_Export_CopyProject* OpenForm() { return exporttest::OpenExportForm<TForm_Export_CopyProject>(); }

    // Opens the dialog from the menu; once its list is built, Work runs,
    // then the dialog is left with "EXIT".
    void WithDialog(const std::function<void(TForm_Export_CopyProject&)>& Work) {
        QAction* action = CopyAction();
        ASSERT_TRUE(action && action->isEnabled());
        bool seen = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            TForm_Export_CopyProject* form = OpenForm();
            if (!form || seen || form->ListedFiles().isEmpty()) return;
            seen = true;
            poll.stop();
            form->activateWindow();
            Work(*form);
            form->Button_CANCEL->click();
        });
        poll.start();
        action->trigger();
        poll.stop();
        EXPECT_TRUE(seen);
    }

    // Where a source lands below Folder: its folder without the root.
    static QString Below(const QString& Folder, const QString& Source) {
        return QDir::cleanPath(Folder + QLatin1Char('/') + Source.mid(1));
    }

    zeltest::ScopedDataRoot DataRoot;
    wavemixertest::TDiskPlaybackRig Rig;
    QTemporaryDir& Dir = Rig.Dir;
    std::unique_ptr<TFormMehrspurEditor> Window;
    TMehrSpurControl* Control = nullptr;
    QStringList Media;
    QString Missing;
    QString ProjectFile;
    QStringList Boxes;
    bool OwnProgress = false;
};

}  // namespace

// From the menu: the list holds the project and each used file once, the
// copy creates the destination folder (asked), keeps the nested folders, copies
// the project under the new name unchanged, and names the missing file
// instead of reporting success. A second run with the missing file unticked
// reports success; the settings are written.
TEST_F(CopyProject, CopiesTheProjectWithItsNestedMediaFromTheMenu) {
    zeltest::LogCapture log;
    const QString out = Dir.filePath("out/new show");
    const QString destination = out + "/Show.ZEL_Project_mirevo_zuzezuvo";
    WithDialog([&](TForm_Export_CopyProject& Form) {
        QStringList expected{ProjectFile, Media[0], Media[1], Missing};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Form.ListedFiles(), expected);
        EXPECT_EQ(Form.Button_OK->text(), "Copy files...");
        EXPECT_EQ(Form.Button_CANCEL->text(), "EXIT");
        EXPECT_TRUE(Form.Panel_TotalBytes->text().startsWith("Total: 4 = "))
            << Form.Panel_TotalBytes->text().toStdString();
        EXPECT_TRUE(Form.Panel_BytesToCopy->text().startsWith("To copy: 4 = "));
        Form.Button_Unselect_all->click();
        EXPECT_EQ(Form.Panel_BytesToCopy->text(), "To copy: 0 = 0 KB");
        Form.Button_Source_SelectAll->click();
        EXPECT_EQ(Form.BytesToCopy,
                  QFileInfo(ProjectFile).size() + QFileInfo(Media[0]).size() + QFileInfo(Media[1]).size());

        // The window as a person sees it.
        const QImage shot = Form.grab().toImage();
        EXPECT_TRUE(shot.save(zeltest::screenshotPath("CopyProject_Dialog")));
        const QTreeView* tree = Form.TVirtualStringTree_FilesToCopy;
        const QRect firstRow = tree->visualRect(tree->model()->index(0, 0));
        ASSERT_TRUE(firstRow.isValid());
        const QPoint rowAt = tree->viewport()->mapTo(&Form, firstRow.center());
        const QPoint emptyAt =
            tree->viewport()->mapTo(&Form, QPoint(tree->viewport()->width() - 5, tree->viewport()->height() - 5));
        // The rows carry text; the empty space below them does not.
        bool rowInk = false;
        for (int x = rowAt.x() - firstRow.width() / 2; x < rowAt.x() + firstRow.width() / 2 && !rowInk; ++x)
            rowInk = shot.pixelColor(x, rowAt.y()) != shot.pixelColor(emptyAt);
        EXPECT_TRUE(rowInk);

        Form.Edit_Destination->setText(destination);
        Form.CheckBox_OverwriteAll->setChecked(true);
        Form.CheckBox_IgnoreErrors->setChecked(true);
        Form.Button_OK->click();
        EXPECT_TRUE(Form.isVisible()) << "the dialog stays open";
        EXPECT_TRUE(Boxes.contains("Create new directory?: Directory [" + out + "] doesn´t exist. Create it?"))
            << Boxes.join('\n').toStdString();
        EXPECT_FALSE(Boxes.contains("Copying files: Files were copied succesfully!"));
        EXPECT_TRUE(Boxes.last().startsWith("Copying files: These files were NOT copied:"));
        EXPECT_TRUE(Boxes.last().contains(Missing + " (not found)")) << Boxes.last().toStdString();

        Boxes.clear();
        Form.SetFileChecked(Missing, false);
        Form.Button_OK->click();
        // The destination project is there now: asked before it is replaced.
        EXPECT_EQ(Boxes, QStringList({"Overwrite and proceed?: Destination project already exists",
                                      "Copying files: Files were copied succesfully!"}));
    });
    EXPECT_EQ(readCopyFile(destination), readCopyFile(ProjectFile));
    for (const QString& m : Media) {
        SCOPED_TRACE(m.toStdString());
        EXPECT_EQ(readCopyFile(Below(out, m)), readCopyFile(m));
        EXPECT_EQ(QFileInfo(Below(out, m)).lastModified(), QFileInfo(m).lastModified());
    }
    EXPECT_FALSE(QFileInfo::exists(Below(out, Missing)));
    EXPECT_EQ(GlobalIni_ReadString("Export_CopyProject", "Destination", ""), destination);
    EXPECT_TRUE(log.Texts().contains("Copy project finished: OK")) << log.Texts().join('\n').toStdString();
}

// A ticked file that cannot be written (its target is a folder) is named in
// the closing box; with "Ignore errors" off the question comes, and No
// cancels the run.
TEST_F(CopyProject, AFailedFileIsNamedAndNoToTheQuestionCancels) {
    const QString out = Dir.filePath("out");
    ASSERT_TRUE(QDir().mkpath(Below(out, Media[0])));
    WithDialog([&](TForm_Export_CopyProject& Form) {
        Form.SetFileChecked(Missing, false);
        Form.Edit_Destination->setText(out + "/Show.ZEL_Project_mirevo_zuzezuvo");
        Form.CheckBox_OverwriteAll->setChecked(true);
        Form.CheckBox_IgnoreErrors->setChecked(true);
        Form.Button_OK->click();
        ASSERT_FALSE(Boxes.isEmpty());
        EXPECT_TRUE(Boxes.last().startsWith("Copying files: These files were NOT copied:"));
        EXPECT_TRUE(Boxes.last().contains(Media[0] + " (could not be written to " + Below(out, Media[0]) + ")"))
            << Boxes.last().toStdString();
        EXPECT_EQ(readCopyFile(Below(out, Media[1])), readCopyFile(Media[1]));

        Boxes.clear();
        Form.CheckBox_IgnoreErrors->setChecked(false);
        Form.Button_OK->click();
        ASSERT_GE(Boxes.size(), 2);
        EXPECT_TRUE(
            Boxes[Boxes.size() - 2].startsWith("Unable to copy file, continue?: Destination may be write-protected:"));
        EXPECT_EQ(Boxes.last(), "Canceled copying files: There was an error copying files!");
    });
}

// ESC during a long copy ends the run as cancelled; the file under way
// leaves nothing behind and the progress window is gone.
TEST_F(CopyProject, EscEndsTheRunWithoutAHalfWrittenFile) {
    const QString big = Dir.filePath("media/big.wav");
    ASSERT_TRUE(writeCopySample(big, 96 * 1024 * 1024, 'c'));
    {
        wavemixertest::TExclusivePlaybackAccess access;
        TCommandListmanager* lists = Control->MehrSpurProjektPtr()->CommandListManager();
        wavemixertest::NewPlacedWaveReference(lists, 0, big, 8 * cCopySec, cCopySec);
        lists->UpdateLists(true, true);
    }
    const QString out = Dir.filePath("esc");
    QTimer esc;
    esc.setInterval(0);
    QObject::connect(&esc, &QTimer::timeout, [&] {
        QWidget* front = QApplication::activeWindow();
        if (!front || !GlobalProgressDialog || GlobalProgressDialog->Progress() <= 0) return;
        esc.stop();
        QTest::keyClick(front, Qt::Key_Escape);
    });
    WithDialog([&](TForm_Export_CopyProject& Form) {
        for (const QString& f : Form.ListedFiles()) Form.SetFileChecked(f, f == big);
        Form.Edit_Destination->setText(out + "/Show.ZEL_Project_mirevo_zuzezuvo");
        QDir().mkpath(out);
        esc.start();
        Form.Button_OK->click();
        esc.stop();
        EXPECT_TRUE(Form.Canceled);
        EXPECT_EQ(Boxes.last(), "Canceled copying files: There was an error copying files!");
        EXPECT_FALSE(Form.Copying());
        EXPECT_TRUE(Form.Button_OK->isEnabled());
    });
    EXPECT_FALSE(QFileInfo::exists(Below(out, big)));
    EXPECT_TRUE(QDir(QFileInfo(Below(out, big)).path()).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(GlobalProgressDialog && GlobalProgressDialog->Showing());
}

// A command naming another project file: that file keeps its folder below
// the destination, and the copy of the active project is not replaced by it.
TEST_F(CopyProject, AnotherProjectFileDoesNotTakeTheDestinationName) {
    const QString other = Dir.filePath("zz/other.ZEL_Project_mirevo_zuzezuvo");
    ASSERT_TRUE(writeCopySample(other, 1000, 'o'));
    {
        wavemixertest::TExclusivePlaybackAccess access;
        TCommandListmanager* lists = Control->MehrSpurProjektPtr()->CommandListManager();
        wavemixertest::NewPlacedWaveReference(lists, 0, other, 8 * cCopySec, cCopySec);
        lists->UpdateLists(true, true);
    }
    const QString out = Dir.filePath("other");
    const QString destination = out + "/Show.ZEL_Project_mirevo_zuzezuvo";
    ASSERT_TRUE(QDir().mkpath(out));
    WithDialog([&](TForm_Export_CopyProject& Form) {
        ASSERT_TRUE(Form.ListedFiles().contains(other));
        Form.SetFileChecked(Missing, false);
        Form.Edit_Destination->setText(destination);
        Form.Button_OK->click();
        EXPECT_EQ(Boxes.last(), "Copying files: Files were copied succesfully!");
    });
    EXPECT_EQ(readCopyFile(destination), readCopyFile(ProjectFile));
    EXPECT_EQ(readCopyFile(Below(out, other)), readCopyFile(other));
}

// Where a copy lands: below the destination folder in every case, or
// nowhere.
// The copy is of the project the user sees: with changes not saved, the
// dialog asks first; Yes saves and the copy holds the commands, No copies the
// file as last saved, Cancel opens no dialog.
TEST_F(CopyProject, ChangesNotSavedAreSavedFirstWhenTheUserSaysYes) {
    TMehrSpurProjekt* project = Control->MehrSpurProjektPtr();
    const QByteArray saved = readCopyFile(ProjectFile);
    ASSERT_FALSE(saved.isEmpty());
    struct TCase {
        int Answer;
        bool DialogOpens;
        bool FileHoldsTheChanges;
    };
    for (const TCase& c : {TCase{mrCancel, false, false}, TCase{mrNo, true, false}, TCase{mrYes, true, true}}) {
        SCOPED_TRACE(c.Answer);
        project->SetFileDirty(true);
        TWindowLayerServices boxes = WindowLayerServices();
        boxes.MessageBox = [this, &c](const QString& Text, const QString& Caption, int, int) {
            Boxes << Caption + ": " + Text;
            return Caption == "Copy project: save changes first?" ? c.Answer : int(mrYes);
        };
        SetWindowLayerServices(boxes);
        Boxes.clear();
        bool opened = false;
        if (c.DialogOpens) {
            WithDialog([&](TForm_Export_CopyProject&) { opened = true; });
        } else {
            CopyAction()->trigger();
            opened = OpenForm() && OpenForm()->isVisible();
        }
        ASSERT_FALSE(Boxes.isEmpty());
        EXPECT_TRUE(Boxes.first().startsWith("Copy project: save changes first?: ")) << Boxes.first().toStdString();
        EXPECT_EQ(opened, c.DialogOpens);
        EXPECT_EQ(project->FileDirty(), !c.FileHoldsTheChanges);
        // The project file is UTF-16: it names the media once saved.
        const QByteArray bytes = readCopyFile(ProjectFile);
        const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
        EXPECT_EQ(text.contains(QFileInfo(Media[1]).fileName()), c.FileHoldsTheChanges);
    }
}

TEST(CopyProjectTarget, LandsBelowTheDestinationOrNowhere) {
    struct TCase {
        const char* Source;
        bool IsProject;
        const char* Expected;
    } cases[] = {
        {"/media/Clip.mp4", false, "/show/media/Clip.mp4"},
        {"D:\\Media\\Clip.mp4", false, "/show/Media/Clip.mp4"},
        {"//server/share/Media/Clip.mp4", false, "/show/Media/Clip.mp4"},
        {"/show/sub/Clip.mp4", false, "/show/sub/Clip.mp4"},
        {"/showtime/Clip.mp4", false, "/show/showtime/Clip.mp4"},
        {"/a/../../etc/passwd", false, ""},
        {"../../etc/passwd", false, ""},
        {"sub/../../x.wav", false, ""},
        {"/", false, ""},
        {"/old/Old.ZEL_Project_mirevo_zuzezuvo", true, "/show/Copy.ZEL_Project_mirevo_zuzezuvo"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Source);
        EXPECT_EQ(CopyProjectTargetFile(c.Source, "/show", "/show/Copy.ZEL_Project_mirevo_zuzezuvo", c.IsProject),
                  QString::fromLatin1(c.Expected));
    }
    // A source on another volume keeps the folders below its mount point,
    // as one on drive D: keeps those below "D:\\"; the deepest mount wins.
    const QStringList volumes{"/", "/media/stick/", "/media/stick/inner"};
    for (const TCase& c : {TCase{"/media/stick/Show/Clip.mp4", false, "/show/Show/Clip.mp4"},
                           TCase{"/media/stick/inner/Clip.mp4", false, "/show/Clip.mp4"},
                           TCase{"/media/sticky/Clip.mp4", false, "/show/media/sticky/Clip.mp4"},
                           TCase{"/home/me/Clip.mp4", false, "/show/home/me/Clip.mp4"},
                           TCase{"/show/sub/Clip.mp4", false, "/show/sub/Clip.mp4"}}) {
        SCOPED_TRACE(c.Source);
        EXPECT_EQ(CopyProjectTargetFile(c.Source, "/show", "/show/Copy.ZEL_Project_mirevo_zuzezuvo", false, volumes),
                  QString::fromLatin1(c.Expected));
    }
    // A project name outside the folder is refused as well.
    EXPECT_EQ(CopyProjectTargetFile("/p.x", "/show", "/elsewhere/Copy.x", true), QString());
}
