// Peaks of a wave document: the side file (".WIF", one record per 200
// frames), the three temporary levels built from it, and waveform reads at
// any zoom.
#include "audio/WaveDatei_Manager.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Log.h"
#include "project/CachedFile_Manager.h"
#include "project/Datei_SectionItem.h"
#include "services/WindowLayerServices.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cfenv>
#include <cmath>

// Keeps a drawable summary of a WAV's 16-bit frames on disk and answers waveform requests from it.
// OpenGrafikDatei finds or creates the side file, Berechne_Grafikdaten fills it from the WAV, and
// OpenTempGrafikFiles then condenses it into three coarser files. ReadGraphicSamples picks the
// coarsest of these that still resolves a column, or reads frames directly when zoomed in. The
// streams are shared under CS_GraphicFileAccess. Where CS_WaveFileAccess is needed too, it is
// taken first. Records are written as raw memory, 8 bytes for four 16-bit values, hence the byte
// order check.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "peak records are stored in host order");

namespace {

void waveGraphicLog(const QString& Text) {
    GlobalApplicationHintText(Text, true, QStringLiteral("ZEL Wavefile manager"));
}

// Nearest integer, halves to the even neighbour.
int64_t roundHalfEvenGraphic(double Value) { return int64_t(std::nearbyint(Value)); }

// Merges R into Into by taking the outer limits: lp and rp are maxima, lm and rm minima. An
// all-zero record is not neutral here, because it stretches the range to include zero.
void widenGraphicRecord(TWaveGraphicSample& Into, const TWaveGraphicSample& R) {
    Into.lp = std::max(Into.lp, R.lp);
    Into.lm = std::min(Into.lm, R.lm);
    Into.rp = std::max(Into.rp, R.rp);
    Into.rm = std::min(Into.rm, R.rm);
}

// Only the last suffix is replaced, so "a.b_0012abcd.WIF" gives "a.b_0012abcd.WI1" for level 1 in
// the same folder.
QString levelFileName(const QString& SideFile, int Level) {
    const QFileInfo info(SideFile);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".WI") + QString::number(Level);
}

// Records a side file of Frames frames may hold: the build writes one past
// the last whole record, later writes only what they touch.
bool sideFileSizeFits(int64_t Size, int64_t Frames) {
    // The two limits differ only when Frames is a multiple of 200. For 1000 frames, 40 or 48 bytes
    // fit, the latter with the extra record; for 1001 frames both limits are 48.
    const int64_t per = cWaveGraphicSamplesPerRecord;
    const int64_t smallest = ((Frames + per - 1) / per) * 8;
    const int64_t largest = (Frames / per) * 8 + 8;
    return Size >= smallest && Size <= largest;
}

}  // namespace

// The name depends on the WAV's absolute path, so a moved or renamed WAV gets another side file.
// An empty name gives an empty result, which callers test for.
QString WaveSideFileName(const QString& WaveFile) {
    if (WaveFile.isEmpty()) return {};
    const QFileInfo wav(WaveFile);
    // The full path's CRC tells apart files of one name in other folders.
    const QString crc =
        QStringLiteral("%1").arg(CRC32OfBytes(wav.absoluteFilePath().toUtf8()), 8, 16, QLatin1Char('0'));
    // Path_Temp is joined without a separator here and in OpenGrafikDatei, so it has to end in
    // one; Path_Cache gets its slash added.
    const QString folder = !Path_Cache.isEmpty()  ? Path_Cache + QStringLiteral("/WaveGraphicData/")
                           : !Path_Temp.isEmpty() ? Path_Temp
                                                  : wav.path() + QLatin1Char('/');
    return folder + wav.completeBaseName() + QLatin1Char('_') + crc + QStringLiteral(".WIF");
}

// Finds the extremes of Count frames, interleaved left and right when stereo. The search starts
// from -d and d, so d affects the result: with d = 32767, frames 5 and 7 give lp 7 and lm 5, while
// with d = 0 they give lp 7 and lm 0, keeping the zero line inside the range.
TWaveGraphicSample TWaveDatei::RecordFromFrames(const int16_t* Frames, int64_t Count) const {
    const int16_t d = FWaveDarstellung;
    TWaveGraphicSample r{int16_t(-d), d, int16_t(-d), d};
    if (IsStereo()) {
        for (int64_t i = 0; i < Count; ++i) {
            const int16_t l = Frames[2 * i];
            const int16_t rr = Frames[2 * i + 1];
            r.lp = std::max(r.lp, l);
            r.lm = std::min(r.lm, l);
            r.rp = std::max(r.rp, rr);
            r.rm = std::min(r.rm, rr);
        }
    } else {
        for (int64_t i = 0; i < Count; ++i) {
            r.lp = std::max(r.lp, Frames[i]);
            r.lm = std::min(r.lm, Frames[i]);
        }
        // Mono fills the right side with the left values, so readers of a record need no channel
        // check.
        r.rp = r.lp;
        r.rm = r.lm;
    }
    return r;
}

