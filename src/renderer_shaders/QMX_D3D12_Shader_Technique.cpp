/*
 * Turns the techniques of an effect file into compiled shaders and render states. Prepare reads
 * the passes and settings from the file's text, Init compiles the pass functions for the current
 * device, and GetRenderState_Array describes the states a user object needs, which a later Init
 * creates. The technique's compilation result steers this path: E_PENDING asks for a compile, a
 * failure blocks state creation, and a success lets it go on. File, technique and passes share one
 * lock, the file's, which must let a thread that holds it enter again, because the methods call
 * each other under their guards.
 */
#include "renderer_shaders/QMX_D3D12_Shader_Technique.h"
#include "renderer_shaders/QMX_D3D12_Shader_Manager.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Helpers.h"
#include "renderer_foundation/QMX_D3D_Renderer_ToolsBinding.h"
#include "renderer_foundation/QMX_Renderer_BufferRecords.h"
#include "renderer_shaders/QMX_D3D12_Shader_File.h"
#include "renderer_shaders/QMX_D3D12_Shader_FileReader.h"
#include "renderer_shaders/QMX_D3D12_Shader_Settings.h"
#include "renderer_shaders/QMX_D3D12_Shader_UserObjects.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <spirv_cross/spirv_cross_c.h>

#include <algorithm>

