#pragma once
// The roll-up tool panels of the main window's upper tool area, the
// information combo that widens to the left while its list is open, and the
// sizing of the tool area inside its scroll box.
//
// Main thread only.

#include <QComboBox>
#include <QFrame>
#include <QList>
#include <QPair>
#include <QScrollArea>

#include <cstdint>
#include <functional>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class TMainWindowTransport;
class TSchiebeRegler;
class QToolButton;

// A tool panel with a caption button that rolls it up (only the caption
// stays) and down again; rolled up, none of its children is visible.
class TRollUpPanel : public QFrame {
    Q_OBJECT

public:
    TRollUpPanel(const QString& Caption, QWidget* Parent);

    bool RollUpState() const { return FRollUpState; }
    void SetRollUpState(bool RolledUp);
    QString Caption() const;
    void SetCaption(const QString& Caption);
    QToolButton* CaptionButton() const { return FCaption; }

signals:
    void RollUpStateChanged(bool RolledUp);
    void Resized();

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    // Shows as much of the caption as the button's width takes.
    void FitCaption();

    QToolButton* FCaption = nullptr;
    QString FFullCaption;
    bool FRollUpState = false;
};

// Sizes the panel that holds the tool panels: its width is the larger of the
// form's client width and the rightmost edge of its children, plus 100; the
// scroll box scrolls over that width. Returns true when the scroll range
// changed (the caller then re-aligns the panel that grew).
bool ToolPanelsResize(QWidget* ToolPanels, QScrollArea* ScrollBox, int FormClientWidth);

// The upper tool area of the main window (ScrollBox_Oben): a scroll box over
// the panel that holds the roll-up tool panels side by side
// (Panel_ToolPanels_Oben). A panel that changes its size re-sizes the tool
// area; when the scroll range changed because of it, the panel is kept in
// FExPanel_to_ReAlign and the window's idle pass re-aligns the row
// (ApplyReAlign). The mouse wheel over the area scrolls it.
class TToolAreaScrollBox : public QScrollArea {
    Q_OBJECT

public:
    // Form: the window whose client width the tool area covers at least.
    TToolAreaScrollBox(QWidget* Form, QWidget* Parent);

    QWidget* Panel_ToolPanels_Oben = nullptr;
    TRollUpPanel* scExPanel_Edit = nullptr;
    TRollUpPanel* scExPanel_Modes_DLOK = nullptr;
    TRollUpPanel* scExPanel_Playback = nullptr;
    TRollUpPanel* scExPanel_Project = nullptr;
    TRollUpPanel* scExPanel_Screen = nullptr;
    TRollUpPanel* scExPanel_SysInfos = nullptr;
    TRollUpPanel* scExPanel_View = nullptr;
    TRollUpPanel* scExPanel_MehrSpurModusOnHold = nullptr;
    // The eight panels in their order.
    QList<TRollUpPanel*> Panels() const;

    // One button of a tool panel: its action and the short caption it shows
    // (empty: the action's own text).
    struct TButton {
        QAction* Action = nullptr;
        QString Caption;
    };
    // Adds one button per action to Panel (a null action adds nothing).
    static void AddActions(TRollUpPanel* Panel, const QList<TButton>& Buttons);

    // The width of the tool area after a size change (Sender: the panel
    // that changed, or null); nothing while an application style is being
    // applied.
    void ToolPanels_Resize(TRollUpPanel* Sender);
    TRollUpPanel* FExPanel_to_ReAlign = nullptr;
    // A new application style is being applied (unset: never).
    std::function<bool()> StyleChangeInProgress;
    // Lays the row out again after a panel changed its size (idle pass);
    // false when nothing was pending.
    bool ApplyReAlign();
    // Panel's caption shows Source's text from the next refresh on (the
    // playback and edit captions are written by the status pass).
    void FollowCaption(TRollUpPanel* Panel, QLabel* Source);
    // The window's idle pass: the pending re-align, panels whose content
    // changed its size, and the followed captions.
    void IdleRefresh();
    // Panels whose size no longer fits their content are measured again.
    void RefitPanels();

