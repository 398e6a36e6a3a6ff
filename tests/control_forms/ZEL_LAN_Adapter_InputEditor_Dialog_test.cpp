// The adapter input editor: recorded adapter lines (port and serial inputs in
// a row kept, an infrared code or MIDI note alone, system and other lines
// skipped), OK storing the text without carriage returns, Cancel keeping the
// input, the adapter's read event and editing flag restored in both cases,
// and trailing empty lines cut when the memo is left.
#include "control/forms/ZEL_LAN_Adapter_InputEditor_Dialog.h"

#include "control/QMX_LAN_Adapter_Manager.h"
#include "foundation/Global_StartupManager.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Tests the modal adapter input editor on one adapter and one input. The fixture installs a read
// event that collects lines in FrameRead; the dialog takes that event away while it is open, so a
// line arriving in FrameRead afterwards proves it was put back. Execute blocks until the dialog
// closes, so a test queues its clicks with WhenShown first and checks the stored text and the
// editing flag after the return.
class AdapterInputEditor : public ::testing::Test {
protected:
    void SetUp() override {
        ApplicationFormClosed.store(false);
        Manager = std::make_unique<TQMX_LAN_Adapter_Manager>();
        // Adapter(0) needs an entry, so one is added when the manager starts without any.
        if (Manager->AdaptersCount() == 0) Manager->AddAdapter();
        Device = Manager->Adapter(0);
        Device->OnAdapter_ClientRead = [this](TQMX_LAN_Adapter_Device*, const QString& Data) { FrameRead << Data; };
    }
    void TearDown() override {
        Manager.reset();
        ApplicationFormClosed.store(true);
    }
    // Runs Action on the dialog once it is shown modally.
    static void WhenShown(std::function<void(TForm_LAN_Adapter_InputEditor_Dialog&)> Action) {
        // A zero timer waits for an event loop, which here is the dialog's modal one. The lambda
        // copies Action because WhenShown has returned by then. Action has to close the dialog, or
        // Execute does not come back.
        QTimer::singleShot(0, [Action] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<TForm_LAN_Adapter_InputEditor_Dialog*>(w); d && d->isVisible()) {
                    Action(*d);
                    return;
                }
            // Without this failure the checks inside Action would be skipped unnoticed.
            ADD_FAILURE() << "the dialog is not shown";
        });
    }
    // A line as the adapter delivers it through its read event.
    void Receive(const QString& Line) {
        // The event is empty while the dialog is open without recording; the line is then dropped.
        if (Device->OnAdapter_ClientRead) Device->OnAdapter_ClientRead(Device, Line);
    }

    // Declared before Manager, so the data folder is set up first and outlives it.
    zeltest::ScopedDataRoot root;
    std::unique_ptr<TQMX_LAN_Adapter_Manager> Manager;
    TQMX_LAN_Adapter_Device* Device = nullptr;
    QStringList FrameRead;
    TQMX_LAN_Adapter_Input Input;
};

TEST_F(AdapterInputEditor, RecordedLinesAreTakenOverOnOkAndTheReadEventComesBack) {
    Input.SetInputString(QStringLiteral("old\r\nline"));
    bool editingWhileOpen = false;
    bool noReadEventBeforeRecord = false;
    QString afterPorts;
    WhenShown([&](TForm_LAN_Adapter_InputEditor_Dialog& d) {
        editingWhileOpen = Device->Editing();
        noReadEventBeforeRecord = !Device->OnAdapter_ClientRead;
        // The memo works with plain line feeds, so the stored "\r\n" shows up as "\n".
        EXPECT_EQ(d.Memo_InputString->toPlainText(), QStringLiteral("old\nline"));
        EXPECT_FALSE(d.Memo_InputString->isReadOnly());
        QTest::mouseClick(d.CheckBox_Record, Qt::LeftButton);
        EXPECT_FALSE(d.CheckBox_Edit->isChecked());
        EXPECT_TRUE(d.Memo_InputString->isReadOnly());
        QTest::mouseClick(d.Button_Clear, Qt::LeftButton);
        // Of these five lines the first and third stay. The socket line and the unknown line are
        // skipped, and so is the lower-case port line, because the match minds case.
        Receive(QStringLiteral("Digital_Input_Port1=1\n"));
        Receive(QStringLiteral("Data_IO_Socket\n"));
        Receive(QStringLiteral("Digital_Input_Port2=1\n"));
        Receive(QStringLiteral("something else\n"));
        Receive(QStringLiteral("digital_input_port3=1\n"));
        afterPorts = d.Memo_InputString->toPlainText();
        // An infrared code stands alone, so it replaces the two port lines instead of joining
        // them.
        Receive(QStringLiteral("IR_DevA:input=0815\n"));
        d.resize(266, 200);
        zeltest::RunEventsFor(30);
        const QImage shot = d.grab().toImage();
        shot.save(zeltest::screenshotPath(QStringLiteral("Form_LAN_Adapter_InputEditor_Dialog")));
        // The memo shows the recorded line: dark text pixels on its page.
        const QRect memo(d.Memo_InputString->viewport()->mapTo(&d, QPoint()), d.Memo_InputString->viewport()->size());
        // The bottom right corner is free of text and gives the page colour. A pixel counts as
        // text when it is more than 60 grey levels darker: on a page of 255, anything below 195.
        const QRgb page = shot.pixel(memo.right() - 2, memo.bottom() - 2);
        int text = 0;
        for (int y = memo.top(); y < memo.top() + 20; ++y)
            for (int x = memo.left(); x < memo.right(); ++x)
                if (qGray(shot.pixel(x, y)) + 60 < qGray(page)) ++text;
        EXPECT_GT(text, 20);
        QTest::mouseClick(d.Button_OK, Qt::LeftButton);
    });
    EXPECT_TRUE(TLAN_Adapter_InputEditor_Dialog().Execute(Device, &Input));
    EXPECT_TRUE(editingWhileOpen);
    EXPECT_TRUE(noReadEventBeforeRecord);
    EXPECT_EQ(afterPorts, QStringLiteral("Digital_Input_Port1=1\nDigital_Input_Port2=1\n"));
    EXPECT_EQ(Input.InputString(), QStringLiteral("IR_DevA:input=0815\n"));
    EXPECT_FALSE(Device->Editing());
    // Sent after the dialog has closed, this line must land in FrameRead, and as its single entry:
    // nothing recorded leaked through.
    Receive(QStringLiteral("back\n"));
    EXPECT_EQ(FrameRead, QStringList({"back\n"}));
}

