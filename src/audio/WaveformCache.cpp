/*
 * Builds, stores and reads the peak data from which waveforms are drawn. The manager lists one
 * reader per file and stream and wakes its worker thread, which has PrepareAudioGraphicData load a
 * matching cache file or decode the source into one peak byte per channel and raster interval.
 * BuildSubLevels condenses these rows tenfold again and again, and ReadGraphicDataSamples picks
 * the level that suits the zoom and returns one peak per pixel. The reader's FAccessCS guards all
 * levels; a build holds it for long stretches, so drawing only tries to take it.
 */
#include "audio/WaveformCache.h"

#include "audio/AudioStreamReader.h"
#include "foundation/FileInformationRecord.h"
#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "project/CachedFile_Manager.h"
#include "project/CustomCommand.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

// The manager's constructor opens this cache and its destructor closes it. BuildCacheFileName
// tests it for null for the time when none is open.
TCachedFileAccessManager* AudioGraphicDataCache = nullptr;
std::atomic<TQMX_AudioGraphicDataStreamReaderManager*> GlobalAudioGraphicDataStreamReaderManager{nullptr};

namespace {

// Exactly 26 UTF-16 characters, which fill the first 52 bytes of the header. The check compares 26
// characters and the build copies 52 bytes, so a text of another length needs both places changed.
const QString cAgdKennung = QStringLiteral("ZEL_AudioGraphicData[1.00]");
// Pause, playback and the progress text are looked at once per chunk, so a pause takes effect
// after at most this much audio.
constexpr int64_t cAgdChunk = 100000000;  // 10 s
// A piece must hold a whole number of raster intervals, because its row count is rounded down. At
// 100 Hz a piece gives 25 rows, but at 30 Hz 7.5 would become 7, and the rows missing from each
// piece would add up until DataLengthMatchesSource rejects the file.
constexpr int64_t cAgdPiece = 2500000;    // 250 ms

void agdLog(const QString& Text) { GlobalApplicationHintText(Text, true, QStringLiteral("ZEL Audiostream-Manager")); }

// Writes the bytes in the machine's own order, as agdGet32 reads them. The copy works at any
// alignment, but B must already reach to Offset + 4.
void agdPut32(QByteArray& B, int Offset, uint32_t V) { std::memcpy(B.data() + Offset, &V, 4); }
uint32_t agdGet32(const QByteArray& B, int Offset) {
    uint32_t v = 0;
    std::memcpy(&v, B.constData() + Offset, 4);
    return v;
}

// Gives the number of tenfold steps after which a single row is left: 1234 has 4 digits and
// shrinks over 124, 13 and 2 to 1. Zero rows give 0 levels.
int agdDecimalDigits(int64_t N) {
    int d = 0;
    for (; N > 0; N /= 10) ++d;
    return d;
}

QString agdTimeText(int64_t Pos) {
    if (GlobalMediaManager) return GlobalMediaManager->PositionToTimeStr(Pos, true);
    return QString::number(Pos / 10000) + "ms";
}

}  // namespace

// ---------------------------------------------------------------------------
// Reader
// ---------------------------------------------------------------------------

TQMX_AudioGraphicDataStreamReader::TQMX_AudioGraphicDataStreamReader(TQMX_AudioGraphicDataStreamReaderManager* Manager,
                                                                     const QString& FileName, int UsedStreamIndex,
                                                                     int64_t SourceDuration)
    : TGraphicDataStreamReaderBase(Manager, FileName, FileName + "[" + QString::number(UsedStreamIndex) + "]",
                                   std::max(0, UsedStreamIndex)),
      FSourceDuration(std::max<int64_t>(0, SourceDuration)) {
    // Loads a cache file that is already there, so a known waveform needs no build.
    // FSourceDuration is set before this because the length check uses it. NoEmptyStream is true,
    // so without a file the master level counts as not loaded.
    CheckAudioGraphicDataFile(false, true);
}

TQMX_AudioGraphicDataStreamReader::~TQMX_AudioGraphicDataStreamReader() {
    // Set before the lock is taken: a running build holds the lock and gives up when it sees this
    // flag. In the other order the destructor would wait for the build to end.
    FIsDestroying = true;
    std::lock_guard L(FAccessCS);
    if (FParentManager) FParentManager->RemoveAudioGraphicDataStream(this);
}

void TQMX_AudioGraphicDataStreamReader::Log(const QString& Text) const { agdLog(Text); }

int TQMX_AudioGraphicDataStreamReader::SubLevelCount() const {
    std::lock_guard L(FAccessCS);
    return int(FGraphicDataStream_SubLevel.size());
}

int64_t TQMX_AudioGraphicDataStreamReader::MasterLevelSize() const {
    std::lock_guard L(FAccessCS);
    // Tells "not loaded" (-1) from the empty placeholder (0) that CheckAudioGraphicDataFile leaves
    // when there is no usable file.
    return FMasterLoaded ? FGraphicDataStream_MasterLevel.size() : -1;
}

