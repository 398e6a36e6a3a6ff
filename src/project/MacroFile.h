#pragma once
// Macro files of a project (the project's SaveMacro and LoadMacro are
// defined in MacroFile.cpp).
//
// A macro is a section/item file of its own holding selected commands, so
// that they can be inserted into any project at any position, address and
// track; the command clipboard is a macro file too. Group IDs are stored
// relative to the lowest group of the macro and land above every group of the
// project they are pasted into.

#include "project/MehrSpurProjekt.h"

#include <QString>

#include <functional>
