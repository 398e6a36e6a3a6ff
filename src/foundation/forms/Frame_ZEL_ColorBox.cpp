/*
 * Implements a colour picker whose combo box entries carry their colour as item data and whose
 * panel mirrors the chosen one. User changes arrive by the combo box signal or live from the
 * dialog, are shown, and are then reported through the event. SetSelectedColor is the silent path:
 * it blocks the combo box's signals and updates the panel itself. FPanelColor remembers the colour
 * last shown, and the combo box handler compares with it to tell a real change from a mere change
 * of entry.
 */
#include "foundation/forms/Frame_ZEL_ColorBox.h"

#include "foundation/ZEL_Services.h"

#include "foundation/forms/Global_Styles.h"
#include "services/MainWindowServices.h"

#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPixmap>
#include <QSignalBlocker>

namespace {

// The constructor must add the custom entry first, since SetSelectedColor overwrites whatever
// entry stands at this index.
constexpr int kCustomIndex = 0;
constexpr int kDropDownCount = 20;

// Color holds red in its lowest byte, as in 0x0000FF for Red. Name is converted as Latin-1.
struct TNamedColor {
    TColor Color;
    const char* Name;
};

// Standard and extended colours, then the system colours, with the names
// the list shows.
const TNamedColor kColors[] = {
    {0x000000, "Black"},
    {0x000080, "Maroon"},
    {0x008000, "Green"},
    {0x008080, "Olive"},
    {0x800000, "Navy"},
    {0x800080, "Purple"},
    {0x808000, "Teal"},
    {0x808080, "Gray"},
    {0xC0C0C0, "Silver"},
    {0x0000FF, "Red"},
    {0x00FF00, "Lime"},
    {0x00FFFF, "Yellow"},
    {0xFF0000, "Blue"},
    {0xFF00FF, "Fuchsia"},
    {0xFFFF00, "Aqua"},
    {0xFFFFFF, "White"},
    {0xC0DCC0, "MoneyGreen"},
    {0xF0CAA6, "SkyBlue"},
    {0xF0FBFF, "Cream"},
    {0xA4A0A0, "MedGray"},
    {TColor(0xFF000000u), "ScrollBar"},
    {TColor(0xFF000001u), "Background"},
    {TColor(0xFF000002u), "ActiveCaption"},
    {TColor(0xFF000003u), "InactiveCaption"},
    {TColor(0xFF000004u), "Menu"},
    {TColor(0xFF000005u), "Window"},
    {TColor(0xFF000006u), "WindowFrame"},
    {TColor(0xFF000007u), "MenuText"},
    {TColor(0xFF000008u), "WindowText"},
    {TColor(0xFF000009u), "CaptionText"},
    {TColor(0xFF00000Au), "ActiveBorder"},
    {TColor(0xFF00000Bu), "InactiveBorder"},
    {TColor(0xFF00000Cu), "AppWorkSpace"},
    {TColor(0xFF00000Du), "Highlight"},
    {TColor(0xFF00000Eu), "HighlightText"},
    {TColor(0xFF00000Fu), "BtnFace"},
    {TColor(0xFF000010u), "BtnShadow"},
    {TColor(0xFF000011u), "GrayText"},
    {TColor(0xFF000012u), "BtnText"},
    {TColor(0xFF000013u), "InactiveCaptionText"},
    {TColor(0xFF000014u), "BtnHighlight"},
    {TColor(0xFF000015u), "3DDkShadow"},
    {TColor(0xFF000016u), "3DLight"},
    {TColor(0xFF000017u), "InfoText"},
    {TColor(0xFF000018u), "InfoBk"},
    {TColor(0xFF00001Au), "HotLight"},
    {TColor(0xFF00001Bu), "GradientActiveCaption"},
    {TColor(0xFF00001Cu), "GradientInactiveCaption"},
    {TColor(0xFF00001Du), "MenuHighlight"},
    {TColor(0xFF00001Eu), "MenuBar"},
};

// Red goes to the low byte: red 10, green 20, blue 30 gives 0x1E140A. The alpha of the QColor is
// dropped.
TColor ToTColor(const QColor& Value) { return TColor(Value.red() | (Value.green() << 8) | (Value.blue() << 16)); }

QPixmap Swatch(TColor Value) {
    QPixmap pixmap(16, 12);
    if (Value == clNone)
        pixmap.fill(Qt::transparent);
    else
        pixmap.fill(ToQColor(Value));
    return pixmap;
}

}  // namespace

