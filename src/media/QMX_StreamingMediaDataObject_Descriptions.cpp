// The data object's description texts: playback configuration, source name,
// chosen streams and played range, and the stream-list lines.

#include "foundation/Global_Helpers.h"
#include "foundation/QMX_ValueFormatting.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "timeline/GlobalMedia_Manager.h"

namespace {

const QString cDescrCRLF = QStringLiteral("\r\n");

// A position (100 ns) as time text, not shortened.
QString descrPositionText(int64_t Pos) {
    // Positions count 100 ns units, so the fallback divides by 10000 to get milliseconds: 15000000
    // becomes 1500 ms. The fallback serves calls made while no GlobalMediaManager exists.
    return GlobalMediaManager ? GlobalMediaManager->PositionToTimeStr(Pos, false) : MSToTimeStr(Pos / 10000);
}

// Milliseconds as time text, not shortened, no leading "+".
QString descrMSText(int64_t MS) {
    return GlobalMediaManager ? GlobalMediaManager->MSToTimeStr(MS, false, false) : MSToTimeStr(MS);
}

// Two decimals and no unit, which the callers append: 44100 gives "44.10".
QString descrKHzText(int SampleRate) { return QString::number(double(SampleRate) / 1000.0, 'f', 2); }

// The caps' "format" field of raw audio ("S16LE", "F32LE", "S24_32LE"...):
// sample width in bits and whether it is float; 0 when unknown.
int descrAudioSampleBits(const QString& Caps, bool& IsFloat) {
    // Cleared before the first return, so the caller has a defined value even when the width comes
    // back as 0.
    IsFloat = false;
    const int At = Caps.indexOf(QStringLiteral("format="));
    if (At < 0) return 0;
    // The 7 is the length of "format=". For "audio/x-raw, format=(string)S24_32LE,
    // rate=(int)48000" the text left here is "(string)S24_32LE, rate=(int)48000"; the next two
    // steps cut it to "S24_32LE".
    QString F = Caps.mid(At + 7);
    const int Close = F.indexOf(QLatin1Char(')'));
    if (F.startsWith(QLatin1Char('(')) && Close > 0) F = F.mid(Close + 1);
    F = F.section(QLatin1Char(','), 0, 0).trimmed();
    // Only names starting with S, U or F carry a width that can be read; any other name counts as
    // unknown.
    if (F.isEmpty() || (F[0] != QLatin1Char('S') && F[0] != QLatin1Char('U') && F[0] != QLatin1Char('F'))) return 0;
    IsFloat = F[0] == QLatin1Char('F');
    int N = 0;
    // Reading stops at the first character that is not a digit, so "S24_32LE" gives 24 and the 32
    // after the underscore is ignored.
    for (int i = 1; i < F.size() && F[i].isDigit(); ++i) N = N * 10 + F[i].digitValue();
    return N;
}

// The media subtype's name: the caps structure's name ("audio/x-raw").
QString descrSubTypeText(const DShow::TDSMediaType& T) { return T.Caps.section(QLatin1Char(','), 0, 0).trimmed(); }

// The audio list puts this text right behind the channel count. Counts without a case, such as 5
// or 7, add nothing, so only the number shows.
QString descrChannelLayout(int Channels) {
    switch (Channels) {
        case 0:
            return QStringLiteral("[?Null?]");
        case 1:
            return QStringLiteral("[Mono]");
        case 2:
            return QStringLiteral("[Stereo]");
        case 3:
            return QStringLiteral("[2.1]");
        case 4:
            return QStringLiteral("[Quad Surround]");
        case 6:
            return QStringLiteral("[5.1 Surround]");
        case 8:
            return QStringLiteral("[7.1 Surround]");
        default:
            return QString();
    }
}

}  // namespace

// With live clock and audio on, the short form is "LA " and the long one "[Live/Loop, Audio]: ".
// With nothing on, the short form is still one blank and the long one "[]: ", so a name can follow
// directly.
QString TQMX_StreamingMediaDataObject::PlaybackConfig_Description(bool ShortForm) {
    QStringList Items;
    if (FUseLiveClock) Items << (ShortForm ? QStringLiteral("L") : QStringLiteral("Live/Loop"));
    if (StreamAudio()) Items << (ShortForm ? QStringLiteral("A") : QStringLiteral("Audio"));
    if (StreamVideo()) Items << (ShortForm ? QStringLiteral("V") : QStringLiteral("Video"));
    if (ShortForm) return Items.join(QString()) + QLatin1Char(' ');
    return QLatin1Char('[') + Items.join(QStringLiteral(", ")) + QStringLiteral("]: ");
}

QString TQMX_StreamingMediaDataObject::SourceName_Description(bool ShortForm, bool PlaybackConfig) {
    QString R = PlaybackConfig ? PlaybackConfig_Description(ShortForm) : QString();
    if (SourceType() == smstCaptureDevice) {
        // A capture device is shown by its configured description. Without a configuration only
        // the prefix remains.
        if (auto* C = CaptureDeviceConfig()) R += C->FFilterNameDescr;
    } else {
        R += ShortForm ? GetFileNameOnly(SourceName()) : SourceName();
    }
    return R;
}

