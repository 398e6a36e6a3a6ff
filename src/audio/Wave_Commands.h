#pragma once
// The commands of the wave track: the common base TWaveCommand, the base of
// the value commands that belong to a wave reference (with the search for
// that reference) and the volume point, whose values are the output channels'
// volume factors. Nothing is pushed to the audio engine: the wave mixer's
// update pass (WaveCommands_UpdateStreams) hands each wave reference and the
// volume points of its address to the stream readers.

#include "timeline/CustomSubTrack_FadeValues.h"

#include <QString>

#include <atomic>
#include <cstdint>

class IWaveMixerStreamReaderManager;
class TCommandListmanager;
class TWaveMixer;
class TQMX_AudioStreamReaderManager;
class TWaveReferenceCommand;

// The track control class of the wave commands.
extern const TClassRef TWaveSpurControl_ClassRef;
// The wave addresses 0..7.
constexpr int WaveCommand_MAXAddress = 7;
// Unity volume of the 0..1024 volume scale.
constexpr int WaveVolumeUnity = 1024;

class TWaveCommandClass : public TCustomSubTrackFadeValuesCommandClass {
public:
    QString ClassName() const override { return QStringLiteral("TWaveCommand"); }
    const TCustomCommandClass* ClassParent() const override;
    TCustomCommand* Create(TCustomCommandListmanager*) const override { return nullptr; }
    const TClassRef& SpurControlClass() const override { return TWaveSpurControl_ClassRef; }
    const TCustomCommandClass& MoveDauerAndStartZeitCommandClass() const override;
    int CommandClass_GUID() const override { return 1; }
    int MINAddress() const override { return 0; }
    int MAXAddress() const override { return WaveCommand_MAXAddress; }
    QString CommandSpurTypInfo() const override { return QStringLiteral("Wave-track"); }
};

class TWaveFadeValuesCustomCommandClass : public TWaveCommandClass {
public:
    QString ClassName() const override { return QStringLiteral("TWaveFadeValuesCustomCommand"); }
    const TCustomCommandClass* ClassParent() const override;
};

class TWaveCommand : public TCustomSubTrackFadeValuesCommand {
public:
    static const TCustomCommandClass& Class();

protected:
    TWaveCommand(TCustomCommandListmanager* AOwner, const TCustomCommandClass& AClass);
};

class TWaveFadeValuesCustomCommand : public TWaveCommand {
public:
    static const TCustomCommandClass& Class();

    // The wave reference this command belongs to. SearchAddress < 0 or above
    // the highest address: start at the own address. Without AllowSearch only
    // that address is tried, and with AddressDiff 0 at the own address the
    // answer comes from the cache while the command lists are unchanged.
    // FoundDirect (optional): whether the first or the connected hit is
    // selected or held by a mouse edit.
    bool FindWaveReference(TWaveReferenceCommand*& BaseCommand, int SearchAddress, bool AllowSearch,
                           bool CheckForHasVisibleDataToDraw, int AddressDiff, int ConnectionDiff, bool* FoundDirect);
    bool FindReferenceLoadObjectCommand(TCustomCommand*& BaseCommand, int SearchAddress, bool AllowSearch,
                                        bool CheckForHasVisibleDataToDraw, int& AddressDiff, int& ConnectionDiff,
                                        bool& FoundDirect) override;

protected:
    TWaveFadeValuesCustomCommand(TCustomCommandListmanager* AOwner, const TCustomCommandClass& AClass);

private:
    // One attempt at Address; the candidate or null.
    TWaveReferenceCommand* ReferenceAtAddress(int Address);

    std::atomic<TWaveReferenceCommand*> FReferenceLoadObjectCommand{nullptr};
    std::atomic<int> FReferenceLoadObjectCommand_ParentCommandListManager_LastChangeTag{-1};
    std::atomic<bool> FReferenceCacheValid{false};
};

class TWaveVolumeCommand : public TWaveFadeValuesCustomCommand {
public:
    explicit TWaveVolumeCommand(TCustomCommandListmanager* AOwner);
    static const TCustomCommandClass& Class();

    int VolumeL() const { return FVolumeL; }
    int VolumeR() const { return FVolumeR; }
    // Clamped to 0..1024; value 0 (value 1 for the right) becomes the volume
    // as a factor of unity.
    void SetVolumeL(int Value);
    void SetVolumeR(int Value);

    int Used_Num_Values() const override;
    QString Used_Value_Names(int Index) const override;
    QString GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) override;
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    void LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;

private:
    int FVolumeL = WaveVolumeUnity;
    int FVolumeR = WaveVolumeUnity;
};

// Registers the wave command classes with the command-class registry.
void RegisterWaveCommandClasses();

// The wave track's part of the wave mixer's update pass: every wave
// reference within 30 s of Centre (and of MixingAt, where the mixer mixes,
// and of everything between) gets its stream reader made, updated or dropped
// (confirmed at Stamp), with the volume points of its address. Stop
// (optional) ends the walk early.
void WaveCommands_UpdateStreams(TCommandListmanager& Commands, TQMX_AudioStreamReaderManager& Readers, int64_t Centre,
                                int64_t Stamp, const std::atomic<bool>* Stop, int64_t MixingAt);

// The same for the wave mixer's update pass (its UpdateStreams service):
// the current project's commands around the transport's play position and
// where the mixer's blocks are being mixed (ahead of it while playing, or
// far from it in an offline render).
void WaveCommands_UpdateMixerStreams(TWaveMixer& Mixer, IWaveMixerStreamReaderManager& Manager, int64_t Stamp);
