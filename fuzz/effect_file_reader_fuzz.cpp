// Fuzz target: the effect-file reader on arbitrary files. The input is the
// effect file and also its include file (it may include itself); every
// technique is read for its passes, settings, variable descriptions and
// presets, and the file object prepares itself from it.

#include "FuzzInputFile.h"
#include "renderer_shaders/QMX_D3D12_Shader_File.h"
#include "renderer_shaders/QMX_D3D12_Shader_FileReader.h"
#include "renderer_shaders/QMX_D3D12_Shader_Settings.h"
#include "renderer_shaders/QMX_D3D12_Shader_VarDescriptions.h"

#include <QScopeGuard>

#include <cstdlib>
#include <memory>

namespace {

// Every line the filter keeps must be free of tabs, commas, semicolons and outer spaces. The loop
// variable is a copy, so the filter's edits do not reach the list that the later readers get. One
// filter object takes the lines in file order.
void checkFilteredLines(const QStringList& Lines) {
    TShaderCommentFilter filter;
    for (QString line : Lines) {
        if (!filter.FilterLine(line)) continue;
        if (line.contains(u'\t') || line.contains(u',') || line.contains(u';') || line.startsWith(u' ') ||
            line.endsWith(u' '))
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const QString path = StoreFuzzInput(Data, Size, QStringLiteral("input.zelfx"));
    StoreFuzzInput(Data, Size, QStringLiteral("input.hlsl"));
    std::unique_ptr<QStringList> lines;
    // A file that cannot be opened ends the run here, because everything below dereferences the
    // lines.
    if (!OpenD3D12Shader(path, lines, false, true) || !lines) return 0;
    checkFilteredLines(*lines);

    TQMX_D3D12_Shader_TechniqueDescription_Array descriptions;
    QString include;
    GetD3D12ShaderTechniqueDescriptions(*lines, &descriptions, &include);
    // Shared, as the manager holds it: its techniques and passes are made too.
    const auto file = std::make_shared<TQMX_D3D12_Shader_File>(nullptr, path);
    file->Prepare();
    // Declared after the file object, so Clear runs before the shared pointer lets go of it.
    auto clearFile = qScopeGuard([&file] { file->Clear(); });
    // The prepared object may hold fewer techniques than the text describes, but not more.
    if (file->TechniquesCount() > int(descriptions.Items.size())) std::abort();
    const TShaderVarNameResolver resolve = [&file](QString& Name, QString& Error) {
        return file->ResolveShaderVarName(Name, Error);
    };

    int count = 0;
    for (const auto& d : descriptions.Items) {
        // An end one before the beginning is allowed and means a technique without lines: with
        // begin 5 and end 4, the value passed on below is 5, equal to the begin. An end further
        // back, or either number outside the list, aborts.
        if (d.LineNrTechnique_Begin < 0 || d.LineNrTechnique_Begin >= lines->size() ||
            d.LineNrTechnique_End >= lines->size() || d.LineNrTechnique_End < d.LineNrTechnique_Begin - 1)
            std::abort();
        // Bounds the work for one input. The seventeenth description still has its line range
        // checked before the loop stops.
        if (++count > 16) break;
        const int end = d.LineNrTechnique_End + 1;
        TQMX_D3D12_Shader_Technique_Pass_Data_Array passes;
        GetD3D12ShaderTechnique_Passes_Array(*lines, d.Name, passes, path, d.LineNrTechnique_Begin, end);
        // Passes must be numbered from 0 without gaps, in the order of the array, since the index
        // stands for the pass number.
        for (size_t i = 0; i < passes.Items.size(); ++i)
            if (passes.Items[i].PassNr != int(i) || passes.Items[i].LineNrPass_End < passes.Items[i].LineNrPass_Begin)
                std::abort();
        TQMX_D3D12_Shader_Technique_Settings settings;
        // Only a technique with an empty name may be refused. A named one came from these same
        // lines, so its settings must be found.
        if (!GetD3D12ShaderTechnique_Settings(*lines, path, d.Name, settings, d.LineNrTechnique_Begin, end)) {
            if (!d.Name.isEmpty()) std::abort();
            continue;
        }
        // Settings and passes are read from the same pass lines.
        if (settings.NumPasses != int(passes.Items.size()) ||
            settings.NumPasses != int(settings.ShaderPassSettings.size()))
            std::abort();
        for (const auto& p : settings.ShaderPassSettings)
            if (p.NumRTs < 0 || p.NumRTs > QMX_Shader_MaxRTs || p.NumUAVs < 0 || p.NumUAVs > SRT_SlotCount_User ||
                p.NumRTsUAVs > SRT_SlotCount_All)
                std::abort();
        TQMX_ShaderVarDescriptionsOfTechnique vars;
        ReadShaderVarDescriptionsOfTechnique(*lines, d.Name, vars, resolve);
        for (const auto& v : vars.Items)
            if (v.VarID < 0 || v.VarID >= QMX_ShaderVarCount) std::abort();
        // The presets are read for the sake of the reading itself; no condition is set on the
        // result.
        TQMX_ShaderTechniqueParameterPresetList presets;
        ReadShaderTechniqueParameterPresets(*lines, d.Name, presets, resolve);
    }
    return 0;
}
