#pragma once
// The passive parts of the main window: the status strip at the bottom (the
// area start and end fields, the information line and the status bar), the
// locator time field and the speed and volume sliders of the playback panel
// with their labels. The window's idle action refreshes them.
//
// Main thread only, except SetTempHint.

#include <QImage>
#include <QLineEdit>
#include <QMargins>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class QComboBox;
class TSystemVolumeSlider;
class QLabel;
class QProgressBar;
class QPainter;
class QStyle;
class QStyleOptionFrame;
class TMainWindowTransport;
class TSchiebeRegler;

// Lays the children of a panel out side by side over its whole width: each
// gets (width div n) - 1 pixels, the first (width mod n) one more, a pixel
// apart; the last reaches the right edge.
void LayoutChildrenEvenly(QWidget* Panel);

// The locator's time field. The screen shows one picture a refresh, so the
// field takes at most one new time in each refresh of its screen (counted
// on the master clock as the main pass counts them): the first time handed
// over in a refresh is taken at once, a newer one handed over later in the
// same refresh is kept and taken by the first call in the next (or by the
// field itself a refresh later, when no call comes). Being typed in, it
// takes every time at once (the pass leaves a field with the focus alone
// anyway).
//
// A time it takes while nobody types in it is drawn from glyphs it laid out
// once for each character, with the pixels the line edit draws: a playing
// show hands it a new text every refresh, and a line edit lays every new
// text out again and tells its watchers. The line edit's own text follows
// once the time has stood for kTextFollowsMs (within kTextLagsAtMostMs while
// it keeps changing), and at once before the field takes a key, a click, a
// menu or the focus. A text another caller sets on the line edit is drawn
// by the line edit.
class TLocatorTimeField : public QLineEdit {
public:
    explicit TLocatorTimeField(QWidget* Parent);
    ~TLocatorTimeField() override;
    void ShowTime(const QString& Text);
    // The time the field shows, or the newer one it is about to take.
    QString TimeText() const { return FPending ? FNext : ShownText(); }
    // Whether the field draws the time it shows itself.
    bool DrawsTimeItself() const { return FDrawsItself; }
    static constexpr int kTextFollowsMs = 250;
    static constexpr int kTextLagsAtMostMs = 1000;

protected:
    bool event(QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    struct TGlyphs;
    QString ShownText() const { return FDrawsItself ? FDrawn : text(); }
    void TakePending();
    // The line edit takes the text the field draws.
    void FollowText();
    // Whether the glyphs lay Text out as the line edit would.
    bool CanDraw(const QString& Text);
    // The line edit's room for its text.
    QRect TextArea() const;
    void SetOwnText(const QString& Text);
    // The line edit's next scroll of a text Width pixels wide.
    int NextScroll(int Scroll, int Width) const;
    // Repaints what differs between the time drawn before and FDrawn.
    void UpdateChangedGlyphs(const QString& Before);
    // Paints the line edit's panel within Part from a picture of it, where
    // the panel is opaque all over Part; false: nothing painted.
    bool PaintPanelPart(QPainter& Painter, const QStyleOptionFrame& Panel, const QRect& Part);
    struct TPanelKey {
        QSize Size;
        qint64 Palette = 0;
        int State = 0;
        const QStyle* Style = nullptr;
        qreal Ratio = 1;
        bool operator==(const TPanelKey&) const = default;
    };
    std::optional<TPanelKey> FPanelKey;
    struct TTextAreaKey {
        QSize Size;
        const QStyle* Style = nullptr;
        QMargins Margins;
        bool Frame = true;
        Qt::LayoutDirection Direction = Qt::LeftToRight;
        bool operator==(const TTextAreaKey&) const = default;
    };
    mutable std::optional<TTextAreaKey> FTextAreaKey;
    mutable QRect FTextArea;
    QImage FPanelPicture;
    // The refresh in which the field last took a time.
    int64_t FTakenRefresh = -1;
    QTimer FRefresh;
    QTimer FTextFollows;
    QString FNext;
    bool FPending = false;
    QString FDrawn;
    bool FDrawsItself = false;
    bool FSettingText = false;
    // Since when the line edit's text lags behind the drawn one (-1: it
    // does not).
    int64_t FLagsSince = -1;
    // The scroll of the drawn text, as the line edit would have it.
    int FScroll = 0;
    std::unique_ptr<TGlyphs> FGlyphs;
};

class TMainWindowStatusArea : public QWidget {
public:
    TMainWindowStatusArea(TMainWindowTransport* Transport, QWidget* Parent);

