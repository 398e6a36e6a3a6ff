// The base track control and the track-class list.
#include "timeline/forms/MehrSpur_Component.h"

#include "foundation/forms/Global_Styles.h"
#include "project/CommandList.h"
#include "project/Datei_SectionItem.h"
#include "services/EditModeServices.h"
#include "services/MainWindowServices.h"
#include "timeline/forms/SelectTrackAddress_DLG.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

// --- track classes ----------------------------------------------------------------------

const TClassRef& TCustomSpurControlClass::ClassRef() const { return TCustomSpurControl_ClassRef; }

TCustomSpurControl* TCustomSpurControlClass::Create(TSpurPanel* Owner) const { return new TCustomSpurControl(Owner); }

// The one instance is built on first use. Its address serves as its identity, since the list
// functions below compare pointers.
const TCustomSpurControlClass& CustomSpurControlClass() {
    static const TCustomSpurControlClass Instance;
    return Instance;
}

namespace {
// A local static, so that a registration made during static initialisation finds the list built
// and the base class already in first place.
std::vector<const TCustomSpurControlClass*>& ClassList() {
    static std::vector<const TCustomSpurControlClass*> List{&CustomSpurControlClass()};
    return List;
}
}  // namespace

const std::vector<const TCustomSpurControlClass*>& RegisteredSpurControlClasses() { return ClassList(); }

// Null and repeated entries are ignored. The list stores the bare pointer, so the class object has
// to live until it is unregistered.
void RegisterSpurControlClass(const TCustomSpurControlClass* AClass) {
    if (AClass && std::find(ClassList().begin(), ClassList().end(), AClass) == ClassList().end())
        ClassList().push_back(AClass);
}

// The base class stays in the list whatever is asked. A pointer that was not registered changes
// nothing.
void UnregisterSpurControlClass(const TCustomSpurControlClass* AClass) {
    if (AClass == &CustomSpurControlClass()) return;
    auto& L = ClassList();
    L.erase(std::remove(L.begin(), L.end(), AClass), L.end());
}

const TCustomSpurControlClass* SpurControlClassByName(const QString& Name) {
    for (const TCustomSpurControlClass* C : ClassList())
        if (C->ClassName() == Name) return C;
    return nullptr;
}

// --- creation --------------------------------------------------------------------------------

TCustomSpurControl::TCustomSpurControl(TSpurPanel* Owner)
    : QWidget(Owner), FMSControl(Owner ? Owner->MSControl() : nullptr), FSpurPanel(Owner) {
    // Qt does not clear the widget before an opaque paint, so paintEvent has to cover the whole
    // exposed area itself; the background tiles are there for that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Hovering shows the cursor and hint of what a press would do.
    setMouseTracking(true);
    setAcceptDrops(true);
    setToolTip(QString());
    HeaderPanel = new THeaderPanel(this, Owner);
    HeaderPanel->setToolTip(QStringLiteral("Locator-track"));
    AddressField = new QPushButton(QString::number(FAddress), HeaderPanel);
    AddressField->setFlat(true);
    AddressField->setGeometry(20, 0, 25, 16);
    AddressField->setToolTip(QStringLiteral("Change number of this track"));
    AddressField->hide();
    // Passing this as the context object ends the connection when the track is destroyed.
    QObject::connect(AddressField, &QPushButton::clicked, this, [this] { InputNewAddress(); });
    HeaderPanel->show();
}

// The control may still point at this track as the one under the mouse, the current one or the
// drop target. Those pointers are cleared here, and a selected track reports its deselection as
// SetTrackSelected would, so that the control's record stays in step.
TCustomSpurControl::~TCustomSpurControl() {
    if (FMSControl) {
        if (FMSControl->MausSpurControl == this) FMSControl->MausSpurControl = nullptr;
        if (FMSControl->ActualSpurControl == this) FMSControl->ActualSpurControl = nullptr;
        if (FMSControl->Actual_DragDropSpur == this) FMSControl->Actual_DragDropSpur = nullptr;
        if (FTrackSelected) FMSControl->TrackSelectionChanged(false);
    }
    delete HeaderPanel;
}

// --- positions ---------------------------------------------------------------------------------