// Up to Count frames from FirstFrame through the waveform stream, never past
// the data chunk; answers the frames read. Caller holds CS_GraphicFileAccess.
int64_t TWaveDatei::ReadFramesFromStream(int64_t FirstFrame, int64_t Count, int16_t* Out) {
    // Out must have room for Count frames in all channels. Bad positions, a missing stream and
    // failed seeks or reads all answer 0, and an incomplete frame at the end of a read is not
    // counted.
    QFile* stream = WaveInfos.WaveDateiStream.get();
    const int64_t frameSize = Bytes_per_Sample();
    if (!stream || frameSize <= 0 || FirstFrame < 0) return 0;
    Count = std::min(Count, FWaveDateiSamples - FirstFrame);
    if (Count <= 0) return 0;
    if (!stream->seek(WaveInfos.WaveDataOffset + FirstFrame * frameSize)) return 0;
    const int64_t got = stream->read(reinterpret_cast<char*>(Out), Count * frameSize);
    return got < 0 ? 0 : got / frameSize;
}

// Computes one record from the WAV itself. Near the end of the data it covers just the frames that
// exist, and past the end it is all zero. The buffer is sized for stereo, and the caller must hold
// CS_GraphicFileAccess.
TWaveGraphicSample TWaveDatei::RecordFromDisk(int64_t FirstFrame) {
    int16_t frames[cWaveGraphicSamplesPerRecord * 2];
    const int64_t got = ReadFramesFromStream(FirstFrame, cWaveGraphicSamplesPerRecord, frames);
    if (got <= 0) return {};
    return RecordFromFrames(frames, got);
}

// Tries the preferred folder first and the temp folder second. A matching existing file is used as
// it stands; otherwise Berechne_Grafikdaten rebuilds it and the temporary levels. The graphic lock
// is held only while the stream is swapped, because the rebuild takes CS_WaveFileAccess before it.
void TWaveDatei::OpenGrafikDatei() {
    {
        std::lock_guard graphic(CS_GraphicFileAccess);
        WaveInfos.GrafikDateiStream.reset();
    }
    const QFileInfo wav(WaveDateiName());
    const QString inCache = WaveSideFileName(WaveDateiName());
    const QString inTemp = Path_Temp.isEmpty() ? QString() : Path_Temp + QFileInfo(inCache).fileName();
    if (!inCache.isEmpty()) QDir().mkpath(QFileInfo(inCache).path());
    bool isNew = false;
    for (const QString& name : {inCache, inTemp}) {
        if (name.isEmpty()) continue;
        FGrafikDateiName = name;
        auto file = std::make_unique<QFile>(name);
        // Opening in two steps tells an existing file from a newly made one. A new file is empty
        // and must be filled whatever its size and time say.
        if (file->open(QIODevice::ReadWrite | QIODevice::Unbuffered | QIODevice::ExistingOnly)) {
            isNew = false;
        } else if (file->open(QIODevice::ReadWrite | QIODevice::Unbuffered | QIODevice::NewOnly)) {
            isNew = true;
        } else {
            continue;
        }
        std::lock_guard graphic(CS_GraphicFileAccess);
        WaveInfos.GrafikDateiStream = std::move(file);
        break;
    }
    if (!WaveInfos.GrafikDateiStream) {
        waveGraphicLog(QStringLiteral("TWaveDatei.openFiles.GrafikdateiStream.Create(") + FGrafikDateiName +
                       QStringLiteral(") error: Stream creation failed"));
        return;
    }
    // A side file left from another state of the WAV (other length, or the
    // WAV changed after it) is built anew.
    if (isNew || !GrafikDateiMatches(FGrafikDateiName)) {
        if (!isNew) waveGraphicLog(QStringLiteral("Side file [") + FGrafikDateiName + QStringLiteral("] rebuilt"));
        Berechne_Grafikdaten(0, WaveDateiSamples(), true);
    }
}