    // The mouse wheel over the tool area: the window's share scrolls
    // horizontally by the whole Delta and leaves the event unhandled; the
    // box's own share scrolls by Delta / 3, vertically when its vertical bar
    // shows and no key or only the left button is held, else horizontally
    // (no key, Shift, the left button, or a horizontal wheel). True
    // (handled) when the box's own share moved a bar.
    bool MouseWheel(int Delta, Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons, bool HorizontalWheel);

protected:
    void resizeEvent(QResizeEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    bool event(QEvent* Event) override;

private:
    TRollUpPanel* AddPanel(const char* Name, const QString& Caption);
    void FitHeight();

    QWidget* FForm;
    QList<QPair<TRollUpPanel*, QLabel*>> FFollowedCaptions;
    bool FInLayoutRequest = false;
    // The scroll range of the last resize (-1: none yet).
    int FScrollRange = -1;
    void KeepScrollRange();
};

class TFormMehrspurEditor;
// Fills the tool panels with the window's actions of the command groups.
void FillMainWindowToolPanels(TToolAreaScrollBox* Area, TFormMehrspurEditor* Window);
// Adds the tool-panel buttons of the installed main-window extensions; each
// triggers the action of its name below Window (a missing one is logged).
void FillExtensionToolPanels(TToolAreaScrollBox* Area, QWidget* Window);

// The information combo: while its list is open it reaches from the form's
// left client edge to its own right edge; closing the list gives back its
// place in the panel.
class TInformationsComboBox : public QComboBox {
    Q_OBJECT

public:
    TInformationsComboBox(QWidget* Form, QWidget* Parent);

    void showPopup() override;
    void hidePopup() override;
    bool Widened() const { return FWidened; }

signals:
    void ClosedUp(int Index);

private:
    QWidget* FForm = nullptr;
    QRect FNormalGeometry;
    bool FWidened = false;
};

// The mouse on the locator time field: the left button while playing pauses;
// the right button while the left is held starts playing, or pauses while
// playing. Holding the left button over a digit and moving the mouse up or
// down steps the locator by that digit's unit (one step per StepPixels),
// never below 0. Installed as the field's event filter; owned by the field.
class TLocatorFieldMouse : public QObject {
public:
    static constexpr int StepPixels = 4;

    explicit TLocatorFieldMouse(QLineEdit* Field);

    // Filled by the window (unset: not playing, nothing, no time).
    std::function<bool()> IsPlaying;
    std::function<void()> StartPlaying;
    std::function<void()> PausePlaying;
    // A time text as a position; false when the text is no time.
    std::function<bool(const QString& Text, int64_t& Position)> ParseTime;
    std::function<int64_t()> Position;
    std::function<void(int64_t Position)> SetPosition;

    // The unit of the digit at Index of Text (the text with that digit 1 and
    // every other digit 0); 0 when there is no digit there.
    int64_t DigitUnit(const QString& Text, int Index) const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QLineEdit* FField;
    bool FDragging = false;
    int FStartY = 0;
    int64_t FStartPosition = 0;
    int64_t FUnit = 0;
    int64_t FLastSet = -1;
};

// The system (application master) volume: a slider over the mixer's range
// and its "App-Vol: " label. Moving the slider with the mouse sets the
// system volume; Refresh shows what the transport read from the mixer last.
class TSystemVolumeSlider : public QWidget {
public:
    TSystemVolumeSlider(TMainWindowTransport* Transport, QWidget* Parent);

    void Refresh();

    TSchiebeRegler* SchiebeRegler_MasterVolume = nullptr;
    QLabel* Label_MasterVolInfo = nullptr;

private:
    TMainWindowTransport* FTransport;
    std::optional<QString> FInfoShown;
    std::optional<QString> FHintShown;
};
