// Destructive edit operations of a wave document: each works in place on the
// open WAV through ReadSamples and WriteSamples with a small transfer buffer
// and shows the program-wide progress window while it runs.
#include "audio/WaveDatei_Manager.h"

#include "foundation/Global_Log.h"
#include "foundation/ZEL_MessageBox.h"
#include "project/Datei_SectionItem.h"
#include "services/WindowLayerServices.h"

#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// Edits ranges of frames, each given by its start and an end that is not included. Moves between
// positions or files go through transferWaveFrames, changes of the sample values through
// RewriteFrames, and both work in chunks sized by transferFrames. Deleting, and copying to a short
// new file, end in TruncateWaveFile, which closes and reopens the document it cuts; most other
// operations finish with OpenTempGrafikFiles. Nothing is rolled back: after a failure the chunks
// already written stay as they are.
constexpr int64_t cWaveTransferBytes = 800;

void waveEditLog(const QString& Text) { GlobalApplicationHintText(Text, true, QStringLiteral("ZEL Wavefile manager")); }

// The progress window for one operation: shown on creation, hidden at its
// end in every case.
class TWaveEditProgress {
public:
    TWaveEditProgress(const QString& Titel, const QString& Text1, const QString& Text2, int64_t Max)
        : FWindow(WindowLayerServices().ProgressWindow) {
        // Without a window every call here does nothing, and the edit runs just the same.
        if (!FWindow) return;
        FWindow->SetTitel(Titel);
        FWindow->SetText1(Text1);
        FWindow->SetText2(Text2);
        FWindow->SetMaxProgress(Max);
        FWindow->SetProgress(0);
        FWindow->Show();
    }
    ~TWaveEditProgress() {
        if (FWindow) FWindow->Hide(false);
    }
    // A copy would hide the window at its own end while the operation still runs.
    TWaveEditProgress(const TWaveEditProgress&) = delete;
    TWaveEditProgress& operator=(const TWaveEditProgress&) = delete;
    void SetProgress(int64_t Value) {
        if (FWindow) FWindow->SetProgress(Value);
    }
    void SetText1(const QString& Value) {
        if (FWindow) FWindow->SetText1(Value);
    }

private:
    TSectionItemProgressWindow* FWindow;
};

// The range is symmetric, so even an unchanged -32768 comes out as -32767. A sum of 20000 and
// 20000 becomes 32767.
int clipWaveSample(int64_t Value) { return int(std::clamp<int64_t>(Value, -32767, 32767)); }

// Sample x factor / 1000, the product in 64 bits, halves away from zero.
int64_t scaleWaveSample(int64_t Sample, int64_t Promille) {
    // For -5 at 500 the product is -2500; its magnitude plus 500 gives 3000, so the result is -3.
    // Rounding the magnitude treats both signs alike.
    const int64_t p = Sample * Promille;
    const int64_t q = (std::llabs(p) + 500) / 1000;
    return p < 0 ? -q : q;
}

// In the default rounding mode 2.5 gives 2 and 3.5 gives 4, unlike scaleWaveSample, which rounds
// halves away from zero.
int64_t roundHalfEvenEdit(double Value) { return int64_t(std::nearbyint(Value)); }

QString percentText(double Value) { return QString::number(Value, 'f', 2); }

// Frames per transfer: at most 800 bytes, whole frames, at least one.
int64_t transferFrames(int64_t Bytes, int64_t FrameSize) {
    // With 4-byte frames 800 bytes make 200 frames, and 6 bytes make 1. The minimum of one keeps
    // the copying loops moving; FrameSize must not be 0.
    return std::max<int64_t>(std::min(Bytes, cWaveTransferBytes) / FrameSize, 1);
}

// A source file opened as a temporary document of the global list.
struct TWaveEditSource {
    TWaveDatei Doc;
    // A failed open is not reported here; callers compare Doc.WaveDateiName() with the name they
    // asked for.
    explicit TWaveEditSource(const QString& Name) : Doc(GlobalWaveDateiManager) { Doc.OpenFiles(Name); }
};

