/*
 * Builds, checks and serves cache files of small video frames, one file for each source and stream
 * index. The manager's worker thread takes queued readers and runs PrepareVideoGraphicData, which
 * decodes the source into a temporary file and renames it when complete; CheckGraphicDataFile then
 * loads its index. Callers look up a frame with FindGraphicDataImage and decode it with
 * ReadGraphicDataImage. A build holds the reader's lock from start to end, so those two only try
 * the lock and answer false meanwhile. A frame that cannot be read removes the file and sends the
 * reader back to the worker.
 */
#include "video/QMX_VideoGraphicData_Manager.h"

#include "foundation/Global_Helpers.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "project/CachedFile_Manager.h"
#include "project/CustomCommand.h"
#include "services/InstanceLinkServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "video/QMX_VideoGraphicData_FrameSource.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <chrono>

#ifdef __GLIBC__
#include <malloc.h>
#endif

TCachedFileAccessManager* GlobalVideoGraphicDataCachedFiles = nullptr;
std::atomic<TQMX_VideoGraphicDataStreamReaderManager*> GlobalVideoGraphicDataManager{nullptr};

namespace {

const QString cVgdIniSection = QStringLiteral("VideoGraphicData_Manager");

void vgdLog(const QString& Text) {
    GlobalApplicationHintText(Text, true, QStringLiteral("ZEL VideoGraphicDataManager"));
}

// Without a media manager, 100-ns units are shown as milliseconds: 25000000 gives "2500ms".
QString vgdTimeText(int64_t Pos) {
    if (GlobalMediaManager) return GlobalMediaManager->PositionToTimeStr(Pos, true);
    return QString::number(Pos / 10000) + "ms";
}

// The key under which a reader is listed: "/Media/Clip.MP4" with stream 0 becomes
// "/media/clip.mp4[0]", so the lookup ignores case and two streams of one file get separate
// readers.
QString vgdKey(const QString& FileName, int StreamIndex) {
    return (FileName + "[" + QString::number(StreamIndex) + "]").toLower();
}

}  // namespace

// ---------------------------------------------------------------------------
// Reader
// ---------------------------------------------------------------------------

TQMX_VideoGraphicDataStreamReader::TQMX_VideoGraphicDataStreamReader(TQMX_VideoGraphicDataStreamReaderManager* Manager,
                                                                     const QString& FileName, int UsedStreamIndex)
    : TGraphicDataStreamReaderBase(Manager, FileName,
                                   FileName + "[" + QString::number(std::max(0, UsedStreamIndex)) + "]",
                                   std::max(0, UsedStreamIndex)),
      FVideoQuality(Manager ? Manager->NewStreamFramesQuality() : 60),
      FReadVGD_ActualFrame_Data(this) {
    // A valid cache file is usable as soon as the reader exists, without waiting for the worker.
    CheckGraphicDataFile(false);
}

TQMX_VideoGraphicDataStreamReader::~TQMX_VideoGraphicDataStreamReader() {
    // Set before the lock is taken. A running build holds that lock and gives up only when
    // Stopping answers true, so the other order would wait for the whole build.
    FIsDestroying = true;
    std::lock_guard L(FAccessCS);
    if (FParentManager) FParentManager->RemoveVideoGraphicDataStream(this);
    CloseFile();
}

void TQMX_VideoGraphicDataStreamReader::Log(const QString& Text) const { vgdLog(Text); }

// Asked between frames and after each empty decoder slice. Program end, the freeing of this reader
// or its manager, and a switched-off renderer all break a build off.
bool TQMX_VideoGraphicDataStreamReader::Stopping() const {
    return ApplicationIsShuttingDown.load() || FIsDestroying.load() ||
           (FParentManager && (FParentManager->IsDestroying() || !FParentManager->D3D_Enabled()));
}

QSize TQMX_VideoGraphicDataStreamReader::VideoSize() const {
    // Waits for the reader's lock, and so for a build that is running; the same goes for the other
    // plain getters below.
    std::lock_guard L(FAccessCS);
    return FVideoSize;
}

int TQMX_VideoGraphicDataStreamReader::VideoFramesCount() const {
    std::lock_guard L(FAccessCS);
    return FIndexLoaded ? FIndex.Header.FramePositionsDataCount : 0;
}

void TQMX_VideoGraphicDataStreamReader::ForceCreateVideoGraphicData(bool ForceRefreshVideoGraphicData) {
    ForceCreate(ForceRefreshVideoGraphicData);
}

// Called with the reader's lock held at the end of a build. The manager's lock is only tried,
// since waiting for it could deadlock with a thread that holds it and wants this reader; the
// commands then go without this refresh.
void TQMX_VideoGraphicDataStreamReader::RefreshUsingCommands() {
    if (!FParentManager) return;
    std::unique_lock L(FParentManager->FAccessCS, std::try_to_lock);
    if (!L.owns_lock()) return;
    for (TCustomCommand* c : FUsingCommands)
        if (c) c->RefreshFromThread();
}