namespace {

// The pointer reaches into Text's own buffer, so Text has to stay alive and unchanged for as long
// as the result is used. The callers here pass named strings that outlive the compiler call.
const char16_t* techniqueUtf16(const QString& Text) { return reinterpret_cast<const char16_t*>(Text.utf16()); }

// Compiles one function of a pass into Data (result, blobs, message).
void compileShaderFunction(TQMX_D3D12_ShaderData& Data, const QString& HLSLFile) {
    // Everything from an earlier compile goes first, so an early return can't leave old code
    // beside a new error.
    Data.ShaderCompilationBlob.reset();
    Data.ShaderCompilationErrorBlob.reset();
    Data.ShaderCompilationBytecode = TQMX_D3D12_ShaderBytecode();
    Data.ShaderCompilationMessage.clear();
    // The compiler entry point is a function pointer, null while the library isn't loaded. The
    // function then carries E_NOINTERFACE instead of E_PENDING, which keeps it from being tried
    // again for each pass that uses it.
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
    // Both blobs are taken over whatever the result is, because the compiler can return text along
    // with success as well as with failure. That is why the message is also filled in for a good
    // compile and appears after "OK" in the pass report.
    Data.ShaderCompilationBlob = QMX_D3D12_ShaderBlob_Take(code);
    Data.ShaderCompilationErrorBlob = QMX_D3D12_ShaderBlob_Take(errors);
    Data.ShaderCompilationResult = result;
    if (Data.ShaderCompilationErrorBlob)
        Data.ShaderCompilationMessage =
            QString::fromUtf8(static_cast<const char*>(Data.ShaderCompilationErrorBlob->GetBufferPointer()),
                              qsizetype(Data.ShaderCompilationErrorBlob->GetBufferSize()))
                .trimmed();
}

// Reduces a single function to the kind of pass it belongs to. Prepare uses it to collect the
// technique's type bits, and functions of no known kind end up as st_NULL.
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

// Decides from the target text alone whether a function may be compiled. HighestShaderModel holds
// the major version in its high hex digit and the minor one in the low digit, so 0x62 is model
// 6.2. With that device "ps_6_4" is refused: the first rejected minor is 3, the loop tries "_6_3"
// and then finds "_6_4". The result is E_ACCESSDENIED and the message names 6.3, the first model
// the device lacks.
HRESULT QMX_D3D12_ShaderTargetCheck(const QString& Target, int32_t HighestShaderModel, QString& Message) {
    Message.clear();
    bool recognised = false;
    // The major number has to stand between two underscores, as in "ps_6_0". A target such as
    // "ps_6" has no second underscore and is not recognised.
    for (int major = 1; major <= 9 && !recognised; ++major)
        recognised = Target.contains(QStringLiteral("_%1_").arg(major));
    if (!recognised) {
        Message = QStringLiteral("Shader Model not recognized (") + Target + QStringLiteral(").");
        return E_UNEXPECTED;
    }
    // Models 1 to 4 are refused as a whole, while model 5 is refused for minor 0 alone, so "_5_0"
    // is spelled out and "cs_5_1" gets through.
    for (const char* old : {"_1_", "_2_", "_3_", "_4_", "_5_0"})
        if (Target.contains(QLatin1String(old))) {
            Message = QStringLiteral("Shader Model 5_0 and lower is not supported (") + Target +
                      QStringLiteral("). Update to 5_1 or higher.");
            return E_NOTIMPL;
        }
    // These versions are refused on each device, even one that offers them, so this test stands
    // before the look at HighestShaderModel.
    for (const char* newer : {"_6_6", "_6_7", "_6_8", "_6_9"})
        if (Target.contains(QLatin1String(newer))) {
            Message = QStringLiteral("Shader Model 6.6 and higher is not (yet) supported");
            return E_NOTIMPL;
        }
    // The first minor version of model 6 the device does not offer.
    int firstRejected = -1;
    // A 5.1 device has no model 6 at all, so minor 0 is the first one rejected. For 6.x the first
    // rejected minor is one above the device's own: 0x60 gives 1 and 0x65 gives 6.
    if (HighestShaderModel == 0x51)
        firstRejected = 0;
    else if (HighestShaderModel >= 0x60 && HighestShaderModel <= 0x65)
        firstRejected = (HighestShaderModel & 0xF) + 1;
    // Any other HighestShaderModel, below 5.1 or above 6.5, leaves -1 here and the target passes
    // without a device test.
    if (firstRejected >= 0) {
        bool rejected = false;
        // Minor 0 rejects the whole of model 6 with one search. Otherwise the minors from the
        // first rejected one up to 5 are tried in turn; for 0x65 the loop runs once with 6, which
        // the list above has already refused.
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
    // Marks the pass as out of use before its data goes.
    SetValidAndEnlisted(false);
    FpShaderData.clear();
    FPassIsCompiled = false;
}

// A pass has no lock of its own: it asks its technique, which asks the file. A pass that has been
// cut off from its technique gets false, so the guards in its methods fail and the methods give up
// early.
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

// Forgets which function records the pass uses but leaves the records' compiled code alone, since
// other passes of the file may share them. ReleaseShaderData is the one that empties the records
// too.
void TQMX_D3D12_Shader_Technique_Pass::Clear() {
    const TQMX_D3D12_Shader_WriteGuard write(*this);
    if (!write) return;
    FPassIsCompiled = false;
    FpShaderData.clear();
}

// Empties the records themselves, so other passes that share a function lose its code as well. It
// takes no lock; the caller, ReleaseDeviceObjects, holds a guard around it.
void TQMX_D3D12_Shader_Technique_Pass::ReleaseShaderData() {
    FPassIsCompiled = false;
    for (PQMX_D3D12_ShaderFunctionData record : FpShaderData)
        if (record) record->ShaderData.SetToNil();
    FpShaderData.clear();
}

// Index counts like ShaderPassFunctions, since both arrays are kept at the same length. Null means
// out of range or a function without a record, for example an sft_NULL entry or a ray-tracing pass
// that wasn't compiled, so callers have to test the result.
TQMX_D3D12_ShaderData* TQMX_D3D12_Shader_Technique_Pass::GetPassShaderData(int Index) const {
    if (Index < 0 || Index >= int(FpShaderData.size()) || !FpShaderData[size_t(Index)]) return nullptr;
    return &FpShaderData[size_t(Index)]->ShaderData;
}

// Adds a log line to Init and passes its result on unchanged. The technique may be missing, in
// which case Init returns E_FAIL, so each name in the text is guarded.
HRESULT TQMX_D3D12_Shader_Technique_Pass::Execute() {
    const HRESULT result = Init();
    TQMX_D3D12_Shader_Technique* technique = FAssigned_Shader_Technique;
    RendererHintText(QStringLiteral("Shader_Technique_Pass.ExecuteItem[") + FPassName + QStringLiteral("][") +
                     (technique ? technique->Name() : QString()) + QStringLiteral("][") +
                     (technique && technique->ShaderFile() ? technique->ShaderFile()->FileName() : QString()) +
                     QStringLiteral("].Init: ") + DXResultToString(result));
    return result;
}

// Compiles the functions of this pass and adds the outcome to the technique's common result. A
// success replaces E_PENDING alone, while a failure replaces whatever is there, so one bad pass is
// enough to fail the technique and no later good pass can hide it. The device and its shader model
// must already be set, which Technique::Init does before it calls the passes.
HRESULT TQMX_D3D12_Shader_Technique_Pass::Init() {
    TQMX_D3D12_Shader_Technique* technique = FAssigned_Shader_Technique;
    if (!technique || !technique->FAssigned_Shader_File) return E_FAIL;
    const TQMX_D3D12_Shader_WriteGuard write(*this);
    if (!write) return E_FAIL;
    TQMX_D3D12_Shader_File* file = technique->FAssigned_Shader_File;
    const QString prefix = QStringLiteral("Shader_Technique_Pass.Init(") + file->FileName() +
                           QStringLiteral(").Technique(") + technique->FTechnique_Name + QStringLiteral(").Pass(") +
                           QString::number(FPassData.PassNr) + QStringLiteral(", ") + FPassName + u')';
    // S_OK means here that there is nothing left to do, not that the pass compiled well: an
    // earlier failure is found in the technique's result. Setting that result back to E_PENDING
    // makes the pass run again.
    if (FPassIsCompiled && technique->FTechnique_CompilationResult != E_PENDING) return S_OK;

    // A pass without its HLSL file fails its technique: it leaves the queue
    // and is reported once, until the file changes and is loaded anew.
    auto failTechnique = [technique](HRESULT Result) {
        // A result that an earlier pass has already set is kept.
        if (technique->FTechnique_CompilationResult == E_PENDING) technique->FTechnique_CompilationResult = Result;
        return Result;
    };
    QString hlsl = file->FShaderFileNameHLSL;
    if (hlsl.isEmpty()) {
        RendererHintText(prefix + QStringLiteral(" - ERROR: No HLSL file assigned"), true);
        return failTechnique(E_NOINTERFACE);
    }
    // The resolved name is written back to the file, so the next pass starts from it and the two
    // names compare equal.
    if (const QString resolved = QMX_ResolveShaderFileName(hlsl); resolved != hlsl) {
        hlsl = resolved;
        file->FShaderFileNameHLSL = hlsl;
    }
    if (!GlobalFileExists(hlsl)) {
        RendererHintText(prefix + QStringLiteral(" - ERROR: HLSL file not found: ") + hlsl, true);
        return failTechnique(E_NOINTERFACE);
    }

    // A ray-tracing pass is not compiled on a device without ray tracing: it
    // gets no render state and the technique's other passes still work.
    const std::shared_ptr<zelgpu::TGpuDevice> device = technique->FMD3D12_Device.lock();
    // An expired device counts as one without ray tracing.
    if (FPassData.ShaderPassType == spt_DXR && !(device && device->SupportsRaytracing())) {
        RendererHintText(prefix + QStringLiteral(": raytracing is not available, pass not compiled"));
        // The slots exist but stay null, so GetPassShaderData answers null for this pass instead
        // of handing out stale records.
        FpShaderData.assign(FPassData.ShaderPassFunctions.size(), nullptr);
        FPassIsCompiled = true;
        // Without this a technique made of ray-tracing passes alone would stay pending and be
        // queued again and again. A failure left by another pass is not touched.
        if (technique->FTechnique_CompilationResult == E_PENDING) technique->FTechnique_CompilationResult = S_OK;
        return S_OK;
    }
    const auto& functions = FPassData.ShaderPassFunctions;
    // One slot per function, all null to begin with, so a skipped or untried function is
    // recognisable later.
    FpShaderData.assign(functions.size(), nullptr);
    HRESULT result = S_OK;
    int counted = 0;
    for (size_t i = 0; i < functions.size(); ++i) {
        const auto& function = functions[i];
        // An empty entry keeps its null slot, which holds the numbering in step, and doesn't count
        // as a function of the pass.
        if (function.ShaderFunctionType == sft_NULL) continue;
        const QString prefix2 =
            prefix + QStringLiteral(".Function(") + ShaderFunctionTypeName(function.ShaderFunctionType) + u' ' +
            function.ShaderFunctionTarget + u' ' + function.ShaderFunctionName + QStringLiteral("): ");
        // Looks up the record that Prepare registered for these settings. Functions with equal
        // settings share one record across the passes of the file, so each is compiled once.
        const PQMX_D3D12_ShaderFunctionData record = file->FShaderFunctionDataList.SFDBySettings(function);
        if (!record) {
            RendererHintText(prefix + QStringLiteral(" - ERROR: ShaderFunctionData of Pass[") + QString::number(i) +
                             QStringLiteral("] = nil"));
            break;
        }
        // The record is stored before it is compiled, so the pass reaches its result and message
        // even when the compile fails.
        FpShaderData[i] = record;
        ++counted;
        TQMX_D3D12_ShaderData& data = record->ShaderData;
        if (data.ShaderCompilationResult != E_PENDING) {
            // Compiled for this device by an earlier pass: its failure fails
            // this pass as well.
            if (Failed(data.ShaderCompilationResult)) result = data.ShaderCompilationResult;
            continue;
        }
        // The check's result replaces E_PENDING at once. A refused target is therefore not tried
        // again by the next pass that shares the record.
        data.ShaderCompilationResult = QMX_D3D12_ShaderTargetCheck(
            function.ShaderFunctionTarget, technique->FDeviceShaderModel, data.ShaderCompilationMessage);
        // The compiler step clears the message first, so running it after a refused target would
        // wipe out the reason the check has just written.
        if (data.ShaderCompilationResult == S_OK) compileShaderFunction(data, hlsl);
        if (Failed(data.ShaderCompilationResult)) {
            result = data.ShaderCompilationResult;
            RendererHintText(prefix2 + DXResultToString(result) + QStringLiteral("  ") + data.ShaderCompilationMessage,
                             true);
        } else if (data.SetByteCodeFromBlob()) {
            // The test of result keeps a good function from marking the technique as compiled when
            // an earlier function of the same pass failed.
            if (technique->FTechnique_CompilationResult == E_PENDING && !Failed(result))
                technique->FTechnique_CompilationResult = data.ShaderCompilationResult;
            RendererHintText(prefix2 + QStringLiteral("OK  ") + data.ShaderCompilationMessage);
        } else {
            // The compiler reported success but the blob gave no usable bytecode. The record is
            // turned into a failure, so other passes that share the function see it too.
            data.ShaderCompilationResult = E_FAIL;
            result = E_FAIL;
            RendererHintText(prefix2 + QStringLiteral("OK but SetByteCodeFromBlob() FAILED"), true);
        }
    }
    // A failure shows once every function of the pass was tried and
    // reported, so whoever sees it sees the whole report.
    if (Failed(result)) technique->FTechnique_CompilationResult = result;
    // A pass in which no function got a record fails the whole technique, even when the other
    // passes compiled.
    if (counted == 0)
        technique->FTechnique_CompilationResult = E_NOTIMPL;
    else if (result == S_OK && technique->FTechnique_CompilationResult == E_PENDING)
        technique->FTechnique_CompilationResult = S_OK;
    // Also set after a failure: the pass is not compiled again until ReleaseShaderData or Clear
    // takes the mark away or the technique becomes pending.
    FPassIsCompiled = true;
    return result;
}

// The raw pointer is taken from Pass before Pass is moved from. Members are initialised in the
// order of their declaration, so Technique_Pass has to stay declared ahead of Technique_Pass_I.
TQMX_D3D12_Shader_Technique_Pass_StringListObject::TQMX_D3D12_Shader_Technique_Pass_StringListObject(
    std::shared_ptr<TQMX_D3D12_Shader_Technique_Pass> Pass)
    : Technique_Pass(Pass.get()), Technique_Pass_I(std::move(Pass)) {}

// Taking the entry out of the list retires the pass for good. Someone else may still hold a shared
// pointer to it, and such a pass then answers E_FAIL from Init and false from its lock methods.
TQMX_D3D12_Shader_Technique_Pass_StringListObject::~TQMX_D3D12_Shader_Technique_Pass_StringListObject() {
    if (Technique_Pass) {
        Technique_Pass->SetValidAndEnlisted(false);
        // Clear needs the write lock, which the pass reaches through its technique, so it has to
        // run before the two technique pointers below are dropped. Afterwards it would return
        // without doing anything.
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
    // The debug name takes the file name without its folder, so a technique Main in
    // shaders/waves.fx is called "waves.fx->Main".
    const QString fileName =
        FAssigned_Shader_File ? QFileInfo(FAssigned_Shader_File->FileName()).fileName() : QString();
    FTechnique_DebugName = fileName + QStringLiteral("->") + FTechnique_Name;
}

TQMX_D3D12_Shader_Technique::~TQMX_D3D12_Shader_Technique() { SetValidAndEnlisted(false); }

// The technique hands locking on to its file, so a writer in one technique also keeps out the
// readers of the file's other techniques. Without a file no lock is granted and the guarded
// methods fall back to their empty answers.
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

// Empties what Prepare and GetRenderState_Array have built. The settings, the ray-tracing flag and
// the compilation result are left as they are; Prepare resets the first two itself.
void TQMX_D3D12_Shader_Technique::Clear() {
    const TQMX_D3D12_Shader_WriteGuard write(*this);
    if (!write) return;
    FTechnique_Types = 0;
    FRenderStatesList.clear();
    FTechnique_Passes_List.clear();
    // Destroying these entries cuts each pass off from the technique and so ends the circle in
    // which both hold shared pointers to each other. The entries clear their passes on the way,
    // which enters the write lock held here once more.
    FTechnique_Passes_SortedList.clear();
    FTechnique_Passes_DataArray.Items.clear();
    FShaderVarDescriptions.Reset();
    FShaderVarBaseValues = TQMX_ShaderVarBaseValues();
}

// Builds the technique from the file's lines without compiling anything. The technique must
// already be owned by a shared pointer, because shared_from_this throws otherwise, so this can't
// be done in the constructor.
void TQMX_D3D12_Shader_Technique::Prepare() {
    const TQMX_D3D12_Shader_WriteGuard write(*this);
    if (!write) return;
    Clear();
    FUsesDXR = false;
    // The settings start from the defaults, so values of an earlier text can't survive where the
    // new one is silent.
    FTechnique_Settings = DefaultShaderTechniqueSettings;
    TQMX_D3D12_Shader_File* file = FAssigned_Shader_File;
    if (!file) return;
    const QStringList& lines = file->FShaderFileContent;
    const int first = FAssigned_Shader_TechniqueDescription.LineNrTechnique_Begin;
    const int end = FAssigned_Shader_TechniqueDescription.LineNrTechnique_End + 1;
    GetD3D12ShaderTechnique_Settings(lines, file->FileName(), FTechnique_Name, FTechnique_Settings, first, end);
    GetD3D12ShaderTechnique_Passes_Array(lines, FTechnique_Name, FTechnique_Passes_DataArray, file->FileName(), first,
                                         end);

    // Each pass keeps a shared pointer to its technique, which is why passes are later detached
    // explicitly.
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
            // The change is made in the technique's own pass array through the reference, so the
            // pass, the sorted list and the array agree on the longer name. A search for the plain
            // name finds the first pass that had it.
            data.PassName += QStringLiteral(" WARNING: Pass[") + QString::number(i) +
                             QStringLiteral("]DUPLICATE_PASSNAME_WITH_Pass[") + QString::number(index) + u']';
            if (FTechnique_Passes_SortedList.count(data.PassName)) {
                DXCheckResult(E_INVALIDARG, false, false, text);
                continue;
            }
        }
        auto pass = std::make_shared<TQMX_D3D12_Shader_Technique_Pass>(self, data);
        // The sorted list serves the lookup by name and its entries detach the pass when they die;
        // the plain list next to it keeps the order of the text, on which pass numbers rest.
        FTechnique_Passes_SortedList.emplace(data.PassName,
                                             std::make_unique<TQMX_D3D12_Shader_Technique_Pass_StringListObject>(pass));
        FTechnique_Passes_List.push_back(pass);
        pass->FpShaderData.assign(data.ShaderPassFunctions.size(), nullptr);
        for (size_t f = 0; f < data.ShaderPassFunctions.size(); ++f) {
            const auto& function = data.ShaderPassFunctions[f];
            const TQMX_D3D12_Shader_Type type = shaderTypeOfFunction(function.ShaderFunctionType);
            // One bit per shader type, at the position of the type's number, in the same form that
            // ShaderTypeSet tests elsewhere.
            FTechnique_Types |= 1u << type;
            if (type == st_DXR) FUsesDXR = true;
            // Registers the function with the file. Pass Init looks the record up again by the
            // same settings, so a function has to be added here before it can be compiled.
            pass->FpShaderData[f] = file->FShaderFunctionDataList.SFD_Add(&function);
        }
    }

    // The resolver gets the name by reference, so the file can replace it with the one that
    // applies.
    const TShaderVarNameResolver resolve = [file](QString& Name, QString& ErrorText) {
        return file->ResolveShaderVarName(Name, ErrorText);
    };
    ReadShaderVarDescriptionsOfTechnique(lines, FTechnique_Name, FShaderVarDescriptions, resolve);
    // The base values are worked out from the descriptions and so have to follow their reading.
    FShaderVarBaseValues.Fill(FShaderVarDescriptions);
}

// Gives up what depends on the device and sets the technique back to E_PENDING, so the next Init
// with a device compiles it anew. The passes, settings and variable descriptions stay, since they
// come from the text and not from the device. When no device is held the call changes nothing, not
// even the compilation result.
void TQMX_D3D12_Shader_Technique::ReleaseDeviceObjects() {
    const TQMX_D3D12_Shader_ReadGuard read(*this);
    if (!read) return;
    if (!FHasDevice) return;
    FHasDevice = false;
    FMD3D12_Device.reset();
    for (const auto& pass : FTechnique_Passes_List) pass->ReleaseShaderData();
    // The arrays stay in the list under their keys, so a pointer to one that a user object has
    // kept still leads to a living array.
    for (auto& [key, array] : FRenderStatesList)
        if (array) array->Prepare(int(array->Items.size()), QString());
    FTechnique_CompilationResult = E_PENDING;
}

QString TQMX_D3D12_Shader_Technique::initPrefix() const {
    return QStringLiteral("Shader_Technique.Init(") +
           (FAssigned_Shader_File ? FAssigned_Shader_File->FileName() : QString()) + QStringLiteral(").Technique(") +
           FTechnique_Name + u')';
}

// Brings the technique up to date in two stages: the passes are compiled if needed, then the
// render states that users have asked for are created. It can be called repeatedly; with nothing
// to compile it goes straight to the waiting states, which is how states described by
// GetRenderState_Array get built.
HRESULT TQMX_D3D12_Shader_Technique::Init() {
    const QString prefix = initPrefix();
    const TQMX_D3D12_Shader_WriteGuard write(*this);
    if (!write) {
        RendererHintText(prefix + QStringLiteral(" error: Enter_Write() failed"));
        return E_FAIL;
    }
    TQMX_D3D12_Shader_Manager* manager = FAssigned_Shader_File ? FAssigned_Shader_File->Manager() : nullptr;
    const std::shared_ptr<zelgpu::TGpuDevice> device = manager ? manager->Device() : nullptr;
    // Having no device is not an error: what belonged to the old one is released and the technique
    // waits for the next.
    if (!device) {
        ReleaseDeviceObjects();
        return S_OK;
    }
    // An earlier failure is dropped here, so each Init of a failed technique compiles it again.
    // E_PENDING is itself a failure code by its sign and has to be left out by name.
    if (Failed(FTechnique_CompilationResult) && FTechnique_CompilationResult != E_PENDING) ReleaseDeviceObjects();
    // The device is held weakly, so lock() gives null when it has been destroyed and another
    // pointer when it has been replaced; both differ from the current one. FHasDevice covers the
    // technique that never had a device or has released it.
    if (!FHasDevice || FMD3D12_Device.lock() != device || FTechnique_CompilationResult == E_PENDING) {
        FMD3D12_Device = device;
        FHasDevice = true;
        // The shader model must be known before the passes run, since their target check reads
        // FDeviceShaderModel.
        TQMX_D3D12_FeatureDataSet features;
        QMX_D3D12_FeatureDataSet_Fill(device.get(), features);
        FDeviceShaderModel = features.ShaderModel.HighestShaderModel;
        RendererHintText(prefix + QStringLiteral("...compiling passes..."));
        // S_FALSE is a success code, so a technique without passes stops being pending and isn't
        // queued again.
        if (FTechnique_Passes_SortedList.empty()) FTechnique_CompilationResult = S_FALSE;
        // The passes' return values aren't needed, as each of them writes its outcome into the
        // technique's compilation result.
        for (auto& [name, object] : FTechnique_Passes_SortedList)
            if (object && object->Technique_Pass) object->Technique_Pass->Init();
        RendererHintText(prefix + QStringLiteral("...compiling passes...DONE: ") +
                         DXResultToString(FTechnique_CompilationResult));
    }
    // A separate copy, so a failure while creating states is returned to the caller without being
    // written over the compile result here.
    HRESULT result = FTechnique_CompilationResult;
    // E_PENDING also counts as failed, so states are created from finished code alone.
    if (!Failed(result)) {
        const HRESULT states = createRenderStates(device);
        if (Failed(states)) result = states;
    }
    RendererHintText(prefix + QStringLiteral("...DONE: ") + DXResultToString(result));
    // Raised after a failure too, so users that compare tags notice that something has changed.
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

// GetRenderState_Array compares this tag with the one a user object has stored. Equal tags mean
// that the technique has not been initialised again, nor lost a root signature's states, since the
// user got its array.
int TQMX_D3D12_Shader_Technique::IncChangedTAG() {
    const int value = ++FChangedTAG;
    // A file whose sources changed since loading is marked for rebuilding.
    if (FAssigned_Shader_File) FAssigned_Shader_File->CheckForFileChanged();
    return value;
}

// Null stands for a number out of range and also for a lock that wasn't obtained. The shared
// pointer keeps the pass alive after the lock is left, but the pass may be detached from its
// technique by then.
std::shared_ptr<TQMX_D3D12_Shader_Technique_Pass> TQMX_D3D12_Shader_Technique::GetTechniquePassNr(int Index) {
    const TQMX_D3D12_Shader_ReadGuard read(*this);
    if (!read) return nullptr;
    std::shared_ptr<TQMX_D3D12_Shader_Technique_Pass> pass;
    if (Index >= 0 && Index < int(FTechnique_Passes_List.size())) pass = FTechnique_Passes_List[size_t(Index)];
    return pass;
}

// Looks in the sorted list, where a duplicate pass is stored under its extended warning name.
std::shared_ptr<TQMX_D3D12_Shader_Technique_Pass> TQMX_D3D12_Shader_Technique::GetTechniquePass(
    const QString& PassName) {
    const TQMX_D3D12_Shader_ReadGuard read(*this);
    if (!read) return nullptr;
    std::shared_ptr<TQMX_D3D12_Shader_Technique_Pass> pass;
    const auto it = FTechnique_Passes_SortedList.find(PassName);
    if (it != FTechnique_Passes_SortedList.end() && it->second) pass = it->second->Technique_Pass_I;
    return pass;
}

// Reads the settings parsed from the text, not the pass list. Settings is left untouched when the
// answer is false.
bool TQMX_D3D12_Shader_Technique::GetTechniquePassSettingsNr(int Index,
                                                             TQMX_D3D12_Shader_Technique_Pass_Settings& Settings) {
    const TQMX_D3D12_Shader_ReadGuard read(*this);
    if (!read) return false;
    const bool found = Index >= 0 && Index < int(FTechnique_Settings.ShaderPassSettings.size());
    if (found) Settings = FTechnique_Settings.ShaderPassSettings[size_t(Index)];
    return found;
}

// Zero can also mean that the read lock wasn't obtained, so it is no proof of an empty technique.
int TQMX_D3D12_Shader_Technique::GetPassesCount() {
    const TQMX_D3D12_Shader_ReadGuard read(*this);
    if (!read) return 0;
    const int count = int(FTechnique_Passes_List.size());
    return count;
}

TQMX_Value4 TQMX_D3D12_Shader_Technique::GetSVBaseValue(int Index) {
    const TQMX_D3D12_Shader_ReadGuard read(*this);
    if (!read) return TQMX_Value4();
    const TQMX_Value4 value = FShaderVarBaseValues.GetSVBaseValue(Index);
    return value;
}

// Writes the base values into the caller's table. On false the table has not been touched and
// still holds what the caller put there.
bool TQMX_D3D12_Shader_Technique::GetSVBaseValues(float (&Values)[QMX_ShaderVarCount][4], uint32_t WaitingTime) {
    const TQMX_D3D12_Shader_ReadGuard read(*this, WaitingTime);
    if (!read) return false;
    // AddTo adds to what is in the table, so the table has to start at zero to end up with the
    // plain base values.
    for (auto& v : Values) std::fill(std::begin(v), std::end(v), 0.0f);
    FShaderVarBaseValues.AddTo(Values);
    return true;
}

TQMX_D3D12_Shader_Technique_Settings TQMX_D3D12_Shader_Technique::Technique_Settings() {
    const TQMX_D3D12_Shader_ReadGuard read(*this);
    return FTechnique_Settings;
}

TQMX_D3D12_Shader_TypeSet TQMX_D3D12_Shader_Technique::Technique_Types() {
    const TQMX_D3D12_Shader_ReadGuard read(*this);
    return FTechnique_Types;
}

bool TQMX_D3D12_Shader_Technique::UsesDXR() {
    const TQMX_D3D12_Shader_ReadGuard read(*this);
    return FUsesDXR;
}

TQMX_ShaderVarDescriptionsOfTechnique TQMX_D3D12_Shader_Technique::ShaderVarDescriptions() {
    const TQMX_D3D12_Shader_ReadGuard read(*this);
    return FShaderVarDescriptions;
}

// ShaderTechnique must be declared ahead of ShaderTechnique_I, since the raw pointer has to be
// read before the shared one is moved from.
TQMX_D3D12_Shader_Technique_StringListObject::TQMX_D3D12_Shader_Technique_StringListObject(
    std::shared_ptr<TQMX_D3D12_Shader_Technique> Technique)
    : ShaderTechnique(Technique.get()), ShaderTechnique_I(std::move(Technique)) {}

TQMX_D3D12_Shader_Technique_StringListObject::~TQMX_D3D12_Shader_Technique_StringListObject() {
    if (ShaderTechnique) {
        ShaderTechnique->SetValidAndEnlisted(false);
        // The device objects go before Clear, because releasing them walks the pass list and the
        // render-state list that Clear empties. In the other order the shared function records
        // would keep their compiled code.
        ShaderTechnique->ReleaseDeviceObjects();
        ShaderTechnique->Clear();
    }
    ShaderTechnique = nullptr;
    ShaderTechnique_I.reset();
}

// ---------------------------------------------------------------------------
// Render states of the technique's users

namespace {

// Bob Jenkins' lookup3 hash, little-endian variant (hashlittle), read byte by byte.
uint32_t renderStateRot(uint32_t X, int K) { return (X << K) | (X >> (32 - K)); }

// Works on bytes put together by hand, so neither the alignment of K nor the byte order of the
// machine affects the result.
uint32_t renderStateLookup3(const uint8_t* K, size_t Length, uint32_t InitVal) {
    uint32_t a, b, c;
    // The length goes into the start value, which tells inputs apart that differ only in trailing
    // zero bytes. Empty input with InitVal 0 skips all mixing and returns 0xdeadbeef.
    a = b = c = 0xdeadbeefu + uint32_t(Length) + InitVal;
    auto word = [](const uint8_t* P) {
        return uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24);
    };
    // The comparison is strict, so the last 1 to 12 bytes are left for the final mixing. With 24
    // bytes the loop runs once and 12 remain; with 25 it runs twice and 1 remains. A length of
    // zero after the loop is thus possible for empty input alone.
    while (Length > 12) {
        a += word(K);
        b += word(K + 4);
        c += word(K + 8);
        // The steps rely on unsigned wrap-around and feed into one another. Another order or
        // another rotation gives other hashes.
        a -= c;
        a ^= renderStateRot(c, 4);
        c += b;
        b -= a;
        b ^= renderStateRot(a, 6);
        a += c;
        c -= b;
        c ^= renderStateRot(b, 8);
        b += a;
        a -= c;
        a ^= renderStateRot(c, 16);
        c += b;
        b -= a;
        b ^= renderStateRot(a, 19);
        a += c;
        c -= b;
        c ^= renderStateRot(b, 4);
        b += a;
        Length -= 12;
        K += 12;
    }
    if (Length == 0) return c;
    // Missing bytes count as zero, and the copy keeps the three word reads from running past the
    // end of the input.
    uint8_t tail[12] = {};
    for (size_t i = 0; i < Length; ++i) tail[i] = K[i];
    a += word(tail);
    b += word(tail + 4);
    c += word(tail + 8);
    // The final mixing spreads the last words over all bits of c, the only one of the three values
    // that is returned.
    c ^= b;
    c -= renderStateRot(b, 14);
    a ^= c;
    a -= renderStateRot(c, 11);
    b ^= a;
    b -= renderStateRot(a, 25);
    c ^= b;
    c -= renderStateRot(b, 16);
    a ^= c;
    a -= renderStateRot(c, 4);
    b ^= a;
    b -= renderStateRot(a, 14);
    c ^= b;
    c -= renderStateRot(b, 24);
    return c;
}

// Blending of target C off: ONE/ZERO (ONE for the motion-vectors target), MAX, full write mask.
void renderStateBlendOff(zelgpu::TGpuRenderTargetBlendDesc& B, bool MotionVectorsTarget) {
    B.BlendEnable = false;
    B.SrcBlend = zelgpu::TGpuBlend::One;
    B.DestBlend = MotionVectorsTarget ? zelgpu::TGpuBlend::One : zelgpu::TGpuBlend::Zero;
    B.BlendOp = zelgpu::TGpuBlendOp::Max;
    B.SrcBlendAlpha = zelgpu::TGpuBlend::One;
    B.DestBlendAlpha = zelgpu::TGpuBlend::Zero;
    B.BlendOpAlpha = zelgpu::TGpuBlendOp::Max;
    // One bit for each of the four colour channels: 1 + 2 + 4 + 8.
    B.RenderTargetWriteMask = 15;
}

// Less lets a pixel through when it is strictly nearer than the stored depth; equal depth is
// rejected.
void renderStateDepthOnLess(zelgpu::TGpuGraphicsPipelineStateDesc& G) {
    G.DepthEnable = true;
    G.DepthWrite = true;
    G.DepthFunc = zelgpu::TGpuComparisonFunc::Less;
}

// Whether the shader's descriptors and root constants fit the root
// signature: every binding it uses in set 0 declared, its push constants no
// larger than the root constants. Message says what does not fit.
bool renderStateBindingsFit(const zelgpu::TGpuShaderBytecode& Code, const zelgpu::TGpuRootSignature& Root,
                            QString& Message) {
    // A stage without code has nothing to check, for instance the pixel stage of a pass that has
    // only a vertex shader. SPIR-V consists of 4-byte words, so anything shorter holds no code.
    if (!Code.pShaderBytecode || Code.BytecodeLength < 4) return true;
    spvc_context context = nullptr;
    // When the reflection library gives no context the check is skipped, and creating the pipeline
    // decides.
    if (spvc_context_create(&context) != SPVC_SUCCESS) return true;
    // The context owns the parsed code, the compiler and the resource lists, so this one call
    // frees them on each way out.
    auto destroy = qScopeGuard([context] { spvc_context_destroy(context); });
    spvc_parsed_ir ir = nullptr;
    spvc_compiler compiler = nullptr;
    spvc_set active = nullptr;
    spvc_resources resources = nullptr;
    // The length is passed in words, not bytes. Limiting the resources to active variables means
    // that one which is declared but not used by the shader needn't be in the root signature.
    if (spvc_context_parse_spirv(context, static_cast<const SpvId*>(Code.pShaderBytecode), Code.BytecodeLength / 4,
                                 &ir) != SPVC_SUCCESS ||
        spvc_context_create_compiler(context, SPVC_BACKEND_NONE, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) !=
            SPVC_SUCCESS ||
        spvc_compiler_get_active_interface_variables(compiler, &active) != SPVC_SUCCESS ||
        spvc_compiler_create_shader_resources_for_active_variables(compiler, &resources, active) != SPVC_SUCCESS) {
        // The error text belongs to the context and is copied into Message before the guard
        // destroys it.
        Message = QStringLiteral("the shader code cannot be reflected: ") +
                  QString::fromUtf8(spvc_context_get_last_error_string(context));
        return false;
    }
    // These are the resource kinds bound by set and binding number. Push constants have neither
    // and are measured separately below.
    const spvc_resource_type descriptorTypes[] = {
        SPVC_RESOURCE_TYPE_UNIFORM_BUFFER,        SPVC_RESOURCE_TYPE_STORAGE_BUFFER,
        SPVC_RESOURCE_TYPE_STORAGE_IMAGE,         SPVC_RESOURCE_TYPE_SAMPLED_IMAGE,
        SPVC_RESOURCE_TYPE_SEPARATE_IMAGE,        SPVC_RESOURCE_TYPE_SEPARATE_SAMPLERS,
        SPVC_RESOURCE_TYPE_ACCELERATION_STRUCTURE};
    for (spvc_resource_type type : descriptorTypes) {
        const spvc_reflected_resource* list = nullptr;
        size_t count = 0;
        if (spvc_resources_get_resource_list_for_type(resources, type, &list, &count) != SPVC_SUCCESS) continue;
        for (size_t i = 0; i < count; ++i) {
            const unsigned set = spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationDescriptorSet);
            const unsigned binding = spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationBinding);
            // The first resource that isn't declared ends the check, so Message names one misfit
            // even if there are more. A texture at binding 3 fails, for example, when the root
            // signature declares set 0 with bindings 0 to 2.
            if (!Root.DeclaresBinding(set, binding)) {
                Message = QStringLiteral("the shader's resource \"") + QString::fromUtf8(list[i].name) +
                          QStringLiteral("\" (set %1, binding %2) is not in the root signature").arg(set).arg(binding);
                return false;
            }
        }
    }
    const spvc_reflected_resource* pushes = nullptr;
    size_t pushCount = 0;
    // If this call fails, pushCount stays 0 and the loop is skipped.
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_PUSH_CONSTANT, &pushes, &pushCount);
    for (size_t i = 0; i < pushCount; ++i) {
        // The size comes from the declared struct. A four-component float vector followed by one
        // float takes 20 bytes and doesn't fit 16 bytes of root constants, while a struct of
        // exactly 16 bytes does.
        size_t size = 0;
        const spvc_type type = spvc_compiler_get_type_handle(compiler, pushes[i].base_type_id);
        if (spvc_compiler_get_declared_struct_size(compiler, type, &size) == SPVC_SUCCESS &&
            size > Root.PushConstantBytes()) {
            Message = QStringLiteral("the shader's root constants (%1 bytes) exceed the root signature's (%2 bytes)")
                          .arg(size)
                          .arg(Root.PushConstantBytes());
            return false;
        }
    }
    return true;
}

}  // namespace

