/*
 * Fetches the server's files into the download folder, keeps the active project in step with the
 * server's and replays the server's edit steps on it. Handlers of command messages mostly record
 * state and answer, while the idle steps do the longer work. A download runs from RequestFile
 * through HandleSendFile and OnStreamData, which fills one shared temporary file, to DownloadIdle,
 * which moves it to its target. FDownloadFileTransferTimeOut and
 * ClientToServerRequestInProgress_TimeOut hold back the next request while one is open. A project
 * that arrives ahead of its media is kept back until they are there.
 */
#include "network/Frame_ZELLANClient.h"
#include "network/Frame_ZELLANClient_Parts.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "network/SimpleTCPSockets.h"
#include "network/ZELNetLinkPassword.h"
#include "network/ZEL_LANConnectionManager.h"
#include "project/CommandList_Manager.h"
#include "project/CustomCommand.h"
#include "project/MehrSpurProjekt.h"
#include "project/Undo_Manager.h"
#include "services/InstanceLinkTypes.h"
#include "services/MainWindowServices.h"
#include "services/MultiheadServices.h"
#include "services/OutputWindowServices.h"
#include "services/RendererServices.h"
#include "services/SearchPathServices.h"
#include "services/TransportServices.h"
#include "services/VideoServices.h"
#include "services/VisualOutputServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/LiveClock_Streams.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>
#include <QThread>

using namespace zelnetclient;

namespace {
// One fixed name is enough because a single download runs at a time; OnStreamData truncates
// whatever an earlier run left under it.
const QString cTempFileName = QStringLiteral("ZEL_DownloadInProgress.tmp");
// Time given to a request or a pause in the data. DownloadIdle lets another 10000 ms pass after
// this deadline before it gives up, so a transfer whose last data came at tick 5000 has its
// deadline at 15000 and is dropped at 25000.
constexpr int64_t cTransferTimeOutMS = 10000;
}  // namespace

// ---------------------------------------------------------------------------
// File transfer
// ---------------------------------------------------------------------------

void TFrame_ZELLANClient::DropTemporaryFile() {
    // Does nothing without an open temporary file, so callers need not test for one. Only the file
    // goes: the name, size and progress flag of the download are the caller's to reset.
    if (!FDownloadFileTemporaryStream) return;
    // The name is taken while the QFile still exists, and the file is closed before it is removed
    // because Windows does not delete an open file.
    const QString Name = FDownloadFileTemporaryStream->fileName();
    FDownloadFileTemporaryStream->close();
    FDownloadFileTemporaryStream.reset();
    QFile::remove(Name);
}

// Sends the request and opens the waiting time for its answer. Path is the server's name of the
// file, not the local one. Until the timeouts pass or are cleared, FileSyncStep starts nothing new
// and MediaStillArriving counts the file as on its way.
void TFrame_ZELLANClient::RequestFile(const QString& Path) {
    const int64_t T = Tick();
    FDownloadFileTransferTimeOut = T + cTransferTimeOutMS;
    ClientToServerRequestInProgress_TimeOut = T + cTransferTimeOutMS;
    // The name leaves both lists at the moment it is asked for, so the next file-sync step goes on
    // to another file. A request that fails is not put back here.
    RemoveName(ClientFilesUpdate_FileList, Path);
    RemoveName(ClientFilesToDownload_FileList, Path);
    SendCommandString(QStringLiteral("^RequestFile=") + Path + cZELNetEndTag);
}

// The server's announcement of a file: its size, then its path. The answer is either START, after
// which the data comes on the stream connection, or BREAK when the file is not wanted.
void TFrame_ZELLANClient::HandleSendFile(QString Param) {
    int64_t Size = 0;
    ZELNetToInt64(TZEL_LANConnectionManager::ExtractToNextSpacer(Param), Size);
    const QString Path = Param;
    // Only the bare file names are compared, since Path is the server's and FDownloadFileName the
    // local target. The same name and size announced again keep the bytes already received;
    // anything else drops them, or two files would be mixed in one temporary file.
    if (FDownloadFileInProgress &&
        (Size != FDownloadFileSize || !SameName(ZELNetFileNameOnly(Path), ZELNetFileNameOnly(FDownloadFileName)))) {
        SetDownloadInformationCaption(ZELNetTimeText() + QStringLiteral(": Current download aborted for new one: ") +
                                      Path);
        DropTemporaryFile();
    }
    QString Local;
    if (Size > 0 && !Path.isEmpty())
        Local = GetZEL_LANConnectionManager()->AdjustFileNameToZELNETPath(Path, true, false);
    // An empty local name means a size of 0 or less, an empty path or a path the mapping refused;
    // only the last is logged. The state is reset before BREAK goes out, so that data still
    // arriving is ignored by OnStreamData.
    if (Local.isEmpty()) {
        if (Size > 0 && !Path.isEmpty()) Log(QStringLiteral("Refused file outside the download folder: ") + Path);
        FDownloadFileInProgress = false;
        FDownloadFileSize = 0;
        FDownloadFileName.clear();
        SendCommandString(QStringLiteral("^SendFileBREAK\u00B0"));
        return;
    }
    FDownloadFileSize = Size;
    FDownloadFileName = Local;
    // The server's spelling is kept beside the local target because the side files queued after
    // the download have to be asked for by the server's names.
    FDownloadServerFileName = Path;
    FDownloadFileInProgress = true;
    // The deadline starts with the announcement, so a file that is announced but never sent does
    // not block the file sync for good: DownloadIdle ends it once the deadline is 10 s past.
    FDownloadFileTransferTimeOut = Tick() + cTransferTimeOutMS;
    SendCommandString(QStringLiteral("^SendFileSTART\u00B0"));
}

// The server resumes a running download at a byte position. With no temporary file there is
// nothing to continue and it is told to stop; a position beyond the received bytes, a negative one
// or another file's name is passed over without an answer.
void TFrame_ZELLANClient::HandleSendFileFrom(QString Param) {
    int64_t Pos = 0;
    ZELNetToInt64(TZEL_LANConnectionManager::ExtractToNextSpacer(Param), Pos);
    if (FDownloadFileInProgress && FDownloadFileTemporaryStream) {
        if (FDownloadFileTemporaryStream->size() >= Pos && Pos >= 0 &&
            SameName(ZELNetFileNameOnly(Param), ZELNetFileNameOnly(FDownloadFileName))) {
            FDownloadFileTemporaryStream->seek(Pos);
            // OnStreamData appends at the end of the file, so the file has to end exactly where
            // the server continues. With 50000 bytes received and a position of 40000 the last
            // 10000 are cut off and arrive again; a larger position would leave a gap.
            FDownloadFileTemporaryStream->resize(Pos);
            FDownloadFileNextTimeToRequestFromPos = 0;
        }
    } else {
        SendCommandString(QStringLiteral("^SendFileBREAK\u00B0"));
    }
}

// The server gives up the file. FCancelDownload also ends the waiting loop of
// ReceiveFileFromServer, which then answers its default. The file is not queued again here.
void TFrame_ZELLANClient::HandleFileBreak() {
    FCancelDownload = true;
    ReceivedDownloadBREAK = true;
    FDownloadFileInProgress = false;
    FDownloadFileTransferTimeOut = 0;
    DropTemporaryFile();
    SetDownloadInformationCaption(ZELNetTimeText() + QStringLiteral(": Received BREAK !"));
    Log(QStringLiteral("Received BREAK !"));
}

