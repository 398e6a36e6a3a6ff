#pragma once
// What the web server's live channels and the instance link ask of the
// subsystems above them: the main window (idle rate, application volume and
// mute), the control track (its manager's switch, its commands list and the
// control states in force), the wave mixer (muted wave addresses), the live
// clock streams of the transport, the media search and the multi-head
// presets. Filled once at start-up, before the transport is created; each
// entry looks its provider up when it is called.

struct TTransportServices;
struct TWindowLayerServices;
class TLiveClockStreamManager;

// Makes the instance link's browser of the network neighbourhood, which the
// window layer's entry asks.
void InstallLinkEntries();
// The instance link's entries: the live clock streams' of the transport
// (InstallTransportServices sets them) and the network neighbourhood
// (InstallWindowLayerServices sets it).
void FillNetworkServicesEntries(TTransportServices& S);
void FillNetworkServicesEntries(TWindowLayerServices& S);

// The live-clock entries of the link, answered by Streams (the transport's
// streams; none: the neutral answers).
void FillLiveClockStreamEntries(TTransportServices& Services, TLiveClockStreamManager* (*Streams)());

// The web server: its window, the adapters' live channels and what its web
// pages ask of the subsystems above it.
void RegisterWebServer();
