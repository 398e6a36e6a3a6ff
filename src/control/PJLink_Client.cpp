/*
 * Talks to a projector over a TCP socket in the PJLink protocol. Free functions turn command words
 * into protocol lines and answers into readable text; TPJLinkClient owns the socket and keeps the
 * status lines, marks and logs. Data arrives through SocketRead, which passes it to
 * ProcessProjectorResponse and the assigned inputs preset. Outgoing data goes through SendLine,
 * which notes each line in FAwaited until an answer, a time-out or a disconnect removes it.
 * IdleAction must be called regularly: it reconnects, expires awaited lines, sends queued
 * commands, polls the status and reports changes. Nothing is polled before the projector's
 * greeting has been read.
 */
#include "control/PJLink_Client.h"

#include "control/QMX_RemoteCommand_InputsPreset.h"
#include "control/QMX_RemoteCommands_Manager.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Formatting.h"
#include "foundation/Global_Helpers.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "network/SimpleTCPSockets.h"
#include "platform/PlatformSecretStore.h"

#include <QIODevice>
#include <QScopeGuard>
#include <QTime>

#include <algorithm>

namespace {
// Shown and saved as the preset name while no inputs preset is assigned, and the default when the
// settings hold none.
const QString kPJLinkUnnamedPreset = QStringLiteral("unnamed");

// Greeting words and the length of word, digit and blank before a random
// number.
struct TPJLinkGreeting {
    const char* Text;
    bool Authentication;
    bool NTControl;
};
// Matched as prefixes of the received text. The digit after the word decides whether a digest has
// to be sent, and the word itself decides which two characters start the command lines, see
// FPJLinkCommandPrefix.
constexpr TPJLinkGreeting kPJLinkGreetings[] = {
    {"PJLINK 1", true, false},
    {"NTCONTROL 1", true, true},
    {"PJLINK 0", false, false},
    {"NTCONTROL 0", false, true},
};

// Key is compared with the answer without its first two characters, so "%1POWR=1" is looked up as
// "POWR=1". Line is the index into the client's status lines, and Marks tells which power or mute
// marks change with the answer.
struct TPJLinkAnswerRow {
    const char* Key;
    const char* Text;
    int Line;
    TPJLinkMarks Marks;
};
// Power, input and mute; input rows add the input number.
constexpr TPJLinkAnswerRow kPJLinkStateRows[] = {
    {"POWR=OK", "Power on/off command execution successful", 6, TPJLinkMarks::None},
    {"POWR=ERR2", "Power on/off command execution error: Out of parameter", 6, TPJLinkMarks::None},
    {"POWR=ERR3", "Power on/off/query command execution error: Unavailable time", 6, TPJLinkMarks::None},
    {"POWR=ERR4", "Power on/off/query command execution error: Projector failure", 6, TPJLinkMarks::None},
    {"POWR=0", "Power status: Off (standby)", 6, TPJLinkMarks::PowerOff},
    {"POWR=1", "Power status: On (lamp-on)", 6, TPJLinkMarks::PowerOn},
    {"POWR=2", "Power status: Cooling...", 6, TPJLinkMarks::PowerOff},
    {"POWR=3", "Power status: Warm-up...", 6, TPJLinkMarks::PowerOn},
    {"INPT=OK", "Switch input command execution successful", 7, TPJLinkMarks::None},
    {"INPT=ERR2", "Switch input command: Nonexistent input source", 7, TPJLinkMarks::None},
    {"INPT=ERR3", "Switch input command: Unavailable time (standby, etc.)", 7, TPJLinkMarks::None},
    {"INPT=ERR4", "Switch input command: Projector failure", 7, TPJLinkMarks::None},
    {"INPT=1", "Input: RGB[", 7, TPJLinkMarks::None},
    {"INPT=2", "Input: VIDEO[", 7, TPJLinkMarks::None},
    {"INPT=3", "Input: DIGITAL[", 7, TPJLinkMarks::None},
    {"INPT=4", "Input: STORAGE[", 7, TPJLinkMarks::None},
    {"INPT=5", "Input: NETWORK[", 7, TPJLinkMarks::None},
    {"AVMT=OK", "Mute command execution successful", 8, TPJLinkMarks::None},
    {"AVMT=ERR2", "Mute command execution: Out-of-parameter", 8, TPJLinkMarks::None},
    {"AVMT=ERR3", "Mute command execution: Unavailable time (standby, etc.)", 8, TPJLinkMarks::None},
    {"AVMT=ERR4", "Mute command execution: Projector failure", 8, TPJLinkMarks::None},
    {"AVMT=11", "Video mute ON", 8, TPJLinkMarks::MuteVideo},
    {"AVMT=21", "Audio mute ON", 8, TPJLinkMarks::MuteAudio},
    {"AVMT=31", "Video and audio mute ON", 8, TPJLinkMarks::MuteAll},
    {"AVMT=30", "Video and audio mute OFF", 8, TPJLinkMarks::MuteNone},
};

// One query whose answer is free text. Command is the four-letter word between the two-character
// prefix and the "=", Line the status line that shows the answer, and Err3 the wording for
// "=ERR3", the only error text that differs between the rows.
struct TPJLinkInfoRow {
    const char* Command;
    int Line;
    const char* Title;
    const char* Err3;
};
constexpr TPJLinkInfoRow kPJLinkInfoRows[] = {
    {"LAMP", 10, "Lamp status query", "Unavailable time for any reason"},
    {"INST", 11, "Input toggling list query", "Unavailable time for any reason, such as being on standby"},
    {"NAME", 0, "Projector name query", "Unavailable time for any reason"},
    {"INF1", 1, "Manufacture name information query", "Unavailable time for any reason"},
    {"INF2", 2, "Product name information query", "Unavailable time for any reason"},
    {"INFO", 3, "Other information query", "Unavailable time for any reason"},
    {"CLSS", 4, "Class information query", "Unavailable time for any reason"},
};

}  // namespace

