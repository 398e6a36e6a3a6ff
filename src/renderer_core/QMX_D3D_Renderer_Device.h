#pragma once
// The rules of the renderer's device creation that need no device: the
// vendor of an adapter by its PCI vendor ID, the names of the probed
// capabilities as the log shows them, and the choice of the sample count
// among the supported ones.

#include "platform/gpu/ZelGpu.h"

#include <QString>

#include <cstdint>
#include <vector>

struct TQMX_AdapterVendorFlags {
    bool IsMatrox = false;
    bool IsNVidia = false;
    bool IsATI = false;
};
// By the adapter's vendor ID (a name may say anything).
TQMX_AdapterVendorFlags QMX_AdapterVendorFlags(uint32_t VendorId);

// "11_0" for a feature level, "6_0" for a shader model; empty for a value
// the log has no name for.
QString QMX_FeatureLevelName(int32_t Level);
QString QMX_ShaderModelName(int32_t Model);
// "NOT_SUPPORTED", "1_0", "1_1"; empty for others.
QString QMX_RaytracingTierName(int32_t Tier);

struct TQMX_MSAASelection {
    int32_t Wanted = 1;
    int32_t Used = 1;
    zelgpu::TGpuSampleDesc SampleDesc;
};
// The used count: the largest supported count (the list ascending) not above
// the wanted one; one sample when none qualifies or the wanted is below 1.
TQMX_MSAASelection QMX_SelectMSAASampleDesc(int32_t Wanted, const std::vector<zelgpu::TGpuSampleDesc>& Supported);
