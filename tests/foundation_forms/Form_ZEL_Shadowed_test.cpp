#include "foundation/forms/Form_ZEL_Shadowed.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "foundation/forms/Form_ZELBaseClass.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QEventLoop>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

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
    // The shadow's whole image painted in one piece: the gradient over the
    // whole rectangle filled into the whole rounded rectangle.
    static QImage wholeImage(QSize Size, QSize Form, int Corner) {
        const int w = Size.width(), h = Size.height();
        const double marginX = std::max(0.0, (w - Form.width()) / 2.0);
        const double marginY = std::max(0.0, (h - Form.height()) / 2.0);
        QImage gradient(w, h, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                const double outX = std::max({0.0, marginX - px, px - (w - marginX)});
                const double outY = std::max({0.0, marginY - py, py - (h - marginY)});
                const double fx = marginX > 0 ? outX / marginX : 0.0;
                const double fy = marginY > 0 ? outY / marginY : 0.0;
                const double t = std::min(1.0, std::max(fx, fy));
                gradient.setPixel(x, y, qRgba(0, 0, 0, int(255.0 + (1.0 - 255.0) * t + 0.5)));
            }
        QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, w, h), Corner / 2.0, Corner / 2.0);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(path, QBrush(gradient));
        return image;
    }

    // The pixels where the shadow's windows show something else than its
    // whole image drawn at Alpha with the form's area (Form, in the
    // shadow's coordinates) left clear.
    static int pixelsShownOtherThanTheWholeImage(const TZELForm_Shadow& Shadow, QRect Form, int Alpha) {
        const QImage full = Shadow.FullImage();
        QImage expected(full.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        QPainter painter(&expected);
        painter.setOpacity(Alpha / 255.0);
        painter.drawImage(0, 0, full);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setOpacity(1);
        painter.fillRect(Form, Qt::transparent);
        painter.end();
        const QImage shown = Shadow.grab().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (shown.size() != expected.size()) return -1;
        int differing = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) differing += shown.pixel(x, y) != expected.pixel(x, y);
        return differing;
    }

    zeltest::ScopedDataRoot root;
    TZELFormShadowSettings saved;
};

}  // namespace

TEST_F(ShadowWindow, IsMadeOfClickThroughWindowsWithoutFocusThatRingTheForm) {
    auto form = shownForm(QRect(50, 50, 200, 100));
    TZELForm_Shadow* shadow = form->FormShadow();
    ASSERT_NE(shadow, nullptr);
    EXPECT_TRUE(shadow->isVisible());
    EXPECT_EQ(shadow->geometry(), QRect(42, 42, 216, 116));
    // The margins' windows: their pictures together are the ring, not the
    // shadow's whole rectangle.
    const QRect expected[4] = {QRect(42, 42, 216, 8), QRect(42, 150, 216, 8), QRect(42, 50, 8, 100),
                               QRect(250, 50, 8, 100)};
    QRegion covered;
    for (size_t i = 0; i < shadow->Windows().size(); ++i) {
        const QWidget* window = shadow->Windows()[i].get();
        EXPECT_TRUE(window->isVisible()) << i;
        EXPECT_EQ(window->geometry(), expected[i]) << i;
        EXPECT_TRUE(window->windowFlags() & Qt::WindowTransparentForInput) << i;
        EXPECT_TRUE(window->windowFlags() & Qt::WindowDoesNotAcceptFocus) << i;
        EXPECT_TRUE(window->testAttribute(Qt::WA_TransparentForMouseEvents)) << i;
        EXPECT_FALSE(window->isEnabled()) << i;
        EXPECT_EQ(window->parentWidget(), nullptr) << i;
        EXPECT_FALSE(covered.intersects(window->geometry())) << i;
        covered += window->geometry();
    }
    EXPECT_EQ(covered, QRegion(shadow->geometry()).subtracted(QRegion(form->frameGeometry())));
    const QPointer<QWidget> top = shadow->Windows()[0].get();
    form.reset();  // the form takes its shadow along
    EXPECT_TRUE(top.isNull());
}

