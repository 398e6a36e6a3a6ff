#include "mainwindow/MainWindow_ToolPanels.h"

#include "foundation/ZEL_Services.h"
#include "foundation/forms/SchiebeRegler_Component.h"
#include "mainwindow/Form_MehrspurEditor_Transport.h"

#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>

#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

TRollUpPanel::TRollUpPanel(const QString& Caption, QWidget* Parent) : QFrame(Parent) {
    setFrameShape(QFrame::StyledPanel);
    FCaption = new QToolButton(this);
    FCaption->setObjectName(QStringLiteral("RollUpCaption"));
    FCaption->setText(Caption);
    FCaption->setCheckable(true);
    FCaption->setAutoRaise(true);
    FCaption->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 2);
    layout->setSpacing(1);
    layout->addWidget(FCaption);
    connect(FCaption, &QToolButton::toggled, this, [this](bool On) { SetRollUpState(On); });
}

QString TRollUpPanel::Caption() const { return FCaption->text(); }
void TRollUpPanel::SetCaption(const QString& Caption) { FCaption->setText(Caption); }

void TRollUpPanel::SetRollUpState(bool RolledUp) {
    if (FRollUpState == RolledUp) return;
    FRollUpState = RolledUp;
    {
        const QSignalBlocker block(FCaption);
        FCaption->setChecked(RolledUp);
    }
    for (QObject* child : children())
        if (auto* w = qobject_cast<QWidget*>(child); w && w != FCaption && w->isWindowType() == false)
            w->setVisible(!RolledUp);
    adjustSize();
    emit RollUpStateChanged(RolledUp);
}

void TRollUpPanel::resizeEvent(QResizeEvent* Event) {
    QFrame::resizeEvent(Event);
    emit Resized();
}

bool ToolPanelsResize(QWidget* ToolPanels, QScrollArea* ScrollBox, int FormClientWidth) {
    if (!ToolPanels) return false;
    int a = FormClientWidth;
    for (QObject* child : ToolPanels->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow()) a = std::max(a, w->geometry().right() + 1);
    ToolPanels->resize(a + 100, ToolPanels->height());
    if (!ScrollBox) return false;
    QScrollBar* bar = ScrollBox->horizontalScrollBar();
    const int range = std::max(0, a - ScrollBox->viewport()->width());
    const bool changed = bar->maximum() != range;
    bar->setRange(0, range);
    return changed;
}

TInformationsComboBox::TInformationsComboBox(QWidget* Form, QWidget* Parent) : QComboBox(Parent), FForm(Form) {}

void TInformationsComboBox::showPopup() {
    if (!FWidened && FForm && parentWidget()) {
        FNormalGeometry = geometry();
        // The form's left client edge in the coordinates of the combo's parent.
        const int left = parentWidget()->mapFromGlobal(FForm->mapToGlobal(QPoint(0, 0))).x();
        const int right = FNormalGeometry.right();
        if (left < FNormalGeometry.left()) {
            setGeometry(left, FNormalGeometry.top(), right - left + 1, FNormalGeometry.height());
            FWidened = true;
        }
    }
    QComboBox::showPopup();
}

void TInformationsComboBox::hidePopup() {
    QComboBox::hidePopup();
    if (FWidened) {
        setGeometry(FNormalGeometry);
        FWidened = false;
    }
    emit ClosedUp(currentIndex());
}

TLocatorFieldMouse::TLocatorFieldMouse(QLineEdit* Field) : QObject(Field), FField(Field) {
    Field->setToolTip(QStringLiteral(
        "Locatorposition (Press left mouse-button over any digit and move the mouse up and down to change the "
        "position. Doubleclick changes the used time-format)"));
    Field->installEventFilter(this);
}

int64_t TLocatorFieldMouse::DigitUnit(const QString& Text, int Index) const {
    if (!ParseTime || Index < 0 || Index >= Text.size() || !Text.at(Index).isDigit()) return 0;
    QString unit = Text;
    for (QChar& c : unit)
        if (c.isDigit()) c = QLatin1Char('0');
    unit[Index] = QLatin1Char('1');
    int64_t position = 0;
    return ParseTime(unit, position) && position > 0 ? position : 0;
}