// The stream index is part of the name, so streams of one source do not share a file: stream 1
// ends in "[1].vgd". No separator is added after the folder, so CacheLocation has to end with one.
QString TQMX_VideoGraphicDataStreamReader::BuildCacheFileName() const {
    QString id, sizeAndAge;
    TCachedFileAccessManager::GetFileIdentificationString(FFileName, id, sizeAndAge, true, true);
    const QString folder =
        GlobalVideoGraphicDataCachedFiles ? GlobalVideoGraphicDataCachedFiles->CacheLocation() : QString();
    return folder + "VGD_" + ShortenFileNameWithCRC(id, 100, true) + sizeAndAge + "[" +
           QString::number(FUsedStreamIndex) + "].vgd";
}

// Has to run before the file is renamed, removed or replaced, which an open handle can prevent on
// some platforms.
void TQMX_VideoGraphicDataStreamReader::CloseFile() {
    if (FGraphicDataStream_MasterLevel) FGraphicDataStream_MasterLevel->close();
    FGraphicDataStream_MasterLevel.reset();
}

// The caller holds the reader's lock. The index goes together with the file, so references into
// its entries are invalid afterwards.
void TQMX_VideoGraphicDataStreamReader::DeleteGraphicDataFile(const QString& Reason, bool Damaged) {
    CloseFile();
    FIndex = TVideoGraphicDataIndex();
    FIndexLoaded = false;
    Log("Delete VideoGraphicData[" + FFileNameIdentificator + "]: " + Reason);
    if (!FGraphicDataFileName.isEmpty()) {
        // A damaged file is kept aside (the last one of each name) for a look
        // at what broke it; the cache is built again either way.
        const QString aside = FGraphicDataFileName + QStringLiteral(".damaged");
        bool kept = false;
        if (Damaged && QFileInfo::exists(FGraphicDataFileName)) {
            // QFile::rename does not overwrite, so an older kept file has to go first. If the
            // rename fails, the damaged file is simply removed below.
            QFile::remove(aside);
            kept = QFile::rename(FGraphicDataFileName, aside);
            if (kept) Log("VideoGraphicData[" + FFileNameIdentificator + "]: damaged file kept as " + aside);
        }
        if (!kept) QFile::remove(FGraphicDataFileName);
    }
    FGraphicDataReady = false;
    FGraphicDataAvailable = false;
}

// Brings the flags, the index and the open stream in line with what is on disk. It takes the
// reader's lock itself although PrepareVideoGraphicData already holds it, so that lock has to be
// recursive.
void TQMX_VideoGraphicDataStreamReader::CheckGraphicDataFile(bool ForceRefresh) {
    bool repaint = false;
    {
        std::lock_guard L(FAccessCS);
        const QString name = BuildCacheFileName();
        if (ForceRefresh || FForcedRefreshNextTime.load()) {
            FForcedRefreshNextTime = false;
            // Only a reader that had an open file can have pictures on display; its commands are
            // refreshed after the lock is released.
            repaint = FGraphicDataStream_MasterLevel != nullptr;
            // The file under the name used so far is deleted, which may differ from the name just
            // computed.
            if (FGraphicDataFileName.isEmpty()) FGraphicDataFileName = name;
            DeleteGraphicDataFile(QStringLiteral("Forced refresh"));
        }
        CloseFile();
        FIndexLoaded = false;
        FGraphicDataFileName = name;
        // Assumed ready for now; taken back below if no index could be loaded.
        FGraphicDataReady = true;
        FGraphicDataAvailable = false;
        // Without its source a cache file is neither used nor touched.
        if (!QFileInfo(FFileName).isFile()) {
            FGraphicDataReady = false;
            return;
        }
        auto file = std::make_unique<QFile>(name);
        if (file->exists() && file->open(QIODevice::ReadOnly)) {
            TVideoGraphicDataIndex index;
            // The checks go from cheap to costly: header, then the source's identity, then the
            // position table. A later one runs only while no reason against the file has been
            // found.
            index.Header = TVideoGraphicDataStreamHeaderInfos::FromBytes(file->read(cVideoGraphicDataHeaderSize));
            QString reason = CheckVideoGraphicDataHeader(index.Header, file->size());
            if (reason.isEmpty() &&
                !VideoGraphicDataSourceUnchanged(index.Header.CachedSourceByHandleFileInfos, FFileName))
                reason = QStringLiteral("Source file changed");
            if (reason.isEmpty()) reason = LoadVideoGraphicDataIndex(*file, index);
            // Handed over before the verdict is acted on, so that DeleteGraphicDataFile can close
            // the file before it moves or removes it.
            FGraphicDataStream_MasterLevel = std::move(file);
            if (!reason.isEmpty()) {
                // A changed source only makes the file outdated, and it is removed. Any other
                // reason counts as damage, and the file is kept aside.
                DeleteGraphicDataFile(reason, reason != QStringLiteral("Source file changed"));
            } else {
                FIndex = std::move(index);
                FIndexLoaded = true;
                // Type and quality are those the stored frames were written with, which may differ
                // from the manager's present settings for new files.
                FVideoSize = FIndex.Header.VideoSize;
                FVideoType = FIndex.Header.VideoType;
                FVideoQuality = FIndex.Header.VideoQuality;
                RegisterGraphicDataCacheFile(GlobalVideoGraphicDataCachedFiles, name, FFileName);
            }
        }
        if (!FIndexLoaded) {
            CloseFile();
            FGraphicDataReady = false;
        }
        // A file without frames, such as the one for a source without video, is ready but not
        // available: there is nothing to show and nothing to build.
        FGraphicDataAvailable = FIndexLoaded && !FIndex.Entries.empty();
    }
    if (repaint) RefreshUsingCommands();
}

