#pragma once
// The shader system in the program: the unit's start-up and stop steps (the
// default technique settings) and what the shader manager answers to the
// renderer's foundation.

struct TStartupServices;

// Hooks the shader manager unit's initialisation and finalisation into the
// start-up gate's steps.
void InstallShaderSteps(TStartupServices& Steps);
// Fills the shader system's services; each entry looks the shader manager up
// when it is called.
void InstallShaderServices();
