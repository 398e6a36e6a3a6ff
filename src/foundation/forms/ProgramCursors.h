#pragma once
// The program's own mouse cursors and the button bitmaps of the track
// headers, drawn here rather than loaded from files. The initialisation of
// the program-wide globals loads both (LoadProgramCursors,
// LoadButtonBitmaps); releasing the globals frees them.
//
// Main thread only; both need the application object.

#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <QPoint>

// The cursor number of the blank cursor ("CR_Null"): the pointer is hidden
// while it is the screen cursor.
constexpr int crNull = 106;

// Side of a cursor drawing in pixels.
constexpr int ProgramCursorSize = 32;

// The drawing of cursor Number (ProgramCursorSize square, transparent where
// nothing is drawn; all transparent for crNull); a null image for a number
// that is no cursor of the program.
QImage ProgramCursorImage(int Number);
// The point of the drawing that is the pointer's position.
QPoint ProgramCursorHotSpot(int Number);

// Opens the program's cursor table (each cursor is drawn when first asked
// for); does nothing without an application object.
void LoadProgramCursors();
void FreeProgramCursors();
bool ProgramCursorsLoaded();
// The cursor of Number from the table; the default arrow for an unknown
// number or while the table is empty.
QCursor ProgramCursor(int Number);
// Cursor is the program's cursor Number from the table.
bool IsProgramCursor(const QCursor& Cursor, int Number);

// ---------------------------------------------------------------------------
// Button bitmaps of the track headers
// ---------------------------------------------------------------------------

// The five states, in the order of ButtonBitmapResources.
enum class TButtonBitmap { Enabled, Disabled, GlobalStandby, DeviceStandby, COMError };

// Side of a button bitmap in pixels.
constexpr int ButtonBitmapSize = 16;

// The drawing of a state: a round lamp on a transparent background.
QImage ButtonBitmapImage(TButtonBitmap Which);

// The loaded bitmaps (owned by this unit); null before LoadButtonBitmaps and
// after FreeButtonBitmaps.
extern const QPixmap* ButtonBitmap_Enabled;
extern const QPixmap* ButtonBitmap_Disabled;
extern const QPixmap* ButtonBitmap_GlobalStandby;
extern const QPixmap* ButtonBitmap_DeviceStandby;
extern const QPixmap* ButtonBitmap_COMError;

// Does nothing without an application object.
void LoadButtonBitmaps();
void FreeButtonBitmaps();
