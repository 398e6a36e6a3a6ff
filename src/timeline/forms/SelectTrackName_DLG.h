#pragma once
// The small dialog that edits the name of a track (the caption of its name
// button). A new form is made for every Execute.
//
// Main thread only.

#include <QDialog>
#include <QLineEdit>

class TCustomSpurControl;

class TForm_SelectTrackNameDLG : public QDialog {
public:
    explicit TForm_SelectTrackNameDLG(QWidget* AOwner = nullptr);

    QLineEdit* Edit_TrackName = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};

class TSelectTrackNameDLG {
public:
    // True when a new name was stored in the track's name button; false
    // without a name button or when cancelled.
    bool Execute(TCustomSpurControl* ASpur);
    // Called with the form before it is shown (tests answer it).
    std::function<void(TForm_SelectTrackNameDLG* Form)> OnShowForm;
};

TSelectTrackNameDLG& SelectTrackNameDLG();
