/*
 * Builds the fade and normalize dialogs in code and runs them modally. Execute makes a fresh form
 * on the stack, opens the preset file, copies the caller's fields into the spin edits and copies
 * them back only after OK, so a cancel leaves the last accepted values alone. The preset buttons
 * bypass that path and move values directly between IniFile and the spin edits. IniFile has to be
 * set before the captions are filled, since they are read from it. The helpers at the top serve
 * both forms, whose widgets belong to their Qt parents.
 */
#include "audio/forms/FadeSettings_DLG.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "foundation/forms/Form_ZELDialog.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <exception>
#include <functional>
#include <utility>

namespace {

// Both dialogs use one file and keys that begin alike, such as User_1_, so the section is what
// keeps a fade preset apart from a normalize preset. After renaming a section or key, presets
// already stored would read as missing.
const QString cFadeSection = QStringLiteral("User_Fade-Settings");
const QString cNormalizeSection = QStringLiteral("User_Normalize-Settings");
const char* const cPresetHint = "Leftclick = activate Settings, right-click = save settings";

// A push button that reports a right-button press too.
class TFadePresetButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    // May stay empty; a right press is then swallowed without effect.
    std::function<void()> OnRightPress;

protected:
    // A right press is not handed on, so it gives neither a pressed look nor clicked(), and since
    // the event stays accepted it does not travel to the parent widget. Saving therefore happens
    // on the press, while loading waits for clicked(), which comes with the release.
    void mousePressEvent(QMouseEvent* Event) override {
        if (Event->button() == Qt::RightButton) {
            if (OnRightPress) OnRightPress();
            return;
        }
        QPushButton::mousePressEvent(Event);
    }
};

// The spin box keeps values set by code within 0..Max as well: with Max 10000, a preset of 12000
// read from the file shows as 10000. The step of 100 applies to the arrows; typing reaches the
// values between.
QSpinBox* fadeSpin(QWidget* Parent, const char* Name, int Max) {
    auto* spin = new QSpinBox(Parent);
    spin->setObjectName(QString::fromLatin1(Name));
    spin->setRange(0, Max);
    spin->setSingleStep(100);
    return spin;
}

QPushButton* fadeButton(QWidget* Parent, const char* Name, const QString& Text) {
    auto* button = new QPushButton(Text, Parent);
    button->setObjectName(QString::fromLatin1(Name));
    return button;
}

// Preset button n: a click loads the preset, a right press saves into it.
TFadePresetButton* presetButton(QWidget* Parent, const QString& Caption, int n, std::function<void()> Load,
                                std::function<void()> Save) {
    auto* button = new TFadePresetButton(Caption, Parent);
    button->setObjectName(QStringLiteral("SpeedButton_User%1").arg(n));
    button->setToolTip(QString::fromLatin1(cPresetHint));
    button->OnRightPress = std::move(Save);
    // Parent is also the context of the connection, so Qt drops it with the dialog and the form
    // pointer captured in Load is not used afterwards.
    QObject::connect(button, &QPushButton::clicked, Parent, std::move(Load));
    return button;
}

// OK and CANCEL at the bottom right, accepting and rejecting the dialog.
void addOkCancel(QDialog* Dialog, QBoxLayout* Layout, QPushButton*& Ok, QPushButton*& Cancel) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // Ok and Cancel are references to the form's own pointer members, so the assignments fill
    // those; the buttons themselves are deleted by their parent dialog.
    Ok = fadeButton(Dialog, "Button_OK", QStringLiteral("OK"));
    Ok->setDefault(true);
    Cancel = fadeButton(Dialog, "Button_CANCEL", QStringLiteral("CANCEL"));
    buttons->addWidget(Ok);
    buttons->addWidget(Cancel);
    Layout->addLayout(buttons);
    QObject::connect(Ok, &QPushButton::clicked, Dialog, &QDialog::accept);
    QObject::connect(Cancel, &QPushButton::clicked, Dialog, &QDialog::reject);
}

