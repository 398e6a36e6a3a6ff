// Vulkan drivers keep process-wide state (their shader compilers', tables
// made at their first load) beyond an instance. Once loaded they stay mapped
// until the program ends, so a device made again (a re-initialisation) finds
// them as they were and nothing of theirs is left unreachable when the last
// instance goes. Header only: the GPU layer and the start-up probe both call
// it right after making an instance, without linking each other.
#pragma once

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>

inline void PlatformKeepVulkanDriversLoaded() {
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* Info, size_t, void* Data) -> int {
            const char* name = Info->dlpi_name;
            if (name && std::strstr(name, "libvulkan_")) static_cast<std::vector<std::string>*>(Data)->push_back(name);
            return 0;
        },
        &drivers);
    for (const std::string& driver : drivers)
        if (void* handle = dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(handle);
}
