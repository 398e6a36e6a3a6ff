// The bars' marks: where the selected commands and the commands in progress
// lie, drawn over the zoom bar's upper row (the whole project) and lower row
// (the visible range), and the track bar's miniature of all tracks.

#include "foundation/forms/Global_Styles.h"
#include "project/CommandList_Manager.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QLinearGradient>
#include <QPainter>
#include <QScopeGuard>

#include <algorithm>

namespace {

// Marks the columns From..To (pixels), not before 0 and not beyond the bar
// or the array; false when none was marked.
bool MarkZoomBarPixelRun(TMehrSpurControl::TZoomBarColumns& Columns, int64_t From, int64_t To, int Width) {
    // A run that starts left of the bar is cut to column 0 and one that reaches past the right end
    // to the last column. With Width 800, -5..3 marks 0..3 and 790..900 marks 790..799. A run
    // wholly outside ends up with From above To, so the loop marks nothing and the result is
    // false.
    From = std::max<int64_t>(From, 0);
    To = std::min<int64_t>({To, int64_t(Width) - 1, int64_t(TMehrSpurControl::ZoomBarColumns) - 1});
    bool Any = false;
    for (int64_t X = From; X <= To; ++X) {
        Columns[size_t(X)] = 1;
        Any = true;
    }
    return Any;
}

// The commands in progress: an orange that fades towards the bottom.
QBrush AscGradientBrush(int Top, int Bottom) {
    // The end point lies at least one pixel below Top, so a row of a single pixel still gets a
    // gradient with a length.
    QLinearGradient G(0, Top, 0, std::max(Bottom, Top + 1));
    G.setColorAt(0, QColor::fromRgba(InProgressColor_RGB));
    G.setColorAt(1, QColor::fromRgba(InProgressColor_Strong));
    return QBrush(G);
}

// A scaler area image stretched over X1..X2 and Top..Bottom.
void DrawScalerAreaImage(QPainter& Canvas, const QImage* Image, QRgb Fallback, int X1, int X2, int Top, int Bottom) {
    // Both corners belong to the rectangle, so equal X values still give an image one column wide.
    // Sorting them keeps the width positive when an area's end has been dragged before its start.
    const QRect R(QPoint(std::min(X1, X2), Top), QPoint(std::max(X1, X2), Bottom));
    if (Image && !Image->isNull())
        Canvas.drawImage(R, *Image);
    else
        Canvas.fillRect(R, QColor::fromRgba(Fallback));
}

}  // namespace

// Scales positions to columns of a bar that shows the whole project. With ProjectMax 1000 and
// Width 200, an area 250..500 marks columns 50..100. An area shorter than one column still marks
// the column it falls in, because both ends give the same number. A position equal to ProjectMax
// gives 200, which MarkZoomBarPixelRun cuts to 199. Without a project length or a width there is
// nothing to divide by, and nothing is marked.
bool TMehrSpurControl::MarkZoomBarColumns(TZoomBarColumns& Columns, int64_t MinPos, int64_t MaxPos, int64_t ProjectMax,
                                          int Width) {
    if (ProjectMax <= 0 || Width <= 0) return false;
    const auto ToColumn = [&](int64_t P) { return int64_t(double(P) / double(ProjectMax) * Width); };
    return MarkZoomBarPixelRun(Columns, ToColumn(MinPos), ToColumn(MaxPos), Width);
}