int64_t TCustomSpurControl::PixelToPosition(int Pixel, bool UseLastPaintValues) {
    // With no control there is no scale to convert by. The answer is then a very large position,
    // whereas PositionToPixel answers 0.
    return FMSControl ? FMSControl->PixelToPosition(Pixel, UseLastPaintValues) : int64_t(9223372036854775LL);
}

int TCustomSpurControl::PositionToPixel(int64_t _Position, bool UseLastPaintValues) {
    return FMSControl ? FMSControl->PositionToPixel(_Position, UseLastPaintValues, true) : 0;
}

int TCustomSpurControl::PositionToPixel(double _Position, bool UseLastPaintValues) {
    return PositionToPixel(int64_t(std::llround(_Position)), UseLastPaintValues);
}

// Scrolls just far enough to bring Pos to the margin and returns whether the view moved. The
// result compares positions read before and after, because SetPosition takes over what the zoom
// bar accepted, which may differ from the request.
bool TCustomSpurControl::BehaltePositionImFenster(int64_t Pos, bool SetMausPos, bool AdjustProjectLength) {
    // Keeps Pos inside the visible range with a margin of the scroll factor.
    if (!FMSControl) return false;
    const int64_t Old = FMSControl->Position();
    const int64_t Range = FMSControl->Bereich();
    // With a range of 1000 and a factor of 0.1 the margin is 100. In a view starting at 5000, a
    // Pos of 5050 moves the start to 4950 and a Pos of 5950 moves it to 5050; both leave Pos 100
    // from the nearer edge.
    const int64_t Margin = std::llround(double(Range) * FMSControl->ScrollFaktor());
    if (Pos < Old + Margin) {
        FMSControl->SetPosition(Pos - Margin);
    } else if (Pos > Old + Range - Margin) {
        // The project is lengthened before the scroll below, so that the new length is in place
        // when the position is requested.
        if (AdjustProjectLength)
            if (TCustomProjektSettingsClass* S = FMSControl->ProjektSettings(); S && S->ProjectLength() < Pos + Margin)
                S->SetProjectLength(Pos + Margin);
        FMSControl->SetPosition(Pos + Margin - Range);
    }
    const bool Moved = FMSControl->Position() != Old;
    if (Moved && SetMausPos) SetMausPosXToBasePos(Pos, false);
    return Moved;
}

float TCustomSpurControl::SamplesPerPixel() const { return FMSControl ? FMSControl->SamplesPerPixel() : 0.0f; }
float TCustomSpurControl::PixelsPerSample() const { return FMSControl ? FMSControl->PixelsPerSample() : 0.0f; }

// --- address, selection, height ---------------------------------------------------------------------

void TCustomSpurControl::SetAddress(int Value) {
    // std::clamp needs a lower limit no greater than the upper one. If MaxAddress is below
    // MinAddress, the range shrinks to MinAddress alone.
    Value = std::clamp(Value, MinAddress(), std::max(MinAddress(), MaxAddress()));
    if (Value == FAddress) return;
    FAddress = Value;
    DisplaySettings();
    // Set before DisplayStatus, which consumes it. On a track out of view DisplayStatus returns
    // early and the flag waits for a later call.
    RedrawHeaderPanel = true;
    DisplayStatus();
    Invalidate();
}

int TCustomSpurControl::TrackNr() const { return FSpurPanel ? FSpurPanel->TrackNr() : -2; }

void TCustomSpurControl::SetTrackNr(int Value) {
    if (FSpurPanel) FSpurPanel->SetTrackNr(Value);
}

void TCustomSpurControl::SetTrackSelected(bool Value) {
    const bool Old = FTrackSelected;
    FTrackSelected = Value;
    // Comes before the test for a change, so selecting a track again still makes it the last
    // selected one.
    if (Value && FMSControl) FMSControl->LastSelectedSpurIndex = FTrackIndex;
    if (Old == Value) return;
    if (FMSControl) FMSControl->TrackSelectionChanged(Value);
    RedrawHeaderPanel = true;
    NeedsRebuildHeaderPanelBackground = true;
    if (HeaderPanel) HeaderPanel->update();
}

