#pragma once
// Control utilities that need the windows: the key state for the program's
// controls, the tab order of a form by position and the bars' thumbs. Main
// thread only.

#include "foundation/QMX_ValueFormatting.h"

#include <QStyle>

#include <cstdint>

class QPainter;
class QRect;
class QWidget;

// The state of a key (see PlatformGetAsyncKeyState: negative while it is
// down) while the program is the active application, else 0, so keys held
// while another program is in front are ignored.
int16_t ComponentGetAsyncKeyState(int Key);

// Orders the tab stops below Component by position: in every container the
// controls that take the focus by Tab follow each other from top to bottom,
// then from left to right, and a container's controls take its place in the
// order. Parts of a compound control keep their own order.
void SetTabOrderByPosition(QWidget* Component);

// Draws a bar's thumb as a raised button of the style in the bar's state
// (disabled, normal, hot, pressed); Extra adds style flags (orientation).
void DrawBarThumb(QWidget* Bar, QPainter& Canvas, const QRect& Rect, TScrollZoomBarStatus State,
                  QStyle::State Extra = QStyle::State_None);
