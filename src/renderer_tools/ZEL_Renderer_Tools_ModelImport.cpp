#include "renderer_tools/ZEL_Renderer_Tools_ModelImport.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <type_traits>
#include <vector>

extern char** environ;

namespace {

// The fixed post-processing of every import (0x8EEBE4B).
constexpr unsigned kModelImportFlags =
    aiProcess_CalcTangentSpace | aiProcess_JoinIdenticalVertices | aiProcess_Triangulate | aiProcess_GenSmoothNormals |
    aiProcess_LimitBoneWeights | aiProcess_ValidateDataStructure | aiProcess_ImproveCacheLocality |
    aiProcess_RemoveRedundantMaterials | aiProcess_FixInfacingNormals | aiProcess_SortByPType |
    aiProcess_FindInvalidData | aiProcess_GenUVCoords | aiProcess_TransformUVCoords | aiProcess_OptimizeMeshes |
    aiProcess_OptimizeGraph | aiProcess_FlipUVs | aiProcess_GlobalScale;
static_assert(kModelImportFlags == 0x8EEBE4B, "the import's post-processing set");

// The importer's library is opened at the first import, not linked: the
// renderer-tools library loads at the program's start-up, where mapping the
// importer and the libraries it pulls in costs milliseconds, and most runs
// import no model. These are the importer's functions the import calls (its
// class's members take the object first, as plain functions do).
struct TAssimpLibrary {
    void (*Construct)(Assimp::Importer*) = nullptr;
    void (*Destruct)(Assimp::Importer*) = nullptr;
    const aiScene* (*ReadFile)(Assimp::Importer*, const char*, unsigned) = nullptr;
    aiScene* (*GetOrphanedScene)(Assimp::Importer*) = nullptr;
    const char* (*GetErrorString)(const Assimp::Importer*) = nullptr;
    void (*ReleaseImport)(const aiScene*) = nullptr;
    // Empty when the library and every function were found.
    std::string Error;
};

TAssimpLibrary openAssimpLibrary() {
    TAssimpLibrary found;
    void* library = dlopen(ZEL_ASSIMP_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        found.Error = std::string("the model importer's library " ZEL_ASSIMP_LIBRARY " cannot be opened: ") +
                      (reason ? reason : "unknown reason");
        return found;
    }
    std::string missing;
    const auto bind = [&](auto& Entry, const char* Name) {
        Entry = reinterpret_cast<std::remove_reference_t<decltype(Entry)>>(dlsym(library, Name));
        if (!Entry) missing += (missing.empty() ? "" : ", ") + std::string(Name);
    };
    bind(found.Construct, "_ZN6Assimp8ImporterC1Ev");
    bind(found.Destruct, "_ZN6Assimp8ImporterD1Ev");
    bind(found.ReadFile, "_ZN6Assimp8Importer8ReadFileEPKcj");
    bind(found.GetOrphanedScene, "_ZN6Assimp8Importer16GetOrphanedSceneEv");
    bind(found.GetErrorString, "_ZNK6Assimp8Importer14GetErrorStringEv");
    bind(found.ReleaseImport, "aiReleaseImport");
    // The library stays open: the scenes it made are freed by it.
    if (!missing.empty()) {
        TAssimpLibrary lacking;
        lacking.Error = "the model importer's library " ZEL_ASSIMP_LIBRARY " lacks " + missing;
        return lacking;
    }
    return found;
}

const TAssimpLibrary& assimpLibrary() {
    static const TAssimpLibrary opened = openAssimpLibrary();
    return opened;
}

// An importer made and destroyed by the library's own functions.
class TImporter {
public:
    explicit TImporter(const TAssimpLibrary& Library) : FLibrary(Library) { FLibrary.Construct(Get()); }
    ~TImporter() { FLibrary.Destruct(Get()); }
    TImporter(const TImporter&) = delete;
    TImporter& operator=(const TImporter&) = delete;
    Assimp::Importer* Get() { return reinterpret_cast<Assimp::Importer*>(FStorage); }

private:
    const TAssimpLibrary& FLibrary;
    alignas(Assimp::Importer) unsigned char FStorage[sizeof(Assimp::Importer)];
};

// A PLY header is text and short; one without its end in this many bytes is
// refused (the importer loops for good on a header cut short).
constexpr size_t kPlyHeaderMaxBytes = 1 << 20;

bool EndsWithNoCase(const std::string& Text, const char* Ending) {
    const size_t n = std::strlen(Ending);
    if (Text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(Text[Text.size() - n + i])) != Ending[i]) return false;
    return true;
}

