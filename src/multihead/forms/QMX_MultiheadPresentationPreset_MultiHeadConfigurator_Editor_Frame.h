#pragma once
// The heads of a multi-head preset: one head frame per head, stacked in a
// scroll box and kept in step with the head count (frames of removed heads
// are freed from the highest on, new ones named, captioned and placed).
//
// Main thread only.

#include "multihead/forms/QMX_MultiheadPresentationPreset_HeadConfigurator_Editor_Frame.h"

#include <QWidget>

#include <functional>
#include <vector>

class QScrollArea;

class TFrame_Multihead_HeadList_Editor : public QWidget {
    Q_OBJECT

public:
    explicit TFrame_Multihead_HeadList_Editor(QWidget* Parent = nullptr);

    PQMX_MultiAdapterPresentationConfiguration_Preset Assigned_SingleAdapterPresentationConfiguration() const {
        return FAssigned;
    }
    // Stores the reference and rebuilds the head frames (nested calls are
    // ignored; without a preset only the reference is stored).
    void SetAssigned_SingleAdapterPresentationConfiguration(PQMX_MultiAdapterPresentationConfiguration_Preset Value);

    // Any head frame's flag; writing Changed writes every frame's, writing
    // ChangedDynamic clears every frame's.
    bool Changed() const;
    void SetChanged(bool Value);
    bool ChangedDynamic() const;
    void SetChangedDynamic(bool Value);
    // Handed to every head frame made afterwards.
    std::function<void(QObject* Sender)> OnChanged;

    void IdleAction(int64_t IdleTime);
    void FrameResize() { CheckConstraints = true; }

    const std::vector<TFrame_Multihead_HeadPreset_Editor*>& HeadFrames() const { return FHeadsList; }

    QScrollArea* ScrollBox_Contents = nullptr;
    QWidget* Panel_Heads = nullptr;
    bool CheckConstraints = false;

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    std::vector<TFrame_Multihead_HeadPreset_Editor*> FHeadsList;
    PQMX_MultiAdapterPresentationConfiguration_Preset FAssigned = nullptr;
    bool SetAssigned_SingleAdapterPresentationConfiguration_Rekursion = false;
};
