#pragma once
// The renderer's settings that need no renderer: the video multibuffer
// presets (total buffer length and position offset) offered to the project
// settings and to new video data objects.

#include <QStringList>

#include <cstdint>

constexpr int cQMX_MultibufferPresetsCount = 9;
// For Index 0..8: the preset's total length and position offset (ms);
// other indexes leave both untouched (false).
bool Multibuffer_PresetIndexToValues(int Index, int64_t& TotalLength, int64_t& PositionOffset);
// Clears List and adds the presets' descriptions in index order.
void Multibuffer_PresetListToStrings(QStringList& List);
