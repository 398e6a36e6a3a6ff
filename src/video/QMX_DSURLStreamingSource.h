#pragma once
// The program's own source element for network streams, "ZEL
// URLStreamingSource" (factory "zelurlstreamingsource"): it reads http,
// https and tcp locations (and nothing else; every location passes
// IsAllowedMediaLocation first) through the media library's network source,
// keeps a network buffer of 5000 ms in front of its one output pin "Out0",
// gives up an open or read that gets no answer within 20 s (the stream
// fails to load), and reports its buffering as a short text
// ("actual-infos") and in the log. Registered above the media library's
// own network sources, so that every graph that opens such a location (the
// video players' source step among them) gets it. Windows Media network
// streams have no decoder here: they are refused as an unsupported format.

#include <QString>

constexpr int cURLStreamingSourceBufferMS = 5000;
constexpr int cURLStreamingSourceOpenLimitMS = 20000;

namespace URLStreamingSource {

// The element's class and factory names.
inline constexpr const char* cLongName = "ZEL URLStreamingSource";
inline constexpr const char* cFactoryName = "zelurlstreamingsource";

// Registers the element once (the media library is initialised first);
// true when it is registered.
bool Register();
bool IsRegistered();

// Whether the element takes the location: an http, https or tcp location
// that IsAllowedMediaLocation accepts and that is not a Windows Media
// network stream. Reason says why not.
bool AcceptsLocation(const QString& Location, QString* Reason = nullptr);

// The buffering text of a state: without a start "ZEL URL-reader...";
// while buffering " Buffering: " percent "%" (and the seconds still needed
// below 100%); else " Buffer: " percent "%".
QString ActualInfosText(bool Started, bool Buffering, int Percent, int64_t RemainingMS);

}  // namespace URLStreamingSource