// Stores the finding that the source has no such video stream as a header without frames, so that
// it need not be opened again at each start to learn this.
bool TQMX_VideoGraphicDataStreamReader::WriteNoVideoFile() {
    TVideoGraphicDataStreamHeaderInfos h;
    h.HeaderSize = cVideoGraphicDataHeaderSize;
    h.FileSize = cVideoGraphicDataHeaderSize;
    h.VGDStreamKennung = VideoGraphicDataKennung();
    h.CachedSourceByHandleFileInfos = VideoGraphicDataSourceInfos(FFileName);
    h.VideoSize = QSize(1, 1);
    h.VideoType = cVideoGraphicDataTypeNoVideo;
    h.VideoQuality = 0;
    h.StreamPosition_FramePositionsDataStart = cVideoGraphicDataHeaderSize;
    h.FramePositionsDataCount = 0;
    // Written under another name first, so that a write broken off midway never appears under the
    // cache name.
    const QString tmp = FGraphicDataFileName + ".tmp";
    QFile f(tmp);
    bool saved =
        f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(h.ToBytes()) == cVideoGraphicDataHeaderSize;
    f.close();
    if (saved) {
        // The target has to be gone before the rename, which does not replace an existing file.
        QFile::remove(FGraphicDataFileName);
        saved = QFile::rename(tmp, FGraphicDataFileName);
    }
    if (!saved) QFile::remove(tmp);
    return saved;
}