// Value is the height of the track itself. The panel gets the same surplus it has now: with a
// panel of 56 around a track of 50, a Value of 80 makes the panel 86.
void TCustomSpurControl::SetSpurHeight(int Value) {
    if (FSpurPanel) FSpurPanel->SetPanelHeight(Value + FSpurPanel->height() - height());
}

int TCustomSpurControl::PredefinedTrackHeight(TPredefinedTrackHeight Value) const {
    switch (Value) {
        case pth_Minimum:
            return 16;
        case pth_Big:
            return 100;
        default:
            return 50;
    }
}

// Stores the panel's height, not the track's. LoadData hands it straight to SetPanelHeight; going
// through SetSpurHeight would add the surplus again at each load.
void TCustomSpurControl::WriteData(TSectionItemDatei& File, const QString& Section) {
    File.WriteInteger(Section, "Address", FAddress);
    File.WriteInteger(Section, "Height", FSpurPanel ? FSpurPanel->height() : height());
}

void TCustomSpurControl::LoadData(TSectionItemDatei& File, const QString& Section) {
    if (FSpurPanel) FSpurPanel->SetPanelHeight(int(File.ReadInteger(Section, "Height", FSpurPanel->height())));
    // Goes through the setter, so a stored address outside this track's range is clamped. A
    // missing entry counts as 0.
    SetAddress(int(File.ReadInteger(Section, "Address", 0)));
}

// --- command lists ----------------------------------------------------------------------------------

TCommandListmanager* TCustomSpurControl::CommandListManager() const {
    // Null while the control or its project is absent; the callers here test for that.
    return FMSControl && FMSControl->MehrSpurProjektPtr() ? FMSControl->MehrSpurProjektPtr()->CommandListManager()
                                                          : nullptr;
}

// A negative address gives null even with Create set, so no list is requested for it.
TCommandList* TCustomSpurControl::GetCommandList(const TCustomCommandClass& CommandClass, int AAddress, bool Create) {
    TCommandListmanager* Manager = CommandListManager();
    if (!Manager || AAddress < 0) return nullptr;
    return Manager->GetCommandList(CommandClass, AAddress, Create);
}

// Looks up without creating. A list whose command class belongs to another track class than the
// requested type is refused, the two classes being compared by address.
TCommandList* TCustomSpurControl::UsedCommandList(const TCustomCommandClass& CommandType, int AAddress) {
    TCommandList* List = GetCommandList(CommandType, AAddress, false);
    if (List && &List->CommandClass().SpurControlClass() == &CommandType.SpurControlClass()) return List;
    return nullptr;
}

// --- painting --------------------------------------------------------------------------------------------

TBackgroundType TCustomSpurControl::CalcHeaderPanelBackgroundType() { return FTrackSelected ? bktSelected : bktNormal; }

void TCustomSpurControl::DisplaySettings() {
    if (AddressField) AddressField->setText(QString::number(FAddress));
}

void TCustomSpurControl::DisplayStatus() {
    if (!IsTrackVisible()) return;
    if (RedrawHeaderPanel) {
        RedrawHeaderPanel = false;
        if (HeaderPanel) HeaderPanel->update();
    }
}

// Mode 2 paints the selected look whatever Type says. The images are ensured first because their
// pointers are read right after.
void TCustomSpurControl::PaintTrackBackground(QPainter& Graphics, int X1, int X2, TBackgroundType Type, int Mode) {
    EnsureTrackImages();
    if (Mode == 2)
        PaintTrackBackgroundImages(Graphics, X1, X2, 0, height(), TrackBackgroundImages[bktSelected].get(),
                                   TrackTopStripSelectedImage.get(), TrackBottomStripImage.get(), 2, 2);
    else
        PaintTrackBackgroundImages(Graphics, X1, X2, 0, height(), TrackBackgroundImages[Type].get(),
                                   TrackTopStripImage.get(), TrackBottomStripImage.get(), 2, 2);
}

