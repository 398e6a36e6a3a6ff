/*
 * Turns the text of one technique into passes and compiles their shader functions for the current
 * device. Prepare reads settings, passes and variable descriptions from the file's lines and
 * registers each kept pass's functions with the file; Init then compiles pass by pass into those
 * records, which passes can share. FTechnique_CompilationResult carries the outcome for the
 * technique, with E_PENDING meaning that compiling is still to be done. Passes hand their locking
 * to the technique and the technique to its file, so one lock covers them all. Technique and
 * passes hold each other by shared pointers until the list objects' destructors cut that tie.
 */
#include "renderer/shaders/QMX_D3D12_Shader_Technique.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Helpers.h"
#include "renderer/foundation/QMX_D3D_Renderer_ToolsBinding.h"
#include "renderer/foundation/QMX_Renderer_BufferRecords.h"
#include "renderer/shaders/QMX_D3D12_Shader_File.h"
#include "renderer/shaders/QMX_D3D12_Shader_FileReader.h"
#include "renderer/shaders/QMX_D3D12_Shader_Settings.h"

#include <QFileInfo>
#include <QScopeGuard>

namespace {

// The pointer leads into Text's own buffer, so it may be used only while that string lives
// unchanged.
const char16_t* techniqueUtf16(const QString& Text) { return reinterpret_cast<const char16_t*>(Text.utf16()); }

// Compiles one function of a pass into Data (result, blobs, message).
void compileShaderFunction(TQMX_D3D12_ShaderData& Data, const QString& HLSLFile) {
    Data.ShaderCompilationBlob.reset();
    Data.ShaderCompilationErrorBlob.reset();
    Data.ShaderCompilationBytecode = TQMX_D3D12_ShaderBytecode();
    Data.ShaderCompilationMessage.clear();
    if (!ZEL_Renderer_Tools_DXCompile) {
        Data.ShaderCompilationResult = E_NOINTERFACE;
        Data.ShaderCompilationMessage = QStringLiteral("The renderer-tools library is not loaded.");
        return;
    }
    const auto& settings = Data.ShaderFunctionSettings;
    IDxcBlob* code = nullptr;
    IDxcBlobEncoding* errors = nullptr;
    // Both shader-model paths go through the library's compiler.
    const HRESULT result =
        ZEL_Renderer_Tools_DXCompile(nullptr, 0, techniqueUtf16(HLSLFile), techniqueUtf16(settings.ShaderFunctionName),
                                     techniqueUtf16(settings.ShaderFunctionTarget), 0, 0, &code, &errors);
    Data.ShaderCompilationBlob = QMX_D3D12_ShaderBlob_Take(code);
    Data.ShaderCompilationErrorBlob = QMX_D3D12_ShaderBlob_Take(errors);
    Data.ShaderCompilationResult = result;
    // The message is filled whatever the result is, so a text that comes with a successful compile
    // also reaches the OK hint in the pass's Init.
    if (Data.ShaderCompilationErrorBlob)
        Data.ShaderCompilationMessage =
            QString::fromUtf8(static_cast<const char*>(Data.ShaderCompilationErrorBlob->GetBufferPointer()),
                              qsizetype(Data.ShaderCompilationErrorBlob->GetBufferSize()))
                .trimmed();
}

TQMX_D3D12_Shader_Type shaderTypeOfFunction(TQMX_D3D12_ShaderFunctionType Type) {
    switch (ShaderFunctionPassType(Type)) {
        case spt_Graphics:
            return st_Graphics;
        case spt_Compute:
            return st_Compute;
        case spt_DXR:
            return st_DXR;
        default:
            return st_NULL;
    }
}

}  // namespace