// Runs on the worker and holds the reader's lock throughout. Returns early if a valid file is
// loaded and nothing was forced; otherwise it decodes the source and writes the file anew. The
// result tells whether the reader is settled, not whether it has pictures: a build that fails
// halfway also ends as ready.
bool TQMX_VideoGraphicDataStreamReader::PrepareVideoGraphicData() {
    std::unique_lock L(FAccessCS);
    // Read before anything clears the flags; a forced build also passes the drive check further
    // down.
    const bool forced = FForcedCreationNextTime.load() || FForcedRefreshNextTime.load() || FRebuildRequested.load();
    if (FGraphicDataReady && !forced && FIndexLoaded) return true;
    bool availableAtEnd = false;
    // Runs on each way out, early returns included, so a request is used up even when its build
    // fails and does not repeat by itself.
    const auto finish = qScopeGuard([&] {
        FForcedCreationNextTime = false;
        FForcedRefreshNextTime = false;
        FRebuildRequested = false;
        availableAtEnd = FGraphicDataAvailable.load();
        // Still under the reader's lock, so that a reader being freed waits
        // for it (the worker's lock is only tried).
        if (availableAtEnd && !ApplicationIsShuttingDown.load() && !FIsDestroying.load()) RefreshUsingCommands();
        L.unlock();
    });
    const QString todoText = [this] {
        return "[" + QString::number(FParentManager ? FParentManager->Info_FilesToDo() : 0) + "] remaining";
    }();
    try {
        // A source that is gone (or no decoding now): nothing is built and
        // no cache file is touched.
        if (Stopping() || !QFileInfo(FFileName).isFile()) {
            CloseFile();
            FGraphicDataReady = false;
            FGraphicDataAvailable = false;
            return false;
        }
        // For a refresh the old file is left alone here; it is deleted only after the source has
        // been opened, so a source that cannot be opened does not cost the existing file.
        const bool refresh = FForcedRefreshNextTime.load();
        if (!refresh) {
            // The file may have become valid since the reader was queued; then there is nothing to
            // build.
            CheckGraphicDataFile(false);
            if (FGraphicDataReady && !FForcedCreationNextTime.load() && !FRebuildRequested.load()) return true;
        }
        // Drives that the media manager excludes are skipped unless the build was asked for
        // explicitly. Without a media manager nothing is excluded.
        const bool allowed =
            forced || !GlobalMediaManager || GlobalMediaManager->AudioGraphicData_AllowedDrive(FFileName);
        if (!allowed) return false;

        FVideoType = FParentManager ? FParentManager->NewStreamFramesType() : 0;
        FVideoQuality = FParentManager ? FParentManager->NewStreamFramesQuality() : 60;
        const int height = FParentManager ? FParentManager->NewStreamFramesHeight() : 128;
        TVideoGraphicDataFrameSource source;
        QString error;
        const TVideoGraphicDataOpenResult opened = source.Open(
            FFileName, FUsedStreamIndex, height, FParentManager ? FParentManager->OpenTimeOutMS : 20000, &error);
        if (opened == TVideoGraphicDataOpenResult::CannotOpen) {
            // The cache stays as it is; the reader waits for a rebuild.
            Log("Building VideoGraphicData[" + FGraphicDataFileName + "] ERROR: Loading failed (" + error + ") " +
                todoText);
            FGraphicDataReady = true;
            FGraphicDataAvailable = false;
            return false;
        }
        CloseFile();
        if (refresh) {
            FForcedRefreshNextTime = false;
            DeleteGraphicDataFile(QStringLiteral("Forced refresh"));
        }
        FIndex = TVideoGraphicDataIndex();
        FIndexLoaded = false;
        // The name is taken afresh, because the source may have changed since the reader was
        // created.
        FGraphicDataFileName = BuildCacheFileName();
        if (opened == TVideoGraphicDataOpenResult::NoVideo) {
            if (!WriteNoVideoFile()) Log("Building VideoGraphicData[" + FGraphicDataFileName + "] cannot be saved");
            // Reads the new file back, so that the index and flags come from disk as they would
            // after a restart.
            CheckGraphicDataFile(false);
            FGraphicDataReady = true;
            FGraphicDataAvailable = false;
            return true;
        }
        Log("Building VideoGraphicData[" + FGraphicDataFileName + "] BEGIN " + todoText);
        FVideoSize = source.FrameSize();
        const int64_t length = source.Duration();
        // Shown as progress together with the position of the last stored frame.
        if (FParentManager) FParentManager->FInfo_ActualFileLength = length;
        const QString tmp = FGraphicDataFileName + ".tmp";
        QFile out(tmp);
        // Zeros hold the header's place. The real header needs the file size and the start of the
        // position table, known only at the end, so an unfinished file has no valid header.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            out.write(QByteArray(cVideoGraphicDataHeaderSize, 0)) != cVideoGraphicDataHeaderSize) {
            Log("Building VideoGraphicData[" + FGraphicDataFileName + "] cannot be saved");
            out.close();
            QFile::remove(tmp);
            FGraphicDataReady = true;
            return false;
        }
        const QString shortName = QFileInfo(FGraphicDataFileName).fileName();
        // Kept in memory while frames are written and appended behind the last one as the position
        // table.
        std::vector<TVideoGraphicDataStreamSingleFrameStreamPositionData> entries;
        TVideoGraphicDataStreamSingleFrameData frameData(this);
        bool finished = false;
        int64_t previous = 0;
        // Frames at or before this position were stored before a pause.
        int64_t storedUpTo = -1;
        // A round stores one frame, waits out a second of pause, or skips a frame already stored;
        // i counts only stored frames and so is also the next frame's index.
        for (int32_t i = 0; !Stopping();) {
            const int todo = FParentManager ? FParentManager->Info_FilesToDo() : 0;
            const QString info = "Building VideoGraphicData[" + shortName + "] " + vgdTimeText(previous) + " of " +
                                 vgdTimeText(length) + " [" + QString::number(todo) + "] remaining";
            // Asked anew for each frame, so a pause takes effect within the decoding of one frame.
            const bool userPause = FParentManager && FParentManager->Pause();
            const bool busy =
                GlobalMediaManager && (GlobalMediaManager->IsLoading() || GlobalMediaManager->Status() == msPlaying);
            if (userPause || busy || CallOr(InstanceLinkServices().NETClientIsEnabled, false)) {
                if (FParentManager)
                    FParentManager->SetInfo((userPause ? "Paused by user: " : "Paused while playback/loading: ") + info,
                                            previous, length);
                // A pause gives the decoder and its frames back (a show plays
                // meanwhile); the build goes on after the last stored frame.
                if (source.IsOpen()) {
                    source.Close();
                    // Before the first stored frame there is nothing to go back to: -1 makes the
                    // build reopen at the start without a seek.
                    storedUpTo = i > 0 ? previous : -1;
#ifdef __GLIBC__
                    // The decoder's frames were freed on its own threads'
                    // heaps, which keep the pages otherwise.
                    malloc_trim(0);
#endif
                }
                // The reader's lock stays held during the pause. The loop's Stopping test follows
                // each sleep, so a reader being freed waits about a second at most here.
                std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                continue;
            }
            // True only after a pause. The seek goes to the last stored position and lands on a
            // key frame at or before it.
            if (!source.IsOpen()) {
                if (source.Open(FFileName, FUsedStreamIndex, height,
                                FParentManager ? FParentManager->OpenTimeOutMS : 20000,
                                &error) != TVideoGraphicDataOpenResult::Opened ||
                    (storedUpTo >= 0 && !source.SeekTo(storedUpTo))) {
                    Log("Building VideoGraphicData[" + FGraphicDataFileName + "] ERROR: reopening failed (" + error +
                        ")");
                    break;
                }
                // A source replaced during the pause is not continued with.
                if (source.FrameSize() != FVideoSize || source.Duration() != length) {
                    Log("Building VideoGraphicData[" + FGraphicDataFileName + "] ERROR: the source changed");
                    break;
                }
            }
            if (FParentManager) FParentManager->SetInfo(info, previous, length);
            QImage frame;
            int64_t current = -1;
            // Waits in slices of one second, so that a stop is noticed long before the time limit.
            const auto result = source.NextFrame(
                frame, current, FParentManager ? FParentManager->FrameTimeOutMS : 30000, 1000,
                [this] { return Stopping(); }, &error);
            // The only way to a complete file; leaving the loop in any other way discards the
            // build.
            if (result == TVideoGraphicDataFrameSource::TFrameResult::EndOfStream) {
                finished = true;
                break;
            }
            if (result == TVideoGraphicDataFrameSource::TFrameResult::TimedOut) {
                if (!Stopping()) Log("Building VideoGraphicData[" + FGraphicDataFileName + "] no frame in time");
                break;
            }
            if (result != TVideoGraphicDataFrameSource::TFrameResult::Frame) {
                Log("Building VideoGraphicData[" + FGraphicDataFileName + "] ERROR: " + error);
                break;
            }
            if (storedUpTo >= 0) {
                // The seek starts at the key frame before: what was stored
                // already is not stored again.
                if (current >= 0 && current <= storedUpTo) continue;
                storedUpTo = -1;
            }
            // The search needs positions in rising order. A frame that does not come after the one
            // before is placed 1 ms behind it: previous 5000000 and current 4800000 give 5010000.
            if (i > 0 && previous >= current) {
                Log("Building VideoGraphicData[" + FGraphicDataFileName +
                    "] warning: Streamtimes may be corrupted?!?  (#" + QString::number(i) + " " + vgdTimeText(current) +
                    " < #" + QString::number(i - 1) + " " + vgdTimeText(previous) + ") -> fail save adjusting ");
                current = previous + 10000;
            }
            // A first frame without a time arrives as -1 and is stored at 0.
            current = std::max<int64_t>(current, 0);
            // The file position is taken before the record is written, so the entry points at the
            // record's start.
            const TVideoGraphicDataStreamSingleFrameStreamPositionData entry(out.pos(), current, i);
            if (!frameData.LoadDataFromImage(frame, FVideoType, FVideoQuality) || !frameData.SaveDataToStream(out)) {
                Log("Building VideoGraphicData[" + FGraphicDataFileName + "] ERROR: frame " + QString::number(i) +
                    " cannot be stored");
                break;
            }
            // Added only after the record was written, so the table never points at a frame that
            // failed.
            entries.push_back(entry);
            previous = current;
            ++i;
            if (FParentManager) {
                FParentManager->FInfo_ActualFilePosition = current;
                if (FParentManager->FrameStoredHook) FParentManager->FrameStoredHook(i);
            }
        }
        // Gives the decoder back before the file is completed.
        source.Close();
        bool saved = false;
        // A stop that comes in after the last frame also discards the build.
        if (finished && !Stopping()) {
            TVideoGraphicDataStreamHeaderInfos h;
            h.HeaderSize = cVideoGraphicDataHeaderSize;
            // The table starts where the last frame record ended; a reader finds it through this
            // header field.
            h.StreamPosition_FramePositionsDataStart = out.pos();
            for (const auto& e : entries) saved = out.write(e.ToBytes()) == cVideoGraphicDataPositionEntrySize;
            // A stream that ended without a single frame also gives a valid file, with an empty
            // table.
            saved = entries.empty() || saved;
            h.FileSize = out.pos();
            h.VGDStreamKennung = VideoGraphicDataKennung();
            h.CachedSourceByHandleFileInfos = VideoGraphicDataSourceInfos(FFileName);
            h.VideoSize = FVideoSize;
            h.VideoType = FVideoType;
            h.VideoQuality = FVideoQuality;
            h.FramePositionsDataCount = int32_t(entries.size());
            // The header goes over the zeros at the start as the last write, and the flush brings
            // buffered data out before the result counts as saved.
            saved = saved && out.seek(0) && out.write(h.ToBytes()) == cVideoGraphicDataHeaderSize && out.flush();
        }
        out.close();
        // The old file is removed only once its replacement is complete.
        if (saved) {
            QFile::remove(FGraphicDataFileName);
            saved = QFile::rename(tmp, FGraphicDataFileName);
        }
        if (!saved) QFile::remove(tmp);
        if (saved) {
            CheckGraphicDataFile(false);
            Log("Building VideoGraphicData[" + FGraphicDataFileName + "] FINISHED(True) " + todoText);
        } else {
            // The delete also removes an earlier file of that name and marks the reader as not
            // ready, which is why ready is set again after it.
            Log("Building VideoGraphicData[" + FGraphicDataFileName + "] NOT FINISHED (ERROR / ABORTED) " + todoText);
            // A build that the program's end (or the renderer's) broke off did
            // not fail: the next start builds the file again.
            DeleteGraphicDataFile("Building VideoGraphicData[" + FGraphicDataFileName +
                                  (Stopping() ? "] stopped" : "] FAILED"));
        }
        // Also after a failure: not built again until a rebuild is asked for.
        FGraphicDataReady = true;
    } catch (const std::exception& E) {
        Log(QString("TQMX_VideoGraphicDataStreamReader.PrepareVideoGraphicData exception: ") + E.what());
    }
    return FGraphicDataReady.load();
}