// Accepts the side file by size and time alone, without looking at its records. Equal times pass,
// so a WAV changed within the resolution of the file times is told apart only by its length.
bool TWaveDatei::GrafikDateiMatches(const QString& FileName) {
    const QFileInfo side(FileName);
    const QFileInfo wav(WaveDateiName());
    if (!sideFileSizeFits(side.size(), WaveDateiSamples())) return false;
    return side.lastModified() >= wav.lastModified();
}

// Moves the side file's time past the WAV's, so that the time test in GrafikDateiMatches passes at
// the next open and no rebuild follows. The file is opened because Qt sets file times only on an
// open file, and ExistingOnly keeps this from creating an empty one.
void TWaveDatei::TouchGrafikDatei() {
    if (FGrafikDateiName.isEmpty() || WaveDateiName().isEmpty()) return;
    QFile side(FGrafikDateiName);
    if (!side.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) return;
    const QDateTime wavTime = QFileInfo(WaveDateiName()).lastModified();
    // One millisecond later: the WAV's time carries finer parts than this.
    side.setFileTime(std::max(wavTime.addMSecs(1), QDateTime::currentDateTime()), QFileDevice::FileModificationTime);
}

// Refreshes the records touched by a write of Frames frames at StartSample. Data must already be
// in the WAV, since partly covered records are read back from there, and WaveDateiSamples() must
// already count the new frames.
void TWaveDatei::UpdateGrafikRecords(int64_t StartSample, int64_t Frames, const uint8_t* Data) {
    std::lock_guard lock(CS_WaveFileAccess);
    const int64_t total = WaveDateiSamples();
    std::lock_guard graphic(CS_GraphicFileAccess);
    QFile* side = WaveInfos.GrafikDateiStream.get();
    if (!side) return;
    const auto* frames = reinterpret_cast<const int16_t*>(Data);
    const int channels = IsStereo() ? 2 : 1;
    const int64_t per = cWaveGraphicSamplesPerRecord;
    // Both ends are inclusive. A write of 300 frames at 150 touches records 0 to 2: record 1
    // (frames 200 to 399) comes from Data, starting 50 frames in, while 0 and 2 are read from the
    // WAV.
    const int64_t first = StartSample / per;
    const int64_t last = (StartSample + Frames - 1) / per;
    std::vector<TWaveGraphicSample> records;
    records.reserve(size_t(last - first + 1));
    for (int64_t k = first; k <= last; ++k) {
        const int64_t recStart = k * per;
        // The cut at total lets a short last record count as fully covered. If the WAV ends at 450
        // in that example, record 2 spans 400 to 449 and is taken from Data as well.
        const int64_t recEnd = std::min(recStart + per, total);
        // A record the write covers only in part takes the other frames of
        // its range from the file.
        if (recStart >= StartSample && recEnd <= StartSample + Frames)
            records.push_back(RecordFromFrames(frames + (recStart - StartSample) * channels, recEnd - recStart));
        else
            records.push_back(RecordFromDisk(recStart));
    }
    if (side->seek(first * 8)) side->write(reinterpret_cast<const char*>(records.data()), int64_t(records.size()) * 8);

    int l = 0;
    int r = 0;
    // The maxima only grow across writes, so overwriting a loud passage with a quiet one does not
    // lower them.
    ScanMaxLR(l, r, Data, Frames * Bytes_per_Sample());
    FWrittenSamplesMaxValueL = std::max(FWrittenSamplesMaxValueL, l);
    if (IsStereo()) FWrittenSamplesMaxValueR = std::max(FWrittenSamplesMaxValueR, r);
}

