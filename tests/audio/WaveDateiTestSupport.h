/*
 * Builds WAV images in memory, writes them to disk and reads them back two ways: as samples
 * through a document, or as raw header fields straight from the file. Tests derive from the
 * fixture, whose SetUp points the global paths, the document manager and the window services at
 * its own temporary folder and recorders. Documents opened through it belong to its manager, so
 * TearDown frees that before it puts the saved services back.
 */
#pragma once
// Wave documents under test: WAV files written byte by byte (with any header
// field the test wants), header fields read back from disk, and a fixture
// that owns the document list and records the message boxes and the
// progress window.

#include "audio/WaveDatei_Manager.h"
#include "foundation/Global_DataFolders.h"
#include "project/Datei_SectionItem.h"
#include "services/WindowLayerServices.h"
#include "support/SpawnedProgram.h"
#include "support/TestLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

namespace wavetest {

// The defaults describe 16-bit stereo at 48000. Sizes left unset are computed from the real bytes;
// a set one goes into the header as given, so header and content can disagree.
struct TWavLayout {
    int Channels = 2;
    int Rate = 48000;
    int Bits = 16;
    int Tag = 1;
    int FmtSize = 16;
    int BlockAlign = -1;  // -1: Channels x Bits / 8
    std::optional<uint32_t> DataSize;
    std::optional<uint32_t> RiffSize;
    QByteArray After;  // bytes after the data chunk (a chunk of its own)
};

inline QByteArray BuildWav(const TWavLayout& L, const std::vector<int16_t>& Samples) {
    // Just a negative value asks for the computed one, 2 x 16 / 8 = 4 by default; a 0 is written
    // as 0.
    const int blockAlign = L.BlockAlign >= 0 ? L.BlockAlign : L.Channels * L.Bits / 8;
    QByteArray fmt(L.FmtSize, '\0');
    auto* f = reinterpret_cast<uchar*>(fmt.data());
    // The six fields fill bytes 0 to 15, so a shorter chunk has no room for them and gets filler
    // bytes instead.
    if (L.FmtSize >= 16) {
        qToLittleEndian<uint16_t>(uint16_t(L.Tag), f);
        qToLittleEndian<uint16_t>(uint16_t(L.Channels), f + 2);
        qToLittleEndian<uint32_t>(uint32_t(L.Rate), f + 4);
        qToLittleEndian<uint32_t>(uint32_t(L.Rate * blockAlign), f + 8);
        qToLittleEndian<uint16_t>(uint16_t(blockAlign), f + 12);
        qToLittleEndian<uint16_t>(uint16_t(L.Bits), f + 14);
    } else {
        std::memset(f, 1, size_t(L.FmtSize));
    }
    // Two bytes per sample whatever Bits says: another bit depth changes the header, not the data.
    // The bytes are copied as they lie in memory.
    const QByteArray data(reinterpret_cast<const char*>(Samples.data()), qsizetype(Samples.size() * 2));
    auto u32 = [](uint32_t V) {
        QByteArray b(4, '\0');
        qToLittleEndian<uint32_t>(V, b.data());
        return b;
    };
    // With a 16-byte fmt chunk the samples start at byte 44 and the data size lies at byte 40.
    // After is appended as it is, so the caller supplies its chunk header and any padding.
    QByteArray body = QByteArray("WAVE") + "fmt " + u32(uint32_t(fmt.size())) + fmt + "data" +
                      u32(L.DataSize.value_or(uint32_t(data.size()))) + data + L.After;
    // The RIFF size counts from "WAVE" on, that is the file size less 8: 36 plus the data bytes
    // with a 16-byte fmt chunk and nothing after the data.
    return QByteArray("RIFF") + u32(L.RiffSize.value_or(uint32_t(body.size()))) + body;
}

inline bool WriteFile(const QString& Path, const QByteArray& Bytes) {
    QFile f(Path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(Bytes) == Bytes.size();
}

inline bool WriteWav(const QString& Path, const TWavLayout& L, const std::vector<int16_t>& Samples) {
    return WriteFile(Path, BuildWav(L, Samples));
}

// Interleaved frames of one value per channel.
inline std::vector<int16_t> Frames(int64_t Count, int Channels, int16_t L, int16_t R = 0) {
    // The vector starts as zeros and R is used for two channels only; with more channels, those
    // after the first stay silent.
    std::vector<int16_t> s(size_t(Count * Channels));
    for (int64_t i = 0; i < Count; ++i) {
        s[size_t(i * Channels)] = L;
        if (Channels == 2) s[size_t(i * 2 + 1)] = R;
    }
    return s;
}

// A field that cannot be read gives 0xDEADBEEF, so a missing or short file fails a comparison
// instead of passing as 0.
inline uint32_t U32At(const QString& Path, int64_t Offset) {
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(Offset)) return 0xDEADBEEF;
    const QByteArray b = f.read(4);
    return b.size() == 4 ? qFromLittleEndian<uint32_t>(b.constData()) : 0xDEADBEEF;
}

inline uint16_t U16At(const QString& Path, int64_t Offset) {
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(Offset)) return 0xBEEF;
    const QByteArray b = f.read(2);
    return b.size() == 2 ? qFromLittleEndian<uint16_t>(b.constData()) : 0xBEEF;
}

