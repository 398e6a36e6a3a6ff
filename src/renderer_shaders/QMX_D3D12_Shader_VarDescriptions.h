#pragma once
// The shader variables 'SV[0]' to 'SV[49]' of a technique as its effect file
// describes them in "#define SV[...]" lines after the technique line, the
// named parameter presets ("#define SV_Preset:" lines), the resolution of
// variable indexes through #define names and the base values of a technique.

#include "renderer_foundation/QMX_Renderer_ShaderVarDescr.h"
#include "renderer_shaders/QMX_D3D12_Shader_Types.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

struct TQMX_ShaderTechniqueParameterPresetItem {
    QString ParameterName;  // resolved "SV[<n>]"
    TQMX_Value4 ParameterValue;
    TQMX_ShaderVarID ShaderVarID = 0;
};

struct TQMX_ShaderTechniqueParameterPreset {
    QString PresetName;
    std::vector<TQMX_ShaderTechniqueParameterPresetItem> Items;
};

struct TQMX_ShaderTechniqueParameterPresetList {
    std::vector<TQMX_ShaderTechniqueParameterPreset> Items;
    QString ItemsErrors;
    void Reset() {
        Items.clear();
        ItemsErrors.clear();
    }
};

// Resolves a name 'SV[<text>]' whose text is no number through the define
// list (the definition read last wins, followed through further defines)
// into 'SV[<content>]'. False without a message for a name that is no
// variable name; false with an error line for an undefined name or a chain
// of defines that leads back to itself.
bool ResolveShaderVarNameWithDefines(const TShaderDefineList& Defines, QString& Name, QString& ErrorText);

// How a reader resolves variable names; unset: names are not resolved.
using TShaderVarNameResolver = std::function<bool(QString& Name, QString& ErrorText)>;

// The descriptions of a technique from the lines of its effect file.
bool ReadShaderVarDescriptionsOfTechnique(const QStringList& Lines, const QString& TechniqueName,
                                          TQMX_ShaderVarDescriptionsOfTechnique& Descriptions,
                                          const TShaderVarNameResolver& Resolve);
// The presets of a technique from the lines of its effect file; true when at
// least one item was added.
bool ReadShaderTechniqueParameterPresets(const QStringList& Lines, const QString& TechniqueName,
                                         TQMX_ShaderTechniqueParameterPresetList& Presets,
                                         const TShaderVarNameResolver& Resolve);

// The same read from an effect file through the shader manager (which loads
// the file and its define list on first use; without a manager the file is
// read directly and names are not resolved). True when at least one variable
// was added, or when AcceptEmpty is set and the file could be read.
bool GetShaderVarDescriptionsOfTechnique(const QString& ShaderFileName, const QString& TechniqueName,
                                         TQMX_ShaderVarDescriptionsOfTechnique& Descriptions, bool AcceptEmpty);
bool GetShaderTechniqueParameterPresets(const QString& ShaderFileName, const QString& TechniqueName,
                                        TQMX_ShaderTechniqueParameterPresetList& Presets);
// Copies the first item whose Name equals Name (without case).
bool ShaderVarDescriptions_FindByName(const QString& Name, const TQMX_ShaderVarDescriptionsOfTechnique& Descriptions,
                                      TQMX_ShaderVarDescr& Descr);

// The 50 base values a technique keeps per variable.
struct TQMX_ShaderVarBaseValues {
    struct TEntry {
        QString Name;
        TQMX_Value4 Value;
        bool IsSet = false;  // the technique's description gives the variable a base value
    };
    TEntry Entries[QMX_ShaderVarCount];

    // Resets all 50 entries, then takes the base values of every described
    // variable that has them (an item without clears its BaseValueSet).
    void Fill(TQMX_ShaderVarDescriptionsOfTechnique& Descriptions);
    // The base value of variable Index (0..49), the zero value for any other.
    TQMX_Value4 GetSVBaseValue(int Index) const;
    // Adds every set base value to its variable, component by component.
    void AddTo(float (&Variables)[QMX_ShaderVarCount][4]) const;
};