// Takes one piece of file data from the stream connection and appends it to the temporary file. It
// never decides that the file is complete: DownloadIdle does that by comparing lengths.
void TFrame_ZELLANClient::OnStreamData(int DataSize) {
    if (ApplicationFormClosed.load()) return;
    const int64_t T = Tick();
    FStreamingSocketLastRead = T;
    QByteArray Buf(std::max(DataSize, 1), Qt::Uninitialized);
    const int N = ZELLAN_TCPClient_StreamTransfer->Receive(Buf.data(), int(Buf.size()), false);
    if (N <= 0) return;
    Buf.truncate(N);
    // Each piece moves the deadline on, so a large file may take as long as it likes provided its
    // data keeps coming.
    FDownloadFileTransferTimeOut = T + cTransferTimeOutMS;
    FDownloadFileNextTimeToRequestFromPos = T + cTransferTimeOutMS;
    // The server is told of the received amount even when the bytes are then ignored below.
    ZELLAN_TCPClient_StreamTransfer->Send(QStringLiteral("Confirming incoming data (") + QString::number(N) +
                                          QStringLiteral(" bytes)"));
    // Late bytes of a download that was dropped must not start a new temporary file. While
    // ReceiveFileFromServer waits, data is accepted even without a running announcement.
    if (!FDownloadFileInProgress && !ReceiveFileFromServer_InProgress) {
        SetDownloadInformationCaption(ZELNetTimeText() + QStringLiteral(" Ignoring ") + QString::number(N / 1024) +
                                      QStringLiteral(" KB of received data."));
        return;
    }
    // The temporary file is created with the first bytes, not with the announcement, so its
    // existence tells the other methods that data has begun to arrive. It lies in the download
    // folder itself.
    if (!FDownloadFileTemporaryStream) {
        QDir().mkpath(Path_ClientProjects);
        auto F = std::make_unique<QFile>(QDir(Path_ClientProjects).filePath(cTempFileName));
        if (!F->open(QIODevice::ReadWrite | QIODevice::Truncate)) {
            Log(QStringLiteral("Download error: cannot create ") + F->fileName());
            return;
        }
        FDownloadFileTemporaryStream = std::move(F);
    }
    // HandleSendFileFrom may have moved the position, so the end is sought before each write.
    FDownloadFileTemporaryStream->seek(FDownloadFileTemporaryStream->size());
    FDownloadFileTemporaryStream->write(Buf);
    const int64_t Pos = FDownloadFileTemporaryStream->size();
    QString Info =
        ZELNetTimeText() + QStringLiteral(" Receiving data: (") + QString::number(Pos / 1024) + QStringLiteral(" KB");
    // The size is known only after an announcement; until then the caption gives just the received
    // amount.
    if (FDownloadFileSize > 0)
        Info += QStringLiteral(" of ") + QString::number(FDownloadFileSize / 1024) + QStringLiteral(" KB");
    SetDownloadInformationCaption(Info + QStringLiteral(")  ") + ZELNetFileNameOnly(FDownloadFileName));
}

// Needs an open temporary stream. Afterwards the stream and the temporary file are gone whether
// the move worked or not, so a failed file has to be requested again.
bool TFrame_ZELLANClient::MoveTempFileToDownloadFile(const QString& Target) {
    const QString Temp = FDownloadFileTemporaryStream->fileName();
    // Closing writes out what QFile still buffers; copying before it could miss the last bytes.
    FDownloadFileTemporaryStream->close();
    FDownloadFileTemporaryStream.reset();
    // Write to a neighbour of the target first, then swap it in, so the old
    // copy stays whole until the new one is complete.
    const QString Part = Target + QStringLiteral(".part");
    // QFile::copy does not overwrite, so a neighbour left by an interrupted run would make this
    // and each later copy fail.
    QFile::remove(Part);
    bool Ok = QFile::copy(Temp, Part);
    if (Ok) {
        // QFile::rename does not replace an existing file either, so the old one is removed first,
        // and only after the copy has succeeded.
        if (QFile::exists(Target)) Ok = QFile::remove(Target);
        Ok = Ok && QFile::rename(Part, Target);
    }
    if (!Ok) {
        QFile::remove(Part);
        Log(QStringLiteral(" LocalMoveTempFileToDownloadFile(") + Temp + QStringLiteral("  -->  ") + Target +
            QStringLiteral(") FAILED"));
    }
    QFile::remove(Temp);
    return Ok;
}

// Decides on the running download by the length of its temporary file. With an announced size of
// 200000 bytes, 150000 means keep waiting, exactly 200000 completes it and 200001 is an error,
// because the data cannot belong to that file alone. The remaining branches deal with a transfer
// that has gone quiet.
void TFrame_ZELLANClient::DownloadIdle(int64_t T) {
    if (FDownloadFileTemporaryStream) {
        const int64_t Len = FDownloadFileTemporaryStream->size();
        if (!FDownloadFileName.isEmpty() && FDownloadFileSize > 0 && Len == FDownloadFileSize) {
            const QString Target = FDownloadFileName;
            // An open project is closed before its file is replaced, so the program does not keep
            // showing a project whose file has changed underneath it.
            if (IsProjectFile(Target) && CallOr(MainWindowServices().ProjectIsOpen, false, Target))
                CallOr(MainWindowServices().CloseProject, false, Target);
            QDir().mkpath(QFileInfo(Target).absolutePath());
            bool Success = false;
            if (MoveTempFileToDownloadFile(Target)) {
                // The size is checked once more on the target, so a copy that was cut short is not
                // reported as received.
                if (QFileInfo(Target).size() == FDownloadFileSize) {
                    FLastSuccessfulDownloadedFileName = Target;
                    const QString Line = QStringLiteral("Received OK ") + QString::number(FDownloadFileSize / 1024) +
                                         QStringLiteral(" KB, ") + ZELNetFileNameOnly(Target);
                    Log(Line);
                    SetDownloadInformationCaption(ZELNetTimeText() + QStringLiteral(": ") + Line);
                    RemoveName(ClientFilesToDownload_FileList, Target);
                    // Queued before the file is activated below: a project whose side files are
                    // still unchecked then counts as waiting for media instead of being opened at
                    // once.
                    AddSideFilesToUpdate(Target, FDownloadServerFileName);
                    Success = true;
                } else {
                    Log(QStringLiteral("Download ") + Target + QStringLiteral(" FAILED (file size mismatch)"));
                }
            } else {
                Log(QStringLiteral("Download ") + Target + QStringLiteral(" FAILED (file saving error)"));
            }
            FDownloadFileInProgress = false;
            FDownloadFileTransferTimeOut = 0;
            // Has to be cleared before ActivateDownloadedFile. MediaStillArriving takes a deadline
            // still ahead for a file requested but not yet announced, and a project just received
            // would wait for its own request.
            ClientToServerRequestInProgress_TimeOut = 0;
            // While ReceiveFileFromServer waits for this file, it does the activation itself after
            // its loop; doing it here as well would activate the file twice.
            if (Success && !ReceiveFileFromServer_InProgress) ActivateDownloadedFile(Target);
        } else if (FDownloadFileSize > 0 && Len > FDownloadFileSize) {
            Log(QStringLiteral("Download ERROR: ") + FDownloadFileName + QStringLiteral(" FAILED"));
            if (ZELLAN_TCPClient->Connected() && !ReceiveFileFromServer_InProgress)
                SendCommandString(QStringLiteral("^SendFileBREAK\u00B0"));
            // The excess bytes cannot be told from the good ones, so the whole file is dropped.
            // Clearing size and name keeps a later pass from comparing new data with the old
            // announcement.
            DropTemporaryFile();
            FDownloadFileInProgress = false;
            FDownloadFileSize = 0;
            FDownloadFileName.clear();
            FDownloadFileTransferTimeOut = 0;
        } else if (FDownloadFileSocketRetryConnection == 0 && FStreamingSocketLastRead != 0 &&
                   T - FStreamingSocketLastRead >= 10000) {
            // After 10 s without data the retry counter is raised for the stream connection.
            // Zeroing the time of the last read makes this happen once per silence; new data sets
            // it again.
            FDownloadFileSocketRetryConnection = 1;
            FStreamingSocketLastRead = 0;
        } else if (FDownloadFileTransferTimeOut != 0 && T - FDownloadFileTransferTimeOut >= 10000) {
            // The received part is given up here, 20 s after its last data. No BREAK is sent in
            // this case.
            Log(QStringLiteral("Download stalled, dropped: ") + FDownloadFileName);
            DropTemporaryFile();
            FDownloadFileInProgress = false;
            FDownloadFileSize = 0;
            FDownloadFileName.clear();
        }
    } else if (FDownloadFileInProgress && FDownloadFileTransferTimeOut != 0 &&
               T - FDownloadFileTransferTimeOut >= 10000 && T >= ClientToServerRequestInProgress_TimeOut) {
        // Announced, but not a byte came. The request's own deadline must have passed too, so a
        // newer request is not cut off by the old announcement.
        FDownloadFileInProgress = false;
        SendCommandString(QStringLiteral("^SendFileBREAK\u00B0"));
    }
}

