/*
 * Exercises the widgets by sending them mouse, enter and leave events directly and then checking
 * their state, callbacks or grabbed pixels. Modal dialogs and the popup menu block their caller,
 * so their checks are queued before the call and run from a timer inside it. The informator
 * fixture swaps the global timer for one that reads a member, which lets the decay of the maximum
 * be tested to the millisecond. Hooks, timer and the program-closed flag are global, so the code
 * that changes them puts them back.
 */
#include "foundation/forms/QMX_Components.h"

#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/QMX_ValueFormatting.h"
#include "foundation/forms/Form_ZELBaseClass.h"
#include "services/VisualOutputServices.h"
#include "support/TestSupport.h"
#include "support/TestWidgets.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

// Pos is in the target's own coordinates, and the global position is worked out anew for each
// event, so it stays right when the widget moves during a drag. Button is the one that changed and
// Buttons are those held afterwards: a move passes NoButton with LeftButton held, a release the
// reverse. sendEvent returns after the event has been handled.
void Mouse(QWidget& Target, QEvent::Type Type, QPoint Pos, Qt::MouseButton Button, Qt::MouseButtons Buttons,
           Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QMouseEvent event(Type, QPointF(Pos), QPointF(Target.mapToGlobal(Pos)), Button, Buttons, Modifiers);
    QApplication::sendEvent(&Target, &event);
}

// Delivers the event without moving the real pointer. Code that asks for the pointer's position
// still sees the old one, so the hover test sets QCursor separately.
void SendEnter(QWidget& Target) {
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(Target.mapToGlobal(QPoint(1, 1))));
    QApplication::sendEvent(&Target, &event);
}

void SendLeave(QWidget& Target) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&Target, &event);
}

// A failed save is reported with the picture's name but does not stop the test.
void SaveScreenshot(QWidget& Widget, const QString& Name) {
    EXPECT_TRUE(Widget.grab().save(zeltest::screenshotPath(Name))) << Name.toStdString();
}

QPixmap Filled(const QColor& Color) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Color);
    return pixmap;
}

// Runs Check inside the next modal window once it shows; a dialog that Check
// left open (a failed assertion) is cancelled.
void WhenModalShows(std::function<void(QWidget*)> Check) {
    // The timer has no parent and lives on the heap because this function returns before the
    // dialog is even opened; it deletes itself once it has found the modal window.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, Check] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        // Stopped before Check runs, because Check may wait in an event loop of its own, where
        // another timeout would call it a second time.
        poll->stop();
        poll->deleteLater();
        Check(modal);
        // A failed ASSERT inside Check leaves just the lambda, with the dialog still open. Without
        // this reject the blocking Execute of the test would not return.
        if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && dialog->isVisible()) dialog->reject();
    });
    poll->start();
}

// ---------------------------------------------------------------------------
// Popup menu
// ---------------------------------------------------------------------------

TEST(ZELPopupMenu, CountsAsModalWhileOpen) {
    TZELPopupMenu menu;
    menu.addAction(QStringLiteral("One"));
    menu.addAction(QStringLiteral("Two"));
    const int32_t before = ModalDialogCounter.load();
    // Stays -1 if the queued lambda does not run, so the comparison below also fails when the menu
    // was not open in between.
    int32_t whileOpen = -1;
    // Queued before Popup, which returns once the menu is closed. The zero timer fires in the
    // menu's event loop, reads the counter there and closes the menu.
    QTimer::singleShot(0, &menu, [&] {
        whileOpen = ModalDialogCounter.load();
        SaveScreenshot(menu, QStringLiteral("TZELPopupMenu"));
        menu.close();
    });
    menu.Popup(50, 50);
    EXPECT_EQ(whileOpen, before + 1);
    EXPECT_EQ(ModalDialogCounter.load(), before);
}

// ---------------------------------------------------------------------------
// File dialogs
// ---------------------------------------------------------------------------

struct FileDialogTest : ::testing::Test {
    // Removes the folder and its files when the fixture is destroyed, so each test starts with a
    // new a.txt and b.log.
    QTemporaryDir Dir;
    QString Folder;

