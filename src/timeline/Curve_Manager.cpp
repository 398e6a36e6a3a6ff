/*
 * Keeps curves as files of 32-bit samples behind a short header and evaluates them by position. A
 * curve object opens or creates its file, and CalcNumValues copies the samples into a memory
 * block. Writers go through the stream lock, change the file first and the block after it, while
 * readers take no lock and use only the atomically published block. The build methods shape a
 * range by writing sample after sample through SetValueAtPosititon. The manager turns a name into
 * an open curve: one already open, a file on disk, or one the user picks or has created. It also
 * gathers reports of damaged files into one message.
 */
#include "timeline/Curve_Manager.h"

#include "foundation/Global_Log.h"
#include "foundation/ZEL_Services.h"
#include "project/Datei_Stream.h"
#include "services/MainWindowServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>

#include <algorithm>
#include <cmath>
#include <mutex>

// Its 22 characters are counted in kCurveHeaderBytes below, so a change of length must be made
// there too.
const QString CurveFileKennung = QStringLiteral("ZEL-Tarvix2-Curve-file");

TGlobalCurveManager* GlobalCurveManager = nullptr;

namespace {

const QString kCurveLogSource = QStringLiteral("Custom track");

void curveLog(const QString& Text) { GlobalApplicationHintText(Text, true, kCurveLogSource); }

// Rounds to the nearest integer, halves to even, within the 32-bit range.
int32_t roundCurveSample(double Value) {
    const double R = std::nearbyint(Value);
    // Written as a negated comparison so that NaN, which fails every ordering test, also ends here
    // and never reaches the cast.
    if (!(R >= -2147483648.0)) return INT32_MIN;
    if (R > 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(R);
}

// The stream's lock for one operation.
class TCurveStreamLock {
public:
    // Holds the critical area until the end of the scope, early returns included. Whatever moves
    // the stream's position needs it, as the position is shared by all users of the stream.
    explicit TCurveStreamLock(TQMXFileStream& S) : FStream(S) { FStream.EnterCriticalArea(); }
    ~TCurveStreamLock() { FStream.LeaveCriticalArea(); }
    TCurveStreamLock(const TCurveStreamLock&) = delete;
    TCurveStreamLock& operator=(const TCurveStreamLock&) = delete;

private:
    TQMXFileStream& FStream;
};

// The header, the version and nothing else: the smallest curve file.
constexpr int64_t kCurveHeaderBytes = 4 + 2 * 22 + 4;

}  // namespace

// ---------------------------------------------------------------------------
// TCurve
// ---------------------------------------------------------------------------

TCurve::TCurve(TGlobalCurveManager* AOwner, const QString& ACurveName) : TDataFile(AOwner) {
    // A file that cannot be opened or has a wrong header leaves the object without a stream: reads
    // then give 0 and writes do nothing. The bad file itself is not overwritten.
    SetDataFileName(ACurveName);
    if (QFileInfo::exists(ACurveName)) {
        FDataStream = std::make_unique<TQMXFileStream>(ACurveName, fmOpenReadWrite, false, true);
        if (!FDataStream->IsOpen() || !ReadHeader()) {
            curveLog(QStringLiteral("TCurve: not a curve file: ") + ACurveName);
            if (AOwner)
                AOwner->ReportDamagedCurve(ACurveName);
            else
                StorageMessageBoxOK(QStringLiteral("This file is not a curve-file"), QStringLiteral("TCurve-error"),
                                    20000);
            FDataStream.reset();
        }
        return;
    }
    // A new file: created empty, then opened like any other so that a later
    // reopen (CopyToFile) never truncates it.
    {
        TQMXFileStream Create(ACurveName, fmCreate, false, true);
        if (!Create.IsOpen()) return;
    }
    FDataStream = std::make_unique<TQMXFileStream>(ACurveName, fmOpenReadWrite, false, true);
    if (!FDataStream->IsOpen()) {
        FDataStream.reset();
        return;
    }
    // Set before WriteHeader, which writes this value into the file.
    FVersion = 0;
    WriteHeader();
    // Fills positions 0 to 100, which gives a new curve 101 samples rising in an S shape from 0 to
    // CurveSampleMax.
    if (AOwner && AOwner->InitializeNewCurves) BuildCosinus(0, 100, 0, CurveSampleMax);
}

TCurve::~TCurve() { FDataStream.reset(); }

// A curve without a stream counts as read-only.
bool TCurve::IsReadOnly() const { return !FDataStream || FDataStream->IsReadOnly(); }

bool TCurve::ReadHeader() {
    TQMXFileStream& S = *FDataStream;
    // A file too short for the header and the version is no curve file; the
    // header is never read beyond the end.
    if (S.Size() < kCurveHeaderBytes) return false;
    S.SetPosition(0);
    S.ClearReadError();
    const int32_t Count = S.ReadInteger();
    // The stored length is checked before the string is read, so an unrelated file's first four
    // bytes are never taken as the length of a string to load.
    if (Count != CurveFileKennung.size()) return false;
    // Back to the start, because ReadString reads the length itself.
    S.SetPosition(0);
    FKennung = S.ReadString();
    if (S.ReadError() || FKennung.compare(CurveFileKennung, Qt::CaseInsensitive) != 0) return false;
    FVersion = S.ReadInteger();
    if (S.ReadError()) return false;
    // The samples begin where the version ends; every sample address is computed from this offset.
    FDataOffset = static_cast<int32_t>(S.Position());
    CalcNumValues();
    return true;
}

void TCurve::WriteHeader() {
    if (!FDataStream || FDataStream->IsReadOnly()) return;
    TQMXFileStream& S = *FDataStream;
    S.SetPosition(0);
    S.WriteString(CurveFileKennung);
    S.WriteInteger(FVersion);
    FKennung = CurveFileKennung;
    FDataOffset = static_cast<int32_t>(S.Position());
    CalcNumValues();
}

// Derives the sample count from the file size and loads the samples if the block does not match
// it. Bytes after the last whole sample are not counted: 410 data bytes give 102 samples. It takes
// the stream lock itself, in two separate steps.
int TCurve::CalcNumValues() {
    const int32_t Old = FNumValues.load();
    int64_t Size = 0;
    if (FDataStream) {
        TCurveStreamLock Lock(*FDataStream);
        Size = std::max<int64_t>(FDataStream->Size() - FDataOffset, 0);
    }
    FDataSize.store(Size);
    const int32_t Count = static_cast<int32_t>(std::min<int64_t>(Size / 4, INT32_MAX));
    if (FDataStream) {
        // The samples are read once and kept: evaluations on the render and
        // audio threads then never touch the file.
        TCurveStreamLock Lock(*FDataStream);
        TSampleBlock* Current = FSamples.load(std::memory_order_relaxed);
        // After an append the block already has the new count, so the file is not read again for
        // each added sample.
        if (!Current || Current->Count.load(std::memory_order_relaxed) != size_t(Count)) {
            TSampleBlock& Block = NewSampleBlock(size_t(Count), 0);
            for (int32_t I = 0; I < Count; ++I)
                Block.Data[size_t(I)].store(ReadSampleAt(FDataOffset + 4 * int64_t(I)), std::memory_order_relaxed);
            Block.Count.store(size_t(Count), std::memory_order_relaxed);
            // Published only once filled, so a reader that sees the pointer also sees the samples
            // and their count.
            FSamples.store(&Block, std::memory_order_release);
        }
    }
    FNumValues.store(Count, std::memory_order_release);
    // Called with the stream lock released, and only when the count really changed.
    if (Count != Old && OnNumValuesChanged) OnNumValuesChanged(this);
    return Count;
}

// The lock is held from closing to reopening, so no other locked operation meets the closed
// stream. The stream is reopened whether or not the copy succeeded.
bool TCurve::CopyToFile(const QString& AFileName) {
    if (!FDataStream) return false;
    TCurveStreamLock Lock(*FDataStream);
    const QString Source = FDataStream->FileName();
    // Copying a file onto itself would delete it first.
    if (QFileInfo(AFileName).canonicalFilePath() == QFileInfo(Source).canonicalFilePath()) return true;
    FDataStream->Close();
    // QFile::copy refuses to overwrite an existing file.
    if (QFileInfo::exists(AFileName)) QFile::remove(AFileName);
    const bool Result = QFile::copy(Source, AFileName);
    FDataStream->Open(true);
    return Result;
}

// The caller holds the stream lock, since this moves the shared position.
int32_t TCurve::ReadSampleAt(int64_t BytePos) {
    FDataStream->SetPosition(BytePos);
    return FDataStream->ReadInteger();
}

// Makes a block holding the first Keep samples of the current one, but does not publish it: the
// caller fills it and then stores it in FSamples. The caller holds the stream lock.
TCurve::TSampleBlock& TCurve::NewSampleBlock(size_t MinCapacity, size_t Keep) {
    TSampleBlock* Old = FSamples.load(std::memory_order_relaxed);
    auto Block = std::make_unique<TSampleBlock>(std::max<size_t>(MinCapacity, 1));
    if (Old) {
        Keep = std::min({Keep, Old->Count.load(std::memory_order_relaxed), Block->Capacity});
        for (size_t I = 0; I < Keep; ++I)
            Block->Data[I].store(Old->Data[I].load(std::memory_order_relaxed), std::memory_order_relaxed);
        Block->Count.store(Keep, std::memory_order_relaxed);
    }
    TSampleBlock& Result = *Block;
    // Replaced blocks stay in this list, because a reader without a lock may still be using a
    // pointer it loaded earlier.
    FSampleBlocks.push_back(std::move(Block));
    return Result;
}

// Positions outside the curve give the nearest end: with 101 samples, -5 reads sample 0 and 500
// reads sample 100. An empty curve gives 0.
int32_t TCurve::GetValueAtPosition(int APosition) {
    const int32_t N = FNumValues.load(std::memory_order_acquire);
    if (!FDataStream || N <= 0) return 0;
    const TSampleBlock* Block = FSamples.load(std::memory_order_acquire);
    // The index is limited by the block's own count, not by FNumValues, as the two are updated at
    // different moments.
    const size_t Count = Block ? Block->Count.load(std::memory_order_acquire) : 0;
    if (Count == 0) return 0;
    return Block->Data[size_t(std::clamp<int64_t>(APosition, 0, int64_t(Count) - 1))].load(std::memory_order_relaxed);
}

// Overwrites a sample, or appends one when APosition equals the count. Positions further on are
// ignored, so a curve has no gaps and can only be extended in ascending order.
void TCurve::SetValueAtPosititon(int APosition, int32_t Wert) {
    if (!FDataStream || FDataStream->IsReadOnly() || APosition < 0) return;
    bool Grew = false;
    {
        TCurveStreamLock Lock(*FDataStream);
        if (APosition > FNumValues.load()) return;
        const int64_t Pos = FDataOffset + 4 * int64_t(APosition);
        const int64_t OldSize = FDataStream->Size();
        if (Pos > OldSize) return;
        FDataStream->SetPosition(Pos);
        FDataStream->WriteInteger(Wert);
        Grew = FDataStream->Size() != OldSize;
        TSampleBlock* Block = FSamples.load(std::memory_order_relaxed);
        const size_t Count = Block ? Block->Count.load(std::memory_order_relaxed) : 0;
        if (size_t(APosition) < Count) {
            Block->Data[size_t(APosition)].store(Wert, std::memory_order_relaxed);
        } else if (Grew && size_t(APosition) == Count) {
            // Appends in place while there is room, else into a block twice the size.
            if (!Block || Count >= Block->Capacity) {
                TSampleBlock& Larger = NewSampleBlock(std::max<size_t>(Count * 2, 64), Count);
                Larger.Data[Count].store(Wert, std::memory_order_relaxed);
                Larger.Count.store(Count + 1, std::memory_order_relaxed);
                FSamples.store(&Larger, std::memory_order_release);
            } else {
                Block->Data[Count].store(Wert, std::memory_order_relaxed);
                // The value is stored before the count is released, so a reader that sees the new
                // count also finds the new sample.
                Block->Count.store(Count + 1, std::memory_order_release);
            }
        }
    }
    // Outside the block above, so the lock is free when CalcNumValues takes it and calls the
    // change handler.
    if (Grew) CalcNumValues();
}

double TCurve::GetFaktorAtPosition(int APosition) { return GetValueAtPosition(APosition) / double(CurveSampleMax); }

void TCurve::SetFaktorAtPosititon(int APosition, double Wert) {
    Wert = std::clamp(Wert, -1.0, 1.0);
    SetValueAtPosititon(APosition, roundCurveSample(Wert * double(CurveSampleMax)));
}

// Takes the nearest sample without interpolation. With 101 samples, 0.5 gives 50.5, which rounds
// to the even 50; 1.0 gives 101, which is read as the last sample, 100.
double TCurve::GetFaktorAtFaktorPos(double AFaktorPos) {
    const double X = AFaktorPos * FNumValues.load();
    if (!(X == X)) return GetFaktorAtPosition(0);
    // Limited before the cast, because converting a double outside the int range is undefined.
    return GetFaktorAtPosition(int(std::clamp(std::nearbyint(X), -1.0, double(INT32_MAX))));
}

double TCurve::GetSplineFaktorAtFaktorPos(double AFaktorPos) noexcept {
    const int32_t N = FNumValues.load(std::memory_order_acquire);
    if (!FDataStream || N <= 0) return 0.0;
    double X = AFaktorPos * N;
    if (!(X > 0.0)) X = 0.0;  // also for NaN
    if (X > N) X = N;
    const double Whole = std::trunc(X);
    const int64_t I = static_cast<int64_t>(Whole);
    // A neighbour past the last sample counts as full value: at 1.0 both are past the end and the
    // result is 1, whatever the last sample holds.
    double A = 1.0;
    double B = 1.0;
    if (const TSampleBlock* Block = FSamples.load(std::memory_order_acquire)) {
        const auto Count = int64_t(Block->Count.load(std::memory_order_acquire));
        if (I < Count) A = Block->Data[size_t(I)].load(std::memory_order_relaxed) / double(CurveSampleMax);
        if (I + 1 < Count) B = Block->Data[size_t(I + 1)].load(std::memory_order_relaxed) / double(CurveSampleMax);
    }
    const double R = A + (B - A) * (X - Whole);
    return std::clamp(R, 0.0, 1.0);
}

// Follows half a sine wave from FromVal to ToVal: S runs from 0 over 1 to 2, so the middle
// position gets FromVal plus half of Diff. FromPos may be at most the current count, or the writes
// are ignored.
void TCurve::BuildCosinus(int FromPos, int ToPos, int FromVal, int ToVal) {
    if (ToPos <= FromPos) return;
    // Subtracted unsigned, as signed overflow would be undefined.
    const int32_t Diff = static_cast<int32_t>(static_cast<uint32_t>(ToVal) - static_cast<uint32_t>(FromVal));
    for (int I = FromPos; I <= ToPos; ++I) {
        const double S = std::sin(double(I - FromPos) / double(ToPos - FromPos) * M_PI - M_PI / 2.0) + 1.0;
        SetValueAtPosititon(I, roundCurveSample(FromVal + (Diff / 2.0) * S));
    }
}

void TCurve::BuildLinear(int FromPos, int ToPos, int FromVal, int ToVal) {
    if (ToPos < FromPos) return;
    // At least 1, so a range of a single position gets FromVal instead of a division by zero.
    const double D = std::max(ToPos - FromPos, 1);
    for (int I = FromPos; I <= ToPos; ++I)
        SetValueAtPosititon(I, roundCurveSample(FromVal + (I - FromPos) / D * (double(ToVal) - FromVal)));
}

// Turns the range by half a turn about the middle of its diagonal, working inwards in pairs. With
// 100 samples, positions 20 and 80 holding 10% and 50% of CurveSampleMax become 50% and 90%.
// Samples on the diagonal stay as they are.
void TCurve::BuildMirror(int FromPos, int ToPos) {
    const double N = FNumValues.load();
    if (N <= 0) return;
    while (FromPos <= ToPos) {
        const double A = std::nearbyint(FromPos / N * CurveSampleMax);
        const double B = std::nearbyint(ToPos / N * CurveSampleMax);
        // Both values are read before either is written; at a middle position where the two meet,
        // both writes therefore store the same result.
        const double U = GetValueAtPosition(FromPos);
        const double V = GetValueAtPosition(ToPos);
        SetValueAtPosititon(FromPos, roundCurveSample(A + B - V));
        SetValueAtPosititon(ToPos, roundCurveSample(B + A - U));
        ++FromPos;
        --ToPos;
    }
}

// Repeats the end samples beyond the curve, so BuildSmooth can look at neighbours past either end.
double TCurve::ClampedFaktor(int Index) {
    const int N = FNumValues.load();
    if (Index < 0) Index = 0;
    if (Index >= N) Index = N - 1;
    return GetFaktorAtPosition(Index);
}

void TCurve::BuildSmooth(int FromPos, int ToPos) {
    if (ToPos <= FromPos) return;
    // Read up front, because the last step overwrites this sample.
    const double Target = ClampedFaktor(ToPos);
    double S = (ClampedFaktor(FromPos - 2) - ClampedFaktor(FromPos)) / 2.0;
    double W = ClampedFaktor(FromPos);
    for (int I = FromPos + 1; I <= ToPos; ++I) {
        const double F0 = ClampedFaktor(I);
        const double F1 = ClampedFaktor(I + 1);
        const double F2 = ClampedFaktor(I + 2);
        // A weighted mean of slopes: to the target, the previous step, and to the samples ahead.
        // The weights 2 + 2 + 3 + 2 + 1 make 10, so on a straight run with S already equal to its
        // slope the step stays the same.
        S = (2.0 * (Target - W) / double(ToPos - I + 1) + 2.0 * S + 3.0 * (F0 - W) + 2.0 * (F1 - F0) + (F2 - F1)) /
            10.0;
        W += S;
        SetFaktorAtPosititon(I, W);
    }
}

// ---------------------------------------------------------------------------
// TGlobalCurveManager
// ---------------------------------------------------------------------------

TGlobalCurveManager::TGlobalCurveManager() : FReportContext(std::make_unique<QObject>()) {}
// Destroying FReportContext discards a message still queued for it, whose lambda holds a pointer
// to this manager.
TGlobalCurveManager::~TGlobalCurveManager() = default;

// Only the first name in an empty list queues the message; later ones join the list until it is
// shown. Three damaged files found in a row thus give one box with three names. The box appears in
// the thread FReportContext belongs to.
void TGlobalCurveManager::ReportDamagedCurve(const QString& FileName) {
    bool First = false;
    {
        std::lock_guard<std::mutex> Guard(FDamagedCurvesLock);
        if (FDamagedCurves.contains(FileName)) return;
        First = FDamagedCurves.isEmpty();
        FDamagedCurves << FileName;
    }
    if (!First) return;
    if (QCoreApplication::instance())
        QMetaObject::invokeMethod(
            FReportContext.get(), [this] { ShowDamagedCurves(); }, Qt::QueuedConnection);
    else
        ShowDamagedCurves();
}

QStringList TGlobalCurveManager::PendingDamagedCurves() const {
    std::lock_guard<std::mutex> Guard(FDamagedCurvesLock);
    return FDamagedCurves;
}

void TGlobalCurveManager::ShowDamagedCurves() {
    QStringList Names;
    {
        std::lock_guard<std::mutex> Guard(FDamagedCurvesLock);
        // The list is emptied under the lock and the box shown after it, so other threads can go
        // on reporting; the next report then queues a new message.
        Names.swap(FDamagedCurves);
    }
    if (Names.isEmpty()) return;
    StorageMessageBoxOK(QStringLiteral("This file is not a curve-file") + QStringLiteral("\r\n\r\n") +
                            Names.join(QStringLiteral("\r\n")),
                        QStringLiteral("TCurve-error"), 20000);
}

bool TGlobalCurveManager::HandlesFile(const QString& FileName) {
    return QFileInfo(FileName).suffix().compare(QStringLiteral("crv"), Qt::CaseInsensitive) == 0;
}

// The cast is unchecked and relies on this manager holding nothing but TCurve objects.
TCurve* TGlobalCurveManager::GetCurve(int Index) { return static_cast<TCurve*>(GetDataFile(Index)); }

// Replaces the last extension and keeps the folder: "a/fade.v2.txt" becomes "a/fade.v2.crv", but
// "fade.v2" becomes "fade.crv". Empty names, folders and a bare ".crv" give an empty string.
QString TGlobalCurveManager::NormalizedCurveName(const QString& ACurveName) {
    const QString Given = ACurveName.trimmed();
    if (Given.isEmpty() || Given.endsWith(QLatin1Char('/'))) return {};
    const QString Clean = QDir::cleanPath(Given);
    const QFileInfo Info(Clean);
    const QString Base = Info.completeBaseName();
    if (Base.isEmpty()) return {};
    const QString File = Base + QStringLiteral(".crv");
    return Clean.contains(QLatin1Char('/')) ? Info.path() + QLatin1Char('/') + File : File;
}

bool TGlobalCurveManager::MayCreateCurveFile(const QString& FileName) const {
    if (FCurvesDirectory.isEmpty() || FileName.isEmpty()) return false;
    const QFileInfo Target(FileName);
    // The link test is needed besides exists(), which follows links and is false for one whose
    // target is missing.
    if (!Target.isAbsolute() || Target.isSymLink() || Target.exists()) return false;
    // Canonical paths resolve links and "..", and are empty for a folder that does not exist, so
    // the folder must already be there.
    const QString Folder = QFileInfo(Target.absolutePath()).canonicalFilePath();
    const QString Curves = QFileInfo(FCurvesDirectory).canonicalFilePath();
    if (Folder.isEmpty() || Curves.isEmpty()) return false;
    // The added slash keeps a sibling such as "curves2" from passing as a subfolder of "curves".
    return Folder == Curves || Folder.startsWith(Curves + QLatin1Char('/'));
}

TCurve* TGlobalCurveManager::FindOpenCurve(const QString& FileName) {
    std::lock_guard<std::recursive_mutex> Guard(Access_CS);
    for (int I = 0; I < GetDataFileCount(); ++I)
        if (TCurve* C = GetCurve(I); C && C->CurveName().compare(FileName, Qt::CaseInsensitive) == 0) return C;
    return nullptr;
}

TCurve* TGlobalCurveManager::Get_Curve(const QString& ACurveName) { return Get_CurveDepth(ACurveName, 0); }

// Looks among the open curves first, then on disk, and asks the user last. A null result means
// there is no usable name, or the user's answer led to no file.
TCurve* TGlobalCurveManager::Get_CurveDepth(const QString& ACurveName, int Depth) {
    const QString Name = NormalizedCurveName(ACurveName);
    if (Name.isEmpty()) return nullptr;
    if (TCurve* Open = FindOpenCurve(Name)) return Open;
    // The file as it is spelt on the disk: the extension in either case.
    const QString Upper = Name.left(Name.size() - 3) + QStringLiteral("CRV");
    for (const QString& Candidate : {ACurveName.trimmed(), Name, Upper}) {
        if (!HandlesFile(Candidate) || !QFileInfo(Candidate).isFile()) continue;
        // The spelling on disk may differ from Name, for example "./a.crv" against "a.crv", and
        // the curve may be open under it.
        if (TCurve* Open = FindOpenCurve(Candidate)) return Open;
        return new TCurve(this, Candidate);
    }

    // Missing: only the user's answer may name another file or create one.
    QString Asked = Name;
    // Without a handler the answer is cfaCancelled, so nothing is created unasked.
    const TCurveFileAnswer Answer = CallOr(MainWindowServices().AskForMissingCurve, cfaCancelled, Asked);
    if (Answer == cfaCancelled) return nullptr;
    // An existing file is looked up from the start. The depth limit is needed because a chosen
    // "x.txt" is sought as "x.crv" and, if that is missing, asked for again.
    if (QFileInfo(Asked).isFile()) return Depth < 4 ? Get_CurveDepth(Asked, Depth + 1) : nullptr;
    if (Answer != cfaCreate) return nullptr;
    const QString NewName = NormalizedCurveName(Asked);
    if (!MayCreateCurveFile(NewName)) {
        curveLog(QStringLiteral("Curve file not created (outside the curves folder \"") + FCurvesDirectory +
                 QStringLiteral("\"): ") + NewName);
        return nullptr;
    }
    curveLog(QStringLiteral("Creating curve file: ") + NewName);
    auto* Curve = new TCurve(this, NewName);
    return Curve;
}
