/*
 * Loads a shader file, finds the techniques it describes, the HLSL file it includes and the
 * defines, and builds a technique object for each description. Prepare does all of this after
 * emptying the object with Clear, and Reload is Prepare again. Prepare also stamps the files
 * involved, and CheckForFileChanged compares those stamps with the disk and reports a difference
 * without reloading. FItemsCS guards the content: rebuilding takes it for writing, queries for
 * reading. Methods call each other while holding it, so the lock has to let the same thread in
 * again.
 */
#include "renderer_shaders/QMX_D3D12_Shader_File.h"

#include "foundation/Global_Helpers.h"
#include "renderer_shaders/QMX_D3D12_Shader_FileReader.h"
#include "renderer_shaders/QMX_D3D12_Shader_VarDescriptions.h"

#include <QDateTime>
#include <QFileInfo>

#include <memory>

// A missing path or a directory gives the default record, so a file that appears or vanishes shows
// up as a difference just as an edit does.
TQMX_D3D12_Shader_FileInfo TQMX_D3D12_Shader_FileInfo::Of(const QString& FileName) {
    TQMX_D3D12_Shader_FileInfo info;
    const QFileInfo file(FileName);
    if (!file.exists() || !file.isFile()) return info;
    info.Exists = true;
    info.Size = file.size();
    info.ModifiedMS = file.lastModified().toMSecsSinceEpoch();
    return info;
}

TQMX_D3D12_Shader_File::TQMX_D3D12_Shader_File(TQMX_D3D12_Shader_Manager* Manager, const QString& FileName)
    : FAssigned_Shader_Manager(Manager), FShaderFileName(FileName) {}

TQMX_D3D12_Shader_File::~TQMX_D3D12_Shader_File() {
    SetValidAndEnlisted(false);
    Clear();
}

// Empties the parsed content only. The file names, the recorded stamps and the existence flag
// stay, and the changed tag is not raised.
void TQMX_D3D12_Shader_File::Clear() {
    const TQMXWriteAccessGuard write(FItemsCS);
    // The techniques go first: their owner records release them and their
    // passes, which drop their pointers into the function list.
    std::map<QString, std::unique_ptr<TQMX_D3D12_Shader_Technique_StringListObject>> techniques;
    // Swapped into a local first, so the member list is already empty while the owner records are
    // destroyed and code running from there cannot meet a map in the middle of clearing.
    techniques.swap(FShaderFileTechniquesList);
    techniques.clear();
    FShaderFunctionDataList.SFD_Clear();
    FShaderTechniquePresets.Reset();
    FShaderFileContent.clear();
    FShaderFileTechniquesDescription_Array.Items.clear();
    FShaderDefines.Clear();
    FShaderDefines_Errors.clear();
}

// Runs inside Prepare under the write lock, once FShaderFileNameHLSL is set, because the include
// list is gathered from that file. Without an HLSL file its stamp is reset and no includes are
// tracked.
void TQMX_D3D12_Shader_File::recordFileInfos() {
    FShaderFileInfos = TQMX_D3D12_Shader_FileInfo::Of(FShaderFileName);
    FShaderIncludeFilesInfos.clear();
    if (FShaderFileNameHLSL.isEmpty()) {
        FShaderHLSLFileInfos = TQMX_D3D12_Shader_FileInfo();
        return;
    }
    FShaderHLSLFileInfos = TQMX_D3D12_Shader_FileInfo::Of(FShaderFileNameHLSL);
    QStringList includes, missing;
    GetD3D12ShaderIncludeFiles(FShaderFileNameHLSL, includes, &missing);
    // Missing include files are recorded as absent, so their arrival counts
    // as a change and the file is rebuilt then.
    for (const QString& name : includes + missing)
        FShaderIncludeFilesInfos.push_back({name, TQMX_D3D12_Shader_FileInfo::Of(name)});
    if (!FShaderHLSLFileInfos.Exists)
        RendererHintText(QStringLiteral("TQMX_D3D12_Shader_File.Prepare(") + FShaderFileName +
                         QStringLiteral(") HLSL file not found: ") + FShaderFileNameHLSL);
    for (const QString& name : missing)
        RendererHintText(QStringLiteral("TQMX_D3D12_Shader_File.Prepare(") + FShaderFileName +
                         QStringLiteral(") include file not found: ") + name);
}