void TQMX_AudioGraphicDataStreamReader::ForceCreateAudioGraphicData(bool ForceRefreshAudioGraphicData) {
    ForceCreate(ForceRefreshAudioGraphicData);
}

void TQMX_AudioGraphicDataStreamReader::RefreshUsingCommands() {
    if (!FParentManager) return;
    // The list of using commands is guarded by the manager's lock, not by the reader's own.
    std::lock_guard L(FParentManager->FAccessCS);
    for (TCustomCommand* c : FUsingCommands)
        if (c) c->RefreshFromThread();
}

QString TQMX_AudioGraphicDataStreamReader::BuildCacheFileName() const {
    QString id, sizeAndAge;
    TCachedFileAccessManager::GetFileIdentificationString(FFileName, id, sizeAndAge, true, true);
    const QString folder = AudioGraphicDataCache ? AudioGraphicDataCache->CacheLocation() : QString();
    // The stream index is part of the name, so two audio streams of one source get separate cache
    // files.
    return folder + "AGD_" + ShortenFileNameWithCRC(id, 100, true) + sizeAndAge + "[" +
           QString::number(FUsedStreamIndex) + "].agd";
}

bool TQMX_AudioGraphicDataStreamReader::SourceMatchesHeader() const {
    if (!FMasterLoaded || FGraphicDataStream_MasterLevel.size() < cAudioGraphicDataHeaderSize) return false;
    TFileInformation now;
    // A source whose attributes cannot be read counts as changed.
    if (!GetFileAttributesInfo(FFileName, now)) return false;
    return FileInformationRecordMatches(FGraphicDataStream_MasterLevel.constData() + 52, now);
}

// Checks that the data are whole rows and, if the duration is known, that they fit it to within
// one row. For 10 s of stereo at a raster of 100 Hz, 10000 ms give 1000 rows or 2000 bytes, so
// 1998 to 2002 bytes pass. With an unknown duration of 0, one whole row or more is enough. Reason
// is filled only for a wrong length, not for a missing master level.
bool TQMX_AudioGraphicDataStreamReader::DataLengthMatchesSource(QString* Reason) const {
    const QByteArray& h = FGraphicDataStream_MasterLevel;
    if (!FMasterLoaded || h.size() < cAudioGraphicDataHeaderSize) return false;
    const int64_t c = int32_t(agdGet32(h, 104));
    const int64_t bytes = h.size() - cAudioGraphicDataHeaderSize;
    const int64_t duration = FSourceDuration.load();
    // Rows as the build writes them: one per raster interval of the whole
    // milliseconds of the source.
    const int64_t expected = duration > 0 ? duration / 10000 * FGraphicDataPeakRaster_Hz / 1000 * c : -1;
    bool matches = c > 0 && bytes % c == 0;
    if (matches && expected >= 0)
        matches = std::abs(bytes - expected) <= c;
    else if (matches)
        matches = bytes > 0;
    if (!matches && Reason)
        *Reason = "Wrong data length[" + QString::number(bytes) +
                  (expected >= 0 ? " of " + QString::number(expected) : QString()) + " bytes]";
    return matches;
}

// Drops the data in memory along with the file, so that the two cannot disagree. The callers hold
// FAccessCS.
void TQMX_AudioGraphicDataStreamReader::DeleteAudioGraphicDataFile(const QString& Reason) {
    FGraphicDataStream_MasterLevel.clear();
    FMasterLoaded = false;
    FreeSubLevels();
    Log("Delete AudioGraphicData[" + FFileNameIdentificator + "]: " + Reason);
    if (!FGraphicDataFileName.isEmpty()) QFile::remove(FGraphicDataFileName);
    FGraphicDataReady = false;
    FGraphicDataAvailable = false;
}

