#pragma once
// The program's account of its services entries: every entry is catalogued
// at start-up, and once the start-up has filled what it can, the entries left
// unset are counted in the log.

// Generated from the headers (ServicesCatalog.cpp in the build folder).
void RegisterServicesCatalog();

// Logs how many entries stay unset. With MIREVO_UNSET_SERVICES_FILE set, also
// writes them to that file, one "Struct.Entry" a line, sorted; with
// MIREVO_SERVICES_FILLS_FILE set, writes there which subsystem's registration
// filled each struct, one "Struct<TAB>subsystem" a line (an empty subsystem:
// filled outside every registration).
void ReportUnsetServices();
