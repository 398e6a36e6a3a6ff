#pragma once
// The PJLink client of one projector without its widgets: the connection
// (class 1 over TCP, default port 4352), the greeting with or without MD5
// authentication, one command line in flight at a time with a queue behind
// it (a command does not wait for the answer to a status query), the status
// polling, the reading of the answers into status lines and
// button marks, the log, the inputs preset fed with every received block,
// and the settings section. The frame of the PJLink client window shows it;
// the tests drive it directly. Main thread only.
//
// A device that greets with "NTCONTROL" is served the same way with the
// line prefix "00" instead of "%1".
//
// A projector that floods or sends garbage holds nothing up: each read is
// bounded by the socket, a log entry quotes at most cPJLinkMaxQuotedAnswer
// characters of it, the program log takes a few of these lines a second
// (the others are counted), and the frame is told of changes once a pass.

#include "network/ZELNetPeerGuards.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class QIODevice;
class TCustomSimpleSocket;
class TSimpleTCPClient;
class TQMX_RemoteCommand_InputsPreset;

// Default port of PJLink.
constexpr quint16 cPJLinkDefaultPort = 4352;
// Milliseconds between connection attempts while enabled.
constexpr int64_t cPJLinkReconnectIntervalMS = 5000;
// Milliseconds a sent line waits for its answer before the wait ends with a
// log line (a projector that never answers would block the queue).
constexpr int64_t cPJLinkAnswerTimeOutMS = 5000;
// Lines that wait for their turn at most; a line beyond it is dropped with a
// log line.
constexpr int cPJLinkMaxQueuedLines = 100;
// Received text without a line end beyond this is dropped and logged.
constexpr qsizetype cPJLinkMaxTextWithoutLineEnd = 64 * 1024;
// Bytes read from a projector each second (its answers take a few hundred);
// beyond them reading pauses until the second is over.
constexpr qsizetype cPJLinkReadBytesPerSecond = 16 * 1024;
// Entries the log and the sent list keep.
constexpr int cPJLinkMaxLogLines = 100;
// Characters of one received block that a log entry quotes.
constexpr qsizetype cPJLinkMaxQuotedAnswer = 200;

// The line endings of the "append:" box, in its order.
struct TPJLinkLineEnding {
    const char* Text;
    const char* Caption;
};
inline constexpr TPJLinkLineEnding SendDataLineEndings[4] = {
    {"", "nothing"}, {"\r", "CR(#13)"}, {"\n", "LF(#10)"}, {"\r\n", "CRLF(#13+#10)"}};

// The button marks an answer sets.
enum class TPJLinkMarks { None, PowerOn, PowerOff, MuteVideo, MuteAudio, MuteAll, MuteNone };

// What an answer (the working text, beginning with its two prefix
// characters) means: the processing text, its status line (-1: none) and the
// marks. Unknown answers give "Unknown command (" + text + ")".
struct TPJLinkAnswer {
    QString Text;
    int StatusLine = -1;
    TPJLinkMarks Marks = TPJLinkMarks::None;
    bool Known = false;
};
TPJLinkAnswer PJLinkInterpretAnswer(const QString& WorkingText);

// The text of one error-status digit: "[OK]", "[Warning]", "[ERROR]", "[?]".
QString PJLinkErrorStatusDigitText(QChar Digit);

// The command line a PJLink remote command's text stands for (the window's
// SendData): the first "[...]" list is cut out of Text into Clients (the
// default -1 alone without one); power, input and mute words become their
// class-1 lines, anything else goes as it is. A CR is appended to a line
// that does not end in one; an empty Text gives an empty line.
QString PJLinkCommandLineOf(const QString& Text, QList<int>& Clients);
// Why a PJLink remote command's text cannot be sent (an input word without
// "=" and an input number 1..9 after it); empty when it can.
QString PJLinkCommandError(const QString& Text);

// The entries of the frame's command list, in their order.
QStringList PJLinkCommandListEntries();

// The digest line of an authenticating greeting: MD5 of the random number
// that follows the greeting word, its digit and a blank, and the password.
// Empty when the greeting carries no random number.
QByteArray PJLinkAuthenticationDigest(const QByteArray& Greeting, const QByteArray& Password);