// Copies Count frames from Source at SrcPos to Target at DstPos, first to
// last, in transfers of Frames frames; false when a read yields nothing or a
// write takes fewer frames than were read.
bool transferWaveFrames(TWaveDatei& Source, int64_t SrcPos, TWaveDatei& Target, int64_t DstPos, int64_t Count,
                        int64_t Frames, std::vector<int16_t>& Buffer, const std::function<void(int64_t)>& Done) {
    // Source and Target may be the same document. If the areas overlap, DstPos then has to lie
    // below SrcPos, or frames are overwritten before they are read. Buffer must hold Frames
    // frames.
    const int64_t frameSize = Source.Bytes_per_Sample();
    int64_t moved = 0;
    // A Count of 0 succeeds without a transfer. DeleteSamples needs this when the range reaches
    // the end of the file, and InsertWaveFile when it appends.
    while (moved < Count) {
        const int64_t want = std::min(Frames, Count - moved);
        const int64_t got = Source.ReadSamples(SrcPos + moved, want, Buffer.data(), int64_t(Buffer.size()) * 2);
        if (got <= 0) return false;
        const int64_t put = Target.WriteSamples(DstPos + moved, got, Buffer.data(), got * frameSize);
        if (put > 0) moved += put;
        // Put is passed on even when it is negative, which is why the callbacks raise it to 0
        // before adding.
        if (Done) Done(put);
        if (put < got) return false;
    }
    return true;
}

}  // namespace

int64_t TWaveDatei::TransferBufferBytes(int64_t Frames) const {
    return std::min<int64_t>(cWaveTransferBytes, Frames * Bytes_per_Sample());
}

// A short write counts as a failure, not as progress.
bool TWaveDatei::WriteExact(int64_t Pos, const int16_t* Frames, int64_t Count) {
    return WriteSamples(Pos, Count, Frames, Count * Bytes_per_Sample()) == Count;
}

// Reads a chunk, lets Change alter it in place and writes it back to the same position. Change
// also receives the chunk's position, from which FadeSamples works out its factors. Progressed is
// called untested and must not be empty.
bool TWaveDatei::RewriteFrames(int64_t StartSample, int64_t StopSample, std::vector<int16_t>& Buffer, int64_t Frames,
                               const std::function<void(int16_t*, int64_t, int64_t)>& Change,
                               const std::function<void(int64_t)>& Progressed) {
    const int64_t bufferBytes = int64_t(Buffer.size()) * 2;
    for (int64_t pos = StartSample; pos < StopSample;) {
        const int64_t got = ReadSamples(pos, std::min(Frames, StopSample - pos), Buffer.data(), bufferBytes);
        if (got <= 0) return false;
        Change(Buffer.data(), pos, got);
        if (!WriteExact(pos, Buffer.data(), got)) return false;
        pos += got;
        Progressed(pos - StartSample);
    }
    return true;
}