// Reloads the cache file from disk and deletes it at the first test it fails. Afterwards
// FGraphicDataReady says that a usable file was loaded and FGraphicDataAvailable that it holds
// rows. With NoEmptyStream false, an empty master level stands in for a missing file and counts as
// loaded.
void TQMX_AudioGraphicDataStreamReader::CheckAudioGraphicDataFile(bool ForceRefresh, bool NoEmptyStream) {
    bool repaint = false;
    {
        // PrepareAudioGraphicData already holds this lock when it calls here, so FAccessCS has to
        // be a recursive mutex.
        std::lock_guard L(FAccessCS);
        const QString name = BuildCacheFileName();
        QString lengthFault;
        if (ForceRefresh || FForcedRefreshNextTime.load()) {
            FForcedRefreshNextTime = false;
            repaint = FMasterLoaded;
            // An earlier name is kept at this point, so the deletion hits the file that was in use
            // even if the source now leads to another name.
            if (FGraphicDataFileName.isEmpty()) FGraphicDataFileName = name;
            DeleteAudioGraphicDataFile("Forced refresh");
        }
        // The levels belong to the file of the old name. They must go, because BuildSubLevels
        // takes levels of the right number for finished ones.
        if (name.compare(FGraphicDataFileName, Qt::CaseInsensitive) != 0) FreeSubLevels();
        FGraphicDataFileName = name;
        FGraphicDataStream_MasterLevel.clear();
        FMasterLoaded = false;
        // Assumed for now; DeleteAudioGraphicDataFile or the missing master level below takes it
        // back.
        FGraphicDataReady = true;
        QFile file(name);
        if (file.exists() && file.open(QIODevice::ReadOnly)) {
            FGraphicDataStream_MasterLevel = file.readAll();
            file.close();
            FMasterLoaded = true;
            const QByteArray& h = FGraphicDataStream_MasterLevel;
            // A file shorter than the header gives 0 here and is rejected by the first test,
            // before any other test reads header fields.
            const int raster = h.size() >= cAudioGraphicDataHeaderSize ? int32_t(agdGet32(h, 108)) : 0;
            if (h.size() < cAudioGraphicDataHeaderSize)
                DeleteAudioGraphicDataFile("Broken chache file (too small)");
            else if (QString::fromUtf16(reinterpret_cast<const char16_t*>(h.constData()), 26)
                         .compare(cAgdKennung, Qt::CaseInsensitive) != 0)
                DeleteAudioGraphicDataFile("Wrong identification");
            else if (raster != FGraphicDataPeakRaster_Hz)
                DeleteAudioGraphicDataFile("Wrong graphic resolution[" + QString::number(raster) + "Hz]");
            else if (int32_t(agdGet32(h, 104)) <= 0 && h.size() > cAudioGraphicDataHeaderSize)
                DeleteAudioGraphicDataFile("Wrong channel count");
            else if (!SourceMatchesHeader())
                DeleteAudioGraphicDataFile("Source file changed");
            else if (!DataLengthMatchesSource(&lengthFault))
                DeleteAudioGraphicDataFile(lengthFault);
            else {
                // Must be set before BuildSubLevels, which divides the data into rows by this
                // count.
                FNumAudioChannels = int32_t(agdGet32(h, 104));
                RegisterGraphicDataCacheFile(AudioGraphicDataCache, name, FFileName);
                BuildSubLevels();
            }
        }
        if (!FMasterLoaded) {
            FreeSubLevels();
            FGraphicDataReady = false;
            // The build relies on this placeholder only until it stores its own data.
            // FGraphicDataReady stays false, which is what makes PrepareAudioGraphicData start
            // one.
            if (!NoEmptyStream) {
                FGraphicDataStream_MasterLevel.clear();
                FMasterLoaded = true;
            }
        }
        FGraphicDataAvailable = FMasterLoaded && FGraphicDataStream_MasterLevel.size() > cAudioGraphicDataHeaderSize;
        if (!FMasterLoaded) FGraphicDataReady = false;
    }
    // Done after this method's own lock is released, and only if there was something loaded that
    // the commands may still be showing.
    if (repaint) RefreshUsingCommands();
}

void TQMX_AudioGraphicDataStreamReader::FreeSubLevels() { FGraphicDataStream_SubLevel.clear(); }

// Each level keeps, per channel, the highest byte of up to ten rows of the level above it, so a
// short peak survives at any zoom. The levels have no header.
void TQMX_AudioGraphicDataStreamReader::BuildSubLevels() {
    const int c = FNumAudioChannels;
    if (c <= 0 || FGraphicDataStream_MasterLevel.size() < cAudioGraphicDataHeaderSize) {
        FreeSubLevels();
        return;
    }
    const int64_t rows = (FGraphicDataStream_MasterLevel.size() - cAudioGraphicDataHeaderSize) / c;
    const int levels = agdDecimalDigits(rows);
    // Levels of the right number are taken as built. Whoever replaces the master data must call
    // FreeSubLevels first, or the old peaks stay when the row count has as many digits as before.
    if (int(FGraphicDataStream_SubLevel.size()) == levels) return;
    FGraphicDataStream_SubLevel.assign(size_t(levels), QByteArray());
    const char* above = FGraphicDataStream_MasterLevel.constData() + cAudioGraphicDataHeaderSize;
    int64_t aboveRows = rows;
    for (int k = 0; k < levels; ++k) {
        // Rounds up so that a last, shorter group gets its own row: 1234 rows give 124, the last
        // one made from 4.
        const int64_t n = (aboveRows + 9) / 10;
        QByteArray level(qsizetype(n * c), 0);
        for (int64_t r = 0; r < n; ++r)
            for (int64_t s = r * 10; s < std::min(aboveRows, r * 10 + 10); ++s)
                for (int ch = 0; ch < c; ++ch) {
                    char& v = level[qsizetype(r * c + ch)];
                    // The comparison has to be unsigned. Where char is signed, a peak byte of 200
                    // would read as -56 and lose against silence.
                    v = char(std::max<uint8_t>(uint8_t(v), uint8_t(above[s * c + ch])));
                }
        FGraphicDataStream_SubLevel[size_t(k)] = level;
        // Points into the stored array, since the local one ends with this turn of the loop. The
        // vector got its full size above and does not move its elements.
        above = FGraphicDataStream_SubLevel[size_t(k)].constData();
        aboveRows = n;
    }
}