// Bytes of one binary PLY scalar; 0 for an unknown type name.
unsigned PlyScalarBytes(const std::string& Type) {
    if (Type == "char" || Type == "uchar" || Type == "int8" || Type == "uint8") return 1;
    if (Type == "short" || Type == "ushort" || Type == "int16" || Type == "uint16") return 2;
    if (Type == "int" || Type == "uint" || Type == "float" || Type == "int32" || Type == "uint32" || Type == "float32")
        return 4;
    if (Type == "double" || Type == "float64") return 8;
    return 0;
}

// What the header of a PLY file claims must fit into the file: every element
// takes at least its minimal bytes (two characters a value in text, the
// scalar sizes and list counts in binary).
bool PrecheckPly(const char* Path, unsigned long long FileSize, std::string& Reason) {
    std::ifstream in(Path, std::ios::binary);
    if (!in) {
        Reason = "the file cannot be opened";
        return false;
    }
    std::string line;
    size_t headerBytes = 0;
    bool first = true, ended = false, ascii = true;
    long double neededBytes = 0;
    std::string elementName;
    unsigned long long elementCount = 0;
    long double elementBytes = 0;
    const auto closeElement = [&] {
        neededBytes += (long double)elementCount * elementBytes;
        elementCount = 0;
        elementBytes = 0;
    };
    while (std::getline(in, line)) {
        headerBytes += line.size() + 1;
        if (headerBytes > kPlyHeaderMaxBytes) break;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        if (first) {
            if (keyword != "ply") return true;  // not a PLY file: the importer decides
            first = false;
            continue;
        }
        if (keyword == "format") {
            std::string format;
            words >> format;
            ascii = format == "ascii";
        } else if (keyword == "element") {
            closeElement();
            std::string count;
            words >> elementName >> count;
            char* end = nullptr;
            errno = 0;
            elementCount = std::strtoull(count.c_str(), &end, 10);
            if (count.empty() || count[0] == '-' || *end || errno == ERANGE) {
                Reason = "the PLY header's element \"" + elementName + "\" has no valid count";
                return false;
            }
        } else if (keyword == "property") {
            std::string type;
            words >> type;
            if (type == "list") {
                std::string countType;
                words >> countType;
                elementBytes += ascii ? 2 : PlyScalarBytes(countType);
            } else {
                elementBytes += ascii ? 2 : PlyScalarBytes(type);
            }
        } else if (keyword == "end_header") {
            ended = true;
            break;
        }
    }
    if (first) return true;
    if (!ended) {
        Reason = "the PLY header has no end (\"end_header\")";
        return false;
    }
    closeElement();
    const unsigned long long body = FileSize > headerBytes ? FileSize - headerBytes : 0;
    if (neededBytes > (long double)body) {
        char text[160];
        std::snprintf(text, sizeof text, "the PLY header claims at least %.0Lf bytes of elements, the file holds %llu",
                      neededBytes, body);
        Reason = text;
        return false;
    }
    return true;
}

// An OFF file is text: its counts line (after the keyword, comments and blank
// lines) claims the vertices and faces that follow, each vertex at least
// three values and each face at least its count, two characters a value.
bool PrecheckOff(const char* Path, unsigned long long FileSize, std::string& Reason) {
    std::ifstream in(Path, std::ios::binary);
    if (!in) {
        Reason = "the file cannot be opened";
        return false;
    }
    std::string word;
    // "nOFF" names its dimension before the counts: left to the importer.
    if (!(in >> word) || word.size() < 3 || word.compare(word.size() - 3, 3, "OFF") != 0 || word[0] == 'n') return true;
    unsigned long long counts[2] = {0, 0};
    for (unsigned long long& count : counts) {
        while (in >> std::ws && in.peek() == '#') in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        if (!(in >> count)) return true;  // not the text form: the importer decides
    }
    const unsigned long long vertices = counts[0], faces = counts[1];
    const long double needed = (long double)vertices * 6 + (long double)faces * 2;
    if (needed > (long double)FileSize) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "the OFF header claims %llu vertices and %llu faces, at least %.0Lf bytes, the file holds %llu",
                      vertices, faces, needed, FileSize);
        Reason = text;
        return false;
    }
    return true;
}

std::atomic<bool> g_modelChecksCancelled{false};

constexpr const char* kModelCheckCancelledReason = "the model check was stopped: the program is ending";

// The folder of this library (or of the program it is linked into), with its
// trailing delimiter.
std::string OwnFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&OwnFolder), &info) || !info.dli_fname) return {};
    char resolved[PATH_MAX];
    if (!realpath(info.dli_fname, resolved)) return {};
    std::string path(resolved);
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The last line of the helper's output that says something.
std::string LastLine(const std::string& Text) {
    size_t end = Text.size();
    while (end > 0 && (Text[end - 1] == '\n' || Text[end - 1] == '\r' || Text[end - 1] == ' ')) --end;
    const size_t start = Text.rfind('\n', end ? end - 1 : 0);
    return Text.substr(start == std::string::npos || start >= end ? 0 : start + 1,
                       end - (start == std::string::npos || start >= end ? 0 : start + 1));
}

}  // namespace

