// Status and configuration texts of the instance link.
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/QMX_ValueFormatting.h"
#include "network/ZEL_LANConnectionManager.h"
#include "services/AudioServices.h"
#include "services/ControlTrackServices.h"
#include "services/InstanceLinkTypes.h"
#include "services/MultiheadServices.h"
#include "services/RendererServices.h"
#include "services/SearchPathServices.h"
#include "services/VisualOutputServices.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QDateTime>
#include <QSet>

#include <stdexcept>

namespace {

// True travels as "-1" and false as "0", the two values BoolOf reads back on the receiving side.
QString BoolText(bool V) { return V ? QStringLiteral("-1") : QStringLiteral("0"); }

// A boolean field ("-1"/"0", any other integer counts as true); Default for
// anything else.
bool BoolOf(const QString& Field, bool Default) {
    bool Ok = false;
    const int V = Field.trimmed().toInt(&Ok);
    // " 5 " gives true and "0" gives false, while an empty or non-numeric field gives Default. A
    // caller that passes the current value as Default therefore leaves a setting as it is when its
    // field is absent.
    return Ok ? V != 0 : Default;
}

// Has no fallback, unlike BoolOf: a bad number throws, and both callers catch that and drop the
// whole received text instead of working with a guessed number.
int StrictInt(const QString& S) {
    bool Ok = false;
    const int V = S.trimmed().toInt(&Ok);
    if (!Ok) throw std::invalid_argument(("'" + S + "' is not a valid integer value").toStdString());
    return V;
}

QString WithExtension(const QString& Name, const QString& Ext) {
    // Both kinds of separator count, and a dot matters only behind the last one. "a.b/mask"
    // therefore keeps its folder name and becomes "a.b/mask" plus Ext, while "mask.old" is cut to
    // "mask" first. Without a dot the whole name is kept.
    const qsizetype Slash = std::max(Name.lastIndexOf(QLatin1Char('/')), Name.lastIndexOf(QLatin1Char('\\')));
    const qsizetype Dot = Name.lastIndexOf(QLatin1Char('.'));
    return (Dot > Slash ? Name.left(Dot) : Name) + Ext;
}

}  // namespace

QString TZEL_LANConnectionManager::CompleteStatusString(int ClientDelayMS, bool aStretchOutputToScreen,
                                                        bool aSyncToPCClockNoAudio, int aSyncMode_NETClient) {
    int Status = 0;
    int64_t Position = 0;
    double Rate = 1.0;
    // Without a media manager the text is still complete and reports status 0, position 0 and rate
    // 1.
    if (GlobalMediaManager) {
        Status = int(GlobalMediaManager->Status());
        Position = GlobalMediaManager->PlayPosition();
        Rate = GlobalMediaManager->PlaybackRate();
    }
    // The status number follows "CS" directly, and each field including the last ends with a
    // spacer, so the order and number of fields are the format. The delay is widened to 64 bits
    // before the multiplication: 5 ms gives 50000, but 300000 ms gives 3000000000, which no longer
    // fits a 32-bit int.
    return QStringLiteral("CS") + QString::number(Status) + cZELNetSpacer + QString::number(Position) + cZELNetSpacer +
           QString::number(int64_t(ClientDelayMS) * 10000) + cZELNetSpacer +
           FloatToStrTrim(float(Rate), true, 7, false) + cZELNetSpacer +
           FormatSettings.DateTimeToStr(QDateTime::currentDateTime()) + cZELNetSpacer +
           BoolText(aStretchOutputToScreen) + cZELNetSpacer + BoolText(aSyncToPCClockNoAudio) + cZELNetSpacer +
           QString::number(aSyncMode_NETClient) + cZELNetSpacer;
}

// Returns two messages in one text, each closed by its own end tag: first the mode index with the
// list of modes, then the refresh rate. EvaluateFullscreenResolutionString reads the parameter
// part of the first one.
QString TZEL_LANConnectionManager::BuildFullscreenResolutionString() {
    const TRendererServices& S = RendererServices();
    // The fallback index -1 means that no mode is selected; the reader also maps an index outside
    // its list to -1.
    QString Text = QStringLiteral("^DeliverFullscreenResolutions=") +
                   QString::number(CallOr(S.FullscreenModeIndex, -1)) + cZELNetSpacer;
    const QStringList Modes = CallOr(S.FullscreenModeDescriptions, QStringList());
    for (const QString& Mode : Modes) {
        // A mode text that would break the list is left out (logged).
        if (!CheckFieldTextForSending(Mode, QStringLiteral("full-screen mode"))) continue;
        Text += Mode + cZELNetSpacer;
    }
    Text += cZELNetEndTag;
    Text += QStringLiteral("^DeliverFullscreenRefreshrate=") + QString::number(CallOr(S.DisplayRefreshRate, 0)) +
            cZELNetEndTag;
    return Text;
}