class TPJLinkClient {
public:
    TPJLinkClient();
    ~TPJLinkClient();
    TPJLinkClient(const TPJLinkClient&) = delete;
    TPJLinkClient& operator=(const TPJLinkClient&) = delete;

    // ---- Identity and settings --------------------------------------------
    // The frame's name; its settings section is Name + "_Settings".
    QString Name() const { return FName; }
    void SetName(const QString& Value);
    QString SettingsSection() const { return FSettingsSection; }
    QString AddressStr() const { return FAddressStr; }
    void SetAddressStr(const QString& Value) { FAddressStr = Value; }
    // Reads the section (port, host, password, name, enabled, line ending,
    // inputs preset) and resets the reading state.
    void LoadSettings();
    // Writes them; the password sealed, never in clear.
    void SaveSettings();

    // ---- Connection ---------------------------------------------------------
    TSimpleTCPClient& Socket() { return *FSocket; }
    bool Enabled() const;
    // Starts or stops keeping the connection up; an attempt that fails (no
    // host) is logged.
    void SetEnabled(bool Value);
    bool Active() const;
    QString Host() const;
    // Each closes the connection; while enabled the idle pass opens it again.
    void SetHost(const QString& Value);
    quint16 Port() const;
    void SetPort(quint16 Value);
    // A port typed as text: a whole number from 1 to 65535 is taken; other
    // text is refused with a message and the port stays. True when taken.
    bool SetPortText(const QString& Text);
    QByteArray PJLinkPassword() const { return FPJLinkPassword; }
    void SetPJLinkPassword(const QByteArray& Value);
    // The password typed into the edit (8-bit text); closes the connection.
    void SetPasswordText(const QString& Text);

    // ---- PJLink state -------------------------------------------------------
    bool PJlink() const { return FPJlink; }
    void SetPJlink(bool Value) { FPJlink = Value; }
    QString PJLinkName() const { return FPJLinkName; }
    bool PJLink_Connected() const { return FPJLink_Connected; }
    QString CommandPrefix() const { return FPJLinkCommandPrefix; }
    // A sent line waits for its answer; a command waits only behind another
    // command, never behind a status query.
    bool WaitingForAnswer() const { return !FAwaited.isEmpty(); }
    bool CommandAwaited() const;
    int QueuedLines() const { return int(FPJLink_CommandsToSendNext.size()); }
    const QStringList& QueryCommands() const { return FPJLink_QueryCommands; }
    int LineEndingIndex() const { return FLineEndingIndex; }
    // How long a sent line waits for its answer (ms).
    int64_t AnswerTimeOutMS() const { return FAnswerTimeOutMS; }
    void SetAnswerTimeOutMS(int64_t Value) { FAnswerTimeOutMS = Value; }
    void SetLineEndingIndex(int Value);

    // ---- Inputs preset ------------------------------------------------------
    QString InputPresetName() const;
    // Takes the interpreter's preset of that name (made when missing).
    void SetInputPresetName(const QString& Value);
    TQMX_RemoteCommand_InputsPreset* AssignedInputsPreset() const { return FAssigned_InputsPreset; }
    // The previous preset is saved to its file.
    void SetAssignedInputsPreset(TQMX_RemoteCommand_InputsPreset* Value);

    // ---- Work ---------------------------------------------------------------
    // One command line: sent at once (also while a status query waits for
    // its answer), or queued while a command's answer is awaited. Dropped
    // silently while the socket is not connected.
    void SendData(const QString& Data);
    // Restarts the full status cycle.
    void RefreshStatus();
    // Reconnection, the answer time-out, queued lines and status queries.
    // IdleTime: master-clock ms.
    void IdleAction(int64_t IdleTime);