// Puts a received file to use. A mask goes to the heads that use it and a project is opened or
// kept until its media are there; true then means taken over, not yet open. Other files, and a
// project that arrives while one is loading, answer false.
bool TFrame_ZELLANClient::ActivateDownloadedFile(const QString& FileName) {
    if (IsSoftedgeMaskFile(FileName)) {
        CallOr(MultiheadServices().UpdateSoftedgeMaskIfUsed, false, FileName);
        return true;
    }
    if (!IsProjectFile(FileName) || CallOr(TransportServices().IsProjectLoading, false)) return false;
    // Its media first: opened now, it would search for files still on
    // their way.
    if (MediaStillArriving()) {
        FProjectWaitingForMedia = FileName;
        // Zero makes the caption due at once, so the call below shows the waiting state without a
        // delay.
        FProjectWaitingForMediaCaptionTime = 0;
        ProjectWaitingForMediaIdle(Tick());
        return true;
    }
    return OpenArrivedProject(FileName);
}

// True while a file is queued, being asked about, requested or downloaded. A running project
// download does not count, because a project waits for media and not for another project. A
// request sent at tick 5000 counts until 15000 unless its answer clears the deadline earlier.
bool TFrame_ZELLANClient::MediaStillArriving() const {
    return !ClientFilesUpdate_FileList.isEmpty() || !ClientFilesToDownload_FileList.isEmpty() ||
           !ClientFilesUpdate_CurrentFileName.isEmpty() ||
           (FDownloadFileInProgress && !IsProjectFile(FDownloadFileName)) ||
           (!FDownloadFileInProgress && Tick() < ClientToServerRequestInProgress_TimeOut);  // requested, not announced
}

// Runs repeatedly while a project is kept back and opens it once nothing more is expected.
void TFrame_ZELLANClient::ProjectWaitingForMediaIdle(int64_t T) {
    if (FProjectWaitingForMedia.isEmpty()) return;
    // Without the link nothing more comes: it opens with what is there.
    if (MediaStillArriving() && Identified()) {
        // The caption is renewed at most once a second.
        if (T >= FProjectWaitingForMediaCaptionTime) {
            FProjectWaitingForMediaCaptionTime = T + 1000;
            // Counts both lists, the name being asked about and the running download. Three names
            // to check, two to fetch, one question open and one download running give 7; checking
            // may still add or remove files, so the number can also rise.
            const qsizetype Left = ClientFilesUpdate_FileList.size() + ClientFilesToDownload_FileList.size() +
                                   (ClientFilesUpdate_CurrentFileName.isEmpty() ? 0 : 1) +
                                   (FDownloadFileInProgress ? 1 : 0);
            SetStatusCaption(QStringLiteral("Waiting for media before opening ") +
                             ZELNetFileNameOnly(FProjectWaitingForMedia) + QStringLiteral(" (") +
                             QString::number(Left) + QStringLiteral(" file(s) to come)"));
        }
        return;
    }
    const QString FileName = FProjectWaitingForMedia;
    // Cleared before the opening, so that an idle pass running while the project opens would find
    // nothing left to open a second time.
    FProjectWaitingForMedia.clear();
    Log(QStringLiteral("Media of ") + ZELNetFileNameOnly(FileName) + QStringLiteral(" are there: opening it"));
    OpenArrivedProject(FileName);
}

// Queues the files that belong to a received or up-to-date file. The list holds server names, so
// without one for the main file there is nothing to derive them from. A name already listed is not
// added again.
void TFrame_ZELLANClient::AddSideFilesToUpdate(const QString& LocalFile, const QString& ServerFile) {
    if (ServerFile.isEmpty()) return;
    for (const QString& Side : TZEL_LANConnectionManager::SideFilesOf(LocalFile, ServerFile))
        AddSorted(ClientFilesUpdate_FileList, Side);
}

// Opens the local copy of the server's project and records it as the one in step with the server.
// It does nothing while another project is loading.
bool TFrame_ZELLANClient::OpenArrivedProject(const QString& FileName) {
    if (CallOr(TransportServices().IsProjectLoading, false)) return false;
    // Compared before the new name is stored: a project already in step keeps its checked state, a
    // different one counts as checked only if it opens.
    FProjectNameCheckedForUpdateStatus = SameName(FActualProjectFileNameSyncedTolServer, FileName);
    FActualProjectFileNameSyncedTolServer = FileName;
    // Puts the next complete status ten minutes off, so that none falls due while the project
    // opens. Below it is set to 500 ms ahead, whether the opening worked or not.
    NextUpdateCompleteStatusTime = Tick() + 600000;
    const bool Ok = CallOr(MainWindowServices().OpenProjectFile, false, FileName);
    if (Ok) FProjectNameCheckedForUpdateStatus = true;
    NextUpdateCompleteStatusTime = Tick() + 500;
    return Ok;
}

