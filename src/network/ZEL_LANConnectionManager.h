#pragma once
// The one process-wide service object of the instance link: message parsing,
// network look-ups, download-folder path mapping, live-clock sync and the
// status and configuration strings that travel over the link.
//
// Wire form of a message (UTF-16 LE text, no length prefix):
//   "^" + name + "°"                                  (no fields)
//   "^" + name + separator + fields + "°||°"          (fields separated by ";")

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TNetworkNeighborhood;
class TSimpleTCPClient;
class IMultiheadPreset;
struct TLiveStreamPlayerBaseTimes;

// Start tag, field separator and end tag of the link's messages.
inline const QString cZELNetStartTag = QStringLiteral("^");
inline const QString cZELNetSpacer = QStringLiteral(";");
inline const QString cZELNetEndTag = QStringLiteral("\u00B0||\u00B0");

// The server's view of one client, through which the head configuration is
// built.
class TZELLANServerCustomClientsListItem {
public:
    virtual ~TZELLANServerCustomClientsListItem() = default;
    virtual int GetHeadsCount() { return -1; }
    virtual QString GetHeadsModeDescr(bool /*Shortform*/) { return {}; }
    virtual int GetHeadsNr(int /*Index*/) { return -1; }
    virtual void SetHeadsCount(int /*Value*/) {}
    virtual void SetHeadsNr(int /*Index*/, int /*Value*/) {}
    int HeadsCount() { return GetHeadsCount(); }
};

// Longest text the reader keeps waiting for the rest of its message, in
// bytes on the wire. Beyond it the waiting text is dropped with a log line.
constexpr qsizetype cZELNetMaxInputBytes = qsizetype(32) * 1024 * 1024;

// What a server's file name may make below the download folder: at most this
// many folders, each name part at most cZELNetMaxNamePartLength characters
// and the whole part below the folder at most cZELNetMaxNameLength. Longer
// or deeper names are refused with a log line.
constexpr int cZELNetMaxNameFolders = 32;
constexpr qsizetype cZELNetMaxNamePartLength = 255;
constexpr qsizetype cZELNetMaxNameLength = 1024;

// The time of day as the link's log and status lines show it ("hh:mm:ss").
QString ZELNetTimeText();
// The file name of Path without its folder ('\\' or '/' separated).
QString ZELNetFileNameOnly(const QString& Path);
// A message field (blanks around it allowed) as a 64-bit integer; false, and
// Value kept, when it is no number.
bool ZELNetToInt64(const QString& Text, int64_t& Value);

// The input buffer of one receiving connection: bytes are joined into text
// (a character split between two reads waits for its second byte) and
// complete messages are cut out in the order they arrived; text put one
// byte out of step (a stray byte) is taken up again at the next start tag
// of a known message. A new connection starts with Clear(). While a message is incomplete only the newly received
// text is searched for what could complete it.
class TZELNetMessageReader {
public:
    // One known message head and what to do with its field text.
    struct THead {
        QString Head;
        bool HasEndTag = true;
        std::function<void(QString& ParamStr)> Action;
    };
    // Log: where the reader's error lines go. MaxInputBytes: see
    // cZELNetMaxInputBytes.
    explicit TZELNetMessageReader(std::vector<THead> Heads, std::function<void(const QString&)> Log = {},
                                  qsizetype MaxInputBytes = cZELNetMaxInputBytes);

    // Appends received bytes and handles every complete message.
    void AppendData(const QByteArray& Bytes);
    // Appends received text and handles every complete message.
    void AppendText(const QString& Text);
    // The text still waiting for the rest of its message.
    const QString& InputStr() const { return FInputStr; }
    int64_t LastGoodMessageTime() const { return FLastGoodMessageTime; }
    // Drops the waiting text and a byte carried over from the last read.
    void Clear();

private:
    void Process();
    // Whether the bytes of Data from Byte + 1 on start a known message: 1
    // yes, 0 no, -1 too few bytes to tell.
    int ShiftedHeadAt(const QByteArray& Data, qsizetype Byte) const;
    // True when the text appended behind the first OldSize characters can
    // change nothing for the waiting text (no start tag, no end tag).
    bool NothingNewToTake(qsizetype OldSize) const;
    void DropOversizedInput();

    std::vector<THead> FHeads;
    std::function<void(const QString&)> FLog;
    qsizetype FMaxInputBytes;
    qsizetype FLongestHead = 0;
    QString FInputStr;
    QByteArray FOddByte;
    // The last pass stopped to wait for more data.
    bool FWaiting = false;
    // Counts the calls of Clear (an action may clear the reader).
    uint64_t FClears = 0;
    int64_t FLastGoodMessageTime = 0;
};

class TZEL_LANConnectionManager {
public:
    TZEL_LANConnectionManager();
    ~TZEL_LANConnectionManager();
    TZEL_LANConnectionManager(const TZEL_LANConnectionManager&) = delete;
    TZEL_LANConnectionManager& operator=(const TZEL_LANConnectionManager&) = delete;

    // --- Message framing ---------------------------------------------------
    // Takes one message with head CommandStr off the front of InputStr.
    static bool ExtractCommandString(const QString& CommandStr, QString& InputStr, QString& ParamStr, bool HasEndTag);
    static QString ExtractToNextSpacer(QString& InputStr);
    static QString ExtractToNextSpacer_A(QString& InputStr, bool AllowCompleteDelete);
    static QString ExtractToNextSpacer_Ext(QString& InputStr, const QString& Spacer, bool AllowCompleteDelete);
    // Drops what precedes the first start tag.
    static void DeleteForeigenCharsFromInputStr(QString& InputStr);
    // A field text that would break a message (it holds ";", "^" or the end
    // tag) is refused: false, and a log line naming What.
    static bool CheckFieldTextForSending(const QString& Text, const QString& What);

