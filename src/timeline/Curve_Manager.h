#pragma once
// Curves: documents that map the progress of a fade (a factor 0..1) onto
// another factor, so that value commands can fade along a shape of their own.
//
// A curve lives in a ".crv" file (little-endian, no padding):
//   offset 0   int32   header length n (22)
//   offset 4   2*n     header text "ZEL-Tarvix2-Curve-file", UTF-16LE
//   4 + 2n     int32   version (0; read and kept, never checked)
//   8 + 2n     int32[] samples; factor = sample / 2147483647
// The samples are never loaded: every read and write goes straight to the
// open file under the stream's lock, because the render and audio threads
// read curves while the main thread may change them.
//
// TGlobalCurveManager keeps every curve it opened until it is freed. It opens
// existing files by name; a missing file is asked for through the curve
// services, and a new file is created only when the user asked for exactly
// that and only inside the curves folder.

#include "foundation/DataFile.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QObject;
class TQMXFileStream;
class TGlobalCurveManager;

// The header text of a curve file.
extern const QString CurveFileKennung;
constexpr int32_t CurveSampleMax = 2147483647;

class TCurve : public TDataFile {
public:
    // Registers with AOwner, opens the file or creates it (a new file gets the
    // header and, when the owner asks for it, the initial cosine ramp).
    TCurve(TGlobalCurveManager* AOwner, const QString& ACurveName);
    ~TCurve() override;

    QString CurveName() { return GetDataFileName(); }
    // No stream, or the stream is read only.
    bool IsReadOnly() const;
    // Called when the number of samples changes.
    std::function<void(TCurve* Sender)> OnNumValuesChanged;

    const QString& Kennung() const { return FKennung; }
    int32_t Version() const { return FVersion; }
    int32_t DataOffset() const { return FDataOffset; }
    int32_t NumValues() const { return FNumValues.load(std::memory_order_acquire); }

    // Copies the curve's file to AFileName (overwriting it); false without a
    // stream or when the copy failed.
    bool CopyToFile(const QString& AFileName);
    // Recounts the samples from the file size; answers the count.
    int CalcNumValues();

    // The sample at an index limited to 0..NumValues (index NumValues reads
    // the last sample); 0 without samples.
    int32_t GetValueAtPosition(int APosition);
    // Ignored without a writable stream, for indexes outside 0..NumValues, or
    // beyond the end of the file. Index NumValues appends one sample.
    void SetValueAtPosititon(int APosition, int32_t Wert);
    double GetFaktorAtPosition(int APosition);
    // Wert limited to -1..1.
    void SetFaktorAtPosititon(int APosition, double Wert);
    double GetFaktorAtFaktorPos(double AFaktorPos);
    // The linear interpolation between neighbouring samples at AFaktorPos
    // (0..1; past the last sample the curve goes to 1.0), clipped to 0..1.
    // Any thread; allocates nothing and never throws.
    double GetSplineFaktorAtFaktorPos(double AFaktorPos) noexcept;

    void BuildCosinus(int FromPos, int ToPos, int FromVal, int ToVal);
    void BuildLinear(int FromPos, int ToPos, int FromVal, int ToVal);
    void BuildMirror(int FromPos, int ToPos);
    void BuildSmooth(int FromPos, int ToPos);

private:
    // The header check; false for a file that is not a curve file (also one
    // too short to hold the header and the version).
    bool ReadHeader();
    void WriteHeader();
    // Under the stream's lock.
    int32_t ReadSampleAt(int64_t BytePos);
    // Reads F(i) with indexes limited to the samples (BuildSmooth).
    double ClampedFaktor(int Index);

    std::unique_ptr<TQMXFileStream> FDataStream;
    QString FKennung;
    int32_t FVersion = -1;
    int32_t FDataOffset = -1;
    std::atomic<int64_t> FDataSize{-1};
    std::atomic<int32_t> FNumValues{-1};
    // The file's samples. Written under the stream's lock; read by any thread
    // without it: a block is only ever replaced by a larger one (the old one
    // stays until the curve goes), and its count is published after its
    // samples.
    struct TSampleBlock {
        explicit TSampleBlock(size_t ACapacity)
            : Capacity(ACapacity), Data(std::make_unique<std::atomic<int32_t>[]>(ACapacity)) {}
        const size_t Capacity;
        std::atomic<size_t> Count{0};
        std::unique_ptr<std::atomic<int32_t>[]> Data;
    };
    // Under the lock: a new block with room for at least MinCapacity samples
    // holding the current block's first Keep samples, kept with the curve; the
    // caller fills it and makes it current (FSamples).
    TSampleBlock& NewSampleBlock(size_t MinCapacity, size_t Keep);
    std::vector<std::unique_ptr<TSampleBlock>> FSampleBlocks;
    std::atomic<TSampleBlock*> FSamples{nullptr};
};

class TGlobalCurveManager : public TDataFileList {
public:
    TGlobalCurveManager();
    ~TGlobalCurveManager() override;

    bool HandlesFile(const QString& FileName) override;

    // The open curve of that name, or the file opened, or (for a missing file)
    // what the user answers; null when there is none. Main thread.
    TCurve* Get_Curve(const QString& ACurveName);
    // Null out of range.
    TCurve* GetCurve(int Index);
    int CurveCount() { return GetDataFileCount(); }

    // The only folder new curve files are created in (empty: none is created).
    const QString& CurvesDirectory() const { return FCurvesDirectory; }
    void SetCurvesDirectory(const QString& Value) { FCurvesDirectory = Value; }
    // New curve files receive the initial cosine ramp.
    bool InitializeNewCurves = true;

    // The name a curve of ACurveName is looked up and created under: its
    // folder and file name with the extension ".crv"; empty when the name
    // holds no file name.
    static QString NormalizedCurveName(const QString& ACurveName);
    // FileName lies in the curves folder (after resolving "..", links and
    // the folder's own links) and is no link itself.
    bool MayCreateCurveFile(const QString& FileName) const;

    // A file named as a curve that is no curve file. The names are shown
    // together in one message once the work that opened them (a project's
    // open) has returned to the event loop, so nothing waits for it.
    void ReportDamagedCurve(const QString& FileName);
    // The names reported and not shown yet.
    QStringList PendingDamagedCurves() const;

private:
    TCurve* Get_CurveDepth(const QString& ACurveName, int Depth);
    TCurve* FindOpenCurve(const QString& FileName);
    void ShowDamagedCurves();

    QString FCurvesDirectory;
    // Guards FDamagedCurves.
    mutable std::mutex FDamagedCurvesLock;
    QStringList FDamagedCurves;
    // Receives the queued message; freed with the manager, which drops a
    // message still queued.
    std::unique_ptr<QObject> FReportContext;
};

// The program's curve registry (owned by src/app; null before start-up).
extern TGlobalCurveManager* GlobalCurveManager;