QString PJLinkErrorStatusDigitText(QChar Digit) {
    switch (Digit.unicode()) {
        case '0':
            return QStringLiteral("[OK]");
        case '1':
            return QStringLiteral("[Warning]");
        case '2':
            return QStringLiteral("[ERROR]");
        default:
            return QStringLiteral("[?]");
    }
}

// Depends on fixed positions: two prefix characters, four letters, "=" at index 6 and the value
// from index 7 on. The state rows are tried first, then the error status, then the free-text
// queries. Known stays unset for an answer none of them matches, and the caller then leaves status
// lines and marks alone.
TPJLinkAnswer PJLinkInterpretAnswer(const QString& WorkingText) {
    TPJLinkAnswer answer;
    const QString key = WorkingText.mid(2);
    for (const TPJLinkAnswerRow& row : kPJLinkStateRows) {
        if (!key.startsWith(QLatin1String(row.Key))) continue;
        answer.Text = QString::fromLatin1(row.Text);
        // The rows for input types 1 to 5 end in an open bracket, which is completed here with the
        // input number at index 8. "%1INPT=32" becomes "Input: DIGITAL[2]"; without that character
        // the brackets stay empty. The test on Key[5] keeps the OK and ERR rows out.
        if (QByteArray(row.Key).startsWith("INPT=") && row.Key[5] >= '1' && row.Key[5] <= '5')
            answer.Text += (WorkingText.size() > 8 ? QString(WorkingText.at(8)) : QString()) + QLatin1Char(']');
        answer.StatusLine = row.Line;
        answer.Marks = row.Marks;
        answer.Known = true;
        return answer;
    }
    // Fills the shared answer and returns a copy of it, so that each case below is a single
    // return. Marks are not touched, since none of these answers changes a power or mute mark.
    const auto known = [&](const QString& Text, int Line) {
        answer.Text = Text;
        answer.StatusLine = Line;
        answer.Known = true;
        return answer;
    };
    if (key.startsWith(QLatin1String("ERST=ERR3")))
        return known(QStringLiteral("Error status query: Unavailable time (lamp ignition underway, etc.)"), 9);
    if (key.startsWith(QLatin1String("ERST=ERR4")))
        return known(QStringLiteral("Error status query: Projector failure with no error status returned"), 9);
    // Six digits are needed, which makes 13 characters with the "%1ERST=" in front. Anything
    // shorter that is not ERR3 or ERR4 ends as an unknown command, because ERST has no row in the
    // table below.
    if (key.startsWith(QLatin1String("ERST=")) && WorkingText.size() >= 13) {
        // Takes positions counted from 1, so t(8) reads index 7, the first digit after the "=".
        // With "%1ERST=010000" the fan gives [OK] and the lamp [Warning].
        const auto t = [&](int i) { return PJLinkErrorStatusDigitText(WorkingText.at(i - 1)); };
        return known(QStringLiteral("Error status query: Fan") + t(8) + QStringLiteral(" Lamp") + t(9) +
                         QStringLiteral(" Temp") + t(10) + QStringLiteral(" Cover") + t(11) +
                         QStringLiteral(" Filter") + t(12) + QStringLiteral(" Other") + t(13),
                     9);
    }
    for (const TPJLinkInfoRow& row : kPJLinkInfoRows) {
        const QString command = QString::fromLatin1(row.Command);
        const QString title = QString::fromLatin1(row.Title);
        // The two error forms have to be tested before the plain "=" below, which matches them too
        // and would show "ERR3" as if it were the projector's data.
        if (key.startsWith(command + QStringLiteral("=ERR3")))
            return known(title + QStringLiteral(": ") + QString::fromLatin1(row.Err3), row.Line);
        if (key.startsWith(command + QStringLiteral("=ERR4")))
            return known(title + QStringLiteral(": Projector failure with no error status returned"), row.Line);
        if (key.startsWith(command + QLatin1Char('=')))
            return known(title + QStringLiteral(": ") + WorkingText.mid(7, 200), row.Line);
    }
    answer.Text = QStringLiteral("Unknown command (") + WorkingText + QLatin1Char(')');
    return answer;
}

namespace {

// Text without its first "[...]" client list, which goes into Clients (the
// default -1 alone without one).
QString CutClientList(const QString& Text, QList<int>& Clients) {
    QString rest = Text;
    // Callers get a list with at least one entry in every case: -1 alone stands for text without a
    // usable client list.
    Clients = {-1};
    const qsizetype open = rest.indexOf(QLatin1Char('['));
    const qsizetype close = rest.indexOf(QLatin1Char(']'));
    // Only the first "[" and the first "]" count, and only in this order. Text such as "a]b[1]" is
    // left whole, with the default client.
    if (open >= 0 && close > open) {
        QString list = rest.mid(open, close - open + 1);
        rest.remove(open, close - open + 1);
        Clients.clear();
        // Every run of digits inside the brackets is one number.
        QString digits;
        // The closing bracket is part of the list and is no digit, so it also ends the last
        // number; no extra step is needed after the loop. "[1,12]" gives 1 and 12.
        for (QChar c : list) {
            // QChar::isDigit also accepts digits of other scripts; the second test restricts the
            // numbers to 0 to 9.
            if (c.isDigit() && c.unicode() < 128) {
                digits += c;
            } else if (!digits.isEmpty()) {
                Clients.append(digits.toInt());
                digits.clear();
            }
        }
        if (Clients.isEmpty()) Clients = {-1};
    }
    return rest;
}

// Word is the command as users write it and Line the protocol text it stands for. With TakesInput
// the word ends in "=" and the character after it is appended to Line.
struct TPJLinkCommandRow {
    const char* Word;
    const char* Line;
    bool TakesInput;
};
// The first row whose word starts the text wins, so a longer word must stand before its own
// beginning: ".PJLINK_MUTE_AV" before ".PJLINK_MUTE_A", and likewise for the two UNMUTE words. In
// the other order the combined mute would be sent as an audio mute.
constexpr TPJLinkCommandRow kPJLinkCommandRows[] = {
    {".PJLINK_POWER_ON", "%1POWR 1", false},      {".PJLINK_POWER_OFF", "%1POWR 0", false},
    {".PJLINK_INPUT_RGB=", "%1INPT 1", true},     {".PJLINK_INPUT_VIDEO=", "%1INPT 2", true},
    {".PJLINK_INPUT_DIGITAL=", "%1INPT 3", true}, {".PJLINK_INPUT_STORAGE=", "%1INPT 4", true},
    {".PJLINK_INPUT_NETWORK=", "%1INPT 5", true}, {".PJLINK_MUTE_AV", "%1AVMT 31", false},
    {".PJLINK_MUTE_V", "%1AVMT 11", false},       {".PJLINK_MUTE_A", "%1AVMT 21", false},
    {".PJLINK_UNMUTE_AV", "%1AVMT 30", false},    {".PJLINK_UNMUTE_V", "%1AVMT 10", false},
    {".PJLINK_UNMUTE_A", "%1AVMT 20", false},
};

}  // namespace