// Position is a byte offset from the start of the file, not a frame number. The method can only
// shorten the file and never cuts into the header; a Position right at the data offset leaves a
// wave without frames.
bool TWaveDatei::TruncateWaveFile(int64_t Position) {
    if (!IsOpen() || Position >= WaveDateiBytes() || Position < WaveInfos.WaveDataOffset) return false;
    // These values are copied before CloseFiles, so the cut does not depend on the state of a
    // closed document.
    const QString name = WaveDateiName();
    const int64_t dataOffset = WaveInfos.WaveDataOffset;
    const int64_t frameSize = Bytes_per_Sample();
    const QString sideName = FGrafikDateiName;
    CloseFiles();
    bool ok = false;
    {
        QFile file(name);
        if (file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly) && file.resize(Position)) {
            // Both sizes fit the new length at once.
            uchar sizes[4];
            // The length of the data stands in the four bytes before the data, the RIFF length at
            // offset 4, without the first 8 bytes of the file. With the data at 44 and a Position
            // of 1044 they become 1000 and 1036.
            qToLittleEndian<uint32_t>(uint32_t(Position - dataOffset), sizes);
            ok = file.seek(dataOffset - 4) && file.write(reinterpret_cast<const char*>(sizes), 4) == 4;
            qToLittleEndian<uint32_t>(uint32_t(Position - 8), sizes);
            // The old result is tested last, so this length is written even if the first one
            // failed.
            ok = file.seek(4) && file.write(reinterpret_cast<const char*>(sizes), 4) == 4 && ok;
            ok = file.flush() && ok;
        }
        if (!ok)
            waveEditLog(QStringLiteral("Wave-file [") + name + QStringLiteral("] could not be cut: ") +
                        file.errorString());
    }
    const int64_t frames = frameSize > 0 ? (Position - dataOffset) / frameSize : 0;
    if (ok && !sideName.isEmpty()) {
        // The side file keeps the records of the frames that remain.
        QFile side(sideName);
        // Rounded up, so a partly filled last record is kept. At 100 frames per record, 250 frames
        // need 3 records, which is 24 bytes.
        const int64_t records = (frames + cWaveGraphicSamplesPerRecord - 1) / cWaveGraphicSamplesPerRecord;
        if (side.open(QIODevice::ReadWrite | QIODevice::ExistingOnly) && side.size() > records * 8)
            side.resize(records * 8);
    }
    FFileDirty = true;
    // Runs after a failed cut too, so that the document is not simply left closed.
    OpenFiles(name);
    // The last record kept may still describe frames that are gone. In the example of 250 frames
    // it is calculated again from 200 to 250.
    if (ok && !sideName.isEmpty() && frames % cWaveGraphicSamplesPerRecord != 0)
        Berechne_Grafikdaten(frames - frames % cWaveGraphicSamplesPerRecord, frames, false);
    return ok;
}

// Moves the frames behind the range down over it and then shortens the file. Of 1000 frames with
// 200 to 300 deleted, the 700 from 300 on move to 200, and the file is cut after frame 900.
// Copying upwards from the front works because the target lies below the source.
bool TWaveDatei::DeleteSamples(int64_t StartSample, int64_t StopSample) {
    if (!IsOpen() || StartSample < 0 || StartSample >= StopSample) return false;
    const int64_t total = WaveDateiSamples();
    if (StopSample > total) return false;
    const int64_t frameSize = Bytes_per_Sample();
    const int64_t tail = total - StopSample;
    const int64_t frames = transferFrames(WaveDateiBytes() - tail * frameSize, frameSize);
    // The buffer counts 16-bit values, hence the division by 2: 200 frames of 4 bytes need 400
    // values.
    std::vector<int16_t> buffer(size_t(frames * frameSize / 2));
    bool moved = true;
    {
        // The inner scope hides the progress window before the file is closed and cut.
        TWaveEditProgress progress(QStringLiteral("Deleting wave-data..."), QStringLiteral("File: ") + WaveDateiName(),
                                   QStringLiteral("Deleting area from: ") + Sample_to_StrZeit(StartSample) +
                                       QStringLiteral(" to: ") + Sample_to_StrZeit(StopSample),
                                   tail);
        int64_t done = 0;
        moved = transferWaveFrames(*this, StopSample, *this, StartSample, tail, frames, buffer, [&](int64_t Put) {
            done += std::max<int64_t>(Put, 0);
            progress.SetProgress(done);
        });
    }
    // The file ends after the last remaining frame, also after a failed move.
    const bool cut = TruncateWaveFile(WaveInfos.WaveDataOffset + (total - (StopSample - StartSample)) * frameSize);
    return moved && cut;
}

