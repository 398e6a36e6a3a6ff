// The library's shader compiler: one HLSL entry point into SPIR-V with
// glslang's HLSL front end, linked into the library. Registers map to the
// bindings of the GPU layer's root signatures (b: +0, t: +32, u: +64,
// s: +96), exactly as the program's built-in shaders are compiled.
#include "renderer_tools/ZEL_Renderer_Tools_Blob.h"
#include "renderer_tools/ZEL_Renderer_Tools_Exports.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>

#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// glslang's process-wide state (its keyword maps and the built-in symbol
// tables of every stage compiled, some megabytes) lives while it has a
// client. Each compile is one for its own length; the library is one more
// from a compile until ZEL_Renderer_Tools_DXCompile_ReleaseTables, so a
// run of compiles builds the tables once. glslang counts its clients under
// its own lock: a release while another thread compiles frees them when that
// compile ends.
std::mutex g_dxCompileHoldLock;
bool g_dxCompileHeld = false;

// One compile's client reference (Ready false when glslang could not set up).
class TDXCompileClient {
public:
    TDXCompileClient() {
        std::lock_guard<std::mutex> guard(g_dxCompileHoldLock);
        if (!g_dxCompileHeld) g_dxCompileHeld = glslang::InitializeProcess();
        Ready = g_dxCompileHeld && glslang::InitializeProcess();
    }
    ~TDXCompileClient() {
        if (Ready) glslang::FinalizeProcess();
    }
    TDXCompileClient(const TDXCompileClient&) = delete;
    TDXCompileClient& operator=(const TDXCompileClient&) = delete;
    bool Ready = false;
};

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

// What one compile may be given. The compiler runs inside the program: its
// parser recurses once a bracket (a source nested some thousand levels deep
// overflows the thread's stack), and its preprocessor expands macros without
// a bound (thirty macros each naming the one before twice ask for 2^30
// tokens, tens of GB). Sources beyond these bounds are refused, naming the
// file, before the compiler sees them.
constexpr size_t kDXCompileMaxFileBytes = 4u << 20;
constexpr size_t kDXCompileMaxTotalBytes = 16u << 20;
constexpr size_t kDXCompileMaxNesting = 256;
constexpr uint64_t kDXCompileMaxMacroTokens = 1u << 20;

// The bounds over a compile's root file and its includes, in the order the
// compiler reads them; the macros of every file read so far count together.
class TDXCompileSourceCheck {
public:
    // False with the error (naming the file) when Text goes beyond a bound.
    bool Check(const std::string& Text, const std::string& Name, std::string& Error) {
        const std::string file = Name.empty() ? std::string("the source") : Name;
        FTotalBytes += Text.size();
        if (Text.size() > kDXCompileMaxFileBytes || FTotalBytes > kDXCompileMaxTotalBytes) {
            Error = file + ": " + std::to_string(Text.size()) + " bytes" +
                    (Text.size() > kDXCompileMaxFileBytes
                         ? ""
                         : " (with its includes " + std::to_string(FTotalBytes) + " bytes)") +
                    ", more than a shader source may have (" + std::to_string(kDXCompileMaxFileBytes >> 20) +
                    " MiB a file, " + std::to_string(kDXCompileMaxTotalBytes >> 20) + " MiB with its includes)";
            return false;
        }
        size_t depth = 0, line = 1;
        std::vector<std::string> defines;
        for (size_t i = 0; i < Text.size(); ++i) {
            const char c = Text[i];
            const char next = i + 1 < Text.size() ? Text[i + 1] : '\0';
            if (c == '\n') {
                ++line;
            } else if (c == '/' && next == '/') {
                while (i + 1 < Text.size() && Text[i + 1] != '\n') ++i;
            } else if (c == '/' && next == '*') {
                for (i += 2; i < Text.size() && !(Text[i] == '*' && i + 1 < Text.size() && Text[i + 1] == '/'); ++i)
                    line += Text[i] == '\n' ? 1 : 0;
                ++i;
            } else if (c == '(' || c == '[' || c == '{') {
                if (++depth > kDXCompileMaxNesting) {
                    Error = file + ":" + std::to_string(line) + ": brackets nested deeper than " +
                            std::to_string(kDXCompileMaxNesting) + " levels";
                    return false;
                }
            } else if (c == ')' || c == ']' || c == '}') {
                depth -= depth > 0 ? 1 : 0;
            } else if (c == '#') {
                ReadDefine(Text, i, line);
            }
        }
        std::string macro;
        if (LargestMacro(macro) > kDXCompileMaxMacroTokens) {
            Error = file + ": the macro '" + macro + "' expands to more than " +
                    std::to_string(kDXCompileMaxMacroTokens) + " tokens";
            return false;
        }
        return true;
    }

private:
    struct TMacro {
        uint64_t PlainTokens = 0;
        std::vector<std::string> Names;  // the identifiers of its body, parameters left out
    };

    static bool IdentifierStart(char C) { return std::isalpha(static_cast<unsigned char>(C)) || C == '_'; }
    static bool IdentifierPart(char C) { return std::isalnum(static_cast<unsigned char>(C)) || C == '_'; }

