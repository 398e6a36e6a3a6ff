#pragma once
// What interactivity (control/QMX_InteractivityManagementClasses) asks of the
// devices and of the instance-link client, and the factory of the devices'
// value sets. Filled by src/app (App_Interactivity); every entry names its
// answer while unset.

#include "foundation/ZEL_Services.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class TQMX_InteractivityValueClass;
class TQMX_InteractivityValueClass_Impl;

// Provider: 16 control track and interactivity
// Filled by: interactivity
struct TInteractivityServices {
    // Visual output manager: the value set of the object device (types 0 to 4
    // and 8) or mask-coordinates device (types 5 to 7) at Address (unset or
    // no such device: none; the input texts then log their exception line).
    std::function<TQMX_InteractivityValueClass_Impl*(int Type, int Address)> DeviceValueSet;
    // Instance link: this instance is a client connected to its server in
    // slave mode (unset: false), and the delay it adds to follow the server
    // in positions (unset: 0).
    std::function<bool()> ClientIsConnectedAndInSlaveMode;
    std::function<int64_t()> ClientDelay;
    // Interactivity: a new value set for a device, sized like the type's
    // default set (unset: none).
    std::function<std::unique_ptr<TQMX_InteractivityValueClass>(int Type, int Address)> CreateDeviceValueSet;
    // Capture-input manager of the media manager: one frame of motion-capture
    // input from the instance-link server's capture socket (begin, the
    // parameter text of each "^CaptureMotionData=" message with the frame
    // number, end) and the reset of the per-client data of every rule (unset:
    // nothing; the messages are not applied).
    std::function<void()> ProcessCaptureMotionData_Begin;
    std::function<void(const QString& ParamStr, int32_t FrameNr)> ProcessCaptureMotionData;
    std::function<void()> ProcessCaptureMotionData_End;

    // --- the instance link ---
    // One "^IA_InputData=" / "^IA_InputLiveCorrectionData=" message (whole,
    // with its end mark) to apply (unset: not applied).
    std::function<void(const QString& Message)> Eval_InteractivityInputDataString;
    std::function<void(const QString& Message)> Eval_InteractivityInputLiveCorrectionDataString;
};

inline void SetInteractivityServices(const TInteractivityServices& Services) {
    TServiceSlot<TInteractivityServices>::Set(Services);
}
inline const TInteractivityServices& InteractivityServices() { return TServiceSlot<TInteractivityServices>::Get(); }
