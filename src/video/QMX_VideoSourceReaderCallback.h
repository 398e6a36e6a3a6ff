#pragma once
// The callback of a video player's source reader: the reader answers each
// read on its own thread here, and the player takes the decoded frame into
// its frame buffers (QMX_VideoOnTexture_Player_Reader.cpp).

#include "platform/media/PlatformMedia_SourceReader.h"

class TQMX_VideoOnTexture_Player;

class TSourceReaderCallback : public DShow::IDSSourceReaderCallback {
public:
    // A plain reference: the player releases its reader (ending the
    // reader's thread) before it goes.
    explicit TSourceReaderCallback(TQMX_VideoOnTexture_Player* Player) : FVideoOnTexture_Player(Player) {}
    void OnReadSample(HRESULT Status, uint32_t StreamIndex, uint32_t StreamFlags, int64_t Timestamp,
                      const DShow::TDSReaderSample* Sample) override;
    void OnFlush(uint32_t StreamIndex) override;
    void OnStreamError(uint32_t StreamIndex, HRESULT Status) override;

private:
    TQMX_VideoOnTexture_Player* FVideoOnTexture_Player = nullptr;
};
