/*
 * Puts a stretch of an audio file on a wave track as a command with fades, left and right volume,
 * storage, painting and status texts. Its setters clamp each value and pass source, volumes and
 * play-from position to the command's streaming-media data object, which is probed before a limit
 * from the stream's duration can apply. Recalculation copies the command's start and end into the
 * same object and fits the fades to the duration. The waveform reader is shared with the waveform
 * cache, so code that touches its pointer holds the command's mutex. Loading runs through the same
 * setters as editing, which makes the order of its calls matter.
 */
#include "audio/WaveReference_Command.h"

#include "audio/AudioStreamReader_Manager.h"
#include "audio/AudioStream_Mix.h"
#include "audio/WaveMixer.h"
#include "audio/WaveformCache.h"
#include "audio/WaveformPaint.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/QMX_ValueFormatting.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "project/CommandClassRegistry.h"
#include "project/CommandList.h"
#include "project/Datei_SectionItem.h"
#include "project/Datei_Stream.h"
#include "project/MehrSpurProjekt.h"
#include "project/ProjectServices.h"
#include "project/SearchPath_Manager.h"
#include "services/AudioServices.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <limits>

namespace {

// Not const, because the class descriptor hands out its address through pSubTrackNr as a plain int
// pointer.
int WaveReferenceSubTrackNr = 1;

// Versions of the saved form: play-from positions became positions with
// 5.14; fades were sample counts up to 4.53.
constexpr double cWaveRefPositionVersion = 5.14;
// This limit is inclusive while the one for positions is exclusive: a file of 4.53 has its fades
// and its play-from value converted, one of 5.00 just the play-from value, one of 5.14 neither.
constexpr double cWaveRefFadeSamplesVersion = 4.53;

// Describes the command to the code that handles commands by class: its names, its number, its
// parent and how to create one. It holds no data of its own, so one shared instance serves all
// commands.
class TWaveReferenceCommandClass : public TWaveFadeValuesCustomCommandClass {
public:
    QString ClassName() const override { return QStringLiteral("TWaveReferenceCommand"); }
    const TCustomCommandClass* ClassParent() const override { return &TWaveFadeValuesCustomCommand::Class(); }
    TCustomCommand* Create(TCustomCommandListmanager* AOwner) const override {
        return new TWaveReferenceCommand(AOwner);
    }
    const TCustomCommandClass& CommandClass() const override { return TWaveReferenceCommand::Class(); }
    const TCustomCommandClass* CompatibleParamsCommandClass() const override { return &CommandClass(); }
    int CommandClass_GUID() const override { return 2; }
    QString CommandName() const override { return QStringLiteral("Wave-reference"); }
    int ZeichenEbenen() const override { return 2; }
    bool CanCrossfade() const override { return true; }
    bool PaintsOnFullTrackHeight() const override { return true; }
    int* pSubTrackNr() const override { return &WaveReferenceSubTrackNr; }
};

// Limits instead of cutting off the upper bits. A stored volume of 4294967296 becomes 2147483647
// here and then full volume in the setter; a plain cast would turn it into 0, which is silence.
int ClampedInt(int64_t V) {
    return int(std::clamp<int64_t>(V, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Samples at the wave mixer's current rate as a position.
int64_t WaveRefSamplesToPosition(int64_t Samples) {
    // An installed conversion service takes precedence. The calculation below is the fallback, and
    // it assumes 48000 Hz when there is no mixer or the mixer has no rate yet.
    if (const auto& Convert = AudioServices().SampleToPosition) return Convert(Samples, 0);
    TWaveMixer* M = TWaveMixer::GlobalWaveMixer.load();
    const int Rate = M && M->SampleRate() > 0 ? M->SampleRate() : 48000;
    // Positions count 100-ns units, 10000000 to the second: 24000 samples at 48000 Hz give
    // 5000000, half a second. The product is formed in double, so a large sample count does not
    // overflow int64 on the way.
    return int64_t(double(Samples) * 10000000.0 / double(Rate));
}

// Whether File lies in Folder or below it.
bool IsInsideFolder(const QString& File, const QString& Folder) {
    if (Folder.trimmed().isEmpty()) return false;
    // The canonical path has links and ".." resolved, so a link inside the folder that points
    // elsewhere counts by its target. It is empty for a file that does not exist, which the check
    // below turns into false.
    const QString F = QFileInfo(File).canonicalFilePath();
    QString D = QFileInfo(Folder.trimmed()).canonicalFilePath();
    if (F.isEmpty() || D.isEmpty()) return false;
    // The closing slash makes the prefix test stop at a folder boundary. Without it, /media/wav
    // would also accept /media/wave2/a.wav.
    if (!D.endsWith(QLatin1Char('/'))) D += QLatin1Char('/');
    return F.startsWith(D);
}

}  // namespace

TWaveReferenceCommand::TWaveReferenceCommand(TCustomCommandListmanager* AOwner)
    : TWaveFadeValuesCustomCommand(AOwner, Class()),
      FStreamingMediaDataObject(std::make_unique<TQMX_StreamingMediaDataObject>()) {
    PopupMenuKind = pmkWaveReferenceCommand;
    // The data object belongs to this command alone and is told its owner and GUID here;
    // CommandGUIDChanged repeats that for a later GUID.
    FStreamingMediaDataObject->SetStreamAudio(true);
    FStreamingMediaDataObject->SetOwningCommand(static_cast<TCustomCommand*>(this), CommandGUID());
}

TWaveReferenceCommand::~TWaveReferenceCommand() {
    // A stream reader of the mixer may still read the media data (a project
    // closed while it plays); it lets go of them before they go.
    if (auto* Readers = GlobalAudioStreamReaderManager.load())
        Readers->ForgetMediaData(FStreamingMediaDataObject.get());
    // The registration is given back under the lock, since the cache knows this command by its
    // address. The data object itself is a member and goes after this body has ended, when the
    // mixer's readers have already let go of it.
    std::lock_guard L(FAudioGraphicDataStreamReader_CS);
    if (FAudioGraphicDataStreamReader)
        if (auto* Cache = GlobalAudioGraphicDataStreamReaderManager.load())
            Cache->ReleaseAudioGraphicDataStream(FAudioGraphicDataStreamReader, this);
}

const TCustomCommandClass& TWaveReferenceCommand::Class() {
    // Built on the first call and kept until the program ends, so the reference may be stored. The
    // constructor above passes it to the base class.
    static const TWaveReferenceCommandClass Instance;
    return Instance;
}

void TWaveReferenceCommand::SetWaveDateiName(const QString& Value) {
    if (Value == FWaveDateiName) return;
    // The order matters: AudioGraphicData_Update reads the source name, the audio source index and
    // the stream duration from the data object, so the new source must be set and probed before
    // it. An empty name after a real one ends in the release of the waveform.
    FStreamingMediaDataObject->SetSourceType(smstFileNameURL);
    FStreamingMediaDataObject->SetSourceName(Value);
    FStreamingMediaDataObject->CheckForUpdate();
    FWaveDateiName = Value;
    AudioGraphicData_Update();
}

void TWaveReferenceCommand::SetVolumeL(int Value) {
    if (Value == FVolumeL) return;
    // A request of 2000 is stored as 1024 and gives factor 1.0; 512 gives 0.5. The comparison
    // above uses the unclamped request, and an equal value leaves the data object's factor as it
    // is.
    FVolumeL = std::clamp(Value, 0, WaveVolumeUnity);
    FStreamingMediaDataObject->SetAudioChannelMixer_Factor(0, 0, float(FVolumeL) / float(WaveVolumeUnity));
}

void TWaveReferenceCommand::SetVolumeR(int Value) {
    if (Value == FVolumeR) return;
    FVolumeR = std::clamp(Value, 0, WaveVolumeUnity);
    FStreamingMediaDataObject->SetAudioChannelMixer_Factor(1, 1, float(FVolumeR) / float(WaveVolumeUnity));
}

int64_t TWaveReferenceCommand::StreamDuration() const {
    // Without stream information, or with a negative duration, the result is 0.
    const TQMX_MediaStreamInfos* I = FStreamingMediaDataObject->AudioSourceStreamInfos();
    return I ? std::max<int64_t>(0, I->FDuration) : 0;
}

int64_t TWaveReferenceCommand::PlayFromPosition() const { return FStreamingMediaDataObject->PlayFromPos(); }

void TWaveReferenceCommand::SetPlayFromPosition(int64_t Value) {
    // With an unknown duration the upper limit is 0 and any request ends at 0. Callers that
    // restore a position therefore have to set and probe the source first.
    Value = std::clamp<int64_t>(Value, 0, std::max<int64_t>(0, StreamDuration()));
    if (FStreamingMediaDataObject->PlayFromPos() != Value) FStreamingMediaDataObject->SetPlayFromPos(Value);
}

void TWaveReferenceCommand::SetFadeIn(int64_t Value) {
    Value = std::min(Value, WaveReferenceMaxFade);
    // With a duration of 50000000 and a fade-out of 30000000, a request for 40000000 is cut to
    // 20000000. If the fade-out alone exceeds the duration the remainder is negative, which is why
    // the lower limit of 0 is applied last.
    Value = std::min(Value, PossibleDauer() - FFadeOut);
    FFadeIn = std::max<int64_t>(0, Value);
}

void TWaveReferenceCommand::SetFadeOut(int64_t Value) {
    Value = std::min(Value, WaveReferenceMaxFade);
    // Mirrors SetFadeIn, so whichever fade is set second gets what the first one leaves. Code that
    // sets both decides by its order which of them keeps its length.
    Value = std::min(Value, PossibleDauer() - FFadeIn);
    FFadeOut = std::max<int64_t>(0, Value);
}

void TWaveReferenceCommand::AudioGraphicData_Update() {
    std::lock_guard L(FAudioGraphicDataStreamReader_CS);
    auto* Cache = GlobalAudioGraphicDataStreamReaderManager.load();
    TQMX_StreamingMediaDataObject& M = *FStreamingMediaDataObject;
    // A waveform needs a named file with a beginning and an end, so other source types, live
    // sources and an empty name give up the registration, as does the program's shutdown.
    if (ApplicationIsShuttingDown.load() || M.SourceType() != smstFileNameURL || M.FUseLiveClock ||
        M.SourceName().isEmpty()) {
        if (FAudioGraphicDataStreamReader && Cache)
            Cache->ReleaseAudioGraphicDataStream(FAudioGraphicDataStreamReader, this);
        RefreshFromThread();
        return;
    }
    // The same call serves the first registration and later changes of file, audio source or
    // duration. Without a cache nothing is registered and PaintWaveform finds no reader.
    if (Cache)
        Cache->AddOrUpdateAudioGraphicDataStream(FAudioGraphicDataStreamReader, M.SourceName(), this,
                                                 M.AudioSourceIndex(), StreamDuration());
}

void TWaveReferenceCommand::AudioGraphicData_ForceCreation(bool ForcedRefresh) {
    std::lock_guard L(FAudioGraphicDataStreamReader_CS);
    // Does nothing while the command is not registered with a waveform.
    if (FAudioGraphicDataStreamReader) FAudioGraphicDataStreamReader->ForceCreateAudioGraphicData(ForcedRefresh);
}

void TWaveReferenceCommand::DeleteCommand() {
    // Tested before the base class deletes the command, while the state still shows whether it was
    // live. A repeated call, or one on a command without a list manager, leaves the mixer's
    // streams alone.
    if (ParentCommandListManager() && !CommandDeleted())
        if (auto* Readers = GlobalAudioStreamReaderManager.load()) Readers->DeleteStream(CommandGUID());
    TWaveFadeValuesCustomCommand::DeleteCommand();
}

void TWaveReferenceCommand::CommandGUIDChanged() {
    TWaveFadeValuesCustomCommand::CommandGUIDChanged();
    // The data object keeps its own note of the owner's GUID, which would otherwise stay at the
    // old value.
    if (FStreamingMediaDataObject)
        FStreamingMediaDataObject->SetOwningCommand(static_cast<TCustomCommand*>(this), CommandGUID());
}

bool TWaveReferenceCommand::RecalcCalulatedPositions(bool ForcedUpdate, bool DoCheckDauer) {
    const bool Result = TWaveFadeValuesCustomCommand::RecalcCalulatedPositions(ForcedUpdate, DoCheckDauer);
    // The base class has to recalculate first; the data object then gets the resulting start and
    // end.
    FStreamingMediaDataObject->SetStartPos(PossibleStartZeit());
    FStreamingMediaDataObject->SetEndPos(EndZeit());
    const int64_t Dur = PossibleDauer();
    // The setters also subtract the other fade, so the result can be shorter than Dur. With Dur 5
    // and both fades 8, SetFadeIn(5) gives 0, because 5 - 8 is negative, and SetFadeOut(5) then
    // gives 5. With Dur 10 and both fades 6 these two lines change nothing, and the last step cuts
    // the fade-in to 4.
    if (Dur < FFadeIn) SetFadeIn(Dur);
    if (Dur < FFadeOut) SetFadeOut(Dur);
    // A command too short for both fades shortens the fade-in first.
    if (FFadeIn > 0 && FFadeIn + FFadeOut > Dur) SetFadeIn(std::max<int64_t>(0, Dur - FFadeOut));
    return Result;
}

bool TWaveReferenceCommand::CheckDauer(bool ForcedCheck) {
    const bool Changed = TWaveFadeValuesCustomCommand::CheckDauer(ForcedCheck);
    FStreamingMediaDataObject->CheckForUpdate();
    if (Changed) {
        const int64_t In = FFadeIn, Out = FFadeOut;
        // Both fades are cleared before they are set again, because each setter's limit depends on
        // the other fade's current value. The fade-in has priority here: with a duration of 10 and
        // both fades 6, the fade-in stays 6 and the fade-out becomes 4.
        FFadeIn = FFadeOut = 0;
        SetFadeIn(In);
        SetFadeOut(Out);
    }
    return Changed;
}

void TWaveReferenceCommand::WriteData(TSectionItemDatei& F, const QString& S) {
    // LoadData finds the values by these key names, so a renamed key must change in both methods.
    // Play-from position and fades are written as positions, not samples.
    TWaveFadeValuesCustomCommand::WriteData(F, S);
    FStreamingMediaDataObject->WriteData(F, S);
    F.WriteText(S, QStringLiteral("WaveFile"), FWaveDateiName);
    F.WriteInteger(S, QStringLiteral("PlayFromPosition"), PlayFromPosition());
    F.WriteInteger(S, QStringLiteral("FadeIn"), FFadeIn);
    F.WriteInteger(S, QStringLiteral("FadeOut"), FFadeOut);
    F.WriteInteger(S, QStringLiteral("VolumeL"), FVolumeL);
    F.WriteInteger(S, QStringLiteral("VolumeR"), FVolumeR);
}

void TWaveReferenceCommand::LoadData(TSectionItemDatei& F, const QString& S) {
    TWaveFadeValuesCustomCommand::LoadData(F, S);
    FStreamingMediaDataObject->LoadData(F, S, true);
    const double V = F.Version_Merker;
    // The name comes after the data object's own data and changes its source when it differs from
    // the command's current name. The probe made there supplies the duration that limits the
    // play-from position below.
    SetWaveDateiName(F.ReadText(S, QStringLiteral("WaveFile"), QString()));
    if (V < cWaveRefPositionVersion) {
        // Files from before the data object: it plays the file over the command.
        FStreamingMediaDataObject->SetSourceType(smstFileNameURL);
        // Start and end come from the command's own values, which the base class has loaded at the
        // top of this method.
        FStreamingMediaDataObject->SetStartPos(StartZeit());
        FStreamingMediaDataObject->SetEndPos(StartZeit() + Dauer());
        FStreamingMediaDataObject->SetStreamAudio(true);
        if (auto* I = FStreamingMediaDataObject->MediaInformator()) I->SetNeedsUpdateData(true);
        FStreamingMediaDataObject->CheckForUpdate();
    }
    int64_t PlayFrom = F.ReadInteger(S, QStringLiteral("PlayFromPosition"), 0);
    // For example, 96000 samples at 48000 Hz become 20000000, two seconds. This must happen before
    // the setter, which compares with a duration in positions.
    if (V < cWaveRefPositionVersion) PlayFrom = WaveRefSamplesToPosition(PlayFrom);
    SetPlayFromPosition(PlayFrom);
    int64_t In = F.ReadInteger(S, QStringLiteral("FadeIn"), 0);
    int64_t Out = F.ReadInteger(S, QStringLiteral("FadeOut"), 0);
    if (V <= cWaveRefFadeSamplesVersion) {
        In = WaveRefSamplesToPosition(In);
        Out = WaveRefSamplesToPosition(Out);
    }
    // The fades are limited by the command's duration, so they follow the base class's data. On a
    // command whose fades are still 0, the fade-in is limited by the duration alone and the
    // fade-out by what then remains; a saved pair that fits keeps both lengths.
    SetFadeIn(In);
    SetFadeOut(Out);
    // A missing key means full volume.
    SetVolumeL(ClampedInt(F.ReadInteger(S, QStringLiteral("VolumeL"), WaveVolumeUnity)));
    SetVolumeR(ClampedInt(F.ReadInteger(S, QStringLiteral("VolumeR"), WaveVolumeUnity)));
}

void TWaveReferenceCommand::BinaryWriteData(TQMXFileStream& D) {
    // The stream carries no keys: order and types are the format. BinaryReadData has to read
    // exactly this sequence, and a new field must go into both at the same place.
    TWaveFadeValuesCustomCommand::BinaryWriteData(D);
    D.WriteString(FWaveDateiName);
    FStreamingMediaDataObject->BinaryWriteData(D);
    D.WriteInt64(PlayFromPosition());
    D.WriteInt64(FFadeIn);
    D.WriteInt64(FFadeOut);
    D.WriteInteger(FVolumeL);
    D.WriteInteger(FVolumeR);
}

void TWaveReferenceCommand::BinaryReadData(TQMXFileStream& D) {
    TWaveFadeValuesCustomCommand::BinaryReadData(D);
    // The name is read and applied ahead of the data object's data, the reverse of LoadData,
    // because that is the order in the stream.
    SetWaveDateiName(D.ReadString());
    FStreamingMediaDataObject->BinaryReadData(D, true);
    SetPlayFromPosition(D.ReadInt64());
    SetFadeIn(D.ReadInt64());
    SetFadeOut(D.ReadInt64());
    SetVolumeL(D.ReadInteger());
    SetVolumeR(D.ReadInteger());
    // Done after the last read, so the search for a local file has no influence on the position in
    // the stream. If the name comes back unchanged, the setter returns at once.
    if (!FWaveDateiName.isEmpty() && CallOr(InstanceLinkServices().NETClientIsIdentified, false))
        SetWaveDateiName(ResolveReceivedFileName(FWaveDateiName));
}

QString TWaveReferenceCommand::ResolveReceivedFileName(const QString& Name) {
    TSearchPathManager* Paths = GlobalSearchPathManager;
    if (!Paths) return Name;
    // The server's name only picks the file; where it lies on this machine
    // is decided by the search paths alone.
    const QString Found = Paths->SearchFile2(QFileInfo(Name).fileName(), true, false, true, true);
    // The search paths form one text with a folder per line; runs of line breaks count as one
    // separator and leave no empty entries.
    QStringList Folders = Paths->SearchPath().split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    Folders << Paths->FirstSearchPath();
    const QString Download = CallOr(InstanceLinkServices().NETClientDownloadFolder, QString());
    if (!Download.isEmpty()) Folders << Download;
    // What the search found is accepted only if its real location is within one of the listed
    // folders. The test uses the canonical path, while the returned absolute path keeps any links
    // in it.
    for (const QString& Folder : Folders)
        if (QFileInfo::exists(Found) && IsInsideFolder(Found, Folder)) return QFileInfo(Found).absoluteFilePath();
    // Reached when the search found nothing or found a file outside the folders. The command keeps
    // the received name and the user gets a hint.
    GlobalApplicationHintText(
        QStringLiteral("Wave-reference: \"") + Name + QStringLiteral("\" is not in the search paths of this client"),
        true, QStringLiteral("Global"));
    return Name;
}

bool TWaveReferenceCommand::UsedFileNamesToStringList(QStringList& AStringList) {
    // True when the base class or this command added a name. The name is appended without a look
    // for duplicates.
    bool Added = TWaveFadeValuesCustomCommand::UsedFileNamesToStringList(AStringList);
    if (!FWaveDateiName.isEmpty()) {
        AStringList << FWaveDateiName;
        Added = true;
    }
    return Added;
}

bool TWaveReferenceCommand::StreamingMediaData_Force_CheckForUpdate() {
    // Probed first, because the waveform's registration takes the duration from the data object.
    // The registration is updated whatever the probe returns; the result reports the probe alone.
    const bool Result = FStreamingMediaDataObject->CheckForUpdate();
    AudioGraphicData_Update();
    return Result;
}

// --- painting -------------------------------------------------------------------------

void TWaveReferenceCommand::Paint(TBaseCustomSpurControl* SpurControl, int Ebene, QPainter& G) {
    if (CommandDeleted() || !SpurControl || !SpurControl->SpurClass().InheritsFrom(TWaveSpurControl_ClassRef)) return;
    TBaseCustomSubTracksSpurControl* Track = SubTrackOf(SpurControl);
    if (!Track) return;
    try {
        if (!PrepareDrawingBasics(Track)) return;
        // A copy, taken once the track has prepared its values, so later calls on Track cannot
        // shift the coordinates in the middle of painting.
        const TSubTrackDrawVars V = Track->DrawVars;
        const QRect Clip = G.clipBoundingRect().toAlignedRect();
        // An empty clip rectangle is not taken as "nothing visible", because a painter without
        // clipping reports one too.
        if (!Clip.isEmpty() && (V.StartPixel > Clip.right() || V.EndPixel < Clip.left())) return;
        const int Top = V.YTopPixel + 1;
        const int Bottom = V.YBottomPixel - 1;
        G.save();
        if (Ebene == 0) {
            QColor Back = Track->CommandColor(Selected() ? stcSelected_Normal : stcUnSelected);
            Back.setAlpha(60);
            G.fillRect(QRect(QPoint(V.StartPixel, Top), QPoint(V.EndPixel, Bottom)), Back);
        } else if ((Ebene == 1 && !Selected()) || (Ebene == 2 && Selected())) {
            PaintWaveform(SpurControl, G, V.StartPixel, V.EndPixel, Top, Bottom);
            // The outline is a trapezoid. For a command from 0 s to 10 s with a fade-in of 2 s and
            // a fade-out of 3 s, it rises from the bottom at 0 s to the top at 2 s, stays there
            // until 7 s and falls to the bottom at 10 s. A fade of 0 gives a vertical edge.
            const int InPixel = SpurControl->PositionToPixel(PossibleStartZeit() + FFadeIn, true);
            const int OutPixel = SpurControl->PositionToPixel(EndZeit() - FFadeOut, true);
            QColor Outline = Track->CommandColor(Selected() ? stcSelected_Normal : stcUnSelected);
            Outline.setAlpha(196);
            G.setRenderHint(QPainter::Antialiasing, true);
            G.setPen(QPen(Outline, 1.0));
            const QPointF Fade[] = {{double(V.StartPixel), double(Bottom)},
                                    {double(InPixel), double(Top)},
                                    {double(OutPixel), double(Top)},
                                    {double(V.EndPixel), double(Bottom)}};
            G.drawPolyline(Fade, 4);
            if (Ebene == 2) {
                // The handles of the command being edited, then the overlay.
                TCustomCommandListmanager* M = ParentCommandListManager();
                // Handles need room: from pixel 100 to 115 none are drawn, from 100 to 116 they
                // are.
                if (M && M->ActualCommand() == this && V.EndPixel - V.StartPixel > 15)
                    for (const QRect& R : HandleRects(Track)) Track->DrawAnfasser(G, R, false);
                const int Height = SpurControl->MouseEditTrack() ? SpurControl->MouseEditTrack()->ClientHeight() : 0;
                PaintAfterPaint(SpurControl, QRect(QPoint(V.StartPixel, 0), QPoint(V.EndPixel, Height)), G);
            }
        }
        G.restore();
    } catch (...) {
        // Exceptions end here as a hint, since Qt does not support them passing through its event
        // handling.
        GlobalApplicationHintText(
            QStringLiteral("TWaveReferenceCommand.Paint exception: ") + ExceptionText(std::current_exception()), true,
            QStringLiteral("Global"));
    }
}

void TWaveReferenceCommand::PaintWaveform(TBaseCustomSpurControl* SpurControl, QPainter& G, int Left, int Right,
                                          int Top, int Bottom) {
    // Held for the whole drawing, so the reader cannot be released by AudioGraphicData_Update
    // meanwhile. The mutex is not recursive: nothing called from here may come back to a method
    // that locks it.
    std::lock_guard L(FAudioGraphicDataStreamReader_CS);
    TQMX_AudioGraphicDataStreamReader* Reader = FAudioGraphicDataStreamReader;
    // Until the data is ready no waveform appears, but Paint still draws the fade outline.
    if (!Reader || !Reader->DataReady()) return;
    TQMX_StreamingMediaDataObject& M = *FStreamingMediaDataObject;
    TWaveformPaint P;
    // The picture begins where the sound does. With a start at 10 s and a start offset of 2 s it
    // starts at the pixel of 12 s; a negative offset leaves it at the command's left edge.
    P.Left = std::max(Left, SpurControl->PositionToPixel(PossibleStartZeit() + M.StartOffsetTime(), true));
    P.Right = Right;
    P.Top = Top;
    P.Bottom = Bottom;
    // The volume-point row shows each output channel's level in a lane.
    TBaseCustomSubTracksSpurControl* Track = SubTrackOf(SpurControl);
    const int VolumeRow = TWaveVolumeCommand::Class().SubTrackNr();
    if (Track && VolumeRow >= 0 && Track->SubTrackVisible(VolumeRow)) {
        const TSubTrackRowGeometry Row = Track->CalcCommandYPosVars(VolumeRow, -1);
        P.LanesTop = Row.Top;
        P.LanesHeight = Row.Height;
    }
    P.PixelToPosition = [SpurControl](int Pixel) { return SpurControl->PixelToPosition(Pixel, true); };
    // The volume points are those at this command's own address; without a list manager the list
    // stays as it was constructed.
    if (TCustomCommandListmanager* CM = ParentCommandListManager())
        P.VolumePoints = VolumePointsOf(CM->GetCommandList(TWaveVolumeCommand::Class(), Address(), false));
    P.FadeIn = FFadeIn;
    P.FadeOut = FFadeOut;
    P.Wave = SpurControl->SubTracksTrack()->CommandColor(stcSelected_Normal);
    // Set before the colour is copied to Channel, so both are drawn half transparent.
    P.Wave.setAlpha(128);
    P.Channel = P.Wave;
    ::PaintWaveform(G, *Reader, M, P);
}

QString TWaveReferenceCommand::GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) {
    if (AMode == msmIdle) return {};
    using Parent = TWaveFadeValuesCustomCommand;
    const auto Time = [](int64_t Position) { return Services_PositionToTimeStr(Position, false); };
    const int64_t From = PlayFromPosition();
    QString Result;
    // Level is a set of bits. Each part asks the base class for its own bit alone, which puts the
    // base text directly before the matching text of this class; passing on the whole Level would
    // deliver all base texts at once.
    if (Level & ModeDescriptionLevel(gmdlFirst)) {
        Result += Parent::GetModeDescription(AMode, ModeDescriptionLevel(gmdlFirst));
        switch (AMode) {
            case msmMoveDauer:
                // The end inside the file is the play-from position plus the command's duration:
                // from 5 s with a duration of 10 s, it plays to 15 s.
                Result += QStringLiteral(" [Playing to: %1]\r\n").arg(Time(From + Dauer()));
                break;
            case msmWRMovePlayFromPosition:
                Result += QStringLiteral("Playing from: %1").arg(Time(From)) +
                          QStringLiteral("  to: %1\r\n").arg(Time(From + Dauer()));
                break;
            case msmWRMoveFadeIn:
                Result += QStringLiteral("Fade-in: %1\r\n").arg(Time(FFadeIn));
                break;
            case msmWRMoveFadeOut:
                Result += QStringLiteral("Fade-out: %1\r\n").arg(Time(FFadeOut));
                break;
            case msmMirevoObjectLoadObject_Move_StreamingMedia_Volume:
                // Four significant digits, so a factor of 0.70710678 reads 0.7071.
                Result += QStringLiteral("Volume: %1\r\n")
                              .arg(QString::number(FStreamingMediaDataObject->AudioMasterVolumeFactor(), 'g', 4));
                break;
            default:
                break;
        }
    }
    if (Level & ModeDescriptionLevel(gmdlMiddle)) {
        Result += Parent::GetModeDescription(AMode, ModeDescriptionLevel(gmdlMiddle));
        Result += QStringLiteral("\r\nWavefile: %1  ").arg(FWaveDateiName);
        Result += QStringLiteral("\r\nPlaying from: %1").arg(Time(From));
        Result += QStringLiteral("  to: %1  ").arg(Time(From + Dauer()));
        Result += QStringLiteral("\r\nFade-in: %1  ").arg(Time(FFadeIn));
        Result += QStringLiteral("\r\nFade-out: %1  ").arg(Time(FFadeOut));
        Result += QStringLiteral("\r\nVolume: L: %1  R: %2  ").arg(VolumeToDBStr(FVolumeL), VolumeToDBStr(FVolumeR));
    }
    // This class adds nothing to the last part, but still has to pass it on or the base class's
    // closing text would be lost.
    if (Level & ModeDescriptionLevel(gmdlLast))
        Result += Parent::GetModeDescription(AMode, ModeDescriptionLevel(gmdlLast));
    return Result;
}