// Works in two phases. While it holds the command access it turns the area lists into one flag per
// pixel column and copies the scaler data; after the block has released the access it draws from
// these copies alone. Keep reads of the command lists inside the block.
void TMehrSpurControl::PaintZoomBarMarks(TScrollZoomBereichBar* Bar) {
    QPainter* Canvas = Bar ? Bar->Canvas() : nullptr;
    TCommandListmanager* M = FMehrSpurProjekt ? FMehrSpurProjekt->CommandListManager() : nullptr;
    if (!Canvas || !M) return;
    // While the lists can't be read, the bar is asked to paint again later instead of showing
    // marks from incomplete data.
    if (!CommandListsAccessible()) {
        Bar->update();
        return;
    }
    EnsureTrackImages();
    // Upper row: the whole project; lower row: the visible range.
    auto Columns = std::make_unique_for_overwrite<std::array<TZoomBarColumns, 4>>();
    // The four arrays share one heap block that starts uninitialised. Their contents count only
    // after the fill below, and only within the bar's width.
    TZoomBarColumns& Selected = (*Columns)[0];
    TZoomBarColumns& InProgress = (*Columns)[1];
    TZoomBarColumns& LowSelected = (*Columns)[2];
    TZoomBarColumns& LowInProgress = (*Columns)[3];
    bool AnySelected = false, AnyInProgress = false, AnyLowSelected = false, AnyLowInProgress = false;
    bool ScalerShown = false;
    TScalerData Scaler;
    const int Width = Bar->width();
    // Only the bar's columns are marked and read, so only they are cleared:
    // the arrays' memory beyond them stays untouched (a first paint would
    // otherwise fault in all of their pages).
    for (TZoomBarColumns& C : *Columns) std::fill_n(C.begin(), std::clamp(Width, 0, ZoomBarColumns), uint8_t(0));
    {
        TCommandAccess Access(M, false);
        if (!Access.Granted()) return;
        ContainsSelectedCommandsUpdate();
        ContainsASCsUpdate();
        // Enters each area in both rows: the upper one scaled against FMaxPosition, the lower one
        // through the bar's own PositionToPixel, whose result may lie outside the bar and is
        // trimmed when marked. The flags are joined with |=, which evaluates the marking call
        // every time; a short-circuiting || would stop marking after the first hit.
        const auto Mark = [&](const TInt64AreasSortedList& L, TZoomBarColumns& Upper, bool& AnyUpper,
                              TZoomBarColumns& Lower, bool& AnyLower) {
            for (int I = 0; I < L.AreaCount(); ++I)
                if (const auto* A = L.GetAreaPTR(I)) {
                    AnyUpper |= MarkZoomBarColumns(Upper, A->MinPos, A->MaxPos, FMaxPosition, Width);
                    AnyLower |= MarkZoomBarPixelRun(Lower, Bar->PositionToPixel(A->MinPos),
                                                    Bar->PositionToPixel(A->MaxPos), Width);
                }
        };
        Mark(M->SelectedAreasList(), Selected, AnySelected, LowSelected, AnyLowSelected);
        Mark(M->CommandsInProgressAreasList(), InProgress, AnyInProgress, LowInProgress, AnyLowInProgress);
        ScalerShown = M->Scaler_Active() && !M->Scaler_DontShowScaleAreas();
        if (ScalerShown) Scaler = M->Scaler_Data();
    }
    // The bar goes on painting with its own pen and brush.
    Canvas->save();
    // The guard restores the painter on every way out, so the pens set below don't leak into the
    // bar's further painting.
    const auto RestoreCanvas = qScopeGuard([Canvas] { Canvas->restore(); });
    const QRect Clip = Canvas->clipBoundingRect().toAlignedRect();
    // Only columns inside the clip are drawn: a clip of 40..59 costs 20 columns, whatever the
    // bar's width. An empty clip rectangle is taken as no limit, and the whole bar is drawn.
    const int First = Clip.isEmpty() ? 0 : std::max(Clip.left(), 0);
    const int Last = std::min({Clip.isEmpty() ? Width - 1 : Clip.right(), Width - 1, ZoomBarColumns - 1});
    const QColor SelectedColor = ToQColor(ThemeColor_CmdColor_Selected_Normal);

    const int Top = Bar->Top_Overview();
    // Bottom is the last row that belongs to the overview, not the one after it: Top 2 and height
    // 6 give 7. A height of 0 counts as 1, so Bottom never lies above Top.
    const int Bottom = Top + std::max(Bar->Hoehe_Overview(), 1) - 1;
    if (AnySelected) {
        Canvas->setPen(SelectedColor);
        // Neighbouring marked columns are joined into one line on the overview's top pixel row. If
        // 10..14 are marked, X stops at 10, End runs to 14, one line is drawn, and the loop goes
        // on at 15.
        for (int X = First; X <= Last; ++X) {
            if (!Selected[size_t(X)]) continue;
            int End = X;
            while (End < Last && Selected[size_t(End + 1)]) ++End;
            Canvas->drawLine(X, Top, End, Top);
            X = End;
        }
    }
    // Drawn after the selection, so where a column carries both marks the orange covers the
    // selection's line.
    if (AnyInProgress) {
        Canvas->setPen(QPen(AscGradientBrush(Top, Bottom), 1));
        for (int X = First; X <= Last; ++X)
            if (InProgress[size_t(X)]) Canvas->drawLine(X, Top, X, Bottom);
    }
    const int LowTop = Bar->Top_ZeitLeiste();
    const int LowBottom = Bar->height() - 1;
    // UpperX divides by FMaxPosition, hence the check. It rounds and then steps back one pixel, so
    // the project's end lands on the last column, Width - 1. The initial area is drawn first and
    // the current one over it.
    if (ScalerShown && FMaxPosition > 0) {
        const auto UpperX = [&](int64_t P) { return int(std::llround(double(P) / double(FMaxPosition) * Width)) - 1; };
        DrawScalerAreaImage(*Canvas, ScalerInitialAreaImage.get(), ScalerBlueColor,
                            UpperX(Scaler.Scaler_AreaStart_Init), UpperX(Scaler.Scaler_AreaEnd_Init), Top, Bottom);
        DrawScalerAreaImage(*Canvas, ScalerAreaImage.get(), ScalerTealColor, UpperX(Scaler.Scaler_AreaStart),
                            UpperX(Scaler.Scaler_AreaEnd), Top, Bottom);
    }
    // In the lower row the selection takes only the bottom pixel row, while commands in progress
    // fill the full height and are again painted over it.
    if (AnyLowSelected) {
        Canvas->setPen(SelectedColor);
        for (int X = First; X <= Last; ++X)
            if (LowSelected[size_t(X)]) Canvas->drawPoint(X, LowBottom);
    }
    if (AnyLowInProgress) {
        Canvas->setPen(QPen(AscGradientBrush(LowTop, LowBottom), 1));
        for (int X = First; X <= Last; ++X)
            if (LowInProgress[size_t(X)]) Canvas->drawLine(X, LowTop, X, LowBottom);
    }
    // Here the bar's own mapping places the areas, so they follow the visible range and need no
    // project length.
    if (ScalerShown) {
        DrawScalerAreaImage(*Canvas, ScalerInitialAreaImage.get(), ScalerBlueColor,
                            Bar->PositionToPixel(Scaler.Scaler_AreaStart_Init),
                            Bar->PositionToPixel(Scaler.Scaler_AreaEnd_Init), LowTop, LowBottom);
        DrawScalerAreaImage(*Canvas, ScalerAreaImage.get(), ScalerTealColor,
                            Bar->PositionToPixel(Scaler.Scaler_AreaStart), Bar->PositionToPixel(Scaler.Scaler_AreaEnd),
                            LowTop, LowBottom);
    }
}