// Never waits, so a drawing thread is not held up by a build. After true the caller owns the lock
// and has to call UnLock from the same thread; after false it must not.
bool TQMX_VideoGraphicDataStreamReader::LockIfDataReady() {
    if (!FGraphicDataReady.load()) return false;
    if (!FAccessCS.try_lock()) return false;
    // Looked at again under the lock, since the worker may have dropped the file between the first
    // look and the lock.
    if (FGraphicDataReady.load()) return true;
    FAccessCS.unlock();
    return false;
}

void TQMX_VideoGraphicDataStreamReader::UnLock() { FAccessCS.unlock(); }

bool TQMX_VideoGraphicDataStreamReader::FindGraphicDataImage(int& VideoFrameIndex, int64_t SearchPosition,
                                                             TQMX_StreamingMediaDataObject* Media,
                                                             int64_t VideoOffsetTime, int64_t* SearchedStreamPosition,
                                                             bool* SearchedBehindEnd) {
    if (!Media) return false;
    TVideoGraphicDataSearch search;
    // The position on the object's own time line is turned into one in the source's stream,
    // shifted by the offset. The overload below does the actual search.
    search.StreamPosition = VideoOffsetTime + Media->ObjectPositionToStreamPosition(SearchPosition);
    search.PlayFromPos = Media->PlayFromPos();
    search.PlayToPos = Media->PlayToPos();
    const TQMX_MediaStreamInfos* info = Media->VideoSourceStreamInfos();
    // Without stream infos the duration is 0, which for a play range starting at 0 or later
    // switches off the limit by duration.
    search.Duration = info ? info->FDuration : 0;
    search.PlaybackRate = Media->PlaybackRate();
    return FindGraphicDataImage(VideoFrameIndex, search, SearchedStreamPosition, SearchedBehindEnd);
}

