/*
 * Frames and dispatches the text messages of the instance link and looks up host names and
 * addresses on the LAN. Received bytes go into a message reader, which joins them into UTF-16
 * text, finds known heads and calls the action of each complete message; incomplete text waits in
 * the buffer for the next read. The look-ups ask the system's resolver first and fall back on two
 * parallel lists of computer names and addresses, which UpdateStatus fills on first need or when
 * forced. Log lines from both halves pass the peer log scope, so they are shortened and counted
 * while one is active.
 */
#include "network/ZEL_LANConnectionManager.h"
#include "network/ZELNetPeerGuards.h"

#include "foundation/Global_Formatting.h"
#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"
#include "foundation/ShellItems.h"
#include "network/SimpleTCPSockets.h"
#include "services/InstanceLinkTypes.h"
#include "services/WindowLayerServices.h"

#include <QTime>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {
std::unique_ptr<TZEL_LANConnectionManager>& Singleton() {
    static std::unique_ptr<TZEL_LANConnectionManager> Instance;
    return Instance;
}
}  // namespace

TZEL_LANConnectionManager* GetZEL_LANConnectionManager() {
    auto& S = Singleton();
    if (!S) S = std::make_unique<TZEL_LANConnectionManager>();
    return S.get();
}

// Pointers handed out earlier are dangling after this; the next Get call creates a new manager.
void FreeZEL_LANConnectionManager() { Singleton().reset(); }

void LogZELNetManager(const QString& Text, bool Redraw) {
    // While a peer's messages are read, its share of lines.
    const QString Line = TZELNetPeerLogScope::Filter(Text);
    if (!Line.isEmpty()) GlobalApplicationHintText(Line, true, QStringLiteral("ZEL-NET manager"), Redraw);
}

TZEL_LANConnectionManager::TZEL_LANConnectionManager() = default;
TZEL_LANConnectionManager::~TZEL_LANConnectionManager() = default;

// ---------------------------------------------------------------------------
// Message framing
// ---------------------------------------------------------------------------

bool TZEL_LANConnectionManager::ExtractCommandString(const QString& CommandStr, QString& InputStr, QString& ParamStr,
                                                     bool HasEndTag) {
    if (!StringStartsWith(CommandStr, InputStr, true)) return false;
    const qsizetype HeadLen = CommandStr.size();
    if (HasEndTag) {
        const qsizetype E = InputStr.indexOf(cZELNetEndTag);
        // Covers both a missing end tag (-1) and one that lies inside the head. InputStr has not
        // been changed at this point, so the same message can be tried again once more text has
        // arrived.
        if (E < HeadLen) return false;  // none yet, or not behind the head
        ParamStr = InputStr.mid(HeadLen, E - HeadLen);
        InputStr = InputStr.mid(E + cZELNetEndTag.size());
        return true;
    }
    InputStr.remove(0, HeadLen);
    // Without an end tag the parameter is everything behind the head, later messages included,
    // while InputStr is cut to the next start tag. With "^" as the start tag and "^A=" as the
    // head, "^A=1^B=2" gives the parameter "1^B=2" and leaves "^B=2".
    ParamStr = InputStr;
    const qsizetype Next = InputStr.indexOf(cZELNetStartTag);
    if (Next > 0) InputStr.remove(0, Next);
    return true;
}

QString TZEL_LANConnectionManager::ExtractToNextSpacer(QString& InputStr) {
    return CutStringUntil(InputStr, cZELNetSpacer, false);
}

QString TZEL_LANConnectionManager::ExtractToNextSpacer_A(QString& InputStr, bool AllowCompleteDelete) {
    return CutStringUntil(InputStr, cZELNetSpacer, AllowCompleteDelete);
}

QString TZEL_LANConnectionManager::ExtractToNextSpacer_Ext(QString& InputStr, const QString& Spacer,
                                                           bool AllowCompleteDelete) {
    return CutStringUntil(InputStr, Spacer, AllowCompleteDelete);
}