    FileDialogTest() {
        QDir(Dir.path()).mkpath(QStringLiteral("sub"));
        Folder = Dir.path() + QStringLiteral("/sub");
        for (const char* name : {"a.txt", "b.log"}) {
            QFile file(Folder + u'/' + QLatin1String(name));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }
    // Takes out the hook that a test may have installed, so that later dialogs are not moved by
    // it.
    ~FileDialogTest() override { SetVisualOutputServices({}); }
};

// Keeps the size and sets the top left corner to (40, 30). It is a plain function because the
// services take its address.
QRect MoveToFixedPlace(const QRect& Rect) { return QRect(QPoint(40, 30), Rect.size()); }

TEST_F(FileDialogTest, OpenDialogStartsInTheFileFolderAndKeepsOffTheOutput) {
    TQMXOpenDialog dialog;
    dialog.Title = QStringLiteral("Pick");
    dialog.Filter = QStringLiteral("Text|*.txt|Logs|*.log;*.old");
    // The index counts the name and pattern pairs from 1, so 2 selects Logs. Its patterns,
    // separated by ";", appear in the Qt filter separated by blanks.
    dialog.FilterIndex = 2;
    dialog.Options |= ofFileMustExist;
    // A stored path with "\" separators and a drive letter.
    dialog.FileName = QStringLiteral("C:") + QString(Folder).replace(u'/', u'\\') + QStringLiteral("\\b.log");

    // Set inside the modal check and tested after Execute. It shows that the checks were reached,
    // since an ASSERT that fails in the lambda would not end the test itself.
    bool checked = false;
    WhenModalShows([&](QWidget* Modal) {
        auto* fileDialog = qobject_cast<QFileDialog*>(Modal);
        ASSERT_NE(fileDialog, nullptr);
        checked = true;
        EXPECT_EQ(fileDialog->windowTitle(), QStringLiteral("Pick"));
        EXPECT_EQ(fileDialog->directory().absolutePath(), QDir(Folder).absolutePath());
        EXPECT_EQ(fileDialog->selectedNameFilter(), QStringLiteral("Logs (*.log *.old)"));
        // The window is captured and the adjust timer runs only while Execute is busy; both are
        // checked again as released at the end of the test.
        EXPECT_EQ(dialog.CapturedWindow(), Modal);
        EXPECT_TRUE(dialog.IsAdjustTimerActive());

        // Without a hook the window stays; with one it moves where the hook
        // puts it (while the program is the active one).
        ASSERT_TRUE(QTest::qWaitForWindowActive(Modal));
        // Taken after the window has become active, so that the window system's own placement is
        // not mistaken for a move by AdjustDialogPosition.
        const QPoint placed = Modal->frameGeometry().topLeft();
        dialog.AdjustDialogPosition();
        EXPECT_EQ(Modal->frameGeometry().topLeft(), placed);
        TVisualOutputServices output;
        output.WindowRect = &MoveToFixedPlace;
        SetVisualOutputServices(output);
        dialog.AdjustDialogPosition();
        EXPECT_EQ(Modal->frameGeometry().topLeft(), QPoint(40, 30));

        SaveScreenshot(*Modal, QStringLiteral("TQMXOpenDialog"));
        // Picks the file and thereby ends the dialog, which lets Execute below return true.
        zeltest::ChooseFile(*fileDialog, Folder + QStringLiteral("/b.log"));
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_TRUE(checked);
    // No InitialDir was given: it comes from the folder of the stored path, with the drive letter
    // removed and a closing "/".
    EXPECT_EQ(dialog.InitialDir, Folder + u'/');
    // Compared in canonical form, because the temporary folder may be reached through a symbolic
    // link and the two spellings would then differ.
    EXPECT_EQ(QFileInfo(dialog.FileName).canonicalFilePath(),
              QFileInfo(Folder + QStringLiteral("/b.log")).canonicalFilePath());
    EXPECT_EQ(dialog.Files.size(), 1);
    EXPECT_EQ(dialog.FilterIndex, 2);
    EXPECT_EQ(dialog.CapturedWindow(), nullptr);
    EXPECT_FALSE(dialog.IsAdjustTimerActive());
}

TEST_F(FileDialogTest, CancelKeepsTheNamesAndABareNameKeepsTheStartFolder) {
    TQMXSaveDialog dialog;
    dialog.InitialDir = Folder;
    // A name without a folder must not replace the given InitialDir, neither when the dialog
    // starts nor after it is cancelled.
    dialog.FileName = QStringLiteral("new.txt");
    dialog.DefaultExt = QStringLiteral("txt");
    WhenModalShows([&](QWidget* Modal) {
        auto* fileDialog = qobject_cast<QFileDialog*>(Modal);
        ASSERT_NE(fileDialog, nullptr);
        EXPECT_EQ(fileDialog->acceptMode(), QFileDialog::AcceptSave);
        // Options does not contain ofOverwritePrompt here, so Qt's own question is switched off;
        // the next test sets the option and expects the reverse.
        EXPECT_TRUE(fileDialog->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(fileDialog->directory().absolutePath(), QDir(Folder).absolutePath());
        EXPECT_EQ(fileDialog->defaultSuffix(), QStringLiteral("txt"));
        fileDialog->reject();
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, QStringLiteral("new.txt"));
    EXPECT_EQ(dialog.InitialDir, Folder);
}

TEST_F(FileDialogTest, AStayOnTopParentStopsStayingOnTop) {
    QWidget parent(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    parent.setGeometry(100, 100, 200, 100);
    parent.show();
    TQMXSaveDialog dialog;
    dialog.Options |= ofOverwritePrompt;
    WhenModalShows([&](QWidget* Modal) {
        EXPECT_EQ(Modal->parentWidget(), &parent);
        EXPECT_FALSE(qobject_cast<QFileDialog*>(Modal)->testOption(QFileDialog::DontConfirmOverwrite));
        qobject_cast<QDialog*>(Modal)->reject();
    });
    dialog.Execute(&parent);
    // Qt hides a window when its flags are changed with setWindowFlags. Visibility and geometry
    // are therefore checked along with the flag: the parent has to be back in its old place.
    EXPECT_FALSE(parent.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(parent.isVisible());
    EXPECT_EQ(parent.geometry(), QRect(100, 100, 200, 100));
}

TEST_F(FileDialogTest, PictureDialogPreviewsTheCurrentImage) {
    // Twice as wide as high, so when it is fitted into the preview the width is expected to be the
    // limiting side.
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString picture = Folder + QStringLiteral("/red.png");
    ASSERT_TRUE(image.save(picture));

    TQMXOpenPictureDialog dialog;
    EXPECT_TRUE(dialog.Filter.startsWith(QStringLiteral("All images|"))) << dialog.Filter.toStdString();
    EXPECT_TRUE(dialog.Filter.contains(QStringLiteral("*.png")));
    dialog.FileName = picture;
    WhenModalShows([&](QWidget* Modal) {
        auto* fileDialog = qobject_cast<QFileDialog*>(Modal);
        auto* preview = Modal->findChild<QLabel*>(QStringLiteral("PicturePreview"));
        ASSERT_NE(preview, nullptr);
        // Emitting the signal by hand takes the place of a user moving through the file list, and
        // the preview is updated before the call returns.
        emit fileDialog->currentChanged(picture);
        EXPECT_FALSE(preview->pixmap().isNull());
        EXPECT_EQ(preview->pixmap().width(), preview->width()) << "scaled to the preview";
        SaveScreenshot(*Modal, QStringLiteral("TQMXOpenPictureDialog"));
        // An empty text file from the fixture. The old picture has to go, or the preview would
        // show red.png for a file that is no picture.
        emit fileDialog->currentChanged(Folder + QStringLiteral("/a.txt"));
        EXPECT_TRUE(preview->pixmap().isNull()) << "no picture: empty preview";
        fileDialog->reject();
    });
    dialog.Execute();
}

// ---------------------------------------------------------------------------
// Speed buttons
// ---------------------------------------------------------------------------

struct SpeedButtonTest : ::testing::Test {
    // Declared before Button and so destroyed after it: the list outlives the button that shows
    // it. Index 0 is red, 1 green and 2 blue.
    TImageList Images;
    TQMXSpeedButton Button;

    SpeedButtonTest() {
        for (QColor color : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) Images.Add(Filled(color));
        Button.resize(60, 40);
    }
};

TEST_F(SpeedButtonTest, DownShowsTheDownImage) {
    // Both indexes are set while there is no list to check them against. They have to be kept as
    // they are and take effect when the list arrives.
    Button.SetImageIndex(0);
    Button.SetImageIndexDown(2);
    Button.SetImageList(&Images);
    EXPECT_EQ(Button.ShownImageIndex(), 0) << "an index set before the list";

    Button.SetDown(true);
    EXPECT_TRUE(Button.Down());
    EXPECT_EQ(Button.ShownImageIndex(), 2);
    Button.SetDown(false);
    EXPECT_EQ(Button.ShownImageIndex(), 0);

    // A click on the toggle switches it, with its image.
    Mouse(Button, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
    Mouse(Button, QEvent::MouseButtonRelease, QPoint(10, 10), Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(Button.Down());
    EXPECT_EQ(Button.ShownImageIndex(), 2);

    // Indexes are limited to the list.
    Button.SetImageIndexDown(10);
    // The list has three images, so 10 is cut to the last index, 2. At the other end -7 becomes
    // -1, which stands for no image.
    EXPECT_EQ(Button.ImageIndexDown(), 2);
    Button.SetImageIndex(-7);
    EXPECT_EQ(Button.ImageIndex(), -1);
}

TEST_F(SpeedButtonTest, FollowsTheImageListAndForgetsAFreedOne) {
    // Held by pointer so that the list can be freed while the button that uses it still lives.
    auto list = std::make_unique<TImageList>();
    list->Add(Filled(Qt::red));
    Button.SetImageList(list.get());
    Button.SetImageIndex(0);
    const QImage red = Button.grab().toImage();

    list->Replace(0, Filled(Qt::blue));
    EXPECT_NE(Button.grab().toImage(), red) << "a change of the list's content shows";

    list.reset();
    EXPECT_EQ(Button.ImageList(), nullptr);
    // The button is made to change and paint after the list is gone; a pointer kept to the freed
    // list would be used here.
    Button.SetDown(true);  // repaints without the freed list
    Button.grab();
}

TEST_F(SpeedButtonTest, RightClickFiresOnceAndShowsNoContextMenu) {
    int rightClicks = 0;
    int menus = 0;
    int clicks = 0;
    // With this policy Qt emits a signal in place of opening a menu, so a context menu that gets
    // through is counted without blocking the test.
    Button.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&Button, &QWidget::customContextMenuRequested, [&] { ++menus; });
    QObject::connect(&Button, &QAbstractButton::clicked, [&] { ++clicks; });
    Button.OnRightClick = [&](QObject* Sender) {
        EXPECT_EQ(Sender, &Button);
        ++rightClicks;
    };

    const QPoint at(10, 10);
    Mouse(Button, QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, Button.mapToGlobal(at));
    // Sent between press and release, with OnRightClick set. The button has to swallow it, and it
    // must not count as a second right click.
    QApplication::sendEvent(&Button, &menu);
    Mouse(Button, QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(rightClicks, 1);
    EXPECT_EQ(menus, 0);
    EXPECT_EQ(clicks, 0);

    // With a modifier it is an ordinary right press.
    Mouse(Button, QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton, Qt::ShiftModifier);
    Mouse(Button, QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton, Qt::ShiftModifier);
    // The count is still 1 from the first press: the one with Shift did not call OnRightClick.
    EXPECT_EQ(rightClicks, 1);

    // Without OnRightClick the context menu is the button's.
    Button.OnRightClick = nullptr;
    QContextMenuEvent second(QContextMenuEvent::Mouse, at, Button.mapToGlobal(at));
    QApplication::sendEvent(&Button, &second);
    EXPECT_EQ(menus, 1);
}

TEST(SpeedButtonHover, AMissedLeaveIsTakenBackByTheIdleReset) {
    QWidget window;
    // Placed well away from the screen corner, because the test later moves the pointer to (0, 0)
    // to have it outside both buttons.
    window.setGeometry(400, 400, 200, 60);
    TQMXSpeedButton first(&window);
    TQMXSpeedButton second(&window);
    first.setGeometry(0, 0, 60, 40);
    second.setGeometry(80, 0, 60, 40);
    first.setAutoRaise(true);
    first.SetAutoUnBorder(true);
    second.SetAutoUnBorder(true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    SendEnter(first);
    EXPECT_TRUE(first.IsMouseInside());
    // Entering another button takes the look from the first.
    SendEnter(second);
    // No leave event was sent to the first button. One button at a time can have the hover look,
    // so the second one's enter ends it.
    EXPECT_FALSE(first.IsMouseInside());
    EXPECT_TRUE(second.IsMouseInside());

    // The mouse is over the second: the reset leaves it.
    QCursor::setPos(second.mapToGlobal(QPoint(5, 5)));
    TQMXSpeedButton::UnBorderBorderedButtonsWithNoMouseIn();
    EXPECT_TRUE(second.IsMouseInside());

    // The pointer left without a leave message.
    SendEnter(first);
    const QImage hovered = first.grab().toImage();
    // Moves the real pointer only. The reset has to compare pointer and button itself, since the
    // button still believes the mouse is inside.
    QCursor::setPos(0, 0);
    TQMXSpeedButton::UnBorderBorderedButtonsWithNoMouseIn();
    EXPECT_FALSE(first.IsMouseInside());
    EXPECT_NE(first.grab().toImage(), hovered) << "repainted without the hover look";

    // A button without AutoUnBorder keeps its look.
    second.SetAutoUnBorder(false);
    SendEnter(second);
    // The pointer is still at (0, 0), outside the button, yet the reset passes it over. The leave
    // event below is what ends its look.
    TQMXSpeedButton::UnBorderBorderedButtonsWithNoMouseIn();
    EXPECT_TRUE(second.IsMouseInside());
    SendLeave(second);
    EXPECT_FALSE(second.IsMouseInside());
}

TEST(SpeedButton, FixedFontHeightKeepsThePixelHeight) {
    TQMXSpeedButtonNoSubClassing button;
    button.setText(QStringLiteral("M"));
    button.resize(40, 40);
    EXPECT_TRUE(button.FixedFontHeight());
    EXPECT_EQ(button.Layout(), blGlyphBottom);
    // QFontInfo gives the size in pixels even for a font set in points, for which pixelSize() of
    // the font itself would be -1. After the paint the font has to carry that pixel size directly.
    const int pixels = QFontInfo(button.font()).pixelSize();
    button.grab();
    EXPECT_EQ(button.font().pixelSize(), pixels);

    TQMXSpeedButton plain;
    EXPECT_FALSE(plain.FixedFontHeight());
    plain.SetFixedFontHeight(true);
    EXPECT_TRUE(plain.FixedFontHeight());
    plain.SetFixedFontHeight(false);
    EXPECT_FALSE(plain.FixedFontHeight());
}

TEST(SpeedButton, Screenshots) {
    TImageList images;
    images.Add(Filled(QColor(0x20, 0x80, 0xC0)));
    for (TButtonLayout layout : {blGlyphLeft, blGlyphBottom}) {
        TQMXSpeedButton button;
        button.setText(QStringLiteral("Mute"));
        button.SetImageList(&images);
        button.SetImageIndex(0);
        button.SetLayout(layout);
        button.resize(70, 44);
        SaveScreenshot(button, layout == blGlyphLeft ? QStringLiteral("TQMXSpeedButton")
                                                     : QStringLiteral("TQMXSpeedButton_GlyphBottom"));
    }
}

// ---------------------------------------------------------------------------
// Splitter and height sizer
// ---------------------------------------------------------------------------

TEST(NotifySplitter, ReportsTheStartOfADrag) {
    TNotifySplitter splitter(Qt::Horizontal);
    splitter.addWidget(new QWidget);
    splitter.addWidget(new QWidget);
    splitter.setHandleWidth(6);
    splitter.resize(200, 60);
    splitter.show();
    // Qt keeps a handle for each widget, and number 0 is hidden at the edge. Number 1 is the bar
    // between the two widgets.
    QSplitterHandle* handle = splitter.handle(1);
    ASSERT_NE(handle, nullptr);
    QList<int> sizesAtStart;
    int starts = 0;
    splitter.OnStartSplitting = [&](QObject* Sender) {
        EXPECT_EQ(Sender, &splitter);
        ++starts;
        // Read inside the callback: if the splitter reported after the first move, these sizes
        // would already differ from the ones before the press.
        sizesAtStart = splitter.sizes();
    };
    const QList<int> before = splitter.sizes();
    Mouse(*handle, QEvent::MouseButtonPress, QPoint(2, 10), Qt::LeftButton, Qt::LeftButton);
    Mouse(*handle, QEvent::MouseMove, QPoint(22, 10), Qt::NoButton, Qt::LeftButton);
    Mouse(*handle, QEvent::MouseButtonRelease, QPoint(22, 10), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(sizesAtStart, before) << "reported before the drag moved anything";
    EXPECT_NE(splitter.sizes(), before);
    // A press with another button starts no drag, so the count stays at 1.
    Mouse(*handle, QEvent::MouseButtonPress, QPoint(2, 10), Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(starts, 1);

    const QImage bar = handle->grab().toImage();
    EXPECT_EQ(bar.pixelColor(0, 20).rgb(), splitter.palette().color(QPalette::Dark).rgb());
    EXPECT_EQ(bar.pixelColor(bar.width() - 1, 20).rgb(), QColor(Qt::white).rgb());
    SaveScreenshot(splitter, QStringLiteral("TNotifySplitter"));
}

struct HeightSizerTest : ::testing::Test {
    QWidget Parent;
    // Declared after Parent and so destroyed first. It leaves Parent's list of children in time;
    // in the reverse order Parent would try to delete a member that is not on the heap.
    THeightSizer Sizer{&Parent};
    QWidget Base;
    int Sized = 0;

    HeightSizerTest() {
        Parent.setGeometry(100, 100, 150, 100);
        Parent.show();
        Sizer.OnSized = [this](QObject* Sender) {
            EXPECT_EQ(Sender, &Sizer);
            ++Sized;
        };
    }

    // A drag from the bar, Travel pixels down.
    void Drag(int Travel) {
        // Moves in two steps, the way a real drag does: with Travel = 30 the pointer goes from y =
        // 1 to 16 and then to 31.
        Mouse(Sizer, QEvent::MouseButtonPress, QPoint(10, 1), Qt::LeftButton, Qt::LeftButton);
        Mouse(Sizer, QEvent::MouseMove, QPoint(10, 1 + Travel / 2), Qt::NoButton, Qt::LeftButton);
        Mouse(Sizer, QEvent::MouseMove, QPoint(10, 1 + Travel), Qt::NoButton, Qt::LeftButton);
        Mouse(Sizer, QEvent::MouseButtonRelease, QPoint(10, 1 + Travel), Qt::LeftButton, Qt::NoButton);
    }
};

TEST_F(HeightSizerTest, DraggingChangesTheParentHeight) {
    EXPECT_EQ(Sizer.geometry(), QRect(0, 98, 150, 2)) << "along the parent's bottom";

    // Without a base control the bar does nothing.
    Drag(30);
    EXPECT_EQ(Parent.height(), 100);
    EXPECT_EQ(Sized, 0);

    Sizer.SetBaseControl(&Base);
    Mouse(Sizer, QEvent::MouseButtonPress, QPoint(10, 1), Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(Sizer.IsActive());
    Mouse(Sizer, QEvent::MouseMove, QPoint(10, 21), Qt::NoButton, Qt::LeftButton);
    // Searches the top-level windows because the line is drawn as a window of its own; the lambda
    // runs at once and gives null when no line is visible.
    auto* line = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* band = qobject_cast<QRubberBand*>(w); band && band->isVisible()) return band;
        return static_cast<QRubberBand*>(nullptr);
    }();
    ASSERT_NE(line, nullptr);
    // The line is one pixel high, as wide as the bar, and lies at the pointer's height, y = 21
    // counted from the top of the bar.
    EXPECT_EQ(line->geometry(), QRect(Sizer.mapToGlobal(QPoint(0, 21)), QSize(150, 1)));
    Mouse(Sizer, QEvent::MouseMove, QPoint(10, 31), Qt::NoButton, Qt::LeftButton);
    Mouse(Sizer, QEvent::MouseButtonRelease, QPoint(10, 31), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(Sizer.IsActive());
    // The distance dragged counts, not the pointer's position: pressed at y = 1 and released at 31
    // gives 100 + 30 = 130.
    EXPECT_EQ(Parent.height(), 130);
    EXPECT_EQ(Sized, 1);
    EXPECT_EQ(Sizer.geometry(), QRect(0, 128, 150, 2)) << "still along the bottom";

    SaveScreenshot(Parent, QStringLiteral("THeightSizer"));

    Drag(-500);
    // 130 - 500 would be negative. The height stops at 2, the height of the bar, so the bar can
    // still be reached.
    EXPECT_EQ(Parent.height(), 2);
    EXPECT_EQ(Sized, 2);
}

// ---------------------------------------------------------------------------
// Panel
// ---------------------------------------------------------------------------

TEST(QMXPanel, HotSpotLightsUpWhileTheMouseIsOver) {
    TQMXPanel panel;
    panel.resize(120, 40);
    panel.SetTransparent(true);
    panel.SetColor(QColor(Qt::darkGreen));
    panel.SetHotSpotOnMouseEnter(true);

    // Entering changes two properties at once, colour and transparency. Both have to return to the
    // values set above when the mouse leaves.
    SendEnter(panel);
    EXPECT_FALSE(panel.Transparent());
    EXPECT_EQ(panel.Color(), panel.palette().color(QPalette::Light));
    EXPECT_EQ(panel.grab().toImage().pixelColor(2, 2).rgb(), panel.palette().color(QPalette::Light).rgb());
    SendLeave(panel);
    EXPECT_TRUE(panel.Transparent());
    EXPECT_EQ(panel.Color(), QColor(Qt::darkGreen));

    // With the hot spot switched off, the same enter event must leave the panel transparent.
    panel.SetHotSpotOnMouseEnter(false);
    SendEnter(panel);
    EXPECT_TRUE(panel.Transparent());
}

TEST(QMXPanel, PaintsItsColourAndCaption) {
    QWidget parent;
    parent.resize(200, 60);
    TQMXPanel panel(&parent);
    panel.setGeometry(0, 0, 160, 40);
    EXPECT_EQ(panel.Color(), parent.palette().color(QPalette::Window)) << "the parent's colour by default";
    panel.SetColor(QColor(0x30, 0x30, 0x60));
    panel.setPalette([&] {
        QPalette p = panel.palette();
        p.setColor(QPalette::WindowText, Qt::white);
        return p;
    }());
    const QImage empty = panel.grab().toImage();
    EXPECT_EQ(empty.pixelColor(80, 20), QColor(0x30, 0x30, 0x60));

    panel.SetCaption(QStringLiteral("Caption\tTab"));
    panel.SetAlignment(Qt::AlignLeft);
    const QImage left = panel.grab().toImage();
    EXPECT_NE(left, empty);
    // Left aligned: the text starts at the left edge, the right part stays
    // empty.
    const auto columnHasText = [](const QImage& Image, int X) {
        for (int y = 0; y < Image.height(); ++y)
            if (Image.pixelColor(X, y) != QColor(0x30, 0x30, 0x60)) return true;
        return false;
    };
    // Column 155 lies close to the right edge of the 160 pixel wide panel. Centred or
    // right-aligned drawing that reached it would show here.
    EXPECT_FALSE(columnHasText(left, 155));
    SaveScreenshot(panel, QStringLiteral("TQMXPanel"));
}

// ---------------------------------------------------------------------------
// Informators
// ---------------------------------------------------------------------------

struct InformatorTest : ::testing::Test {
    int64_t Now = 100000;
    TQMXSingleValueInformator Informator{nullptr};

    InformatorTest() {
        // Reads Now through this fixture with 1000 ticks a second, so Now counts milliseconds. The
        // destructor takes the timer out again before Now is gone.
        SetGlobalHighPerformanceTimer(new THighPerformanceTimer(
            true, [this] { return Now; }, 1000));
        Informator.resize(100, 40);
    }
    ~InformatorTest() override { SetGlobalHighPerformanceTimer(nullptr); }

    // Slots gives the entries from oldest to newest, so front() is the next one to be overwritten
    // and back() the latest written.
    std::vector<int64_t> Values() const {
        std::vector<int64_t> values;
        for (const auto& slot : Informator.Slots()) values.push_back(slot.Value);
        return values;
    }
};

TEST_F(InformatorTest, KeepsOneValuePerPixelOfWidth) {
    EXPECT_EQ(Informator.Value(), 0);
    // The ring has 100 slots at this width. Values 1 to 100 fill slots 0 to 99, then 101 to 130
    // overwrite slots 0 to 29. The write index is now 30, and that slot still holds 31, the oldest
    // value.
    for (int i = 1; i <= 130; ++i) Informator.SetValue(i);
    std::vector<int64_t> values = Values();
    ASSERT_EQ(values.size(), 100u);
    EXPECT_EQ(values.front(), 31);
    EXPECT_EQ(values.back(), 130);
    EXPECT_EQ(Informator.Value(), 31) << "the slot the next value fills: write index 30";
    Informator.SetValue2(7);
    EXPECT_EQ(Informator.Value2(), 7) << "the same slot";

    // Narrowed to the write index (30): it wraps and the rest counts.
    Informator.resize(30, 40);
    Informator.SetValue(500);
    values = Values();
    ASSERT_EQ(values.size(), 30u);
    EXPECT_EQ(values.back(), 500);
    EXPECT_EQ(values.front(), 102);

    // Wider: the new slots count once they are written.
    Informator.resize(40, 40);
    Informator.SetValue(7);
    values = Values();
    EXPECT_EQ(values, (std::vector<int64_t>{500, 7}));
}

TEST_F(InformatorTest, MaximumRisesAndIsHalvedAfterItsInterval) {
    Informator.SetValueSuffix(QStringLiteral(" dB"));
    // The lower limit is 1, not 0; the end of the test checks the same limit for values that are
    // set directly.
    EXPECT_EQ(Informator.MaxValue(), 1);
    Informator.SetValue(1234);
    EXPECT_EQ(Informator.MaxValue(), 1234);
    EXPECT_EQ(Informator.MaxValueStr(), QStringLiteral("Max: ") + IntToStrGrouped(1234) + QStringLiteral(" dB"));

    // Without an interval the maximum stays.
    Now = 200000;
    Informator.SetValue(1);
    EXPECT_EQ(Informator.MaxValue(), 1234);
    // With one, a maximum that is still shown stays as well.
    Informator.SetResetMaxValueIntervall(1000);
    // 1234 is one of three values in a graph of 100 slots. It is still drawn, so halving it would
    // cut off the graph.
    Informator.SetValue(1);
    EXPECT_EQ(Informator.MaxValue(), 1234);

    // A raise at 200000 with 1000 ms: halved after 206000, then every 5 s.
    Informator.SetValue(2000);
    for (int i = 0; i < 100; ++i) Informator.SetValue(3);  // 2000 scrolls out
    // The first halving waits for the interval plus 5 s: 200000 + 1000 + 5000 = 206000. The next
    // comes 5000 later, at 211000. The values one millisecond earlier show that the limits are
    // exact.
    const std::pair<int64_t, int64_t> steps[] = {{205999, 2000}, {206000, 1000}, {210999, 1000}, {211000, 500}};
    for (const auto& [now, maximum] : steps) {
        Now = now;
        // The maximum is looked at when a value is set, so each step feeds one. 3 is too small to
        // raise it again.
        Informator.SetValue(3);
        EXPECT_EQ(Informator.MaxValue(), maximum) << now;
    }
    // The text keeps the highest value reached, 2000, while the maximum used for scaling has
    // already sunk to 500.
    EXPECT_EQ(Informator.MaxValueStr(), QStringLiteral("Max: ") + IntToStrGrouped(2000) + QStringLiteral(" dB"));

    Informator.SetMaxValue(0);
    EXPECT_EQ(Informator.MaxValue(), 1);
    Informator.SetMaxValue2(-4);
    EXPECT_EQ(Informator.MaxValue2(), 1);
}

TEST_F(InformatorTest, SecondAndThirdSeriesFillTheNextSlot) {
    // Before the first SetValue there is no slot to write into, and the 99 is dropped; otherwise
    // stored[0].Value2 would not be 0 at the end.
    Informator.SetValue2(99);  // no slot yet
    EXPECT_EQ(Informator.Value2(), 0);
    // SetValue writes its slot and moves on. The 20 and 30 that follow therefore land in slot 1,
    // which SetValue(11) then completes, so the other series have to be set before the value they
    // belong to.
    Informator.SetValue(10);
    Informator.SetValue2(20);
    Informator.SetValue3(30);
    EXPECT_EQ(Informator.Value2(), 20);
    EXPECT_EQ(Informator.Value3(), 30);
    // The second and third series share this maximum: 30 came in through SetValue3.
    EXPECT_EQ(Informator.MaxValue2(), 30);
    Informator.SetValue(11);
    const auto stored = Informator.Slots();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1].Value, 11);
    EXPECT_EQ(stored[1].Value2, 20);
    EXPECT_EQ(stored[1].Value3, 30);
    EXPECT_EQ(stored[0].Value2, 0);
}

TEST_F(InformatorTest, PaintsTheSeriesOnlyWhileTheProgramRuns) {
    QWidget parent;
    parent.resize(120, 50);
    TQMXSingleValueInformator informator(&parent);
    informator.setGeometry(0, 0, 100, 40);
    informator.SetCaption(QStringLiteral("FPS"));
    informator.SetValueStr(QStringLiteral("60"));
    for (int i = 0; i < 100; ++i) {
        // Set before SetValue, so that both figures of one pass end up in the same slot.
        informator.SetValue2(i % 20);
        informator.SetValue(i % 50);
    }
    informator.SetNeedsRedraw(true);
    // Taken while the program counts as closed. The paint leaves out the graph but still clears
    // the redraw request.
    const QImage closed = informator.grab().toImage();
    EXPECT_FALSE(informator.NeedsRedraw());

    // exchange returns the old state, which is put back after the grab so that other tests find
    // the flag as it was.
    const bool wasClosed = ApplicationFormClosed.exchange(false);
    const QImage running = informator.grab().toImage();
    SaveScreenshot(informator, QStringLiteral("TQMXSingleValueInformator"));
    ApplicationFormClosed = wasClosed;
    EXPECT_NE(running, closed);
    // Looks for an exact colour match anywhere from row 10 down, so it tells that something was
    // drawn in that colour but not where.
    const auto has = [&](const QColor& Color) {
        for (int y = 10; y < running.height(); ++y)
            for (int x = 0; x < running.width(); ++x)
                if (running.pixelColor(x, y) == Color) return true;
        return false;
    };
    EXPECT_TRUE(has(QColor(0x00, 0x80, 0x80)));
    EXPECT_TRUE(has(QColor(0xFF, 0xFF, 0x00)));
}

// The pass repaints a gauge only when a paint would draw something new: a
// standing show feeds the same figures every cycle.
TEST_F(InformatorTest, ShownChangesOnlyWithWhatAPaintDraws) {
    EXPECT_TRUE(Informator.TakeShownChange()) << "never drawn";
    // Fills all 100 slots with the same value. One more 5 then scrolls the graph without changing
    // a pixel, which must not count as a change.
    for (int i = 0; i < 100; ++i) Informator.SetValue(5);
    Informator.SetValueStr(QStringLiteral("0.05"));
    (void)Informator.grab();
    EXPECT_FALSE(Informator.TakeShownChange()) << "the paint drew this state";
    Informator.SetValue(5);  // scrolls a flat graph: draws the same
    Informator.SetValueStr(QStringLiteral("0.05"));
    EXPECT_FALSE(Informator.TakeShownChange());

    // The entries run in this order on one informator, each starting from the state the one before
    // has left, so every step has to bring a figure that is really new.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"value", [&] { Informator.SetValue(6); }},
        {"second series", [&] { Informator.SetValue2(1); }},
        {"value text", [&] { Informator.SetValueStr(QStringLiteral("0.06")); }},
        {"caption", [&] { Informator.SetCaption(QStringLiteral("FPS")); }},
        {"maximum", [&] { Informator.SetMaxValue(500); }},
        {"size", [&] { Informator.resize(100, 30); }},
    };
    for (const auto& [what, change] : changes) {
        change();
        EXPECT_TRUE(Informator.TakeShownChange()) << what;
        // Asking already takes the change as drawn, without a paint in between. A caller that gets
        // true has to repaint, because the next call will not report it again.
        EXPECT_FALSE(Informator.TakeShownChange()) << what << ": already counted as drawn";
    }
}

TEST(MultiValueInformator, SharesItsWidth) {
    QWidget parent;
    parent.resize(300, 40);
    TQMXMultiValueInformator row(&parent);
    EXPECT_EQ(row.NumValues(), 1);
    EXPECT_EQ(row.width(), 50);
    row.SetNumValues(3);
    ASSERT_EQ(row.NumValues(), 3);
    // Three informators share the default width of 50, and 50 / 3 is 16 in whole pixels.
    EXPECT_EQ(row.GetValueInformator(0)->width(), 16);
    EXPECT_EQ(row.GetValueInformator(3), nullptr);
    EXPECT_EQ(row.GetValueInformator(-1), nullptr);

    row.resize(50, 30);
    // Qt holds back the resize event of a widget that is not shown, so it is sent by hand to make
    // the row lay out its informators.
    QResizeEvent resized(QSize(50, 30), QSize(50, 29));
    QApplication::sendEvent(&row, &resized);
    // 50 = 3 * 16 + 2: the two pixels left over go to the first two informators, one each, and the
    // row is filled without a gap.
    const int widths[] = {17, 17, 16};
    const int lefts[] = {0, 17, 34};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(row.GetValueInformator(i)->width(), widths[i]) << i;
        EXPECT_EQ(row.GetValueInformator(i)->x(), lefts[i]) << i;
        EXPECT_EQ(row.GetValueInformator(i)->height(), 30) << i;
    }

    row.SetNeedsRedraw(true);
    EXPECT_TRUE(row.NeedsRedraw());
    // The row hands the request on, so each informator paints anew and not just the row behind
    // them.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(row.GetValueInformator(i)->NeedsRedraw());

    EXPECT_TRUE(row.TakeShownChange());
    EXPECT_FALSE(row.TakeShownChange());
    row.GetValueInformator(2)->SetValueStr(QStringLiteral("7"));
    EXPECT_TRUE(row.TakeShownChange()) << "one informator would draw anew";
    EXPECT_FALSE(row.TakeShownChange());

    row.SetNumValues(1);
    EXPECT_EQ(row.NumValues(), 1);
    // Counts the child widgets themselves, because informators that were merely dropped from the
    // row's list would still be children and be drawn.
    EXPECT_EQ(row.findChildren<TQMXSingleValueInformator*>().size(), 1);
}

TEST(MultiValueInformator, RightEdgeGripChangesTheWidth) {
    QWidget parent;
    parent.setGeometry(100, 100, 300, 40);
    TQMXMultiValueInformator row(&parent);
    row.setGeometry(0, 0, 90, 30);
    row.SetNumValues(2);
    parent.show();
    // The informators cover the row entirely, so its right edge can be reached only through the
    // last of them.
    TQMXSingleValueInformator* last = row.GetValueInformator(1);

    // The pointer over the grip shows the sizing cursor; the informators'
    // mouse messages reach the row.
    Mouse(*last, QEvent::MouseMove, QPoint(last->width() - 2, 10), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(last->cursor().shape(), Qt::SizeHorCursor);
    Mouse(*last, QEvent::MouseMove, QPoint(5, 10), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(last->cursor().shape(), Qt::ArrowCursor);

    Mouse(*last, QEvent::MouseButtonPress, QPoint(last->width() - 2, 10), Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(row.IsSizingWidth());
    Mouse(*last, QEvent::MouseMove, QPoint(last->width() + 30, 10), Qt::NoButton, Qt::LeftButton);
    // The width follows the pointer's position in the row. The last informator starts at 45 and
    // the pointer is at 45 + 30 inside it, which makes 120; the distance from the press would have
    // given 122.
    EXPECT_EQ(row.width(), 45 + 45 + 30);
    Mouse(*last, QEvent::MouseButtonRelease, QPoint(5, 10), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(row.IsSizingWidth());

    // Other alignments have no grip.
    row.SetAlign(alClient);
    const int width = row.width();
    // Pressed on the last pixel column, where the grip was before the alignment changed.
    Mouse(row, QEvent::MouseButtonPress, QPoint(width - 1, 10), Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(row.IsSizingWidth());
    Mouse(row, QEvent::MouseButtonRelease, QPoint(width - 1, 10), Qt::LeftButton, Qt::NoButton);

    // The graphs are painted only while this flag is false; it is set back after the screenshot.
    ApplicationFormClosed = false;
    for (int i = 0; i < 2; ++i) {
        row.GetValueInformator(i)->SetCaption(i == 0 ? QStringLiteral("UPS") : QStringLiteral("FPS"));
        for (int v = 0; v < 60; ++v) row.GetValueInformator(i)->SetValue((v * (i + 3)) % 40);
    }
    SaveScreenshot(row, QStringLiteral("TQMXMultiValueInformator"));
    ApplicationFormClosed = true;
}

TEST(MultiValueInformator, FedFromAnotherThreadUnderItsLock) {
    // Without a parent and not shown: the grabs below paint it on the test's own thread, as Qt
    // requires for widgets.
    TQMXMultiValueInformator row(nullptr);
    row.SetNumValues(2);
    std::thread feeder([&] {
        for (int i = 0; i < 2000; ++i) {
            // Both writes lie inside one Lock and Unlock pair, while the other thread may be
            // painting the same slots and text.
            row.Lock();
            row.GetValueInformator(0)->SetValue(i);
            row.GetValueInformator(1)->SetValueStr(QString::number(i));
            row.Unlock();
        }
    });
    for (int i = 0; i < 20; ++i) row.grab();
    // The thread has to end before the last values are read, and before row, which it uses by
    // reference, is destroyed.
    feeder.join();
    EXPECT_EQ(row.GetValueInformator(0)->Slots().back().Value, 1999) << "the newest value";
    EXPECT_EQ(row.GetValueInformator(1)->ValueStr(), QStringLiteral("1999"));
}

}  // namespace