bool TQMX_AudioGraphicDataStreamReader::PrepareAudioGraphicData() {
    {
        std::lock_guard L(FAccessCS);
        // A cache that still matches its source needs nothing; one whose
        // source changed since, or whose length is not the source's as a
        // command now knows it, is checked (and so rebuilt) below.
        if (FGraphicDataReady && FGraphicDataAvailable && !FForcedCreationNextTime && !FForcedRefreshNextTime &&
            FMasterLoaded && !FGraphicDataStream_SubLevel.empty()) {
            // Both tests are needed: the source can change on disk, and a command can supply a
            // duration that was unknown when the file was loaded.
            if (SourceMatchesHeader() && DataLengthMatchesSource()) return true;
            // The rebuild replaces data that had already been allowed, so it is forced and does
            // not depend on the drive check below.
            FForcedCreationNextTime = true;
        }
    }
    // Declared before the lock, so if an exception leaves the method, the lock is freed before the
    // reader is destroyed.
    std::unique_ptr<TQMX_AudioStreamReader> reader;
    bool availableAtEnd = false;
    std::unique_lock L(FAccessCS);
    try {
        // Asked again at each wait and each piece, so a long build ends soon after shutdown or
        // destruction begins.
        const auto stopping = [this] {
            return ApplicationIsShuttingDown.load() || FIsDestroying.load() ||
                   (FParentManager && FParentManager->IsDestroying());
        };
        if (!stopping() && QFileInfo::exists(FFileName)) {
            // Picks up a pending forced refresh and loads a usable file. Only if FGraphicDataReady
            // is still false afterwards is a build considered.
            CheckAudioGraphicDataFile(false, false);
            // Files on drives that are not allowed are built only on explicit demand. Without
            // permission no reader is made and the method returns false.
            const bool allowed = FForcedCreationNextTime.load() ||
                                 (GlobalMediaManager && GlobalMediaManager->AudioGraphicData_AllowedDrive(FFileName));
            if (!FGraphicDataReady && allowed) {
                Log("Building AudioGraphicData[" + FGraphicDataFileName + "] BEGIN [" +
                    QString::number(FParentManager ? FParentManager->Info_FilesToDo() : 0) + "] remaining");
                reader = std::make_unique<TQMX_AudioStreamReader>(nullptr, astNone, -1, -1, nullptr, false, FFileName,
                                                                  FUsedStreamIndex);
            }
        } else {
            FGraphicDataStream_MasterLevel.clear();
            FMasterLoaded = false;
            FGraphicDataReady = false;
            FGraphicDataAvailable = false;
        }
        // The graph's build is waited for at most 10 minutes, and not once
        // the program or the worker ends.
        const auto graphReady = [&] {
            // Waits in steps of 100 ms, so that a stop is noticed within about one step.
            for (int waited = 0; waited < 600000 && !stopping(); waited += 100)
                if (reader->GraphReadyEvent().Wait(100)) return true;
            return false;
        };
        if (reader && !stopping() && graphReady() && reader->Loaded()) {
            TQMX_StreamingMediaDataObject* media = reader->OwnMediaData();
            const TQMX_MediaStreamInfos* info = media->AudioSourceStreamInfos();
            FNumAudioChannels = std::clamp(info ? info->FAudioChannels : 0, 0, cGraphicDataChannelSlots);
            // If the stream infos name no channels, the count comes from the media type.
            if (FNumAudioChannels <= 0 && info) FNumAudioChannels = std::clamp(info->FMediaType.Channels, 0, 21);
            FSampleRate = info ? info->FMediaType.SampleRate : 0;
            FWaveDataLength = info ? info->FDuration : 0;
            const int c = FNumAudioChannels;
            const int rate = FSampleRate;
            const int64_t length = FWaveDataLength;
            if (c > 0 && rate > 0 && length > 0) {
                media->SetStartPos(0);
                media->SetEndPos(length);
                FAudioWaveFormatExtensible fmt{};
                // Format tag 3 is IEEE float, hence 4 bytes per channel: stereo at 48000 Hz gives
                // a block of 8 bytes and 384000 bytes per second.
                fmt.Format.wFormatTag = 3;
                fmt.Format.nChannels = uint16_t(c);
                fmt.Format.nSamplesPerSec = uint32_t(rate);
                fmt.Format.wBitsPerSample = 32;
                fmt.Format.nBlockAlign = uint16_t(4 * c);
                fmt.Format.nAvgBytesPerSec = fmt.Format.nBlockAlign * uint32_t(rate);
                // Tied to cAgdPiece: 250 ms are at most a quarter of the sample rate in frames. At
                // 44100 Hz a piece has 11025 frames and the buffer 11026. A longer piece needs a
                // larger buffer.
                std::vector<TSample64> samples(size_t(rate) / 4 + 1);
                QByteArray out;
                out.reserve(
                    qsizetype(length / 10000 * FGraphicDataPeakRaster_Hz * c / 1000 + cAudioGraphicDataHeaderSize));
                // Leaves room for the header, which is filled in only after all rows have been
                // read.
                out.resize(cAudioGraphicDataHeaderSize);
                const QString shortName = QFileInfo(FGraphicDataFileName).fileName();
                int64_t pos = 0;
                while (pos < length && !stopping() && reader->Loaded()) {
                    const int todo = FParentManager ? FParentManager->Info_FilesToDo() : 0;
                    QString info = "Building AudioGraphicData[" + shortName + "] " + agdTimeText(pos) + " of " +
                                   agdTimeText(length) + " [" + QString::number(todo) + "] remaining";
                    const bool playing = GlobalMediaManager && GlobalMediaManager->Status() == msPlaying;
                    if (FParentManager && (FParentManager->Pause() || playing)) {
                        FParentManager->SetInfo(
                            (FParentManager->Pause() ? "Paused by user: " : "Paused while playback: ") + info, pos,
                            length);
                        // The lock is free during the pause, so drawing can use it meanwhile. pos
                        // is unchanged, so the same chunk is tried again after the stop conditions
                        // have been tested.
                        L.unlock();
                        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                        L.lock();
                        continue;
                    }
                    if (FParentManager) FParentManager->SetInfo(info, pos, length);
                    Log(info);
                    const int64_t chunkEnd = std::min(pos + cAgdChunk, length);
                    bool sourceChanged = false;
                    // The chunk is mixed in pieces that stay in the cache.
                    for (int64_t piece = pos; piece < chunkEnd && !sourceChanged; piece += cAgdPiece) {
                        const int64_t pieceEnd = std::min(piece + cAgdPiece, chunkEnd);
                        // Multiplying before dividing by 1000 keeps the precision. A full piece of
                        // 250 ms has 25 rows at 100 Hz, and 11025 frames at 44100 Hz.
                        const int64_t rows = (pieceEnd - piece) / 10000 * FGraphicDataPeakRaster_Hz / 1000;
                        const int frames = int((pieceEnd - piece) / 10000 * rate / 1000);
                        if (frames <= 0) continue;  // less than a millisecond left: nothing to store
                        // Frames that are not delivered then count as silence. Otherwise the peaks
                        // of the previous piece would show up again in this one.
                        for (int f = 0; f < frames; ++f)
                            std::memset(samples[size_t(f)].F, 0, sizeof(double) * size_t(c));
                        int got = 0;
                        // A piece mixed while the commands are held by an edit
                        // or an open would be stored as silence: ask again.
                        for (;;) {
                            got = 0;
                            if (reader->Request(0, piece, pieceEnd, fmt))
                                got = reader->WaitFor(0, samples.data(), 0.0f, 1.0f, fmt, frames, 1.0,
                                                      GlobalGetTickCount() + 10000000000LL, nullptr, nullptr);
                            // Only a refused access is asked again. A short result for another
                            // reason is kept, with silence for the missing frames, unless the
                            // source turns out to have changed.
                            if (!reader->LastWaitForRefusedAccess() || stopping()) break;
                            // Others can take the lock between two attempts, so the wait does not
                            // shut them out.
                            L.unlock();
                            std::this_thread::sleep_for(std::chrono::milliseconds(20));
                            L.lock();
                        }
                        // A build told to stop keeps nothing it did not read.
                        if (stopping()) break;
                        // A piece that falls short at the end of the stream may mean that the file
                        // was replaced during the build. The rows already made would then belong
                        // to another source, so the build is given up.
                        if (got < frames && reader->ReachedEndOfStream() && media->CheckForChangedSourceIDString()) {
                            Log("Building AudioGraphicData[" + shortName + "] " + agdTimeText(pos) + " of " +
                                agdTimeText(length) + " BREAK (Source changed) [" + QString::number(todo) +
                                "] remaining");
                            reader->Unload();
                            sourceChanged = true;
                            break;
                        }
                        // One peak byte per channel and raster interval.
                        double peak[cGraphicDataChannelSlots];
                        for (int64_t r = 0; r < rows; ++r) {
                            // Each interval starts where the one before it ended, so rounding
                            // neither skips nor repeats a frame. With 11025 Hz at a raster of 100
                            // Hz the borders are 0, 110, 220, 330 and 441.
                            const int64_t f0 = r * rate / FGraphicDataPeakRaster_Hz;
                            const int64_t f1 = std::min<int64_t>(frames, (r + 1) * rate / FGraphicDataPeakRaster_Hz);
                            std::fill(peak, peak + c, 0.0);
                            for (int64_t f = f0; f < f1; ++f) {
                                const double* v = samples[size_t(f)].F;
                                for (int ch = 0; ch < c; ++ch) peak[ch] = std::max(peak[ch], std::abs(v[ch]));
                            }
                            // Above full scale the byte saturates.
                            for (int ch = 0; ch < c; ++ch)
                                out.append(char(uint8_t(std::min(255.0, std::trunc(peak[ch] * 200.0)))));
                        }
                    }
                    // Leaves before pos moves on, so pos stays below length and the unfinished
                    // data are not saved.
                    if (sourceChanged || stopping()) break;
                    pos = chunkEnd;
                }
                const QString todoText =
                    "[" + QString::number(FParentManager ? FParentManager->Info_FilesToDo() : 0) + "] remaining";
                // Only a build that reached the end writes its header and file. The header holds
                // the identification at 0, the source's file information at 52, the channel count
                // at 104 and the raster at 108.
                if (pos >= length) {
                    const QByteArray kennung(reinterpret_cast<const char*>(cAgdKennung.utf16()), 52);
                    std::memcpy(out.data(), kennung.constData(), 52);
                    TFileInformation src;
                    GetFileAttributesInfo(FFileName, src);
                    const QByteArray infoBytes = FileInformationRecord(src);
                    std::memcpy(out.data() + 52, infoBytes.constData(), 52);
                    agdPut32(out, 104, uint32_t(c));
                    agdPut32(out, 108, uint32_t(FGraphicDataPeakRaster_Hz));
                    // Written whole to a temporary file, then put in place.
                    const QString tmp = FGraphicDataFileName + ".tmp";
                    QFile f(tmp);
                    bool saved = f.open(QIODevice::WriteOnly) && f.write(out) == out.size();
                    f.close();
                    if (saved) {
                        // QFile::rename does not replace an existing file, so the old one has to
                        // be removed first.
                        QFile::remove(FGraphicDataFileName);
                        saved = QFile::rename(tmp, FGraphicDataFileName);
                    }
                    if (!saved) {
                        QFile::remove(tmp);
                        Log("Building AudioGraphicData[" + FGraphicDataFileName + "] cannot be saved");
                    }
                    // The data are used even if the file could not be saved, so the waveform can
                    // be drawn although the cache has no file for it.
                    FGraphicDataStream_MasterLevel = out;
                    FMasterLoaded = true;
                    // The file is as long as the source the build read.
                    FSourceDuration = length;
                    if (saved) RegisterGraphicDataCacheFile(AudioGraphicDataCache, FGraphicDataFileName, FFileName);
                    FGraphicDataAvailable = out.size() > cAudioGraphicDataHeaderSize;
                    // Needed because BuildSubLevels would keep existing levels if their number
                    // happened to fit.
                    FreeSubLevels();
                    BuildSubLevels();
                    Log("Building AudioGraphicData[" + FGraphicDataFileName + "] FINISHED(True) " + todoText);
                } else {
                    Log("Building AudioGraphicData[" + FGraphicDataFileName + "] ERROR / NOT FINISHED(False) " +
                        todoText);
                }
            }
        }
        // Set after an attempt with a reader, finished or not. Whether there is anything to draw
        // is told by FGraphicDataAvailable.
        if (reader) FGraphicDataReady = true;
    } catch (const std::exception& E) {
        Log(QString("TQMX_AudioGraphicDataStreamReader.PrepareAudioGraphicData exception: ") + E.what());
    }
    // Both answers are copied under the lock, since other threads may change them once it is
    // released.
    const bool result = FGraphicDataReady.load();
    availableAtEnd = FGraphicDataAvailable.load();
    // The requests apply to this attempt only. If they stayed set, the next call would build again
    // although the data fit.
    FForcedCreationNextTime = false;
    FForcedRefreshNextTime = false;
    // The lock is given up before the reader is released and the commands are refreshed, so that
    // neither is done while drawing is kept waiting for the data.
    L.unlock();
    // A reader whose thread is held in the media library is left running.
    TQMX_streamingMEDIA_Player_BaseClass::ReleasePlayer(std::move(reader));
    if (availableAtEnd && !ApplicationIsShuttingDown.load() && !FIsDestroying.load()) RefreshUsingCommands();
    return result;
}