// Finds the stored frame for a position and returns its index, without reading any picture. On
// false the caller's index is unchanged.
bool TQMX_VideoGraphicDataStreamReader::FindGraphicDataImage(int& VideoFrameIndex, const TVideoGraphicDataSearch& S,
                                                             int64_t* SearchedStreamPosition, bool* SearchedBehindEnd) {
    // A build keeps the lock for its whole run; the caller gets false at once instead of waiting
    // for it.
    std::unique_lock L(FAccessCS, std::try_to_lock);
    if (!L.owns_lock() || !FGraphicDataReady || !FGraphicDataAvailable || !FGraphicDataStream_MasterLevel ||
        !FIndexLoaded || FIndex.Header.VideoSize.width() <= 0 || FIndex.Header.VideoSize.height() <= 0)
        return false;
    FFindVGD_ActualFrame_StreamPositionData = {};
    // The index from the caller's last search, needed below to tell a repeated search behind the
    // end from the first one.
    const int incoming = VideoFrameIndex;
    bool behindEnd = false;
    const std::vector<int64_t>& positions = FIndex.FramePositions;
    if (positions.empty()) return false;
    int64_t p = std::max(S.StreamPosition, S.PlayFromPos);
    // Equal or reversed play limits mean no end limit. With a range of 0 to 50000000, a search at
    // 60000000 is moved back to 50000000 and reported as behind the end.
    if (S.PlayFromPos < S.PlayToPos && S.PlayToPos < p) {
        p = S.PlayToPos;
        behindEnd = true;
    }
    if (S.PlayFromPos < S.Duration && S.Duration < p) {
        p = S.Duration;
        behindEnd = true;
    }
    if (SearchedStreamPosition) *SearchedStreamPosition = p;
    const int count = int(positions.size());
    // The first frame at or after p. With frames at 0, 400000 and 800000, p = 500000 gives index
    // 2.
    int index = int(std::lower_bound(positions.begin(), positions.end(), p) - positions.begin());
    if (index >= count) {
        // Behind the last frame the first search still delivers that frame as a normal hit; only
        // when the caller comes back holding it is the end reported.
        if (index == count && incoming == count - 1) behindEnd = true;
        index = count - 1;
    } else if (index > 0 && S.PlaybackRate < 0 && positions[size_t(index)] != p) {
        // Playing backwards takes the frame before p instead: in the example above index 1, at
        // 400000. An exact hit stays, and so does index 0.
        --index;
    }
    VideoFrameIndex = index;
    FFindVGD_ActualFrame_StreamPositionData = FIndex.Entries[size_t(index)];
    if (SearchedBehindEnd) *SearchedBehindEnd = behindEnd;
    return true;
}

