#pragma once
// The renderer's text routine, the debug layer's message hook and the
// floating-point mask of its threads.

#include <QString>

#include <cstdint>

// With ToLog the text is a renderer log line (Source, or the renderer's own
// source when empty), else a status-line text that is not logged; both are
// redrawn when Redraw is set or the program is shutting down.
void RendererLogOrHintText(const QString& Text, bool ToLog, bool Redraw, const QString& Source = QString());

// The debug layer's message: its description goes to the renderer log with
// the source "D3D12 Debuglayer"; no description, no line.
void D3D12DebugLayerMessageCallback(int32_t Category, int32_t Severity, int32_t ID, const char* pDescription,
                                    void* pContext);

// Masks all six floating-point exceptions on the calling thread.
void MaskFPUExceptions();
