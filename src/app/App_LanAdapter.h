#pragma once
// The network I/O adapters of the program: the adapter manager (created after
// the remote-command interpreter, freed before it in the ordered close), the
// "ZEL-NET Adapter" window made with the other tool windows and shown from the
// Windows menu, the ".LAN_ADAPTER_COMMAND:" entries and the main pass's
// network group.

class TFormZEL_LAN_Adapter_Manager;

// The window's factory, its Windows-menu entry and the services entries
// (before the main window is created).
void InstallLanAdapter();
void CreateLanAdapterManager();
void FreeLanAdapterManager();
// The window made at start-up; null before and after.
TFormZEL_LAN_Adapter_Manager* LanAdapterWindow();

// TLanAdapterServices (the adapter manager's release in the ordered close).
void InstallLanAdapterServices();
// The network I/O adapters.
void RegisterLanAdapter();