// Checks only the input commands and answers an empty string when there is nothing to report.
// Other texts, raw protocol lines among them, pass without a message. The client list is cut off
// first, as PJLinkCommandLineOf does, so both judge the same text.
QString PJLinkCommandError(const QString& Text) {
    QList<int> clients;
    const QString rest = CutClientList(Text, clients);
    for (const TPJLinkCommandRow& row : kPJLinkCommandRows) {
        if (!row.TakesInput) continue;
        const QString word = QString::fromLatin1(row.Word);
        // The word with or without its "=".
        if (!StringStartsWith(word.chopped(1), rest, true)) continue;
        // A missing input number or a missing "=" gives the null character, which lies below '1'
        // and so leads to the error text. In ".PJLINK_INPUT_RGB=3" the word has 18 characters and
        // the digit is read at index 18.
        const QChar input = rest.size() > word.size() && rest.startsWith(word) ? rest.at(word.size()) : QChar();
        if (input >= QLatin1Char('1') && input <= QLatin1Char('9')) return {};
        return QStringLiteral("no input number 1..9 after \"") + word + QLatin1Char('"');
    }
    return {};
}

// Text that matches no command word is passed on as it is, so raw protocol lines can be used as
// well. Example: ".PJLINK_INPUT_DIGITAL=2[1,3]" gives "%1INPT 32" with a carriage return and the
// clients 1 and 3. Empty text stays empty, without a carriage return.
QString PJLinkCommandLineOf(const QString& Text, QList<int>& Clients) {
    const QString rest = CutClientList(Text, Clients);
    QString line = rest;
    for (const TPJLinkCommandRow& row : kPJLinkCommandRows) {
        const QString word = QString::fromLatin1(row.Word);
        if (!StringStartsWith(word, rest, true)) continue;
        if (row.TakesInput) {
            // Without a character after the "=" there is nothing to append, and reading at that
            // index would be out of range.
            if (rest.size() <= word.size()) continue;
            line = QString::fromLatin1(row.Line) + rest.at(word.size());
        } else {
            line = QString::fromLatin1(row.Line);
        }
        break;
    }
    if (!line.isEmpty() && !line.endsWith(QLatin1Char('\r'))) line += QLatin1Char('\r');
    return line;
}

// Group captions stand at the left, and the settings that belong to them are indented by one
// blank. The "%1" in the commands is protocol text and no placeholder, so these strings are joined
// with + and must not go through arg().
QStringList PJLinkCommandListEntries() {
    QStringList entries{QStringLiteral("PJLink commands:"), QString()};
    const auto group = [&](const QString& Caption, const QString& Command) {
        entries << Caption + QStringLiteral(": ") + Command;
    };
    const auto item = [&](const QString& Caption, const QString& Command) {
        entries << QStringLiteral(" ") + Caption + QStringLiteral(": ") + Command;
    };
    group(QStringLiteral("Power status query"), QStringLiteral("%1POWR ?"));
    item(QStringLiteral("OFF"), QStringLiteral("%1POWR 0"));
    item(QStringLiteral("ON"), QStringLiteral("%1POWR 1"));
    group(QStringLiteral("Mute status query"), QStringLiteral("%1AVMT ?"));
    item(QStringLiteral("Video OFF"), QStringLiteral("%1AVMT 10"));
    item(QStringLiteral("Video ON"), QStringLiteral("%1AVMT 11"));
    item(QStringLiteral("Audio OFF"), QStringLiteral("%1AVMT 20"));
    item(QStringLiteral("Audio ON"), QStringLiteral("%1AVMT 21"));
    item(QStringLiteral("Audio+Video OFF"), QStringLiteral("%1AVMT 30"));
    item(QStringLiteral("Audio+Video ON"), QStringLiteral("%1AVMT 31"));
    group(QStringLiteral("Input switch query"), QStringLiteral("%1INPT ?"));
    const char* const groups[] = {"RGB", "VIDEO", "DIGITAL", "STORAGE", "NETWORK"};
    // The first digit is the input type from 1 to 5 and the second the number of the input, so
    // DIGITAL[4] becomes "%1INPT 34". The order of the names has to agree with the INPT rows of
    // the answer table.
    for (int g = 0; g < 5; ++g)
        for (int i = 1; i <= 9; ++i)
            item(QString::fromLatin1(groups[g]) + QStringLiteral("[%1]").arg(i),
                 QStringLiteral("%1INPT ") + QString::number(g + 1) + QString::number(i));
    group(QStringLiteral("Error status query"), QStringLiteral("%1ERST ?"));
    group(QStringLiteral("Lamp status query"), QStringLiteral("%1LAMP ?"));
    group(QStringLiteral("Input toggling list query"), QStringLiteral("%1INST ?"));
    group(QStringLiteral("Projector name query"), QStringLiteral("%1NAME ?"));
    group(QStringLiteral("Manufacture name query"), QStringLiteral("%1INF1 ?"));
    group(QStringLiteral("Product name query"), QStringLiteral("%1INF2 ?"));
    group(QStringLiteral("Other information query"), QStringLiteral("%1INFO ?"));
    group(QStringLiteral("Class information query"), QStringLiteral("%1CLSS ?"));
    return entries;
}

