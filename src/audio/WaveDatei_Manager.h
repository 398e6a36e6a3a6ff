#pragma once
// 16-bit PCM WAV documents (TWaveDatei) with their peak side file (".WIF")
// and temporary peak levels (".WI1" to ".WI3"), the destructive edit
// operations on them, and the one list of open documents
// (TGlobalWaveDateiManager).
//
// Frame counts, positions and byte sizes are 64-bit: a WAV file may reach
// the 4 GiB its 32-bit RIFF size allows. A write that would take the file
// past that limit writes nothing.
//
// Lock order: CS_WaveFileAccess before CS_GraphicFileAccess.

#include "foundation/DataFile.h"

#include <QFile>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// One peak record: the largest and smallest sample of each channel over the
// frames it covers (for one channel rp = lp and rm = lm). 8 bytes on disk,
// little-endian, in the side file and the level files alike.
struct TWaveGraphicSample {
    int16_t lp = 0;
    int16_t lm = 0;
    int16_t rp = 0;
    int16_t rm = 0;
    bool operator==(const TWaveGraphicSample&) const = default;
};
static_assert(sizeof(TWaveGraphicSample) == 8);
using TWaveGraphicSampleArray = std::vector<TWaveGraphicSample>;

// Bars from the zero line, or the true extremes as a line.
enum class TWaveDarstellung { Balken, Linie };

// The format record of a WAV file's "fmt " chunk (its first 18 bytes).
struct TWaveFormatRecord {
    uint16_t FormatTag = 0;
    uint16_t Channels = 0;
    uint32_t SamplesPerSec = 0;
    uint32_t AvgBytesPerSec = 0;
    uint16_t BlockAlign = 0;
    uint16_t BitsPerSample = 0;
    uint16_t ExtraBytes = 0;
};

// A RIFF chunk as the file layer walks it.
struct TRiffChunkInfo {
    uint32_t ckid = 0;
    uint32_t cksize = 0;
    uint32_t fccType = 0;
    int64_t dwDataOffset = 0;
    bool Dirty = false;
};

// What the RIFF header of a WAV file tells, as WalkWaveRiff finds it: the
// first fmt chunk and the first data chunk after it. The walk stops at the
// data chunk, at a chunk that claims more bytes than the file holds (which
// TooLong names), at a fmt chunk under 16 bytes or where a read fails.
struct TWaveRiffLayout {
    TRiffChunkInfo Riff, Fmt, Data;
    TWaveFormatRecord Format;
    int64_t FileLength = 0;
    bool HaveFmt = false;
    bool HaveData = false;
    bool RiffTooLong = false;  // the RIFF size reaches past the end of the file
    bool FmtTooShort = false;
    bool ReadFailed = false;
    TRiffChunkInfo TooLong;  // ckid 0: none
};
// False for a file that does not begin with a RIFF header.
bool WalkWaveRiff(QFile& File, TWaveRiffLayout& Layout);
// The log's words for a WAV file whose data chunk claims more bytes than the
// file holds; empty for any other file (or none).
QString WaveDataSizeLie(const QString& FileName);

struct TWaveDateiInformation {
    std::unique_ptr<QFile> GrafikDateiStream;  // the side file
    std::unique_ptr<QFile> WaveDateiStream;    // read-only, for waveform reads
    std::unique_ptr<QFile> WaveDateiHandle;    // counting, reading and writing
    int64_t WaveDataOffset = 0;
    TWaveFormatRecord Format;
};

struct TTempGrafikDatei {
    std::unique_ptr<QFile> DateiStream;
    QString DateiName;
};

// Frames per peak record of the side file.
constexpr int64_t cWaveGraphicSamplesPerRecord = 200;
// Records of one level combined into one record of the next.
constexpr int64_t cWaveGraphicLevelFactor = 20;
// Byte offset of the frames in a file this layer creates.
constexpr int64_t cWaveNewFileHeaderBytes = 46;
// Silent frames a new file starts with.
constexpr int64_t cWaveNewFileFrames = 200;
// The largest file a RIFF header can describe (its size field is file
// length - 8 in 32 bits).
constexpr int64_t cWaveMaxFileBytes = int64_t(UINT32_MAX) + 8;

inline constexpr const char* cWaveFormatErrorText = "Only 16bit wave files in PCM format can be used.";
inline constexpr const char* cWaveFormatErrorCaption = "Wrong WAVE-format";

class TGlobalWaveDateiManager;

// The peak side file (".WIF") of a WAV file: in the cache folder (the Temp
// folder without one), named after the WAV and its full path, so that no
// derived file lies beside a WAV the user exported or chose. Its level files
// (".WI1" to ".WI3") lie beside it.
QString WaveSideFileName(const QString& WaveFile);

class TWaveDatei : public TDataFile {
public:
    explicit TWaveDatei(TDataFileList* AOwner);
    ~TWaveDatei() override;