void TZEL_LANConnectionManager::DeleteForeigenCharsFromInputStr(QString& InputStr) {
    // Text without a start tag (-1) is left as it is.
    const qsizetype P = InputStr.indexOf(cZELNetStartTag);
    if (P > 0) InputStr.remove(0, P);
}

// Fields are sent without any escaping, so a separator inside a name would make the receiver split
// the message in the wrong place. The caller must drop the message when this answers false; the
// reason has then been logged.
bool TZEL_LANConnectionManager::CheckFieldTextForSending(const QString& Text, const QString& What) {
    if (!Text.contains(cZELNetSpacer) && !Text.contains(cZELNetStartTag) && !Text.contains(cZELNetEndTag)) return true;
    LogZELNetManager(QStringLiteral("Not sent: ") + What + QStringLiteral(" [") + Text +
                     QStringLiteral("] contains \";\" or \"^\", which the link uses to separate messages; "
                                    "rename it without these characters"));
    return false;
}

// ---------------------------------------------------------------------------
// The input buffer of one connection
// ---------------------------------------------------------------------------

QString ZELNetTimeText() { return QTime::currentTime().toString(QStringLiteral("hh:mm:ss")); }

QString ZELNetFileNameOnly(const QString& Path) {
    QString P = Path;
    P.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Without a slash lastIndexOf gives -1, so the cut begins at 0 and the whole text is returned.
    // A path that ends in a slash gives an empty name.
    return P.mid(P.lastIndexOf(QLatin1Char('/')) + 1);
}

bool ZELNetToInt64(const QString& Text, int64_t& Value) {
    bool ok = false;
    const qlonglong V = Text.trimmed().toLongLong(&ok);
    // Value keeps what the caller put there when the text is not a number, so it can hold a
    // default.
    if (ok) Value = V;
    return ok;
}

TZELNetMessageReader::TZELNetMessageReader(std::vector<THead> Heads, std::function<void(const QString&)> Log,
                                           qsizetype MaxInputBytes)
    : FHeads(std::move(Heads)), FLog(std::move(Log)), FMaxInputBytes(MaxInputBytes) {
    // Reads the member, because the parameter has been moved from. The longest head decides how
    // much shifted text is worth decoding and when waiting text can no longer change which head it
    // matches.
    for (const THead& H : FHeads) FLongestHead = std::max(FLongestHead, H.Head.size());
}

void TZELNetMessageReader::Clear() {
    // The counter tells a running Process that an action has emptied the buffer it is walking
    // through.
    ++FClears;
    FInputStr.clear();
    FOddByte.clear();
    FWaiting = false;
}

namespace {
// Puts each character together from its low and high byte, so the result depends neither on the
// host's byte order nor on the alignment of Data. The caller must make sure that 2 * Characters
// bytes are there.
QString ReaderDecode(const char* Data, qsizetype Characters) {
    QString Text(Characters, Qt::Uninitialized);
    for (qsizetype i = 0; i < Characters; ++i)
        Text[i] = QChar(char16_t(uint8_t(Data[2 * i]) | (uint16_t(uint8_t(Data[2 * i + 1])) << 8)));
    return Text;
}
}  // namespace

// Answers 1 for a known head, 0 for none and -1 when the bytes so far cannot decide it. A stray
// byte X ahead of "^I" gives X 5E 00 49 00: in step the first character is U+5EXX, but from the
// next byte on it reads "^I", which is then compared with the heads.
int TZELNetMessageReader::ShiftedHeadAt(const QByteArray& Data, qsizetype Byte) const {
    // Read from the next byte on, is this the start of a known message?
    const qsizetype Available = (Data.size() - Byte - 1) / 2;
    if (Available < 2) {
        // Too little to tell yet (the start tag and one more character).
        return Available == 0 || uint8_t(Data[Byte + 2]) == 0x00 ? -1 : 0;
    }
    const QString Text = ReaderDecode(Data.constData() + Byte + 1, std::min(Available, FLongestHead));
    for (const THead& H : FHeads) {
        const qsizetype N = std::min(H.Head.size(), Text.size());
        // At least two characters must agree, since the start tag alone would fit any head that
        // begins with it. A head that has arrived only in part is compared as far as it goes.
        if (N >= 2 && QStringView(H.Head).left(N) == QStringView(Text).left(N)) return 1;
    }
    return 0;
}