// Fills Items and ItemIndex from the index and the mode fields that follow it. ParamStr is taken
// by value because each extraction removes a field from its front. The results are in the two
// reference parameters; the return value is false on success and on failure alike.
bool TZEL_LANConnectionManager::EvaluateFullscreenResolutionString(QString ParamStr, QStringList& Items,
                                                                   int& ItemIndex) {
    Items.clear();
    ItemIndex = -1;
    try {
        const int Index = StrictInt(ExtractToNextSpacer(ParamStr));
        for (;;) {
            const QString Field = ExtractToNextSpacer_A(ParamStr, true);
            // The first empty field ends the list, so a blank entry would also cut off the modes
            // behind it.
            if (Field.isEmpty()) break;
            Items.append(Field);
        }
        // The index comes first in the text but can be checked only once the list is complete.
        // With three modes, 2 is accepted and 3 becomes -1.
        ItemIndex = Index >= 0 && Index < Items.size() ? Index : -1;
    } catch (...) {
        // A failed parse leaves an empty list and no selection, not a partly filled one.
        Items.clear();
        ItemIndex = -1;
    }
    return false;
}

// Writes the preset as "[#Name:(mode) of preset#NumHeads:n#", then the main configuration, then
// one block for each head of this client, then "]". EvaluateMultiheadConfigurationString depends
// on this order, because it parses the parts one after another from the same remaining text.
QString TZEL_LANConnectionManager::BuildMultiheadConfigurationString(IMultiheadPreset& Preset,
                                                                     TZELLANServerCustomClientsListItem& Client) {
    const QString Descr = Client.GetHeadsModeDescr(true);
    const QString Name = Preset.Name();
    // Both texts go into the message unchanged, so if either is refused the result is an empty
    // string and no message is built.
    if (!CheckFieldTextForSending(Descr, QStringLiteral("head mode")) ||
        !CheckFieldTextForSending(Name, QStringLiteral("multi-head preset name")))
        return {};
    const int Count = Client.HeadsCount();
    QString Text = QStringLiteral("^SendHeadConfig=[#Name:(") + Descr + QStringLiteral(") of ") + Name +
                   QStringLiteral("#NumHeads:") + QString::number(Count) + QStringLiteral("#") +
                   Preset.PresetMainConfigToString();
    // GetHeadsNr turns the client's own head index into the adapter number within the preset, so
    // only the heads given to this client are written.
    for (int i = 0; i < Count; ++i) Text += Preset.AdapterConfigToString(Client.GetHeadsNr(i));
    return Text + QStringLiteral("]") + cZELNetEndTag;
}

bool TZEL_LANConnectionManager::EvaluateMultiheadConfigurationString(QString ParamStr,
                                                                     bool UpdateGlobalRendererARSettings,
                                                                     bool CalledFromClient) {
    // A nested call, a shutdown in progress, a missing renderer or a text without a closing
    // bracket behind its first character ends here, before the recursion flag is touched.
    if (ApplicationIsShuttingDown || FEvaluateMultiheadConfigurationString_Rekursion ||
        !CallOr(RendererServices().RendererExists, false) || ParamStr.indexOf(QLatin1Char(']'), 1) < 0)
        return false;
    FEvaluateMultiheadConfigurationString_Rekursion = true;
    bool Result = false;
    try {
        const qsizetype NamePos = ParamStr.indexOf(QStringLiteral("#Name:"));
        const qsizetype HeadsPos = ParamStr.indexOf(QStringLiteral("#NumHeads:"));
        // 6 is the length of "#Name:", as 10 below is that of "#NumHeads:". In "[#Name:(A) of
        // B#NumHeads:1#" the marks start at 1 and 15, so the name runs from 7 for 8 characters:
        // "(A) of B". An empty name fails the following test.
        const qsizetype NameStart = NamePos + 6;
        if (NamePos >= 0 && HeadsPos > NameStart) {
            const QString Name = ParamStr.mid(NameStart, HeadsPos - NameStart);
            QString Rest = ParamStr.mid(HeadsPos + 10);
            // At most one head is applied here: a count of 3 becomes 1 and a negative one becomes
            // 0. A count that is not a number throws and ends in the handler below.
            const int Heads = std::clamp(StrictInt(CutStringUntil(Rest, QStringLiteral("#"), false)), 0, 1);
            std::unique_ptr<IMultiheadPreset> Preset =
                MultiheadServices().CreateMultiheadPreset ? MultiheadServices().CreateMultiheadPreset() : nullptr;
            if (Preset) {
                Preset->SetClientSideMark(CalledFromClient);
                Preset->SetServerSideMark(!CalledFromClient);
                if (Preset->StringToPresetMainConfig(Rest)) {
                    // Zero heads means that multi-head mode is switched off, but the main
                    // configuration must still have parsed.
                    if (Heads == 0) {
                        CallIfSet(RendererServices().SetMultiheadMode, false);
                        Result = true;
                    } else {
                        // The preset gets a fixed name; the received "(mode) of preset" text is
                        // kept as its description.
                        Preset->SetName(QStringLiteral("ZEL-NET client head"));
                        Preset->AddDescription(Name);
                        Preset->SetAdaptersCount(1);
                        if (Preset->StringToAdapterConfig(0, Rest)) {
                            TMultiheadHeadFiles Files;
                            if (Preset->GetHeadFiles(0, Files)) {
                                // Several slots may map to the same file, and this set makes sure
                                // each mapped path is searched for once.
                                QSet<QString> Searched;
                                // Changes the name in place before the duplicate test, so a
                                // repeated file still gets its mapped path and only the second
                                // search is skipped.
                                auto Map = [&](QString& FileName, const QString& Ext) {
                                    FileName = AdjustFileNameToZELNETPath(WithExtension(FileName, Ext), true, true);
                                    if (!FileName.isEmpty() && !Searched.contains(FileName)) {
                                        Searched.insert(FileName);
                                        CallIfSet(SearchPathServices().SearchFile, FileName);
                                    }
                                };
                                if (Files.WARP_Enabled && !Files.WARP_Name.isEmpty())
                                    Map(Files.WARP_Name, QStringLiteral(".ZEL_Warp"));
                                for (int i = 0; i < 5; ++i) {
                                    if (!Files.SoftedgeMask_Used[i]) continue;
                                    if (Files.SoftedgeMaskWarp_Enabled[i] && !Files.SoftedgeMaskWarp_Name[i].isEmpty())
                                        Map(Files.SoftedgeMaskWarp_Name[i], QStringLiteral(".ZEL_Softedge_warp"));
                                    if (!Files.SoftedgeMask_Name[i].isEmpty())
                                        Map(Files.SoftedgeMask_Name[i], QStringLiteral(".ZEL_Softedge_mask"));
                                }
                                // The mapped names exist only in the local Files until they are
                                // written back, which must happen before the preset is applied.
                                Preset->SetHeadFiles(0, Files);
                            }
                            if (MultiheadServices().ApplyClientMultiheadPreset) {
                                MultiheadServices().ApplyClientMultiheadPreset(*Preset, UpdateGlobalRendererARSettings);
                                Result = true;
                            }
                        }
                    }
                }
            }
        }
    } catch (const std::exception& E) {
        LogZELNetManager(QStringLiteral("EvaluateMultiheadConfigurationString exception: ") +
                         QString::fromLocal8Bit(E.what()));
        Result = false;
    }
    FEvaluateMultiheadConfigurationString_Rekursion = false;
    return Result;
}