// Judges the target by its text alone, from the general to the device: a model number must be
// found, then 5_0 and lower and 6_6 and higher are refused, and last comes what this device lacks.
// Message is empty on S_OK and explains each refusal.
HRESULT QMX_D3D12_ShaderTargetCheck(const QString& Target, int32_t HighestShaderModel, QString& Message) {
    Message.clear();
    bool recognised = false;
    for (int major = 1; major <= 9 && !recognised; ++major)
        recognised = Target.contains(QStringLiteral("_%1_").arg(major));
    if (!recognised) {
        Message = QStringLiteral("Shader Model not recognized (") + Target + QStringLiteral(").");
        return E_UNEXPECTED;
    }
    for (const char* old : {"_1_", "_2_", "_3_", "_4_", "_5_0"})
        if (Target.contains(QLatin1String(old))) {
            Message = QStringLiteral("Shader Model 5_0 and lower is not supported (") + Target +
                      QStringLiteral("). Update to 5_1 or higher.");
            return E_NOTIMPL;
        }
    for (const char* newer : {"_6_6", "_6_7", "_6_8", "_6_9"})
        if (Target.contains(QLatin1String(newer))) {
            Message = QStringLiteral("Shader Model 6.6 and higher is not (yet) supported");
            return E_NOTIMPL;
        }
    // The first minor version of model 6 the device does not offer.
    int firstRejected = -1;
    // Model 0x51 refuses every "_6_" target. For 0x62 the first refused minor is 3, so the loop
    // tries 3 to 5 and "ps_6_4" ends in E_ACCESSDENIED with "6.3 and higher". For 0x65 it is 6,
    // which was already refused above. Other values leave -1, and the device check is skipped.
    if (HighestShaderModel == 0x51)
        firstRejected = 0;
    else if (HighestShaderModel >= 0x60 && HighestShaderModel <= 0x65)
        firstRejected = (HighestShaderModel & 0xF) + 1;
    if (firstRejected >= 0) {
        bool rejected = false;
        if (firstRejected == 0)
            rejected = Target.contains(QStringLiteral("_6_"));
        else
            for (int minor = firstRejected; minor <= std::max(firstRejected, 5) && !rejected; ++minor)
                rejected = Target.contains(QStringLiteral("_6_%1").arg(minor));
        if (rejected) {
            Message =
                QStringLiteral("Shader Model 6.%1 and higher is not supported on current device").arg(firstRejected);
            return E_ACCESSDENIED;
        }
    }
    return S_OK;
}

// ---------------------------------------------------------------------------
// Pass

TQMX_D3D12_Shader_Technique_Pass::TQMX_D3D12_Shader_Technique_Pass(
    std::shared_ptr<TQMX_D3D12_Shader_Technique> Technique, const TQMX_D3D12_Shader_Technique_Pass_Data& PassData)
    : FAssigned_Shader_Technique_I(std::move(Technique)),
      FAssigned_Shader_Technique(FAssigned_Shader_Technique_I.get()),
      FPassName(PassData.PassName),
      FPassData(PassData) {}

TQMX_D3D12_Shader_Technique_Pass::~TQMX_D3D12_Shader_Technique_Pass() {
    SetValidAndEnlisted(false);
    FpShaderData.clear();
    FPassIsCompiled = false;
}

// A pass has no lock of its own: the call travels through the technique to the file. It answers
// false once the pass has been cut off from its technique, and after a false answer the matching
// Leave must not be called.
bool TQMX_D3D12_Shader_Technique_Pass::Enter_Read(uint32_t WaitingTime) {
    return FAssigned_Shader_Technique && FAssigned_Shader_Technique->Enter_Read(WaitingTime);
}
bool TQMX_D3D12_Shader_Technique_Pass::Enter_Write(uint32_t WaitingTime) {
    return FAssigned_Shader_Technique && FAssigned_Shader_Technique->Enter_Write(WaitingTime);
}
void TQMX_D3D12_Shader_Technique_Pass::Leave_Read() {
    if (FAssigned_Shader_Technique) FAssigned_Shader_Technique->Leave_Read();
}
void TQMX_D3D12_Shader_Technique_Pass::Leave_Write() {
    if (FAssigned_Shader_Technique) FAssigned_Shader_Technique->Leave_Write();
}

void TQMX_D3D12_Shader_Technique_Pass::Clear() {
    if (!Enter_Write(cInfiniteWaitingTime)) return;
    FPassIsCompiled = false;
    FpShaderData.clear();
    Leave_Write();
}

