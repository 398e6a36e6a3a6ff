#pragma once
// What the units of the section file (Datei_SectionItem*.cpp) share: the
// name of the global source, the size from which a section is indexed, the
// line-break units, the plain integer form and the thread that frees what a
// large file's reader lets go of.

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace SectionItemFile {

// What the reader of a large file lets go of at its end (the section table
// of its headers, the parser ahead and its batches: tens of megabytes in
// many blocks) is freed on a thread of its own instead of by the thread
// closing the file. One release runs at a time: the next one, the next
// project's open and the program's end wait for it.
class TReaderRelease {
public:
    ~TReaderRelease() { Wait(); }
    template <class TWork>
    void Start(TWork&& Work) {
        const std::lock_guard<std::mutex> lock(FLock);
        if (FThread.joinable()) FThread.join();
        try {
            FThread = std::thread(std::forward<TWork>(Work));
        } catch (const std::system_error&) {
            // No thread: freed here.
            Work();
        }
    }
    void Wait() {
        const std::lock_guard<std::mutex> lock(FLock);
        if (FThread.joinable()) FThread.join();
    }

private:
    std::mutex FLock;
    std::thread FThread;
};

TReaderRelease& ReaderRelease();

}  // namespace SectionItemFile

namespace {

using SectionItemFile::ReaderRelease;

const QString kGlobalSource = QStringLiteral("Global");

// Items of a section this large are found through an index.
constexpr size_t kIndexedSection = 32;

constexpr char16_t kCR = 13;
constexpr char16_t kLF = 10;

// Plain digits with an optional minus sign, the form this file writes, at
// most 18 of them: false for anything else (Value unchanged).
inline bool ParsePlainInteger(const char16_t* Text, qsizetype Length, int64_t& Value) {
    const qsizetype sign = (Length > 0 && Text[0] == u'-') ? 1 : 0;
    if (Length <= sign || Length - sign > 18) return false;
    int64_t v = 0;
    for (qsizetype i = sign; i < Length; ++i) {
        const char16_t c = Text[i];
        if (c < u'0' || c > u'9') return false;
        v = v * 10 + (c - u'0');
    }
    Value = sign ? -v : v;
    return true;
}

}  // namespace
