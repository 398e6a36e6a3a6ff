#pragma once
// The tool windows "TCP/IP Server" and "TCP/IP Client": made with the
// start-up's tool windows and hidden, listed in the Windows menu with the
// other windows of the start-up (Activate / Show); the main
// pass runs their idle work while they are shown (the first pass loads their
// settings); the ordered close saves what they loaded.

class TFormZELTCPIPClient;
class TFormZELTCPIPServer;

// The windows' factories and the main pass's work
// (before the main window is created).
void InstallTCPIPWindows();
// Saves the windows' settings while the interpreter (which owns the inputs
// presets) still exists.
void CloseTCPIPWindows();
// The windows made at start-up; null before and after.
TFormZELTCPIPServer* TCPIPServerWindow();
TFormZELTCPIPClient* TCPIPClientWindow();

// The TCP/IP client and server windows.
void RegisterTCPIPWindows();