void TZELNetMessageReader::AppendData(const QByteArray& Bytes) {
    // What the last read left over comes first: either half a character or the undecided bytes
    // from a possible shifted start tag on.
    QByteArray Data = FOddByte + Bytes;
    FOddByte.clear();
    // A stray byte puts every later character out of step: each start tag
    // then reads as the high byte of a character (U+5Exx). Where one of them
    // begins a known message when read from the next byte, the text is
    // taken up from there.
    qsizetype Characters = Data.size() / 2;
    for (qsizetype i = 0; i < Characters; ++i) {
        if (uint8_t(Data[2 * i + 1]) != 0x5E) continue;
        const int Head = ShiftedHeadAt(Data, 2 * i);
        if (Head == 0) continue;
        // The text ahead of the shifted tag is handed on first, so messages completed by it are
        // still taken before the buffer is cleared below.
        if (i > 0) AppendText(ReaderDecode(Data.constData(), i));
        if (Head < 0) {
            // Decided with the next read.
            FOddByte = Data.mid(2 * i);
            return;
        }
        if (FLog)
            FLog(QStringLiteral("Input-data ERROR: text one byte out of step, taken up again at the next start tag"));
        // What waits was read out of step as well.
        FInputStr.clear();
        FWaiting = false;
        // Removes the stray byte along with everything ahead of it, so the start tag now lies at
        // offset 0. The scan then restarts there: i becomes 0 again through the loop's increment,
        // and a second stray byte further on is found as well.
        Data.remove(0, 2 * i + 1);
        Characters = Data.size() / 2;
        i = -1;
    }
    if (Data.size() % 2 != 0) {
        // The second byte of this character comes with the next read.
        FOddByte = Data.right(1);
        Data.chop(1);
    }
    if (Data.isEmpty()) return;
    AppendText(ReaderDecode(Data.constData(), Data.size() / 2));
}

// Spares a long message that arrives in many pieces from being matched against all heads again
// with every piece.
bool TZELNetMessageReader::NothingNewToTake(qsizetype OldSize) const {
    // The heads compare the first characters only, so once the waiting text
    // is longer than every head only a start tag or an end tag in the new
    // text can complete, end or replace the waiting message.
    if (!FWaiting || OldSize < FLongestHead) return false;
    // An end tag may be split between two reads, so the search goes back by its length less one.
    // For a tag of two characters and 500 old ones it starts at 499.
    const qsizetype EndTagFrom = std::max<qsizetype>(0, OldSize - (cZELNetEndTag.size() - 1));
    return FInputStr.indexOf(cZELNetStartTag, OldSize) < 0 && FInputStr.indexOf(cZELNetEndTag, EndTagFrom) < 0;
}

void TZELNetMessageReader::DropOversizedInput() {
    // The limit is in bytes, and each buffered character stands for two. It is checked after
    // Process, so it applies to the unfinished rest and not to a large read full of complete
    // messages.
    if (FInputStr.size() * 2 <= FMaxInputBytes) return;
    if (FLog)
        FLog(QStringLiteral("Input-data ERROR: Dropping ") + QString::number(FInputStr.size() * 2) +
             QStringLiteral(" bytes without a complete message (limit ") + QString::number(FMaxInputBytes) +
             QStringLiteral(" bytes): \"") + FInputStr.left(100) + QStringLiteral(" ...\""));
    FInputStr.clear();
    FWaiting = false;
}

void TZELNetMessageReader::AppendText(const QString& Text) {
    const qsizetype OldSize = FInputStr.size();
    FInputStr += Text;
    if (!NothingNewToTake(OldSize)) Process();
    DropOversizedInput();
}

