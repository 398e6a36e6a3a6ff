// Fuzz target: the evaluators of the interactivity texts a linked client
// receives ("^IA_InputData=", "^IA_InputLiveCorrectionData="). The input's
// first byte picks the message head (or none), the rest is its parameter
// text. The addressed sets then calculate a few frames. A message that was
// there must be taken off the buffer whatever it holds; a refused message
// must leave the sets untouched.

#include "control/QMX_InteractivityManagementClasses.h"
#include "network/ZEL_LANConnectionManager.h"
#include "services/InteractivityServices.h"

#include <cstdlib>
#include <memory>
#include <tuple>
#include <vector>

namespace {

struct TFuzzDevices {
    TQMX_InteractivityValueClass_Impl Position{3, 7, ivct_Object_Position};
    TQMX_InteractivityValueClass_Impl Shader{200, 7, ivct_Shader};
    TQMX_InteractivityValueClass_Impl MaskRotation{1, 7, ivct_Mask_Rotation};
    TFuzzDevices() {
        TQMX_InteractivityValueClass_Impl::SetClock([] { return int64_t{5000}; });
        TInteractivityServices s;
        s.DeviceValueSet = [this](int Type, int Address) -> TQMX_InteractivityValueClass_Impl* {
            if (Address != 7) return nullptr;
            switch (Type) {
                case ivct_Object_Position:
                    return &Position;
                case ivct_Shader:
                    return &Shader;
                case ivct_Mask_Rotation:
                    return &MaskRotation;
                default:
                    return nullptr;
            }
        };
        SetInteractivityServices(s);
    }
};

void Check(bool Condition) {
    if (!Condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static TFuzzDevices devices;
    if (Size == 0) return 0;
    const uint8_t pick = Data[0];
    const QString params = QString::fromUtf8(reinterpret_cast<const char*>(Data + 1), qsizetype(Size - 1));
    const QString head = pick % 3 == 0   ? QStringLiteral("^IA_InputData=")
                         : pick % 3 == 1 ? QStringLiteral("^IA_InputLiveCorrectionData=")
                                         : QString();
    const bool withEnd = (pick & 0x80) == 0;
    QString buffer = head + params + (withEnd ? cZELNetEndTag : QString());
    const QString before = buffer;
    const auto snapshot = [&] {
        return std::make_tuple(devices.Position.ValuesData().size(), devices.Position.InputQeue().Count(),
                               devices.Position.InputLiveCorrectionQeue().Count(), devices.Shader.InputQeue().Count(),
                               devices.Shader.InputLiveCorrectionQeue().Count());
    };
    const auto queuesBefore = snapshot();
    const bool input = Eval_InteractivityInputDataString(buffer);
    const bool correction = !input && Eval_InteractivityInputLiveCorrectionDataString(buffer);
    const bool complete = !head.isEmpty() && withEnd && !params.contains(cZELNetEndTag.left(1));
    if (complete) Check(buffer.isEmpty());
    if (head.isEmpty()) Check(buffer == before);
    if (!input && !correction) Check(snapshot() == queuesBefore);

    float position[3] = {1, 2, 3};
    std::vector<float> shader(200, 0.5f);
    float mask = 0;
    for (const int64_t now : {int64_t{4000}, int64_t{5000}, int64_t{1} << 40}) {
        devices.Position.Calculate(position, 3, &now, true);
        devices.Shader.Calculate(shader.data(), 200, &now, true);
        devices.MaskRotation.Calculate(&mask, 1, &now, (pick & 1) != 0);
    }
    // Keep the queues from growing without end across runs.
    if (devices.Position.InputQeue().Count() > 1000) devices.Position.ResetInput(0);
    if (devices.Shader.InputQeue().Count() > 1000) devices.Shader.ResetInput(0);
    return 0;
}