// Unlike Clear, this also resets the records themselves, dropping the compiled code along with the
// pass's pointers to it. With FPassIsCompiled false, the next Init walks through the functions
// again.
void TQMX_D3D12_Shader_Technique_Pass::ReleaseShaderData() {
    FPassIsCompiled = false;
    for (PQMX_D3D12_ShaderFunctionData record : FpShaderData)
        if (record) record->ShaderData.SetToNil();
    FpShaderData.clear();
}

// A slot within range can still be null, as Init leaves the slots of sft_NULL functions empty. The
// pointer leads into the record, so it must not be kept beyond a release or reload.
TQMX_D3D12_ShaderData* TQMX_D3D12_Shader_Technique_Pass::GetPassShaderData(int Index) const {
    if (Index < 0 || Index >= int(FpShaderData.size()) || !FpShaderData[size_t(Index)]) return nullptr;
    return &FpShaderData[size_t(Index)]->ShaderData;
}

HRESULT TQMX_D3D12_Shader_Technique_Pass::Execute() {
    const HRESULT result = Init();
    TQMX_D3D12_Shader_Technique* technique = FAssigned_Shader_Technique;
    RendererHintText(QStringLiteral("Shader_Technique_Pass.ExecuteItem[") + FPassName + QStringLiteral("][") +
                     (technique ? technique->Name() : QString()) + QStringLiteral("][") +
                     (technique && technique->ShaderFile() ? technique->ShaderFile()->FileName() : QString()) +
                     QStringLiteral("].Init: ") + DXResultToString(result));
    return result;
}

