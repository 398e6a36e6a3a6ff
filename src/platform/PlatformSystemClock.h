#pragma once
// Setting the system's wall clock. Only a process with the privilege to set
// the clock may do it; without it the call fails and changes nothing.

#include <QDateTime>
#include <QString>

// Sets the system clock to LocalTime; false with the reason otherwise.
bool PlatformSetSystemLocalTime(const QDateTime& LocalTime, QString& Error);