// Gives code outside this unit the same hash as the render-state keys.
uint32_t QMX_RenderStateLookup3(const QByteArray& Bytes, uint32_t InitVal) {
    return renderStateLookup3(reinterpret_cast<const uint8_t*>(Bytes.constData()), size_t(Bytes.size()), InitVal);
}

// The key is the hash as eight upper-case hex digits with leading zeros: 0x1a2b becomes
// "00001A2B". The caller clears the shader code from the description first, so the key depends on
// what the user asks for and not on where compiled code lies in memory.
QString TQMX_D3D12_Shader_Technique::RenderStateKey(const TQMX_D3D12_Shader_StateDesc& StateDesc) {
    return QStringLiteral("%1")
        .arg(QMX_RenderStateLookup3(StateDesc.KeyBytes(false), 0), 8, 16, QLatin1Char('0'))
        .toUpper();
}

// Finds the array of render states, one per pass, that fits the user object's active description,
// and describes the missing ones. Nothing is created here: new states are left to the next Init
// and Pending is set. The array belongs to the technique, so the caller must not free it. Null
// means that no array can be given, for example without a compiled technique, a base record or a
// root signature.
TQMX_Renderer_D3D12_RenderState_Array* TQMX_D3D12_Shader_Technique::GetRenderState_Array(
    TQMX_D3D12_ShaderTechnique_UserObject_Impl* UserObject, bool& Pending, bool DontBuild, uint32_t WaitingTime,
    bool ReuseIfCurrent, bool WarnMissingRootSignature) {
    Pending = false;
    if (!UserObject) return nullptr;
    const QString p = QStringLiteral("TQMX_D3D12_Shader_Technique(") + FTechnique_DebugName +
                      QStringLiteral(").GetRenderState_Array");
    const TQMX_D3D12_Shader_ReadGuard read(*this, WaitingTime);
    if (!read) return nullptr;
    TQMX_D3D12_Shader_Manager* manager = FAssigned_Shader_File ? FAssigned_Shader_File->Manager() : nullptr;
    const HRESULT compiled = FTechnique_CompilationResult;
    // An uncompiled technique is put in the manager's queue once, however often users ask. Pending
    // stays false, since it speaks of render states and not of the compile.
    if (compiled == E_PENDING) {
        if (manager && !IsAddedToItemsToProcess()) manager->ItemsToProcess_Add(shared_from_this());
        return nullptr;
    }
    // A failed technique isn't queued from here, so users who ask for it again and again don't
    // start a compile each time.
    if (Failed(compiled)) return nullptr;

    // The short way for a user whose technique hasn't changed: it skips copying and hashing the
    // description. It holds only while the tags agree and each state in the user's list is usable;
    // an empty list counts as not usable.
    if (ReuseIfCurrent) {
        const TQMX_Renderer_D3D12_RenderState_Array* current = UserObject->FRenderStatesArrayPtr_InTechnique;
        if (current && UserObject->FRenderStates_mTechniqueChangedTag == FChangedTAG.load()) {
            bool allValid = !UserObject->FRenderStates.Items.empty();
            for (const auto& state : UserObject->FRenderStates.Items)
                if (!state || state->IsNil() || !state->IsValid()) allValid = false;
            if (allValid)
                for (auto& [key, array] : FRenderStatesList)
                    if (array.get() == current) return array.get();
        }
    } else {
        UserObject->FRenderStatesArrayPtr_InTechnique = nullptr;
    }

    const TQMX_D3D12_ShaderTechnique_UserObject_BaseData* active = UserObject->FpActiveBaseData;
    if (!active) {
        RendererHintText(p + QStringLiteral(" error: (ShaderTechnique_UserObject.FpActiveBaseData = nil)"));
        return nullptr;
    }
    const TQMX_D3D12_Shader_StateDesc& sd = active->StateDesc;
    if (sd.Desc_Type & ShaderTypeSet(st_Graphics)) {
        // A missing renderer object may simply not be assigned yet, so the caller chooses whether
        // that is worth a warning. An object that exists but has no root signature in it is
        // reported in any case.
        if (!sd.Graphics_pRootSignature) {
            if (WarnMissingRootSignature)
                RendererHintText(
                    p + QStringLiteral(
                            " warning: (ShaderTechnique_UserObject.FpActiveBaseData.Graphics.rootignaturePTR = nil)"));
            return nullptr;
        }
        if (!sd.Graphics_pRootSignature->RootSignature) {
            RendererHintText(p + QStringLiteral(" error: (ShaderTechnique_UserObject.FpActiveBaseData.Graphics."
                                                "rootignaturePTR.rootignature = nil)"));
            return nullptr;
        }
    }
    // Tested separately from graphics, since a description can have both type bits; it then needs
    // both root signatures.
    if (sd.Desc_Type & ShaderTypeSet(st_Compute)) {
        if (!sd.Compute_pRootSignature) {
            if (WarnMissingRootSignature)
                RendererHintText(
                    p + QStringLiteral(
                            " warning: (ShaderTechnique_UserObject.FpActiveBaseData.Compute.rootignaturePTR = nil)"));
            return nullptr;
        }
        if (!sd.Compute_pRootSignature->RootSignature) {
            RendererHintText(p + QStringLiteral(" error: (ShaderTechnique_UserObject.FpActiveBaseData.Compute."
                                                "rootignaturePTR.rootignature = nil)"));
            return nullptr;
        }
    }

    // The rest works on a copy, so neither clearing the shader code nor filling in the root
    // signatures reaches the user's record.
    TQMX_D3D12_ShaderTechnique_UserObject_BaseData work = *active;
    work.StateDesc.Graphics.VS = {};
    work.StateDesc.Graphics.PS = {};
    work.StateDesc.Compute.CS = {};
    // Filled in before the key is formed, so the hashed description carries its root signature
    // even when the user gave it only through the renderer's object.
    if (!work.StateDesc.Graphics.pRootSignature && work.StateDesc.Graphics_pRootSignature)
        work.StateDesc.Graphics.pRootSignature = work.StateDesc.Graphics_pRootSignature->RootSignature.get();
    if (!work.StateDesc.Compute.pRootSignature && work.StateDesc.Compute_pRootSignature)
        work.StateDesc.Compute.pRootSignature = work.StateDesc.Compute_pRootSignature->RootSignature.get();
    const QString key = RenderStateKey(work.StateDesc);
    auto found = FRenderStatesList.find(key);
    TQMX_Renderer_D3D12_RenderState_Array* array = found != FRenderStatesList.end() ? found->second.get() : nullptr;
    if (array && array->IsNotNil() && !array->IsPending()) return array;
    // States whose build failed fail again with the same code and
    // description: they are built anew only after the technique recompiles.
    auto buildFailed = [](const TQMX_Renderer_D3D12_RenderState_Array* A) {
        // An array counts as failed when it has states and none of them is missing, pending or
        // ready. An empty array has not been tried yet, and a single ready state is enough for the
        // answer false.
        if (!A || A->Items.empty()) return false;
        for (const auto& state : A->Items)
            if (!state || state->IsPending() || state->IsReady()) return false;
        return true;
    };
    if (buildFailed(array)) return array;
    // The caller learns that states are outstanding, but no entry is made and nothing is queued.
    // The array can be null here.
    if (DontBuild) {
        Pending = true;
        return array;
    }

    const TQMX_D3D12_Shader_WriteGuard write(*this, WaitingTime);
    if (!write) return array;
    // The lookup is made again under the write lock, and from here on this result counts.
    found = FRenderStatesList.find(key);
    if (found == FRenderStatesList.end())
        found = FRenderStatesList.emplace(key, std::make_unique<TQMX_Renderer_D3D12_RenderState_Array>()).first;
    array = found->second.get();
    const int passes = int(FTechnique_Passes_List.size());
    // createRenderStates matches state and pass by their number, so the array must have exactly
    // one entry per pass.
    if (int(array->Items.size()) != passes)
        array->Prepare(passes, FTechnique_DebugName + QStringLiteral(".RS[") + key + u']');
    int counted = 0;
    for (int k = 0; k < passes; ++k) {
        // A reference, so a state created here goes directly into the array.
        IQMX_Renderer_D3D12_RenderState& state = array->Items[size_t(k)];
        if (!state)
            state = std::make_shared<TQMX_Renderer_D3D12_RenderState>(FTechnique_DebugName + QStringLiteral(".RS[") +
                                                                      QString::number(k) + u']');
        else
            state->FIsValid = state->IsNotNil();
        // States that are already built are kept, and only the others are described and counted.
        if (state->IsValid() && state->IsNotNil()) {
            RendererHintText(p + QStringLiteral(" Info: DestRenderState[") + QString::number(k) +
                             QStringLiteral(" / ") + QString::number(passes) + QStringLiteral("] already compiled"));
            continue;
        }
        ++counted;
        state->Reset(false);
        describeRenderState(*state, k, work);
    }
    // Pending is set when at least one state was described. The technique is queued, and its Init
    // creates the pipelines from these descriptions.
    if (counted > 0) {
        Pending = true;
        if (manager && !IsAddedToItemsToProcess()) manager->ItemsToProcess_Add(shared_from_this());
    }
    return array;
}

