#pragma once
// Reading the program's effect files (".zelfx") and their include files:
// the comment filter every parser passes its lines through, the technique
// list, the passes and shader-function statements of a technique, the
// include files and the #define lines of the include files. The program only
// reads effect files; names that begin with "ZEL.INTERNAL." are effects
// compiled into the program.

#include "renderer_shaders/QMX_D3D12_Shader_Types.h"

#include <QString>
#include <QStringList>

#include <memory>

class TQMX_D3D12_Shader_File;

// Prefix of the effects compiled into the program (case-sensitive).
extern const QString QMX_InternalEffectPrefix;  // "ZEL.INTERNAL."
// The names of the compiled-in effects.
QStringList InternalEffectNames();
// The bytes of a compiled-in effect; false for an unknown name.
bool InternalEffectData(const QString& Name, QByteArray& Data);

// The comment state of one scan, carried from line to line.
class TShaderCommentFilter {
public:
    // Strips "//" and "/* */" comments from Line (text before a "/*" that
    // opens a block comment is kept), turns tabs, "," and ";" into blanks
    // and trims; true when text is left to parse.
    bool FilterLine(QString& Line);
    void Reset() { FInBlockComment = false; }
    bool InBlockComment() const { return FInBlockComment; }

private:
    bool FInBlockComment = false;
};

// The technique name of a filtered line that begins with "technique ";
// false for any other line.
bool ShaderTechniqueLineName(const QString& FilteredLine, QString& Name);

// Fills Lines with the lines of an effect or include file; on failure Lines
// is left empty (null). With ShaderFile (or UseManager set, NoManager clear
// and a shader manager present) the lines come from the shader manager's
// effect-file object, which ShaderFile then receives.
bool OpenD3D12Shader(const QString& Name, std::unique_ptr<QStringList>& Lines, bool UseManager, bool NoManager,
                     std::shared_ptr<TQMX_D3D12_Shader_File>* ShaderFile = nullptr);

// The techniques of an effect file and the name of its first include file
// (each optional); true when at least one technique line was found.
bool GetD3D12ShaderTechniqueDescriptions(const QStringList& Lines,
                                         TQMX_D3D12_Shader_TechniqueDescription_Array* Descriptions,
                                         QString* FirstInclude);

// The line index of the technique named exactly TechniqueName, searched from
// FirstLine up to EndLine exclusive (0: the end); -1 when there is none.
int FindShaderTechniqueLine(const QStringList& Lines, const QString& TechniqueName, int FirstLine, int EndLine);

// The passes and shader functions of one technique; true when at least one
// pass was found. FileName is used in log lines only; EndLine 0 means the
// end of the list.
bool GetD3D12ShaderTechnique_Passes_Array(const QStringList& Lines, const QString& TechniqueName,
                                          TQMX_D3D12_Shader_Technique_Pass_Data_Array& Passes, const QString& FileName,
                                          int FirstLine, int EndLine);

// Adds to List every file included directly or indirectly by FileName (not
// FileName itself), sorted by name without case and without duplicates;
// true when at least one was found. Missing (when given) receives the
// included names that do not exist.
bool GetD3D12ShaderIncludeFiles(const QString& FileName, QStringList& List, QStringList* Missing = nullptr);

// The #define lines of the include files of FileName into Defines, problems
// into Errors (lines of text).
bool GetD3D12ShaderDefines(const QString& FileName, TShaderDefineList& Defines, QStringList& Errors);
