/*
 * Asks for the channel count and sample rate of a new wave file with two groups of radio buttons.
 * Execute carries its own Spuren and SampleRate into a fresh form, hands the form pointers to
 * these two fields and runs it modally. Only OK writes through the pointers, so Cancel leaves both
 * fields as they were.
 */
#include "audio/forms/SetNewWaveSettings_DLG.h"

#include "foundation/forms/Form_ZELDialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TForm_SetNewWaveSettingsDialog::TForm_SetNewWaveSettingsDialog(QWidget* AOwner) : QDialog(AOwner) {
    setObjectName(QStringLiteral("Form_SetNewWaveSettingsDialog"));
    setWindowTitle(QStringLiteral("new Wave-file properties"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* tracks = new QGroupBox(QStringLiteral("Tracks"), this);
    tracks->setObjectName(QStringLiteral("RadioGroup_Tracks"));
    auto* tracksLayout = new QVBoxLayout(tracks);
    const char* trackNames[2] = {"Mono", "Stereo"};
    for (int i = 0; i < 2; ++i) {
        // Radio buttons with the same parent exclude each other, so the group box as parent keeps
        // this choice apart from the sample rates.
        RadioButton_Tracks[i] = new QRadioButton(QString::fromLatin1(trackNames[i]), tracks);
        tracksLayout->addWidget(RadioButton_Tracks[i]);
    }
    tracksLayout->addStretch();
    // Stereo here and 44100 below are the presets that remain when Execute holds no matching
    // value, as with its initial zeros.
    RadioButton_Tracks[1]->setChecked(true);
    auto* rates = new QGroupBox(QStringLiteral("Samplerate"), this);
    rates->setObjectName(QStringLiteral("RadioGroup_Samplerate"));
    auto* ratesLayout = new QVBoxLayout(rates);
    for (int i = 0; i < 5; ++i) {
        RadioButton_Samplerate[i] = new QRadioButton(QString::number(cNewWaveSampleRates[i]), rates);
        ratesLayout->addWidget(RadioButton_Samplerate[i]);
    }
    RadioButton_Samplerate[1]->setChecked(true);
    row->addWidget(tracks);
    row->addWidget(rates);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    Button_OK = new QPushButton(QStringLiteral("OK"), this);
    Button_OK->setObjectName(QStringLiteral("Button_OK"));
    Button_OK->setDefault(true);
    Button_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
    buttons->addWidget(Button_OK);
    buttons->addWidget(Button_Cancel);
    layout->addLayout(buttons);
    connect(Button_OK, &QPushButton::clicked, this, [this] { OKClick(); });
    connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    int alpha = 255;
    // The setting runs up to 255 and the opacity up to 1.0: 204 gives 0.8.
    if (DialogTransparencySetting(alpha) && alpha < 255) setWindowOpacity(alpha / 255.0);
}

// The channel count is the button's index plus one, and the rate is read back from the button's
// text, so that text must stay a plain number. A null pointer skips its value.
void TForm_SetNewWaveSettingsDialog::OKClick() {
    for (int i = 0; i < 2; ++i)
        if (RadioButton_Tracks[i]->isChecked() && pSpuren) *pSpuren = i + 1;
    for (QRadioButton* rate : RadioButton_Samplerate)
        if (rate->isChecked() && pSampleRate) *pSampleRate = rate->text().toInt();
    accept();
}

bool TSetNewWaveSettingsDialog::Execute() {
    TForm_SetNewWaveSettingsDialog form(QApplication::activeWindow());
    // A rate that is not in the list checks nothing and leaves the form's preset.
    for (int i = 0; i < 5; ++i)
        if (cNewWaveSampleRates[i] == SampleRate) form.RadioButton_Samplerate[i]->setChecked(true);
    if (Spuren == 1 || Spuren == 2) form.RadioButton_Tracks[Spuren - 1]->setChecked(true);
    form.pSpuren = &Spuren;
    form.pSampleRate = &SampleRate;
    if (OnShowForm) OnShowForm(&form);
    return form.exec() == QDialog::Accepted;
}