bool TLocatorFieldMouse::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched != FField) return false;
    const bool playing = IsPlaying && IsPlaying();
    switch (Event->type()) {
        case QEvent::MouseButtonPress: {
            auto* m = static_cast<QMouseEvent*>(Event);
            if (m->button() == Qt::RightButton && (m->buttons() & Qt::LeftButton)) {
                FDragging = false;
                if (playing) {
                    if (PausePlaying) PausePlaying();
                } else if (StartPlaying) {
                    StartPlaying();
                }
                return true;
            }
            if (m->button() != Qt::LeftButton) return false;
            if (playing && PausePlaying) PausePlaying();
            const int index = FField->cursorPositionAt(m->position().toPoint());
            // The digit under the pointer: the character right of the caret
            // position, or left of it at the end of the text.
            const QString text = FField->text();
            const int digit = index < text.size() && text.at(index).isDigit() ? index : index - 1;
            FUnit = DigitUnit(text, digit);
            FDragging = FUnit > 0 && Position && SetPosition;
            if (FDragging) {
                FStartY = m->position().toPoint().y();
                FStartPosition = Position();
                FLastSet = FStartPosition;
            }
            return false;
        }
        case QEvent::MouseMove: {
            auto* m = static_cast<QMouseEvent*>(Event);
            if (!FDragging || !(m->buttons() & Qt::LeftButton)) return false;
            const int steps = (FStartY - m->position().toPoint().y()) / StepPixels;
            const int64_t target = std::max<int64_t>(0, FStartPosition + steps * FUnit);
            if (target != FLastSet) {
                FLastSet = target;
                SetPosition(target);
            }
            // No text selection while dragging.
            return steps != 0 || FLastSet != FStartPosition;
        }
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) FDragging = false;
            return false;
        default:
            return false;
    }
}

TSystemVolumeSlider::TSystemVolumeSlider(TMainWindowTransport* Transport, QWidget* Parent)
    : QWidget(Parent), FTransport(Transport) {
    setObjectName(QStringLiteral("Panel_MasterVolume"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    Label_MasterVolInfo = new QLabel(this);
    Label_MasterVolInfo->setObjectName(QStringLiteral("Label_MasterVolInfo"));
    SchiebeRegler_MasterVolume = new TSchiebeRegler(this);
    SchiebeRegler_MasterVolume->setObjectName(QStringLiteral("SchiebeRegler_MasterVolume"));
    SchiebeRegler_MasterVolume->SetMinValue(0);
    SchiebeRegler_MasterVolume->SetMaxValue(TMainWindowTransport::ApplicationVolumeMax);
    SchiebeRegler_MasterVolume->setMinimumWidth(80);
    row->addWidget(Label_MasterVolInfo);
    row->addWidget(SchiebeRegler_MasterVolume, 1);
    SchiebeRegler_MasterVolume->OnValueChanged = [this](QObject*, bool ByMouse) {
        if (!ByMouse || !FTransport) return;
        // The transport adds to the mixer's volume: the difference lands the
        // mixer on the slider's value.
        const int current = CallOr(MainWindowTransportServices().SystemVolume, 0);
        FTransport->ChangeApplicationVolume(SchiebeRegler_MasterVolume->Value() - current, false);
        Refresh();
    };
    Refresh();
}

void TSystemVolumeSlider::Refresh() {
    if (!FTransport) return;
    const int value = FTransport->ApplicationVolumeSliderValue();
    // While the user drags the slider it stays where the mouse puts it.
    const bool dragging = QGuiApplication::mouseButtons() & Qt::LeftButton;
    if (!dragging && SchiebeRegler_MasterVolume->Value() != value) SchiebeRegler_MasterVolume->UpdateValue(value);
    const QString info = FTransport->ApplicationVolumeInfoStr();
    if (Label_MasterVolInfo->text() != info) Label_MasterVolInfo->setText(info);
    const QString hint = FTransport->Action_ApplicationVolumeMuteTOGGLE->toolTip();
    setToolTip(hint);
    Label_MasterVolInfo->setToolTip(hint);
    SchiebeRegler_MasterVolume->setToolTip(hint);
}