// Merges the user's description with the settings of the technique and the pass into the
// description of one state. The caller holds the write lock and has reset the state. The shader
// code is not set here; createRenderStates adds it once the passes are compiled.
void TQMX_D3D12_Shader_Technique::describeRenderState(TQMX_Renderer_D3D12_RenderState& State, int PassNr,
                                                      const TQMX_D3D12_ShaderTechnique_UserObject_BaseData& Work) {
    using namespace zelgpu;
    const TQMX_D3D12_Shader_StateDesc& user = Work.StateDesc;
    // The whole user description is copied first and then overwritten piece by piece. Values are
    // read from user, which refers to Work, so changes to sd can't influence later choices.
    State.StateDesc = user;
    TQMX_D3D12_Shader_StateDesc& sd = State.StateDesc;
    const auto& items = FTechnique_Passes_DataArray.Items;
    // A number without a pass gives spt_NULL, and thus a description without a type, which
    // createRenderStates refuses.
    const TQMX_D3D12_ShaderPass_Type type =
        size_t(PassNr) < items.size() ? items[size_t(PassNr)].ShaderPassType : spt_NULL;
    TQMX_D3D12_Shader_Technique_Pass_Settings pass;
    if (size_t(PassNr) < FTechnique_Settings.ShaderPassSettings.size())
        pass = FTechnique_Settings.ShaderPassSettings[size_t(PassNr)];
    TQMX_D3D12_Shader_Manager* manager = FAssigned_Shader_File ? FAssigned_Shader_File->Manager() : nullptr;
    const TGpuSampleDesc noMSAA = manager ? manager->SampleDesc_NoMSAA() : TGpuSampleDesc();
    // The render targets bound for this pass, or null if the user has recorded none. Where they
    // are known they take precedence over formats from settings.
    const TQMX_D3D_ShaderPass_RTs_DB* table = size_t(PassNr) < Work.Passes_RTs_DB_Array.Passes.size()
                                                  ? &Work.Passes_RTs_DB_Array.Passes[size_t(PassNr)]
                                                  : nullptr;
    switch (type) {
        case spt_Graphics: {
            sd.Desc_Type = ShaderTypeSet(st_Graphics);
            State.pRendererRootSignature = user.Graphics_pRootSignature;
            TGpuGraphicsPipelineStateDesc g;
            // The starting point depends on the pass: the manager's template for motion vectors,
            // the user's own description for 3D, and the manager's quad template for the rest.
            // Without a manager the user's description serves for all three. The cull mode of a 3D
            // pass comes from the pass if set there, otherwise from the technique, otherwise from
            // the user.
            if (pass.IsMotionVectorsPass && manager) {
                g = manager->GetPipelineStateDesc_MotionVectors();
            } else if (pass.Render3D || !manager) {
                g = user.Graphics;
                if (pass.CullMode.IsSet)
                    g.CullMode = TGpuCullMode(pass.CullMode.Mode);
                else if (FTechnique_Settings.CullMode.IsSet)
                    g.CullMode = TGpuCullMode(FTechnique_Settings.CullMode.Mode);
            } else {
                g = manager->GetPipelineStateDesc_2D_Quad();
            }
            // The manager's templates know nothing of this user, so the root signature and formats
            // are put in from the user's description whichever start was chosen.
            g.pRootSignature =
                user.Graphics_pRootSignature ? user.Graphics_pRootSignature->RootSignature.get() : nullptr;
            for (int c = 0; c < 8; ++c) g.RTVFormats[c] = user.Graphics.RTVFormats[c];
            g.DSVFormat = user.Graphics.DSVFormat;
            const bool last = PassNr == int(items.size()) - 1;
            if (pass.IsMotionVectorsPass) {
                // Only a starting value for slot 0: the loop over the render targets below can
                // replace it, above all when the bound targets are known.
                g.RTVFormats[0] = TGpuFormat(16);
                g.DSVFormat = manager ? TGpuFormat(manager->DepthBufferFormat()) : TGpuFormat(40);
                g.SampleDesc = noMSAA;
                renderStateDepthOnLess(g);
            } else if (last || pass.RenderToFinalTarget) {
                g.RTVFormats[0] = user.Graphics.RTVFormats[0];
                g.DSVFormat = user.Graphics.DSVFormat;
                g.SampleDesc = user.Graphics.SampleDesc;
                // The final target the pass is bound to decides its samples
                // (the user's description may carry a multisampled first pass's).
                const TQMX_Renderer_Surface* finalTarget = table ? table->RendertargetSurface[0] : nullptr;
                if (finalTarget && finalTarget->IsNotNil(true, false))
                    g.SampleDesc = finalTarget->Surface12->GPUResource->GetDesc().SampleDesc;
            } else {
                // An intermediate target takes the technique's format first, then the user's
                // format for 2D passes. With neither, slot 0 keeps the format copied from the user
                // above.
                if (FTechnique_Settings.SRTs_Format != 0)
                    g.RTVFormats[0] = TGpuFormat(FTechnique_Settings.SRTs_Format);
                else if (user.Quad2DPass_RTVFormat != 0)
                    g.RTVFormats[0] = TGpuFormat(user.Quad2DPass_RTVFormat);
                g.DSVFormat = table ? TGpuFormat(table->Formats.DepthbufferFormat) : GPU_FORMAT_UNKNOWN;
                // The sample count has to match the target that is really bound, so the texture is
                // asked first and then the surface. Without either, a 3D pass follows the user's
                // description and a 2D pass is drawn without multisampling; both cases also
                // replace the depth format chosen above.
                const TQMX_Renderer_Texture* texture = table ? table->RendertargetTexture[0] : nullptr;
                const TQMX_Renderer_Surface* surface = table ? table->RendertargetSurface[0] : nullptr;
                if (texture && texture->Texture12 && texture->Texture12->GPUResource) {
                    g.SampleDesc = texture->Texture12->GPUResource->GetDesc().SampleDesc;
                } else if (surface && surface->IsNotNil(true, false)) {
                    g.SampleDesc = surface->Surface12->GPUResource->GetDesc().SampleDesc;
                } else if (pass.Render3D) {
                    g.DSVFormat = user.Graphics.DSVFormat;
                    g.SampleDesc = user.Graphics.SampleDesc;
                } else {
                    g.DSVFormat = TGpuFormat(user.Quad2DPass_DSVFormat);
                    g.SampleDesc = noMSAA;
                }
            }
            // The description has eight target slots, so a larger number from the user is cut to 8
            // before it is used as an index limit.
            const uint32_t count = std::min<uint32_t>(user.Graphics.NumRenderTargets, 8);
            g.NumRenderTargets = count;
            for (uint32_t c = 0; c < count; ++c) {
                // What the pass writes to this slot decides, not the kind of pass: an ordinary
                // pass can write motion vectors next to its colour. Blending is turned off for
                // that slot alone, since blended vectors would be meaningless.
                if (pass.RT[c] == SRT_SlotIndex_MotionVectors) {
                    g.RTVFormats[c] = TGpuFormat(user.MV_RTVFormat);
                    renderStateBlendOff(g.BlendState[c], true);
                } else {
                    if (g.RTVFormats[c] == GPU_FORMAT_UNKNOWN)
                        g.RTVFormats[c] = TGpuFormat(FTechnique_Settings.SRTs_Format);
                    if (pass.IsMotionVectorsPass) {
                        renderStateBlendOff(g.BlendState[c], false);
                        renderStateDepthOnLess(g);
                    }
                }
                // The bound targets have the last word on formats. With count = 3 and NumRTs = 2,
                // slots 0 and 1 take the table's formats and slot 2 becomes unknown, whatever was
                // chosen for it before.
                if (table)
                    g.RTVFormats[c] = int32_t(c) < table->NumRTs ? TGpuFormat(table->Formats.RendertargetFormat[c])
                                                                 : GPU_FORMAT_UNKNOWN;
            }
            // Slots past the count may still hold formats copied from the user, so they are
            // cleared to match the number of targets.
            for (uint32_t c = count; c < 8; ++c) g.RTVFormats[c] = GPU_FORMAT_UNKNOWN;
            sd.Graphics = g;
            break;
        }
        case spt_Compute:
            sd.Desc_Type = ShaderTypeSet(st_Compute);
            State.pRendererRootSignature = user.Compute_pRootSignature;
            sd.Compute = user.Compute;
            sd.Compute.pRootSignature =
                user.Compute_pRootSignature ? user.Compute_pRootSignature->RootSignature.get() : nullptr;
            break;
        case spt_DXR:
            // The type is enough here, because the ray-tracing state is made from the pass's
            // functions and limits and not from a pipeline description.
            sd.Desc_Type = ShaderTypeSet(st_DXR);
            break;
        default:
            sd.Desc_Type = 0;
            break;
    }
    if (!State.pRendererRootSignature) {
        if (user.Compute_pRootSignature && (sd.Desc_Type & ShaderTypeSet(st_Compute)))
            State.pRendererRootSignature = user.Compute_pRootSignature;
        else if (user.Graphics_pRootSignature && (sd.Desc_Type & ShaderTypeSet(st_Graphics)))
            State.pRendererRootSignature = user.Graphics_pRootSignature;
    }
}