    // --- Network look-ups --------------------------------------------------
    QString ComputerName();
    QString ComputerIP();
    QString HostNameToHostIP(const QString& HostName, bool TryUpdateNetworkNeighbourhoodIfFailed);
    QString IPToHostName(const QString& HostIP, bool TryUpdateNetworkNeighbourhoodIfFailed);
    static QString RemoveComputerDescription(const QString& HostNameWithDescription);
    void UpdateStatus(bool ForceGetNetwork);
    const QStringList& AvailableComputers();
    const QStringList& AvailableComputerIPs();
    bool NetworkAvailable() const;
    bool AddListedComputer(const QString&) { return false; }
    bool RemoveListedComputer(const QString&) { return false; }
    // Fills IPs with one entry per name: its address, or the name itself.
    bool GetIPAddresses(const QStringList& Names, QStringList& IPs);
    bool EvaluateMultiheadConfigurationStringInProgress() const {
        return FEvaluateMultiheadConfigurationString_Rekursion;
    }

    // --- Download-folder path mapping --------------------------------------
    // The place below the client download folder of a file the server names.
    // A name that would lead outside that folder gives an empty result (and
    // a log line).
    QString AdjustFileNameToZELNETPath(const QString& aFileName, bool AdjustAnyway, bool CreateFolderIfNotExist);
    // The files that the file LocalFile names and that travel with it: the
    // material libraries of a Wavefront model, the textures of a material
    // library, the files a shader includes. Each is given as it stands beside AsNamed (the same file as
    // its owner names it, the server's path on a client); names that lead
    // out of that folder are left out.
    static QStringList SideFilesOf(const QString& LocalFile, const QString& AsNamed);
    // A mapped name back in the server's drive form.
    static QString AdjustFileNameFromZELNETPath(const QString& aFileName);
    // A name inside the download folder as the server names it; any other
    // name (and a project file, which lies flat there) as it is.
    static QString ServerFileNameOf(const QString& aFileName);

    // --- Live-clock sync ---------------------------------------------------
    QString LiveClockStreams_CheckRequestSync(bool SocketIsConnected, TSimpleTCPClient* Socket);
    void LiveClockStreams_SendSyncString(QString& ParamStr, TSimpleTCPClient* Socket);
    // The reply text without sending it (what SendSyncString sends).
    QString LiveClockStreams_BuildSyncString(const QString& RequestParam) const;
    bool LiveClockStreams_EvaluateSyncString(QString& ParamStr);
    bool LiveStreamPlayers_EvaluateStreamBaseTime(QString& ParamStr);
    // The fields of a "^SendLiveStreamBaseTime=" message; false without a
    // player address.
    static bool ParseLiveStreamBaseTime(QString& ParamStr, TLiveStreamPlayerBaseTimes& Times);
    int LiveClocksSync_Ping() const { return FLiveClocksSync_Ping; }
    bool LiveClocksSync_PingRequestOutstanding() const { return FLiveClocksSync_PingRequestOutstanding; }
    int LiveClocksSync_PingRequestID() const { return FLiveClocksSync_PingRequestID; }

    // --- Status and configuration strings ----------------------------------
    QString CompleteStatusString(int ClientDelayMS, bool aStretchOutputToScreen, bool aSyncToPCClockNoAudio,
                                 int aSyncMode_NETClient);
    QString BuildFullscreenResolutionString();
    // Items and ItemIndex stand for the combo box the list goes into.
    bool EvaluateFullscreenResolutionString(QString ParamStr, QStringList& Items, int& ItemIndex);
    // Empty when a name in it would break the message (logged).
    QString BuildMultiheadConfigurationString(IMultiheadPreset& Preset, TZELLANServerCustomClientsListItem& Client);
    bool EvaluateMultiheadConfigurationString(QString ParamStr, bool UpdateGlobalRendererARSettings,
                                              bool CalledFromClient);
    QString BuildSendDevicesONOFFStatusString();
    bool EvaluateSendDevicesONOFFStatusString(QString ParamStr);

private:
    bool GetHostIPAddress(const QString& Name, QString& IP);

    std::unique_ptr<TNetworkNeighborhood> N;
    QStringList FAvailableComputers;
    QStringList FAvailableComputerIPs;
    int64_t NextAllowedTime_UpdateNetworkNeighbourhood = 0;
    QString FComputerName;
    QString FComputerIP;
    bool FEvaluateMultiheadConfigurationString_Rekursion = false;
    bool FGetIPAddressesBusy = false;
    int FLiveClocksSync_PingRequestID = 0;
    bool FLiveClocksSync_PingRequestOutstanding = false;
    int64_t FLiveClocksSync_PingRequestTime = 0;
    int FLiveClocksSync_Ping = -1;
};

// The singleton, created on the first call.
TZEL_LANConnectionManager* GetZEL_LANConnectionManager();
// Frees the singleton (program end).
void FreeZEL_LANConnectionManager();
// Log line with the source "ZEL-NET manager".
void LogZELNetManager(const QString& Text, bool Redraw = false);