QByteArray PJLinkAuthenticationDigest(const QByteArray& Greeting, const QByteArray& Password) {
    // The random number follows the greeting word, its digit and a blank:
    // "PJLINK 1 " and "NTCONTROL 1 " alike.
    const qsizetype digit = Greeting.indexOf(' ');
    if (digit < 0) return {};
    // Counted from the first blank, the digit and a second blank follow, so the number starts
    // three characters on: index 9 after "PJLINK 1 " and 12 after "NTCONTROL 1 ". Exactly eight
    // characters are required; otherwise the digest is empty.
    const QByteArray random = Greeting.mid(digit + 3, 8);
    if (random.size() != 8) return {};
    // The order matters: the random number comes first and the password is appended to it. The
    // projector computes the same hash and compares.
    return MD5HexString(random + Password);
}

// ---------------------------------------------------------------------------
// TPJLinkClient
// ---------------------------------------------------------------------------

bool& TPJLinkClient::ApplicationClosing() {
    // One flag for all clients, handed out by reference so that the application can set it. While
    // it is set, AddMessage drops its messages.
    static bool closing = false;
    return closing;
}

TPJLinkClient::TPJLinkClient() : FSocket(std::make_unique<TSimpleTCPClient>()) {
    SetName(QStringLiteral("Frame_ZEL_PJLinkClient"));
    // The first reconnect attempt is due as soon as the clock passes this moment. The value is
    // compared with the time given to IdleAction, so both have to come from the same tick count.
    mNextReconnectionTime = GlobalGetTickCount();
    // The order in which IdleAction asks. The states that change most in use, power, mute and
    // input, come first so that they show soon after the greeting.
    FPJLink_QueryCommands = {QStringLiteral("%1POWR ?"), QStringLiteral("%1AVMT ?"), QStringLiteral("%1INPT ?"),
                             QStringLiteral("%1ERST ?"), QStringLiteral("%1LAMP ?"), QStringLiteral("%1INST ?"),
                             QStringLiteral("%1NAME ?"), QStringLiteral("%1INF1 ?"), QStringLiteral("%1INF2 ?"),
                             QStringLiteral("%1INFO ?"), QStringLiteral("%1CLSS ?")};
    FSocket->SetAllowChangeHostAndPortOnConnection(true);
    FSocket->SetPort(cPJLinkDefaultPort);
    FSocket->OnConnected = [this](TCustomSimpleSocket*) { SocketConnected(); };
    FSocket->OnDisconnected = [this](TCustomSimpleSocket*) { SocketDisconnected(); };
    FSocket->OnError = [this](TCustomSimpleSocket* Sender, TSocketHandle Socket, int Code, const QString& Msg) {
        SocketError(Sender, Socket, Code, Msg);
    };
    FSocket->OnRead = [this](TCustomSimpleSocket*, QIODevice& Stream) {
        int64_t wait = 0;
        // Both counts have to be taken before SocketRead, which empties the stream.
        FBytesRead += Stream.bytesAvailable();
        // When the byte budget is used up, reading pauses for the time given back in wait. The
        // data that has already arrived is still processed below. The message appears once per
        // connection, because SocketConnected resets the flag.
        if (FReading.Spend(Stream.bytesAvailable(), GlobalGetTickCount(), wait)) {
            FSocket->PauseReading(int(wait));
            if (!FReadingSlowedTold) {
                FReadingSlowedTold = true;
                AddMessage(QStringLiteral("Projector sends more than %1 KB a second: reading slowed down")
                               .arg(cPJLinkReadBytesPerSecond / 1024));
            }
        }
        SocketRead(Stream);
    };
}

TPJLinkClient::~TPJLinkClient() {
    // The handlers capture this. They are removed before the socket is closed, so that the
    // disconnect cannot log into an object that is being destroyed. Automatic reconnecting is
    // switched off before the close for the same reason.
    FSocket->OnConnected = nullptr;
    FSocket->OnDisconnected = nullptr;
    FSocket->OnError = nullptr;
    FSocket->OnRead = nullptr;
    FSocket->SetAutoTryReconnect(false);
    FSocket->SetConnected(false);
}

// The name also decides the settings section, so it has to be set before LoadSettings or
// SaveSettings is called to read or write another section.
void TPJLinkClient::SetName(const QString& Value) {
    FName = Value;
    FSettingsSection = Value + QStringLiteral("_Settings");
}

QString TPJLinkClient::TimeText() { return IniFormatSettings.TimeToStr(QTime::currentTime()); }

// Only notes that something changed. FlushChanged reports it at the end of the idle pass, so many
// log lines in one pass cause a single call of OnChanged.
void TPJLinkClient::Changed() { FChangedPending = true; }

void TPJLinkClient::FlushChanged() {
    if (!FChangedPending) return;
    // Cleared before the call: a change made inside OnChanged sets the flag again and is reported
    // by the next flush.
    FChangedPending = false;
    if (OnChanged) OnChanged();
}

// ---- Settings ----------------------------------------------------------------