    // Any thread: the temporary hint shown in the status bar at the next
    // refresh; the same text twice flags nothing.
    void SetTempHint(const QString& Text);
    bool TempHintPending() const;
    // Shows a pending temporary hint.
    void ShowTempHint();

    // The wave mixer's line of the information list (left alone while the
    // list is open).
    void Update_InfoSections();
    // The volume label, slider and hints after a volume change (the label's
    // "Tag" remembers the volume shown; cleared, the next call rewrites).
    void UpdatePlaybackVolumeDisplay();
    // The speed slider range, value and label, and the playback caption with
    // a scheduled status change.
    void UpdatePlaybackSpeedDisplay();
    // The temporary hint and the information line, from the window's idle
    // action (the volume and speed displays are the status pass's).
    void IdleRefresh();

    // The busy panel of a long check over the commands: shown or hidden,
    // the maximum of its bar, the position and the label (what is left).
    void ProgramBUSY_Show(bool Visible);
    void ProgramBUSY_SetMax(int Max);
    void ProgramBUSY_SetProgress(int Position, const QString& Label);

    // The user typed an area start (Start) or end; KeepLength moves the
    // whole area.
    void AreaTextEntered(bool Start, const QString& Text, bool KeepLength);
    // The user typed a locator time: a playing show pauses before the jump.
    void LocatorTextEntered(const QString& Text);

    QWidget* Panel_LocatorAndAreaInfo = nullptr;
    QLineEdit* Edit_Anzeige_AreaStart = nullptr;
    QLineEdit* Edit_Anzeige_AreaEnd = nullptr;
    QLineEdit* MouseUpDownEdit_ZeitAnzeige = nullptr;
    QWidget* Panel_Infos = nullptr;
    QComboBox* ComboBox_Informations = nullptr;
    // The system mixer's volume beside the playback volume.
    TSystemVolumeSlider* SystemVolumeSlider() const { return FSystemVolume; }
    QLabel* StatusBar_Infos = nullptr;
    QWidget* Panel_ProgramBUSY = nullptr;  // hidden while nothing runs
    QLabel* Label_ProgramBUSY = nullptr;
    QProgressBar* ProgressBar_ProgramBUSY_Progress = nullptr;
    QProgressBar* ProgressBar_ProgramBUSY_Marquee = nullptr;
    QLabel* Label_Playback = nullptr;  // the caption of the playback panel
    QLabel* Label_Speed = nullptr;
    TSchiebeRegler* SchiebeRegler_Speed = nullptr;
    QLabel* Label_PlaybackVolume = nullptr;
    TSchiebeRegler* SchiebeRegler_PlaybackVolume = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TMainWindowTransport* FTransport;
    TSystemVolumeSlider* FSystemVolume = nullptr;
    // Guards FTempHint and the status bar's pending update.
    mutable std::mutex CS_SetCaption;
    QString FTempHint;
    bool FStatusBarNeedsUpdate = false;
    int FMixerLineIndex = -1;
    // The mixer line as last written into the box.
    std::optional<QString> FMixerLineShown;
    int FChosenInfoLine = 0;
    bool FScheduledShown = false;
    // What the volume and speed displays show, and whether a "Tag" of theirs
    // was set since they were last compared.
    int FVolumeShown = 0;
    bool FVolumeTagChanged = true;
    int FSpeedShown = 0;
    bool FSpeedTagChanged = true;
};
