#pragma once
// The voice callback of a waveplayer: FAudio hands the callback's address
// back, so the callback table is the first member and the owner follows it.

#include "audio/XAudio2_WavePlayer.h"

#include <FAudio.h>

struct TXAudio2WavePlayerVoiceCallbackNative {
    FAudioVoiceCallback Callback;
    TXAudio2WavePlayer* Owner;

    explicit TXAudio2WavePlayerVoiceCallbackNative(TXAudio2WavePlayer* Player);
};