TEST_F(AdapterInputEditor, CancelKeepsTheInputAndRestoresTheReadEvent) {
    Input.SetInputString(QStringLiteral("MIDI:note=60\n"));
    WhenShown([&](TForm_LAN_Adapter_InputEditor_Dialog& d) {
        QTest::mouseClick(d.CheckBox_Record, Qt::LeftButton);
        Receive(QStringLiteral("RS232_Dev1:data=AB\n"));
        Receive(QStringLiteral("RS232_Dev1:data=CD\n"));
        // Serial lines add up, and the text that was there before recording stays in front of
        // them.
        EXPECT_EQ(d.Memo_InputString->toPlainText(),
                  QStringLiteral("MIDI:note=60\nRS232_Dev1:data=AB\nRS232_Dev1:data=CD\n"));
        // Back to editing: the dialog no longer receives.
        QTest::mouseClick(d.CheckBox_Edit, Qt::LeftButton);
        EXPECT_FALSE(d.CheckBox_Record->isChecked());
        EXPECT_FALSE(Device->OnAdapter_ClientRead);
        QTest::mouseClick(d.Button_CANCEL, Qt::LeftButton);
    });
    EXPECT_FALSE(TLAN_Adapter_InputEditor_Dialog().Execute(Device, &Input));
    EXPECT_EQ(Input.InputString(), QStringLiteral("MIDI:note=60\n"));
    EXPECT_FALSE(Device->Editing());
    Receive(QStringLiteral("back\n"));
    EXPECT_EQ(FrameRead, QStringList({"back\n"}));
}

TEST_F(AdapterInputEditor, LeavingTheMemoCutsTrailingEmptyLinesAndASecondExecuteIsRefused) {
    TForm_LAN_Adapter_InputEditor_Dialog form;
    struct Case {
        QString Text, Expected;
    };
    // One line feed at the end survives, the others go: "A\n\n\n\n" becomes "A\n". Text without
    // one, such as "AB", gets none added.
    for (const Case& c : {Case{"A\n\n\n\n", "A\n"}, Case{"A\nB\n\n", "A\nB\n"}, Case{"A\n", "A\n"}, Case{"AB", "AB"},
                          Case{"\n\n\n", "\n"}}) {
        form.Memo_InputString->setPlainText(c.Text);
        form.Memo_InputStringExit();
        EXPECT_EQ(form.Memo_InputString->toPlainText(), c.Expected) << c.Text.toStdString();
    }

    TLAN_Adapter_InputEditor_Dialog wrapper;
    bool inner = true;
    WhenShown([&](TForm_LAN_Adapter_InputEditor_Dialog& d) {
        // This call runs while the outer Execute of the same wrapper is still waiting. It has to
        // return false and leave the open dialog usable. inner starts as true, so a call that
        // never happened would fail the test too.
        inner = wrapper.Execute(Device, &Input);
        d.Memo_InputString->setPlainText(QStringLiteral("typed"));
        QTest::mouseClick(d.Button_OK, Qt::LeftButton);
    });
    EXPECT_TRUE(wrapper.Execute(Device, &Input));
    EXPECT_FALSE(inner);
    EXPECT_EQ(Input.InputString(), QStringLiteral("typed"));
}

}  // namespace