// The body goes first because the strips lie on top of it. A strip height of 0 leaves that strip
// out.
void TCustomSpurControl::PaintTrackBackgroundImages(QPainter& Graphics, int Left, int Right, int Top, int Bottom,
                                                    const QImage* Body, const QImage* TopImage,
                                                    const QImage* BottomImage, int TopHeight, int BottomHeight) {
    DrawGPImageIntoRect(Graphics, Body, Left, Top, Right, Bottom);
    if (TopHeight > 0) {
        if (Top <= 1) TopHeight = 2;
        DrawGPImageIntoRect(Graphics, TopImage, Left, Top, Right, Top + TopHeight);
    }
    if (BottomHeight > 0) {
        // At the track's own lower edge the strip grows to 3 pixels. With a height of 50 and
        // Bottom at 50, it covers 47 to 50.
        if (Bottom >= height() - 2) BottomHeight = 3;
        DrawGPImageIntoRect(Graphics, BottomImage, Left, Bottom - BottomHeight, Right, Bottom);
    }
}

void TCustomSpurControl::PaintContents(QPainter&) {}

// Paints the commands between two positions in one of two passes. The negative pass covers the
// layers from ZeichenEbenenMin up to -1, for instance -2 and -1; the other covers 0 up to and
// including ZeichenEbenen. A class with no negative layers leaves the first pass at once.
void TCustomSpurControl::PaintCommandList(TCommandList* List, int64_t FromPos, int64_t ToPos, QPainter& Graphics,
                                          bool NegativeLayers) {
    if (!List) return;
    try {
        const TCustomCommandClass& Class = List->CommandClass();
        if (NegativeLayers && Class.ZeichenEbenenMin() >= 0) return;
        const int FirstLayer = NegativeLayers ? Class.ZeichenEbenenMin() : 0;
        const int LastLayer = NegativeLayers ? -1 : Class.ZeichenEbenen();
        auto PaintRange = [&](int Channel, int First, int Last, bool ByChannel) {
            // Layers form the outer loop: a layer is finished for the whole range before the next
            // begins, so a higher layer of one command lies over a lower layer of its neighbour.
            for (int Layer = FirstLayer; Layer <= LastLayer; ++Layer)
                for (int i = std::max(First, 0); i <= Last; ++i) {
                    TCustomCommand* C = ByChannel ? List->GetCommandsByChannel(Channel, i) : List->GetCommand(i);
                    if (C) C->Paint(this, Layer, Graphics);
                }
        };
        if (Class.UsesChannels()) {
            for (int c = 0; c < List->CommandsByChannelChannelCount(); ++c) {
                int First = List->IndexOfFirstCommandBehindPosition(FromPos, 0, c);
                // One command ahead of the index found is painted as well. Without channels the
                // range is also widened by one at its end, while the count keeps it inside the
                // list.
                if (First > 0) --First;
                const int Last = std::min(List->IndexOfLastCommandInPosition(ToPos, c),
                                          List->GetCommandsByChannelCountForChannel(c) - 1);
                PaintRange(c, First, Last, true);
            }
        } else {
            int First = List->IndexOfFirstCommandBehindPosition(FromPos, 0, -1);
            if (First > 0) --First;
            int Last = List->IndexOfLastCommandInPosition(ToPos, -1);
            if (Last < List->CommandCount() - 1) ++Last;
            PaintRange(-1, First, std::min(Last, List->CommandCount() - 1), false);
        }
    } catch (const std::exception& E) {
        // Reported here rather than passed on, as Qt does not support exceptions that leave an
        // event handler.
        GlobalApplicationHintText("TCustomSpurControl.PaintCommandList exception: " + QString::fromUtf8(E.what()), true,
                                  MehrSpurLogSource);
    }
}

