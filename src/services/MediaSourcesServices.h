#pragma once
// What the media sources (the streaming-media manager) answer to the layers
// below them.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include "foundation/ZEL_Services.h"

class TCustomCommand;

// What the filter page of the global settings shows of the manager.
struct TMediaFilterLists {
    QStringList Filters;        // every filter's name, sorted
    QStringList UnusedFilters;  // the filters not to use
    QStringList SourceFilters;
    QStringList AudioDecoders;  // "[None]" first
    QStringList VideoDecoders;  // "[None]" first
    QString DefaultSourceFilter;
    QString DefaultAudioDecoder;
    QString DefaultVideoDecoder;
};

enum class TMediaDefaultFilter { Source, AudioDecoder, VideoDecoder };

// One property of a filter, shown read only.
struct TMediaFilterProperty {
    QString Name;
    QString TypeName;
    QString Value;
    QString Description;
    bool Writable = false;
};

// What the codec scan found for one command.
enum class TCodecCheckResult { NotChecked, Unchanged, Changed };

// Provider: 13 media sources
// Filled by: media sources
struct TMediaSourcesServices {
    // Frees the streaming-media objects their commands released; FreeAll
    // frees every data object still listed, at shutdown (unset: nothing
    // freed).
    std::function<void(bool FreeAll)> FreeReleasedStreamingMediaObjects;
    // The manager's filter lists and default filters (unset: all empty).
    std::function<TMediaFilterLists()> FilterLists;
    // Replaces the unused-filter list (the manager writes it) and rebuilds
    // the filter lists (unset: nothing stored).
    std::function<void(const QStringList& UnusedFilters)> StoreUnusedFiltersAndRescan;
    // Makes the filter of this exact name the default of its kind; a name
    // that is no filter leaves none (unset: nothing changes).
    std::function<void(TMediaDefaultFilter Which, const QString& FilterName)> SetDefaultFilter;
    // The properties of the filter of this exact name, made by its factory
    // name only; false when no filter has the name (unset: false).
    std::function<bool(const QString& FilterName, QList<TMediaFilterProperty>& Properties)> FilterProperties;

    // Streaming-media manager: readies itself for the main window's ordered
    // shutdown (unset: the step is logged and skipped).
    std::function<void()> PrepareStreamingMediaManager;

    // Probes the media of a load-object command again, for the main window's
    // codec check, and tells whether its stream configuration changed;
    // NotChecked for any other command and for media without audio, video or
    // source name (unset: NotChecked).
    std::function<TCodecCheckResult(TCustomCommand* Command)> CheckUsedCodecs;
    // ---- Asked by the foundation's helpers ----------------------------------
    // Whether the media layer's stream reader can open a URL with this
    // extension (unset: no URL is such a stream).
    std::function<bool(const QString& Name)> MediaStreamURLCheck;
};

inline void SetMediaSourcesServices(const TMediaSourcesServices& Services) {
    TServiceSlot<TMediaSourcesServices>::Set(Services);
}
inline const TMediaSourcesServices& MediaSourcesServices() { return TServiceSlot<TMediaSourcesServices>::Get(); }