// Fills GS[StartIndex..ZielIndex] with one record per column. StartSample and ZielSample are in
// ten-thousandths of a frame, which allows columns narrower than a frame. GS grows when needed but
// never shrinks. Bad indices return false with GS untouched; an unusable range or a closed WAV
// zeroes the columns and returns false.
bool TWaveDatei::ReadGraphicSamples(TWaveGraphicSampleArray& GS, int StartIndex, int ZielIndex, int64_t StartSample,
                                    int64_t ZielSample) {
    if (StartIndex < 0 || ZielIndex < StartIndex) return false;
    if (GS.size() < size_t(ZielIndex) + 1) GS.resize(size_t(ZielIndex) + 1);
    const int64_t total = WaveDateiSamples();
    auto clear = [&] {
        std::fill(GS.begin() + StartIndex, GS.begin() + ZielIndex + 1, TWaveGraphicSample{});
        return false;
    };
    if (!WaveInfos.WaveDateiHandle || !WaveInfos.WaveDateiStream || ZielSample < StartSample ||
        StartSample >= total * 10000 || ZielSample <= 0 || total <= 1)
        return clear();
    std::lock_guard graphic(CS_GraphicFileAccess);
    // Tested again because the stream may have been closed between the first test and taking the
    // lock.
    if (!WaveInfos.WaveDateiStream) return clear();

    // The divisor is the number of steps between columns, so the last column begins at ZielSample
    // instead of ending there. A single column spans the whole range.
    const int64_t columns = std::max(ZielIndex - StartIndex, 1);
    // c is the column width in ten-thousandths of a frame: 100 steps over 500 frames give 50000,
    // or 5 frames per column.
    const int64_t c = roundHalfEvenGraphic(double(ZielSample - StartSample) / double(columns));
    const int16_t d = FWaveDarstellung;
    const TWaveGraphicSample searchStart{int16_t(-d), d, int16_t(-d), d};
    bool any = false;

    QFile* level = nullptr;
    int64_t per = 0;
    int64_t recordsPerColumn = 0;
    // Peak records serve only columns wider than one record of 200 frames. Narrower ones, or a
    // missing side file, go to the WAV's own frames.
    const bool peakPath = c > cWaveGraphicSamplesPerRecord * 10000 && WaveInfos.GrafikDateiStream;
    if (peakPath) {
        // per is the number of frames behind one record of the candidate level: 1600000 for level
        // 3, then 80000 and 4000. It is divided only when a level is passed over, so it matches
        // the chosen one. A column of 250000 frames skips level 3, takes level 2 and merges
        // round(3.125) = 3 records. A level that is not open is passed over in favour of a finer
        // one.
        per = 1600000;
        for (int n = 3; n >= 1 && !level; --n) {
            if (per * 10000 <= c && TempGrafikDateien[size_t(n - 1)].DateiStream)
                level = TempGrafikDateien[size_t(n - 1)].DateiStream.get();
            else
                per /= cWaveGraphicLevelFactor;
        }
        if (!level) {
            level = WaveInfos.GrafikDateiStream.get();
            per = cWaveGraphicSamplesPerRecord;
        }
        // The upper limit equals the size of the records array below, and the lower one makes sure
        // at least one record is read.
        recordsPerColumn = std::clamp<int64_t>(roundHalfEvenGraphic(double(c) / double(per) / 10000.0), 1, 200);
    }
    // Reads a little past the column so that neighbours share frames and the drawn line stays
    // joined: 5 frames per column become 7, or 6 when d is 0. The cap matches the frames buffer.
    const int64_t framesPerColumn = std::min<int64_t>((d != 0 ? 1 : 0) + c / 10000 + 1, 200);
    TWaveGraphicSample records[200];
    int16_t frames[200 * 2];

    for (int i = StartIndex; i <= ZielIndex; ++i) {
        // Positions are computed from StartSample for each column, so the rounding to whole frames
        // does not add up across the width.
        const int64_t f = roundHalfEvenGraphic(double(StartSample + int64_t(i - StartIndex) * c) / 10000.0);
        if (peakPath) {
            int64_t got = 0;
            // Reading starts at the record that contains f, which may begin before f: with 200
            // frames per record, f = 250 reads from record 1, byte 8.
            if (f >= 0 && level->seek((f / per) * 8))
                got = level->read(reinterpret_cast<char*>(records), recordsPerColumn * 8) / 8;
            if (got <= 0) {
                GS[size_t(i)] = {};
                continue;
            }
            TWaveGraphicSample entry = searchStart;
            for (int64_t k = 0; k < got; ++k) widenGraphicRecord(entry, records[k]);
            GS[size_t(i)] = entry;
            any = true;
        } else {
            const int64_t got = ReadFramesFromStream(f, framesPerColumn, frames);
            if (got > 0) {
                GS[size_t(i)] = RecordFromFrames(frames, got);
                any = true;
            }
        }
    }
    return any;
}

