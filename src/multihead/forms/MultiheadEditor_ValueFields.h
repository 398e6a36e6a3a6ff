#pragma once
// The value fields of the warp and mask editors: an edit bound to one number
// of the configuration or of one of its points, read and written through the
// configuration.

#include "renderer_foundation/QMX_Renderer_Math.h"

#include <functional>
#include <vector>

class TMouseUpDownEdit;

template <class TConfig>
struct TMultiheadValueField {
    TMouseUpDownEdit* Edit;
    // Reads the value of the configuration and of its selected point (false:
    // the field does not apply now).
    std::function<bool(TConfig*, double&)> Get;
    std::function<void(TConfig*, double)> Set;
};

// A number of the point Select finds (none: the field does not apply now).
template <class TConfig, class TSelect, class TPoint>
TMultiheadValueField<TConfig> MultiheadPointValueField(TMouseUpDownEdit* Edit, TSelect Select, float TPoint::*Field) {
    return {Edit,
            [Select, Field](TConfig* C, double& V) {
                TPoint* P = Select(C);
                if (!P) return false;
                V = P->*Field;
                return true;
            },
            [Select, Field](TConfig* C, double V) {
                if (TPoint* P = Select(C)) P->*Field = float(V);
            }};
}

// One axis of a vector of the point Select finds.
template <class TConfig, class TSelect, class TPoint>
TMultiheadValueField<TConfig> MultiheadVectorValueField(TMouseUpDownEdit* Edit, TSelect Select,
                                                        TD3DXVECTOR3 TPoint::*Field, float TD3DXVECTOR3::*Axis) {
    return {Edit,
            [Select, Field, Axis](TConfig* C, double& V) {
                TPoint* P = Select(C);
                if (!P) return false;
                V = (P->*Field).*Axis;
                return true;
            },
            [Select, Field, Axis](TConfig* C, double V) {
                if (TPoint* P = Select(C)) (P->*Field).*Axis = float(V);
            }};
}

// The editor view's zoom and pan.
template <class TConfig>
void MultiheadAddViewValueFields(std::vector<TMultiheadValueField<TConfig>>& Fields, TMouseUpDownEdit* Zoom,
                                 TMouseUpDownEdit* XPos, TMouseUpDownEdit* YPos) {
    Fields.push_back({Zoom,
                      [](TConfig* C, double& V) {
                          V = C->EditorView_Zoom();
                          return true;
                      },
                      [](TConfig* C, double V) { C->SetEditorView_Zoom(float(V)); }});
    Fields.push_back({XPos,
                      [](TConfig* C, double& V) {
                          V = C->EditorView_PanX();
                          return true;
                      },
                      [](TConfig* C, double V) { C->SetEditorView_PanX(float(V)); }});
    Fields.push_back({YPos,
                      [](TConfig* C, double& V) {
                          V = C->EditorView_PanY();
                          return true;
                      },
                      [](TConfig* C, double V) { C->SetEditorView_PanY(float(V)); }});
}
