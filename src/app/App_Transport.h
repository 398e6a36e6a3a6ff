#pragma once
// What the transport (the global media manager) answers to the layers below
// it: a save runs, a macro loads, the loading project was changed by its load.

struct TTransportServices;

// Fills the transport's services: its own entries, the macro's addresses
// (App_EditLockServices), its release in the ordered shutdown
// (App_MainWindow) and the link's live clock entries (App_NetworkServices).
// Each entry looks its object up when it is called and answers the neutral
// value while there is none.
void InstallTransportServices();
// The transport's own entries.
void FillTransportEntries(TTransportServices& S);

// The transport.
void RegisterTransport();