namespace {
// Head at Pos of In, by the rule of ExtractCommandString (a separator or a
// digit must close the head), without copying the text behind it.
bool ReaderHeadAt(const QString& Head, const QString& In, qsizetype Pos) {
    const qsizetype N = Head.size();
    if (N == 0 || N > In.size() - Pos) return false;
    // Keeps a head from matching the beginning of a longer word: "^Play" is refused in "^Playlist"
    // but accepted in "^Play=1" and "^Play3". When the buffer ends right behind the head there is
    // no next character to judge, and the head is accepted.
    if (In.size() - Pos > N) {
        static const QString Separators = QStringLiteral(" (:;=[^\u00B0");
        const QChar Under = In.at(Pos + N - 1);
        const QChar After = In.at(Pos + N);
        if (!Separators.contains(Under) && !Separators.contains(After) && !(After >= u'0' && After <= u'9'))
            return false;
    }
    return QStringView(In).mid(Pos, N) == Head;
}
}  // namespace

// The messages are taken from a read position; what they used is removed
// from the buffer once at the end, so a read with many messages copies the
// buffer once, not once per message.
void TZELNetMessageReader::Process() {
    FWaiting = false;
    // Log lines quote at most this much of the deleted text.
    constexpr qsizetype cQuoted = 200;
    const uint64_t Clears = FClears;
    qsizetype Pos = 0;
    while (Pos < FInputStr.size()) {
        // Foreign characters ahead of the first start tag go.
        const qsizetype Start = FInputStr.indexOf(cZELNetStartTag, Pos);
        if (Start > Pos) Pos = Start;
        bool Matched = false;
        // The first head in list order that fits is taken. Where two heads fit the same text, such
        // as "^A" and "^A=", the longer one must be listed first.
        for (const THead& H : FHeads) {
            if (!ReaderHeadAt(H.Head, FInputStr, Pos)) continue;
            const qsizetype HeadLen = H.Head.size();
            QString Param;
            if (H.HasEndTag) {
                const qsizetype E = FInputStr.indexOf(cZELNetEndTag, Pos);
                // Goes on to the remaining heads instead of stopping, since one that needs no end
                // tag may still fit.
                if (E < Pos + HeadLen) continue;  // none yet, or not behind the head
                Param = FInputStr.mid(Pos + HeadLen, E - Pos - HeadLen);
                // Moves behind the message before its action runs, so the loop carries on with the
                // next one afterwards. Param is a copy of its own and stays valid if the action
                // clears the buffer.
                Pos = E + cZELNetEndTag.size();
            } else {
                // A head without an end tag passes an empty parameter, and the text up to the next
                // start tag is skipped. Without a further start tag the position stays behind the
                // head, and the rest is handled by the next round.
                Pos += HeadLen;
                const qsizetype Next = FInputStr.indexOf(cZELNetStartTag, Pos);
                if (Next > Pos) Pos = Next;
            }
            if (H.Action) H.Action(Param);
            // The action closed the connection: its input is gone.
            if (FClears != Clears) return;
            FLastGoodMessageTime = GlobalGetTickCount();
            Matched = true;
            break;
        }
        if (Matched) continue;
        if (FInputStr.at(Pos) == cZELNetStartTag.at(0)) {
            // A start tag that no head could take is given up as soon as another one follows. This
            // also drops a known message whose end tag is still missing, so a broken message does
            // not hold up those behind it.
            const qsizetype Second = FInputStr.indexOf(cZELNetStartTag, Pos + 1);
            if (Second >= 0) {
                const qsizetype Q = Second - Pos;
                if (FLog)
                    FLog(
                        QStringLiteral("Input-data ERROR: Deleting unknown command(s) until second START-tag at Pos[") +
                        QString::number(Q) + QStringLiteral("]: \"^") +
                        FInputStr.mid(Pos + 1, std::min(Q + 100, cQuoted)) + QStringLiteral(" ...(") +
                        QString::number((FInputStr.size() - Pos - 1) * 2) + QStringLiteral(" bytes)\""));
                Pos = Second;
                continue;
            }
        }
        // Reached when nothing matched and no second start tag follows. Without an end tag the
        // message may simply be incomplete, so it is kept; with one it is complete but unknown,
        // and it is dropped together with its tag.
        const qsizetype E0 = FInputStr.indexOf(cZELNetEndTag, Pos);
        if (E0 < 0) {
            FWaiting = true;  // wait for more data
            break;
        }
        const qsizetype E = E0 - Pos + 1;
        if (FLog)
            FLog(QStringLiteral("Input-data ERROR: Deleting unknown command(s) until first END-tag at Pos[") +
                 QString::number(E) + QStringLiteral("]: \"") + FInputStr.mid(Pos, std::min(E + 100, cQuoted)) +
                 QStringLiteral(" ...(") + QString::number((FInputStr.size() - Pos) * 2) + QStringLiteral(" bytes)\""));
        Pos = E0 + cZELNetEndTag.size();
    }
    FInputStr.remove(0, std::min(Pos, FInputStr.size()));
}