// Reports on two levels: the return value speaks for this pass, while FTechnique_CompilationResult
// gathers the outcome of all passes. It reads FDeviceShaderModel, so the technique's Init has to
// fill that first.
HRESULT TQMX_D3D12_Shader_Technique_Pass::Init() {
    TQMX_D3D12_Shader_Technique* technique = FAssigned_Shader_Technique;
    if (!technique || !technique->FAssigned_Shader_File) return E_FAIL;
    if (!Enter_Write(cInfiniteWaitingTime)) return E_FAIL;
    auto leave = qScopeGuard([this] { Leave_Write(); });
    TQMX_D3D12_Shader_File* file = technique->FAssigned_Shader_File;
    const QString prefix = QStringLiteral("Shader_Technique_Pass.Init(") + file->FileName() +
                           QStringLiteral(").Technique(") + technique->FTechnique_Name + QStringLiteral(").Pass(") +
                           QString::number(FPassData.PassNr) + QStringLiteral(", ") + FPassName + u')';
    // S_OK here means only that nothing is left to do; an earlier failure is found in the
    // technique's result. A technique set back to E_PENDING gets past this line even if the pass
    // was compiled before.
    if (FPassIsCompiled && technique->FTechnique_CompilationResult != E_PENDING) return S_OK;

    // A pass without its HLSL file fails its technique: it leaves the queue
    // and is reported once, until the file changes and is loaded anew.
    auto failTechnique = [technique](HRESULT Result) {
        if (technique->FTechnique_CompilationResult == E_PENDING) technique->FTechnique_CompilationResult = Result;
        return Result;
    };
    QString hlsl = file->FShaderFileNameHLSL;
    if (hlsl.isEmpty()) {
        RendererHintText(prefix + QStringLiteral(" - ERROR: No HLSL file assigned"), true);
        return failTechnique(E_NOINTERFACE);
    }
    // Only a bare name is looked up in the shader folder; one with a slash or backslash is taken
    // as it stands. The full path is stored in the file, so the following passes find it directly.
    if (!GlobalFileExists(hlsl) && !hlsl.contains(u'\\') && !hlsl.contains(u'/') && !Path_Shaders.isEmpty()) {
        hlsl = Path_Shaders + u'/' + hlsl;
        file->FShaderFileNameHLSL = hlsl;
    }
    if (!GlobalFileExists(hlsl)) {
        RendererHintText(prefix + QStringLiteral(" - ERROR: HLSL file not found: ") + hlsl, true);
        return failTechnique(E_NOINTERFACE);
    }

    const auto& functions = FPassData.ShaderPassFunctions;
    // One slot per function keeps the indexes equal to those of ShaderPassFunctions, also where a
    // function is skipped.
    FpShaderData.assign(functions.size(), nullptr);
    HRESULT result = S_OK;
    int counted = 0;
    for (size_t i = 0; i < functions.size(); ++i) {
        const auto& function = functions[i];
        if (function.ShaderFunctionType == sft_NULL) continue;
        const QString prefix2 =
            prefix + QStringLiteral(".Function(") + ShaderFunctionTypeName(function.ShaderFunctionType) + u' ' +
            function.ShaderFunctionTarget + u' ' + function.ShaderFunctionName + QStringLiteral("): ");
        const PQMX_D3D12_ShaderFunctionData record = file->FShaderFunctionDataList.SFDBySettings(function);
        if (!record) {
            RendererHintText(prefix + QStringLiteral(" - ERROR: ShaderFunctionData of Pass[") + QString::number(i) +
                             QStringLiteral("] = nil"));
            break;
        }
        FpShaderData[i] = record;
        ++counted;
        TQMX_D3D12_ShaderData& data = record->ShaderData;
        if (data.ShaderCompilationResult != E_PENDING) {
            // Compiled for this device by an earlier pass: its failure fails
            // this pass as well.
            if (Failed(data.ShaderCompilationResult)) {
                result = data.ShaderCompilationResult;
                technique->FTechnique_CompilationResult = result;
            }
            continue;
        }
        // The target check comes first and decides whether the compiler runs at all. Its message
        // survives only on refusal, since compileShaderFunction clears the text before it starts.
        data.ShaderCompilationResult = QMX_D3D12_ShaderTargetCheck(
            function.ShaderFunctionTarget, technique->FDeviceShaderModel, data.ShaderCompilationMessage);
        if (data.ShaderCompilationResult == S_OK) compileShaderFunction(data, hlsl);
        if (Failed(data.ShaderCompilationResult)) {
            // A failure overwrites the technique's result, while a success below replaces only
            // E_PENDING. With functions OK, failed, OK, the technique goes to S_OK, then to the
            // error, and stays there. The loop goes on after a failure, so the remaining functions
            // are compiled and reported too.
            result = data.ShaderCompilationResult;
            technique->FTechnique_CompilationResult = result;
            RendererHintText(prefix2 + DXResultToString(result) + QStringLiteral("  ") + data.ShaderCompilationMessage,
                             true);
        } else if (data.SetByteCodeFromBlob()) {
            if (technique->FTechnique_CompilationResult == E_PENDING)
                technique->FTechnique_CompilationResult = data.ShaderCompilationResult;
            RendererHintText(prefix2 + QStringLiteral("OK  ") + data.ShaderCompilationMessage);
        } else {
            // A compile without usable bytecode counts as failed, and the record is changed as
            // well, so a later pass that shares it fails too.
            data.ShaderCompilationResult = E_FAIL;
            result = E_FAIL;
            technique->FTechnique_CompilationResult = E_FAIL;
            RendererHintText(prefix2 + QStringLiteral("OK but SetByteCodeFromBlob() FAILED"), true);
        }
    }
    // A pass without a single real function marks the technique E_NOTIMPL. The second case is
    // needed when all functions were already compiled through shared records: the loop then skips
    // them without touching the technique, which would otherwise stay at E_PENDING.
    if (counted == 0)
        technique->FTechnique_CompilationResult = E_NOTIMPL;
    else if (result == S_OK && technique->FTechnique_CompilationResult == E_PENDING)
        technique->FTechnique_CompilationResult = S_OK;
    // Set after failures as well, so a broken pass is not compiled again until its data is
    // released or the technique is pending.
    FPassIsCompiled = true;
    return result;
}

TQMX_D3D12_Shader_Technique_Pass_StringListObject::TQMX_D3D12_Shader_Technique_Pass_StringListObject(
    std::shared_ptr<TQMX_D3D12_Shader_Technique_Pass> Pass)
    : Technique_Pass(Pass.get()), Technique_Pass_I(std::move(Pass)) {}

