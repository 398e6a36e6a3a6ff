/*
 * Stacks one head frame per head of the assigned preset on a panel inside a scroll area. Assigning
 * a preset reference brings the vector of frames to the preset's head count, binds each frame to
 * its index and, when the count changed, lays the frames out again. The change flags live in the
 * head frames; the list only combines, sets or clears them. Fitting the panel to the viewport is
 * deferred: a resize just raises CheckConstraints, and the next idle pass does the work once.
 */
#include "multihead/forms/QMX_MultiheadPresentationPreset_MultiHeadConfigurator_Editor_Frame.h"

#include "multihead/QMX_MultiheadPreset.h"
#include "multihead/forms/MultiheadEditor_Controls.h"

#include <QGroupBox>
#include <QScopeGuard>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

TFrame_Multihead_HeadList_Editor::TFrame_Multihead_HeadList_Editor(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("Frame_Multihead_HeadList_Editor"));
    auto* Outer = new QVBoxLayout(this);
    Outer->setContentsMargins(0, 0, 0, 0);
    ScrollBox_Contents = new QScrollArea(this);
    ScrollBox_Contents->setObjectName(QStringLiteral("ScrollBox_Contents"));
    ScrollBox_Contents->setWidgetResizable(false);
    Outer->addWidget(ScrollBox_Contents);
    Panel_Heads = new QWidget;
    Panel_Heads->setObjectName(QStringLiteral("Panel_Heads"));
    ScrollBox_Contents->setWidget(Panel_Heads);
}

void TFrame_Multihead_HeadList_Editor::SetAssigned_SingleAdapterPresentationConfiguration(
    PQMX_MultiAdapterPresentationConfiguration_Preset Value) {
    if (SetAssigned_SingleAdapterPresentationConfiguration_Rekursion) return;
    SetAssigned_SingleAdapterPresentationConfiguration_Rekursion = true;
    // Runs on the early return and on an exception too, so the panel can't stay hidden and the
    // guard can't stay set.
    const auto Release = qScopeGuard([this] {
        Panel_Heads->setVisible(true);
        SetAssigned_SingleAdapterPresentationConfiguration_Rekursion = false;
    });
    FAssigned = Value;
    TQMX_MultiAdapterPresentationConfiguration_Preset* P = Value ? *Value : nullptr;
    if (!P) return;
    const int N = P->GetAdaptersCount();
    const int M = int(FHeadsList.size());
    Panel_Heads->setVisible(N == M);
    // Surplus frames are deleted before the vector shrinks, since it holds plain pointers: going
    // from 4 heads to 2 deletes frames 3 and 2, then resize drops their slots.
    for (int i = M - 1; i >= N; --i) {
        delete FHeadsList[size_t(i)];
        FHeadsList[size_t(i)] = nullptr;
    }
    const bool CountChanged = M != N;
    if (CountChanged) {
        FHeadsList.resize(size_t(N), nullptr);
        for (int i = M; i < N; ++i) {
            auto* Frame = new TFrame_Multihead_HeadPreset_Editor(Panel_Heads);
            Frame->setObjectName(QStringLiteral("Frame_Multihead_HeadPreset_Editor") + QString::number(i));
            if (OnChanged) Frame->OnChanged = OnChanged;
            FHeadsList[size_t(i)] = Frame;
        }
    }
    for (int i = 0; i < N; ++i) {
        TFrame_Multihead_HeadPreset_Editor* Frame = FHeadsList[size_t(i)];
        Frame->SetAssignedHead(Value, i);
        if (CountChanged) {
            Frame->resize(Frame->sizeHint());
            // One pixel is left between frames: with a height of 95, head 2 starts at y 192 and
            // three heads get a panel height of 288.
            Frame->move(0, (Frame->height() + 1) * i);
            Frame->GroupBox_Preset->setTitle(QStringLiteral("Head [") + QString::number(i) + QLatin1Char(']'));
        }
        Frame->UpdateComponentsEnabledState();
    }
    if (CountChanged && N > 0) {
        TFrame_Multihead_HeadPreset_Editor* Last = FHeadsList.back();
        Panel_Heads->resize(Last->width(), N * (Last->height() + 1));
    }
}

bool TFrame_Multihead_HeadList_Editor::Changed() const {
    return std::any_of(FHeadsList.begin(), FHeadsList.end(), [](auto* F) { return F && F->Changed(); });
}

void TFrame_Multihead_HeadList_Editor::SetChanged(bool Value) {
    for (auto* F : FHeadsList)
        if (F) F->SetChanged(Value);
}

bool TFrame_Multihead_HeadList_Editor::ChangedDynamic() const {
    return std::any_of(FHeadsList.begin(), FHeadsList.end(), [](auto* F) { return F && F->ChangedDynamic(); });
}

void TFrame_Multihead_HeadList_Editor::SetChangedDynamic(bool) {
    for (auto* F : FHeadsList)
        if (F) F->SetChangedDynamic(false);
}

void TFrame_Multihead_HeadList_Editor::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    FrameResize();
}

void TFrame_Multihead_HeadList_Editor::IdleAction(int64_t) {
    if (!CheckConstraints) return;
    try {
        // Lowered first, so a pass that throws is logged once and not repeated on every idle call.
        CheckConstraints = false;
        if (!FHeadsList.empty()) {
            for (auto* F : FHeadsList) F->setMinimumSize(613, 95);
            Panel_Heads->setMinimumSize(FHeadsList.front()->width(),
                                        FHeadsList.back()->y() + FHeadsList.back()->height());
        }
        const QSize Client = ScrollBox_Contents->viewport()->size();
        // The scroll area does not size the panel itself, so it is done here. Three frames of
        // height 95 at y 0, 96 and 192 give a minimum of 287: a viewport of 400 stretches the
        // panel to 400, one of 200 leaves it at 287 and scrolls.
        Panel_Heads->resize(std::max(Client.width(), Panel_Heads->minimumWidth()),
                            std::max(Client.height(), Panel_Heads->minimumHeight()));
    } catch (const std::exception& E) {
        MultiheadEditorLog(QStringLiteral("TFrame_Multihead_HeadList_Editor.IdleAction exception: ") +
                           QString::fromUtf8(E.what()));
    }
}

#include "moc_QMX_MultiheadPresentationPreset_MultiHeadConfigurator_Editor_Frame.cpp"