bool TWaveDatei::SilentSamples(int64_t StartSample, int64_t StopSample) {
    if (StopSample < StartSample || StartSample < 0) return false;
    // An empty range succeeds even when no file is open, as this test comes first.
    if (StopSample == StartSample) return true;
    if (!IsOpen()) return false;
    const int64_t frameSize = Bytes_per_Sample();
    const int64_t frames = transferFrames(TransferBufferBytes(StopSample - StartSample), frameSize);
    const std::vector<int16_t> zeros(size_t(frames * frameSize / 2), 0);
    TWaveEditProgress progress(QStringLiteral("Making silence..."), QStringLiteral("File: ") + WaveDateiName(),
                               QStringLiteral("Making silence from: ") + Sample_to_StrZeit(StartSample) +
                                   QStringLiteral(" to: ") + Sample_to_StrZeit(StopSample),
                               StopSample - StartSample);
    // Paired with OpenTempGrafikFiles after the loop. A failed write therefore breaks out of the
    // loop and does not return.
    CloseTempGrafikFiles();
    bool ok = true;
    for (int64_t pos = StartSample; pos < StopSample;) {
        // The same zeros serve each write. A short write is accepted here, and the next one goes
        // on behind it.
        const int64_t put = WriteSamples(pos, std::min(frames, StopSample - pos), zeros.data(), frames * frameSize);
        if (put <= 0) {
            ok = false;
            break;
        }
        pos += put;
        progress.SetProgress(pos - StartSample);
    }
    OpenTempGrafikFiles(true);
    return ok;
}

// SampleStop is not compared with the length of the document; a range beyond the end fails when a
// read yields nothing. Nothing here removes the new file after such a failure.
bool TWaveDatei::CopySamplesToNewFile(int64_t SampleStart, int64_t SampleStop, const QString& DateiName) {
    if (SampleStart < 0 || SampleStart >= SampleStop || !IsOpen()) return false;
    // The target is made anew: never this document's own file.
    if (QFileInfo(DateiName).absoluteFilePath() == QFileInfo(WaveDateiName()).absoluteFilePath()) return false;
    if (QFileInfo::exists(DateiName)) {
        // Opening for reading and writing finds out whether an existing target can be replaced.
        // The probe closes again before the target is created.
        QFile probe(DateiName);
        if (!probe.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
            CallOr(WindowLayerServices().MessageBox, int(mrOk),
                   QStringLiteral("The file [%1] must be closed for copying").arg(DateiName), QStringLiteral("WARNING"),
                   MB_OK, MessageBoxTimeOutMS);
            return false;
        }
    }
    TWaveDatei target(GlobalWaveDateiManager);
    if (!target.CreateWaveDatei(DateiName, Channels(), int(SampleRate()), true)) return false;
    const int64_t frameSize = Bytes_per_Sample();
    const int64_t count = SampleStop - SampleStart;
    const int64_t frames = transferFrames(TransferBufferBytes(count), frameSize);
    std::vector<int16_t> buffer(size_t(frames * frameSize / 2));
    bool ok = false;
    {
        TWaveEditProgress progress(QStringLiteral("Copying wave-data..."), QStringLiteral("File: ") + WaveDateiName(),
                                   QStringLiteral("Copying from: ") + Sample_to_StrZeit(SampleStart) +
                                       QStringLiteral(" to: ") + Sample_to_StrZeit(SampleStop),
                                   count);
        int64_t done = 0;
        ok = transferWaveFrames(*this, SampleStart, target, 0, count, frames, buffer, [&](int64_t Put) {
            done += std::max<int64_t>(Put, 0);
            progress.SetProgress(done);
        });
    }
    // The new file holds just the copied frames, not the silence it was
    // made with.
    if (ok && count < cWaveNewFileFrames) ok = target.TruncateWaveFile(target.WaveDataOffset() + count * frameSize);
    return ok;
}

// The range is deleted only after the whole copy succeeded, so a failed copy takes nothing from
// this document. False can also mean that the copy exists and the deletion failed.
bool TWaveDatei::MoveSamplesToNewFile(int64_t SampleStart, int64_t SampleStop, const QString& DateiName) {
    if (!CopySamplesToNewFile(SampleStart, SampleStop, DateiName)) return false;
    return DeleteSamples(SampleStart, SampleStop);
}

