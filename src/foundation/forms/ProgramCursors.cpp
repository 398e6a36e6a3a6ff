#include "foundation/forms/ProgramCursors.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <memory>

namespace {

// The pointer part of a cursor.
enum class TShape {
    Blank,
    Arrow,      // the usual pointer, tip at the top left
    MoveX,      // double arrow left/right
    MoveY,      // double arrow up/down
    MoveXY,     // arrows in all four directions
    Cross,      // cross hair
    MoveStart,  // double arrow left/right with a bar at its left end
    MoveStop,   // double arrow left/right with a bar at its right end
};

// The small sign beside the pointer that says what a drag does.
enum class TBadge { None, Box, BoxPlus, Plus, Track, Clipboard, Lock, Rect, Area, Fade, Volume, Text };

struct TCursorDrawing {
    int Number;
    TShape Shape;
    TBadge Badge;
    const char* Text;  // the letters of a Text badge
};

// Every cursor of the program.
constexpr std::array<TCursorDrawing, 52> kCursors = {{
    {101, TShape::Arrow, TBadge::Box, ""},         // drag move
    {102, TShape::Arrow, TBadge::BoxPlus, ""},     // drag copy
    {103, TShape::Arrow, TBadge::Track, ""},       // drag select track
    {104, TShape::MoveY, TBadge::Track, ""},       // drag move track
    {105, TShape::Arrow, TBadge::Clipboard, ""},   // paste clipboard
    {crNull, TShape::Blank, TBadge::None, ""},     // hidden pointer
    {107, TShape::Arrow, TBadge::Lock, ""},        // locked
    {110, TShape::Cross, TBadge::Rect, ""},        // select rectangle
    {111, TShape::Cross, TBadge::Area, ""},        // mark area
    {120, TShape::MoveX, TBadge::None, ""},        // move x
    {121, TShape::MoveXY, TBadge::None, ""},       // move x and y
    {122, TShape::MoveY, TBadge::None, ""},        // move y
    {123, TShape::MoveStart, TBadge::None, ""},    // move start position
    {124, TShape::MoveStop, TBadge::None, ""},     // move duration
    {125, TShape::Arrow, TBadge::Plus, ""},        // insert custom command
    {130, TShape::MoveX, TBadge::Text, "S"},       // move sample
    {131, TShape::Cross, TBadge::Volume, ""},      // insert volume point
    {132, TShape::MoveXY, TBadge::Volume, ""},     // move volume point
    {133, TShape::Arrow, TBadge::Fade, ""},        // automatic fade down
    {134, TShape::MoveX, TBadge::Text, "P"},       // move play-from position
    {135, TShape::MoveStart, TBadge::Fade, ""},    // move fade in
    {136, TShape::MoveStop, TBadge::Fade, ""},     // move fade out
    {140, TShape::MoveXY, TBadge::Text, "F*"},     // move special fade command
    {141, TShape::MoveXY, TBadge::Text, "F"},      // move fade command
    {142, TShape::Arrow, TBadge::Text, "T+"},      // insert transport command
    {143, TShape::Arrow, TBadge::Text, "LT"},      // insert lamp command with transport
    {144, TShape::Arrow, TBadge::Text, "L+"},      // insert lamp command
    {145, TShape::MoveY, TBadge::Text, "#"},       // move slide number
    {146, TShape::MoveX, TBadge::Text, "SL"},      // move slide command
    {147, TShape::Arrow, TBadge::Text, "SH"},      // insert shutter commands
    {148, TShape::MoveX, TBadge::Text, "SH"},      // move shutter command
    {149, TShape::Arrow, TBadge::Text, "FL"},      // insert flash commands
    {150, TShape::MoveX, TBadge::Text, "FL"},      // move flash command
    {151, TShape::MoveStop, TBadge::Text, "T"},    // move period
    {152, TShape::Arrow, TBadge::Text, "C+"},      // insert control commands
    {153, TShape::Arrow, TBadge::Text, "R+"},      // insert relay command
    {154, TShape::Arrow, TBadge::Text, "R"},       // change relay state
    {155, TShape::Arrow, TBadge::Text, "SB"},      // insert standby commands
    {156, TShape::Arrow, TBadge::Text, "DMX"},     // insert DMX512 command
    {157, TShape::Arrow, TBadge::Text, "232"},     // insert RS232 command
    {158, TShape::Arrow, TBadge::Text, "IR"},      // insert infrared command
    {160, TShape::MoveXY, TBadge::Text, "1-4"},    // edit all four parameters
    {161, TShape::MoveY, TBadge::Text, "2"},       // edit the second parameter
    {162, TShape::MoveY, TBadge::Text, "1"},       // edit the first parameter
    {163, TShape::MoveY, TBadge::Text, "3"},       // edit the third parameter
    {164, TShape::MoveStart, TBadge::Text, "PL"},  // move preload time
    {165, TShape::MoveStart, TBadge::Text, "L"},   // move start of an object's load time
    {166, TShape::MoveStop, TBadge::Text, "L"},    // move duration of an object's load time
    {167, TShape::Arrow, TBadge::Text, "+1"},      // insert single command
    {168, TShape::Arrow, TBadge::Text, "+G"},      // insert group of commands
    {169, TShape::Arrow, TBadge::Text, "+A"},      // insert complete commands
    {170, TShape::MoveY, TBadge::Text, "4"},       // edit the fourth parameter
}};

const TCursorDrawing* FindDrawing(int Number) {
    for (const TCursorDrawing& d : kCursors)
        if (d.Number == Number) return &d;
    return nullptr;
}

const QColor kInk(Qt::black);
const QColor kOutline(Qt::white);
const QColor kBadgeInk(0x10, 0x40, 0xA0);

// Fills Path black with a white outline, so the pointer shows on any
// background.
void DrawOutlined(QPainter& P, const QPainterPath& Path) {
    P.setPen(QPen(kOutline, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    P.setBrush(kInk);
    P.drawPath(Path);
}

// A double arrow from A to B (both ends pointed), stem width 2.
QPainterPath DoubleArrow(QPointF A, QPointF B) {
    QPainterPath path;
    const QLineF line(A, B);
    const QPointF dir = (B - A) / line.length();
    const QPointF n(-dir.y(), dir.x());
    const double head = 5.0;
    const double half = 4.5;
    const double stem = 1.5;
    path.moveTo(A);
    path.lineTo(A + dir * head + n * half);
    path.lineTo(A + dir * head + n * stem);
    path.lineTo(B - dir * head + n * stem);
    path.lineTo(B - dir * head + n * half);
    path.lineTo(B);
    path.lineTo(B - dir * head - n * half);
    path.lineTo(B - dir * head - n * stem);
    path.lineTo(A + dir * head - n * stem);
    path.lineTo(A + dir * head - n * half);
    path.closeSubpath();
    return path;
}

void DrawShape(QPainter& P, TShape Shape) {
    switch (Shape) {
        case TShape::Blank:
            return;
        case TShape::Arrow: {
            QPainterPath path;
            path.moveTo(1, 1);
            path.lineTo(1, 17);
            path.lineTo(5, 13);
            path.lineTo(8, 20);
            path.lineTo(10.5, 19);
            path.lineTo(7.5, 12);
            path.lineTo(13, 12);
            path.closeSubpath();
            DrawOutlined(P, path);
            return;
        }
        case TShape::MoveX:
            DrawOutlined(P, DoubleArrow({5, 15.5}, {26, 15.5}));
            return;
        case TShape::MoveY:
            DrawOutlined(P, DoubleArrow({15.5, 5}, {15.5, 26}));
            return;
        case TShape::MoveXY: {
            QPainterPath path = DoubleArrow({4, 15.5}, {27, 15.5});
            path = path.united(DoubleArrow({15.5, 4}, {15.5, 27}));
            DrawOutlined(P, path);
            return;
        }
        case TShape::Cross: {
            QPainterPath path;
            path.addRect(QRectF(14.5, 4, 2, 10));
            path.addRect(QRectF(14.5, 17, 2, 10));
            path.addRect(QRectF(4, 14.5, 10, 2));
            path.addRect(QRectF(17, 14.5, 10, 2));
            DrawOutlined(P, path);
            return;
        }
        case TShape::MoveStart:
        case TShape::MoveStop: {
            QPainterPath path = DoubleArrow({7, 15.5}, {26, 15.5});
            const double x = Shape == TShape::MoveStart ? 3 : 27;
            path.addRect(QRectF(x, 7, 2, 17));
            DrawOutlined(P, path.simplified());
            return;
        }
    }
}

// The badge area: the lower right quarter.
const QRectF kBadge(18, 20, 13, 11);

void DrawBadge(QPainter& P, TBadge Badge, const char* Text) {
    if (Badge == TBadge::None) return;
    P.setPen(QPen(kBadgeInk, 1));
    P.setBrush(Qt::white);
    const QRectF r = kBadge;
    switch (Badge) {
        case TBadge::None:
            return;
        case TBadge::Box:
            P.drawRect(r.adjusted(1, 1, -1, -1));
            return;
        case TBadge::BoxPlus:
            P.drawRect(r.adjusted(1, 1, -1, -1));
            [[fallthrough]];
        case TBadge::Plus:
            P.setBrush(kBadgeInk);
            P.setPen(Qt::NoPen);
            P.drawRect(QRectF(r.center().x() - 1, r.top() + 2, 2, r.height() - 4));
            P.drawRect(QRectF(r.left() + 3, r.center().y() - 1, r.width() - 6, 2));
            return;
        case TBadge::Track:
            P.drawRect(QRectF(r.left(), r.top() + 3, r.width(), 5));
            return;
        case TBadge::Clipboard:
            P.drawRect(r.adjusted(2, 0, -2, 0));
            P.setBrush(kBadgeInk);
            P.drawRect(QRectF(r.center().x() - 2, r.top() - 1, 4, 2));
            return;
        case TBadge::Lock:
            P.setBrush(Qt::NoBrush);
            P.drawArc(QRectF(r.left() + 3, r.top() - 1, 7, 8), 0, 180 * 16);
            P.setBrush(kBadgeInk);
            P.drawRect(QRectF(r.left() + 2, r.top() + 4, 9, 7));
            return;
        case TBadge::Rect:
            P.setBrush(Qt::NoBrush);
            P.setPen(QPen(kBadgeInk, 1, Qt::DashLine));
            P.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
            return;
        case TBadge::Area:
            P.setBrush(QColor(0xFF, 0x00, 0xFF, 0x80));
            P.drawRect(r);
            return;
        case TBadge::Fade: {
            QPainterPath ramp;
            ramp.moveTo(r.bottomLeft());
            ramp.lineTo(r.topRight());
            ramp.lineTo(r.bottomRight());
            ramp.closeSubpath();
            P.setBrush(QColor(0xFF, 0xD0, 0x00));
            P.drawPath(ramp);
            return;
        }
        case TBadge::Volume:
            P.setBrush(kBadgeInk);
            P.drawEllipse(QRectF(r.left() + 3, r.top() + 2, 7, 7));
            return;
        case TBadge::Text: {
            const QString text = QString::fromLatin1(Text);
            QFont font = P.font();
            font.setPixelSize(text.size() > 2 ? 7 : 9);
            font.setBold(true);
            P.setFont(font);
            const QRectF box = text.size() > 1 ? QRectF(13, 20, 18, 11) : r;
            P.drawRect(box);
            P.setPen(kBadgeInk);
            P.drawText(box, Qt::AlignCenter, text);
            return;
        }
    }
}

bool HaveGuiApplication() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// The program's cursors, each drawn when it is first asked for (drawing all
// 52 at start-up took the main thread ~14 ms); Loaded between
// LoadProgramCursors and FreeProgramCursors.
struct TCursorTable {
    bool Loaded = false;
    QHash<int, QCursor> Made;
};

TCursorTable& CursorTable() {
    static TCursorTable table;
    return table;
}

QCursor MakeCursor(int Number) {
    if (Number == crNull) return QCursor(Qt::BlankCursor);
    const QPoint hot = ProgramCursorHotSpot(Number);
    return QCursor(QPixmap::fromImage(ProgramCursorImage(Number)), hot.x(), hot.y());
}

// The table's cursor of Number, drawn now if it was not yet; null for a
// number that is no cursor of the program or while the table is not loaded.
const QCursor* CursorEntry(int Number) {
    TCursorTable& table = CursorTable();
    if (!table.Loaded) return nullptr;
    if (const auto it = table.Made.constFind(Number); it != table.Made.constEnd()) return &*it;
    if (!FindDrawing(Number)) return nullptr;
    return &*table.Made.insert(Number, MakeCursor(Number));
}

}  // namespace

QImage ProgramCursorImage(int Number) {
    const TCursorDrawing* drawing = FindDrawing(Number);
    if (!drawing) return {};
    QImage image(ProgramCursorSize, ProgramCursorSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    DrawShape(p, drawing->Shape);
    DrawBadge(p, drawing->Badge, drawing->Text);
    return image;
}

QPoint ProgramCursorHotSpot(int Number) {
    const TCursorDrawing* drawing = FindDrawing(Number);
    if (!drawing) return {};
    switch (drawing->Shape) {
        case TShape::Blank:
            return {0, 0};
        case TShape::Arrow:
            return {1, 1};
        default:
            return {15, 15};
    }
}

void LoadProgramCursors() {
    if (!HaveGuiApplication()) return;
    TCursorTable& table = CursorTable();
    table.Made.clear();
    table.Loaded = true;
}

void FreeProgramCursors() {
    TCursorTable& table = CursorTable();
    table.Made.clear();
    table.Loaded = false;
}

bool ProgramCursorsLoaded() { return CursorTable().Loaded; }

QCursor ProgramCursor(int Number) {
    const QCursor* cursor = CursorEntry(Number);
    return cursor ? *cursor : QCursor(Qt::ArrowCursor);
}

bool IsProgramCursor(const QCursor& Cursor, int Number) {
    const QCursor* cursor = CursorEntry(Number);
    if (!cursor) return false;
    if (cursor->shape() != Qt::BitmapCursor) return Cursor.shape() == cursor->shape();
    return Cursor.shape() == Qt::BitmapCursor && Cursor.pixmap().cacheKey() == cursor->pixmap().cacheKey();
}

// ---------------------------------------------------------------------------
// Button bitmaps
// ---------------------------------------------------------------------------

const QPixmap* ButtonBitmap_Enabled = nullptr;
const QPixmap* ButtonBitmap_Disabled = nullptr;
const QPixmap* ButtonBitmap_GlobalStandby = nullptr;
const QPixmap* ButtonBitmap_DeviceStandby = nullptr;
const QPixmap* ButtonBitmap_COMError = nullptr;

namespace {

std::array<std::unique_ptr<QPixmap>, 5>& LoadedBitmaps() {
    static std::array<std::unique_ptr<QPixmap>, 5> bitmaps;
    return bitmaps;
}

}  // namespace

QImage ButtonBitmapImage(TButtonBitmap Which) {
    QColor lamp;
    switch (Which) {
        case TButtonBitmap::Enabled:
            lamp = QColor(0x00, 0xC0, 0x00);
            break;
        case TButtonBitmap::Disabled:
            lamp = QColor(0x80, 0x80, 0x80);
            break;
        case TButtonBitmap::GlobalStandby:
            lamp = QColor(0xFF, 0xA0, 0x00);
            break;
        case TButtonBitmap::DeviceStandby:
            lamp = QColor(0x20, 0x60, 0xFF);
            break;
        case TButtonBitmap::COMError:
            lamp = QColor(0xE0, 0x00, 0x00);
            break;
    }
    QImage image(ButtonBitmapSize, ButtonBitmapSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body(1, 1, ButtonBitmapSize - 2, ButtonBitmapSize - 2);
    p.setPen(QPen(lamp.darker(200), 1));
    p.setBrush(lamp);
    p.drawEllipse(body.adjusted(0.5, 0.5, -0.5, -0.5));
    // A soft highlight at the upper left makes it read as a lamp.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 0x70));
    p.drawEllipse(QRectF(4, 3.5, 4, 3));
    switch (Which) {
        case TButtonBitmap::GlobalStandby:
        case TButtonBitmap::DeviceStandby:
            // Pause bars: waiting.
            p.setBrush(Qt::white);
            p.drawRect(QRectF(5, 5, 2, 6));
            p.drawRect(QRectF(9, 5, 2, 6));
            break;
        case TButtonBitmap::COMError:
            p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(5, 5), QPointF(11, 11));
            p.drawLine(QPointF(11, 5), QPointF(5, 11));
            break;
        default:
            break;
    }
    return image;
}

void LoadButtonBitmaps() {
    if (!HaveGuiApplication()) return;
    auto& bitmaps = LoadedBitmaps();
    for (size_t i = 0; i < bitmaps.size(); ++i)
        bitmaps[i] = std::make_unique<QPixmap>(QPixmap::fromImage(ButtonBitmapImage(TButtonBitmap(i))));
    ButtonBitmap_Enabled = bitmaps[size_t(TButtonBitmap::Enabled)].get();
    ButtonBitmap_Disabled = bitmaps[size_t(TButtonBitmap::Disabled)].get();
    ButtonBitmap_GlobalStandby = bitmaps[size_t(TButtonBitmap::GlobalStandby)].get();
    ButtonBitmap_DeviceStandby = bitmaps[size_t(TButtonBitmap::DeviceStandby)].get();
    ButtonBitmap_COMError = bitmaps[size_t(TButtonBitmap::COMError)].get();
}

void FreeButtonBitmaps() {
    ButtonBitmap_Enabled = nullptr;
    ButtonBitmap_Disabled = nullptr;
    ButtonBitmap_GlobalStandby = nullptr;
    ButtonBitmap_DeviceStandby = nullptr;
    ButtonBitmap_COMError = nullptr;
    for (auto& bitmap : LoadedBitmaps()) bitmap.reset();
}
