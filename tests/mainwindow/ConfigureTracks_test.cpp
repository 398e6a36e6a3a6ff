// "Add / Remove tracks..." in the main window: the "Configure tracks" window
// offers the locator track and the kinds the subsystems installed (one whose
// class is not registered disabled), adds and removes tracks by kind
// and selection as the saved project shows, and opens nothing while the
// project is locked for playback.
#include "mainwindow/MainWindowTestFixture.h"

#include "foundation/forms/MainWindow_Extensions.h"
#include "mainwindow/Form_MehrspurEditor_Edit.h"
#include "project/Datei_SectionItem.h"
#include "services/MainWindowServices.h"
#include "services/ToolWindowsServices.h"
#include "support/TestSupport.h"
#include "timeline/forms/ConfigurateTracks_DLG.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace {

using mainwindowtest::MainWindowFixture;

// Kinds in the table below: L the locator track (one at most), T and O the
// two installed test kinds (classes derived from the locator track's).
const std::map<QChar, QString> cKindClasses{{QLatin1Char('L'), QStringLiteral("TCustomSpurControl")},
                                            {QLatin1Char('T'), QStringLiteral("TTestSpurControl")},
                                            {QLatin1Char('O'), QStringLiteral("TOtherSpurControl")}};

QString TrackKindLetter(const QString& ClassName) {
    for (const auto& [letter, name] : cKindClasses)
        if (name == ClassName) return QString(letter);
    return QStringLiteral("?");
}

class ConfigureTracks : public MainWindowFixture {
protected:
    void SetUp() override {
        RegisterMainWindowExtension(QStringLiteral("Configure tracks test"), [](TMainWindowExtension& E) {
            E.TrackClasses.push_back(
                {.Caption = QStringLiteral("Test track"), .ClassName = QStringLiteral("TTestSpurControl")});
            // A kind whose subsystem did not register its class.
            E.TrackClasses.push_back({.Caption = QStringLiteral("Missing track"),
                                      .ClassName = QStringLiteral("TMissingSpurControl"),
                                      .ObjectName = QStringLiteral("Missing")});
            E.TrackClasses.push_back(
                {.Caption = QStringLiteral("Other track"), .ClassName = QStringLiteral("TOtherSpurControl")});
        });
        MainWindowFixture::SetUp();
        TToolWindowsServices window = ToolWindowsServices();
        window.ConfigureTracks = &ConfigurateTracks_Execute;
        SetToolWindowsServices(window);
        Window.reset();
        Window = std::make_unique<TFormMehrspurEditor>();
    }

    void TearDown() override {
        if (TForm_ConfigurateTracks* form = ConfigurateTracksForm()) delete form;
        MainWindowFixture::TearDown();
        UnregisterMainWindowExtension(QStringLiteral("Configure tracks test"));
    }

    // Opens a project whose tracks are of the kinds the letters name.
    TMehrSpurControl* OpenProject(const QString& Name, const QString& Kinds) {
        FileName = DataRoot.filePath(Name + QStringLiteral(".ZEL_Project_mirevo_zuzezuvo"));
        TSectionItemDatei file;
        file.SetDateiName(FileName);
        EXPECT_TRUE(file.PrepareWriting());
        file.WriteString(QStringLiteral("ZEL Tarvix 2 Multitrack Project"), QStringLiteral("Version"),
                         QStringLiteral("6.00"));
        file.WriteString(QStringLiteral("Global_Settings"), QStringLiteral("TrackCount"),
                         QString::number(Kinds.size()));
        for (int i = 0; i < Kinds.size(); ++i)
            file.WriteString(QStringLiteral("TrackInfos_%1").arg(i), QStringLiteral("Type"), cKindClasses.at(Kinds[i]));
        EXPECT_TRUE(file.ResetMode());
        if (!Window->Sheet_Open(FileName, true)) return nullptr;
        TMehrSpurControl* control = Window->ActiveMehrSpurControl();
        if (control) control->SetSpurBearbeitungsModus(SBM_Normal);
        return control;
    }

    // The kinds of the saved project's tracks, as letters.
    QString SavedKinds() {
        EXPECT_TRUE(Window->Project_Save());
        TSectionItemDatei saved;
        saved.SetDateiName(FileName);
        EXPECT_TRUE(saved.PrepareReading());
        const int64_t count = saved.ReadInteger(QStringLiteral("Global_Settings"), QStringLiteral("TrackCount"), -1);
        QString kinds;
        for (int64_t i = 0; i < count; ++i)
            kinds += TrackKindLetter(
                saved.ReadString(QStringLiteral("TrackInfos_%1").arg(i), QStringLiteral("Type"), QString()));
        return kinds;
    }