void TPJLinkClient::LoadSettings() {
    const QString& s = FSettingsSection;
    const int port = GlobalIni_ReadInteger(s, QStringLiteral("Port"), cPJLinkDefaultPort);
    // The range is checked before the cast, which would otherwise wrap: 65537 would turn into port
    // 1.
    FSocket->SetPort(port > 0 && port <= 65535 ? quint16(port) : cPJLinkDefaultPort);
    FSocket->SetHost(GlobalIni_ReadString(s, QStringLiteral("Host"), FSocket->Host()));
    FSocket->SetUDPSocket(false);
    FSocket->SetTCPNoDelay(true);
    FPJlink = true;
    const QString stored = GlobalIni_ReadString(s, QStringLiteral("PJlink_Password"), QString());
    QByteArray password;
    // An unmarked value is a plain password of older settings; one that does
    // not open (another user's key, a damaged text) is taken likewise. Both
    // are sealed at the next save.
    if (!PlatformOpenSecret(stored, password)) password = StringToAnsi(stored);
    SetPJLinkPassword(password);
    FPJLinkName = GlobalIni_ReadString(s, QStringLiteral("PJlink_Name"), QString());
    // Comes after host, port and password, because enabling may start connecting at once and needs
    // all three.
    SetEnabled(GlobalIni_ReadBool(s, QStringLiteral("Enabled"), false));
    SetLineEndingIndex(GlobalIni_ReadInteger(s, QStringLiteral("Index_AddChar"), 1));
    // Assigned directly and not through SetAssignedInputsPreset, which would save the previous
    // preset to its file. The null also makes SetInputPresetName look the name up again even if it
    // has not changed.
    FAssigned_InputsPreset = nullptr;
    FInputPresetName.clear();
    SetInputPresetName(GlobalIni_ReadString(s, QStringLiteral("InputPreset"), kPJLinkUnnamedPreset));
    FLastProcessedInputString.clear();
    FCurrentInputString.clear();
    FSocketReadNr = 0;
    Changed();
}

void TPJLinkClient::SaveSettings() {
    const QString& s = FSettingsSection;
    GlobalIni_WriteInteger(s, QStringLiteral("Port"), FSocket->Port());
    GlobalIni_WriteString(s, QStringLiteral("Host"), FSocket->Host());
    QString sealed;
    QString error;
    if (PlatformSealSecret(FPJLinkPassword, sealed, &error)) {
        GlobalIni_WriteString(s, QStringLiteral("PJlink_Password"), sealed);
    } else {
        // Never written in clear: the stored value stays as it was.
        HintOutput(QStringLiteral("The password cannot be protected and is not saved: ") + error);
    }
    GlobalIni_WriteString(s, QStringLiteral("PJlink_Name"), FPJLinkName);
    GlobalIni_WriteBool(s, QStringLiteral("Enabled"), Enabled());
    GlobalIni_WriteInteger(s, QStringLiteral("Index_AddChar"), FLineEndingIndex);
    GlobalIni_WriteString(s, QStringLiteral("InputPreset"), InputPresetName());
}

// ---- Connection ----------------------------------------------------------------

bool TPJLinkClient::Enabled() const { return FSocket->AutoTryReconnect(); }

void TPJLinkClient::SetEnabled(bool Value) {
    if (Value == FSocket->AutoTryReconnect()) return;
    FSocket->SetAutoTryReconnect(Value);
    // Counts as an attempt: the idle pass tries again after the interval.
    mNextReconnectionTime = GlobalGetTickCount() + cPJLinkReconnectIntervalMS;
    // A failed attempt is only logged. The client stays enabled, and IdleAction tries again later.
    try {
        FSocket->SetConnected(Value);
    } catch (const ESimpleTCPClientException& e) {
        AddMessage(e.Message());
    }
    Changed();
}

bool TPJLinkClient::Active() const { return FSocket->Connected(); }
QString TPJLinkClient::Host() const { return FSocket->Host(); }
quint16 TPJLinkClient::Port() const { return FSocket->Port(); }

void TPJLinkClient::SetHost(const QString& Value) {
    // The connection to the old address is closed first. The reconnect setting is not changed
    // here, so an enabled client is connected to the new address by a later idle pass.
    FSocket->SetConnected(false);
    FSocket->SetHost(Value.trimmed());
    Changed();
}

void TPJLinkClient::SetPort(quint16 Value) {
    FSocket->SetConnected(false);
    FSocket->SetPort(Value);
    Changed();
}

// Accepts 1 to 65535 with blanks around it; "0", "70000" and "abc" are refused with a message and
// change nothing. The present port counts as success and leaves the connection open.
bool TPJLinkClient::SetPortText(const QString& Text) {
    bool ok = false;
    const int port = Text.trimmed().toInt(&ok);
    if (!ok || port < 1 || port > 65535) {
        AddMessage(QStringLiteral("Port refused: \"") + Text + QStringLiteral("\" is no port number (1 to 65535)"));
        return false;
    }
    if (port != FSocket->Port()) SetPort(quint16(port));
    return true;
}

void TPJLinkClient::SetPJLinkPassword(const QByteArray& Value) {
    FPJLinkPassword = Value;
    Changed();
}

void TPJLinkClient::SetPasswordText(const QString& Text) {
    const QByteArray password = StringToAnsi(Text);
    if (password == FPJLinkPassword) return;
    // The password is used only when a greeting arrives, so the connection is closed to have the
    // next one authenticated with the new password. An unchanged text returns above and keeps the
    // connection.
    FSocket->SetConnected(false);
    SetPJLinkPassword(password);
}

// Valid values are 0 to 3, the range used to index SendDataLineEndings; anything else becomes 0.
// With 0, SendLine sends the data just as it was given.
void TPJLinkClient::SetLineEndingIndex(int Value) { FLineEndingIndex = Value >= 0 && Value < 4 ? Value : 0; }

// ---- Inputs preset -----------------------------------------------------------------

QString TPJLinkClient::InputPresetName() const {
    return FAssigned_InputsPreset ? FAssigned_InputsPreset->PresetName() : kPJLinkUnnamedPreset;
}

void TPJLinkClient::SetInputPresetName(const QString& Value) {
    if (FAssigned_InputsPreset && InputPresetName().compare(Value, Qt::CaseInsensitive) == 0) return;
    // Without the manager no preset can be looked up, so only the name is kept and
    // FAssigned_InputsPreset stays as it is.
    if (!ZEL_RemoteCommands_Manager) {
        FInputPresetName = Value;
        return;
    }
    SetAssignedInputsPreset(ZEL_RemoteCommands_Manager->InputPresets().FindOrAddInputPreset(Value, true, nullptr));
    FInputPresetName = InputPresetName();
}

void TPJLinkClient::SetAssignedInputsPreset(TQMX_RemoteCommand_InputsPreset* Value) {
    if (Value == FAssigned_InputsPreset) return;
    // The preset that is replaced is saved before the pointer changes. This class does not delete
    // presets, and an assigned one has to stay alive because SocketRead and this line still use
    // it.
    if (FAssigned_InputsPreset) FAssigned_InputsPreset->SaveToFile();
    FAssigned_InputsPreset = Value;
    Changed();
}