// Takes a small file carried inside the message itself, without the stream connection. The fields
// are the size in bytes and the name; the rest of the text is the content, two bytes in each
// UTF-16 character.
void TFrame_ZELLANClient::HandleStringFileInPlace(QString Param) {
    int64_t Size = 0;
    ZELNetToInt64(TZEL_LANConnectionManager::ExtractToNextSpacer(Param), Size);
    const QString Name = TZEL_LANConnectionManager::ExtractToNextSpacer(Param);
    Log(QStringLiteral("Q-Receiving file (") + QString::number(Size) + QStringLiteral(" bytes): ") + Name);
    QByteArray Bytes(reinterpret_cast<const char*>(Param.utf16()), Param.size() * 2);
    // Content of an odd length needs a filling byte to make whole characters. A 5-byte file takes
    // three characters, that is 6 bytes; a zero in front is removed here, and one at the end is
    // cut off by taking only Size bytes.
    if (!Bytes.isEmpty() && Bytes[0] == '\0') Bytes.remove(0, 1);
    // The content has to begin with an opening bracket within the first three bytes. Anything else
    // is treated as no data, so this way suits only files that start like that.
    const qsizetype Start = Bytes.indexOf('[');
    if (Start < 0 || Start > 2 || Size <= 0) {
        Log(QStringLiteral("Q-Received file FAILED (No data received): ") + Name);
        return;
    }
    const QByteArray Data = Bytes.mid(Start, Size);
    const QString Local = GetZEL_LANConnectionManager()->AdjustFileNameToZELNETPath(Name, true, true);
    if (Local.isEmpty()) {
        Log(QStringLiteral("Q-Received file FAILED (name refused): ") + Name);
        return;
    }
    QFile F(Local + QStringLiteral(".part"));
    // Taking Size bytes yields fewer when the message was cut short, so the length is compared
    // with the announced size as well as with what was written.
    const bool Written = F.open(QIODevice::WriteOnly | QIODevice::Truncate) && F.write(Data) == Data.size() &&
                         Data.size() == Size && F.flush();
    F.close();
    // Closed and complete, the neighbour file takes the target's place. The old file is removed
    // first because QFile::rename does not overwrite; any failure removes the neighbour again and
    // sends no confirmation.
    if (!Written || (QFile::exists(Local) && !QFile::remove(Local)) || !QFile::rename(F.fileName(), Local)) {
        QFile::remove(F.fileName());
        Log(QStringLiteral("Q-Received file FAILED (") + QString::number(Data.size()) + QStringLiteral(" of ") +
            QString::number(Size) + QStringLiteral(" bytes): ") + Name);
        return;
    }
    Log(QStringLiteral("Q-Received file OK (") + QString::number(Data.size()) + QStringLiteral(" bytes): ") + Name);
    // Confirmed only once the file is in place.
    SendCommandString(QStringLiteral("^ReceivedStringFileInPlaceOK\u00B0"));
    // A file the heads already show (the server sent it again after an
    // edit) is taken by them: a mask by the heads using it, a warp by
    // applying the head configuration once more after this batch.
    if (IsSoftedgeMaskFile(Local))
        CallOr(MultiheadServices().UpdateSoftedgeMaskIfUsed, false, Local);
    else if (!Actual_MultiheadConfigurationString.isEmpty() && !ChangeMultiheadConfig) {
        // Reached only when no configuration is waiting yet, so a newer one from the server is not
        // replaced by the one in use.
        FWaitingMultiheadConfigurationString = Actual_MultiheadConfigurationString;
        ChangeMultiheadConfig = true;
    }
}

// ---------------------------------------------------------------------------
// File and project sync
// ---------------------------------------------------------------------------

void TFrame_ZELLANClient::HandleDeliverFileInfos(QString Param) {
    // One question is open at a time and its name is kept here. Empty means that nobody is
    // waiting, so a late or repeated answer is dropped.
    if (ClientFilesUpdate_CurrentFileName.isEmpty()) return;
    ClientToServerRequestInProgress_TimeOut = 0;
    int64_t Size = 0, Time = 0;
    ZELNetToInt64(TZEL_LANConnectionManager::ExtractToNextSpacer(Param), Size);
    ZELNetToInt64(TZEL_LANConnectionManager::ExtractToNextSpacer(Param), Time);
    const QString Current = ClientFilesUpdate_CurrentFileName;
    // Cleared ahead of the checks below, so that each way out leaves the file sync free to ask
    // about another file.
    ClientFilesUpdate_CurrentFileName.clear();
    // With -1 in both fields the server asks for the question to be repeated. The name goes back
    // on the list, and a transfer deadline set by FileSyncStep still has to pass before it is sent
    // again.
    if (Size == -1 && Time == -1) {
        SetDownloadInformationCaption(QStringLiteral("Received file infos Re-Request for: ") + Current +
                                      QStringLiteral("  -> re-requesting..."));
        AddSorted(ClientFilesUpdate_FileList, Current);
        return;
    }
    if (!SameName(ZELNetFileNameOnly(Param), ZELNetFileNameOnly(Current))) return;
    const QString Local = GetZEL_LANConnectionManager()->AdjustFileNameToZELNETPath(Param, true, false);
    if (Local.isEmpty()) return;
    const QFileInfo Info(Local);
    // Milliseconds since 1970 turned into Windows file time, which counts steps of 100 ns from
    // 1601, so that it can be compared with the server's value. One second after the start of 1970
    // gives 116444736010000000. A missing file gets 0.
    const int64_t LocalTime =
        Info.exists() ? Info.lastModified().toMSecsSinceEpoch() * 10000 + 116444736000000000LL : 0;
    // Fetched when missing, older than the server's or of another size. For a project the size
    // alone does not count: a local copy that is newer but differs in length stays, while a media
    // file in the same state is fetched.
    const bool Fetch = !Info.exists() || LocalTime < Time || (Info.size() != Size && !IsProjectFile(Local));
    if (!Fetch) {
        // Zero is the sign for ReceiveFileFromServer that the local copy is up to date; it also
        // lets the file sync go on at once.
        FDownloadFileTransferTimeOut = 0;
        AddSideFilesToUpdate(Local, Param);
    } else if (!FDownloadFileInProgress && !FDownloadFileTemporaryStream)
        RequestFile(Param);
    else
        AddSorted(ClientFilesUpdate_FileList, Current);  // checked again once the running download is done
}

// The server has no information to give. A waiting ReceiveFileFromServer ends with its default
// answer, and the name is not queued again.
void TFrame_ZELLANClient::HandleDeliverFileInfosBreak() {
    FCancelDownload = true;
    ReceivedFileInfosBREAK = true;
    Log(QStringLiteral("Received file infos BREAK [") + ClientFilesUpdate_CurrentFileName + "]");
    // A pause of one second before the next request. MediaStillArriving stays true for that
    // second, so a project kept back does not open in between.
    ClientToServerRequestInProgress_TimeOut = Tick() + 1000;
    ClientFilesUpdate_CurrentFileName.clear();
    FDownloadFileTransferTimeOut = 0;
}

// Works off the list of projects to close. While a project is loading the names stay listed, and
// FileSyncStep calls again later with an empty name, which the list does not take, just to
// continue.
void TFrame_ZELLANClient::HandleCloseProjectName(const QString& Name) {
    AddSorted(FProjectsToCloseList, Name);
    while (!FProjectsToCloseList.isEmpty() && !CallOr(TransportServices().IsProjectLoading, false)) {
        const QString N = FProjectsToCloseList.takeFirst();
        // The server names its own file; this instance opened the copy in
        // its download folder.
        QString Open = N;
        if (!CallOr(MainWindowServices().ProjectIsOpen, false, Open))
            Open = GetZEL_LANConnectionManager()->AdjustFileNameToZELNETPath(N, true, false);
        if (!Open.isEmpty() && CallOr(MainWindowServices().ProjectIsOpen, false, Open)) {
            // Forgotten before closing, so that ProjectSync treats the project as a new one if the
            // server names it again.
            FActualProjectFileNameSyncedTolServer.clear();
            CallOr(MainWindowServices().CloseProject, false, Open);
        }
    }
}