// Paints from the bottom up: background tiles, scaler areas, contents, grid lines, borders of the
// marked area. The contents need access to the command lists. When that is refused, the rest is
// still painted and the missing rectangle is handed to the idle pass.
void TCustomSpurControl::paintEvent(QPaintEvent* Event) {
    if (PaintRekursion || !IsTrackVisible()) return;
    // Kept in a field because PaintGridLines takes its range from it.
    SpurClipRect = Event->rect();
    if (SpurClipRect.isEmpty()) return;
    PaintRekursion = true;
    ++FPaintCount;
    QPainter Graphics(this);
    try {
        EnsureTrackImages();
        // Background: a 32-pixel tile, rebuilt on a height change or request.
        QImage& Tile = FCachedBackground[bktNormal];
        // ReleaseCachedBackgrounds empties the tile, which forces a rebuild here just as a new
        // height does.
        if (NeedsRebuildTrackBackground || Tile.isNull() || FCachedBackroundHeight[bktNormal] != height()) {
            NeedsRebuildTrackBackground = false;
            Tile = QImage(32, std::max(height(), 1), QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds undefined pixels, so it is filled before anything is painted on
            // it.
            Tile.fill(Qt::transparent);
            QPainter T(&Tile);
            PaintTrackBackground(T, 0, 32, bktNormal, 0);
            FCachedBackroundHeight[bktNormal] = height();
        }
        // Starts at a multiple of 32, so partial repaints line up with what is already there: a
        // left edge of 70 starts at 64.
        for (int X = SpurClipRect.left() - SpurClipRect.left() % 32; X <= SpurClipRect.right(); X += 32)
            Graphics.drawImage(X, 0, Tile);
        TCommandListmanager* Manager = CommandListManager();
        PaintScalerAreas(Graphics);
        if (Manager) {
            std::optional<TCommandAccess> Access;
            // Access is requested only when the mode allows it. If not, the optional stays empty
            // and the branch below defers the contents.
            if (Manager->AllowCommandsAccess_Mode()) Access.emplace(Manager, false, 0);
            if (Access && Access->Granted()) {
                // A repaint that waited for the command lists (asked while
                // they were locked) is done when this paint covers it: the
                // idle pass does not paint the track a second time. One the
                // contents ask for while they paint (a file still busy) stays.
                if (FNeedsInvalidateTrack || !FUpdateRect.isEmpty()) {
                    const QRegion Pending(FNeedsInvalidateTrack ? rect() : FUpdateRect);
                    if ((Pending - Event->region()).isEmpty()) {
                        FNeedsInvalidateTrack = false;
                        FUpdateRect = QRect();
                    }
                }
                PaintContents(Graphics);
                // Releases the command lists as soon as the contents are done; the grid and the
                // borders do without them.
                Access.reset();
            } else {
                FUpdateRect = FUpdateRect.united(SpurClipRect);
                ForceInvalidateInIdleAction();
            }
        }
        PaintGridLines(Graphics);
        // The marked area's borders.
        if (FMSControl && FMSControl->AreaStop() > FMSControl->AreaStart()) {
            Graphics.setPen(QPen(QColor(255, 0, 255), 1));
            for (int64_t P : {FMSControl->AreaStart(), FMSControl->AreaStop()}) {
                const int X = PositionToPixel(P, true);
                Graphics.drawLine(X, 0, X, height());
            }
        }
    } catch (const std::exception& E) {
        GlobalApplicationHintText(QStringLiteral("TCustomSpurControl(Address[%1]).Paint exception: ").arg(FAddress) +
                                      QString::fromUtf8(E.what()),
                                  true, MehrSpurLogSource);
    }
    // Reached after a caught exception too. If it stayed set, the track would not paint again.
    PaintRekursion = false;
}

// Draws the grid lines across the exposed part of the track, leaving out 2 pixels at top and
// bottom. Nothing is drawn without project settings of the type that holds the grid values.
void TCustomSpurControl::PaintGridLines(QPainter& Graphics) {
    if (!FMSControl || CallOr(EditModeServices().GridLinesOff, false)) return;
    auto* Settings = dynamic_cast<TProjektSettingsClass*>(FMSControl->ProjektSettings());
    const double PerPixel = SamplesPerPixel();
    if (!Settings || !(PerPixel > 0)) return;
    const double Length = Settings->ProjectSettings.Grid_Length;
    const double Offset = Settings->ProjectSettings.Grid_Offset;
    // Lines at least 5 pixels apart.
    if (!(Length / 5 > PerPixel)) return;
    // Rounds to the nearest line. With Length 1000 and Offset 0, position 2600 gives 3.1, cut to
    // 3, so 3000; position 2400 gives 2000.
    auto Grid = [&](int64_t P) {
        const double N = std::trunc((double(P) - Offset + Length / 2.0) / Length);
        return std::trunc(N * Length + Offset);
    };
    const double From = Grid(PixelToPosition(SpurClipRect.left() - 1, true));
    const double To = Grid(PixelToPosition(SpurClipRect.right() + 1, true));
    Graphics.setPen(TrackGridPen ? *TrackGridPen : QPen(QColor(128, 128, 128)));
    for (double P = From; P <= To; P += Length) {
        const int X = PositionToPixel(P, true);
        DrawColumnLine(Graphics, X, 2, height() - 2);
    }
}

// Shows the area as it was when scaling began and, painted over it, the area as it is now.
void TCustomSpurControl::PaintScalerAreas(QPainter& Graphics) {
    TCommandListmanager* M = CommandListManager();
    if (!M || !M->Scaler_Active() || M->Scaler_DontShowScaleAreas()) return;
    const TScalerData& D = M->Scaler_Data();
    auto Fill = [&](int64_t A, int64_t B, const QImage* Image, QRgb Fallback) {
        // Both ends are clamped to the track and then sorted, so an area with swapped ends or one
        // reaching out of view still gives a valid rectangle.
        const int X1 = std::clamp(PositionToPixel(A, true), 0, width());
        const int X2 = std::clamp(PositionToPixel(B, true), 0, width());
        const QRect R(QPoint(std::min(X1, X2), 0), QPoint(std::max(X1, X2), height()));
        if (Image && !Image->isNull())
            Graphics.drawImage(R, *Image, QRect(0, 0, 5, 5));
        else
            Graphics.fillRect(R, QColor::fromRgba(Fallback));
    };
    Fill(D.Scaler_AreaStart_Init, D.Scaler_AreaEnd_Init, ScalerInitialAreaImage.get(), ScalerTealColor);
    Fill(D.Scaler_AreaStart, D.Scaler_AreaEnd, ScalerAreaImage.get(), ScalerBlueColor);
}

// --- repainting ---------------------------------------------------------------------------------------

bool TCustomSpurControl::IsTrackVisible() {
    // The answer is cached and worked out again only after the flag is raised, so code that moves
    // or resizes panels has to raise it.
    if (FNeedsUpdateIsTrackVisible) {
        FNeedsUpdateIsTrackVisible = false;
        const bool Was = FIsTrackVisible;
        FIsTrackVisible = false;
        if (FMSControl && FSpurPanel) {
            // The container's y turns negative when scrolled. With the container at -300, a panel
            // at 250 and a height of 60, Y is -50 and the lowest 10 pixels are still in view.
            const int Y = FMSControl->MehrSpurPanel()->y() + FSpurPanel->y();
            FIsTrackVisible = Y + FSpurPanel->height() > 0 && Y < FMSControl->height();
        }
        // Invalidate and NeuZeichnen drop their requests while the track is out of view, so a
        // track that comes into view asks for a paint of its own.
        if (FIsTrackVisible && !Was) update();
    }
    return FIsTrackVisible;
}

// Two flags: one marks this track, the other tells the control that some track is waiting.
void TCustomSpurControl::ForceInvalidateInIdleAction() {
    FNeedsInvalidateTrack = true;
    if (FMSControl) FMSControl->FForceInvalidateInIdleAction = true;
}

void TCustomSpurControl::Invalidate() {
    if (!IsTrackVisible()) return;
    TCommandListmanager* Manager = CommandListManager();
    // While access is barred a paint could not show the contents, so it is left to the idle pass.
    if (Manager && !Manager->AllowCommandsAccess_Mode()) {
        ForceInvalidateInIdleAction();
        return;
    }
    update();
}

// Requests a repaint of the strip between two positions, given in either order. Y2 of 0 stands for
// the full height.
void TCustomSpurControl::NeuZeichnen(int64_t X1, int64_t X2, int Y1, int Y2) {
    if (!IsTrackVisible()) return;
    TCommandListmanager* Manager = CommandListManager();
    // One pixel is added on both sides here and six more below: positions at pixels 100 and 200
    // repaint 93 to 207.
    const int A = std::clamp(PositionToPixel(std::min(X1, X2), false) - 1, 0, width());
    const int B = std::clamp(PositionToPixel(std::max(X1, X2), false) + 1, 0, width());
    const QRect R(QPoint(std::min(A, B) - 6, Y1), QPoint(std::max(A, B) + 6, Y2 == 0 ? height() : Y2));
    if (Manager && !Manager->AllowCommandsAccess_Mode()) {
        FUpdateRect = FUpdateRect.united(R);
        ForceInvalidateInIdleAction();
        return;
    }
    update(R);
}

void TCustomSpurControl::ReleaseCachedBackgrounds() {
    for (QImage& I : FCachedBackground) I = QImage();
    NeedsRebuildHeaderPanelBackground = true;
}

// --- header ----------------------------------------------------------------------------------------------

void TCustomSpurControl::InputNewAddress() {
    SetAddress(SelectTrackAddressDLG().Execute(this));
    // SetAddress returns early when the number stays the same, so the field's text is set here in
    // any case.
    DisplaySettings();
}

// The button is created on the first call and placed on each one, so another call fits it to a
// changed header width. With the address field at 20 and 25 wide, it starts at 46.
void TCustomSpurControl::CreateTrackNameField() {
    if (!TrackNameField && HeaderPanel) {
        TrackNameField = new QPushButton(HeaderPanel);
        TrackNameField->setFlat(true);
        QObject::connect(TrackNameField, &QPushButton::clicked, this, [this] { InputNewTrackName(); });
    }
    if (TrackNameField && HeaderPanel) {
        const int Left = AddressField->x() + AddressField->width() + 1;
        TrackNameField->setGeometry(Left, 0, std::max(HeaderPanel->width() - Left - 4, 1), 16);
        TrackNameField->show();
    }
}

// Draws the text several times at small offsets: the surround first, then the shadow, and the text
// itself last so that it stays on top. A colour of clNone skips its pass. A given TextColour
// replaces the theme colour and brings a shadow of colour 0.
void TCustomSpurControl::DrawHeaderText(QPainter& Canvas, const QRect& R, int X, int Y, const QString& Text,
                                        int FontSize, bool HeaderStyle, int TextColour, int BackColour) {
    if (BackColour != clNone) Canvas.fillRect(R, ToQColor(BackColour));
    QFont Font = Canvas.font();
    Font.setPointSize(std::max(FontSize, 1));
    Canvas.setFont(Font);
    // Y is the top of the text, but drawText expects the baseline.
    const int Baseline = Y + Canvas.fontMetrics().ascent();
    auto Draw = [&](int Colour, int DX, int DY) {
        Canvas.setPen(ToQColor(Colour));
        Canvas.drawText(X + DX, Baseline + DY, Text);
    };
    // Seven of the eight neighbouring offsets; the eighth, one right and one down, is where the
    // shadow goes.
    if (HeaderStyle && ThemeColor_clFont_InHeaderPanelShadowSurround != clNone)
        for (const QPoint D :
             {QPoint(-1, -1), QPoint(-1, 0), QPoint(-1, 1), QPoint(0, -1), QPoint(0, 1), QPoint(1, -1), QPoint(1, 0)})
            Draw(ThemeColor_clFont_InHeaderPanelShadowSurround, D.x(), D.y());
    const int Shadow = TextColour != clNone ? TColor(0)
                       : HeaderStyle        ? ThemeColor_clFont_InHeaderPanelShadow
                                            : ThemeColor_clFont_InTrackShadow;
    if (Shadow != clNone) Draw(Shadow, 1, 1);
    const int Colour = TextColour != clNone ? TextColour
                       : HeaderStyle        ? ThemeColor_clFont_InHeaderPanel
                                            : ThemeColor_clFont_InTrack;
    if (Colour != clNone) Draw(Colour, 0, 0);
}

// Writes one line at HeaderPanel_TextY and moves that value on by a line, so the caller sets it
// before the first line. Line breaks are removed because each call makes one line.
void TCustomSpurControl::HeaderPanel_TextOut(QPainter& Canvas, const QString& Text, bool Downwards) {
    QString Line = Text;
    Line.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    DrawHeaderText(Canvas, QRect(), 4, HeaderPanel_TextY, Line, 8, true, clNone, clNone);
    // Measured after the draw, which has set the font on this canvas.
    const int Step = Canvas.fontMetrics().height() + 1;
    HeaderPanel_TextY += Downwards ? Step : -Step;
}

// With Downwards false the first line of the list ends up lowest.
void TCustomSpurControl::HeaderPanel_TextOutLines(QPainter& Canvas, const QStringList& Lines, bool Downwards) {
    for (const QString& L : Lines) HeaderPanel_TextOut(Canvas, L, Downwards);
}