// A missing file also gives 0 here.
inline int64_t SizeOf(const QString& Path) { return QFileInfo(Path).size(); }

// The frames of a document as samples.
inline std::vector<int16_t> ReadAll(TWaveDatei& Doc, int64_t Start = 0, int64_t Count = -1) {
    if (Count < 0) Count = Doc.WaveDateiSamples() - Start;
    std::vector<int16_t> s(size_t(std::max<int64_t>(Count, 0) * Doc.Channels()));
    // Start and Count are in frames, the buffer size in bytes. The vector is then cut to the
    // frames really read, so a short read shows as a smaller size.
    const int64_t got = Doc.ReadSamples(Start, Count, s.data(), int64_t(s.size()) * 2);
    s.resize(size_t(got * Doc.Channels()));
    return s;
}

inline bool HaveSox() { return !QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty(); }

// Runs sox with Arguments; true when it ended with 0 (see SpawnedProgram
// for why not through zeltest::SpawnedProcess).
inline bool RunSox(const QStringList& Arguments, QString* Output = nullptr) {
    zeltest::SpawnedProgram sox(QStringLiteral("sox"), Arguments, true);
    const bool ok = sox.Finish(10 * 60 * 1000);
    // Filled after a failure too, so that a test can show what sox said.
    if (Output) *Output = QString::fromLocal8Bit(sox.Output());
    return ok;
}

// Makes a file unchangeable, also for root (chattr +i), until the object
// ends; Active is false where the file system or the tool does not allow it.
class TImmutableFile {
public:
    // The file must be fully written before this. Declared in a test body, the object ends before
    // the fixture's folder, which can then delete the file.
    explicit TImmutableFile(const QString& Path) : FPath(Path) { Active = runChattr(QStringLiteral("+i")); }
    ~TImmutableFile() {
        if (Active) runChattr(QStringLiteral("-i"));
    }
    TImmutableFile(const TImmutableFile&) = delete;
    TImmutableFile& operator=(const TImmutableFile&) = delete;
    bool Active = false;

private:
    bool runChattr(const QString& Flag) {
        if (QStandardPaths::findExecutable(QStringLiteral("chattr")).isEmpty()) return false;
        zeltest::SpawnedProcess p;
        p.start(QStringLiteral("chattr"), {Flag, FPath});
        return p.waitForFinished(10000) && p.exitStatus() == zeltest::SpawnedProcess::NormalExit && p.exitCode() == 0;
    }
    QString FPath;
};

// Records what the progress window was asked to show.
class TRecordingProgress : public TSectionItemProgressWindow {
public:
    // Shown and Hidden are counted apart so that a test can check that each window shown was
    // hidden again, also on failures.
    void Show() override { ++Shown; }
    void Hide(bool) override { ++Hidden; }
    void SetTitel(const QString& V) override { Titles << V; }
    void SetText1(const QString& V) override { Text1 << V; }
    void SetText2(const QString& V) override { Text2 << V; }
    void SetMaxProgress(int64_t V) override { Max = V; }
    void SetProgress(int64_t V) override { Progress = V; }
    int Shown = 0;
    int Hidden = 0;
    QStringList Titles, Text1, Text2;
    int64_t Max = 0;
    int64_t Progress = 0;
};

class WaveDateiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Path_Temp = Dir.path() + QStringLiteral("/Temp/");
        QDir().mkpath(Path_Temp);
        Path_Cache = Dir.path() + QStringLiteral("/Cache");
        Manager = std::make_unique<TGlobalWaveDateiManager>();
        GlobalWaveDateiManager = Manager.get();
        // The services are copied first, so that just the message box and the progress window are
        // replaced and the others stay as they were.
        Saved = WindowLayerServices();
        TWindowLayerServices s = Saved;
        s.MessageBox = [this](const QString& Text, const QString& Caption, int, int) {
            Boxes << Caption + u'|' + Text;
            return int(BoxAnswer);
        };
        s.ProgressWindow = &Progress;
        SetWindowLayerServices(s);
    }
    void TearDown() override {
        // The manager goes first, while the global pointer and the recording services are still in
        // place for whatever its documents do as they close.
        Manager.reset();
        GlobalWaveDateiManager = nullptr;
        SetWindowLayerServices(Saved);
    }
    QString P(const QString& Name) const { return Dir.filePath(Name); }
    // A document of the list opened on Name (freed with the list).
    TWaveDatei* Open(const QString& Name) {
        auto* doc = new TWaveDatei(Manager.get());
        doc->OpenFiles(Name);
        return doc;
    }
    TWaveDatei* NewFile(const QString& Name, int Channels, const std::vector<int16_t>& Samples) {
        TWavLayout l;
        l.Channels = Channels;
        // EXPECT, since ASSERT cannot be used in a function that returns a value; the document is
        // opened even if the write failed.
        EXPECT_TRUE(WriteWav(Name, l, Samples));
        return Open(Name);
    }

    // Declared first and so destroyed last of these members, after the manager and its documents.
    QTemporaryDir Dir;
    std::unique_ptr<TGlobalWaveDateiManager> Manager;
    TWindowLayerServices Saved;
    TRecordingProgress Progress;
    QStringList Boxes;
    int BoxAnswer = 1;
    zeltest::LogCapture Log;
};

}  // namespace wavetest