// The server's base for replaying edits: the project, its save stamp and the wanted step. Empty
// text switches following off. The stamp decides what happens: equal, the values are stored for
// NETEditIdle; different, the local copy is out of date and is deleted so that it can be fetched
// anew.
void TFrame_ZELLANClient::HandleNETEditBaseLevelIndex(QString Param) {
    // The awaited answer has arrived, so NETEditIdle need not repeat its request.
    FNETEditRestoreTimeOut = 0;
    if (Param.isEmpty()) {
        FNETEditingIsON = false;
        FNETEditNeedsRestoreBaseLevelIndex = false;
        Log(QStringLiteral("Received NET-Editing baselevel-index: [] NET-Editing is OFF"));
        return;
    }
    FNETEditingIsON = true;
    Log(QStringLiteral("Received NET-Editing baselevel-index: [") + Param + "]");
    const QString Active = CallOr(TransportServices().ActiveProjectFileName, QString());
    if (Active.isEmpty() || CallOr(TransportServices().IsProjectLoading, false)) {
        Log(QStringLiteral(
            "Processing of NET-Editing baselevel-index actually not possible, requesting new update..."));
        // Remembered instead of waited for: NETEditIdle asks the server again once a project is
        // active and no longer loading.
        FNETEditNeedsRestoreBaseLevelIndex = true;
        return;
    }
    const QString Name = TZEL_LANConnectionManager::ExtractToNextSpacer(Param);
    int64_t Stamp = 0;
    if (!ZELNetToInt64(TZEL_LANConnectionManager::ExtractToNextSpacer_A(Param, true), Stamp)) {
        Log(QStringLiteral(" -> NET-Editing baselevel-index with broken fields: dropped"));
        return;
    }
    if (!SameName(ZELNetFileNameOnly(Name), ZELNetFileNameOnly(Active))) {
        Log(QStringLiteral(" -> Project name mismatch: [") + Name + "]");
        return;
    }
    const int64_t Own = CallOr(TransportServices().ActiveProjectSaveStamp, int64_t{0});
    if (Stamp == Own) {
        int WantedNrEditings = 0, BaseLevel = 0, WantedEndingIndex = 0, UndoCount = 0, RedoCount = 0;
        // The fields are read into local variables first and text left over counts as broken too,
        // so a damaged message changes nothing in the undo manager.
        if (!ToNETEditFields(Param, {{&WantedNrEditings, 0},
                                     {&BaseLevel, -1},
                                     {&WantedEndingIndex, -1},
                                     {&UndoCount, 0},
                                     {&RedoCount, 0}}) ||
            !Param.isEmpty()) {
            Log(QStringLiteral(" -> NET-Editing baselevel-index with broken fields: dropped"));
            return;
        }
        TMehrSpurProjekt* Project = CallOr(TransportServices().ActiveProject, static_cast<TMehrSpurProjekt*>(nullptr));
        TUndo_Manager* U = Project ? Project->UndoManager() : nullptr;
        if (!U) return;
        SetIfDiffers(U->NETEdit_WantedNrEditings, WantedNrEditings);
        // Steps counted from another base mean something else. The flag makes NETEditIdle go back
        // to step 0 before it moves to the wanted one.
        if (Project->NETEdit_BaseLevelEndungsIndex() != BaseLevel) {
            Project->SetNETEdit_BaseLevelEndungsIndex(BaseLevel);
            U->NETEdit_NeedsResetToZeroIndex = true;
        }
        SetIfDiffers(U->NETEdit_WantedEndingIndex, WantedEndingIndex);
        SetIfDiffers(U->NETEdit_UndoCount, UndoCount);
        SetIfDiffers(U->NETEdit_RedoCount, RedoCount);
        return;
    }
    // Only the client's own copy of the server's project may be deleted: the
    // server's name mapped into the download folder must be the active file.
    const QString Mapped = GetZEL_LANConnectionManager()->AdjustFileNameToZELNETPath(Name, true, false);
    if (Mapped.isEmpty() ||
        QFileInfo(Mapped).absoluteFilePath().compare(QFileInfo(Active).absoluteFilePath(), Qt::CaseInsensitive) != 0) {
        Log(QStringLiteral(" -> Project ID mismatch, but the active project is no copy of the server's [") + Active +
            QStringLiteral("]: not deleted"));
        return;
    }
    Log(QStringLiteral(" -> Project ID mismatch: [Server: ") + QString::number(Stamp) + QStringLiteral("  Client: ") +
        QString::number(Own) + QStringLiteral("] -> Closing + Deleting..."));
    // Closed first, so that the file is not removed under an open project. With the local copy
    // gone, the next ProjectSync finds it missing and requests the server's.
    CallOr(MainWindowServices().CloseProject, false, Active);
    Log(QFile::remove(Active) ? QStringLiteral(" -> Deleting Project OK [ ") + Active + "]"
                              : QStringLiteral(" -> Deleting Project FAILED [ ") + Active +
                                    QStringLiteral("] (-> Please try saving the project on server-side or manually "
                                                   "delete...)"));
}

// Records the step the server has reached; NETEditIdle does the replay, so the message handler
// returns quickly and several messages in a row end in one replay to the latest step.
void TFrame_ZELLANClient::HandleNETEditExecute(QString Param) {
    Log(QStringLiteral("Received NET-Editing execute-index: [") + Param + "]");
    const QString Active = CallOr(TransportServices().ActiveProjectFileName, QString());
    TMehrSpurProjekt* Project = CallOr(TransportServices().ActiveProject, static_cast<TMehrSpurProjekt*>(nullptr));
    TUndo_Manager* U = Project ? Project->UndoManager() : nullptr;
    if (!FNETEditingIsON || FNETEditExecuteRekursion || FNETEditNeedsRestoreBaseLevelIndex ||
        CallOr(TransportServices().IsProjectLoading, false) || Active.isEmpty() || !U ||
        U->NETEdit_Execute_Rekursion()) {
        // The step cannot be taken now, and skipping it would leave the client behind. The base
        // level is asked for again instead, which also brings the wanted step; if following was
        // off, this message switches it on.
        FNETEditNeedsRestoreBaseLevelIndex = true;
        if (!FNETEditingIsON) {
            FNETEditingIsON = true;
            Log(QStringLiteral(
                "Processing of NET-Editing execute-index actually not possible, NET-Editing is OFF -> Enabling..."));
        } else {
            Log(QStringLiteral(
                "Processing of NET-Editing execute-index actually not possible, requesting new update..."));
        }
        return;
    }
    const QString Name = TZEL_LANConnectionManager::ExtractToNextSpacer(Param);
    int64_t Stamp = 0;
    int WantedEndingIndex = 0, WantedNrEditings = 0, UndoCount = 0, RedoCount = 0;
    if (!ZELNetToInt64(TZEL_LANConnectionManager::ExtractToNextSpacer_A(Param, true), Stamp) ||
        !ToNETEditFields(Param, {{&WantedEndingIndex, -1}, {&WantedNrEditings, 0}, {&UndoCount, 0}, {&RedoCount, 0}}) ||
        !Param.isEmpty()) {
        Log(QStringLiteral(" -> NET-Editing execute-index with broken fields: dropped"));
        return;
    }
    if (!SameName(ZELNetFileNameOnly(Name), ZELNetFileNameOnly(Active))) {
        Log(QStringLiteral(" -> Project name mismatch: [") + Name + "]");
        return;
    }
    const int64_t Own = CallOr(TransportServices().ActiveProjectSaveStamp, int64_t{0});
    // Edits made on another saved state cannot be applied to this one. Unlike the base-level
    // message, this one only closes the project and leaves its file in place.
    if (Stamp != Own) {
        Log(QStringLiteral(" -> Project ID mismatch: [Server: ") + QString::number(Stamp) +
            QStringLiteral("  Client: ") + QString::number(Own) + QStringLiteral("] -> unloading project..."));
        CallOr(MainWindowServices().CloseProject, false, Active);
        return;
    }
    // Differs from any wanted count of 0 or more, so NETEditIdle does not take the project for
    // being in step and runs the replay even when the ending index is the same as before.
    U->NETEdit_CurrentNrEditings = -1;
    U->NETEdit_WantedEndingIndex = WantedEndingIndex;
    U->NETEdit_WantedNrEditings = WantedNrEditings;
    U->NETEdit_UndoCount = UndoCount;
    U->NETEdit_RedoCount = RedoCount;
}

