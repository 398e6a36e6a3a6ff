#include "foundation/forms/Form_ZEL_Shadowed.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "foundation/forms/Form_ZELBaseClass.h"
#include "support/TestSupport.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

class ShadowWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ApplicationIsShuttingDown = false;
        InitGlobals();
        ApplicationFormClosed = false;
        GlobalFinishedInitialization = true;
        saved = GlobalShadowSettings;
        GlobalShadowSettings = TZELFormShadowSettings{100, 8, 16, 0, 0};
    }
    void TearDown() override {
        GlobalShadowSettings = saved;
        ApplicationFormClosed = true;
        SaveGlobalSettings(false);
    }
    // A shown form with its shadow adapted; without a frame, so that the
    // shadow rings Bounds themselves.
    std::unique_ptr<TFormZELBaseClass> shownForm(QRect Bounds) {
        auto form = std::make_unique<TFormZELBaseClass>();
        form->setWindowFlag(Qt::FramelessWindowHint);
        form->SetShowWindowShadow(true);
        form->setGeometry(Bounds);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->AdaptShadowForm();
        return form;
    }
    static int alphaAt(const QImage& Image, int X, int Y) { return qAlpha(Image.pixel(X, Y)); }

    zeltest::ScopedDataRoot root;
    TZELFormShadowSettings saved;
};

}  // namespace

TEST_F(ShadowWindow, IsAClickThroughWindowWithoutFocus) {
    auto form = shownForm(QRect(50, 50, 200, 100));
    TZELForm_Shadow* shadow = form->FormShadow();
    ASSERT_NE(shadow, nullptr);
    EXPECT_TRUE(shadow->isVisible());
    EXPECT_TRUE(shadow->windowFlags() & Qt::WindowTransparentForInput);
    EXPECT_TRUE(shadow->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(shadow->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(shadow->isEnabled());
    EXPECT_EQ(shadow->parentWidget(), nullptr);
    form.reset();  // the form takes its shadow along
}

TEST_F(ShadowWindow, ImageIsDarkOverTheFormAndFadesToTheRoundedEdge) {
    auto form = shownForm(QRect(50, 50, 200, 100));
    const QImage image = form->FormShadow()->FullImage();
    ASSERT_EQ(image.size(), QSize(216, 116));
    EXPECT_EQ(alphaAt(image, 108, 58), 255) << "core";
    EXPECT_EQ(alphaAt(image, 8, 58), 255) << "edge of the form";
    EXPECT_GT(alphaAt(image, 4, 58), 100);
    EXPECT_LT(alphaAt(image, 4, 58), 160) << "half way through the margin";
    EXPECT_LT(alphaAt(image, 0, 58), 20) << "outer edge";
    EXPECT_EQ(alphaAt(image, 0, 0), 0) << "outside the rounded corner";
}

TEST_F(ShadowWindow, KeepsTheMarginsRowsOnlyAndPaintsTheWholeGradient) {
    auto form = shownForm(QRect(50, 50, 400, 300));
    TZELForm_Shadow* shadow = form->FormShadow();
    const QImage full = shadow->FullImage();
    ASSERT_EQ(full.size(), QSize(416, 316));
    // The top and bottom margins' rows and one for the form's rows.
    EXPECT_EQ(shadow->BackImage().size(), QSize(416, 8 + 1 + 8));
    const auto keptRow = [](int Y) { return Y < 8 ? Y : Y < 308 ? 8 : Y - 299; };
    for (const QPoint p : {QPoint(208, 158), QPoint(4, 158), QPoint(208, 4), QPoint(208, 311), QPoint(2, 313)})
        EXPECT_EQ(full.pixel(p), shadow->BackImage().pixel(p.x(), keptRow(p.y()))) << p.x() << "," << p.y();
    // Painted at the shadow's opacity as the whole image would be.
    QImage expected(full.size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    QPainter painter(&expected);
    painter.setOpacity(100 / 255.0);
    painter.drawImage(0, 0, full);
    painter.end();
    const QImage shown = shadow->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(shown.size(), expected.size());
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) differing += shown.pixel(x, y) != expected.pixel(x, y);
    EXPECT_EQ(differing, 0);
    shown.save(zeltest::screenshotPath(QStringLiteral("form_shadow")));
}

TEST_F(ShadowWindow, CornerSizeIsLimitedToTheSmallerSide) {
    struct Case {
        uint8_t rounding;
        uint8_t corrected;
    };
    for (const Case& c : {Case{16, 16}, Case{40, 26}, Case{255, 26}}) {
        GlobalShadowSettings.Rounding = c.rounding;
        auto form = shownForm(QRect(50, 50, 100, 10));  // shadow 116 x 26
        EXPECT_EQ(form->FormShadow()->Active_Rounding_Corrected(), c.corrected) << int(c.rounding);
    }
}

TEST_F(ShadowWindow, AnAlphaChangeKeepsTheImageAndChangesTheOpacity) {
    auto form = shownForm(QRect(50, 50, 200, 100));
    TZELForm_Shadow* shadow = form->FormShadow();
    const qint64 image = shadow->BackImage().cacheKey();
    const int before = qAlpha(shadow->grab().toImage().pixel(108, 58));

    GlobalShadowSettings.Alpha = 200;
    EXPECT_FALSE(shadow->ActiveSettingsUpToDate());
    form->AdaptShadowForm();
    EXPECT_TRUE(shadow->ActiveSettingsUpToDate());
    EXPECT_EQ(shadow->BackImage().cacheKey(), image) << "not redrawn";
    const int after = qAlpha(shadow->grab().toImage().pixel(108, 58));
    EXPECT_NEAR(before, 100, 1);
    EXPECT_NEAR(after, 200, 1);

    GlobalShadowSettings.Color_Outer = 0x404040;
    form->AdaptShadowForm();
    shadow->FormPaint();
    EXPECT_NE(shadow->BackImage().cacheKey(), image) << "a colour change redraws";
}

TEST_F(ShadowWindow, LocalSettingsOfAFormOverrideTheGlobalOnes) {
    auto form = std::make_unique<TFormZELBaseClass>();
    form->setWindowFlag(Qt::FramelessWindowHint);
    form->SetUseLocalShadowSettings(true);
    form->SetLocal_Shadow_Width(3);
    form->SetLocal_Shadow_Alpha(50);
    form->SetShowWindowShadow(true);
    form->setGeometry(50, 50, 200, 100);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->AdaptShadowForm();
    TZELForm_Shadow* shadow = form->FormShadow();
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->geometry(), QRect(47, 47, 206, 106));
    EXPECT_EQ(shadow->Active_Shadow_Settings().Alpha, 50);

    GlobalShadowSettings.Width = 20;
    form->AdaptShadowForm();
    EXPECT_EQ(shadow->geometry(), QRect(47, 47, 206, 106)) << "global changes do not reach it";
}

TEST_F(ShadowWindow, NothingIsPaintedBeforeTheStartUpHasFinished) {
    GlobalFinishedInitialization = false;
    auto form = shownForm(QRect(50, 50, 200, 100));
    ASSERT_NE(form->FormShadow(), nullptr);
    EXPECT_TRUE(form->FormShadow()->BackImage().isNull());
    GlobalFinishedInitialization = true;
    form->FormShadow()->FormPaint();
    EXPECT_FALSE(form->FormShadow()->BackImage().isNull());
}