// The settings file; a file that cannot be read leaves the presets off.
std::unique_ptr<TQMXIniFile> openFadeSettings(const QString& FileName) {
    // An exception derived from std::exception becomes a null pointer. The forms test IniFile
    // before each use, so the dialogs still run without it.
    try {
        return std::make_unique<TQMXIniFile>(FileName);
    } catch (const std::exception&) {
        return nullptr;
    }
}

void applyFadeDialogLook(QDialog* Dialog) {
    // Changing a window flag hides a widget that is already visible, so this belongs in the
    // constructors, before the form is shown.
    Dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
    int alpha = 255;
    // An alpha of 204 gives an opacity of 0.8. At 255, or when no setting is delivered, the
    // window's opacity is not touched.
    if (DialogTransparencySetting(alpha) && alpha < 255) Dialog->setWindowOpacity(alpha / 255.0);
}

}  // namespace

// ---------------------------------------------------------------------------
// Fade
// ---------------------------------------------------------------------------

TForm_FadeSettingsDialog::TForm_FadeSettingsDialog(QWidget* AOwner) : QDialog(AOwner) {
    setObjectName(QStringLiteral("Form_FadeSettingsDialog"));
    setWindowTitle(QStringLiteral("Fade-settings"));
    applyFadeDialogLook(this);
    auto* layout = new QVBoxLayout(this);
    auto* values = new QHBoxLayout;
    auto* from = new QGroupBox(QStringLiteral(" Fade from "), this);
    from->setObjectName(QStringLiteral("GroupBox_FromPromille"));
    auto* fromLayout = new QVBoxLayout(from);
    fromLayout->addWidget(new QLabel(QStringLiteral("Promille (1000 = 1 to 1)"), from));
    SpinEdit_FromPromille = fadeSpin(from, "SpinEdit_FromPromille", 10000);
    fromLayout->addWidget(SpinEdit_FromPromille);
    auto* to = new QGroupBox(QStringLiteral(" to "), this);
    to->setObjectName(QStringLiteral("GroupBox1"));
    auto* toLayout = new QVBoxLayout(to);
    toLayout->addWidget(new QLabel(QStringLiteral("Promille"), to));
    SpinEdit_ToPromille = fadeSpin(to, "SpinEdit_ToPromille", 10000);
    toLayout->addWidget(SpinEdit_ToPromille);
    values->addWidget(from);
    values->addWidget(to);
    layout->addLayout(values);

    auto* quick = new QGridLayout;
    Button_FadeUp = fadeButton(this, "Button_FadeUp", QStringLiteral("Fade up"));
    Button_FadeUpFrom500 = fadeButton(this, "Button_FadeUpFrom500", QStringLiteral("Fade up form 50%"));
    Button_FadeDown = fadeButton(this, "Button_FadeDown", QStringLiteral("Fade down"));
    ButtonFadeDown500 = fadeButton(this, "ButtonFadeDown500", QStringLiteral("Fade down to 50%"));
    Button_Swap = fadeButton(this, "Button_Swap", QStringLiteral("Swap"));
    quick->addWidget(Button_FadeUp, 0, 0);
    quick->addWidget(Button_FadeUpFrom500, 0, 1);
    quick->addWidget(Button_FadeDown, 1, 0);
    quick->addWidget(ButtonFadeDown500, 1, 1);
    quick->addWidget(Button_Swap, 2, 0, 1, 2);
    layout->addLayout(quick);
    // The quick buttons only fill the spin edits; nothing reaches the caller before OK.
    const auto set = [this](int From, int To) {
        SpinEdit_FromPromille->setValue(From);
        SpinEdit_ToPromille->setValue(To);
    };
    connect(Button_FadeUp, &QPushButton::clicked, this, [set] { set(0, 1000); });
    connect(Button_FadeUpFrom500, &QPushButton::clicked, this, [set] { set(500, 1000); });
    connect(Button_FadeDown, &QPushButton::clicked, this, [set] { set(1000, 0); });
    connect(ButtonFadeDown500, &QPushButton::clicked, this, [set] { set(1000, 500); });
    // Both values are read as arguments before set changes either spin edit, so no temporary is
    // needed: 500 and 1000 become 1000 and 500.
    connect(Button_Swap, &QPushButton::clicked, this,
            [this, set] { set(SpinEdit_ToPromille->value(), SpinEdit_FromPromille->value()); });

    auto* presets = new QGridLayout;
    for (int n = 1; n <= 6; ++n) {
        // The lambdas take n by value, because the loop variable is gone when a button is pressed.
        auto* button = presetButton(
            this, QStringLiteral("user settings"), n, [this, n] { LoadUserSetting(n); },
            [this, n] { SaveUserSetting(n); });
        SpeedButton_User[n - 1] = button;
        // Three buttons per row: n = 5 has index 4 and lands in row 1, column 1, counted from
        // zero.
        presets->addWidget(button, (n - 1) / 3, (n - 1) % 3);
    }
    layout->addLayout(presets);

    addOkCancel(this, layout, Button_OK, Button_CANCEL);
}

