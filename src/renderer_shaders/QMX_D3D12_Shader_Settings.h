#pragma once
// The annotations of a technique and its passes ("ZEL_..." lines of an
// effect file): render-target formats, scales and sizes, depth and
// anti-aliasing needs, cull modes, pass kinds and the shader render-target
// and UAV slots each pass writes, followed by the automatic slot assignment
// and the parser report.

#include "renderer_shaders/QMX_D3D12_Shader_Types.h"

#include <QString>
#include <QStringList>

// Parses the technique whose block starts at FirstLine (EndLine exclusive,
// 0: the end) into Settings. True when there is text and a technique name
// and nothing failed, whatever errors the record carries.
bool GetD3D12ShaderTechnique_Settings(const QStringList& Lines, const QString& FileName, const QString& TechniqueName,
                                      TQMX_D3D12_Shader_Technique_Settings& Settings, int FirstLine, int EndLine);
