#include "mainwindow/MainWindow_ToolPanels.h"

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