// ---------------------------------------------------------------------------
// Network look-ups
// ---------------------------------------------------------------------------

QString TZEL_LANConnectionManager::ComputerName() {
    if (FComputerName.isEmpty()) {
        try {
            LogZELNetManager(QStringLiteral("getting workstation-name..."));
            char Buf[256] = {};
            // One byte less than the buffer is offered, so the zero-filled last byte still ends a
            // name that was cut off. A failure leaves the cached name empty, and the next call
            // tries again.
            if (gethostname(Buf, sizeof(Buf) - 1) == 0 && Buf[0] != 0) {
                FComputerName = QString::fromLocal8Bit(Buf);
                LogZELNetManager(QStringLiteral("getting workstation-name...OK [") + FComputerName +
                                 QStringLiteral("]"));
            } else {
                LogZELNetManager(QStringLiteral("getting workstation-name failed..."));
            }
        } catch (...) {
        }
    }
    return FComputerName;
}

QString TZEL_LANConnectionManager::ComputerIP() {
    if (FComputerIP.isEmpty()) {
        QString IP;
        if (GetHostIPAddress(ComputerName(), IP)) FComputerIP = IP;
    }
    return FComputerIP;
}

bool TZEL_LANConnectionManager::GetHostIPAddress(const QString& Name, QString& IP) {
    if (Name.isEmpty()) return false;
    LogZELNetManager(QStringLiteral("getting IP address for [") + Name + QStringLiteral("]..."));
    const QString Found = ResolveHostIPv4(Name);
    if (Found.isEmpty()) return false;
    // IP is written only on success, so the caller's value survives a failed look-up.
    IP = Found;
    LogZELNetManager(QStringLiteral("getting IP address for [") + Name + QStringLiteral("]...OK: ") + IP);
    return true;
}

QString TZEL_LANConnectionManager::HostNameToHostIP(const QString& HostName, bool TryUpdate) {
    QString Result = HostName;
    // A first character that is a digit is taken as the mark of an address, which is returned
    // unchanged. A name that cannot be resolved is returned as it came too, so the caller must not
    // take every result for an address.
    if (HostName.isEmpty() || HostName.at(0).isDigit()) return Result;
    const QString IP = ResolveHostIPv4(HostName);
    if (!IP.isEmpty()) return IP;
    if (TryUpdate) {
        if (!N) UpdateStatus(false);
        for (qsizetype i = 0; i < FAvailableComputers.size(); ++i) {
            if (FAvailableComputers[i].compare(HostName, Qt::CaseInsensitive) == 0) {
                // Both lists go by the same index. The check is needed because the address list is
                // empty while the names are filled, should the address look-up have been refused
                // or have thrown.
                if (i < FAvailableComputerIPs.size()) Result = FAvailableComputerIPs[i];
                break;
            }
        }
    }
    return Result;
}