// Writes 310 fields: two global switches, 300 object devices and 8 audio mute states. They carry
// no names, so the evaluating method must read the same counts in the same order.
QString TZEL_LANConnectionManager::BuildSendDevicesONOFFStatusString() {
    QString Text = QStringLiteral("^DeliverDeviceEnabledStatus=") +
                   BoolText(CallOr(VisualOutputServices().GlobalDeviceEnabled, false)) + cZELNetSpacer +
                   BoolText(CallOr(ControlTrackServices().ControlManagerEnabled, false)) + cZELNetSpacer;
    for (int i = 0; i < 300; ++i)
        Text += BoolText(CallOr(VisualOutputServices().ObjectDeviceEnabled, false, i)) + cZELNetSpacer;
    for (int i = 0; i < 8; ++i) Text += BoolText(CallOr(AudioServices().WaveAddressMuted, true, i)) + cZELNetSpacer;
    return Text + cZELNetEndTag;
}

bool TZEL_LANConnectionManager::EvaluateSendDevicesONOFFStatusString(QString ParamStr) {
    const TVisualOutputServices& Output = VisualOutputServices();
    try {
        // Takes one field off the front of ParamStr per call. An absent or unreadable field yields
        // the current state, so a short text leaves the remaining devices as they were.
        auto Next = [&](bool Current) { return BoolOf(ExtractToNextSpacer(ParamStr), Current); };
        // The field is taken even when there is no setter. Otherwise every later value would move
        // up one place, and the global switch would be read as the control manager's.
        if (Output.SetGlobalDeviceEnabled)
            Output.SetGlobalDeviceEnabled(Next(CallOr(Output.GlobalDeviceEnabled, false)));
        else
            Next(false);
        if (ControlTrackServices().SetControlManagerEnabled)
            ControlTrackServices().SetControlManagerEnabled(
                Next(CallOr(ControlTrackServices().ControlManagerEnabled, false)));
        else
            Next(false);
        for (int i = 0; i < 300; ++i) {
            // Read into a variable first so that the field is used up whether or not a setter
            // exists.
            const bool V = Next(CallOr(Output.ObjectDeviceEnabled, false, i));
            CallIfSet(Output.SetObjectDeviceEnabled, i, V);
        }
        for (int i = 0; i < 8; ++i) {
            const bool V = Next(CallOr(AudioServices().WaveAddressMuted, true, i));
            CallIfSet(AudioServices().SetWaveAddressMuted, i, V);
        }
    } catch (const std::exception& E) {
        LogZELNetManager(QStringLiteral("EvaluateSendDevicesONOFFStatusString exception: ") +
                         QString::fromLocal8Bit(E.what()));
    }
    return false;
}
