#pragma once
// What the graphics system of this machine offers.

// True when a Vulkan instance can be created (a Vulkan loader and driver are
// installed). The instance is destroyed again at once. Once an instance was
// made the drivers stay loaded (PlatformVulkanDrivers.h), so a later call
// answers true without making another.
bool PlatformVulkanInstanceAvailable();
// Tells the check above that an instance was made elsewhere (a version query
// that found a device), so that its next call answers true at once.
void PlatformRememberVulkanInstanceMade();