// A fullscreen output that was minimised comes back (at most every 20 s);
// a changed head configuration makes the server's next one apply again.
void TFrame_ZELLANClient::OutputWindowIdle(int64_t T) {
    const auto& Output = VisualOutputServices();
    if (ExclusiveCommandAccessCounter.load() == 0 && FEnabled && CallOr(Output.GlobalDeviceEnabled, false) &&
        CallOr(Output.FullScreen, false) && CallOr(OutputWindowServices().OutputWindowMinimized, false) &&
        !CallOr(TransportServices().IsProjectLoading, false) && T >= NextRestoreFullscreenTime) {
        // Set before the attempt, so that a restore without effect is not tried again in each idle
        // pass.
        NextRestoreFullscreenTime = T + 20000;
        CallIfSet(OutputWindowServices().RestoreOutputWindow);
    }
    const int Tag = CallOr(MultiheadServices().MultiheadConfiguratorChangeTag, 0);
    if (Tag != Merker_Global_Renderer_AdapterConfigurator_LastChangeTAG) {
        Merker_Global_Renderer_AdapterConfigurator_LastChangeTAG = Tag;
        // While this is empty, HandleStringFileInPlace does not apply the configuration again for
        // an arriving warp file either.
        Actual_MultiheadConfigurationString.clear();
    }
}

// Asks for the server's base level when needed and replays the server's
// edit steps up to the wanted one.
void TFrame_ZELLANClient::NETEditIdle(int64_t T) {
    // A replay may need files the server is still sending, so it waits until the file sync has
    // nothing left to do and no project is loading.
    if (!Identified() || !FileSyncIsIdle() || FDownloadFileInProgress ||
        CallOr(TransportServices().IsProjectLoading, false) || IdleAction_Rekursion.load() != 1)
        return;
    // A file asked for (a step file, say) leaves the download list before
    // the server answers: the replay waits for the answer (or the timeout).
    if (FDownloadFileTransferTimeOut != 0 && T < FDownloadFileTransferTimeOut) return;
    TMehrSpurProjekt* Project = CallOr(TransportServices().ActiveProject, static_cast<TMehrSpurProjekt*>(nullptr));
    TUndo_Manager* U = Project ? Project->UndoManager() : nullptr;
    if (!U || U->NETEdit_Execute_Rekursion() || U->UndoRedo_Rekursion()) return;
    // No answer came within the second given below. Asked at tick 5000, the deadline is 6000; the
    // pass that reaches it raises the flag again and sends the request once more.
    if (FNETEditRestoreTimeOut != 0 && T >= FNETEditRestoreTimeOut) {
        FNETEditRestoreTimeOut = 0;
        FNETEditNeedsRestoreBaseLevelIndex = true;
    }
    // A wanted index below -1 also calls for the base level. Exactly -1 asks for nothing and,
    // being negative, replays nothing.
    if (FNETEditRestoreTimeOut == 0 && FNETEditingIsON &&
        (FNETEditNeedsRestoreBaseLevelIndex || U->NETEdit_WantedEndingIndex < -1)) {
        FNETEditNeedsRestoreBaseLevelIndex = false;
        FNETEditRestoreTimeOut = T + 1000;
        SendCommandString(QStringLiteral("^RequestNETEditRestoreBaseLevelIndex\u00B0"));
        return;
    }
    if (FNETEditNeedsRestoreBaseLevelIndex || FNETEditExecuteRekursion || FNETEditRestoreTimeOut != 0 ||
        U->NETEdit_WantedEndingIndex < 0)
        return;
    // In step means no reset is due and both the ending index and the number of edits match; the
    // index alone could be the same after an undo and a new edit.
    const bool InStep = !U->NETEdit_NeedsResetToZeroIndex &&
                        U->NETEdit_CurrentEndingIndex() == U->NETEdit_WantedEndingIndex &&
                        U->NETEdit_CurrentNrEditings == U->NETEdit_WantedNrEditings;
    TCommandListmanager* Lists = Project->CommandListManager();
    if (InStep || (Lists && Lists->UpdateLists_Rekursion())) return;
    // An execute message handled during the replay sees this flag and asks for the base level
    // instead of changing the targets in use. The scope guard clears it on each way out.
    FNETEditExecuteRekursion = true;
    const auto Done = qScopeGuard([this] { FNETEditExecuteRekursion = false; });
    U->NETEdit_CurrentNrEditings = U->NETEdit_WantedNrEditings;
    // After a change of base the replay goes by way of step 0: with step 3 wanted it executes 0
    // and then 3.
    if (U->NETEdit_NeedsResetToZeroIndex) {
        U->NETEdit_NeedsResetToZeroIndex = false;
        Log(QStringLiteral("NET-Editing: Reset to initial index[0]..."));
        U->NETEdit_Execute(0);
        Log(QStringLiteral("NET-Editing: Reset to initial index[0]...OK"));
    }
    U->NETEdit_Execute(U->NETEdit_WantedEndingIndex);
    // Where the replay left the commands, so that the operator can compare
    // the client's timeline with the server's (the first ones only).
    if (!Lists) return;
    // Only the listing is limited. The loop still counts every command it is given, so 25 commands
    // give 20 entries, three dots and the number 25.
    constexpr int cListed = 20;
    QStringList Where;
    int Count = 0;
    TCustomCommand* Last = nullptr;
    for (TCustomCommand* C = Lists->Commands(0, Last); C; C = Lists->Commands(1, Last), ++Count)
        if (Count < cListed)
            Where << QStringLiteral("#%1 at %2 s")
                         .arg(C->CommandGUID())
                         .arg(double(C->StartZeit()) / CommandPositionsPerSecond, 0, 'f', 3);
    if (Count > cListed) Where << QStringLiteral("...");
    Log(QStringLiteral("NET-Editing: at server step %1, %2 command(s): %3")
            .arg(U->NETEdit_WantedEndingIndex)
            .arg(Count)
            .arg(Where.join(QStringLiteral(", "))));
}