TQMX_D3D12_Shader_Technique_Pass_StringListObject::~TQMX_D3D12_Shader_Technique_Pass_StringListObject() {
    if (Technique_Pass) {
        // Clear must run before the pass is cut off, because it reaches the file's lock through
        // the technique and would return without doing anything afterwards. Someone who still
        // holds the pass keeps a valid object, but its Enter calls then answer false.
        Technique_Pass->SetValidAndEnlisted(false);
        Technique_Pass->Clear();
        // The pass lets its technique go, so neither keeps the other alive.
        Technique_Pass->FAssigned_Shader_Technique_I.reset();
        Technique_Pass->FAssigned_Shader_Technique = nullptr;
    }
    Technique_Pass = nullptr;
    Technique_Pass_I.reset();
}

// ---------------------------------------------------------------------------
// Technique

TQMX_D3D12_Shader_Technique::TQMX_D3D12_Shader_Technique(std::shared_ptr<TQMX_D3D12_Shader_File> File,
                                                         const TQMX_D3D12_Shader_TechniqueDescription& Description)
    : FAssigned_Shader_File_I(std::move(File)),
      FAssigned_Shader_File(FAssigned_Shader_File_I.get()),
      FAssigned_Shader_TechniqueDescription(Description),
      FTechnique_Name(Description.Name) {
    const QString fileName =
        FAssigned_Shader_File ? QFileInfo(FAssigned_Shader_File->FileName()).fileName() : QString();
    // For a file "shaders/water.fx" and a technique "Main" this gives "water.fx->Main".
    FTechnique_DebugName = fileName + QStringLiteral("->") + FTechnique_Name;
}

TQMX_D3D12_Shader_Technique::~TQMX_D3D12_Shader_Technique() { SetValidAndEnlisted(false); }

// Locks the whole file, so its other techniques are held up as well. Without a file it answers
// false, and the methods that check it return an empty result or do nothing.
bool TQMX_D3D12_Shader_Technique::Enter_Read(uint32_t WaitingTime) {
    return FAssigned_Shader_File && FAssigned_Shader_File->Enter_Read(WaitingTime);
}
bool TQMX_D3D12_Shader_Technique::Enter_Write(uint32_t WaitingTime) {
    return FAssigned_Shader_File && FAssigned_Shader_File->Enter_Write(WaitingTime);
}
void TQMX_D3D12_Shader_Technique::Leave_Read() {
    if (FAssigned_Shader_File) FAssigned_Shader_File->Leave_Read();
}
void TQMX_D3D12_Shader_Technique::Leave_Write() {
    if (FAssigned_Shader_File) FAssigned_Shader_File->Leave_Write();
}

// Emptying the sorted list destroys its list objects, which cut each pass off from this technique.
// The compilation result is not touched here; ReleaseDeviceObjects sets that back. Prepare calls
// this with the write lock already held, so the file's lock has to let the same thread enter
// again.
void TQMX_D3D12_Shader_Technique::Clear() {
    if (!Enter_Write(cInfiniteWaitingTime)) return;
    auto leave = qScopeGuard([this] { Leave_Write(); });
    FTechnique_Types = 0;
    FTechnique_Passes_List.clear();
    FTechnique_Passes_SortedList.clear();
    FTechnique_Passes_DataArray.Items.clear();
    FShaderVarDescriptions.Reset();
    FShaderVarBaseValues = TQMX_ShaderVarBaseValues();
}