// Appends the values that PaintZoomBarMarks derives its marks from. False means the lists could
// not be read, and Pixels is then unchanged; true with nothing appended means there is no bar or
// no manager.
bool TMehrSpurControl::ZoomBarMarkPixels(TScrollZoomBereichBar* Bar, std::vector<int64_t>& Pixels) {
    TCommandListmanager* M = FMehrSpurProjekt ? FMehrSpurProjekt->CommandListManager() : nullptr;
    if (!Bar || !M) return true;  // nothing is painted
    if (!CommandListsAccessible()) return false;
    TCommandAccess Access(M, false);
    if (!Access.Granted()) return false;
    Pixels.insert(Pixels.end(), {FMaxPosition, Bar->width(), Bar->height()});
    // Each list is preceded by its count, so areas can't be mistaken for those of the other list:
    // one selected area and none in progress give 1, four values, 0. Positions are stored beside
    // the pixels because the upper row scales them by FMaxPosition, while the lower row uses the
    // bar's pixels.
    for (const TInt64AreasSortedList* L : {&M->SelectedAreasList(), &M->CommandsInProgressAreasList()}) {
        Pixels.push_back(L->AreaCount());
        for (int I = 0; I < L->AreaCount(); ++I)
            if (const auto* A = L->GetAreaPTR(I))
                Pixels.insert(Pixels.end(),
                              {A->MinPos, A->MaxPos, Bar->PositionToPixel(A->MinPos), Bar->PositionToPixel(A->MaxPos)});
    }
    const bool ScalerShown = M->Scaler_Active() && !M->Scaler_DontShowScaleAreas();
    Pixels.push_back(ScalerShown);
    if (ScalerShown) {
        const TScalerData Scaler = M->Scaler_Data();
        for (const int64_t P :
             {Scaler.Scaler_AreaStart_Init, Scaler.Scaler_AreaEnd_Init, Scaler.Scaler_AreaStart, Scaler.Scaler_AreaEnd})
            Pixels.insert(Pixels.end(), {P, Bar->PositionToPixel(P)});
    }
    return true;
}