    // --- document (own RIFF I/O) ---
    QString WaveDateiName() { return DataFileName(); }
    // Opens that file (OpenFiles).
    void SetWaveDateiName(const QString& Name) { OpenFiles(Name); }
    void OpenFiles(const QString& Name);
    void ReOpenFiles();
    void CloseFiles();
    // Spuren 1 or 2 (0 asks through the manager's new-wave settings); a new
    // file holds 200 silent frames. False when the name is no ".WAV", the
    // file exists and DeleteOldFile is false, or it cannot be written.
    bool CreateWaveDatei(const QString& DName, int Spuren, int SampleRate, bool DeleteOldFile);
    // Frames read; 0 on a read error. Never reads past the data chunk.
    int64_t ReadSamples(int64_t StartSample, int64_t AnzSamples, void* WaveData, int64_t DataSize);
    // Frames written; 0 without room on the drive, past the RIFF limit or
    // when the file cannot be opened for writing.
    int64_t WriteSamples(int64_t StartSample, int64_t AnzSamples, const void* WaveData, int64_t DataSize);
    bool HasSameWaveFormat(const QString& AWaveDateiName);
    void ScanMaxLR(int& L, int& R, const void* WaveData, int64_t WaveDataBytes) const;
    QString Sample_to_StrZeit(int64_t ASample) const;

    QString WaveDateiDrive() const { return FWaveDateiDrive; }
    QString GrafikDateiName() const { return FGrafikDateiName; }
    QString ZusatzGrafikDateiName() const { return FZusatzGrafikDateiName; }
    int64_t FreeSamplesOnDisk();
    int64_t WaveDateiSamples();
    int64_t WaveDateiBytes();
    int64_t WaveDateiMilliseconds();
    bool IsStereo() const { return WaveInfos.Format.Channels == 2; }
    int Channels() const { return WaveInfos.Format.Channels; }
    uint16_t Bytes_per_Sample() const { return WaveInfos.Format.BlockAlign; }
    uint32_t SampleRate() const { return WaveInfos.Format.SamplesPerSec; }
    int64_t WaveDataOffset() const { return WaveInfos.WaveDataOffset; }
    TWaveDarstellung WaveDarstellung() const {
        return FWaveDarstellung == 0 ? TWaveDarstellung::Balken : TWaveDarstellung::Linie;
    }
    void SetWaveDarstellung(TWaveDarstellung Value);
    bool ReadOnly() const { return FReadOnly; }
    bool FileDirty() const { return FFileDirty; }
    // Read and reset the peak holds of the frames written.
    int WrittenSamplesMaxValueL();
    int WrittenSamplesMaxValueR();
    bool IsOpen() const { return WaveInfos.WaveDateiHandle != nullptr; }

    // --- peaks: side file and levels ---
    // Fills GS[StartIndex..ZielIndex], one entry per column, with the peaks
    // of the frames from StartSample to ZielSample (fixed point, value x
    // 10000) spread evenly over the columns; true when an entry was filled.
    bool ReadGraphicSamples(TWaveGraphicSampleArray& GS, int StartIndex, int ZielIndex, int64_t StartSample,
                            int64_t ZielSample);
    void Berechne_Grafikdaten(int64_t StartSample, int64_t ZielSample, bool mit_Anzeige);
    void OpenTempGrafikFiles(bool ReOpen);
    void CloseTempGrafikFiles();
    void GetPlayedSamplesMaxValues(int& L, int& R, int64_t FromPos, int64_t ActualPos);
    // The level file n (1..3) is open.
    bool TempGrafikDateiOpen(int n) const { return TempGrafikDateien[size_t(n - 1)].DateiStream != nullptr; }
    QString TempGrafikDateiName(int n) const { return TempGrafikDateien[size_t(n - 1)].DateiName; }
    bool GrafikDateiOpen() const { return WaveInfos.GrafikDateiStream != nullptr; }

