#pragma once
// The value frames' drawings of an object's colour and alpha commands fade
// from what the object device fades them from.

// Hands the rule to the value frames (once per program; again is harmless).
void InstallObjectColourSimulation();