// Creates the object for each described state that has none yet. Init calls it under the write
// lock after a successful compile. A state that can't be built usually records its reason in
// Result_CreateRenderState and the loop goes on, so S_OK doesn't mean that all states were built.
HRESULT TQMX_D3D12_Shader_Technique::createRenderStates(const std::shared_ptr<zelgpu::TGpuDevice>& Device) {
    using namespace zelgpu;
    const QString fileName = FAssigned_Shader_File ? FAssigned_Shader_File->FileName() : QString();
    int i = -1;
    for (auto& [key, array] : FRenderStatesList) {
        // Counted for the log alone; null arrays are counted as well, so the number is the
        // position in the list.
        ++i;
        if (!array) continue;
        for (int j = 0; j < int(array->Items.size()); ++j) {
            // State j belongs to pass j, as laid out by GetRenderState_Array.
            const auto pass = j < int(FTechnique_Passes_List.size()) ? FTechnique_Passes_List[size_t(j)] : nullptr;
            const QString passName = pass ? pass->PassName() : QString();
            IQMX_Renderer_D3D12_RenderState& state = array->Items[size_t(j)];
            const QString typeName =
                state ? ShaderTypeName(state->StateDesc.Desc_Type == ShaderTypeSet(st_Compute)    ? st_Compute
                                       : state->StateDesc.Desc_Type == ShaderTypeSet(st_DXR)      ? st_DXR
                                       : state->StateDesc.Desc_Type == ShaderTypeSet(st_Graphics) ? st_Graphics
                                                                                                  : st_NULL)
                      : QString();
            const QString t = QStringLiteral("Shader_Technique.Init(") + fileName + QStringLiteral(").Technique(") +
                              FTechnique_Name + QStringLiteral(")...CreateRenderState(") + passName +
                              QStringLiteral("[State:") + QString::number(i) + QStringLiteral(", Pass:") +
                              QString::number(j) + QStringLiteral(", Type: ") + typeName + QStringLiteral("])");
            if (!state) {
                RendererHintText(t + QStringLiteral(" FAILED: RenderState=NIL"));
                continue;
            }
            // Built by an earlier run. This makes repeated Inits cheap and leaves pipelines in use
            // alone.
            if (state->PipelineState) continue;
            if (!pass) continue;
            TQMX_D3D12_Shader_StateDesc& sd = state->StateDesc;
            const auto& functions = pass->PassData().ShaderPassFunctions;
            // With the kind added at the end, a name reads for example
            // "PipelineState.Shader[waves.fx].Technique[Main].Pass[0].Graphics".
            const QString pipelineName = QStringLiteral("PipelineState.Shader[") + fileName +
                                         QStringLiteral("].Technique[") + FTechnique_Name + QStringLiteral("].Pass[") +
                                         QString::number(j) + u']';
            // Creates the pass's pipeline through Create and records the
            // result: the pipeline's name ends in Kind, Separator stands
            // before the result in the log.
            const auto createPipeline = [&](const auto& Create, const QString& Kind, const QString& Separator) {
                HRESULT hr = E_FAIL;
                std::string refusal;
                // An exception from the GPU layer counts as a failure of this state, so it can't
                // leave Init halfway through the list.
                try {
                    hr = Create(refusal);
                } catch (...) {
                    hr = E_FAIL;
                }
                state->Result_CreateRenderState = hr;
                // Success without an object is treated as a failure too. The layer's own text is
                // preferred in the log, as it says more than the result code.
                if (Failed(hr) || !state->PipelineState) {
                    state->PipelineState.reset();
                    RendererHintText(t + QStringLiteral(" FAILED: ") +
                                         (refusal.empty() ? DXResultToString(hr) : QString::fromStdString(refusal)),
                                     true);
                } else {
                    state->PipelineState->SetName((pipelineName + Kind).toStdString());
                    state->FIsValid = true;
                    RendererHintText(t + Separator + DXResultToString(hr));
                }
            };
            if (sd.Desc_Type == ShaderTypeSet(st_Graphics)) {
                TGpuGraphicsPipelineStateDesc& g = sd.Graphics;
                if (!g.pRootSignature && state->pRendererRootSignature)
                    g.pRootSignature = state->pRendererRootSignature->RootSignature.get();
                if (!g.pRootSignature) {
                    // Without a root signature the whole technique is marked as failed and the
                    // walk ends, so later arrays are not built in this run.
                    FTechnique_CompilationResult = E_NOINTERFACE;
                    RendererHintText(t + QStringLiteral(" FAILED: RootSignature=NIL"));
                    return E_NOINTERFACE;
                }
                bool placed = true;
                for (size_t f = 0; f < functions.size(); ++f) {
                    const TQMX_D3D12_ShaderData* data = pass->GetPassShaderData(int(f));
                    // An sft_NULL function has no record and is passed over here. It must not
                    // reach the switch, whose default case fails the technique.
                    if (!data) continue;
                    // Only a pointer and a length into the function record, so the record must
                    // keep its code until the pipeline has been created.
                    const TGpuShaderBytecode code{data->ShaderCompilationBytecode.pShaderBytecode,
                                                  data->ShaderCompilationBytecode.BytecodeLength};
                    TGpuShaderBytecode* slot = nullptr;
                    switch (functions[f].ShaderFunctionType) {
                        case sft_VertexShader:
                            slot = &g.VS;
                            break;
                        case sft_PixelShader:
                            slot = &g.PS;
                            break;
                        case sft_DomainShader:
                        case sft_HullShader:
                        case sft_GeometryShader:
                            // The GPU layer draws with vertex and pixel stages only.
                            RendererHintText(t + QStringLiteral(" FAILED: ") +
                                             ShaderFunctionTypeName(functions[f].ShaderFunctionType) +
                                             QStringLiteral(" is not available on this device"));
                            // The loop goes on, so each stage that isn't available gets its own
                            // line in the log before the state is given up below.
                            placed = false;
                            break;
                        default:
                            FTechnique_CompilationResult = E_UNEXPECTED;
                            RendererHintText(
                                t + QStringLiteral(" error: Wrong Shaderfunction type in Graphics-Renderstate (") +
                                ShaderFunctionTypeName(functions[f].ShaderFunctionType) + u')');
                            return E_UNEXPECTED;
                    }
                    if (!slot) continue;
                    // If a pass names two functions for the same stage, the later one is used and
                    // the clash is logged.
                    if (slot->pShaderBytecode && slot->pShaderBytecode != code.pShaderBytecode)
                        RendererHintText(t + QStringLiteral(".AssignShaderByteCode(") +
                                         functions[f].ShaderFunctionName +
                                         QStringLiteral(") error: Destination already set to different location"));
                    *slot = code;
                }
                if (!placed) {
                    state->Result_CreateRenderState = E_NOTIMPL;
                    continue;
                }
                QString misfit;
                // The vertex stage is checked first and a misfit there skips the pixel stage, so
                // the message belongs to the first stage that doesn't fit.
                if (!renderStateBindingsFit(g.VS, *g.pRootSignature, misfit) ||
                    !renderStateBindingsFit(g.PS, *g.pRootSignature, misfit)) {
                    state->Result_CreateRenderState = E_INVALIDARG;
                    RendererHintText(t + QStringLiteral(" FAILED: ") + misfit, true);
                    continue;
                }
                // Without a depth target the depth test has nothing to test.
                if (g.DSVFormat == GPU_FORMAT_UNKNOWN) g.DepthEnable = false;
                createPipeline(
                    [&](std::string& Refusal) {
                        return Device->CreateGraphicsPipelineState(g, state->PipelineState, &Refusal);
                    },
                    QStringLiteral(".Graphics"), QStringLiteral(": "));
            } else if (sd.Desc_Type == ShaderTypeSet(st_Compute)) {
                TGpuComputePipelineStateDesc& c = sd.Compute;
                if (!c.pRootSignature && state->pRendererRootSignature)
                    c.pRootSignature = state->pRendererRootSignature->RootSignature.get();
                if (!c.pRootSignature) {
                    RendererHintText(t + QStringLiteral(" FAILED: RootSignature=NIL"));
                    return S_OK;
                }
                for (size_t f = 0; f < functions.size(); ++f) {
                    const TQMX_D3D12_ShaderData* data = pass->GetPassShaderData(int(f));
                    if (!data) continue;
                    // A function of another kind is reported and left out, and the pass is still
                    // tried with its compute function.
                    if (functions[f].ShaderFunctionType != sft_ComputeShader) {
                        RendererHintText(t +
                                         QStringLiteral(" error: Wrong Shaderfunction type in Compute-Renderstate (") +
                                         ShaderFunctionTypeName(functions[f].ShaderFunctionType) + u')');
                        continue;
                    }
                    c.CS = {data->ShaderCompilationBytecode.pShaderBytecode,
                            data->ShaderCompilationBytecode.BytecodeLength};
                }
                QString misfit;
                if (!renderStateBindingsFit(c.CS, *c.pRootSignature, misfit)) {
                    state->Result_CreateRenderState = E_INVALIDARG;
                    RendererHintText(t + QStringLiteral(" FAILED: ") + misfit, true);
                    continue;
                }
                createPipeline(
                    [&](std::string& Refusal) {
                        return Device->CreateComputePipelineState(c, state->PipelineState, &Refusal);
                    },
                    QStringLiteral(".Compute"), QStringLiteral(" : "));
            } else if (sd.Desc_Type == ShaderTypeSet(st_DXR)) {
                // A ray-tracing state has no PipelineState, so the test at the top of the loop
                // doesn't recognise it as built and it needs its own.
                if (state->DXRStateObject) continue;
                // On such a device Pass Init has left this pass uncompiled, so there would be no
                // functions to build from. The other passes go on.
                if (!Device->SupportsRaytracing()) {
                    state->Result_CreateRenderState = E_NOTIMPL;
                    RendererHintText(t + QStringLiteral("->DXRState_Generate FAILED: raytracing is not available"));
                    continue;
                }
                TQMX_DXR_StateRequest request;
                request.StateName = QStringLiteral("aDXRState[") + FTechnique_DebugName + u']';
                // Without settings for this pass the request keeps its own default limits.
                if (j < int(FTechnique_Settings.ShaderPassSettings.size())) {
                    const auto& settings = FTechnique_Settings.ShaderPassSettings[size_t(j)];
                    request.MaxPayloadSize = settings.DXR_MaxPayLoadSizeInBytes;
                    request.MaxAttributeSize = settings.DXR_MaxAttributeSizeInBytes;
                    request.MaxRecursionDepth = settings.DXR_MaxRecursionDepth;
                }
                for (size_t f = 0; f < functions.size(); ++f) {
                    if (functions[f].ShaderFunctionType == sft_NULL) continue;
                    const TQMX_D3D12_ShaderData* code = pass->GetPassShaderData(int(f));
                    // Entries without compiled code are left out of the request.
                    if (!code || !code->ShaderCompilationBlob) continue;
                    switch (functions[f].ShaderFunctionType) {
                        case sft_DXR_RayGenShader:
                        case sft_DXR_MissShader:
                        case sft_DXR_HitAnyShader:
                        case sft_DXR_HitClosestShader:
                        case sft_DXR_HitIntersectionShader:
                            // All functions of the pass go into one request, each with its name
                            // and its whole blob, because ray-tracing functions are combined into
                            // a single state object rather than placed in fixed stages.
                            request.Functions.push_back({functions[f].ShaderFunctionType,
                                                         functions[f].ShaderFunctionName, code->ShaderCompilationBlob});
                            break;
                        default:
                            RendererHintText(t +
                                             QStringLiteral(" error: Wrong Shaderfunction type in DXR-Renderstate (") +
                                             ShaderFunctionTypeName(functions[f].ShaderFunctionType) + u')');
                            break;
                    }
                }
                HRESULT hr = E_FAIL;
                try {
                    hr = QMX_DXR_MakeState(request, state->DXRStateObject, state->DXRStateObjectProperties);
                } catch (...) {
                    hr = E_FAIL;
                }
                state->Result_CreateRenderState = hr;
                if (Failed(hr) || !state->DXRStateObject) {
                    // The object and its properties are dropped together, so neither is left
                    // without the other.
                    state->DXRStateObject.reset();
                    state->DXRStateObjectProperties.reset();
                    RendererHintText(t + QStringLiteral("->DXRState_Generate FAILED: ") + DXResultToString(hr), true);
                    break;  // the array's remaining passes
                }
                state->FIsValid = true;
                RendererHintText(t + QStringLiteral("->DXRState_Generate SUCCESS: ") + DXResultToString(hr));
            } else {
                // Reached when describeRenderState found no known pass type and left the type
                // empty.
                state->Result_CreateRenderState = E_UNEXPECTED;
                RendererHintText(t + QStringLiteral(" FAILED: aRenderState.StateDesc.Desc_Type wrong"));
            }
        }
    }
    return S_OK;
}

