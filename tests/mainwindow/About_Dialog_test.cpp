// The start-up splash and about box: shown by the first start-up step unless
// ".SILENT_START" was given, the latest start-up message on its hint line, a
// picture translucent outside its card, fades that step the opacity, and
// closing only once the start-up has finished.
#include "mainwindow/About_Dialog.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_StartupManager.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class Splash : public ::testing::Test {
protected:
    void SetUp() override {
        SilentStart = false;
        GlobalFinishedInitialization.store(false);
        ApplicationIsShuttingDown.store(false);
    }
    void TearDown() override {
        AboutDialog_Finalize();
        SilentStart = false;
        GlobalFinishedInitialization.store(false);
    }
};

// Dark text pixels (the text brush) in a part of the picture.
int textPixels(const QImage& Image, const QRect& Area) {
    int pixels = 0;
    for (int y = Area.top(); y <= Area.bottom(); ++y)
        for (int x = Area.left(); x <= Area.right(); ++x) {
            const QRgb c = Image.pixel(x, y);
            if (qAlpha(c) > 200 && qGray(c) < 120) ++pixels;
        }
    return pixels;
}

TEST_F(Splash, ShowsEveryStartupMessageOnItsHintLineAndIsClearOutsideThePicture) {
    AboutDialog_Startup();
    ASSERT_NE(GlobalAboutDialog, nullptr);
    TForm_AboutDialog_Tarvix2* form = GlobalAboutDialog->Form();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(TAboutTarvix2Dialog::Showing());
    // The start-up goes on while the splash fades in: its steps follow on a
    // timer and with the start-up's messages, not as sleeps that hold it.
    EXPECT_LT(form->FormAlphaValue, 255);
    ASSERT_TRUE(zeltest::WaitUntil([&] { return form->FormAlphaValue == 255; }));
    // The fade-in stepped its opacity by 10.
    ASSERT_FALSE(form->FadeSteps.isEmpty());
    for (int i = 1; i < form->FadeSteps.size(); ++i)
        EXPECT_EQ(form->FadeSteps[i], std::min(255, form->FadeSteps[i - 1] + 10)) << i;
    EXPECT_EQ(form->FadeSteps.first(), 10);
    EXPECT_EQ(form->FadeSteps.value(1), 20);
    EXPECT_EQ(form->FadeSteps.last(), 255);
    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(form->testAttribute(Qt::WA_TranslucentBackground));

    const QRect hint = form->HintTextRect();
    const int before = textPixels(form->DrawImage(), hint);
    for (const QString& line : {QStringLiteral("initializing GDIPlus..."), QStringLiteral("Creating Cache OK"),
                                QStringLiteral("Creating main window")}) {
        GlobalAboutDialog->UpdateHintText(line);
        EXPECT_EQ(form->Label_HintText->text(), line);
    }
    EXPECT_EQ(before, 0);
    EXPECT_GT(textPixels(form->DrawImage(), hint), 40);

    const QImage picture = form->DrawImage();
    ASSERT_EQ(picture.format(), QImage::Format_ARGB32_Premultiplied);
    // Clear outside the card (its rounded corners and the margin).
    for (const QPoint p : {QPoint(0, 0), QPoint(picture.width() - 1, 0), QPoint(3, picture.height() - 3),
                           QPoint(picture.width() - 2, picture.height() - 2), QPoint(picture.width() / 2, 1)})
        EXPECT_EQ(qAlpha(picture.pixel(p)), 0) << p.x() << "," << p.y();
    // Opaque enough inside it.
    EXPECT_GT(qAlpha(picture.pixel(picture.width() / 2, picture.height() / 2)), 200);

    // The window as shown: grabbed with its translucent background.
    const QImage shown = form->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);
    EXPECT_GT(textPixels(shown, hint), 40);
    EXPECT_TRUE(shown.save(zeltest::screenshotPath(QStringLiteral("startup_splash"))));
}