// ---- Log ----------------------------------------------------------------------------

void TPJLinkClient::HintOutput(const QString& Text) {
    GlobalApplicationHintText(Text, true, QStringLiteral("ZEL PJLink Client[") + FAddressStr + QLatin1Char(']'));
}

void TPJLinkClient::AddLogLine(const QString& Text, bool FromProjector) {
    if (!FromProjector) {
        // FReadLog decides whether a received text also goes to the hint output, and an empty
        // result means no hint. The log list below takes the text in either case.
        HintOutput(Text);
    } else if (const QString Line = FReadLog.Line(FAddressStr, Text); !Line.isEmpty()) {
        HintOutput(Line);
    }
    // Newest first, so the oldest lines are dropped from the end.
    FLogLines.prepend(Text);
    while (FLogLines.size() > cPJLinkMaxLogLines) FLogLines.removeLast();
    Changed();
}

void TPJLinkClient::AddMessage(const QString& Message) {
    if (ApplicationClosing()) return;
    AddLogLine(TimeText() + QStringLiteral(" Message: ") + Message);
}

// ---- Socket events -------------------------------------------------------------------

void TPJLinkClient::SocketConnected() {
    AddMessage(QStringLiteral("Connected (") + FSocket->Host() + QLatin1Char(':') + QString::number(FSocket->Port()) +
               QLatin1Char(')'));
    // State of the previous connection must not reach into this one: an unfinished line would
    // count against the length bound, and reports given once per connection would stay silent.
    // FPJLink_Connected becomes true only with the greeting.
    FLastProcessedInputString.clear();
    FCurrentInputString.clear();
    FBytesWithoutLineEnd = 0;
    FReadingSlowedTold = false;
    FOverflowReported = false;
    FPJLink_Connected = false;
}

void TPJLinkClient::SocketDisconnected() {
    AddMessage(QStringLiteral("Disconnected (") + FSocket->Host() + QLatin1Char(':') +
               QString::number(FSocket->Port()) + QLatin1Char(')'));
    FPJLink_Connected = false;
    // No answer can come any more, and lines left here would be reported as timed out. Commands
    // still in the queue are kept and go out after the next greeting.
    FAwaited.clear();
}

void TPJLinkClient::SocketError(TCustomSimpleSocket*, intptr_t Socket, int ErrorCode, const QString& ErrorMsg) {
    AddMessage(QStringLiteral("Error (Socket ") + QString::number(Socket) + QStringLiteral("): ") + ErrorMsg +
               QStringLiteral(" (Code: ") + QString::number(ErrorCode) + QLatin1Char(')'));
}

void TPJLinkClient::SocketRead(QIODevice& Stream) {
    QByteArray raw = Stream.readAll();
    // A line longer than the bound is no answer of a projector: it is dropped
    // up to its line end, reported once, and what follows it is read.
    qsizetype firstEnd = 0;
    while (firstEnd < raw.size() && raw.at(firstEnd) != '\r' && raw.at(firstEnd) != '\n') ++firstEnd;
    // Counts the unfinished line of earlier reads together with this one up to its first line end.
    // With 60000 bytes carried over and the line end at index 6000, 66000 bytes are over the 64 KB
    // named in the message, although this read alone is small.
    if (FBytesWithoutLineEnd + firstEnd > cPJLinkMaxTextWithoutLineEnd) {
        if (!FOverflowReported) {
            FOverflowReported = true;
            AddMessage(QStringLiteral("Received text over 64 KB without a line end dropped"));
        }
        FCurrentInputString.clear();
        // No line end in this read: all of it belongs to the long line. The count keeps growing,
        // so the reads that follow are dropped too until a line end arrives.
        if (firstEnd == raw.size()) {
            FBytesWithoutLineEnd += raw.size();
            ++FSocketReadNr;
            return;
        }
        while (firstEnd < raw.size() && (raw.at(firstEnd) == '\r' || raw.at(firstEnd) == '\n')) ++firstEnd;
        raw.remove(0, firstEnd);
        FBytesWithoutLineEnd = 0;
        FOverflowReported = false;
        if (raw.isEmpty()) {
            ++FSocketReadNr;
            return;
        }
    }
    const qsizetype lastEnd = std::max(raw.lastIndexOf('\r'), raw.lastIndexOf('\n'));
    // Carries over the bytes behind the last line end. For "abc", a carriage return and "de",
    // lastEnd is 3 and the size 6, which leaves 2. Without a line end the whole read is added to
    // the earlier count.
    FBytesWithoutLineEnd = lastEnd < 0 ? FBytesWithoutLineEnd + raw.size() : raw.size() - lastEnd - 1;
    QString working = RemoveLineBreaks(AnsiToString(raw), true);
    QString processing;
    const bool handled = FPJlink && ProcessProjectorResponse(raw, working, processing);
    // The preset is asked even if the protocol part has already handled the text, since both may
    // react to the same answer. One of the two is enough for "(OK)" in the log.
    const bool matched = FAssigned_InputsPreset && FAssigned_InputsPreset->ProcessInputData(
                                                       FLastProcessedInputString, FCurrentInputString, working, false);
    const QString shown =
        working.size() <= cPJLinkMaxQuotedAnswer
            ? working
            : working.left(cPJLinkMaxQuotedAnswer) + QStringLiteral("... (%1 characters)").arg(working.size());
    QString entry =
        ((matched || handled) ? QStringLiteral("(OK) [") : QStringLiteral("(unknown) [")) + shown + QLatin1Char(']');
    if (!processing.isEmpty()) entry += QLatin1Char(' ') + processing.left(cPJLinkMaxQuotedAnswer);
    FCurrentInputString.clear();
    ++FSocketReadNr;
    AddLogLine(TimeText() + QStringLiteral(" In#") + QString::number(FSocketReadNr) + QStringLiteral(": ") + entry,
               true);
}