// The presets reach the file here (IniFile writes it when it goes).
TForm_FadeSettingsDialog::~TForm_FadeSettingsDialog() = default;

// A preset that was never saved reads as 1000 to 1000, which on the dialog's scale leaves the
// level unchanged. Without a file the spin edits keep their values.
void TForm_FadeSettingsDialog::LoadUserSetting(int n) {
    if (!IniFile) return;
    SpinEdit_FromPromille->setValue(IniFile->ReadInteger(cFadeSection, QStringLiteral("User_%1_From").arg(n), 1000));
    SpinEdit_ToPromille->setValue(IniFile->ReadInteger(cFadeSection, QStringLiteral("User_%1_To").arg(n), 1000));
}

void TForm_FadeSettingsDialog::SaveUserSetting(int n) {
    if (!IniFile) return;
    IniFile->WriteInteger(cFadeSection, QStringLiteral("User_%1_From").arg(n), SpinEdit_FromPromille->value());
    IniFile->WriteInteger(cFadeSection, QStringLiteral("User_%1_To").arg(n), SpinEdit_ToPromille->value());
    // The captions are read back from IniFile, so both values must be written first.
    UpdateUserCaptions();
}

// Stored values of 500 and 1000 give "500 -> 1000". Without a file, or for a preset not yet saved,
// the text shows the same defaults that LoadUserSetting would use.
void TForm_FadeSettingsDialog::UpdateUserCaptions() {
    for (int n = 1; n <= 6; ++n) {
        const int from =
            IniFile ? IniFile->ReadInteger(cFadeSection, QStringLiteral("User_%1_From").arg(n), 1000) : 1000;
        const int to = IniFile ? IniFile->ReadInteger(cFadeSection, QStringLiteral("User_%1_To").arg(n), 1000) : 1000;
        SpeedButton_User[n - 1]->setText(QStringLiteral("%1 -> %2").arg(from).arg(to));
    }
}

bool TFadeSettingsDialog::Execute() {
    TForm_FadeSettingsDialog form(QApplication::activeWindow());
    form.SettingsFile = Path_Configuration + QString::fromLatin1(cFadeSettingsFileName);
    form.IniFile = openFadeSettings(form.SettingsFile);
    form.SpinEdit_FromPromille->setValue(FromPromille);
    form.SpinEdit_ToPromille->setValue(ToPromille);
    form.UpdateUserCaptions();
    // The handler runs after the fields and captions are filled and before the form is shown, so
    // what it changes in the form is what the user sees.
    if (OnShowForm) OnShowForm(&form);
    if (form.exec() != QDialog::Accepted) return false;
    FromPromille = form.SpinEdit_FromPromille->value();
    ToPromille = form.SpinEdit_ToPromille->value();
    return true;
}