// Answers the number of frames inserted, or 0 when nothing was inserted or a transfer failed. In
// the latter case the document may already be changed in part.
int64_t TWaveDatei::InsertWaveFile(int64_t ZielSamplePos, const QString& DateiName) {
    if (!IsOpen()) return 0;
    if (!HasSameWaveFormat(DateiName)) {
        CallOr(WindowLayerServices().MessageBox, int(mrOk),
               QStringLiteral("Number of channels or samplerate is different"),
               QStringLiteral("Error inserting wave-data"), MB_OK, MessageBoxTimeOutMS);
        return 0;
    }
    TWaveEditSource source(DateiName);
    if (source.Doc.WaveDateiName() != DateiName) return 0;
    const int64_t n = WaveDateiSamples();
    const int64_t s = source.Doc.WaveDateiSamples();
    if (s <= 0) return 0;
    // A position past the end appends.
    const int64_t z = std::clamp<int64_t>(ZielSamplePos, 0, n);
    const int64_t frameSize = Bytes_per_Sample();
    // d never exceeds s, so a chunk moved up by s does not overlap its own target.
    const int64_t d = transferFrames(TransferBufferBytes(s), frameSize);
    std::vector<int16_t> buffer(size_t(d * frameSize / 2));
    bool ok = true;
    {
        TWaveEditProgress progress(QStringLiteral("Inserting wave-data..."),
                                   QStringLiteral("from file: ") + source.Doc.WaveDateiName(),
                                   QStringLiteral("at position: ") + Sample_to_StrZeit(z) +
                                       QStringLiteral("  (size: ") + Sample_to_StrZeit(s) + QStringLiteral(")"),
                                   n + s - z);
        int64_t done = 0;
        const std::function<void(int64_t)> count = [&](int64_t Put) {
            done += std::max<int64_t>(Put, 0);
            progress.SetProgress(done);
        };
        // Both branches first write at the old end, so the file grows without a gap. With n 1000,
        // z 900 and s 300, source frames 100 to 300 go to 1000, the own frames 900 to 1000 to
        // 1200, and source frames 0 to 100 to 900. When appending, z equals n and the last two
        // transfers are empty.
        if (n - s < z) {
            // The part behind z is shorter than the source.
            ok = transferWaveFrames(source.Doc, n - z, *this, n, s - (n - z), d, buffer, count) &&
                 transferWaveFrames(*this, z, *this, z + s, n - z, d, buffer, count) &&
                 transferWaveFrames(source.Doc, 0, *this, z, n - z, d, buffer, count);
        } else {
            // With n 1000, z 100, s 300 and d 200, frames 700 to 1000 go to 1000 first. The loop
            // then moves the chunks at 500, 300 and 100 up by 300, which frees 100 to 400 for the
            // source. Starting from the front would overwrite frames not yet moved.
            ok = transferWaveFrames(*this, n - s, *this, n, s, d, buffer, count);
            // Frames z .. n-s-1 move up by s, last chunk first.
            for (int64_t c = n - s - d; ok && c > z - d; c -= d) {
                // The chunk nearest to z may be a partial one: with z at 150 the chunk from 100 to
                // 300 shrinks to 150 to 300.
                const int64_t lo = std::max(c, z);
                ok = transferWaveFrames(*this, lo, *this, lo + s, c + d - lo, d, buffer, count);
            }
            // Skipped after a failed move, since the source would then overwrite frames that have
            // no copy yet.
            ok = ok && transferWaveFrames(source.Doc, 0, *this, z, s, d, buffer, count);
        }
        OpenTempGrafikFiles(true);
    }
    return ok ? s : 0;
}

int64_t TWaveDatei::ReplaceByWaveFile(int64_t ZielSamplePos, const QString& DateiName) {
    return MixOrReplace(ZielSamplePos, DateiName, false);
}

int64_t TWaveDatei::MixInWaveFile(int64_t ZielSamplePos, const QString& DateiName) {
    return MixOrReplace(ZielSamplePos, DateiName, true);
}

