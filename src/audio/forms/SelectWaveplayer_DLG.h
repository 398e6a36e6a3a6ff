#pragma once
// The small dialog that picks waveplayer A to D, or all of them, at the
// mouse pointer. A click in the list chooses. A new form is made for every
// Execute.
//
// Main thread only.

#include <QDialog>
#include <QListWidget>

#include <functional>

class TForm_SelectWaveplayerDLG : public QDialog {
public:
    explicit TForm_SelectWaveplayerDLG(QWidget* AOwner = nullptr);

    QListWidget* ListBox_AvailableWavePlayers = nullptr;
};

class TSelectWaveplayerDLG {
public:
    // The chosen waveplayer 0..3, -1 for all of them; AWPNr when cancelled.
    int Execute(int AWPNr);
    // Called with the form before it is shown (tests answer it).
    std::function<void(TForm_SelectWaveplayerDLG* Form)> OnShowForm;
};

TSelectWaveplayerDLG& SelectWaveplayerDLG();