// A form frees its shadow from its activation events (here: the program is
// closing). A window of that shadow that was the active one is still in the
// list the application tells of the change after the form: it is freed once
// that delivery is over, not under it (which crashed the program's end).
TEST_F(ShadowWindow, AWindowOfAShadowFreedWhileTheActiveWindowChangesLivesUntilTheChangeIsTold) {
    auto form = shownForm(QRect(50, 50, 200, 100));
    ASSERT_NE(form->FormShadow(), nullptr);
    const QPointer<QWidget> strip = form->FormShadow()->Windows()[0].get();
    bool survivedTheChange = false;
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        QApplication::setActiveWindow(strip);
        ApplicationFormClosed = true;  // the form's next activation frees its shadow
        QApplication::setActiveWindow(form.get());
        survivedTheChange = !strip.isNull() && form->FormShadow() == nullptr;
        loop.quit();
    });
    loop.exec();
    EXPECT_TRUE(survivedTheChange);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(strip.isNull());
}

TEST_F(ShadowWindow, AMarginWiderThanTheFormLeavesNoWindowWithoutArea) {
    struct Case {
        uint8_t width;
        QSize form;
        int shown;  // windows with area
    };
    for (const Case& c : {Case{0, QSize(40, 30), 0}, Case{3, QSize(40, 30), 4}, Case{8, QSize(1, 1), 4}}) {
        GlobalShadowSettings.Width = c.width;
        auto form = shownForm(QRect(QPoint(50, 50), c.form));
        TZELForm_Shadow* shadow = form->FormShadow();
        ASSERT_NE(shadow, nullptr) << int(c.width);
        int shown = 0;
        QRegion covered;
        for (const auto& window : shadow->Windows()) {
            if (!window->isVisible()) continue;
            ++shown;
            EXPECT_FALSE(window->geometry().isEmpty());
            covered += window->geometry();
        }
        EXPECT_EQ(shown, c.shown) << int(c.width);
        EXPECT_EQ(covered, QRegion(shadow->geometry()).subtracted(QRegion(form->frameGeometry()))) << int(c.width);
    }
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
    // Painted at the shadow's opacity as the whole image would be, where
    // the form does not cover it.
    EXPECT_EQ(pixelsShownOtherThanTheWholeImage(*shadow, QRect(8, 8, 400, 300), 100), 0);
    shadow->grab().save(zeltest::screenshotPath(QStringLiteral("form_shadow")));
}