// Tries greeting, refusal and answer in this order, and returns whether the text was understood.
// ProcessingText receives the explanation for the log. Raw is needed beside Working because the
// digest is computed from the received bytes.
bool TPJLinkClient::ProcessProjectorResponse(const QByteArray& Raw, const QString& Working, QString& ProcessingText) {
    ProcessingText.clear();
    if (!FSocket->Connected()) return false;
    for (const TPJLinkGreeting& g : kPJLinkGreetings) {
        if (!Working.startsWith(QLatin1String(g.Text))) continue;
        FPJLink_Connected = true;
        // A greeting starts the dialogue anew: old awaited lines are void, and the whole query
        // list is asked again at the fast rate from its first entry. The time 0 makes the first
        // query due in the next idle pass that has nothing awaited.
        FAwaited.clear();
        FPJLink_QueryCommands_Index = 0;
        FPJLink_QueryAll = true;
        FPJLink_TimeForNextRefreshQuery = 0;
        // Replaces the "%1" at the start of lines sent later. Both prefixes are two characters
        // long, so the fixed positions used for reading answers hold for either.
        FPJLinkCommandPrefix = g.NTControl ? QStringLiteral("00") : QString();
        if (!g.Authentication) {
            ProcessingText = QStringLiteral("Connecting to projector without authentication");
            return true;
        }
        ProcessingText = QStringLiteral("Connecting to projector, sending authentication (%1INFO ?)");
        const QByteArray digest = PJLinkAuthenticationDigest(Raw, FPJLinkPassword);
        // The line goes out with the chosen ending and waits for the answer
        // to "%1INFO ?"; the sent list and the log show only that command.
        SendLine(QString::fromLatin1(digest) + QStringLiteral("%1INFO ?"), QStringLiteral("%1INFO ?"));
        return true;
    }
    if (Working.startsWith(QLatin1String("PJLINK ERRA")) || Working.startsWith(QLatin1String("NTCONTROL ERRA")) ||
        Working.startsWith(QLatin1String("ERRA"))) {
        ProcessingText =
            QStringLiteral("Connection denied, authentication failed, invalid password (") + Working + QLatin1Char(')');
        FPJLink_Connected = false;
        FAwaited.clear();
        FSocket->SetConnected(false);
        return true;
    }
    // Accepts "%1" as well as the prefix chosen by the greeting. The test for an empty prefix is
    // needed because every text starts with the empty string.
    const bool answer = Working.startsWith(QLatin1String("%1")) ||
                        (!FPJLinkCommandPrefix.isEmpty() && Working.startsWith(FPJLinkCommandPrefix));
    if (!answer) {
        // A projector that answers a query it does not know with a bare
        // "ERR1" (or the like): the reply stands for the oldest awaited line,
        // so that nothing waits for the time-out.
        const QString Awaited = TakeAwaited(QString());
        if (!Awaited.isEmpty())
            ProcessingText = QStringLiteral("Not a PJLink answer, taken as the answer to: ") + Awaited;
        return false;
    }
    // The command word links the answer to its request: "%1POWR=1" gives "POWR", which also stands
    // at index 2 of the sent "%1POWR ?" and "%1POWR 0".
    TakeAwaited(Working.mid(2, 4));
    const TPJLinkAnswer a = PJLinkInterpretAnswer(Working);
    ProcessingText = a.Text;
    // An error answer must not replace the known name. From "%1NAME=Hall" the text from index 7
    // on, "Hall", is kept, with 200 characters at most.
    if (Working.mid(2).startsWith(QLatin1String("NAME=")) && !Working.mid(2).startsWith(QLatin1String("NAME=ERR")))
        FPJLinkName = Working.mid(7, 200);
    if (a.Known) {
        if (a.StatusLine >= 0) SetStatusLine(a.StatusLine, a.Text);
        ApplyMarks(a.Marks);
    }
    if (const QString Line =
            FReadLog.Line(FAddressStr, QStringLiteral("PJLink: ") + a.Text.left(cPJLinkMaxQuotedAnswer));
        !Line.isEmpty())
        HintOutput(Line);
    return true;
}

void TPJLinkClient::SetStatusLine(int Line, const QString& Text) {
    while (FStatusLines.size() <= Line) FStatusLines.append(QString());
    FStatusLines[Line] = Text;
}

void TPJLinkClient::ApplyMarks(TPJLinkMarks Marks) {
    switch (Marks) {
        case TPJLinkMarks::None:
            return;
        case TPJLinkMarks::PowerOn:
        case TPJLinkMarks::PowerOff:
            // Power on and off exclude each other, so one is derived from the other. Through the
            // answer table warm-up counts as on and cooling as off.
            FPowerOnBold = Marks == TPJLinkMarks::PowerOn;
            FPowerOffBold = !FPowerOnBold;
            break;
        case TPJLinkMarks::MuteVideo:
        case TPJLinkMarks::MuteAudio:
        case TPJLinkMarks::MuteAll:
        case TPJLinkMarks::MuteNone:
            // All three marks are set anew each time, so an older state cannot remain: MuteAll
            // sets all of them, MuteVideo only the first, and MuteNone clears them.
            FMuteVideoBold = Marks == TPJLinkMarks::MuteVideo || Marks == TPJLinkMarks::MuteAll;
            FMuteAudioBold = Marks == TPJLinkMarks::MuteAudio || Marks == TPJLinkMarks::MuteAll;
            FMuteAllBold = Marks == TPJLinkMarks::MuteAll;
            break;
    }
    Changed();
}

// ---- Sending ---------------------------------------------------------------------------

bool TPJLinkClient::CommandAwaited() const {
    // Status queries sent by IdleAction carry Poll and do not count, so a command never has to
    // wait for the answer to a query.
    return std::any_of(FAwaited.begin(), FAwaited.end(), [](const TAwaited& A) { return !A.Poll; });
}