// Writes the source over the document from the position on, with Mix adding the document's own
// samples first. A failure answers 0, although the chunks before it are already written.
int64_t TWaveDatei::MixOrReplace(int64_t ZielSamplePos, const QString& DateiName, bool Mix) {
    if (!IsOpen() || !HasSameWaveFormat(DateiName)) return 0;
    TWaveEditSource source(DateiName);
    if (source.Doc.WaveDateiName() != DateiName) return 0;
    const int64_t s = source.Doc.WaveDateiSamples();
    if (s <= 0) return 0;
    // A position past the end appends.
    const int64_t dst0 = std::clamp<int64_t>(ZielSamplePos, 0, WaveDateiSamples());
    const int64_t frameSize = Bytes_per_Sample();
    const int channels = IsStereo() ? 2 : 1;
    const int64_t d = transferFrames(TransferBufferBytes(s), frameSize);
    std::vector<int16_t> buffer(size_t(d * frameSize / 2));
    std::vector<int16_t> own(buffer.size());
    bool ok = true;
    {
        TWaveEditProgress progress(QStringLiteral("Merging wave-data..."),
                                   QStringLiteral("from file: ") + source.Doc.WaveDateiName(),
                                   QStringLiteral("at position: ") + Sample_to_StrZeit(dst0) +
                                       QStringLiteral("  (size: ") + Sample_to_StrZeit(s) + QStringLiteral(")"),
                                   s);
        for (int64_t src = 0; src < s;) {
            const int64_t k = source.Doc.ReadSamples(src, std::min(d, s - src), buffer.data(), d * frameSize);
            if (k <= 0) {
                ok = false;
                break;
            }
            const int64_t dst = dst0 + src;
            if (Mix) {
                // Near the end of the document m can be smaller than k. The source frames beyond m
                // have nothing to be mixed with and are written unchanged.
                const int64_t m = ReadSamples(dst, k, own.data(), k * frameSize);
                for (int64_t i = 0; i < m * channels; ++i)
                    buffer[size_t(i)] = int16_t(clipWaveSample(int64_t(buffer[size_t(i)]) + own[size_t(i)]));
            }
            const int64_t put = WriteSamples(dst, k, buffer.data(), k * frameSize);
            if (put > 0) src += put;
            progress.SetProgress(src);
            if (put < k) {
                ok = false;
                break;
            }
        }
        OpenTempGrafikFiles(true);
    }
    return ok ? s : 0;
}

// Promille is either the factor itself in thousandths or, with PromilleAsMaxValue, the sample
// value that the loudest sample shall reach. The second case reads the range twice, first for the
// peak and then for the change. MaxValuePos is set only in that case, and not if the range is
// silent.
bool TWaveDatei::NormalizeSamples(int64_t StartSample, int64_t StopSample, int Promille, bool PromilleAsMaxValue,
                                  int64_t& MaxValuePos) {
    if (StartSample < 0 || StartSample >= StopSample || !IsOpen()) return false;
    const int64_t target = std::clamp(Promille, 0, 32767);
    const int64_t frameSize = Bytes_per_Sample();
    const int channels = IsStereo() ? 2 : 1;
    const int64_t frames = transferFrames(TransferBufferBytes(StopSample - StartSample), frameSize);
    std::vector<int16_t> buffer(size_t(frames * frameSize / 2));
    const QString range = QStringLiteral("From ") + Sample_to_StrZeit(StartSample) + QStringLiteral(" to ") +
                          Sample_to_StrZeit(StopSample) + QStringLiteral(".");
    TWaveEditProgress progress(
        QStringLiteral("Normalizing wave-data..."),
        PromilleAsMaxValue ? QStringLiteral("to max-value of %1. Searching maximum to calculate factor...").arg(target)
                           : QStringLiteral("to: ") + percentText(double(target) / 10.0) + QStringLiteral(" percent."),
        range, StopSample - StartSample);
    int64_t factor = target;
    if (PromilleAsMaxValue) {
        int64_t peak = 0;
        for (int64_t pos = StartSample; pos < StopSample;) {
            const int64_t got = ReadSamples(pos, std::min(frames, StopSample - pos), buffer.data(), frames * frameSize);
            // Leaving at once is enough here, as the search has not changed any sample yet.
            if (got <= 0) return false;
            for (int64_t f = 0; f < got; ++f)
                for (int c = 0; c < channels; ++c) {
                    const int64_t v = buffer[size_t(f * channels + c)];
                    // The comparison is strict, so of several equal peaks the first one gives
                    // MaxValuePos. All channels share one peak and later one factor, which keeps
                    // their balance.
                    if (v > peak || -v > peak) {
                        peak = std::abs(v);
                        MaxValuePos = pos + f;
                    }
                }
            pos += got;
            progress.SetProgress(pos - StartSample);
        }
        // Silence has the peak 0, by which the next line could not divide.
        peak = std::max<int64_t>(peak, 1);
        // A target of 16000 with a peak of 8000 gives 2000, a doubling. The limit allows a gain of
        // 32.767 at most, so a peak of 100 reaches only 3277 even for the target 32767.
        factor = std::min<int64_t>(roundHalfEvenEdit(double(target) * 1000.0 / double(peak)), 32767);
        progress.SetText1(QStringLiteral("to: ") + percentText(double(factor) / 10.0) + QStringLiteral(" percent."));
        progress.SetProgress(0);
    }
    const bool ok = RewriteFrames(
        StartSample, StopSample, buffer, frames,
        [&](int16_t* Block, int64_t, int64_t Count) {
            for (int64_t i = 0; i < Count * channels; ++i)
                Block[i] = int16_t(clipWaveSample(scaleWaveSample(Block[i], factor)));
        },
        [&](int64_t Done) { progress.SetProgress(Done); });
    // Also runs after a failure, because the chunks before it already hold changed samples.
    OpenTempGrafikFiles(true);
    return ok;
}

