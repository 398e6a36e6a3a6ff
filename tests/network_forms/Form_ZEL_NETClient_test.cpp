// The window of the instance-link client: the settings shown and applied by
// the user's edits only, the safety switches off until the user sets them,
// the status refresh and the caption.
#include "network/forms/Form_ZEL_NETClient.h"

#include "foundation/Global_IniFile.h"
#include "network/Frame_ZELLANClient.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(Form_ZEL_NETClient, ShowsTheClientAndAppliesTheUsersEdits) {
    QTemporaryDir Tmp;
    ASSERT_TRUE(Tmp.isValid());
    GlobalIni_WriteString(QStringLiteral("Global Settings"), QStringLiteral("Path_ClientProjects"),
                          Tmp.path() + QStringLiteral("/Downloads/"));
    GlobalIni_WriteString(cZELLANClientSection, QStringLiteral("Host"), QStringLiteral("stage-server"));
    GlobalIni_WriteString(cZELLANClientSection, QStringLiteral("Port"), QStringLiteral("47011"));
    TFrame_ZELLANClient Client;
    Client.Initialize();
    TForm_ZEL_NETClient Form(&Client);
    Form.resize(360, 640);
    Form.show();
    Form.IdleAction(nullptr, 1);

    EXPECT_EQ(Form.ComboBox_Host->currentText(), QStringLiteral("stage-server"));
    EXPECT_EQ(Form.ComboBox_Port->currentText(), QStringLiteral("47011"));
    EXPECT_EQ(Form.MouseUpDownEdit_Buffersize_DataTransferSocket->text(), QStringLiteral("64"));
    EXPECT_TRUE(Form.Edit_Path_ZELLANClientProjectsSET->text().startsWith(Tmp.path()));
    EXPECT_EQ(Form.Label_Status->text(), QStringLiteral("disabled"));
    EXPECT_EQ(Form.windowTitle(), QStringLiteral("ZEL-NET Client"));
    // What the server may make this computer do is off until the user says so.
    for (QCheckBox* C :
         {Form.CheckBox_AllowSystemPowerOff, Form.CheckBox_AllowExitProgram, Form.CheckBox_AllowSetSystemClock})
        EXPECT_FALSE(C->isChecked()) << C->text().toStdString();

    // Bad texts keep the current values.
    Form.ComboBox_Port->setEditText(QStringLiteral("port"));
    Form.ApplyPort();
    EXPECT_EQ(Client.Port(), 47011);
    EXPECT_EQ(Form.ComboBox_Port->currentText(), QStringLiteral("47011"));
    Form.MouseUpDownEdit_Buffersize_DataTransferSocket->setText(QStringLiteral("0"));
    Form.ApplyBuffersize();
    EXPECT_EQ(Form.MouseUpDownEdit_Buffersize_DataTransferSocket->text(), QStringLiteral("1"));

    // The user's clicks reach the client; the refresh never writes back.
    Form.CheckBox_AllowExitProgram->click();
    EXPECT_TRUE(Client.AllowExitProgram);
    Client.AllowExitProgram = false;
    Form.IdleAction(nullptr, 2);
    EXPECT_FALSE(Form.CheckBox_AllowExitProgram->isChecked());
    EXPECT_FALSE(Client.AllowExitProgram);

    // Switched on: the folder and buffer are locked and the caption says so.
    Form.CheckBox_ClientEnabled->click();
    EXPECT_TRUE(Client.Enabled());
    Form.IdleAction(nullptr, 3000);
    EXPECT_FALSE(Form.Edit_Path_ZELLANClientProjectsSET->isEnabled());
    EXPECT_FALSE(Form.MouseUpDownEdit_Buffersize_DataTransferSocket->isEnabled());
    EXPECT_TRUE(Form.windowTitle().startsWith(QStringLiteral("ZEL-NET Client (Connecting...)")));
    EXPECT_TRUE(Form.GroupBox_ZELLANClient->title().startsWith(QStringLiteral("ZEL-NET Client (")));
    Form.CheckBox_ClientEnabled->clearFocus();
    Form.CheckBox_AllowExitProgram->clearFocus();
    QCoreApplication::processEvents();

    const QImage Shot = Form.grab().toImage();
    Shot.save(zeltest::screenshotPath(QStringLiteral("Form_ZEL_NETClient")));
    // Drawn controls: the window is not one flat colour, and the unchecked
    // safety switches look like the unchecked "Connected" box beside them.
    const QRgb First = Shot.pixel(0, 0);
    bool Varied = false;
    for (int y = 0; y < Shot.height() && !Varied; y += 5)
        for (int x = 0; x < Shot.width() && !Varied; x += 5) Varied = Shot.pixel(x, y) != First;
    EXPECT_TRUE(Varied);
    const int Indicator = Form.style()->pixelMetric(QStyle::PM_IndicatorWidth);
    // Each box as it draws itself: with a taller font the lower boxes lie
    // below the scrolled part the window shows.
    auto box = [&](QCheckBox* C) { return C->grab().toImage().copy(QRect(0, 0, Indicator, C->height())); };
    EXPECT_NE(box(Form.CheckBox_ClientEnabled), box(Form.CheckBox_AllowSystemPowerOff));  // checked vs unchecked
    EXPECT_EQ(box(Form.CheckBox_AllowSetSystemClock), box(Form.CheckBox_AllowSystemPowerOff));

    Client.DeInitialize();
}

}  // namespace