// Compares the server's active project with the local copy by size, file time, save stamp and
// path. The outcome is to request it, leave it alone, keep it waiting for media or open it.
void TFrame_ZELLANClient::ProjectSync(QString Param) {
    // While another request is open this message is dropped, since a second request would
    // overwrite the deadlines of the first.
    if (Tick() < ClientToServerRequestInProgress_TimeOut) return;
    // A size and time of 0 mean that there is no project file to follow, which counts as checked.
    if (Param.isEmpty() || Param.startsWith(QStringLiteral("0;0;"))) {
        FProjectNameCheckedForUpdateStatus = true;
        return;
    }
    int64_t Size = 0, FileTime = 0, Stamp = 0;
    if (!ZELNetToInt64(TZEL_LANConnectionManager::ExtractToNextSpacer(Param), Size) ||
        !ZELNetToInt64(TZEL_LANConnectionManager::ExtractToNextSpacer(Param), FileTime) ||
        !ZELNetToInt64(TZEL_LANConnectionManager::ExtractToNextSpacer(Param), Stamp)) {
        Log(QStringLiteral("Received project name with broken fields: dropped"));
        return;
    }
    const QString Path = Param;
    if (Path.isEmpty() || Size <= 0 || FileTime == 0) return;
    const QString Local = GetZEL_LANConnectionManager()->AdjustFileNameToZELNETPath(Path, true, false);
    if (Local.isEmpty()) {
        Log(QStringLiteral("Refused project outside the download folder: ") + Path);
        return;
    }
    FServerProjectFileName = Path;
    SetDownloadInformationCaption(QStringLiteral("Active project: ") + ZELNetFileNameOnly(Path));
    const QFileInfo Info(Local);
    if (!Info.exists()) {
        RequestFile(Path);
        FActualProjectFileNameSyncedTolServer = Local;
        return;
    }
    const QString Active = CallOr(TransportServices().ActiveProjectFileName, QString());
    const bool IsActive = SameName(Active, Local);
    // For the active project the save stamp decides, not the file time: an equal stamp needs
    // nothing, a different one leads to a download even when the local file is newer.
    if (IsActive && CallOr(TransportServices().ActiveProjectSaveStamp, int64_t{0}) == Stamp) return;
    const int64_t LocalTime = Info.lastModified().toMSecsSinceEpoch() * 10000 + 116444736000000000LL;
    // A project that is not active is fetched only when its file is older than the server's;
    // otherwise the local copy is good enough to be opened below.
    if (IsActive || LocalTime < FileTime) {
        RequestFile(Path);
        FActualProjectFileNameSyncedTolServer = Local;
        Log(QStringLiteral("Downloading new project from server: ") + Path);
        return;
    }
    if (SameName(FProjectWaitingForMedia, Local)) return;  // opens once its media are there
    FProjectNameCheckedForUpdateStatus = SameName(FActualProjectFileNameSyncedTolServer, Local);
    FActualProjectFileNameSyncedTolServer = Local;
    if (MediaStillArriving()) {
        FProjectWaitingForMedia = Local;
        FProjectWaitingForMediaCaptionTime = 0;
        return;
    }
    if (CallOr(MainWindowServices().OpenProjectFile, false, Local)) FProjectNameCheckedForUpdateStatus = true;
}

// Does at most one thing in each pass, in a fixed order: close projects, fetch a listed file,
// check a listed file, walk the commands for more names, ask for the project name. Later ones get
// their turn only when the earlier lists are empty. It stays out of the way while a request, a
// download or ReceiveFileFromServer is running.
void TFrame_ZELLANClient::FileSyncStep(int64_t T) {
    if (!Identified() || ReceiveFileFromServer_InProgress || FDownloadFileInProgress || FDownloadFileTemporaryStream ||
        !ZELLAN_TCPClient_StreamTransfer->Connected() || !FStreamConnectionUp ||
        !ClientFilesUpdate_CurrentFileName.isEmpty() || T < FDownloadFileTransferTimeOut ||
        T < ClientToServerRequestInProgress_TimeOut || CallOr(TransportServices().IsProjectLoading, false))
        return;
    if (!FProjectsToCloseList.isEmpty()) {
        HandleCloseProjectName(QString());
        return;
    }
    if (!ClientFilesToDownload_FileList.isEmpty()) {
        // A copy, since first() refers into the list and RequestFile removes that entry.
        const QString N = ClientFilesToDownload_FileList.first();
        // The same name is not requested twice within 10 ms; a different one goes out at once.
        if (T - ClientFilesToDownload_FileList_CurrentFileNameSetAtTime >= 10 ||
            !SameName(N, ClientFilesToDownload_FileList_CurrentFileName)) {
            ClientFilesToDownload_FileList_CurrentFileName = N;
            ClientFilesToDownload_FileList_CurrentFileNameSetAtTime = T;
            SetDownloadInformationCaption(QStringLiteral("Downloading file: ") + N);
            RequestFile(N);
        }
    } else if (!ClientFilesUpdate_FileList.isEmpty()) {
        QString N = ClientFilesUpdate_FileList.first();
        // A name that was just checked and has come back on the list waits until 500 ms have
        // passed, so it is not asked about without a pause.
        if (T - ClientFilesUpdate_CurrentFileNameSetAtTime < 500 && SameName(N, ClientFilesUpdate_LastFileName)) return;
        ClientFilesUpdate_FileList.removeFirst();
        ClientFilesUpdate_LastFileName = N;
        ClientFilesUpdate_CurrentFileNameSetAtTime = T;
        const QString Local = GetZEL_LANConnectionManager()->AdjustFileNameToZELNETPath(N, true, false);
        if (IsUndoFile(N) && (Local.isEmpty() || !QFileInfo::exists(Local))) {
            // A missing undo step file is fetched without asking for its information.
            SetDownloadInformationCaption(QStringLiteral("Downloading file: ") + N);
            RequestFile(N);
            return;
        }
        if (const auto& Search = SearchPathServices().SearchFile) {
            // In the link's mode the search hands the name back to this
            // client to be checked against the server: queued again, it was
            // checked again after each answer and the file sync never ended
            // (nor did the replay of the server's edit steps, which waits
            // for it).
            FFileSyncSearchThread.store(std::this_thread::get_id());
            const auto Searched = qScopeGuard([this] { FFileSyncSearchThread.store(std::thread::id()); });
            Search(N);
        }
        // From here on HandleDeliverFileInfos accepts an answer, and further steps hold until the
        // name is cleared.
        ClientFilesUpdate_CurrentFileName = N;
        SetDownloadInformationCaption(QStringLiteral("Requesting file infos: ") + N);
        FDownloadFileTransferTimeOut = T + cTransferTimeOutMS;
        ClientToServerRequestInProgress_TimeOut = T + cTransferTimeOutMS;
        SendCommandString(QStringLiteral("^RequestFileInfos=") + N + cZELNetEndTag);
    } else if (ClientFilesUpdate_CommandIndex >= 0) {
        CollectUsedFiles();
    } else if (ForceRequestProjectNameTime != 0 && T >= ForceRequestProjectNameTime) {
        // Cleared before the request, so each set time leads to one attempt, which is skipped
        // while the client is not following the server.
        ForceRequestProjectNameTime = 0;
        if (IsConnectedAndInSlaveModeAndNotDisabledByServer())
            SendCommandString(QStringLiteral("^RequestProjectName\u00B0"));
    }
}

