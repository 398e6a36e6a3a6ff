#pragma once
// Control utilities that need the windows: the key state for the program's
// controls and the tab order of a form by position. Main thread only.

#include <cstdint>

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