// Decodes the stored frame into the reader's current picture, which ActualFrame_Image hands out.
// On false the previous picture stays.
bool TQMX_VideoGraphicDataStreamReader::ReadGraphicDataImage(int VideoFrameIndex) {
    std::unique_lock L(FAccessCS, std::try_to_lock);
    if (!L.owns_lock() || !FGraphicDataReady || !FGraphicDataAvailable || !FGraphicDataStream_MasterLevel ||
        !FIndexLoaded || FIndex.Header.VideoSize.width() <= 0 || FIndex.Header.VideoSize.height() <= 0 ||
        VideoFrameIndex < 0 || VideoFrameIndex >= int(FIndex.Entries.size()))
        return false;
    try {
        const auto& entry = FIndex.Entries[size_t(VideoFrameIndex)];
        const int64_t offset = entry.VideoGraphicDataStreamPosition();
        // The bytes the record may take up, so that a damaged length cannot lead into the next
        // one: a limit of 5000 and an offset of 1000 leave 3992.
        const int64_t room = FIndex.RecordLimits[size_t(VideoFrameIndex)] - offset - 8;
        QImage image;
        if (!FGraphicDataStream_MasterLevel->seek(offset) ||
            !FReadVGD_ActualFrame_Data.LoadDataFromStream(*FGraphicDataStream_MasterLevel, room) ||
            !FReadVGD_ActualFrame_Data.WriteDataToGraphic(image, FIndex.Header.VideoType)) {
            // A damaged file goes and is built again.
            DeleteGraphicDataFile("Broken frame[" + QString::number(VideoFrameIndex) + "]", true);
            // The request has to be set before the event, since the worker looks for readers with
            // this flag when it wakes. The deletion has emptied the index that entry refers to, so
            // entry is not used after it.
            FRebuildRequested = true;
            if (FParentManager) FParentManager->FWorkToDoEvent.Set();
            return false;
        }
        // Picture and position are replaced together under the lock. A caller that needs a
        // matching pair should hold the lock through LockIfDataReady while it asks for both.
        FReadVGD_ActualFrame_Graphic = image;
        FReadVGD_ActualFrame_StreamPositionData = entry;
        return true;
    } catch (const std::exception& E) {
        Log(QString("TQMX_VideoGraphicDataStreamReader.ReadGraphicDataImage exception: ") + E.what());
        return false;
    }
}

QImage TQMX_VideoGraphicDataStreamReader::ActualFrame_Image() const {
    std::lock_guard L(FAccessCS);
    return FReadVGD_ActualFrame_Graphic;
}

TVideoGraphicDataStreamSingleFrameStreamPositionData TQMX_VideoGraphicDataStreamReader::ActualFrame_StreamPositionData()
    const {
    std::lock_guard L(FAccessCS);
    return FReadVGD_ActualFrame_StreamPositionData;
}

// The entry found by the last search, not the last one read: FindGraphicDataImage sets it, and it
// is empty if that search passed the first checks but had no positions.
TVideoGraphicDataStreamSingleFrameStreamPositionData
TQMX_VideoGraphicDataStreamReader::FindVGD_ActualFrame_StreamPositionData() const {
    std::lock_guard L(FAccessCS);
    return FFindVGD_ActualFrame_StreamPositionData;
}

// ---------------------------------------------------------------------------
// Manager
// ---------------------------------------------------------------------------

TQMX_VideoGraphicDataStreamReaderManager::TQMX_VideoGraphicDataStreamReaderManager() {
    // The cache and the settings have to be in place before the worker starts, since a build uses
    // both.
    OpenCache(GlobalVideoGraphicDataCachedFiles, "VideoGraphicDataFiles", "VGD_");
    // The setters clamp what the settings file holds and write it back, so a height of 1000 is
    // stored as 256 from then on.
    SetNewStreamFramesHeight(GlobalIni_ReadInteger(cVgdIniSection, QStringLiteral("NewFrames_Height"), 128));
    SetNewStreamFramesType(GlobalIni_ReadInteger(cVgdIniSection, QStringLiteral("NewFrames_Type"), 0));
    SetNewStreamFramesQuality(GlobalIni_ReadInteger(cVgdIniSection, QStringLiteral("NewFrames_Quality"), 60));
    StartWorker(GlobalVideoGraphicDataManager, this, &TQMX_VideoGraphicDataStreamReaderManager::Execute);
}

TQMX_VideoGraphicDataStreamReaderManager::~TQMX_VideoGraphicDataStreamReaderManager() {
    StopWorker(GlobalVideoGraphicDataManager, this, [](const std::exception& E) {
        vgdLog(QString("TQMX_VideoGraphicDataStreamReader.Destroy exception: ") + E.what());
    });
    // Only after the worker has stopped, because its builds take the cache folder from this
    // object.
    CloseCache(GlobalVideoGraphicDataCachedFiles);
}

// Applies to files built from now on; existing ones keep their height until they are built again.
// The same holds for quality and type below.
void TQMX_VideoGraphicDataStreamReaderManager::SetNewStreamFramesHeight(int Value) {
    FNewStreamFramesHeight = std::clamp(Value, 32, 256);
    GlobalIni_WriteInteger(cVgdIniSection, QStringLiteral("NewFrames_Height"), FNewStreamFramesHeight.load());
}

void TQMX_VideoGraphicDataStreamReaderManager::SetNewStreamFramesQuality(int Value) {
    FNewStreamFramesQuality = std::clamp(Value, 0, 100);
    GlobalIni_WriteInteger(cVgdIniSection, QStringLiteral("NewFrames_Quality"), FNewStreamFramesQuality.load());
}

void TQMX_VideoGraphicDataStreamReaderManager::SetNewStreamFramesType(int Value) {
    FNewStreamFramesType = std::clamp(Value, 0, 1);
    GlobalIni_WriteInteger(cVgdIniSection, QStringLiteral("NewFrames_Type"), FNewStreamFramesType.load());
}

bool TQMX_VideoGraphicDataStreamReaderManager::D3D_Init() {
    FEvent_ProcessingStopped.Reset();
    // Enabled before the event is set, so that the worker it wakes finds the flag already on.
    FD3D_Enabled = true;
    FWorkToDoEvent.Set();
    return true;
}

