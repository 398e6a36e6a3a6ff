#pragma once
// What the graphics system of this machine offers.

// True when a Vulkan instance can be created (a Vulkan loader and driver are
// installed). The instance is destroyed again at once.
bool PlatformVulkanInstanceAvailable();