bool ZEL_RendererTools_PrecheckModelFile(const char* Path, std::string& Reason) {
    struct stat st {};
    if (!Path || !*Path || stat(Path, &st) != 0) {
        Reason = "the file does not exist";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        Reason = "not a regular file";
        return false;
    }
    if (EndsWithNoCase(Path, ".ply")) return PrecheckPly(Path, (unsigned long long)st.st_size, Reason);
    if (EndsWithNoCase(Path, ".off")) return PrecheckOff(Path, (unsigned long long)st.st_size, Reason);
    return true;
}

unsigned long long ZEL_RendererTools_ModelCheckMaxBytes() {
    constexpr unsigned long long kMost = 4ull << 30;
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return kMost;
    return std::min(kMost, (unsigned long long)pages * (unsigned long long)pageSize / 4);
}

std::string ZEL_RendererTools_ModelCheckMemoryReason() {
    return "the model importer needs more than " + std::to_string(ZEL_RendererTools_ModelCheckMaxBytes() >> 20) +
           " MiB for this file, the memory bound of the model check (a quarter of this machine's memory, at most "
           "4 GiB)";
}

void ZEL_RendererTools_CancelModelChecks(bool Cancel) { g_modelChecksCancelled.store(Cancel); }

aiScene* ZEL_RendererTools_ImportModel(const char* Path, std::string& Reason) {
    try {
        const TAssimpLibrary& assimp = assimpLibrary();
        if (!assimp.Error.empty()) {
            Reason = assimp.Error;
            return nullptr;
        }
        TImporter importer(assimp);
        if (!assimp.ReadFile(importer.Get(), Path, kModelImportFlags)) {
            const char* error = assimp.GetErrorString(importer.Get());
            Reason = error ? error : "";
            if (Reason.empty()) Reason = "the importer read no scene";
            return nullptr;
        }
        aiScene* scene = assimp.GetOrphanedScene(importer.Get());
        if (!scene) Reason = "the importer read no scene";
        return scene;
    } catch (const std::exception& e) {
        Reason = std::string("the importer failed: ") + e.what();
    } catch (...) {
        Reason = "the importer failed";
    }
    return nullptr;
}

void ZEL_RendererTools_ReleaseModel(aiScene* Scene) {
    // A scene comes from an import, which opened the library.
    if (Scene) assimpLibrary().ReleaseImport(Scene);
}

bool ZEL_RendererTools_CheckModelInHelper(const char* Path, std::string& Reason, const std::string& HelperPath) {
    const std::string helper = HelperPath.empty() ? OwnFolder() + ZEL_RendererTools_ModelCheckFileName : HelperPath;
    if (g_modelChecksCancelled.load()) {
        Reason = kModelCheckCancelledReason;
        return false;
    }
    if (access(helper.c_str(), X_OK) != 0) {
        Reason = "the model check helper " + helper + " is missing";
        return false;
    }
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        Reason = std::string("no pipe for the model check: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The helper starts with no blocked signal and every handler at its
    // default, whatever the calling thread has.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argv{const_cast<char*>(helper.c_str()), const_cast<char*>(Path), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, helper.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        Reason = "the model check helper did not start: " + std::string(std::strerror(spawned));
        return false;
    }

    // Its output (at most 8 KiB kept) until it closes the pipe, the time is
    // up or the checks are cancelled (looked at ten times a second).
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(ZEL_RendererTools_ModelCheckSeconds);
    bool timedOut = false, cancelled = false;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        if (g_modelChecksCancelled.load()) {
            cancelled = true;
            break;
        }
        pollfd p{pipeFds[0], POLLIN, 0};
        const int ready = poll(&p, 1, int(std::min<long long>(left.count(), 100)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char buffer[1024];
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (output.size() < 8192) output.append(buffer, size_t(n));
    }
    close(pipeFds[0]);
    if (timedOut || cancelled) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (cancelled) {
        Reason = kModelCheckCancelledReason;
        return false;
    }
    const std::string said = LastLine(output);
    if (timedOut) {
        Reason = "the model importer took longer than " + std::to_string(ZEL_RendererTools_ModelCheckSeconds) +
                 " s on this file";
        return false;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        const char* name = sigabbrev_np(sig);
        Reason = "the model importer stopped on this file (SIG" + std::string(name ? name : std::to_string(sig)) + ")";
        if (sig == SIGXCPU || sig == SIGKILL)
            Reason = "the model importer took longer than " + std::to_string(ZEL_RendererTools_ModelCheckSeconds) +
                     " s on this file";
        if (!said.empty()) Reason += ": " + said;
        return false;
    }
    Reason = said.empty() ? "the model importer could not read this file" : said;
    return false;
}
