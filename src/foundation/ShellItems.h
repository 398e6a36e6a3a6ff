#pragma once
// Shell items and the network neighbourhood.
//
// TNamespace is one file, folder, shortcut or special folder with the facts
// the program asks about it. Shortcuts here are symbolic links: they are
// followed by every file routine, and a shortcut's target is what the link
// points to. TNetworkNeighborhood lists the computer names that the
// machine's host name service can enumerate; TLanComputerBrowser adds the
// workstations and file servers that announce themselves on the LAN.
//
// Creating items and reading the neighbourhood are serialised on
// ShellAccessLock; the other operations run on the calling thread.

#include "foundation/Global_Helpers.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class TPlatformDnsSd;

// The program-wide lock of shell access.
extern std::recursive_mutex ShellAccessLock;

// Special folders that CreateFromSpecialNameSpace knows.
enum TShellSpecialFolder : int {
    CSIDL_DESKTOP = 0x0000,
    CSIDL_PERSONAL = 0x0005,
    CSIDL_MYMUSIC = 0x000D,
    CSIDL_MYVIDEO = 0x000E,
    CSIDL_NETWORK = 0x0012,
    CSIDL_MYPICTURES = 0x0027,
    CSIDL_PROFILE = 0x0028,
};

// What a shortcut says about its target.
struct TShellLinkInfoStruct {
    QString FullPathAndNameOfLinkFile;
    QString FullPathAndNameOfFileToExecute;
    QString ParamStringsOfFileToExecute;
    QString FullPathAndNameOfWorkingDirectroy;
    QString Description;
    QString FullPathAndNameOfFileContiningIcon;
    int IconIndex = 0;
    uint16_t HotKey = 0;
    int ShowCommand = 0;
    TFileInformation FindData;  // the target's facts
};

class TNamespace {
public:
    // A new item in any case; OffLine tells whether it could be examined.
    // Stored "\" paths are read; a relative name of an existing file is made
    // absolute against the current folder.
    static std::unique_ptr<TNamespace> CreateFromFileName(const QString& FileName);
    // The item for a special folder (TShellSpecialFolder); a folder that
    // this system does not have gives an offline item.
    static std::unique_ptr<TNamespace> CreateFromSpecialNameSpace(int Namespace_CSIDL);

    // The wall-clock time of DateTime as a file time (100-ns units since
    // 1601-01-01 UTC): read as local time when UseLocalTimeZone, else as UTC.
    // Zero when it cannot be converted.
    static int64_t ConvertDateTimeToFileTime(const QDateTime& DateTime, bool UseLocalTimeZone);

    // Makes a shortcut to this item in DestinationFolder, named like the
    // item. A shortcut of that name to the same item is kept; any other
    // entry of that name is left alone and the failure is logged.
    bool AddLinkTo(const QString& pDestinationFolder);

    bool OffLine() const { return FOffline; }
    bool Filesystem() const { return FFilesystem; }
    QString NameForParsing() const { return GetNameForParsing(); }
    QString GetNameForParsing() const { return FOriginalFileName; }
    QString FileType() const { return FFileType; }
    bool Folder() const { return FFolder; }
    bool Link() const { return FLink; }
    const TShellLinkInfoStruct& LinkInfo() const { return FShellLinkInfoStruct; }
    QDateTime CreationTime() const { return FCreationTime; }
    QDateTime LastAccessTime() const { return FLastAccessTime; }
    QDateTime LastWriteTime() const { return FLastWriteTime; }
    int64_t CreationTimeRaw() const { return FCreationTimeRaw; }
    int64_t LastAccessTimeRaw() const { return FLastAccessTimeRaw; }
    int64_t LastWriteTimeRaw() const { return FLastWriteTimeRaw; }
    int64_t SizeOfFileInt64() const { return FFileSize; }
    // The size in whole KB with "." every three digits and " KB".
    QString SizeOfFileKB_Str() const;

private:
    TNamespace() = default;
    // Reads the facts of the file or folder Path; false when it is missing.
    bool Examine(const QString& Path);
    void ReadLink(const QString& Path);

    QString FOriginalFileName;
    QString FFileType;
    bool FOffline = true;
    bool FFilesystem = false;
    bool FFolder = false;
    bool FLink = false;
    int64_t FFileSize = 0;
    QDateTime FCreationTime;
    QDateTime FLastAccessTime;
    QDateTime FLastWriteTime;
    int64_t FCreationTimeRaw = 0;
    int64_t FLastAccessTimeRaw = 0;
    int64_t FLastWriteTimeRaw = 0;
    TShellLinkInfoStruct FShellLinkInfoStruct;
};

class TNetworkNeighborhood {
public:
    // Enumerates the computer names that can be browsed; may throw.
    using TBrowser = std::function<QStringList()>;

    // Creates the list and runs Refresh. Without a browser the host name
    // service of the machine is enumerated.
    explicit TNetworkNeighborhood(TBrowser Browser = {});

    // Re-reads the names: sorted, without regard to case, each once.
    void Refresh();
    // Appends all names to Items.
    void ListComputers(QStringList& Items) const;
    bool NeighborhoodAvailable() const { return FNeighborhoodAvailable; }

private:
    void AddName(const QString& Name);

    TBrowser FBrowser;
    QStringList FItems;
    bool FNeighborhoodAvailable = false;
};

// The computers of the local network: the names of the host database and the
// hosts announcing workstation or file services over DNS-SD. The LAN is
// browsed on a thread of its own: the first Browse waits for it (TimeoutMs at
// most), each later one answers with the last browse's hosts at once and
// starts a new browse. Without a DNS-SD daemon only the host database is
// read; that is logged once.
class TLanComputerBrowser {
public:
    // The service types a workstation or a file server announces.
    static const QStringList& ComputerServiceTypes();

    explicit TLanComputerBrowser(std::unique_ptr<TPlatformDnsSd> DnsSd, int TimeoutMs = 1500);
    // Waits for a browse still running.
    ~TLanComputerBrowser();
    TLanComputerBrowser(const TLanComputerBrowser&) = delete;
    TLanComputerBrowser& operator=(const TLanComputerBrowser&) = delete;

    QStringList Browse();

private:
    void StartBrowse();

    std::unique_ptr<TPlatformDnsSd> FDnsSd;
    int FTimeoutMs;
    // Guards the browsed hosts, the running mark and the start of the browse thread.
    std::mutex FLock;
    std::condition_variable FBrowsed;
    std::thread FThread;
    bool FRunning = false;
    bool FHaveHosts = false;
    QStringList FHosts;
    bool FUnavailableLogged = false;
};

// The names of the machine's host database.
QStringList BrowseHostDatabase();