// Made on the first call. Since Execute stores accepted values in this object, the next call
// starts with them.
TFadeSettingsDialog& FadeSettingsDialog() {
    static TFadeSettingsDialog dialog;
    return dialog;
}

// ---------------------------------------------------------------------------
// Normalize
// ---------------------------------------------------------------------------

TForm_NormalizeSettingsDialog::TForm_NormalizeSettingsDialog(QWidget* AOwner) : QDialog(AOwner) {
    setObjectName(QStringLiteral("Form_NormalizeSettingsDialog"));
    setWindowTitle(QStringLiteral("Normalize-settings"));
    applyFadeDialogLook(this);
    auto* layout = new QVBoxLayout(this);
    auto* relative = new QGroupBox(QStringLiteral("Normalize relative (permille)"), this);
    relative->setObjectName(QStringLiteral("GroupBox2"));
    auto* relativeLayout = new QHBoxLayout(relative);
    RadioButton_Permille = new QRadioButton(relative);
    RadioButton_Permille->setObjectName(QStringLiteral("RadioButton_Permille"));
    // Qt's own exclusivity is off and the click handlers below pair the buttons instead: clicking
    // the one that is already checked clears it and checks the other.
    RadioButton_Permille->setAutoExclusive(false);
    SpinEdit_Permille = fadeSpin(relative, "SpinEdit_Permille", 20000);
    relativeLayout->addWidget(RadioButton_Permille);
    relativeLayout->addWidget(SpinEdit_Permille);
    auto* absolute = new QGroupBox(QStringLiteral("to absolute value"), this);
    absolute->setObjectName(QStringLiteral("GroupBox1"));
    auto* absoluteLayout = new QHBoxLayout(absolute);
    RadioButton_MaxValue = new QRadioButton(absolute);
    RadioButton_MaxValue->setObjectName(QStringLiteral("RadioButton_MaxValue"));
    RadioButton_MaxValue->setAutoExclusive(false);
    SpinEdit_MaxValue = fadeSpin(absolute, "SpinEdit_MaxValue", 32768);
    absoluteLayout->addWidget(RadioButton_MaxValue);
    absoluteLayout->addWidget(SpinEdit_MaxValue);
    layout->addWidget(relative);
    layout->addWidget(absolute);
    // The two radio buttons lie in different boxes: each click sets the
    // other one to the opposite state.
    connect(RadioButton_Permille, &QRadioButton::clicked, this,
            [this] { RadioButton_MaxValue->setChecked(!RadioButton_Permille->isChecked()); });
    connect(RadioButton_MaxValue, &QRadioButton::clicked, this,
            [this] { RadioButton_Permille->setChecked(!RadioButton_MaxValue->isChecked()); });
    const auto choose = [this](bool MaxValue) {
        RadioButton_MaxValue->setChecked(MaxValue);
        RadioButton_Permille->setChecked(!MaxValue);
    };
    // Changing a number selects its mode. valueChanged also fires for setValue in code, but not
    // when the value stays the same, so code that fills the spin edits must set the radio buttons
    // itself, afterwards.
    connect(SpinEdit_Permille, &QSpinBox::valueChanged, this, [choose] { choose(false); });
    connect(SpinEdit_MaxValue, &QSpinBox::valueChanged, this, [choose] { choose(true); });

    auto* presets = new QHBoxLayout;
    for (int n = 1; n <= 5; ++n) {
        auto* button = presetButton(
            this, QStringLiteral("User settings"), n, [this, n] { LoadUserSetting(n); },
            [this, n] { SaveUserSetting(n); });
        SpeedButton_User[n - 1] = button;
        presets->addWidget(button);
    }
    layout->addLayout(presets);
    addOkCancel(this, layout, Button_OK, Button_CANCEL);
}