// Recomputes the side file for a range of frames and then rebuilds all three levels. The levels
// are closed first because they are derived from the records about to change.
void TWaveDatei::Berechne_Grafikdaten(int64_t StartSample, int64_t ZielSample, bool mit_Anzeige) {
    CloseTempGrafikFiles();
    const int64_t per = cWaveGraphicSamplesPerRecord;
    const int64_t total = WaveDateiSamples();
    // Both ends are rounded down to record starts, and the record at end is included. For 1050
    // frames end is 1000, and record 5 holds the last 50 frames; for exactly 1000 frames record 5
    // is written as zeros. An empty range still rewrites the one record at start.
    const int64_t start = std::max<int64_t>(StartSample - StartSample % per, 0);
    int64_t ziel = std::min(ZielSample, total);
    ziel -= ziel % per;
    const int64_t end = start < ziel ? ziel : start;

    TSectionItemProgressWindow* progress =
        (start < ziel && mit_Anzeige) ? WindowLayerServices().ProgressWindow : nullptr;
    if (progress) {
        progress->SetTitel(QStringLiteral("Calculating graphic-data..."));
        progress->SetText1(QStringLiteral("File: ") + WaveDateiName());
        progress->SetText2(QStringLiteral("From: ") + Sample_to_StrZeit(start) + QStringLiteral(" to ") +
                           Sample_to_StrZeit(end) + QStringLiteral(". Position: ") + Sample_to_StrZeit(start));
        progress->SetProgress(0);
        progress->SetMaxProgress(500);
        progress->Show();
    }
    {
        std::lock_guard lock(CS_WaveFileAccess);
        std::lock_guard graphic(CS_GraphicFileAccess);
        // The stream is dropped and the file reopened under both locks, so readers cannot meet a
        // half-written side file.
        WaveInfos.GrafikDateiStream.reset();
        auto side = std::make_unique<QFile>(FGrafikDateiName);
        // Opened read/write, made when missing.
        if (FGrafikDateiName.isEmpty() || !side->open(QIODevice::ReadWrite | QIODevice::Unbuffered)) side.reset();
        if (side && WaveInfos.WaveDateiStream) {
            // Records are computed a block at a time; a record at or past the
            // last frame is all zero.
            constexpr int64_t blockRecords = 1024;
            const int channels = IsStereo() ? 2 : 1;
            std::vector<int16_t> frames(size_t(blockRecords * per * channels));
            std::vector<TWaveGraphicSample> records(blockRecords);
            int64_t shown = 0;
            for (int64_t p = start; p <= end;) {
                const int64_t count = std::min(blockRecords, (end - p) / per + 1);
                const int64_t got = ReadFramesFromStream(p, count * per, frames.data());
                for (int64_t k = 0; k < count; ++k) {
                    const int64_t from = k * per;
                    // After a short read n falls below per for the last partial record, and to
                    // zero or less for those beyond it.
                    const int64_t n = std::min(per, got - from);
                    records[size_t(k)] =
                        n > 0 ? RecordFromFrames(frames.data() + from * channels, n) : TWaveGraphicSample{};
                }
                if (!side->seek((p / per) * 8) ||
                    side->write(reinterpret_cast<const char*>(records.data()), count * 8) != count * 8) {
                    waveGraphicLog(QStringLiteral("Side file [") + FGrafikDateiName +
                                   QStringLiteral("]: short write, the rest stays as it was"));
                    break;
                }
                p += count * per;
                if (progress && end > start) {
                    // Progress is scaled to the 500 steps set above and shown only when the step
                    // changes, which spares the window an update per block. p ends one record past
                    // end, hence the min.
                    const int64_t value =
                        roundHalfEvenGraphic(double(std::min(p, end) - start) / double(end - start) * 500.0);
                    if (value != shown) {
                        shown = value;
                        progress->SetProgress(value);
                        progress->SetText2(QStringLiteral("From: ") + Sample_to_StrZeit(start) +
                                           QStringLiteral(" to ") + Sample_to_StrZeit(end) +
                                           QStringLiteral(". Position: ") + Sample_to_StrZeit(std::min(p, end)));
                    }
                }
            }
            // Records past the WAV's end go; the one holding its last frames
            // stays.
            if (side->size() > (total / per) * 8 + 8) side->resize(((total + per - 1) / per) * 8);
        }
        // If the file could not be opened this stores null. OpenTempGrafikFiles then returns at
        // once, and waveform reads use the WAV directly.
        WaveInfos.GrafikDateiStream = std::move(side);
    }
    if (progress) progress->Hide(false);
    OpenTempGrafikFiles(true);
}