// One step of the walk over the active project's commands: the files of at
// most 1001 commands, and only until a name is waiting to be checked. The
// walk restarts its search at every step and skips the commands it has seen,
// so no search position is kept while the lists may change between passes.
void TFrame_ZELLANClient::CollectUsedFiles() {
    TGlobalMediaManager* M = Media();
    TMehrSpurProjekt* Project = M ? M->MehrSpurProjekt() : nullptr;
    TCommandListmanager* Lists = Project ? Project->CommandListManager() : nullptr;
    if (!Lists) {
        // A negative index means that no walk is going on; FileSyncIsIdle relies on it.
        ClientFilesUpdate_CommandIndex = -1;
        return;
    }
    // Without the lock the index stays as it is, so no command is missed when the walk goes on.
    if (!Lists->Enter_CS_CommandListManager(false, 100)) return;  // next pass
    const auto Leave = qScopeGuard([Lists] { Lists->Leave_CS_CommandListManager(false); });
    TCommandsSearchStruct Search;
    TCustomCommand* C = Lists->FindFirstCommand(Search);
    // The index is the number of commands already looked at. With 1500 commands that name no
    // files, the first step handles 1001; the second skips those, handles 499 and reaches the end.
    for (int Skip = 0; C && Skip < ClientFilesUpdate_CommandIndex; ++Skip) C = Lists->FindNextCommand(Search);
    for (int Looked = 0; Looked < 1001 && ClientFilesUpdate_FileList.isEmpty(); ++Looked) {
        if (!C) {
            // The active project itself comes last, once its commands have been gone through.
            AddSorted(ClientFilesUpdate_FileList,
                      ServerNameOf(CallOr(TransportServices().ActiveProjectFileName, QString())));
            ClientFilesUpdate_CommandIndex = -1;
            return;
        }
        // Deleted commands are counted too, because the skipping loop above passes over them as
        // well; leaving them out would make the next step look at earlier commands again.
        ++ClientFilesUpdate_CommandIndex;
        if (!C->CommandDeleted()) {
            QStringList Files;
            C->UsedFileNamesToStringList(Files);
            for (const QString& F : Files) AddSorted(ClientFilesUpdate_FileList, ServerNameOf(F));
        }
        C = Lists->FindNextCommand(Search);
    }
}

// The project's commands and the media search name the files as they lie
// here; the server knows them only by its own names.
QString TFrame_ZELLANClient::ServerNameOf(const QString& FileName) const {
    // The local copy of the server's project is recognised by mapping the server's name into the
    // download folder and comparing. It gets that remembered name back; other files go through the
    // general mapping.
    if (!FServerProjectFileName.isEmpty() && IsProjectFile(FileName, true) &&
        SameName(FileName,
                 GetZEL_LANConnectionManager()->AdjustFileNameToZELNETPath(FServerProjectFileName, true, false)))
        return FServerProjectFileName;
    return TZEL_LANConnectionManager::ServerFileNameOf(FileName);
}

bool TFrame_ZELLANClient::RequestMissingFile(const QString& FileName, bool DefaultResult) {
    if (FileName.isEmpty() || !FEnabled) return DefaultResult;
    // Asked by the file-sync step's own search: the step checks it now.
    if (FFileSyncSearchThread.load() == std::this_thread::get_id()) return DefaultResult;
    // Worker threads only leave the name here and return. They must not touch the file-sync lists,
    // which belong to the main thread and have no lock.
    std::lock_guard<std::mutex> L(FCommandsFromOtherThreadsToSend_CS);
    FFilesToCheckFromOtherThreads.append(FileName);
    return DefaultResult;
}

bool TFrame_ZELLANClient::ReceiveFileFromServer(QString& FileName, int TimeOut, bool ForceDownload,
                                                bool DefaultResult) {
    // Refused with false, not with DefaultResult, when a download or another waiting call is
    // running: the calls share one set of download fields. The loop below processes events, so
    // such a nested call can happen.
    if (FileName.isEmpty() || FDownloadFileInProgress || ReceiveFileFromServer_InProgress) return false;
    const QString Asked = ServerNameOf(FileName);
    const QString Local = GetZEL_LANConnectionManager()->AdjustFileNameToZELNETPath(Asked, true, false);
    if (Local.isEmpty()) return DefaultResult;
    ReceiveFileFromServer_InProgress = true;
    // Results of an earlier transfer are cleared, or the loop would take a previous download of
    // the same file, or an old break, for the answer to this one.
    FLastSuccessfulDownloadedFileName.clear();
    FCancelDownload = false;
    ReceivedDownloadBREAK = false;
    // A negative time counts as 0; the loop is then not entered and DefaultResult is returned.
    const int64_t Deadline = Tick() + std::max(TimeOut, 0);
    bool Requested = false;
    bool Done = false;
    while (!Done && Tick() < Deadline && FEnabled && !FCancelDownload && !ApplicationFormClosed.load()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        // The idle pass is needed here, not just the events: it is what turns the received bytes
        // into the finished file.
        IdleAction(Tick());
        // Asked once only, and not before the link is ready and no other temporary file is open.
        // Until then the loop goes on waiting for the connection within the same time limit.
        if (!Requested && IsConnectedAndInSlaveModeAndNotDisabledByServer() && !FDownloadFileTemporaryStream) {
            Requested = true;
            if (ForceDownload) {
                RequestFile(Asked);
            } else {
                // Naming the file here lets HandleDeliverFileInfos accept the answer. That method
                // then either requests the file or clears the transfer deadline, which the check
                // below takes as the sign that the local copy is current.
                ClientFilesUpdate_CurrentFileName = Asked;
                SendCommandString(QStringLiteral("^RequestFileInfos=") + Asked + cZELNetEndTag);
            }
            SendCommandString_Flush();
        }
        if (Requested && FDownloadFileSize > 0 && !FDownloadFileTemporaryStream) {
            // A finished transfer is completed by the idle pass above.
        }
        // Arrived, or (file information only) the local copy is up to date.
        Done = Requested && !FDownloadFileInProgress &&
               (SameName(FLastSuccessfulDownloadedFileName, Local) ||
                (!ForceDownload && ClientFilesUpdate_CurrentFileName.isEmpty() && FDownloadFileTransferTimeOut == 0 &&
                 QFile::exists(Local)));
        // Gives up the processor for a moment, so the wait does not keep a core busy.
        if (!Done) QThread::msleep(1);
    }
    ReceiveFileFromServer_InProgress = false;
    RemoveName(ClientFilesToDownload_FileList, Asked);
    if (Done) {
        FileName = Local;
        FDownloadFileTransferTimeOut = 0;
        // Cleared before the activation, or MediaStillArriving would count this finished request
        // as a file still to come.
        ClientToServerRequestInProgress_TimeOut = 0;
        ActivateDownloadedFile(Local);
        return true;
    }
    // Set when the server broke off the file or its information. Other ends, such as the deadline
    // or the client being switched off, share the second text. FileName keeps its original value
    // in both cases.
    if (FCancelDownload)
        Log(QStringLiteral("Receive file form server FAILED (File not found) for: ") + FileName);
    else
        Log(QStringLiteral("Receiving file from server gave up after ") + QString::number(TimeOut) +
            QStringLiteral(" ms: ") + FileName);
    return DefaultResult;
}
