#pragma once
// The macro files' track-kind check: the collected addresses of every track
// kind, written with a macro and compared when one is pasted.

struct TTransportServices;

// The macro's addresses and their reset at the transport's release
// (InstallTransportServices sets them).
void FillEditLockServicesEntries(TTransportServices& S);
