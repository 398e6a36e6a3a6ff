#pragma once
// What the transport (the global media manager) answers to the layers below
// it: a save runs, a macro loads, the loading project was changed by its load.

// Fills the transport's services; each entry looks the transport up when it
// is called and answers the neutral value while there is none.
void InstallTransportServices();

// The transport.
void RegisterTransport();