// Builds the technique anew from the file's loaded lines and compiles nothing. Settings start from
// the defaults, so whatever the text leaves out does not carry over from an earlier run.
void TQMX_D3D12_Shader_Technique::Prepare() {
    if (!Enter_Write(cInfiniteWaitingTime)) return;
    auto leave = qScopeGuard([this] { Leave_Write(); });
    Clear();
    FUsesDXR = false;
    FTechnique_Settings = DefaultShaderTechniqueSettings;
    TQMX_D3D12_Shader_File* file = FAssigned_Shader_File;
    if (!file) return;
    const QStringList& lines = file->FShaderFileContent;
    const int first = FAssigned_Shader_TechniqueDescription.LineNrTechnique_Begin;
    const int end = FAssigned_Shader_TechniqueDescription.LineNrTechnique_End + 1;
    GetD3D12ShaderTechnique_Settings(lines, file->FileName(), FTechnique_Name, FTechnique_Settings, first, end);
    GetD3D12ShaderTechnique_Passes_Array(lines, FTechnique_Name, FTechnique_Passes_DataArray, file->FileName(), first,
                                         end);

    // Each pass shares ownership of the technique, so the technique must already be held by a
    // shared_ptr; Prepare cannot be called from its constructor.
    const auto self = std::static_pointer_cast<TQMX_D3D12_Shader_Technique>(shared_from_this());
    auto& items = FTechnique_Passes_DataArray.Items;
    for (size_t i = 0; i < items.size(); ++i) {
        TQMX_D3D12_Shader_Technique_Pass_Data& data = items[i];
        auto found = FTechnique_Passes_SortedList.find(data.PassName);
        if (found != FTechnique_Passes_SortedList.end()) {
            const int index = int(std::distance(FTechnique_Passes_SortedList.begin(), found));
            const QString text = QStringLiteral("Shader_Technique.Prepare(") + FTechnique_Name +
                                 QStringLiteral("): Pass[") + QString::number(i) +
                                 QStringLiteral("] DUPLICATE_PASSNAME[") + data.PassName +
                                 QStringLiteral("] with Pass[") + QString::number(index) +
                                 QStringLiteral("] -> Shaderfile: ") + file->FileName();
            RendererHintText(text, true);
            // The sorted list needs unique names, so a second "Main" at number 1 becomes "Main
            // WARNING: Pass[1]DUPLICATE_PASSNAME_WITH_Pass[0]". It remains usable under that name
            // or by its number. As data is a reference, the stored array changes too, and the pass
            // created below copies the new name.
            data.PassName += QStringLiteral(" WARNING: Pass[") + QString::number(i) +
                             QStringLiteral("]DUPLICATE_PASSNAME_WITH_Pass[") + QString::number(index) + u']';
            // If even the new name is taken, the pass is left out of both lists, and the numbers
            // of the later passes fall behind their places in the data array.
            if (FTechnique_Passes_SortedList.count(data.PassName)) {
                DXCheckResult(E_INVALIDARG, false, false, text);
                continue;
            }
        }
        auto pass = std::make_shared<TQMX_D3D12_Shader_Technique_Pass>(self, data);
        FTechnique_Passes_SortedList.emplace(data.PassName,
                                             std::make_unique<TQMX_D3D12_Shader_Technique_Pass_StringListObject>(pass));
        FTechnique_Passes_List.push_back(pass);
        pass->FpShaderData.assign(data.ShaderPassFunctions.size(), nullptr);
        for (size_t f = 0; f < data.ShaderPassFunctions.size(); ++f) {
            const auto& function = data.ShaderPassFunctions[f];
            const TQMX_D3D12_Shader_Type type = shaderTypeOfFunction(function.ShaderFunctionType);
            // The type serves as a bit number, so a technique that mixes graphics and compute
            // passes has both bits set.
            FTechnique_Types |= 1u << type;
            if (type == st_DXR) FUsesDXR = true;
            // Registering here is what lets Init find the record by the function's settings later
            // on.
            pass->FpShaderData[f] = file->FShaderFunctionDataList.SFD_Add(&function);
        }
    }

    const TShaderVarNameResolver resolve = [file](QString& Name, QString& ErrorText) {
        return file->ResolveShaderVarName(Name, ErrorText);
    };
    ReadShaderVarDescriptionsOfTechnique(lines, FTechnique_Name, FShaderVarDescriptions, resolve);
    // The base values are taken from the descriptions, so these have to be read first.
    FShaderVarBaseValues.Fill(FShaderVarDescriptions);
}

void TQMX_D3D12_Shader_Technique::ReleaseDeviceObjects() {
    if (!Enter_Read(cInfiniteWaitingTime)) return;
    auto leave = qScopeGuard([this] { Leave_Read(); });
    // Makes repeated calls harmless: without a device there is nothing to let go, and the
    // compilation result stays as it is.
    if (!FHasDevice) return;
    FHasDevice = false;
    FMD3D12_Device.reset();
    // The records are reset together with the result; E_PENDING is what makes the next Init
    // compile again.
    for (const auto& pass : FTechnique_Passes_List) pass->ReleaseShaderData();
    FTechnique_CompilationResult = E_PENDING;
}

