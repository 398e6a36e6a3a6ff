#pragma once
// Where the program keeps its per-user data.

#include <QString>

// The product folder below the user's documents ("<documents>/mirevo/"), or
// the folder named by MIREVO_DATA_ROOT when that is set. Always ends in "/".
QString PlatformProductRoot();

// The settings root inside the product folder ("mirevo standard/"). Ends in "/".
QString PlatformSettingsRoot();

// Whether the program can keep its per-user data: the settings root exists or
// can be created, and a file can be created in it. When not, Reason (if
// given) says what failed, naming the folder.
bool PlatformDataRootWritable(QString* Reason = nullptr);
