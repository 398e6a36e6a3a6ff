#pragma once
// The text a text object shows: its literal text, a text file's content or
// the texts an XML file's tag list picks, decided on the object-loader thread.

#include "scene/QMX_D3D_ImageValues.h"

#include <QString>

// A text file's content, every line ending with CR LF: decoded by its
// byte-order mark, else as UTF-8 when it is valid UTF-8, else as the
// program's 8-bit code page. Empty (and logged) when it cannot be read. Of a
// larger file only the first cSurfaceFontTextFileBound bytes are read (and
// that is logged).
constexpr qint64 cSurfaceFontTextFileBound = 8 << 10;
QString QMX_ReadSurfaceFontTextFile(const QString& FileName);

// The text of a text object's values. A linked instance running as client
// reads no source file (its server hands the text over); a missing file, a
// network path or an XML source that yields nothing shows the literal text.
QString QMX_SurfaceFontText(const TQMX_D3D_ImageValues& Values, bool AsNETClient);

struct TMirevo_FadeParametersStatus;
struct TQMX_Text3D_Autoscroller;
// A text object's autoscroller for one frame: offset, repeats and window of
// its fade parameters, and the position of its object device's slave clock
// ("AS" + address on live clock stream 0) when there is one.
TQMX_Text3D_Autoscroller QMX_Text3D_AutoscrollerOf(const TMirevo_FadeParametersStatus& Fade, int32_t Address);