// Condenses the next finer file into level n, so levels must be built in the order 1, 2, 3. The
// caller holds CS_GraphicFileAccess.
bool TWaveDatei::BuildLevel(int n) {
    TTempGrafikDatei& target = TempGrafikDateien[size_t(n - 1)];
    QFile* source = n == 1 ? WaveInfos.GrafikDateiStream.get() : TempGrafikDateien[size_t(n - 2)].DateiStream.get();
    if (!source) return false;
    target.DateiName = levelFileName(FGrafikDateiName, n);
    auto file = std::make_unique<QFile>(target.DateiName);
    if (!file->open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered)) {
        target.DateiName.clear();
        return false;
    }
    target.DateiStream = std::move(file);
    const int64_t group = cWaveGraphicLevelFactor;
    // Each read is a whole number of groups, so no group is split between two blocks.
    constexpr int64_t blockGroups = 4096;
    std::vector<TWaveGraphicSample> in(size_t(blockGroups * group));
    std::vector<TWaveGraphicSample> out(blockGroups);
    const int64_t length = source->size();
    for (int64_t b = 0; b < length; b += blockGroups * group * 8) {
        if (!source->seek(b)) break;
        const int64_t got = source->read(reinterpret_cast<char*>(in.data()), blockGroups * group * 8) / 8;
        if (got <= 0) break;
        int64_t made = 0;
        for (int64_t g = 0; g < got; g += group) {
            // Starts from the group's first record, not from -d and d, as records already hold
            // extremes. The last group may be shorter and is merged from what is left.
            TWaveGraphicSample r = in[size_t(g)];
            for (int64_t k = g + 1; k < std::min(g + group, got); ++k) widenGraphicRecord(r, in[size_t(k)]);
            out[size_t(made++)] = r;
        }
        // Translates the source offset into the target's: with 20 records to a group, source byte
        // 655360 becomes target byte 32768.
        if (!target.DateiStream->seek((b / (group * 8)) * 8) ||
            target.DateiStream->write(reinterpret_cast<const char*>(out.data()), made * 8) != made * 8) {
            // Drops all levels, including the one behind target, which must not be used
            // afterwards. This takes CS_GraphicFileAccess again while the caller holds it, so that
            // lock has to be recursive.
            CloseTempGrafikFiles();
            waveGraphicLog(QStringLiteral("no free space on disk..."));
            return false;
        }
    }
    return true;
}

// Builds all three levels or leaves none open. Without ReOpen, a complete set is kept as it is. If
// the levels cannot be made, zoomed-out reads fall back to the side file.
void TWaveDatei::OpenTempGrafikFiles(bool ReOpen) {
    if (!WaveInfos.GrafikDateiStream) return;
    if (!ReOpen && TempGrafikDateiOpen(1) && TempGrafikDateiOpen(2) && TempGrafikDateiOpen(3)) return;
    CloseTempGrafikFiles();
    waveGraphicLog(QStringLiteral("Creating temporary graphic files..."));
    // For 10000000 frames this asks for room for at least 5000 samples.
    if (FreeSamplesOnDisk() < WaveDateiSamples() / 2000) {
        waveGraphicLog(QStringLiteral("no free space on disk..."));
        return;
    }
    std::lock_guard graphic(CS_GraphicFileAccess);
    for (int n = 1; n <= 3; ++n) {
        if (!BuildLevel(n)) {
            CloseTempGrafikFiles();
            return;
        }
    }
}

void TWaveDatei::CloseTempGrafikFiles() {
    std::lock_guard graphic(CS_GraphicFileAccess);
    for (TTempGrafikDatei& level : TempGrafikDateien) {
        if (!level.DateiStream) continue;
        // The stream is closed before the file is removed, since Windows does not delete a file
        // that is still open.
        level.DateiStream.reset();
        QFile::remove(level.DateiName);
        level.DateiName.clear();
    }
}

// Reads the span as a single column and returns the largest absolute value per channel: lp 1200
// and lm -3000 give 3000. A span that is empty or runs backwards is widened to one frame, and a
// rejected read gives 0 for both.
void TWaveDatei::GetPlayedSamplesMaxValues(int& L, int& R, int64_t FromPos, int64_t ActualPos) {
    TWaveGraphicSampleArray gs(1);
    const int64_t to = FromPos + std::max<int64_t>(ActualPos - FromPos, 1);
    ReadGraphicSamples(gs, 0, 0, FromPos * 10000, to * 10000);
    L = std::max(int(gs[0].lp), -int(gs[0].lm));
    R = std::max(int(gs[0].rp), -int(gs[0].rm));
}
