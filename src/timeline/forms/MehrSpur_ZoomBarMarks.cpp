// The zoom bar's marks: where the selected commands and the commands in
// progress lie in the whole project, drawn over the bar's upper row.

#include "foundation/forms/Global_Styles.h"
#include "project/CommandList_Manager.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QPainter>

bool TMehrSpurControl::MarkZoomBarColumns(TZoomBarColumns& Columns, int64_t MinPos, int64_t MaxPos, int64_t ProjectMax,
                                          int Width) {
    if (ProjectMax <= 0 || Width <= 0) return false;
    const auto ToColumn = [&](int64_t P) { return int64_t(double(P) / double(ProjectMax) * Width); };
    const int64_t From = std::max<int64_t>(ToColumn(MinPos), 0);
    const int64_t To = std::min<int64_t>({ToColumn(MaxPos), int64_t(Width) - 1, int64_t(ZoomBarColumns) - 1});
    bool Any = false;
    for (int64_t X = From; X <= To; ++X) {
        Columns[size_t(X)] = 1;
        Any = true;
    }
    return Any;
}

void TMehrSpurControl::PaintZoomBarMarks(TScrollZoomBereichBar* Bar) {
    QPainter* Canvas = Bar ? Bar->Canvas() : nullptr;
    TCommandListmanager* M = FMehrSpurProjekt ? FMehrSpurProjekt->CommandListManager() : nullptr;
    if (!Canvas || !M) return;
    if (!CommandListsAccessible()) {
        Bar->update();
        return;
    }
    TZoomBarColumns Selected{};
    TZoomBarColumns InProgress{};
    bool AnySelected = false;
    bool AnyInProgress = false;
    const int Width = Bar->width();
    {
        TCommandAccess Access(M, false);
        if (!Access.Granted()) return;
        ContainsSelectedCommandsUpdate();
        ContainsASCsUpdate();
        const TInt64AreasSortedList& S = M->SelectedAreasList();
        for (int I = 0; I < S.AreaCount(); ++I)
            if (const auto* A = S.GetAreaPTR(I))
                AnySelected |= MarkZoomBarColumns(Selected, A->MinPos, A->MaxPos, FMaxPosition, Width);
        const TInt64AreasSortedList& P = M->CommandsInProgressAreasList();
        for (int I = 0; I < P.AreaCount(); ++I)
            if (const auto* A = P.GetAreaPTR(I))
                AnyInProgress |= MarkZoomBarColumns(InProgress, A->MinPos, A->MaxPos, FMaxPosition, Width);
    }
    const int Top = Bar->Top_Overview();
    const int Bottom = Top + std::max(Bar->Hoehe_Overview(), 1) - 1;
    const int Last = std::min(Width, ZoomBarColumns) - 1;
    if (AnySelected) {
        Canvas->setPen(ToQColor(ThemeColor_CmdColor_Selected_Normal));
        for (int X = 0; X <= Last; ++X) {
            if (!Selected[size_t(X)]) continue;
            int End = X;
            while (End < Last && Selected[size_t(End + 1)]) ++End;
            Canvas->drawLine(X, Top, End, Top);
            X = End;
        }
    }
    if (AnyInProgress) {
        Canvas->setPen(ToQColor(ThemeColor_CmdColor_Selected_Normal).darker(150));
        for (int X = 0; X <= Last; ++X)
            if (InProgress[size_t(X)]) Canvas->drawLine(X, Top, X, Bottom);
    }
}
