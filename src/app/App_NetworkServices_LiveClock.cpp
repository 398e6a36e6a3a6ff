// The instance link's live-clock entries: the transport's live clock streams.
// Kept apart from the other network entries because it needs nothing but the
// streams.
#include "app/App_NetworkServices.h"

#include "services/TransportServices.h"
#include "timeline/LiveClock_Streams.h"

// The entries outlive this call, so each lambda captures by value: either the Streams function
// pointer or streamAt, which carries its own copy of it. Capturing by reference would leave them
// dangling once the function returns.
void FillLiveClockStreamEntries(TTransportServices& Services, TLiveClockStreamManager* (*Streams)()) {
    // The stream at Address while the streams exist; none otherwise.
    const auto streamAt = [Streams](int Address) -> TLiveClockStream* {
        // Asked anew on every call and not kept, so a manager created or replaced after the
        // filling is still found.
        TLiveClockStreamManager* manager = Streams ? Streams() : nullptr;
        return manager ? manager->LiveClockStream(Address) : nullptr;
    };
    Services.LiveClockStreamCount = [Streams] {
        TLiveClockStreamManager* manager = Streams ? Streams() : nullptr;
        return manager ? manager->LiveClockStreamCount() : 0;
    };
    Services.LiveClockStreamPosition = [streamAt](int Address) {
        TLiveClockStream* stream = streamAt(Address);
        // A missing stream reads as 0, which a caller cannot tell from a stream standing at
        // position 0.
        return stream ? stream->Position() : int64_t{0};
    };
    Services.SetLiveClockStreamPosition = [streamAt](int Address, int64_t Position) {
        // Without a stream at Address the value is dropped silently; the other setters do the
        // same.
        if (TLiveClockStream* stream = streamAt(Address)) stream->SetPosition(Position);
    };
    Services.LiveClockStreamSpeedRate = [streamAt](int Address) {
        TLiveClockStream* stream = streamAt(Address);
        // The fallback is 1.0, not 0, so a position advanced by this rate keeps normal speed.
        return stream ? stream->SpeedRate() : 1.0;
    };
    Services.SetLiveClockStreamSpeedRate = [streamAt](int Address, double Rate) {
        if (TLiveClockStream* stream = streamAt(Address)) stream->SetSpeedRate(Rate);
    };
    Services.SetLiveClockStreamClientMode_ServerSpeedRate = [streamAt](int Address, double Rate) {
        // Written straight to the stream's field; SetSpeedRate is not called here.
        if (TLiveClockStream* stream = streamAt(Address)) stream->ClientMode_ServerSpeedRate = Rate;
    };
    Services.SetLiveClockStreamClientMode_ResynctoNormalSpeedTimeOut = [streamAt](int Address, int64_t TimeOut) {
        if (TLiveClockStream* stream = streamAt(Address)) stream->ClientMode_ResynctoNormalSpeedTimeOut = TimeOut;
    };
}