QString TQMX_StreamingMediaDataObject::SourceData_Description(bool ShortForm) {
    QString R;
    // The long form puts a line break between parts but not before the first. The short form joins
    // them with nothing, so the from, to and offset texts below bring their own leading blank.
    auto part = [&](const QString& Text) {
        if (!ShortForm && !R.isEmpty()) R += cDescrCRLF;
        R += Text;
    };
    const int A = AudioSourceIndex();
    // A negative index means no audio stream is chosen. From 0 up, AudioSourceStreamInfos must
    // return an entry, because it is dereferenced at once; the video branch relies on the same.
    if (A >= 0) {
        const TQMX_MediaStreamInfos* S = AudioSourceStreamInfos();
        const QString Idx = QString::number(A), D = descrPositionText(S->FDuration),
                      C = QString::number(S->FAudioChannels), K = descrKHzText(S->FMediaType.SampleRate);
        part(ShortForm ? QStringLiteral("A[") + Idx + "]: " + " D:" + D + " C:" + C + " SR:" + K + "kHz"
                       : QStringLiteral("Audio[") + Idx + "]: " + cDescrCRLF + " Duration: " + D + cDescrCRLF +
                             " Channels: " + C + cDescrCRLF + " Samplerat: " + K + "kHz");
    }
    const int V = VideoSourceIndex();
    if (V >= 0) {
        const TQMX_MediaStreamInfos* S = VideoSourceStreamInfos();
        // The right and bottom edges serve as width and height. The cast drops the fraction of the
        // frame rate, so 29.97 reads "29fps" here, while the stream list shows two decimals.
        const QString Idx = QString::number(V), D = descrPositionText(S->FDuration),
                      Size = QString::number(S->FVideoRight) + "x" + QString::number(S->FVideoBottom) + "@" +
                             QString::number(int64_t(S->FFrameRate)) + "fps";
        part(ShortForm ? QStringLiteral("V[") + Idx + "]: " + " D:" + D + " " + Size
                       : QStringLiteral("Video[") + Idx + "]: " + cDescrCRLF + " Duration: " + D + cDescrCRLF +
                             " Size: " + Size);
    }
    // A position of 0 means nothing was set, and its part is left out; the same goes for the end
    // position and the start offset.
    if (FPlayFromPos > 0)
        part((ShortForm ? QStringLiteral(" from:") : QStringLiteral("Play-from:")) + descrPositionText(FPlayFromPos));
    if (FPlayToPos > 0)
        part((ShortForm ? QStringLiteral(" to:") : QStringLiteral("Play-to:")) + descrPositionText(FPlayToPos));
    if (FStartOffsetTime > 0)
        part((ShortForm ? QStringLiteral(" Start-offset:") : QStringLiteral("Start-offset:")) +
             descrPositionText(FStartOffsetTime));
    return R;
}

// Lines are appended to Items without clearing it. Without a media informator the list stays as it
// is.
void TQMX_StreamingMediaDataObject::PopulateStringsWithAudioStreamInfos(QStringList& Items) {
    TQMX_MediaInformator* I = MediaInformator();
    if (!I) return;
    const int N = I->AudioStreamCount();
    for (int i = 0; i < N; ++i) {
        const TQMX_MediaStreamInfos* S = I->GetAudioStreamInfos(i);
        const auto& T = S->FMediaType;
        // The numbers shown start at 1 while the streams are indexed from 0.
        QString L = QString::number(i + 1) + ". " + S->FStreamDescription + " " + descrMSText(S->FDurationMS) + "  " +
                    descrSubTypeText(T) + "  " + descrKHzText(T.SampleRate) + "kHz" + "  " +
                    QString::number(S->FAudioChannels) + "channels" + descrChannelLayout(S->FAudioChannels);
        bool IsFloat = false;
        const int B = descrAudioSampleBits(T.Caps, IsFloat);
        if (B > 0) L += IsFloat ? QStringLiteral("  float") : QStringLiteral("  int") + QString::number(B);
        const bool Raw = descrSubTypeText(T) == QStringLiteral("audio/x-raw");
        // Only raw audio has a rate that follows from its format: 48000 Hz, 2 channels and 16 bits
        // give 48000 * 2 * 16 / 8 = 192000 bytes/s. The cast comes first so that the product is
        // formed in 64 bits. An unknown width makes it 0, and the text is left out.
        const int64_t BytesPerSecond = Raw ? int64_t(T.SampleRate) * S->FAudioChannels * B / 8 : 0;
        if (BytesPerSecond > 0) L += QStringLiteral("  @") + QString::number(BytesPerSecond) + "bytes/s";
        Items << L;
    }
}

// Works like the audio list, appending one line per stream, with frame rate and picture size in
// place of the sample data.
void TQMX_StreamingMediaDataObject::PopulateStringsWithVideoStreamInfos(QStringList& Items) {
    TQMX_MediaInformator* I = MediaInformator();
    if (!I) return;
    const int N = I->VideoStreamCount();
    for (int i = 0; i < N; ++i) {
        const TQMX_MediaStreamInfos* S = I->GetVideoStreamInfos(i);
        const auto& T = S->FMediaType;
        QString L = QString::number(i + 1) + ". " + S->FStreamDescription + " " + descrMSText(S->FDurationMS) + "  " +
                    QString::number(S->FFrameRate, 'f', 2) + "fps" + "  (" + QString::number(S->FVideoRight) + "x" +
                    QString::number(S->FVideoBottom);
        L += QStringLiteral(")  ") + descrSubTypeText(T);
        Items << L;
    }
}