// Switching the flag off makes Stopping true for this manager's readers, so a running build breaks
// off at its next check. True means that no build is running any more, false that it outlasted the
// time limit.
bool TQMX_VideoGraphicDataStreamReaderManager::D3D_Reset(int TimeOutMS) {
    FD3D_Enabled = false;
    if (!FBusy.load()) return true;
    FEvent_ProcessingStopped.Reset();
    // Busy is asked again after the reset: a build that ended just before it had its signal wiped,
    // and the wait would miss it. A negative time limit counts as 0.
    if (!FBusy.load() || FEvent_ProcessingStopped.WaitFor(uint32_t(std::max(0, TimeOutMS)))) return true;
    vgdLog("D3D_Reset: the thumbnail build did not stop within " + QString::number(TimeOutMS) + " ms");
    return false;
}

// Narrower than the test in the build loop, which also pauses while media is loading.
bool TQMX_VideoGraphicDataStreamReaderManager::PausedOrWaiting() const {
    return FPause.load() || (GlobalMediaManager && GlobalMediaManager->Status() == msPlaying);
}

// A reader with a rebuild request enters the worker's list only when the worker next wakes, so the
// list alone could look empty while work is still due.
bool TQMX_VideoGraphicDataStreamReaderManager::WaitIdle(int TimeOutMS) {
    return WaitUntilIdle(TimeOutMS, [this] {
        bool requested = false;
        for (const auto& [key, reader] : FStreamList) requested = requested || reader->FRebuildRequested.load();
        return requested;
    });
}

bool TQMX_VideoGraphicDataStreamReaderManager::AddOrUpdateVideoGraphicDataStream(
    TQMX_VideoGraphicDataStreamReader*& Reader, const QString& FileName, TCustomCommand* UsingCommand,
    int UsedStreamIndex) {
    // A name that cannot be served also gives up the reader the caller held before, so it does not
    // go on showing the previous file.
    if (FileName.isEmpty() || ApplicationIsShuttingDown.load() || IsNetworkPath(FileName)) {
        ReleaseVideoGraphicDataStream(Reader, UsingCommand);
        return false;
    }
    UsedStreamIndex = std::max(0, UsedStreamIndex);
    // The reader is looked up by its key, and the first function creates one when none is listed.
    // Commands that use the same file and stream thus share one reader and one cache file.
    ListAndQueueStream(
        Reader, vgdKey(FileName, UsedStreamIndex), UsingCommand,
        [&] { return new TQMX_VideoGraphicDataStreamReader(this, FileName, UsedStreamIndex); },
        [&](TQMX_VideoGraphicDataStreamReader* Found, bool) {
            if (UsingCommand) Found->UsingCommand_Add(UsingCommand);
            FInfo_FilesToDo = int(FStreamsToDoList.size());
        });
    FWorkToDoEvent.Set();
    return Reader != nullptr;
}

bool TQMX_VideoGraphicDataStreamReaderManager::AddOrRefreshVideoGraphicDataStream(const QString& FileName,
                                                                                  TCustomCommand* UsingCommand,
                                                                                  int UsedStreamIndex) {
    // Starts out empty, so no reader is released in exchange; the command stays entered with the
    // one found.
    TQMX_VideoGraphicDataStreamReader* r = nullptr;
    if (!AddOrUpdateVideoGraphicDataStream(r, FileName, UsingCommand, UsedStreamIndex)) return false;
    r->ForceCreateVideoGraphicData(true);
    return true;
}

// The worker's loop: wait for work, take one reader, build it, and signal that processing has
// stopped. A build has the thread to itself, so files are built one after the other.
void TQMX_VideoGraphicDataStreamReaderManager::Execute() {
    RegisterThreadName(QStringLiteral("ZEL VideoGraphicDataManager"), 0);
    // Decoding is background work and should give way to playback.
    QThread::currentThread()->setPriority(QThread::LowPriority);
    while (!FTerminated.load()) {
        // The wait ends after a second even without work, so that a request to terminate is
        // noticed.
        if (!FWorkToDoEvent.WaitFor(1000)) {
            FEvent_ProcessingStopped.Set();
            continue;
        }
        // Nothing is built before the program has finished starting or while the renderer is off.
        // The signal is given here too, so that D3D_Reset does not wait for a worker that does
        // nothing.
        if (!GlobalFinishedInitialization.load() || !FD3D_Enabled.load()) {
            FEvent_ProcessingStopped.Set();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        // Readers whose file a frame read found damaged come back.
        TQMX_VideoGraphicDataStreamReader* r = TakeNextStream(false, [this] {
            for (const auto& [key, reader] : FStreamList)
                if (reader->FRebuildRequested.load()) FStreamsToDoList.emplace(key, reader);
        });
        if (r)
            BuildStream(
                r, [r] { r->PrepareVideoGraphicData(); },
                [](const std::exception& E) {
                    vgdLog(QString("TQMX_VideoGraphicDataStreamReader.PrepareVideoGraphicData exception: ") + E.what());
                });
        // Also after a build that threw, since BuildStream is given a handler for exceptions; a
        // waiting D3D_Reset goes on from here.
        FEvent_ProcessingStopped.Set();
    }
    // Given once more on the way out, so that nobody waits for a worker that has ended.
    FEvent_ProcessingStopped.Set();
}