bool TQMX_D3D12_Shader_File::Prepare() {
    const TQMXWriteAccessGuard write(FItemsCS);
    // Clearing comes before opening, so a file that cannot be opened leaves the object empty
    // instead of holding content from the last load.
    Clear();
    std::unique_ptr<QStringList> lines;
    if (!OpenD3D12Shader(FShaderFileName, lines, false, true)) return false;
    FShaderFileContent = *lines;
    QString firstInclude;
    GetD3D12ShaderTechniqueDescriptions(FShaderFileContent, &FShaderFileTechniquesDescription_Array, &firstInclude);
    // Backslashes become slashes so that QFileInfo splits the path alike on each platform.
    firstInclude.replace(u'\\', u'/');
    FShaderFileNameHLSL.clear();
    if (!firstInclude.isEmpty()) {
        const QFileInfo include(firstInclude);
        // A bare name is taken to lie beside the shader file: in shaders/sky.fx, an include of
        // sky.hlsl becomes shaders/sky.hlsl. A name with a directory, such as common/sky.hlsl, is
        // kept as it stands.
        FShaderFileNameHLSL = include.path() == QStringLiteral(".")
                                  ? QFileInfo(FShaderFileName).path() + u'/' + include.fileName()
                                  : firstInclude;
    }
    FShaderFileExists = true;
    recordFileInfos();
    // The defines have to be read before the loop below, as the presets resolve variable names
    // through them.
    GetD3D12ShaderDefines(FShaderFileName, FShaderDefines, FShaderDefines_Errors);

    // Techniques hold their file; a file that no std::shared_ptr holds has none.
    const auto self = std::static_pointer_cast<TQMX_D3D12_Shader_File>(weak_from_this().lock());
    if (!self)
        RendererHintText(QStringLiteral("TQMX_D3D12_Shader_File.Prepare(") + FShaderFileName +
                         QStringLiteral(") error: the file object is not shared, no techniques are made"));
    // Enters FItemsCS for reading while this thread already holds it for writing.
    const TShaderVarNameResolver resolve = [this](QString& Name, QString& ErrorText) {
        return ResolveShaderVarName(Name, ErrorText);
    };
    for (const TQMX_D3D12_Shader_TechniqueDescription& description : FShaderFileTechniquesDescription_Array.Items) {
        if (!self) break;
        auto technique = std::make_shared<TQMX_D3D12_Shader_Technique>(self, description);
        // A technique whose name is listed already is prepared but not listed again.
        const bool listed = !FShaderFileTechniquesList.count(description.Name);
        if (listed)
            FShaderFileTechniquesList.emplace(
                description.Name, std::make_unique<TQMX_D3D12_Shader_Technique_StringListObject>(technique));
        technique->Prepare();
        // The preset list serves one technique at a time. It is emptied before each read, so after
        // the loop it holds what was read for the last description.
        FShaderTechniquePresets.Reset();
        ReadShaderTechniqueParameterPresets(FShaderFileContent, description.Name, FShaderTechniquePresets, resolve);
        if (!listed) {
            // It lets the file and its passes go again.
            technique->SetValidAndEnlisted(false);
            technique->Clear();
        }
    }
    // Raised only when the new content is complete; a failed open returns earlier and leaves the
    // tag alone.
    IncChangedTAG();
    return true;
}

bool TQMX_D3D12_Shader_File::Reload() {
    const TQMXWriteAccessGuard write(FItemsCS);
    return Prepare();
}