int TQMX_D3D12_Shader_Technique::RenderStateArraysCount() {
    const TQMX_D3D12_Shader_ReadGuard read(*this);
    if (!read) return 0;
    const int count = int(FRenderStatesList.size());
    return count;
}

// The list holds plain pointers and doesn't keep its users alive, so a user has to be removed
// before it is destroyed. Null and a user already listed are ignored. The list has its own mutex,
// so adding and removing don't wait for a compile that holds the file's lock.
void TQMX_D3D12_Shader_Technique::UserObject_Add(TQMX_D3D12_ShaderTechnique_UserObject_Impl* UserObject) {
    std::lock_guard<std::mutex> guard(FUserObjectsLock);
    if (UserObject && std::find(FUserObjects.begin(), FUserObjects.end(), UserObject) == FUserObjects.end())
        FUserObjects.push_back(UserObject);
}

// Removing a user that isn't listed, or has been dropped by UserObjects_ForceReInit, changes
// nothing.
void TQMX_D3D12_Shader_Technique::UserObject_Remove(TQMX_D3D12_ShaderTechnique_UserObject_Impl* UserObject) {
    std::lock_guard<std::mutex> guard(FUserObjectsLock);
    FUserObjects.erase(std::remove(FUserObjects.begin(), FUserObjects.end(), UserObject), FUserObjects.end());
}