QString TZEL_LANConnectionManager::IPToHostName(const QString& HostIP, bool TryUpdate) {
    if (HostIP.isEmpty() || !HostIP.at(0).isDigit()) return HostIP;
    if (HostIP == QStringLiteral("255.255.255.255")) return QStringLiteral("broadcast");
    try {
        in_addr A{};
        // The exceptions thrown in this block are caught below, so a malformed address and a
        // failed look-up share one log line and then go on to the search in the lists.
        if (inet_aton(HostIP.toLatin1().constData(), &A) == 0) throw std::runtime_error("Invalid address entered");
        sockaddr_in SA{};
        SA.sin_family = AF_INET;
        SA.sin_addr = A;
        char Host[NI_MAXHOST] = {};
        const int R =
            getnameinfo(reinterpret_cast<sockaddr*>(&SA), sizeof(SA), Host, sizeof(Host), nullptr, 0, NI_NAMEREQD);
        if (R == 0) return RemoveComputerDescription(QString::fromLocal8Bit(Host));
        throw std::runtime_error(("WinSSock.GetHostByAddr(" + HostIP.toStdString() +
                                  ") error: " + SocketErrorText(WSAHOST_NOT_FOUND_CODE).toStdString()));
    } catch (const std::exception& E) {
        LogZELNetManager(QStringLiteral("ZEL_LANConnectionManager.IPToHostName(") + HostIP +
                         QStringLiteral(") exception: ") + QString::fromLocal8Bit(E.what()));
    }
    QString Result = HostIP.toUpper();
    if (TryUpdate && !N) UpdateStatus(false);
    auto Search = [&]() {
        for (qsizetype i = 0; i < FAvailableComputerIPs.size(); ++i) {
            if (FAvailableComputerIPs[i].compare(HostIP, Qt::CaseInsensitive) == 0 && i < FAvailableComputers.size()) {
                Result = FAvailableComputers[i];
                return true;
            }
        }
        return false;
    };
    bool Found = N && Search();
    // Despite its name the variable holds the time of the last forced update. At most one is
    // started within 60000 ms from here, so a series of unknown addresses does not scan the
    // network each time.
    if (!Found && TryUpdate && GlobalGetTickCount() - NextAllowedTime_UpdateNetworkNeighbourhood >= 60000) {
        UpdateStatus(true);
        NextAllowedTime_UpdateNetworkNeighbourhood = GlobalGetTickCount();
        if (NetworkAvailable()) Search();
    }
    // An address that was not found passes through unchanged, since the characters around its
    // first dot are digits.
    return RemoveComputerDescription(Result);
}

QString TZEL_LANConnectionManager::RemoveComputerDescription(const QString& HostNameWithDescription) {
    QString Result = HostNameWithDescription.toUpper();
    const qsizetype Open = Result.lastIndexOf(QLatin1Char('('));
    if (Open >= 0) {
        const qsizetype Close = Result.lastIndexOf(QLatin1Char(')'));
        if (Close > Open) Result = Result.mid(Open + 1, Close - Open - 1);
    }
    const qsizetype D = Result.indexOf(QLatin1Char('.'));  // 0-based
    auto IsLetter = [](QChar C) { return C >= QLatin1Char('A') && C <= QLatin1Char('Z'); };
    if (D >= 1 && D < Result.size() - 1 && IsLetter(Result.at(D - 1)) && IsLetter(Result.at(D + 1))) Result.truncate(D);
    return Result;
}

