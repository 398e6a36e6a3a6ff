#pragma once
// The roll-up tool panels of the main window's upper tool area, the
// information combo that widens to the left while its list is open, and the
// sizing of the tool area inside its scroll box.
//
// Main thread only.

#include <QComboBox>
#include <QFrame>

class QScrollArea;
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
    QToolButton* FCaption = nullptr;
    bool FRollUpState = false;
};

// Sizes the panel that holds the tool panels: its width is the larger of the
// form's client width and the rightmost edge of its children, plus 100; the
// scroll box scrolls over that width. Returns true when the scroll range
// changed (the caller then re-aligns the panel that grew).
bool ToolPanelsResize(QWidget* ToolPanels, QScrollArea* ScrollBox, int FormClientWidth);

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