TEST_F(Splash, ClosingWaitsForTheEndOfTheStartupThenFadesOutInStepsOf15) {
    AboutDialog_Startup();
    TForm_AboutDialog_Tarvix2* form = GlobalAboutDialog->Form();
    ASSERT_NE(form, nullptr);
    GlobalAboutDialog->UpdateHintText(QStringLiteral("Creating forms..."));
    ASSERT_TRUE(zeltest::WaitUntil([&] { return form->FormAlphaValue == 255; }));
    const QImage version = form->DrawImage().copy(form->Label_Version->geometry());

    // A click, a key or a close request during the start-up does nothing.
    QTest::mouseClick(form, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::keyClick(form, Qt::Key_Escape);
    GlobalAboutDialog->Close();
    EXPECT_TRUE(form->isVisible());

    GlobalFinishedInitialization.store(true);
    GlobalAboutDialog->Close();
    // The close has ended when it returns: what follows finds the screen
    // without the box.
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(TAboutTarvix2Dialog::Showing());
    ASSERT_GE(form->FadeSteps.size(), 2);
    EXPECT_EQ(form->FadeSteps.first(), 240);
    EXPECT_EQ(form->FadeSteps.value(1), 225);
    EXPECT_EQ(form->FadeSteps.last(), 0);
    // The hint line is cleared for the about box.
    EXPECT_TRUE(form->Label_HintText->text().isEmpty());
    // Messages after the start-up are not kept.
    GlobalAboutDialog->UpdateHintText(QStringLiteral("late"));
    EXPECT_TRUE(form->Label_HintText->text().isEmpty());
    // Hidden, it holds neither its pictures nor its window's backing store.
    EXPECT_EQ(form->PictureBytes(), 0);
    EXPECT_TRUE(zeltest::WaitUntil([&] { return !form->testAttribute(Qt::WA_WState_Created); }));

    // The about box closes on a click; it shows the picture as before.
    GlobalAboutDialog->Execute();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return form->isVisible() && form->FormAlphaValue == 255; }));
    EXPECT_EQ(form->DrawImage().copy(form->Label_Version->geometry()), version);
    EXPECT_GT(form->PictureBytes(), 0);
    QTest::mouseClick(form, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_TRUE(zeltest::WaitUntil([&] { return !form->isVisible(); }));
}

// A start-up quicker than the fade-in: the close it asks for at its end
// takes the fade-in's remaining steps first, so the picture is seen whole.
TEST_F(Splash, AStartupEndingDuringTheFadeInClosesTheSplashAfterIt) {
    AboutDialog_Startup();
    TForm_AboutDialog_Tarvix2* form = GlobalAboutDialog->Form();
    ASSERT_NE(form, nullptr);
    ASSERT_LT(form->FormAlphaValue, 255);
    GlobalFinishedInitialization.store(true);
    GlobalAboutDialog->Close();
    EXPECT_FALSE(form->isVisible());
    // The fade-out began at full opacity.
    ASSERT_FALSE(form->FadeSteps.isEmpty());
    EXPECT_EQ(form->FadeSteps.first(), 240);
    EXPECT_EQ(form->FadeSteps.last(), 0);
}

// Each message replaces the one before on the hint line: a short text after
// a long, two-line one leaves nothing of it, the picture as a splash that
// only ever showed the short text.
TEST_F(Splash, ANewMessageLeavesNothingOfTheOneBefore) {
    const auto composedWith = [](const QList<QString>& Lines) {
        AboutDialog_Startup();
        TForm_AboutDialog_Tarvix2* form = GlobalAboutDialog->Form();
        EXPECT_TRUE(zeltest::WaitUntil([&] { return form->FormAlphaValue == 255; }));
        for (const QString& line : Lines) {
            GlobalAboutDialog->UpdateHintText(line);
            (void)form->DrawImage();
        }
        const QImage picture = form->DrawImage().copy();
        AboutDialog_Finalize();
        return picture;
    };
    const QString longLine = QStringLiteral(
        "Loading filters WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW "
        "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM");
    const QImage direct = composedWith({QStringLiteral("OK")});
    ASSERT_FALSE(direct.isNull());
    EXPECT_EQ(composedWith({longLine, QStringLiteral("Creating Cache OK"), QStringLiteral("OK")}), direct);
}

TEST_F(Splash, SilentStartShowsNoSplashAndDropsItsMessages) {
    SilentStart = true;
    AboutDialog_Startup();
    ASSERT_NE(GlobalAboutDialog, nullptr);
    EXPECT_FALSE(TAboutTarvix2Dialog::Showing());
    GlobalAboutDialog->UpdateHintText(QStringLiteral("initializing GDIPlus..."));
    EXPECT_FALSE(TAboutTarvix2Dialog::Showing());
    if (TForm_AboutDialog_Tarvix2* form = GlobalAboutDialog->Form())
        EXPECT_TRUE(form->Label_HintText->text().isEmpty());
}

TEST_F(Splash, HidingAtOnceWorksBeforeTheStartupHasFinished) {
    AboutDialog_Startup();
    ASSERT_TRUE(TAboutTarvix2Dialog::Showing());
    GlobalAboutDialog->HideAtOnce();
    EXPECT_FALSE(TAboutTarvix2Dialog::Showing());
    // A fade-in that was still running ends with it.
    QTest::qWait(60);
    EXPECT_FALSE(TAboutTarvix2Dialog::Showing());
    EXPECT_EQ(GlobalAboutDialog->Form()->FormAlphaValue, 0);
}

}  // namespace
