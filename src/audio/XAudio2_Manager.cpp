#include "audio/XAudio2_Manager.h"
#include "audio/XAudio2_WavePlayer.h"
