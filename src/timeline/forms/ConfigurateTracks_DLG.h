#pragma once
// "Configure tracks": the small tool window with which the user adds tracks
// of a chosen kind to the active multitrack control and removes tracks from
// it. Its kinds are the timeline's locator track, then the kinds the
// subsystems installed with the main window (MainWindowExtensionTrackClasses:
// in the program the control, wave, mirevo-Object and mirevo-Global tracks);
// a kind whose track class the timeline does not know is disabled. At most
// one window exists; it stays on top and is not modal.
//
// Main thread only.

#include <QWidget>

#include <vector>

class QCheckBox;
class QPushButton;
class TCustomSpurControlClass;
class TMehrSpurControl;

class TForm_ConfigurateTracks : public QWidget {
public:
    explicit TForm_ConfigurateTracks(QWidget* AOwner = nullptr);

    // One check box per track kind, top to bottom, and its class (null, and
    // the box disabled, while no class of that name is registered).
    struct TKind {
        QCheckBox* CheckBox = nullptr;
        const TCustomSpurControlClass* Class = nullptr;
        QString ClassName;
    };
    const std::vector<TKind>& Kinds() const { return FKinds; }
    QCheckBox* CheckBoxOf(const QString& SpurClassName) const;

    QPushButton* Button_Add = nullptr;
    QPushButton* Button_Remove = nullptr;
    QPushButton* Button_OK = nullptr;
    // The chosen kind; null when no box is checked.
    const TCustomSpurControlClass* CurrentSpurControlClass = nullptr;

    // A box was clicked: it alone stays checked (when it is), its kind is
    // chosen and "Add" is enabled; unchecking leaves no kind chosen.
    void Switch_Tracktype(QCheckBox* Sender);
    // Adds a track of the chosen kind below the lowest selected track, or
    // after the last track of that kind, or at the end.
    void Add_Track();
    // Removes the selected tracks (of the chosen kind, when one is), else the
    // lowest track of the chosen kind, else the last track.
    void Remove_Track();

private:
    std::vector<TKind> FKinds;
    bool FSwitchActive = false;
};

// Opens the window, or brings it up again; nothing while the active
// multitrack control is locked for playback.
void ConfigurateTracks_Execute();
// The window while it exists; null otherwise.
TForm_ConfigurateTracks* ConfigurateTracksForm();