QString TQMX_D3D12_Shader_Technique::initPrefix() const {
    return QStringLiteral("Shader_Technique.Init(") +
           (FAssigned_Shader_File ? FAssigned_Shader_File->FileName() : QString()) + QStringLiteral(").Technique(") +
           FTechnique_Name + u')';
}

// Holds the write lock from start to end, while the passes and ReleaseDeviceObjects enter the same
// lock again from within. The changed tag is raised on each run that has a device, even when
// nothing had to be compiled.
HRESULT TQMX_D3D12_Shader_Technique::Init() {
    const QString prefix = initPrefix();
    if (!Enter_Write(cInfiniteWaitingTime)) {
        RendererHintText(prefix + QStringLiteral(" error: Enter_Write() failed"));
        return E_FAIL;
    }
    auto leave = qScopeGuard([this] { Leave_Write(); });
    TQMX_D3D12_Shader_Manager* manager = FAssigned_Shader_File ? FAssigned_Shader_File->Manager() : nullptr;
    const std::shared_ptr<zelgpu::TGpuDevice> device = manager ? manager->Device() : nullptr;
    // A missing device is no error: what was built for an earlier one is released, and S_OK does
    // not mean that anything was compiled.
    if (!device) {
        ReleaseDeviceObjects();
        return S_OK;
    }
    // A real failure is set back to pending, so each further Init tries the compile again.
    // E_PENDING is itself a failure code and has to be excepted.
    if (Failed(FTechnique_CompilationResult) && FTechnique_CompilationResult != E_PENDING) ReleaseDeviceObjects();
    // With the same device and a settled result the passes are left alone and the stored result is
    // returned again. The device is held weakly, so the technique does not keep it alive.
    if (!FHasDevice || FMD3D12_Device.lock() != device || FTechnique_CompilationResult == E_PENDING) {
        FMD3D12_Device = device;
        FHasDevice = true;
        TQMX_D3D12_FeatureDataSet features;
        QMX_D3D12_FeatureDataSet_Fill(device.get(), features);
        // Must be known before the passes run, since their target check compares against it.
        FDeviceShaderModel = features.ShaderModel.HighestShaderModel;
        RendererHintText(prefix + QStringLiteral("...compiling passes..."));
        // S_FALSE is a success code, so a technique without passes counts as settled and is not
        // taken up again for the same device.
        if (FTechnique_Passes_SortedList.empty()) FTechnique_CompilationResult = S_FALSE;
        // Runs in the order of the sorted list, not of the file. The return values can be ignored,
        // as each pass writes its outcome into FTechnique_CompilationResult.
        for (auto& [name, object] : FTechnique_Passes_SortedList)
            if (object && object->Technique_Pass) object->Technique_Pass->Init();
        RendererHintText(prefix + QStringLiteral("...compiling passes...DONE: ") +
                         DXResultToString(FTechnique_CompilationResult));
    }
    const HRESULT result = FTechnique_CompilationResult;
    RendererHintText(prefix + QStringLiteral("...DONE: ") + DXResultToString(result));
    IncChangedTAG();
    return result;
}

HRESULT TQMX_D3D12_Shader_Technique::Execute() {
    const HRESULT result = Init();
    RendererHintText(QStringLiteral("Shader_Technique.ExecuteItem[") + FTechnique_Name + QStringLiteral("][") +
                     (FAssigned_Shader_File ? FAssigned_Shader_File->FileName() : QString()) +
                     QStringLiteral("].Init: ") + DXResultToString(result));
    return result;
}

int TQMX_D3D12_Shader_Technique::IncChangedTAG() {
    const int value = ++FChangedTAG;
    // A file whose sources changed since loading is marked for rebuilding.
    if (FAssigned_Shader_File) FAssigned_Shader_File->CheckForFileChanged();
    return value;
}

// Index counts the passes kept by Prepare, in file order. The shared pointer is copied under the
// lock, so the pass outlives a later Clear, though cut off from its technique.
std::shared_ptr<TQMX_D3D12_Shader_Technique_Pass> TQMX_D3D12_Shader_Technique::GetTechniquePassNr(int Index) {
    if (!Enter_Read(cInfiniteWaitingTime)) return nullptr;
    std::shared_ptr<TQMX_D3D12_Shader_Technique_Pass> pass;
    if (Index >= 0 && Index < int(FTechnique_Passes_List.size())) pass = FTechnique_Passes_List[size_t(Index)];
    Leave_Read();
    return pass;
}

