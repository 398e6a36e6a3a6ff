#pragma once
// What the graphics system of this machine offers.

// True when a Vulkan instance can be created (a Vulkan loader and driver are
// installed). The instance is destroyed again at once. Once an instance was
// made the drivers stay loaded (PlatformVulkanDrivers.h), so a later call
// answers true without making another.
bool PlatformVulkanInstanceAvailable();