// The margins' windows show the whole image at the shadow's opacity for
// every proportion: side windows of many rows and of one or two;
// margins wider than the form; odd sizes.
TEST_F(ShadowWindow, WindowsShowTheWholeImageForEveryProportion) {
    struct Case {
        QSize form;
        uint8_t width, rounding, alpha;
    };
    for (const Case& c : {Case{{300, 700}, 8, 16, 100}, Case{{40, 1}, 8, 16, 100}, Case{{40, 2}, 8, 16, 255},
                          Case{{1, 90}, 20, 4, 77}, Case{{201, 77}, 13, 41, 200}, Case{{120, 90}, 3, 60, 100}}) {
        GlobalShadowSettings.Width = c.width;
        GlobalShadowSettings.Rounding = c.rounding;
        GlobalShadowSettings.Alpha = c.alpha;
        auto form = shownForm(QRect(QPoint(60, 60), c.form));
        TZELForm_Shadow* shadow = form->FormShadow();
        ASSERT_NE(shadow, nullptr);
        EXPECT_EQ(pixelsShownOtherThanTheWholeImage(*shadow, QRect(QPoint(c.width, c.width), c.form), c.alpha), 0)
            << c.form.width() << "x" << c.form.height() << " width " << int(c.width);
    }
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

// Only the rows of the margins' bands and one middle row are painted: the
// image is the same, pixel for pixel, as the whole rectangle painted in one
// piece, for shadows of every proportion (a margin wider than the corner, a
// corner wider than the margin, bands that meet, odd sizes).
TEST_F(ShadowWindow, ImageIsTheWholeRectanglePaintedInOnePiece) {
    struct Case {
        QSize form;
        uint8_t width, rounding;
    };
    for (const Case& c :
         {Case{{400, 110}, 8, 16}, Case{{201, 77}, 8, 16}, Case{{200, 100}, 3, 60}, Case{{120, 90}, 30, 4},
          Case{{100, 10}, 8, 255}, Case{{50, 7}, 20, 16}, Case{{300, 40}, 0, 16}, Case{{333, 251}, 13, 41}}) {
        GlobalShadowSettings.Width = c.width;
        GlobalShadowSettings.Rounding = c.rounding;
        auto form = shownForm(QRect(QPoint(60, 60), c.form));
        TZELForm_Shadow* shadow = form->FormShadow();
        ASSERT_NE(shadow, nullptr);
        const QImage image = shadow->FullImage();
        const QImage whole = wholeImage(shadow->geometry().size(), c.form, shadow->Active_Rounding_Corrected());
        ASSERT_EQ(image.size(), whole.size()) << c.form.width() << "x" << c.form.height();
        int differing = 0;
        for (int y = 0; y < image.height(); ++y)
            differing += std::memcmp(image.constScanLine(y), whole.constScanLine(y), size_t(image.bytesPerLine())) != 0;
        EXPECT_EQ(differing, 0) << c.form.width() << "x" << c.form.height() << " width " << int(c.width) << " rounding "
                                << int(c.rounding);
        // No more rows are kept than the bands hold.
        EXPECT_LE(shadow->BackImage().height(), 2 * std::max<int>(c.width, c.rounding) + 8);
    }
}

TEST_F(ShadowWindow, AnAlphaChangeKeepsTheImageAndChangesTheOpacity) {
    auto form = shownForm(QRect(50, 50, 200, 100));
    TZELForm_Shadow* shadow = form->FormShadow();
    const qint64 image = shadow->BackImage().cacheKey();
    // A pixel of the left margin next to the form.
    const int drawn = qAlpha(shadow->FullImage().pixel(7, 58));
    ASSERT_GT(drawn, 200);
    const int before = qAlpha(shadow->grab().pixel(7, 58));

    GlobalShadowSettings.Alpha = 200;
    EXPECT_FALSE(shadow->ActiveSettingsUpToDate());
    form->AdaptShadowForm();
    EXPECT_TRUE(shadow->ActiveSettingsUpToDate());
    EXPECT_EQ(shadow->BackImage().cacheKey(), image) << "not redrawn";
    const int after = qAlpha(shadow->grab().pixel(7, 58));
    EXPECT_NEAR(before, drawn * 100 / 255.0, 1);
    EXPECT_NEAR(after, drawn * 200 / 255.0, 1);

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

// The shadow's first picture (made in the pass that ends the start-up) is
// drawn by its windows at once, not left for the event loop; a picture of
// later settings is drawn by the windows' next paints.
TEST_F(ShadowWindow, TheFirstPictureIsDrawnAtOnceAndALaterOneByTheNextPaints) {
    struct TPaints : QObject {
        int Count = 0;
        bool eventFilter(QObject*, QEvent* Event) override {
            if (Event->type() == QEvent::Paint) ++Count;
            return false;
        }
    };
    GlobalFinishedInitialization = false;
    auto form = shownForm(QRect(50, 50, 200, 100));
    TZELForm_Shadow* shadow = form->FormShadow();
    ASSERT_NE(shadow, nullptr);
    QCoreApplication::processEvents();
    std::vector<std::unique_ptr<TPaints>> paints;
    for (const auto& window : shadow->Windows()) {
        ASSERT_TRUE(window->isVisible());
        paints.push_back(std::make_unique<TPaints>());
        window->installEventFilter(paints.back().get());
    }
    const auto painted = [&] {
        int windows = 0;
        for (auto& p : paints) windows += p->Count > 0;
        return windows;
    };
    const auto forget = [&] {
        for (auto& p : paints) p->Count = 0;
    };

    GlobalFinishedInitialization = true;
    shadow->FormPaint();
    EXPECT_EQ(painted(), 4) << "drawn at once";
    forget();
    QCoreApplication::processEvents();
    EXPECT_EQ(painted(), 0) << "nothing left to draw";
    EXPECT_EQ(pixelsShownOtherThanTheWholeImage(*shadow, QRect(8, 8, 200, 100), 100), 0);
    forget();

    GlobalShadowSettings.Alpha = 200;
    form->AdaptShadowForm();
    EXPECT_EQ(painted(), 0) << "left for the next paints";
    QTRY_COMPARE(painted(), 4);
    EXPECT_EQ(pixelsShownOtherThanTheWholeImage(*shadow, QRect(8, 8, 200, 100), 200), 0);
}

// A shadow made ahead for a hidden form (its windows hidden, their native
// windows made) is the one the form's show takes: its image is the one the
// show would draw, drawn again only when the size or the corner changed
// before the show.
TEST_F(ShadowWindow, AShadowMadeAheadIsTheOneTheShowTakes) {
    struct Case {
        const char* what;
        std::function<void(QWidget&)> change;
        bool redrawn;
    };
    const Case cases[] = {
        {"as made", [](QWidget&) {}, false},
        {"moved", [](QWidget& f) { f.move(90, 70); }, false},
        {"resized", [](QWidget& f) { f.resize(240, 90); }, true},
        {"rounder", [](QWidget&) { GlobalShadowSettings.Rounding = 30; }, true},
    };
    for (const Case& c : cases) {
        GlobalShadowSettings.Rounding = 16;
        auto form = std::make_unique<TFormZELBaseClass>();
        form->setWindowFlag(Qt::FramelessWindowHint);
        form->SetShowWindowShadow(true);
        form->setGeometry(50, 50, 200, 100);
        form->PrepareShadow();
        TZELForm_Shadow* const made = form->SpareShadow();
        ASSERT_NE(made, nullptr) << c.what;
        EXPECT_EQ(form->FormShadow(), nullptr);
        EXPECT_FALSE(made->isVisible());
        for (const auto& window : made->Windows()) {
            EXPECT_FALSE(window->isVisible()) << c.what;
            EXPECT_TRUE(window->testAttribute(Qt::WA_WState_Created)) << c.what;
        }
        ASSERT_EQ(made->FullImageSize(), QSize(216, 116));
        const qint64 image = made->BackImage().cacheKey();

        c.change(*form);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->AdaptShadowForm();
        ASSERT_EQ(form->FormShadow(), made) << c.what;
        EXPECT_EQ(form->SpareShadow(), nullptr);
        EXPECT_EQ(made->geometry(), form->frameGeometry().adjusted(-8, -8, 8, 8)) << c.what;
        EXPECT_EQ(made->BackImage().cacheKey() != image, c.redrawn) << c.what;
        for (const auto& window : made->Windows()) EXPECT_TRUE(window->isVisible()) << c.what;
        // What its windows show is what a shadow made at the show shows.
        const auto fresh = shownForm(form->geometry());
        ASSERT_NE(fresh->FormShadow(), nullptr);
        EXPECT_EQ(made->FullImage(), fresh->FormShadow()->FullImage()) << c.what;
        EXPECT_EQ(made->grab(), fresh->FormShadow()->grab()) << c.what;
    }

    // A form without a shadow has none made.
    auto plain = std::make_unique<TFormZELBaseClass>();
    plain->SetShowWindowShadow(false);
    plain->PrepareShadow();
    EXPECT_EQ(plain->SpareShadow(), nullptr);
}