// Defined here because the unique_ptr needs the complete TQMXIniFile to delete it, and the header
// only declares that class.
TForm_NormalizeSettingsDialog::~TForm_NormalizeSettingsDialog() = default;

// A preset holds one number and a flag that tells which spin edit it belongs to; the other spin
// edit keeps its value. A missing number falls back to what that spin edit shows.
void TForm_NormalizeSettingsDialog::LoadUserSetting(int n) {
    if (!IniFile) return;
    const bool absolute = IniFile->ReadBool(cNormalizeSection, QStringLiteral("User_%1_Absolute").arg(n), false);
    QSpinBox* spin = absolute ? SpinEdit_MaxValue : SpinEdit_Permille;
    const int value = IniFile->ReadInteger(cNormalizeSection, QStringLiteral("User_%1_Value").arg(n), spin->value());
    spin->setValue(value);
    // Set explicitly, because setValue switches the mode only if the number really changed.
    RadioButton_MaxValue->setChecked(absolute);
    RadioButton_Permille->setChecked(!absolute);
}

// Only the number of the selected mode is stored. With the permille button checked and 800 beside
// it, the preset becomes 800 with the flag false, whatever the absolute field holds.
void TForm_NormalizeSettingsDialog::SaveUserSetting(int n) {
    if (!IniFile) return;
    const bool absolute = !RadioButton_Permille->isChecked();
    IniFile->WriteInteger(cNormalizeSection, QStringLiteral("User_%1_Value").arg(n),
                          absolute ? SpinEdit_MaxValue->value() : SpinEdit_Permille->value());
    IniFile->WriteBool(cNormalizeSection, QStringLiteral("User_%1_Absolute").arg(n), absolute);
    UpdateUserCaptions();
}

// A stored 800 shows as "800 permille", or as "800 maximum" when the absolute flag is set.
void TForm_NormalizeSettingsDialog::UpdateUserCaptions() {
    for (int n = 1; n <= 5; ++n) {
        const int value =
            IniFile ? IniFile->ReadInteger(cNormalizeSection, QStringLiteral("User_%1_Value").arg(n), 1000) : 1000;
        const bool absolute =
            IniFile && IniFile->ReadBool(cNormalizeSection, QStringLiteral("User_%1_Absolute").arg(n), false);
        SpeedButton_User[n - 1]->setText(QString::number(value) +
                                         (absolute ? QStringLiteral(" maximum") : QStringLiteral(" permille")));
    }
}

bool TNormalizeSettingsDialog::Execute() {
    TForm_NormalizeSettingsDialog form(QApplication::activeWindow());
    form.SettingsFile = Path_Configuration + QString::fromLatin1(cFadeSettingsFileName);
    form.IniFile = openFadeSettings(form.SettingsFile);
    form.SpinEdit_Permille->setValue(Promille);
    form.SpinEdit_MaxValue->setValue(MaxValue);
    // The radio buttons come after the spin edits. With Promille 1000 and MaxValue 32767, both
    // setValue calls change a new form's zero and the second one selects the absolute mode; these
    // two lines restore the caller's choice.
    form.RadioButton_MaxValue->setChecked(MaxValueSelected);
    form.RadioButton_Permille->setChecked(!MaxValueSelected);
    form.UpdateUserCaptions();
    if (OnShowForm) OnShowForm(&form);
    if (form.exec() != QDialog::Accepted) return false;
    MaxValueSelected = form.RadioButton_MaxValue->isChecked();
    Promille = form.SpinEdit_Permille->value();
    MaxValue = form.SpinEdit_MaxValue->value();
    // With 1000 permille and an absolute value of 32767, this gives 32767 if the absolute mode is
    // selected and 1000 if not. Callers need MaxValueSelected as well to know the unit.
    SelectedValue = MaxValueSelected ? MaxValue : Promille;
    return true;
}

TNormalizeSettingsDialog& NormalizeSettingsDialog() {
    static TNormalizeSettingsDialog dialog;
    return dialog;
}