    // --- edit operations (half-open frame ranges) ---
    bool DeleteSamples(int64_t StartSample, int64_t StopSample);
    bool SilentSamples(int64_t StartSample, int64_t StopSample);
    bool CopySamplesToNewFile(int64_t SampleStart, int64_t SampleStop, const QString& DateiName);
    bool MoveSamplesToNewFile(int64_t SampleStart, int64_t SampleStop, const QString& DateiName);
    int64_t InsertWaveFile(int64_t ZielSamplePos, const QString& DateiName);
    int64_t ReplaceByWaveFile(int64_t ZielSamplePos, const QString& DateiName);
    int64_t MixInWaveFile(int64_t ZielSamplePos, const QString& DateiName);
    bool NormalizeSamples(int64_t StartSample, int64_t StopSample, int Promille, bool PromilleAsMaxValue,
                          int64_t& MaxValuePos);
    bool FadeSamples(int64_t StartSample, int64_t StopSample, int FromPromille, int ToPromille);
    // Cuts the WAV at a byte position and reopens it with fitting sizes;
    // false when nothing was cut.
    bool TruncateWaveFile(int64_t Position);

private:
    bool OpenRiff(const QString& Name, bool& FormatRefused);
    int64_t FileLength();
    void RewriteSizes();
    void OpenGrafikDatei();
    bool GrafikDateiMatches(const QString& FileName);
    void TouchGrafikDatei();
    void UpdateGrafikRecords(int64_t StartSample, int64_t Frames, const uint8_t* Data);
    TWaveGraphicSample RecordFromFrames(const int16_t* Frames, int64_t Count) const;
    TWaveGraphicSample RecordFromDisk(int64_t FirstFrame);
    int64_t ReadFramesFromStream(int64_t FirstFrame, int64_t Count, int16_t* Out);
    bool BuildLevel(int n);
    int64_t TransferBufferBytes(int64_t Frames) const;
    bool WriteExact(int64_t Pos, const int16_t* Frames, int64_t Count);
    // Reads the frames from StartSample to StopSample block by block into
    // Buffer (Frames frames each), lets Change alter each block (the
    // position of its first frame, its frame count) and writes it back;
    // Progressed hears the frames done. False when a read or write fails.
    bool RewriteFrames(int64_t StartSample, int64_t StopSample, std::vector<int16_t>& Buffer, int64_t Frames,
                       const std::function<void(int16_t*, int64_t, int64_t)>& Change,
                       const std::function<void(int64_t)>& Progressed);
    int64_t MixOrReplace(int64_t ZielSamplePos, const QString& DateiName, bool Mix);

    QString FZusatzGrafikDateiName;
    QString FGrafikDateiName;
    QString FWaveDateiDrive;
    int FWrittenSamplesMaxValueL = 0;
    int FWrittenSamplesMaxValueR = 0;
    int64_t FWaveDateiSamples = 0;
    int64_t FWaveDateiBytes = 0;
    int16_t FWaveDarstellung = 0;
    bool FFileDirty = true;
    bool FReadOnly = true;
    TWaveDateiInformation WaveInfos;
    std::array<TTempGrafikDatei, 3> TempGrafikDateien;
    // Guards the graphic (peak) files. Recursive: OpenTempGrafikFiles calls CloseTempGrafikFiles
    // under it.
    std::recursive_mutex CS_GraphicFileAccess;
    // Guards the wave file and its chunk records. Recursive: OpenFiles calls CloseFiles and
    // ReadSamples calls WaveDateiSamples under it.
    std::recursive_mutex CS_WaveFileAccess;
    TRiffChunkInfo MMCKInfo_data;
    TRiffChunkInfo MMCKInfo_fmt;
    TRiffChunkInfo MMCKInfo_Wave;
};

class TGlobalWaveDateiManager : public TDataFileList {
public:
    TGlobalWaveDateiManager() = default;

    // A ".WAV" file, compared without case.
    bool HandlesFile(const QString& FileName) override;
    bool IsDataFileType(const QString& FileName) { return HandlesFile(FileName); }

    int WaveDateiCount() { return GetDataFileCount(); }
    TWaveDatei* GetWaveDatei(int Index) { return static_cast<TWaveDatei*>(GetDataFile(Index)); }
    TWaveDatei* WaveDatei(int Index) { return GetWaveDatei(Index); }

    // Spuren -1 only looks up, 0 asks the user, 1 or 2 creates a missing file
    // with that channel count; nil for every path that ends without a
    // document. DateiName may be changed by the search or the user.
    TWaveDatei* Get_WaveDatei(QString& DateiName, int Spuren, int SampleRate, bool ExactPath);

    // What the wave editor window gives this list; unset, a missing file is
    // not asked for, Spuren 0 gives no new-file settings and a found file
    // becomes a document of this list.
    // The missing-file dialog: true with DateiName replaced when the user
    // chose a file.
    std::function<bool(QString& DateiName, bool SearchTheFile)> FileNotFoundDialog;
    // The new-wave settings: true with the channels and rate on OK.
    std::function<bool(int& Spuren, int& SampleRate)> AskNewWaveSettings;
    // Opens the file on an editor sheet and answers its document (or nil).
    std::function<TWaveDatei*(const QString& DateiName)> OpenEditorDocument;
};

extern TGlobalWaveDateiManager* GlobalWaveDateiManager;
extern QString WaveClipboardPath;

// The unit's start in the first instance: reads the clipboard path from the
// global settings (the default when its folder is missing) and writes it
// back; src/app then creates the manager. The end clears the path after
// src/app freed the manager (with its documents).
void WaveDatei_Manager_UnitInitialization();
void WaveDatei_Manager_UnitFinalization();
