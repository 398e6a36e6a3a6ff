/*
 * Shows a list at the mouse pointer that picks one waveplayer or all of them. Row 0 stands for all
 * and row n + 1 for player n, so Execute adds one on the way in and takes it off on the way out.
 * OnShowForm runs on the filled list, just before the modal loop.
 */
#include "audio/forms/SelectWaveplayer_DLG.h"

#include "audio/WaveMixer.h"
#include "foundation/forms/Global_MenuHelpers.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QCursor>
#include <QVBoxLayout>

#include <algorithm>

TForm_SelectWaveplayerDLG::TForm_SelectWaveplayerDLG(QWidget* AOwner) : QDialog(AOwner) {
    setWindowTitle(QStringLiteral("Select waveplayer"));
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    ListBox_AvailableWavePlayers = new QListWidget(this);
    Layout->addWidget(ListBox_AvailableWavePlayers);
    connect(ListBox_AvailableWavePlayers, &QListWidget::itemClicked, this, [this] { accept(); });
    const int Transparency = GlobalMediaManager ? GlobalMediaManager->GlobalSettings.Transparency_Dialogs : 255;
    if (Transparency < 255) SetFormAlphaBlendValue(this, Transparency, nullptr);
}

int TSelectWaveplayerDLG::Execute(int AWPNr) {
    TForm_SelectWaveplayerDLG Form;
    Form.move(QCursor::pos());
    QListWidget* List = Form.ListBox_AvailableWavePlayers;
    List->addItem(QStringLiteral("ALL waveplayers (A...D)"));
    TWaveMixer* Mixer = TWaveMixer::GlobalWaveMixer.load();
    for (int n = 0; n < TWaveMixer::PlayerCount; ++n) {
        TXAudio2WavePlayer* Player = Mixer ? Mixer->WavePlayer(n) : nullptr;
        // Without a mixer or a player the row is still added, with no description, so rows and
        // player numbers stay in step.
        List->addItem(QStringLiteral("Waveplayer ") + QChar(u'A' + n) + QStringLiteral(": ") +
                      (Player ? Player->Actual_DevDescr() : QString()));
    }
    // -1 selects row 0 and 2 selects row 3; numbers out of range land on the first or last row.
    List->setCurrentRow(std::clamp(AWPNr + 1, 0, List->count() - 1));
    if (OnShowForm) OnShowForm(&Form);
    if (Form.exec() != QDialog::Accepted) return AWPNr;
    return List->currentRow() - 1;
}

TSelectWaveplayerDLG& SelectWaveplayerDLG() {
    static TSelectWaveplayerDLG Instance;
    return Instance;
}