// Draws one strip per track, from top to bottom. The command access is held until the end, since
// the tracks are asked about their commands while the strips are being drawn.
void TMehrSpurControl::PaintTrackBarMiniature(TVerticalWindowBar* Bar) {
    QPainter* Canvas = Bar ? Bar->Canvas() : nullptr;
    TCommandListmanager* M = FMehrSpurProjekt ? FMehrSpurProjekt->CommandListManager() : nullptr;
    if (!Canvas || !FMehrSpurPanel || !M) return;
    if (!CommandListsAccessible()) {
        Bar->update();
        return;
    }
    EnsureTrackImages();
    TCommandAccess Access(M, false);
    if (!Access.Granted()) return;
    ContainsSelectedCommandsUpdate();
    ContainsASCsUpdate();
    Canvas->save();
    const auto RestoreCanvas = qScopeGuard([Canvas] { Canvas->restore(); });
    const int BarWidth = Bar->width();
    const int BarHeight = Bar->height();
    // A double, so that the division below keeps its fraction; at least 1, so that it never
    // divides by zero.
    const double ContainerHeight = std::max(FMehrSpurPanel->height(), 1);
    const QColor SelectedColor = ToQColor(ThemeColor_CmdColor_Selected_Normal);
    int Y0 = 0;
    for (int I = 0; I < TrackCount(); ++I) {
        TSpurPanel* Panel = GetTrackPanel(I);
        TCustomSpurControl* Track = GetTrackCtrl(I);
        if (!Panel || !Track) continue;
        // The strip's end is computed from the panel's absolute bottom edge, so rounding errors
        // don't add up from track to track. A panel ending at 300 of 600 on a bar 200 high ends at
        // 100, and the next strip starts at 101.
        const int Y1 = int(std::lround((Panel->y() + Panel->height()) / ContainerHeight * BarHeight));
        if (Track->TrackSelected())
            DrawGPImageIntoRect(*Canvas, TrackBackgroundImages[bktSelected].get(), 6, Y0, BarWidth, Y1);
        // The layers build up in order: selected background, orange, selection line at the right
        // edge, device mark at the left, separator. The fills are Y1 - Y0 high and so leave row Y1
        // to the separator.
        if (Track->ContainsASCs(true)) Canvas->fillRect(1, Y0, BarWidth, Y1 - Y0, AscGradientBrush(Y0, Y1));
        if (Track->ContainsSelectedCommands(true)) {
            Canvas->setPen(SelectedColor);
            Canvas->drawLine(BarWidth - 1, Y0, BarWidth - 1, Y1);
        }
        QColor DeviceColor;
        int DeviceWidth = 0;
        if (Track->TrackBarDeviceMark(DeviceColor, DeviceWidth) && DeviceWidth > 0)
            Canvas->fillRect(1, Y0, DeviceWidth, Y1 - Y0, DeviceColor);
        Canvas->setPen(TrackColor_Shadow);
        Canvas->drawLine(0, Y1, BarWidth, Y1);
        Y0 = Y1 + 1;
    }
}

QString TMehrSpurControl::TrackBarHint(TVerticalWindowBar* Bar, int YPos) {
    if (!Bar || !FMehrSpurPanel || Bar->height() <= 0) return QString();
    // Converts the bar's row to the panel container's scale. With a bar of 200 and a container of
    // 600, YPos 50 becomes 150.
    const int C = int(std::lround(double(YPos) / Bar->height() * FMehrSpurPanel->height()));
    QString Hint = QStringLiteral("no track found...");
    // The loop doesn't stop at the first match: a later track whose top lies above C replaces the
    // hint. With tops at 0, 100 and 200 and C at 150, the second track's tooltip remains. This
    // relies on the tracks being ordered from top to bottom.
    for (int I = 0; I < TrackCount(); ++I)
        if (TSpurPanel* Panel = GetTrackPanel(I); Panel && Panel->y() < C)
            if (TCustomSpurControl* Track = GetTrackCtrl(I); Track && Track->HeaderPanel)
                Hint = Track->HeaderPanel->toolTip();
    return Hint;
}