// Returns true when a tracked file differs from its stamp, or when the shader file is back after
// having been missing. Failing to get the lock counts as no change, which leaves the finding to a
// later call.
bool TQMX_D3D12_Shader_File::CheckForFileChanged() {
    TQMXReadAccessGuard read(FItemsCS);
    if (!read) return false;
    bool changed = false;
    if (!GlobalFileExists(FShaderFileName)) {
        // The exchange lets only the first check after the file vanished do the clearing; later
        // ones see false and just return.
        if (FShaderFileExists.exchange(false)) {
            FShaderFileInfos = TQMX_D3D12_Shader_FileInfo();
            FShaderHLSLFileInfos = TQMX_D3D12_Shader_FileInfo();
            Clear();
        }
        return false;
    }
    // The comparison stops at the first change; what it compared is updated.
    std::unique_lock<std::mutex> infoLock(FInfoLock);
    // If the shader file and an include were both edited, the first call updates only the shader
    // file's record and the include is found by the next call, unless Prepare has stamped
    // everything anew in between.
    auto compare = [&changed](TQMX_D3D12_Shader_FileInfo& Recorded, const QString& Name) {
        if (changed) return;
        const TQMX_D3D12_Shader_FileInfo now = TQMX_D3D12_Shader_FileInfo::Of(Name);
        if (!(now == Recorded)) changed = true;
        Recorded = now;
    };
    compare(FShaderFileInfos, FShaderFileName);
    if (!FShaderFileNameHLSL.isEmpty()) compare(FShaderHLSLFileInfos, FShaderFileNameHLSL);
    for (auto& include : FShaderIncludeFilesInfos) compare(include.FileInfos, include.FileName);
    const bool existedBefore = FShaderFileExists.load();
    infoLock.unlock();
    read.Unlock();
    // Unchanged stamps still count as a change if the file was marked missing, because its content
    // was cleared then and has to be loaded again.
    if (!changed && existedBefore) return false;
    FShaderFileExists = true;
    FCheckForFileChanged = true;
    return true;
}

// E_INVALIDARG means an empty name and S_FALSE that the lock was not free within WaitingTime. S_OK
// also covers a technique that is not listed and one still compiling without parser errors, so it
// is no proof of a finished compilation.
HRESULT TQMX_D3D12_Shader_File::CheckForShaderFileHasCompileError(const QString& TechniqueName, uint32_t WaitingTime) {
    if (TechniqueName.isEmpty()) return E_INVALIDARG;
    const TQMXReadAccessGuard read(FItemsCS, WaitingTime);
    if (!read) return S_FALSE;
    HRESULT result = S_OK;
    for (const auto& [name, object] : FShaderFileTechniquesList) {
        // Scans the list because the map is ordered with regard to case and this comparison
        // ignores it.
        if (!object || !object->ShaderTechnique || name.compare(TechniqueName, Qt::CaseInsensitive) != 0) continue;
        TQMX_D3D12_Shader_Technique* technique = object->ShaderTechnique;
        const HRESULT compiled = technique->FTechnique_CompilationResult;
        // A pending compilation is not an error by itself. Parser errors count in any state: with
        // a successful result they give E_UNEXPECTED, with a pending one E_PENDING is returned.
        if ((Failed(compiled) && compiled != E_PENDING) || technique->FTechnique_Settings.Parser_NumErrors > 0)
            result = Failed(compiled) ? compiled : E_UNEXPECTED;
        break;
    }
    return result;
}

IQMX_D3D12_Shader_Technique TQMX_D3D12_Shader_File::GetShaderTechnique(const QString& TechniqueName,
                                                                       uint32_t WaitingTime) {
    const QString prefix = QStringLiteral("TQMX_D3D12_Shader_File.GetShaderTechnique(Filename: ") + FShaderFileName +
                           QStringLiteral(",   Techique: ") + TechniqueName + u')';
    const TQMXReadAccessGuard read(FItemsCS, WaitingTime);
    if (!read) {
        // A waiting time of 0 is a mere try, so a busy lock is then no reason for a message.
        if (WaitingTime != 0)
            RendererHintText(prefix + QStringLiteral(".Enter_Read(") + QString::number(WaitingTime) +
                             QStringLiteral(") FAILED"));
        return nullptr;
    }
    IQMX_D3D12_Shader_Technique technique;
    // The name must match in case here, unlike in CheckForShaderFileHasCompileError.
    const auto it = FShaderFileTechniquesList.find(TechniqueName);
    if (it == FShaderFileTechniquesList.end())
        RendererHintText(prefix + QStringLiteral(" FAILED: Technique not found"));
    else if (!it->second || !it->second->ShaderTechnique_I)
        RendererHintText(prefix + QStringLiteral(" FAILED: Technique list item = nil"));
    else
        technique = it->second->ShaderTechnique_I;
    return technique;
}

