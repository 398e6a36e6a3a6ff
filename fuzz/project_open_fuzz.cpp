// Fuzz target: a project file opened, saved and opened again. Whatever the
// file holds, an open that succeeds gives a project that saves, and the saved
// file opens again with the same tracks and commands.

#include "FuzzProject.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    fuzzproj::Setup();
    const QString Input = StoreFuzzInput(Data, Size, QStringLiteral("input.ZEL_Project_mirevo_zuzezuvo"));
    const QString Copy = StoreFuzzInput(nullptr, 0, QStringLiteral("saved.ZEL_Project_mirevo_zuzezuvo"));
    QFile::remove(Copy);
    int Tracks = 0;
    int Commands = 0;
    {
        fuzzproj::TTab Tab(Input);
        if (!Tab.Open()) return 0;
        Tracks = Tab.Control.GetTrackCount();
        Commands = Tab.CommandCount();
        if (!Tab.Projekt.RenameProjekt(Copy) || !Tab.Projekt.SaveProjekt(&Tab.Control)) std::abort();
    }
    fuzzproj::TTab Again(Copy);
    if (!Again.Open()) std::abort();
    if (Again.Control.GetTrackCount() != Tracks || Again.CommandCount() != Commands) std::abort();
    return 0;
}
