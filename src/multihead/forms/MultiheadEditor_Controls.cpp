#include "multihead/forms/MultiheadEditor_Controls.h"

#include "foundation/Global_Log.h"
#include "services/RendererServices.h"

#include <QColorDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace {

const QString cMultiheadPresetEnding = QStringLiteral(".ZEL_MultiHeadPreset");

QColor multiheadQColor(TColor Value) { return QColor(Value & 0xFF, (Value >> 8) & 0xFF, (Value >> 16) & 0xFF); }
TColor multiheadTColor(const QColor& Value) {
    return TColor(Value.red() | (Value.green() << 8) | (Value.blue() << 16));
}

}  // namespace

QString MultiheadPresetNameOfFile(const QString& FileName) {
    QString Name = QFileInfo(QString(FileName).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    if (Name.endsWith(cMultiheadPresetEnding, Qt::CaseInsensitive))
        Name.chop(cMultiheadPresetEnding.size());
    else if (const qsizetype Dot = Name.lastIndexOf(QLatin1Char('.')); Dot > 0)
        Name.truncate(Dot);
    return Name;
}

QString MultiheadEditorNumber(double Value, int Decimals) {
    return FloatToStrTrim(float(Value), false, Decimals, false);
}

bool MultiheadEditorParse(QLineEdit* Edit, double& Value) {
    double Parsed = 0;
    const bool Ok = Edit && StoredTextToFloat(Edit->text().trimmed(), Parsed, false) && std::isfinite(Parsed);
    if (Edit) {
        const bool Marked = Edit->property("zelNotANumber").toBool();
        if (Marked == Ok) {
            Edit->setProperty("zelNotANumber", !Ok);
            QPalette Colors = Edit->palette();
            Colors.setColor(QPalette::Text, Ok ? Edit->parentWidget()->palette().color(QPalette::Text) : Qt::red);
            Edit->setPalette(Colors);
        }
    }
    if (Ok) Value = Parsed;
    return Ok;
}

void TMultiheadComboBox::showPopup() {
    if (OnDropDown) OnDropDown();
    QComboBox::showPopup();
}

void TMultiheadComboBox::focusOutEvent(QFocusEvent* Event) {
    QComboBox::focusOutEvent(Event);
    if (Event->reason() != Qt::PopupFocusReason && OnExit) OnExit();
}

TMultiheadColorButton::TMultiheadColorButton(QWidget* Parent) : QToolButton(Parent) {
    setPopupMode(QToolButton::InstantPopup);
    setMinimumSize(40, 22);
    FMenu = new QMenu(this);
    struct TPaletteColor {
        const char* Name;
        TColor Value;
    };
    for (const TPaletteColor& Entry :
         {TPaletteColor{"Black", 0x000000}, TPaletteColor{"Maroon", 0x000080}, TPaletteColor{"Green", 0x008000},
          TPaletteColor{"Olive", 0x008080}, TPaletteColor{"Navy", 0x800000}, TPaletteColor{"Purple", 0x800080},
          TPaletteColor{"Teal", 0x808000}, TPaletteColor{"Gray", 0x808080}, TPaletteColor{"Silver", 0xC0C0C0},
          TPaletteColor{"Red", 0x0000FF}, TPaletteColor{"Lime", 0x00FF00}, TPaletteColor{"Yellow", 0x00FFFF},
          TPaletteColor{"Blue", 0xFF0000}, TPaletteColor{"Fuchsia", 0xFF00FF}, TPaletteColor{"Aqua", 0xFFFF00},
          TPaletteColor{"White", 0xFFFFFF}}) {
        QPixmap Swatch(12, 12);
        Swatch.fill(multiheadQColor(Entry.Value));
        const TColor Value = Entry.Value;
        FMenu->addAction(QIcon(Swatch), QString::fromLatin1(Entry.Name), this, [this, Value] { ChooseColor(Value); });
    }
    FMenu->addSeparator();
    FMenu->addAction(QStringLiteral("None"), this, [this] { ChooseColor(cNoColor); });
    FMenu->addAction(QStringLiteral("More colors..."), this, [this] {
        const QColor Current = FColor == cNoColor ? QColor(Qt::white) : multiheadQColor(FColor);
        const QColor Picked = PickMoreColor ? PickMoreColor(Current) : QColorDialog::getColor(Current, this);
        if (Picked.isValid()) ChooseColor(multiheadTColor(Picked));
    });
    setMenu(FMenu);
}

void TMultiheadColorButton::SetColorValue(TColor Value) {
    if (FColor == Value) return;
    FColor = Value;
    update();
}

void TMultiheadColorButton::ChooseColor(TColor Value) {
    SetColorValue(Value);
    if (OnChangeColor) OnChangeColor(this);
}

void TMultiheadColorButton::paintEvent(QPaintEvent* Event) {
    QToolButton::paintEvent(Event);
    QPainter Painter(this);
    const QRect Swatch = rect().adjusted(5, 5, -16, -5);
    if (FColor == cNoColor) {
        Painter.setPen(palette().color(QPalette::WindowText));
        Painter.drawRect(Swatch.adjusted(0, 0, -1, -1));
        Painter.drawLine(Swatch.topLeft(), Swatch.bottomRight());
    } else {
        Painter.fillRect(Swatch, multiheadQColor(FColor));
    }
}

void MultiheadEditorLog(const QString& Text) {
    if (RendererServices().RendererHintText)
        RendererServices().RendererHintText(Text);
    else
        GlobalApplicationHintText(Text, true, QStringLiteral("Renderer"), false);
}

namespace {

// The handle bitmap Name as a mask (kept once loaded).
QImage multiheadHandleMask(const QString& Name) {
    static std::map<QString, QImage> Masks;
    static QSet<QString> Reported;
    if (auto It = Masks.find(Name); It != Masks.end()) return It->second;
    const QImage Read(QStringLiteral(":/multihead/handles/") + Name + QStringLiteral(".png"));
    if (Read.isNull()) {
        if (!Reported.contains(Name)) {
            Reported.insert(Name);
            MultiheadEditorLog(QStringLiteral("Multi-head editor: handle bitmap \"%1\" not loaded").arg(Name));
        }
        return {};
    }
    QImage Mask = Read.convertToFormat(QImage::Format_RGB32);
    Masks.emplace(Name, Mask);
    return Mask;
}

}  // namespace

QImage MultiheadEditorTintedHandle(const QString& Name, uint32_t ARGB) {
    static std::map<std::pair<QString, uint32_t>, QImage> Tinted;
    const auto Key = std::pair{Name, ARGB};
    if (auto It = Tinted.find(Key); It != Tinted.end()) return It->second;
    const QImage Mask = multiheadHandleMask(Name);
    if (Mask.isNull()) return {};
    QImage Out(Mask.size(), QImage::Format_ARGB32);
    const int A = int(ARGB >> 24);
    for (int y = 0; y < Mask.height(); ++y)
        for (int x = 0; x < Mask.width(); ++x) {
            const QRgb M = Mask.pixel(x, y);
            const int Cover = std::max({qRed(M), qGreen(M), qBlue(M)});
            Out.setPixel(x, y,
                         qRgba(int((ARGB >> 16) & 0xFF), int((ARGB >> 8) & 0xFF), int(ARGB & 0xFF), Cover * A / 255));
        }
    Tinted.emplace(Key, Out);
    return Out;
}