int TQMX_D3D12_Shader_File::TechniquesCount() {
    const TQMXReadAccessGuard read(FItemsCS);
    return int(FShaderFileTechniquesList.size());
}

// The file only passes the pointer on to its listed techniques. The list itself does not change,
// so the read lock is enough.
void TQMX_D3D12_Shader_File::RootSignature_Remove(const void* aRootSignature) {
    const TQMXReadAccessGuard read(FItemsCS);
    if (!read) return;
    for (const auto& [name, object] : FShaderFileTechniquesList)
        if (object && object->ShaderTechnique) object->ShaderTechnique->RootSignature_Remove(aRootSignature);
}

// False can also mean that the lock was not obtained; ErrorText is then left as it was.
bool TQMX_D3D12_Shader_File::ResolveShaderVarName(QString& Name, QString& ErrorText) {
    const TQMXReadAccessGuard read(FItemsCS);
    return read && ResolveShaderVarNameWithDefines(FShaderDefines, Name, ErrorText);
}

QString TQMX_D3D12_Shader_File::ShaderFileNameHLSL() {
    const TQMXReadAccessGuard read(FItemsCS);
    return FShaderFileNameHLSL;
}

bool TQMX_D3D12_Shader_File::HasContent() {
    const TQMXReadAccessGuard read(FItemsCS);
    return !FShaderFileContent.isEmpty();
}

// Returns a copy made under the lock, so the caller can go through it while Prepare rebuilds the
// original.
QStringList TQMX_D3D12_Shader_File::ShaderFileContent() {
    const TQMXReadAccessGuard read(FItemsCS);
    return FShaderFileContent;
}

TQMX_D3D12_Shader_TechniqueDescription_Array TQMX_D3D12_Shader_File::ShaderTechniqueDescription_Array() {
    const TQMXReadAccessGuard read(FItemsCS);
    return FShaderFileTechniquesDescription_Array;
}

QString TQMX_D3D12_Shader_File::ShaderDefines_Errors() {
    TQMXReadAccessGuard read(FItemsCS);
    QString text;
    for (const QString& line : FShaderDefines_Errors) text += line + QStringLiteral("\r\n");
    read.Unlock();
    // The heading is added only to existing text, so an empty result means no errors. It touches a
    // local string alone and needs no lock.
    if (!text.isEmpty()) text.prepend(QStringLiteral("Shader defines errors:\r\n"));
    return text;
}

QString TQMX_D3D12_Shader_File::ShaderDefines_String() {
    TQMXReadAccessGuard read(FItemsCS);
    QString text;
    for (const TShaderDefineStringListObject* define : FShaderDefines.Items())
        text += define->DefineName + u' ' + define->DefineContent + QStringLiteral("          (") + define->DefineFile +
                QStringLiteral(", ") + QString::number(define->DefineLineNr) + QStringLiteral(")\r\n");
    read.Unlock();
    if (!text.isEmpty()) text.prepend(QStringLiteral("Shader defines:\r\n"));
    return text;
}

// Covers the technique read last, since Prepare resets the presets before each one.
QString TQMX_D3D12_Shader_File::ShaderTechniquePresets_Errors() {
    TQMXReadAccessGuard read(FItemsCS);
    QString text = FShaderTechniquePresets.ItemsErrors;
    read.Unlock();
    if (!text.isEmpty()) text.prepend(QStringLiteral("Shader technique presets errors:\r\n"));
    return text;
}

TQMX_ShaderTechniqueParameterPresetList TQMX_D3D12_Shader_File::ShaderTechniquePresets() {
    const TQMXReadAccessGuard read(FItemsCS);
    return FShaderTechniquePresets;
}

int TQMX_D3D12_Shader_File::DefinesCount() {
    const TQMXReadAccessGuard read(FItemsCS);
    return FShaderDefines.Count();
}

// Counts up the file's own tag and, if there is a manager, the manager's as well, so a change can
// be noticed at either level. The value returned is the file's.
int TQMX_D3D12_Shader_File::IncChangedTAG() {
    const int value = ++FChangedTAG;
    if (FAssigned_Shader_Manager) FAssigned_Shader_Manager->IncChangedTAG();
    return value;
}