bool TQMX_AudioGraphicDataStreamReader::ReadGraphicDataSamples(int ToNumberOfPixels, int64_t StartPosition,
                                                               int64_t EndPosition, int64_t PlayFromPosition,
                                                               int64_t PlayToPosition,
                                                               TGraphicDataSampleArray_Mono& Mono,
                                                               TGraphicDataSampleArray_AllChannels& Channel,
                                                               int NumberOfChannelsInUse, int& NumberOfChannels) {
    // Drawing does not wait for a build that holds the lock. It gets false at once, with the
    // arrays and NumberOfChannels untouched.
    std::unique_lock L(FAccessCS, std::try_to_lock);
    if (!L.owns_lock()) return false;
    const QByteArray& master = FGraphicDataStream_MasterLevel;
    const int c = master.size() >= cAudioGraphicDataHeaderSize ? int32_t(agdGet32(master, 104)) : 0;
    // Set before the readiness test, so the caller learns the channel count even when the method
    // returns false.
    NumberOfChannels = c;
    if (!FGraphicDataReady || !FGraphicDataAvailable || ToNumberOfPixels <= 0 || c <= 0 || !FMasterLoaded) return false;
    // The arrays hold cGraphicDataMaxPixels pixels, however wide the view.
    const int pixels = std::min(ToNumberOfPixels, cGraphicDataMaxPixels);
    const int slotsInUse = std::clamp(NumberOfChannelsInUse, 0, cGraphicDataChannelSlots);
    // A view given backwards is turned round, because the offsets below must rise from left to
    // right.
    if (EndPosition < StartPosition) std::swap(StartPosition, EndPosition);
    const int64_t base = std::max(StartPosition, PlayFromPosition);
    const int64_t top = std::max(EndPosition, PlayFromPosition);
    const int64_t r = FGraphicDataPeakRaster_Hz;
    const char* data = master.constData();
    int64_t dataSize = master.size();
    int64_t header = cAudioGraphicDataHeaderSize;
    int64_t divisor = 1;
    // Turns a position into the byte offset of its row in the chosen level. At 100 Hz in stereo,
    // 20000000 (2 s) is row 200 and offset 400 behind the header; in the first sublevel it is row
    // 20 and offset 40. It captures by reference, so it follows divisor and header as they change.
    auto off = [&](int64_t p) { return ((p * r) / 10000 / 1000 / divisor) * c + header; };
    float b = float(off(top) - off(base)) / float(pixels);
    // Goes to coarser levels until a pixel covers at most ten rows or the levels run out, which
    // limits the work per pixel. One hour at 100 Hz is 360000 rows; on 1000 pixels that is 360
    // rows each, then 36, then 3.6 in the second sublevel.
    for (size_t i = 0; b > 10.0f * c && i < FGraphicDataStream_SubLevel.size(); ++i) {
        divisor *= 10;
        header = 0;
        data = FGraphicDataStream_SubLevel[i].constData();
        dataSize = FGraphicDataStream_SubLevel[i].size();
        b = float(off(top) - off(base)) / float(pixels);
    }
    const double timePerPixel = double(top - base) / pixels;
    double t = double(StartPosition);
    // A PlayToPosition of 0 or less means no limit of its own. The pixels from the limit on stay
    // at zero.
    const int64_t limit = PlayToPosition > 0 ? PlayToPosition : EndPosition;
    const int64_t perPixel = int64_t(b);
    bool atEnd = false;
    for (int j = 0; j < pixels; ++j) {
        int64_t rowOffset = off(base) + int64_t(double(j) * b);
        // A fractional step can land inside a row, which would mix up the channels. In stereo, an
        // offset of 7 behind the header goes back to 6.
        rowOffset -= (rowOffset - header) % c;
        float mono = 0.0f;
        std::array<float, cGraphicDataChannelSlots> values{};
        if (rowOffset >= 0 && t < double(limit) && !atEnd) {
            int64_t read = 0;
            int64_t pos = rowOffset;
            // The test with <= reads at least one row, even when a pixel is narrower than a row
            // and neighbours show the same one. In stereo with perPixel 7 it reads four rows, 8
            // bytes, so no row is lost between two pixels.
            while (read <= perPixel) {
                // Only whole rows are read. At the end of the data this pixel keeps the peaks
                // found so far and the later ones stay at zero.
                if (pos + c > dataSize) {
                    atEnd = true;
                    break;
                }
                for (int ch = 0; ch < c; ++ch) {
                    const float v = float(uint8_t(data[pos + ch])) / 200.0f;
                    // The mono peak takes in all channels of the file, including those for which
                    // the result has no slot.
                    mono = std::max(mono, v);
                    if (ch < cGraphicDataChannelSlots) values[size_t(ch)] = std::max(values[size_t(ch)], v);
                }
                pos += c;
                read += c;
            }
        }
        Mono[size_t(j)] = mono;
        // Slots asked for beyond the file's channels are set to zero, so nothing from an earlier
        // drawing remains in them.
        for (int ch = 0; ch < slotsInUse; ++ch) Channel[size_t(j)][size_t(ch)] = ch < c ? values[size_t(ch)] : 0.0f;
        t += timePerPixel;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Manager
// ---------------------------------------------------------------------------

TQMX_AudioGraphicDataStreamReaderManager::TQMX_AudioGraphicDataStreamReaderManager() {
    // The cache is opened before the worker starts, because its builds take their file names from
    // it. The destructor goes the other way round and closes the cache only after the worker has
    // stopped.
    OpenCache(AudioGraphicDataCache, "AudioGraphicDataFiles", "AGD_");
    StartWorker(GlobalAudioGraphicDataStreamReaderManager, this, &TQMX_AudioGraphicDataStreamReaderManager::Execute);
}

TQMX_AudioGraphicDataStreamReaderManager::~TQMX_AudioGraphicDataStreamReaderManager() {
    StopWorker(GlobalAudioGraphicDataStreamReaderManager, this, [](const std::exception& E) {
        agdLog(QString("TQMX_AudioGraphicDataStreamReader.Destroy exception: ") + E.what());
    });
    CloseCache(AudioGraphicDataCache);
}

bool TQMX_AudioGraphicDataStreamReaderManager::PausedOrWaiting() const {
    // These are the two conditions under which the build loop pauses, so both places have to
    // change together.
    return FPause.load() || (GlobalMediaManager && GlobalMediaManager->Status() == msPlaying);
}

bool TQMX_AudioGraphicDataStreamReaderManager::WaitIdle(int TimeOutMS) {
    return WaitUntilIdle(TimeOutMS, [] { return false; });
}

bool TQMX_AudioGraphicDataStreamReaderManager::AddOrUpdateAudioGraphicDataStream(
    TQMX_AudioGraphicDataStreamReader*& Reader, const QString& FileName, TCustomCommand* UsingCommand,
    int UsedStreamIndex, int64_t SourceDuration) {
    // An empty name or a program that is shutting down gives up the reader the command had,
    // instead of leaving it listed as a user.
    if (FileName.isEmpty() || ApplicationIsShuttingDown.load()) {
        ReleaseAudioGraphicDataStream(Reader, UsingCommand);
        return false;
    }
    // The lower-case key makes spellings that differ only in case share one reader: "Take1.WAV"
    // and "take1.wav" with stream 0 both become "take1.wav[0]".
    ListAndQueueStream(
        Reader, (FileName + "[" + QString::number(UsedStreamIndex) + "]").toLower(), UsingCommand,
        [&] { return new TQMX_AudioGraphicDataStreamReader(this, FileName, UsedStreamIndex, SourceDuration); },
        [&](TQMX_AudioGraphicDataStreamReader* Found, bool Made) {
            // A new reader got the duration from its constructor. For an existing one a duration
            // of 0 means unknown and must not replace a known value.
            if (!Made && SourceDuration > 0) Found->FSourceDuration = SourceDuration;
            Found->UsingCommand_Add(UsingCommand);
        });
    // Set after the reader is listed and queued, so the worker finds it when it wakes.
    FWorkToDoEvent.Set();
    return Reader != nullptr;
}

bool TQMX_AudioGraphicDataStreamReaderManager::AddOrRefreshAudioGraphicDataStream(const QString& FileName,
                                                                                  TCustomCommand* UsingCommand,
                                                                                  int UsedStreamIndex,
                                                                                  int64_t SourceDuration) {
    TQMX_AudioGraphicDataStreamReader* r = nullptr;
    if (!AddOrUpdateAudioGraphicDataStream(r, FileName, UsingCommand, UsedStreamIndex, SourceDuration)) return false;
    // Forces a rebuild even if the present cache file fits its source.
    r->ForceCreateAudioGraphicData(true);
    return true;
}

void TQMX_AudioGraphicDataStreamReaderManager::Execute() {
    RegisterThreadName(QStringLiteral("ZEL AudioGraphicDataStreamReaderManager"), 0);
    while (!FTerminated.load()) {
        // New work and the end of the manager set the event.
        FWorkToDoEvent.WaitUntilSet();
        // No build starts before the program has finished its initialisation. The short sleep
        // keeps the loop from spinning, and FTerminated is tested on each turn.
        if (!GlobalFinishedInitialization.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        // An exception from a build is handed to the handler below and logged, so that one bad
        // file does not end the worker for the others.
        if (TQMX_AudioGraphicDataStreamReader* r = TakeNextStream(true, [] {}))
            BuildStream(
                r, [r] { r->PrepareAudioGraphicData(); },
                [](const std::exception& E) {
                    agdLog(QString("TQMX_AudioGraphicDataStreamReader.PrepareAudioGraphicData exception: ") + E.what());
                });
    }
}
