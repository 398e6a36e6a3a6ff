// The library's shader compiler: one HLSL entry point into SPIR-V with
// glslang's HLSL front end, linked into the library. Registers map to the
// bindings of the GPU layer's root signatures (b: +0, t: +32, u: +64,
// s: +96), exactly as the program's built-in shaders are compiled.
#include "renderer_tools/ZEL_Renderer_Tools_Blob.h"
#include "renderer_tools/ZEL_Renderer_Tools_Exports.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// glslang's process-wide set-up, made on the first compile and kept.
std::once_flag g_dxCompileProcessOnce;
bool g_dxCompileProcessReady = false;

std::string DXCompileUtf8(const char16_t* Text) {
    std::string out;
    if (!Text) return out;
    for (const char16_t* p = Text; *p; ++p) {
        uint32_t c = *p;
        if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(p[1]) - 0xDC00);
            ++p;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The stage a target profile names ("vs_6_0" is a vertex shader); false for
// profiles this compiler has no stage for.
bool DXCompileStage(const std::string& Profile, EShLanguage& Stage) {
    const std::string kind = Profile.substr(0, Profile.find('_'));
    if (kind == "vs")
        Stage = EShLangVertex;
    else if (kind == "ps")
        Stage = EShLangFragment;
    else if (kind == "cs")
        Stage = EShLangCompute;
    else if (kind == "gs")
        Stage = EShLangGeometry;
    else if (kind == "hs")
        Stage = EShLangTessControl;
    else if (kind == "ds")
        Stage = EShLangTessEvaluation;
    else if (kind == "rgen")
        Stage = EShLangRayGen;
    else if (kind == "rmiss")
        Stage = EShLangMiss;
    else if (kind == "rchit")
        Stage = EShLangClosestHit;
    else if (kind == "rahit")
        Stage = EShLangAnyHit;
    else if (kind == "rint")
        Stage = EShLangIntersect;
    else if (kind == "rcall")
        Stage = EShLangCallable;
    else
        return false;
    return true;
}

// Ray-tracing stages: glslang's HLSL front end has none (no acceleration
// structures, TraceRay or ray-tracing entry points), so their functions are
// GLSL ray-tracing stages (GL_EXT_ray_tracing) compiled by its GLSL front
// end for Vulkan 1.2, as version 460.
bool DXCompileIsRaytracingStage(EShLanguage Stage) { return Stage >= EShLangRayGen && Stage <= EShLangCallable; }

// Reads a whole file; the result of a failure as a Windows error.
ZEL_HRESULT DXCompileReadFile(const std::string& Name, std::string& Text) {
    errno = 0;
    std::ifstream in(Name, std::ios::binary);
    if (!in) {
        if (errno == ENOENT || errno == ENOTDIR) return ZEL_HResultFromWin32(ZEL_ERROR_FILE_NOT_FOUND);
        if (errno == EACCES) return ZEL_HResultFromWin32(5);  // access denied
        return ZEL_RT_E_FAIL;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return ZEL_RT_E_FAIL;
    Text = bytes.str();
    return ZEL_RT_S_OK;
}

// How deep includes may nest. A file that includes itself (or files that
// include each other) without a guard would nest for good: such a chain is
// refused once it is this deep, naming the cycle.
constexpr size_t kDXCompileMaxIncludeDepth = 32;

// The compiler's include handler: an included file is looked up beside the
// file that includes it, then as named (absolute, or from the working folder).
class TDXCompileIncluder : public glslang::TShader::Includer {
public:
    explicit TDXCompileIncluder(const std::string& RootName) { FChain.push_back(Normal(RootName)); }

    IncludeResult* includeLocal(const char* HeaderName, const char* IncluderName, size_t Depth) override {
        const std::string header = HeaderName ? HeaderName : "";
        if (header.empty()) return nullptr;
        std::vector<std::string> candidates;
        const std::string includer = IncluderName ? IncluderName : "";
        const size_t slash = includer.find_last_of('/');
        // Each file by one spelling of its path ("a/./b", "a/inc/../b" and
        // "a/b" are one file), so a cycle shows as a repeated name and the
        // names of nested includes do not grow.
        if (header[0] != '/' && slash != std::string::npos)
            candidates.push_back(Normal(includer.substr(0, slash + 1) + header));
        candidates.push_back(Normal(header));
        // The names from the root to the file that includes this one.
        FChain.resize(std::max<size_t>(1, std::min(Depth, FChain.size())));
        for (const std::string& name : candidates) {
            auto text = std::make_unique<std::string>();
            if (DXCompileReadFile(name, *text) != ZEL_RT_S_OK) continue;
            if (Depth > kDXCompileMaxIncludeDepth) return Refused(name);
            FChain.push_back(name);
            std::string* data = text.release();
            return new IncludeResult(name, data->data(), data->size(), data);
        }
        return nullptr;
    }
    IncludeResult* includeSystem(const char* HeaderName, const char* IncluderName, size_t Depth) override {
        return includeLocal(HeaderName, IncluderName, Depth);
    }
    void releaseInclude(IncludeResult* Result) override {
        if (!Result) return;
        delete static_cast<std::string*>(Result->userData);
        delete Result;
    }

private:
    static std::string Normal(const std::string& Name) {
        return Name.empty() ? Name : std::filesystem::path(Name).lexically_normal().string();
    }

    // An include with no header name: the compiler reports its text as the
    // error of the include line.
    IncludeResult* Refused(const std::string& Name) {
        std::string cycle;
        FChain.push_back(Name);
        for (size_t first = 0; first < FChain.size() && cycle.empty(); ++first)
            for (size_t again = first + 1; again < FChain.size(); ++again)
                if (FChain[again] == FChain[first]) {
                    for (size_t i = first; i <= again; ++i) cycle += (i > first ? " -> " : "") + FChain[i];
                    break;
                }
        auto* text = new std::string("includes nested deeper than " + std::to_string(kDXCompileMaxIncludeDepth) +
                                     " levels" + (cycle.empty() ? std::string() : ", an include cycle: " + cycle));
        return new IncludeResult(std::string(), text->data(), text->size(), text);
    }

    std::vector<std::string> FChain;
};

// Warning lines of a log, without those about comments (comment warnings are
// off; every other warning counts as an error).
bool DXCompileHasWarnings(const std::string& Log) {
    std::istringstream lines(Log);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind("WARNING:", 0) == 0 && line.find("comment") == std::string::npos) return true;
    return false;
}

ZEL_HRESULT DXCompileFail(const std::string& Log, ZEL_HRESULT Status, IDxcBlobEncoding** Errors) {
    std::printf("Compilation failed with errors:\n%s\n", Log.c_str());
    std::fflush(stdout);
    if (Errors) *Errors = TZELRendererToolsBlob::Make(Log.data(), Log.size(), true);
    return Status;
}

ZEL_HRESULT DXCompileRun(const void* SourceText, uint32_t SourceSize, const char16_t* FileName,
                         const char16_t* EntryPoint, const char16_t* TargetProfile, IDxcBlob** Code,
                         IDxcBlobEncoding** Errors) {
    std::call_once(g_dxCompileProcessOnce, [] { g_dxCompileProcessReady = glslang::InitializeProcess(); });
    if (!g_dxCompileProcessReady) return ZEL_RT_E_FAIL;
    if (!EntryPoint || !TargetProfile) return ZEL_RT_E_INVALIDARG;

    const std::string profile = DXCompileUtf8(TargetProfile);
    EShLanguage stage = EShLangVertex;
    if (!DXCompileStage(profile, stage))
        return DXCompileFail("error: unsupported target profile '" + profile + "'", ZEL_RT_E_INVALIDARG, Errors);

    // The source, always read as UTF-8.
    std::string source;
    const std::string fileName = DXCompileUtf8(FileName);
    if (FileName) {
        const ZEL_HRESULT read = DXCompileReadFile(fileName, source);
        if (read != ZEL_RT_S_OK) return read;
    } else {
        if (!SourceText && SourceSize > 0) return ZEL_RT_E_POINTER;
        source.assign(static_cast<const char*>(SourceText), SourceSize);
    }
    if (source.compare(0, 3, "\xEF\xBB\xBF") == 0) source.erase(0, 3);

    const std::string entry = DXCompileUtf8(EntryPoint);
    const bool raytracing = DXCompileIsRaytracingStage(stage);
    // A ray-tracing source may hold several functions: the entry point's is
    // compiled as "main" (ZEL_RAYTRACING_<ENTRY> is defined for it).
    const bool plainName = !entry.empty() && std::all_of(entry.begin(), entry.end(), [](char C) {
        return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '_';
    });
    if (raytracing && !plainName)
        return DXCompileFail("error: entry point '" + entry + "' is no function name", ZEL_RT_E_INVALIDARG, Errors);
    // The GLSL of a ray-tracing stage may share a file with HLSL: it is
    // compiled as version 460 with ZEL_RAYTRACING defined (the HLSL
    // compiles never define it), so each language's part can be guarded.
    std::string preamble;
    if (raytracing) {
        preamble = "#extension GL_EXT_ray_tracing : require\n#define ZEL_RAYTRACING 1\n";
        if (entry != "main") preamble += "#define " + entry + " main\n#define ZEL_RAYTRACING_" + entry + " 1\n";
    }
    glslang::TShader shader(stage);
    const char* text = source.c_str();
    const int length = int(source.size());
    const char* name = fileName.c_str();
    shader.setStringsWithLengthsAndNames(&text, &length, &name, 1);
    if (raytracing) {
        shader.setPreamble(preamble.c_str());
        shader.setEnvInput(glslang::EShSourceGlsl, stage, glslang::EShClientVulkan, 100);
        shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_2);
        shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_5);
    } else {
        // The GPU layer starts every stage at "main": the entry point is renamed.
        shader.setEntryPoint("main");
        shader.setSourceEntryPoint(entry.c_str());
        shader.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientVulkan, 100);
        shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
        shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
        shader.setHlslIoMapping(true);
        shader.setNoStorageFormat(true);
        shader.setShiftBinding(glslang::EResUbo, 0);
        shader.setShiftBinding(glslang::EResTexture, 32);
        shader.setShiftBinding(glslang::EResUav, 64);
        shader.setShiftBinding(glslang::EResSampler, 96);
    }
    const auto messages =
        EShMessages(EShMsgSpvRules | EShMsgVulkanRules | (raytracing ? EShMsgDefault : EShMsgReadHlsl));
    TDXCompileIncluder includer(fileName);
    if (!shader.parse(GetDefaultResources(), raytracing ? 460 : 100, raytracing, messages, includer))
        return DXCompileFail(std::string(shader.getInfoLog()) + shader.getInfoDebugLog(), ZEL_RT_E_FAIL, Errors);

    glslang::TProgram program;
    program.addShader(&shader);
    const bool linked = program.link(messages) && program.mapIO();
    std::string log = std::string(shader.getInfoLog()) + program.getInfoLog();
    // The linker only warns when the entry point is missing.
    if (log.find("Entry point not found") != std::string::npos)
        log = "error: entry point '" + entry + "' not found\n" + log;
    if (!linked || DXCompileHasWarnings(log)) return DXCompileFail(log, ZEL_RT_E_FAIL, Errors);

    std::vector<uint32_t> words;
    spv::SpvBuildLogger logger;
    glslang::SpvOptions options;
    glslang::GlslangToSpv(*program.getIntermediate(stage), words, &logger, &options);
    const std::string spvLog = logger.getAllMessages();
    if (words.empty() || spvLog.find("error") != std::string::npos)
        return DXCompileFail(spvLog.empty() ? std::string("error: no code generated") : spvLog, ZEL_RT_E_FAIL, Errors);
    if (Code) *Code = TZELRendererToolsBlob::Make(words.data(), words.size() * sizeof(uint32_t), false);
    return ZEL_RT_S_OK;
}

}  // namespace

ZEL_RT_EXPORT ZEL_HRESULT ZEL_Renderer_Tools_DXCompile(const void* SourceText, uint32_t SourceSize,
                                                       const char16_t* FileName, const char16_t* EntryPoint,
                                                       const char16_t* TargetProfile, uint32_t, uint32_t,
                                                       IDxcBlob** Code, IDxcBlobEncoding** Errors) {
    if (Code) *Code = nullptr;
    if (Errors) *Errors = nullptr;
    try {
        return DXCompileRun(SourceText, SourceSize, FileName, EntryPoint, TargetProfile, Code, Errors);
    } catch (const std::bad_alloc&) {
        return ZEL_RT_E_OUTOFMEMORY;
    } catch (...) {
        // No exception leaves the library.
        return ZEL_RT_E_FAIL;
    }
}