int TQMX_D3D12_Shader_Technique::UserObjectsCount() {
    std::lock_guard<std::mutex> guard(FUserObjectsLock);
    return int(FUserObjects.size());
}

// Takes the users of one root signature off the list, or all of them when aRootSignature is null.
// Nothing is called on the users themselves. The technique's lock is taken before the list's
// mutex, and code that needs both has to keep this order.
void TQMX_D3D12_Shader_Technique::UserObjects_ForceReInit(const void* aRootSignature) {
    const TQMX_D3D12_Shader_ReadGuard read(*this);
    if (!read) return;
    std::lock_guard<std::mutex> guard(FUserObjectsLock);
    // The base records are read without the user objects' locks: their
    // owners change them only while holding the technique's user list.
    auto usesRoot = [aRootSignature](TQMX_D3D12_ShaderTechnique_UserObject_Impl* U) {
        if (!aRootSignature) return true;
        const TQMX_D3D12_Shader_StateDesc& sd = U->FBaseData.StateDesc;
        return sd.Graphics_pRootSignature == aRootSignature || sd.Compute_pRootSignature == aRootSignature;
    };
    FUserObjects.erase(std::remove_if(FUserObjects.begin(), FUserObjects.end(), usesRoot), FUserObjects.end());
}

// Removes the render states that were built with a root signature, together with the users that
// refer to it. Null is ignored here, although it means all users in UserObjects_ForceReInit.
void TQMX_D3D12_Shader_Technique::RootSignature_Remove(const void* aRootSignature) {
    if (!aRootSignature) return;
    const TQMX_D3D12_Shader_WriteGuard write(*this);
    if (!write) return;
    bool first = true;
    // Walks backwards so that erasing is simple: erase returns the entry after the removed one,
    // and the next step back lands on the one before it. With A, B and C, erasing C gives the end
    // and the step back gives B.
    for (auto it = FRenderStatesList.end(); it != FRenderStatesList.begin();) {
        --it;
        TQMX_Renderer_D3D12_RenderState_Array* array = it->second.get();
        const bool built = array && !array->Items.empty() && array->Items[0] &&
                           array->Items[0]->pRendererRootSignature == aRootSignature;
        if (!built) continue;
        // The users are dropped once, ahead of the first array, so they are off the list before
        // any array they may point to goes.
        if (first) {
            UserObjects_ForceReInit(aRootSignature);
            first = false;
        }
        array->Reset();
        array->Release();
        it = FRenderStatesList.erase(it);
    }
    // The tag changes only if an array was removed. Users that still hold the old tag then fail
    // the comparison in GetRenderState_Array and have their states looked up anew.
    if (!first) IncChangedTAG();
}