    // At a '#': a "#define" directive (its continued lines included) enters
    // the table; I ends on the directive's last character.
    void ReadDefine(const std::string& Text, size_t& I, size_t& Line) {
        size_t p = I + 1;
        while (p < Text.size() && (Text[p] == ' ' || Text[p] == '\t')) ++p;
        if (Text.compare(p, 6, "define") != 0 || p + 6 >= Text.size() || IdentifierPart(Text[p + 6])) return;
        // The directive's text with its continuations joined.
        std::string body;
        for (p += 6; p < Text.size() && Text[p] != '\n'; ++p) {
            if (Text[p] == '\\' && p + 1 < Text.size() && Text[p + 1] == '\n') {
                ++p;
                ++Line;
                continue;
            }
            body += Text[p];
        }
        I = p - 1;
        size_t q = 0;
        while (q < body.size() && (body[q] == ' ' || body[q] == '\t')) ++q;
        const size_t nameStart = q;
        while (q < body.size() && IdentifierPart(body[q])) ++q;
        if (q == nameStart) return;
        const std::string name = body.substr(nameStart, q - nameStart);
        std::vector<std::string> parameters;
        if (q < body.size() && body[q] == '(') {
            const size_t close = body.find(')', q);
            if (close == std::string::npos) return;
            for (size_t k = q + 1; k < close;) {
                if (!IdentifierStart(body[k])) {
                    ++k;
                    continue;
                }
                const size_t start = k;
                while (k < close && IdentifierPart(body[k])) ++k;
                parameters.push_back(body.substr(start, k - start));
            }
            q = close + 1;
        }
        TMacro macro;
        while (q < body.size()) {
            const char c = body[q];
            if (c == ' ' || c == '\t' || c == '\r') {
                ++q;
            } else if (IdentifierStart(c)) {
                const size_t start = q;
                while (q < body.size() && IdentifierPart(body[q])) ++q;
                std::string word = body.substr(start, q - start);
                if (std::find(parameters.begin(), parameters.end(), word) != parameters.end())
                    ++macro.PlainTokens;
                else
                    macro.Names.push_back(std::move(word));
            } else if (std::isdigit(static_cast<unsigned char>(c))) {
                while (q < body.size() && (IdentifierPart(body[q]) || body[q] == '.')) ++q;
                ++macro.PlainTokens;
            } else {
                ++q;
                ++macro.PlainTokens;
            }
        }
        FMacros[name] = std::move(macro);
    }

    // The most tokens one macro of the table expands to (a macro naming
    // itself, directly or not, is not expanded again, as the preprocessor
    // does); Name gets that macro. Counts stop above the bound.
    uint64_t LargestMacro(std::string& Name) {
        std::map<std::string, uint64_t> sizes;
        uint64_t largest = 0;
        for (const auto& [root, unused] : FMacros) {
            // Depth first without recursion: a long chain of macros must not
            // overflow this stack either.
            std::vector<std::pair<const std::string*, size_t>> stack{{&root, 0}};
            std::set<std::string> open{root};
            while (!stack.empty()) {
                auto& [name, next] = stack.back();
                const TMacro& macro = FMacros.at(*name);
                if (sizes.count(*name)) {
                    open.erase(*name);
                    stack.pop_back();
                    continue;
                }
                bool descended = false;
                for (; next < macro.Names.size(); ++next) {
                    const std::string& word = macro.Names[next];
                    if (FMacros.count(word) && !sizes.count(word) && !open.count(word)) {
                        open.insert(word);
                        stack.push_back({&FMacros.find(word)->first, 0});
                        descended = true;
                        break;
                    }
                }
                if (descended) continue;
                uint64_t total = macro.PlainTokens;
                for (const std::string& word : macro.Names) {
                    const auto known = sizes.find(word);
                    total += known != sizes.end() && word != *name ? known->second : 1;
                    total = std::min(total, kDXCompileMaxMacroTokens + 1);
                }
                sizes[*name] = total;
                if (total > largest) {
                    largest = total;
                    Name = *name;
                }
                open.erase(*name);
                stack.pop_back();
            }
        }
        return largest;
    }

    size_t FTotalBytes = 0;
    std::map<std::string, TMacro> FMacros;
};

// The compiler's include handler: an included file is looked up beside the
// file that includes it, then as named (absolute, or from the working folder).
class TDXCompileIncluder : public glslang::TShader::Includer {
public:
    TDXCompileIncluder(const std::string& RootName, TDXCompileSourceCheck& Check) : FCheck(Check) {
        FChain.push_back(Normal(RootName));
    }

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
            std::string error;
            if (!FCheck.Check(*text, name, error)) return Error(error);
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
        return Error("includes nested deeper than " + std::to_string(kDXCompileMaxIncludeDepth) + " levels" +
                     (cycle.empty() ? std::string() : ", an include cycle: " + cycle));
    }
    static IncludeResult* Error(const std::string& Text) {
        auto* text = new std::string(Text);
        return new IncludeResult(std::string(), text->data(), text->size(), text);
    }

    TDXCompileSourceCheck& FCheck;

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
    const TDXCompileClient client;
    if (!client.Ready) return ZEL_RT_E_FAIL;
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
    TDXCompileSourceCheck check;
    std::string sourceError;
    if (!check.Check(source, fileName, sourceError))
        return DXCompileFail("error: " + sourceError, ZEL_RT_E_INVALIDARG, Errors);
    TDXCompileIncluder includer(fileName, check);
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

ZEL_RT_EXPORT void ZEL_Renderer_Tools_DXCompile_ReleaseTables() {
    {
        std::lock_guard<std::mutex> guard(g_dxCompileHoldLock);
        if (!g_dxCompileHeld) return;
        g_dxCompileHeld = false;
        glslang::FinalizeProcess();
    }
    // The tables are thousands of small blocks amid the heap: the pages they
    // leave go back to the system.
    malloc_trim(0);
}