TFrame_ZEL_ColorBox::TFrame_ZEL_ColorBox(QWidget* Parent) : QWidget(Parent) {
    resize(216, 23);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel_Color = new QFrame(this);
    Panel_Color->setObjectName(QStringLiteral("Panel_Color"));
    Panel_Color->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The frame has no click signal, so its mouse events are caught in eventFilter.
    Panel_Color->installEventFilter(this);
    layout->addWidget(Panel_Color, 1);

    ColorBox_Color = new QComboBox(this);
    ColorBox_Color->setObjectName(QStringLiteral("ColorBox_Color"));
    ColorBox_Color->setFixedWidth(175);
    ColorBox_Color->setMaxVisibleItems(kDropDownCount);
    AddColor(clNone, QStringLiteral("Custom..."));
    AddColor(clNone, QStringLiteral("None"));
    for (const TNamedColor& color : kColors) AddColor(color.Color, QString::fromLatin1(color.Name));
    layout->addWidget(ColorBox_Color);

    // The search skips the custom entry, so clNone selects "None" at index 1 although both entries
    // hold that colour now.
    SetSelectedColor(clNone);
    connect(ColorBox_Color, &QComboBox::currentIndexChanged, this, [this] { ColorBox_ColorChange(); });
}

void TFrame_ZEL_ColorBox::AddColor(TColor Value, const QString& Name) {
    ColorBox_Color->addItem(Swatch(Value), Name, Value);
}

TColor TFrame_ZEL_ColorBox::SelectedColor() const {
    return ColorBox_Color->currentIndex() < 0 ? clNone : TColor(ColorBox_Color->currentData().toInt());
}

void TFrame_ZEL_ColorBox::SetSelectedColor(TColor Value) {
    // Without the blocker, setCurrentIndex would run ColorBox_ColorChange before the panel is
    // updated, and a change made by the program would be reported as the user's.
    const QSignalBlocker blocker(ColorBox_Color);
    int index = -1;
    // Stops at the first entry with this colour. The custom entry is left out, so a listed colour
    // is shown under its own name even if the custom entry holds the same value.
    for (int i = kCustomIndex + 1; i < ColorBox_Color->count() && index < 0; ++i)
        if (TColor(ColorBox_Color->itemData(i).toInt()) == Value) index = i;
    // An unlisted colour replaces the custom entry's data and icon, which then stay until the next
    // unlisted colour comes.
    if (index < 0) {
        index = kCustomIndex;
        ColorBox_Color->setItemData(kCustomIndex, Value);
        ColorBox_Color->setItemIcon(kCustomIndex, Swatch(Value));
    }
    ColorBox_Color->setCurrentIndex(index);
    ShowPanelColor(Value);
}

void TFrame_ZEL_ColorBox::ShowPanelColor(TColor Value) {
    FPanelColor = Value;
    // For clNone the panel stops filling its background and keeps its palette colour, so it looks
    // empty rather than black.
    Panel_Color->setAutoFillBackground(Value != clNone);
    QPalette palette = Panel_Color->palette();
    palette.setColor(QPalette::Window, Value == clNone ? palette.color(QPalette::Window) : ToQColor(Value));
    Panel_Color->setPalette(palette);
    Panel_Color->update();
}

void TFrame_ZEL_ColorBox::ColorBox_ColorChange() {
    const TColor color = SelectedColor();
    // Two entries can hold the same colour: at first, going from "None" to "Custom..." changes the
    // index but not the colour, so nothing is reported.
    if (color == FPanelColor) return;
    ShowPanelColor(color);
    if (OnColorChangeWithinDialogEvent) OnColorChangeWithinDialogEvent(this);
}

void TFrame_ZEL_ColorBox::Panel_ColorClick() {
    QColorDialog* dialog = CallOr(MainWindowServices().ProgramColorDialog, nullptr);
    if (!dialog) return;
    // Kept for a cancelled dialog, because the live handler below overwrites the selection while
    // the dialog is open.
    FColorMerker = SelectedColor();
    // Set before the handler is connected, so that presetting the dialog is not reported as a
    // choice.
    dialog->setCurrentColor(ToQColor(FColorMerker));
    const QMetaObject::Connection live =
        connect(dialog, &QColorDialog::currentColorChanged, this, [this](const QColor& Color) {
            SetSelectedColor(ToTColor(Color));
            if (OnColorChangeWithinDialogEvent) OnColorChangeWithinDialogEvent(this);
        });
    const bool accepted = dialog->exec() == QDialog::Accepted;
    // The dialog belongs to the program and is used again. A connection left behind would let
    // later uses change this box.
    disconnect(live);
    SetSelectedColor(accepted ? ToTColor(dialog->selectedColor()) : FColorMerker);
}

bool TFrame_ZEL_ColorBox::eventFilter(QObject* Watched, QEvent* Event) {
    // The type is tested before the cast, which is valid for mouse events only. The release is
    // consumed here; other events go on to the base class.
    if (Watched == Panel_Color && Event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
        Panel_ColorClick();
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

#include "moc_Frame_ZEL_ColorBox.cpp"