std::shared_ptr<TQMX_D3D12_Shader_Technique_Pass> TQMX_D3D12_Shader_Technique::GetTechniquePass(
    const QString& PassName) {
    if (!Enter_Read(cInfiniteWaitingTime)) return nullptr;
    std::shared_ptr<TQMX_D3D12_Shader_Technique_Pass> pass;
    const auto it = FTechnique_Passes_SortedList.find(PassName);
    if (it != FTechnique_Passes_SortedList.end() && it->second) pass = it->second->Technique_Pass_I;
    Leave_Read();
    return pass;
}

// Settings is written only when the answer is true; otherwise the caller's value stays as it was.
bool TQMX_D3D12_Shader_Technique::GetTechniquePassSettingsNr(int Index,
                                                             TQMX_D3D12_Shader_Technique_Pass_Settings& Settings) {
    if (!Enter_Read(cInfiniteWaitingTime)) return false;
    const bool found = Index >= 0 && Index < int(FTechnique_Settings.ShaderPassSettings.size());
    if (found) Settings = FTechnique_Settings.ShaderPassSettings[size_t(Index)];
    Leave_Read();
    return found;
}

// 0 can also mean that the lock was not obtained.
int TQMX_D3D12_Shader_Technique::GetPassesCount() {
    if (!Enter_Read(cInfiniteWaitingTime)) return 0;
    const int count = int(FTechnique_Passes_List.size());
    Leave_Read();
    return count;
}

TQMX_Value4 TQMX_D3D12_Shader_Technique::GetSVBaseValue(int Index) {
    if (!Enter_Read(cInfiniteWaitingTime)) return TQMX_Value4();
    const TQMX_Value4 value = FShaderVarBaseValues.GetSVBaseValue(Index);
    Leave_Read();
    return value;
}

void TQMX_D3D12_Shader_Technique::RootSignature_Remove(const void* aRootSignature) {
    // No render states are built on root signatures yet.
    Q_UNUSED(aRootSignature);
}

TQMX_D3D12_Shader_Technique_Settings TQMX_D3D12_Shader_Technique::Technique_Settings() {
    Enter_Read(cInfiniteWaitingTime);
    const auto settings = FTechnique_Settings;
    Leave_Read();
    return settings;
}

TQMX_D3D12_Shader_TypeSet TQMX_D3D12_Shader_Technique::Technique_Types() {
    Enter_Read(cInfiniteWaitingTime);
    const auto types = FTechnique_Types;
    Leave_Read();
    return types;
}

bool TQMX_D3D12_Shader_Technique::UsesDXR() {
    Enter_Read(cInfiniteWaitingTime);
    const bool uses = FUsesDXR;
    Leave_Read();
    return uses;
}

// Hands out a full copy made before the lock is left, so a later Prepare does not change what the
// caller holds.
TQMX_ShaderVarDescriptionsOfTechnique TQMX_D3D12_Shader_Technique::ShaderVarDescriptions() {
    Enter_Read(cInfiniteWaitingTime);
    const auto descriptions = FShaderVarDescriptions;
    Leave_Read();
    return descriptions;
}

TQMX_D3D12_Shader_Technique_StringListObject::TQMX_D3D12_Shader_Technique_StringListObject(
    std::shared_ptr<TQMX_D3D12_Shader_Technique> Technique)
    : ShaderTechnique(Technique.get()), ShaderTechnique_I(std::move(Technique)) {}

TQMX_D3D12_Shader_Technique_StringListObject::~TQMX_D3D12_Shader_Technique_StringListObject() {
    if (ShaderTechnique) {
        // The order matters: ReleaseDeviceObjects walks through the pass list, which Clear then
        // empties. Clear is also what ends the passes' ownership of the technique; without it the
        // two would keep each other alive after the reset below.
        ShaderTechnique->SetValidAndEnlisted(false);
        ShaderTechnique->ReleaseDeviceObjects();
        ShaderTechnique->Clear();
    }
    ShaderTechnique = nullptr;
    ShaderTechnique_I.reset();
}