QString TPJLinkClient::TakeAwaited(const QString& Command) {
    if (FAwaited.isEmpty()) return {};
    // Index 0 is the oldest line, as SendLine appends at the end. It is also the choice when
    // Command is empty or matches nothing, so each answer removes one line and the list cannot
    // fill up with answered ones. Returns the removed line, or an empty string if nothing was
    // awaited.
    qsizetype at = 0;
    for (qsizetype i = 0; i < FAwaited.size(); ++i)
        if (!Command.isEmpty() && FAwaited.at(i).Line.mid(2, 4) == Command) {
            at = i;
            break;
        }
    return FAwaited.takeAt(at).Line;
}

// Entry for commands. Without a connection the data is dropped without a message. While another
// command waits for its answer, or others are queued, the line joins the queue, and IdleAction
// sends it later in the order given.
void TPJLinkClient::SendData(const QString& Data) {
    if (!FSocket->Connected() || Data.isEmpty()) return;
    // Lines queued before keep their turn.
    if (CommandAwaited() || !FPJLink_CommandsToSendNext.isEmpty()) {
        if (FPJLink_CommandsToSendNext.size() >= cPJLinkMaxQueuedLines) {
            // arg() is applied before the command is appended, because the command usually
            // contains "%1" itself.
            AddMessage(QStringLiteral("Command queue full (%1 lines), dropped: ").arg(cPJLinkMaxQueuedLines) +
                       RemoveLineBreaks(Data, true));
            return;
        }
        FPJLink_CommandsToSendNext.append(Data);
        return;
    }
    SendLine(Data, Data);
}

void TPJLinkClient::SendLine(const QString& Data, const QString& Shown, bool Poll) {
    if (!FSocket->Connected() || Data.isEmpty()) return;
    QString line = Data;
    if (FLineEndingIndex >= 1) {
        // Line breaks already in the data are removed first, since PJLinkCommandLineOf ends its
        // lines with a carriage return and the ending would otherwise be sent twice. After an
        // NTCONTROL greeting "%1POWR 1" goes out as "00POWR 1". A line that begins with a digest
        // does not start with "%1" and keeps its text.
        line = RemoveLineBreaks(Data, true) + QString::fromLatin1(SendDataLineEndings[FLineEndingIndex].Text);
        if (!FPJLinkCommandPrefix.isEmpty() && line.startsWith(QLatin1String("%1")))
            line.replace(0, 2, FPJLinkCommandPrefix);
    }
    const QByteArray bytes = StringToAnsi(line);
    FSocket->Send(bytes.constData(), int(bytes.size()));
    FSentLines.prepend(TimeText() + QStringLiteral("  ") + Shown);
    while (FSentLines.size() > cPJLinkMaxLogLines + 1) FSentLines.removeLast();
    AddLogLine(TimeText() + QStringLiteral(" Out: ") + Shown);
    // Shown is stored and not Data. For the authentication line this keeps the digest out of the
    // time-out message and puts "INFO" at index 2, where TakeAwaited looks for the command word.
    FAwaited.append({RemoveLineBreaks(Shown, true), GlobalGetTickCount(), Poll});
}

void TPJLinkClient::RefreshStatus() {
    // Sends nothing itself. IdleAction starts the fast round over all queries once no line is
    // awaited and no command is queued.
    FPJLink_QueryAll = true;
    FPJLink_QueryCommands_Index = 0;
    FPJLink_TimeForNextRefreshQuery = 0;
}

void TPJLinkClient::IdleAction(int64_t IdleTime) {
    // The frame hears of this pass's changes once, at its end.
    const auto Flush = qScopeGuard([this] { FlushChanged(); });
    // Reconnection; the next attempt is due before this one may fail.
    if (FSocket->AutoTryReconnect() != FSocket->Connected() && IdleTime > mNextReconnectionTime) {
        mNextReconnectionTime = IdleTime + cPJLinkReconnectIntervalMS;
        try {
            FSocket->SetConnected(FSocket->AutoTryReconnect());
        } catch (const ESimpleTCPClientException& e) {
            // Goes to the hint output only, so repeated failures do not push other entries out of
            // the log list.
            HintOutput(QStringLiteral(".IdleAction exception: ") + e.Message());
        }
    }
    const int64_t now = GlobalGetTickCount();
    // The index moves on only if the entry stays. After takeAt the next entry has taken its place
    // and is checked with the same index.
    for (qsizetype i = 0; i < FAwaited.size();) {
        if (now - FAwaited.at(i).Since < FAnswerTimeOutMS) {
            ++i;
            continue;
        }
        // The number is filled in before the line is appended, as the line contains "%1" too. Once
        // the entry is gone, polling and queued commands can go on.
        AddMessage(QStringLiteral("No answer within %1 ms to: ").arg(FAnswerTimeOutMS) + FAwaited.takeAt(i).Line);
    }
    if (!FPJLink_Connected || !FSocket->Connected()) return;
    // Queued commands go out behind a command's answer, not behind a query's.
    if (!FPJLink_CommandsToSendNext.isEmpty()) {
        // At most one queued command goes out per pass, and the next waits until this one is
        // answered or timed out. The return below also holds back the status queries until the
        // queue is empty.
        if (!CommandAwaited()) {
            const QString Line = FPJLink_CommandsToSendNext.takeFirst();
            SendLine(Line, Line);
        }
        return;
    }
    // One query at a time: the next is sent only when nothing is awaited and its time has come.
    if (!FAwaited.isEmpty() || now <= FPJLink_TimeForNextRefreshQuery) return;
    // The end of a round also ends the fast rate. This pass already sends the first query of the
    // next round.
    if (FPJLink_QueryCommands_Index >= FPJLink_QueryCommands.size()) {
        FPJLink_QueryCommands_Index = 0;
        FPJLink_QueryAll = false;
    }
    const QString Query = FPJLink_QueryCommands.at(FPJLink_QueryCommands_Index++);
    SendLine(Query, Query, true);
    // At least 10 ms between queries in the first round, then 10 seconds. With eleven queries a
    // fast round takes little more than the projector's answer times, while a slow one needs about
    // 110 seconds.
    FPJLink_TimeForNextRefreshQuery = now + (FPJLink_QueryAll ? 10 : 10000);
}
