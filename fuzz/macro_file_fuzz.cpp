// Fuzz target: a macro file inserted into a project that holds commands.
// Whatever the file holds, every command afterwards lies within its class's
// addresses and the position limits.

#include "FuzzProject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    fuzzproj::Setup();
    const QString Input = StoreFuzzInput(Data, Size, QStringLiteral("input.ZEL_Macro"));
    fuzzproj::TTab Tab(StoreFuzzInput(nullptr, 0, QStringLiteral("macro_target.ZEL_Project_mirevo_zuzezuvo")));
    Tab.AddCommands();
    Tab.Projekt.LoadMacro(Input, 3 * CommandPositionsPerSecond, 2, nullptr, false, false);
    Tab.Projekt.CommandListManager()->UpdateLists(false, true);
    Tab.CheckCommands();
    return 0;
}