    // ---- What the frame shows -----------------------------------------------
    // Log memo lines, the newest first (the memo shows them under an empty
    // first line).
    const QStringList& LogLines() const { return FLogLines; }
    // Sent lines, the newest first.
    const QStringList& SentLines() const { return FSentLines; }
    // The status memo: identity lines 0 to 4, state lines 6 to 11.
    const QStringList& StatusLines() const { return FStatusLines; }
    bool PowerOnBold() const { return FPowerOnBold; }
    bool PowerOffBold() const { return FPowerOffBold; }
    bool MuteAudioBold() const { return FMuteAudioBold; }
    bool MuteVideoBold() const { return FMuteVideoBold; }
    bool MuteAllBold() const { return FMuteAllBold; }
    int SocketReadNr() const { return FSocketReadNr; }
    // Bytes read from the projector so far.
    qint64 BytesRead() const { return FBytesRead; }
    // Called after changes of what the frame shows, at most once an idle
    // pass.
    std::function<void()> OnChanged;

    // Log entries: AddMessage adds "time Message: text"; HintOutput writes
    // the program log with the source "ZEL PJLink Client[address]".
    void AddMessage(const QString& Message);
    void HintOutput(const QString& Text);
    // FromProjector: what a projector sent; the program log takes a few of
    // these a second.
    void AddLogLine(const QString& Text, bool FromProjector = false);

    // Set while the program closes: no more messages.
    static bool& ApplicationClosing();

private:
    void SocketConnected();
    void SocketDisconnected();
    void SocketError(TCustomSimpleSocket* Sender, intptr_t Socket, int ErrorCode, const QString& ErrorMsg);
    void SocketRead(QIODevice& Stream);
    bool ProcessProjectorResponse(const QByteArray& Raw, const QString& Working, QString& ProcessingText);
    // Sends Line; Shown is what the sent list and the log show. Poll: one of
    // the status queries.
    void SendLine(const QString& Data, const QString& Shown, bool Poll = false);
    // The awaited line an answer belongs to, no longer awaited: the oldest
    // one of the answer's command (Command: its four letters), else the
    // oldest one. Empty when none was awaited.
    QString TakeAwaited(const QString& Command);
    void SetStatusLine(int Line, const QString& Text);
    void ApplyMarks(TPJLinkMarks Marks);
    void Changed();
    // Tells the frame of the changes since the last call.
    void FlushChanged();
    static QString TimeText();

    std::unique_ptr<TSimpleTCPClient> FSocket;
    QString FName;
    QString FSettingsSection;
    QString FAddressStr = QStringLiteral("0");
    int64_t mNextReconnectionTime = 0;
    int FSocketReadNr = 0;
    TQMX_RemoteCommand_InputsPreset* FAssigned_InputsPreset = nullptr;
    QString FInputPresetName;
    QString FLastProcessedInputString;
    QString FCurrentInputString;
    bool FPJlink = true;
    QByteArray FPJLinkPassword;
    QString FPJLinkName;
    bool FPJLink_Connected = false;
    QString FPJLinkCommandPrefix;
    // Lines sent and not answered yet, the oldest first: at most one command
    // and a status query it may have overtaken.
    struct TAwaited {
        QString Line;
        int64_t Since = 0;
        bool Poll = false;
    };
    QList<TAwaited> FAwaited;
    int64_t FAnswerTimeOutMS = cPJLinkAnswerTimeOutMS;
    int64_t FPJLink_TimeForNextRefreshQuery = 0;
    bool FPJLink_QueryAll = false;
    QStringList FPJLink_QueryCommands;
    QStringList FPJLink_CommandsToSendNext;
    int FPJLink_QueryCommands_Index = 0;
    int FLineEndingIndex = 1;
    // Bytes received since the last line end, and whether their overflow was
    // reported.
    qsizetype FBytesWithoutLineEnd = 0;
    bool FOverflowReported = false;
    // What is read from the projector, and whether its slowing down was told
    // on this connection.
    TZELNetReadBudget FReading{cPJLinkReadBytesPerSecond};
    bool FReadingSlowedTold = false;
    qint64 FBytesRead = 0;
    bool FChangedPending = false;
    // Program-log lines about received blocks and answers.
    TZELNetPeerLogLimit FReadLog;
    QStringList FLogLines;
    QStringList FSentLines;
    QStringList FStatusLines;
    bool FPowerOnBold = false;
    bool FPowerOffBold = false;
    bool FMuteAudioBold = false;
    bool FMuteVideoBold = false;
    bool FMuteAllBold = false;
};