    TForm_ConfigurateTracks* OpenForm() {
        Window->EditActions()->Action_Tracks_Configure->trigger();
        TForm_ConfigurateTracks* form = ConfigurateTracksForm();
        if (form) EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
        return form;
    }

    QString FileName;
};

TEST_F(ConfigureTracks, AddAndRemoveFollowKindAndSelection) {
    struct TCase {
        const char* Start;
        char Kind;  // 'L', 'T', 'O' or 0 for no kind chosen
        std::vector<int> Selected;
        bool Add;
        const char* Saved;
        // Remove, or an Add that made no track: the selection afterwards.
        // Add: the new track's index (every other track ends unselected).
        std::vector<int> SelectedAfter;
        int NewIndex = -1;
        // The test kind's highest address.
        int MaxT = 299;
    };
    // A loaded project holds its tracks grouped by kind, so the starts are.
    const std::vector<TCase> cases{
        // Neither kind nor selection: the last track goes.
        {"LTTO", 0, {}, false, "LTT", {}},
        // Kind only: the last track of exactly that kind; the derived kinds
        // do not count as locator tracks.
        {"LTTO", 'L', {}, false, "TTO", {}},
        {"LTTO", 'T', {}, false, "LTO", {}},
        // Selection only: every selected track.
        {"LTTO", 0, {1, 3}, false, "LT", {}},
        // Selection and kind: the selected tracks of that kind only.
        {"LTTO", 'T', {0, 1, 3}, false, "LTO", {0, 2}},
        {"LTTO", 'O', {1}, false, "LTTO", {1}},
        // Add without selection: after the last track of the kind ...
        {"TTOO", 'T', {}, true, "TTTOO", {}, 2},
        // ... or at the end when there is none.
        {"TT", 'O', {}, true, "TTO", {}, 2},
        // Add with selection: right after the lowest selected track, every
        // other track unselected.
        {"LTTO", 'O', {0, 1}, true, "LTOTO", {}, 2},
        {"LTTO", 'O', {0}, true, "LOTTO", {}, 1},
        // No address left for the kind: nothing changes.
        {"TT", 'T', {}, true, "TT", {}, -1, 0},
    };
    for (size_t n = 0; n < cases.size(); ++n) {
        const TCase& c = cases[n];
        SCOPED_TRACE(testing::Message() << "case " << n << ": " << c.Start << " kind '" << (c.Kind ? c.Kind : '-')
                                        << "' " << (c.Add ? "Add" : "Remove"));
        TMehrSpurControl* control = OpenProject(QStringLiteral("case%1").arg(n), QString::fromLatin1(c.Start));
        ASSERT_NE(control, nullptr);
        ASSERT_EQ(control->TrackCount(), int(strlen(c.Start)));
        for (int i : c.Selected) control->GetTrackCtrl(i)->SetTrackSelected(true);
        TForm_ConfigurateTracks* form = OpenForm();
        ASSERT_NE(form, nullptr);
        tltest::TestSpurClass().Max = c.MaxT;
        if (c.Kind) {
            QCheckBox* box = form->CheckBoxOf(cKindClasses.at(QLatin1Char(c.Kind)));
            ASSERT_NE(box, nullptr);
            if (!box->isChecked()) box->click();
            ASSERT_TRUE(box->isChecked());
        } else {
            for (const TForm_ConfigurateTracks::TKind& kind : form->Kinds())
                if (kind.CheckBox->isChecked()) kind.CheckBox->click();
            ASSERT_EQ(form->CurrentSpurControlClass, nullptr);
        }
        (c.Add ? form->Button_Add : form->Button_Remove)->click();
        tltest::TestSpurClass().Max = 299;
        EXPECT_EQ(SavedKinds().toStdString(), std::string(c.Saved));
        std::vector<int> selectedAfter;
        for (int i = 0; i < control->TrackCount(); ++i)
            if (control->GetTrackCtrl(i)->TrackSelected() && i != c.NewIndex) selectedAfter.push_back(i);
        EXPECT_EQ(selectedAfter, c.SelectedAfter);
        delete form;
        ASSERT_TRUE(Window->Close_ActiveSheet());
    }
}