bool TWaveDatei::FadeSamples(int64_t StartSample, int64_t StopSample, int FromPromille, int ToPromille) {
    if (StartSample < 0 || StartSample >= StopSample || !IsOpen()) return false;
    const int64_t from = std::clamp(FromPromille, 0, 32767);
    const int64_t to = std::clamp(ToPromille, 0, 32767);
    const int64_t frameSize = Bytes_per_Sample();
    const int channels = IsStereo() ? 2 : 1;
    const int64_t frames = transferFrames(TransferBufferBytes(StopSample - StartSample), frameSize);
    std::vector<int16_t> buffer(size_t(frames * frameSize / 2));
    TWaveEditProgress progress(QStringLiteral("Fading wave-data..."),
                               QStringLiteral("From ") + percentText(double(from) / 10.0) + QStringLiteral(" to: ") +
                                   percentText(double(to) / 10.0) + QStringLiteral(" percent."),
                               QStringLiteral("From ") + Sample_to_StrZeit(StartSample) + QStringLiteral(" to ") +
                                   Sample_to_StrZeit(StopSample) + QStringLiteral("."),
                               StopSample - StartSample);
    // The range is not empty, so the divisor is at least 1. From 0 to 1000 over 100 frames the
    // step is 10: the first frame gets 0 and the last 990, as the end value would belong to the
    // frame at StopSample.
    const double step = double(to - from) / double(StopSample - StartSample);
    const bool ok = RewriteFrames(
        StartSample, StopSample, buffer, frames,
        [&](int16_t* Block, int64_t Pos, int64_t Count) {
            for (int64_t f = 0; f < Count; ++f) {
                // Worked out from the frame's position and not added up from frame to frame, so
                // rounding does not accumulate and the chunk borders leave no trace. Fading from
                // 1000 to 0 over 100 frames, frame 50 gets 500.
                const int64_t factor = from + roundHalfEvenEdit(double(Pos + f - StartSample) * step);
                for (int c = 0; c < channels; ++c) {
                    int16_t& v = Block[f * channels + c];
                    v = int16_t(clipWaveSample(scaleWaveSample(v, factor)));
                }
            }
        },
        [&](int64_t Done) { progress.SetProgress(Done); });
    OpenTempGrafikFiles(true);
    return ok;
}
