// The "WaveIN-Devices" dialog.

#include "audio/forms/WaveInTreiber_DLG.h"

#include "audio/WaveRecorder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <SDL.h>

namespace {

// Row labels only: the boxes beside them are set for all three rates alike.
const char* const cWaveInRates[3] = {"11025", "22050", "44100"};

}  // namespace

TForm_WaveInTreiberDialog::TForm_WaveInTreiberDialog(QWidget* AOwner) : QDialog(AOwner) {
    setObjectName(QStringLiteral("Form_WaveInTreiberDialog"));
    setWindowTitle(QStringLiteral("WaveIN-Devices"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* column = new QVBoxLayout(this);
    ComboBox_Devices = new QComboBox(this);
    ComboBox_Devices->setObjectName(QStringLiteral("ComboBox_Devices"));
    ComboBox_Devices->setMinimumWidth(320);
    column->addWidget(ComboBox_Devices);
    Label_Version = new QLabel(this);
    Label_Manufacturer = new QLabel(this);
    Label_Product = new QLabel(this);
    for (QLabel* l : {Label_Version, Label_Manufacturer, Label_Product}) column->addWidget(l);
    auto* rates = new QGroupBox(QStringLiteral("Supported 16bit Samplerates"), this);
    auto* grid = new QGridLayout(rates);
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(new QLabel(QString::fromLatin1(cWaveInRates[i]), rates), i, 0);
        CheckBox_Mono[i] = new QCheckBox(QStringLiteral("Mono"), rates);
        CheckBox_Stereo[i] = new QCheckBox(QStringLiteral("Stereo"), rates);
        // The boxes only display; ShowDevice sets them and the user cannot.
        for (QCheckBox* c : {CheckBox_Mono[i], CheckBox_Stereo[i]}) c->setEnabled(false);
        grid->addWidget(CheckBox_Mono[i], i, 1);
        grid->addWidget(CheckBox_Stereo[i], i, 2);
    }
    column->addWidget(rates);
    Button_OK = new QPushButton(QStringLiteral("OK"), this);
    Button_OK->setObjectName(QStringLiteral("Button_OK"));
    Button_OK->setDefault(true);
    column->addWidget(Button_OK, 0, Qt::AlignRight);
    connect(Button_OK, &QPushButton::clicked, this, &QDialog::accept);
    // Escape (the cancel button) answers OK as well.
    connect(this, &QDialog::rejected, this, [this] { setResult(QDialog::Accepted); });
    // Row 0 is the default input, device -1, and row n is device n - 1. The choice is stored as
    // soon as the row changes, not on OK. An index below 0 means an empty list and must not be
    // stored.
    connect(ComboBox_Devices, &QComboBox::currentIndexChanged, this, [this](int Index) {
        if (Index < 0) return;
        if (PDevID) *PDevID = Index - 1;
        ShowDevice(Index - 1);
    });
}

// Needs PDevID to be set before, or it selects the default input.
void TForm_WaveInTreiberDialog::FillDevices() {
    // Clearing the list and adding its first row change the current index. Unblocked, the handler
    // would then overwrite *PDevID before it is read below. The block lasts until the end of the
    // method.
    const QSignalBlocker quiet(ComboBox_Devices);
    ComboBox_Devices->clear();
    ComboBox_Devices->addItem(QStringLiteral("-1  ") + WaveInDeviceName(-1));
    const int count = WaveInDeviceCount();
    for (int i = 0; i < count; ++i)
        ComboBox_Devices->addItem(QString::number(i) + QStringLiteral("  ") + WaveInDeviceName(i));
    const int id = PDevID ? *PDevID : -1;
    ComboBox_Devices->setCurrentIndex(std::clamp(id + 1, 0, ComboBox_Devices->count() - 1));
    // Called directly because the blocked signal did not do it.
    ShowDevice(id);
}

// The default input and the listed numbers count as known. With two devices these are -1, 0 and 1;
// any other number gets the mapper texts and unchecked boxes.
void TForm_WaveInTreiberDialog::ShowDevice(int DevID) {
    const bool known = DevID == -1 || (DevID >= 0 && DevID < WaveInDeviceCount());
    if (known) {
        // The input goes through SDL, which converts any of these formats.
        SDL_version v;
        SDL_GetVersion(&v);
        Label_Version->setText(QString::asprintf("Version: %d.%d", int(v.major), int(v.minor)));
        Label_Manufacturer->setText(QString::asprintf("Manufacturer: %d", 0));
        Label_Product->setText(QString::asprintf("Product: %d", DevID));
    } else {
        Label_Version->setText(QStringLiteral("WAVE-Device will be selected"));
        Label_Manufacturer->setText(QStringLiteral("by WAVE_MAPPER"));
        Label_Product->setText(QStringLiteral("(properties unknown)"));
    }
    for (int i = 0; i < 3; ++i) {
        CheckBox_Mono[i]->setChecked(known);
        CheckBox_Stereo[i]->setChecked(known);
    }
}

// The result of exec is not needed: the row handler has already written the choice to FDevID, and
// Escape counts as OK.
bool TWaveInTreiberDialog::Execute() {
    TForm_WaveInTreiberDialog form;
    form.PDevID = &FDevID;
    form.FillDevices();
    if (OnShowForm) OnShowForm(&form);
    form.exec();
    return true;
}

// Made on the first call and kept until the program ends, so FDevID carries the choice from one
// Execute to the next. It starts at 0, the first listed device, not at the default input.
TWaveInTreiberDialog& GlobalWaveInTreiberDialog() {
    static TWaveInTreiberDialog dialog;
    return dialog;
}