TEST_F(ConfigureTracks, KindsRadioButtonsAndRemoveFollowsTheTrackCount) {
    TMehrSpurControl* control = OpenProject(QStringLiteral("kinds"), QStringLiteral("L"));
    ASSERT_NE(control, nullptr);

    // Locked for playback: nothing opens.
    control->SetSpurBearbeitungsModus_Locked();
    Window->EditActions()->Action_Tracks_Configure->trigger();
    EXPECT_EQ(ConfigurateTracksForm(), nullptr);
    control->SetSpurBearbeitungsModus(SBM_Normal);

    TForm_ConfigurateTracks* form = OpenForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Configure tracks"));
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);

    // The locator track, then the installed kinds in their order (one
    // without its class: disabled, and logged).
    struct TRow {
        const char* Box;
        const char* Caption;
        bool Enabled;
    };
    const std::vector<TRow> rows{{"GroupBox_LocatorTrack", "Locator track", true},
                                 {"GroupBox_TTestSpurControl", "Test track", true},
                                 {"GroupBox_MissingTrack", "Missing track", false},
                                 {"GroupBox_TOtherSpurControl", "Other track", true}};
    ASSERT_EQ(form->Kinds().size(), rows.size());
    int bottom = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        auto* box = form->findChild<QGroupBox*>(QString::fromLatin1(rows[i].Box));
        ASSERT_NE(box, nullptr) << rows[i].Box;
        EXPECT_EQ(form->Kinds()[i].CheckBox->parent(), box);
        EXPECT_EQ(form->Kinds()[i].CheckBox->text(), QString::fromLatin1(rows[i].Caption));
        EXPECT_EQ(box->isEnabled(), rows[i].Enabled) << rows[i].Box;
        EXPECT_EQ(box->height(), 41);
        EXPECT_EQ(box->y(), bottom) << rows[i].Box;
        bottom = box->geometry().bottom() + 1;
    }
    // The window fits the kinds and the button row exactly.
    QWidget* panel = form->findChild<QWidget*>(QStringLiteral("Panel_OK"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->y(), bottom);
    EXPECT_EQ(panel->geometry().bottom() + 1, form->height());

    QCheckBox* locator = form->Kinds()[0].CheckBox;
    EXPECT_EQ(zeltest::LogCapture::CountContaining(
                  QStringLiteral("Configure tracks: no track class \"TMissingSpurControl\" for \"Missing track\"")),
              1);
    EXPECT_NE(form->findChild<QCheckBox*>(QStringLiteral("CheckBox_Tracktype_Missing")), nullptr);
    QCheckBox* test = form->Kinds()[1].CheckBox;
    EXPECT_FALSE(form->Button_Add->isEnabled());
    test->click();
    locator->click();
    EXPECT_TRUE(locator->isChecked());
    EXPECT_FALSE(test->isChecked());
    EXPECT_EQ(form->CurrentSpurControlClass, &CustomSpurControlClass());
    locator->click();
    EXPECT_FALSE(form->Button_Add->isEnabled());
    EXPECT_EQ(form->CurrentSpurControlClass, nullptr);

    test->click();
    const QImage shot = form->grab().toImage();
    EXPECT_TRUE(shot.save(zeltest::screenshotPath(QStringLiteral("configure_tracks_kinds"))));
    // A disabled kind's caption is drawn lighter than an enabled one's.
    const auto darkest = [&shot, form](QCheckBox* Box) {
        const QRect r(Box->mapTo(form, QPoint(20, 0)), QSize(Box->width() - 20, Box->height()));
        int dark = 255;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) dark = std::min(dark, qGray(shot.pixel(x, y)));
        return dark;
    };
    EXPECT_LT(darkest(locator) + 40, darkest(form->Kinds()[2].CheckBox));
    // The checked box shows its mark.
    EXPECT_NE(test->grab().toImage().copy(0, 0, 18, test->height()),
              locator->grab().toImage().copy(0, 0, 18, locator->height()));

    // Removing the last track disables "Remove" until a track is added.
    test->click();
    ASSERT_EQ(form->CurrentSpurControlClass, nullptr);
    form->Button_Remove->click();
    EXPECT_EQ(control->TrackCount(), 0);
    EXPECT_FALSE(form->Button_Remove->isEnabled());
    locator->click();
    form->Button_Add->click();
    EXPECT_EQ(control->TrackCount(), 1);
    EXPECT_TRUE(form->Button_Remove->isEnabled());

    // Opening again with a track's pop-up menu known: no kind stays chosen
    // and "Add" is off.
    control->PopupSpur = control->GetTrackCtrl(0);
    EXPECT_EQ(OpenForm(), form);
    EXPECT_EQ(form->CurrentSpurControlClass, nullptr);
    EXPECT_FALSE(locator->isChecked());
    EXPECT_FALSE(form->Button_Add->isEnabled());
}

}  // namespace
