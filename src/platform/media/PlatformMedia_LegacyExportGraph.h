#pragma once
// The export pipeline of the legacy audio/video export's techniques "AVI
// (2.0)", "MPG", "WMV", "WMA", "MP3" and "WAV": the program's own source
// "ZEL mirevoStreamingSource" feeds the chosen encoders, a muxer and a file
// sink (`avimux`; the chosen muxer and file sink; `asfmux` with the
// library's WMV and WMA encoders; or the "ZEL Destination filter" before
// `filesink`). Converters and, where a muxer needs one, a parser are put in
// between by themselves. The pipeline has no clock: it runs as fast as the
// export loop delivers. Every step reports a line with its result text.
//
// Built and driven on the export's thread (the main thread); the pipeline's
// own threads only move the buffers.

#include "platform/media/PlatformMedia.h"
#include "platform/media/PlatformMedia_StreamingSource.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace DShow {

// "OK (<hex>)" or "ERROR (<hex> <text>)" / "ERROR (<hex> unknown/no
// description)" of a result.
QString LegacyResultText(HRESULT hr);

enum class TLegacyGraphTechnique { AVI2, MPG, WMV, WMA, MP3, WAV };

struct TLegacyGraphSettings {
    TLegacyGraphTechnique Technique = TLegacyGraphTechnique::AVI2;
    QString FileName;
    // The streams that run (WMV always carries audio).
    bool Video = false;
    bool Audio = false;
    // Factories of the chosen encoders ("" none: the stream goes on raw).
    QString VideoEncoder, AudioEncoder;
    // The encoder's output format chosen among its stream configurations
    // (a caps text, "" none).
    QString VideoStreamCaps, AudioStreamCaps;
    // "MPG": the chosen muxer and file sink (factories, "" none).
    QString Muxer, FileSink;
    // Encoder properties set before the pipeline runs (name, value text).
    std::vector<std::pair<QString, QString>> VideoEncoderProperties, AudioEncoderProperties;
    // "WMV"/"WMA": the ASF muxer's preroll (the buffer window) and the audio
    // encoder's sample rate (0: the source's).
    uint64_t AsfPrerollMS = 1000;
    int AudioEncoderRate = 0;
    // "WMV"/"WMA": the profile's name and description, written as the
    // file's title and description.
    QString ProfileName, ProfileDescription;
};

class TLegacyExportGraph {
public:
    // One line of the building log: a text starting with "\r\n" opens a new
    // line, any other is appended to the current one.
    using TLog = std::function<void(const QString& Text)>;

    TLegacyExportGraph() = default;
    ~TLegacyExportGraph();
    TLegacyExportGraph(const TLegacyExportGraph&) = delete;
    TLegacyExportGraph& operator=(const TLegacyExportGraph&) = delete;

    // Builds the pipeline around Source (kept alive by the caller until
    // Release). The first failing step ends the building with its result.
    HRESULT Build(TQMX_mirevoStreamingSourceFilter& Source, const TLegacyGraphSettings& Settings, const TLog& Log);
    // Starts the pipeline (the source's pads then offer buffers).
    HRESULT Play();
    // Ends the linked streams and waits for the file to be finished (S_OK),
    // the pipeline's error (E_FAIL, LastError) or the time-out (VFW_E_TIMEOUT).
    HRESULT Finish(uint32_t TimeOutMS);
    // Stops and drops the pipeline (the source leaves it).
    void Release();
    // The pipeline's first error message ("" none).
    QString LastError();
    bool IsBuilt() const { return FPipeline != nullptr; }
    bool VideoLinked() const { return FVideoLinked; }
    bool AudioLinked() const { return FAudioLinked; }

private:
    void* FPipeline = nullptr;  // GstPipeline*
    void* FSource = nullptr;    // GstElement* of the source, while in the pipeline
    TQMX_mirevoStreamingSourceFilter* FSourceFilter = nullptr;
    bool FVideoLinked = false;
    bool FAudioLinked = false;
    QString FLastError;
};

}  // namespace DShow
