// Fuzz target: the binary command reader (undo steps, clipboard snapshots,
// binary command files), as a whole snapshot applied to a project and as
// single records. A damaged record is refused; no value of it reaches the
// project unchecked.

#include "FuzzProject.h"
#include "project/Datei_Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    fuzzproj::Setup();
    const QString Input = StoreFuzzInput(Data, Size, QStringLiteral("input.bin"));
    {
        fuzzproj::TTab Tab(StoreFuzzInput(nullptr, 0, QStringLiteral("binary_target.ZEL_Project_mirevo_zuzezuvo")));
        Tab.AddCommands();
        TQMXFileStream Stream(Input, fmOpenRead);
        Tab.Projekt.LoadProjectFromBinaryFile(Stream, true, QStringLiteral("fuzz"));
        Tab.Projekt.CommandListManager()->UpdateLists(false, true);
        Tab.CheckCommands();
    }
    {
        // The same bytes as a run of bare records.
        fuzzproj::TTab Tab(StoreFuzzInput(nullptr, 0, QStringLiteral("records_target.ZEL_Project_mirevo_zuzezuvo")));
        Tab.AddCommands();
        TCommandListmanager& M = *Tab.Projekt.CommandListManager();
        TQMXFileStream Stream(Input, fmOpenRead);
        for (int i = 0; i < 64 && Stream.Position() < Stream.Size(); ++i) {
            bool Refused = false;
            TCustomCommand::BinaryReadCommand(&M, Stream, &Refused);
            if (Refused) break;
        }
        M.UpdateLists(false, true);
        Tab.CheckCommands();
    }
    return 0;
}