// The first call fills the lists even when it is not forced; later unforced calls leave them as
// they are. Forcing also forgets the computer's own name and address, so that a change of either
// is noticed.
void TZEL_LANConnectionManager::UpdateStatus(bool ForceGetNetwork) {
    if (ForceGetNetwork) {
        FComputerName.clear();
        FComputerIP.clear();
    }
    if (FComputerName.isEmpty()) ComputerName();
    LogZELNetManager(QStringLiteral("Getting network-neighborhood..."));
    bool Forced = ForceGetNetwork;
    if (!N) {
        TNetworkNeighborhood::TBrowser Browser;
        if (WindowLayerServices().BrowseNetworkNeighbourhood)
            Browser = WindowLayerServices().BrowseNetworkNeighbourhood;
        N = std::make_unique<TNetworkNeighborhood>(Browser);
        Forced = true;
    } else if (Forced) {
        N->Refresh();
    }
    if (Forced) {
        FAvailableComputers.clear();
        FAvailableComputerIPs.clear();
        if (N->NeighborhoodAvailable()) {
            QStringList Names;
            N->ListComputers(Names);
            for (const QString& Name : Names) {
                const QString Clean = RemoveComputerDescription(Name);
                // Keeps the list sorted and free of duplicates: two entries that reduce to the
                // same name give one. lower_bound relies on that order, so names must not be
                // appended elsewhere.
                const auto Pos = std::lower_bound(FAvailableComputers.begin(), FAvailableComputers.end(), Clean);
                if (Pos == FAvailableComputers.end() || *Pos != Clean) FAvailableComputers.insert(Pos, Clean);
            }
            LogZELNetManager(QStringLiteral("Getting network-neighborhood IP addresses..."));
            try {
                // Must follow the complete name list, because the addresses are matched to it by
                // position and an insertion afterwards would shift the names against them.
                GetIPAddresses(FAvailableComputers, FAvailableComputerIPs);
                LogZELNetManager(QStringLiteral("Getting network-neighborhood IP addresses OK"));
            } catch (...) {
                LogZELNetManager(QStringLiteral("Getting network-neighborhood IP addresses !!!Exception!!!"));
            }
        } else {
            LogZELNetManager(QStringLiteral("Network-neighborhood not available"));
        }
    }
    LogZELNetManager(QStringLiteral("Getting network-neighborhood DONE"));
}

bool TZEL_LANConnectionManager::GetIPAddresses(const QStringList& Names, QStringList& IPs) {
    // A call made while another is running is turned away before IPs is touched, so it cannot
    // clear a list that is being filled.
    if (FGetIPAddressesBusy) return false;
    FGetIPAddressesBusy = true;
    IPs.clear();
    LogZELNetManager(QStringLiteral("getting IP addresses WSAStartup..."));
    for (const QString& Name : Names) {
        LogZELNetManager(QStringLiteral("getting IP address for [") + Name + QStringLiteral("]..."));
        // A name that does not resolve stands in for its own address, so IPs gets one entry per
        // name and the positions stay paired.
        QString Entry = Name;
        if (!Name.isEmpty()) {
            const QString IP = ResolveHostIPv4(Name);
            if (IP.isEmpty()) {
                LogZELNetManager(QStringLiteral(" getting IP address for [") + Name + QStringLiteral("] FAILED (") +
                                 SocketErrorText(WSAHOST_NOT_FOUND_CODE) + QStringLiteral(")"));
            } else {
                LogZELNetManager(QStringLiteral(" getting IP address for [") + Name + QStringLiteral("] OK = ") + IP);
                Entry = IP;
            }
        }
        IPs.append(Entry);
    }
    FGetIPAddressesBusy = false;
    return true;
}

// The first use may take long, since it scans the network and resolves each name. The reference is
// to the manager's own list, whose contents change with the next update.
const QStringList& TZEL_LANConnectionManager::AvailableComputers() {
    if (!N) UpdateStatus(false);
    return FAvailableComputers;
}

const QStringList& TZEL_LANConnectionManager::AvailableComputerIPs() {
    if (!N) UpdateStatus(false);
    return FAvailableComputerIPs;
}

// Starts no scan, unlike the two list getters, so it answers false until UpdateStatus has run.
bool TZEL_LANConnectionManager::NetworkAvailable() const { return N && N->NeighborhoodAvailable(); }
