#pragma once
// The small dialog that lets the operator pick a track's address from the
// addresses its track class allows. Reached through SelectTrackAddressDLG();
// its form is made on first use and kept.
//
// Main thread only.

#include "foundation/forms/Form_ZELDialog.h"

#include <QListWidget>
#include <QPushButton>
#include <QRect>
#include <QStringList>

#include <memory>

class TCustomSpurControl;

// One line per address MinAddress..MaxAddress; the current one ends in " *".
QStringList TrackAddressLines(int MinAddress, int MaxAddress, int Current);

// Where the dialog goes: Lines x ItemHeight high plus the frame (at most a
// third of the work area), its top-left at the mouse, moved up so it stays
// inside the work area.
QRect TrackAddressDialogBounds(int Lines, int ItemHeight, int FrameHeight, int Width, const QPoint& Mouse,
                               const QRect& WorkArea);

class TForm_SelectTrackAddressDLG : public TFormZELDialog {
public:
    explicit TForm_SelectTrackAddressDLG(QWidget* AOwner = nullptr);

    QListWidget* ListBox_AvailableAddresses = nullptr;
    QPushButton* scButton_OK = nullptr;

    bool CloseOnMouseClickOutOfBoundsRect() const override { return true; }
    bool MoveDialogToCursor() const override { return false; }

protected:
    void FormCloseQuery(QObject* Sender, bool& CanClose) override;
    void FormClose(QObject* Sender, TCloseAction& Action) override;
};

class TSelectTrackAddressDLG {
public:
    TSelectTrackAddressDLG();
    ~TSelectTrackAddressDLG();

    // The chosen address; the track's current address when cancelled.
    int Execute(TCustomSpurControl* ASpur);
    // The form (null before the first Execute).
    TForm_SelectTrackAddressDLG* Form() const { return FForm.get(); }

private:
    std::unique_ptr<TForm_SelectTrackAddressDLG> FForm;
};

TSelectTrackAddressDLG& SelectTrackAddressDLG();
