#include "editors/visual/ObjectColourSimulation.h"

#include "editors/Frame_CustomSubtrackValue_Edit.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "timeline/CustomSubTrack_FadeValues.h"
#include "visual/Mirevo_Commands.h"
#include "visual/Mirevo_LoadObjectCommand.h"

#include <vector>

namespace {

// The load-object command that shows the object of Command's address at
// Time, as the object device finds it.
TCustomCommand* loadObjectCommandAt(TCustomSubTrackFadeValuesCommand* Command, int64_t Time) {
    auto* manager = dynamic_cast<TCommandListmanager*>(Command->ParentCommandListManager());
    TCommandList* list =
        manager ? manager->GetCommandList(TMirevoObjectLoadObjectCommand::Class(), Command->Address(), false) : nullptr;
    if (!list || list->CommandCount() == 0) return nullptr;
    TCustomCommand* load = list->GetCommand(list->IndexOfLastCommandInPosition(Time, -1));
    if (!load || load->CommandDeleted() || Time > load->GetMaxPosition()) return nullptr;
    return load;
}

// While the object shows and no colour or alpha command is in force, it is
// drawn in its own colours, opaque, and a first command that begins then
// fades from that; one that begins with the object (or without one) fades
// it in from the defaults, black and transparent.
const float* objectColourFadesFrom(TCustomSubTrackFadeValuesCommand* Command, int64_t Time) {
    static const std::vector<float> full(TFrame_CustomSubtrackValueEdit::cMaxValues, 1.0f);
    if (!Command) return nullptr;
    const TCustomCommandClass& cls = Command->ClassType();
    if (&cls != &TMirevoObjectFadeColorRGBCommand::Class() && &cls != &TMirevoObjectFadeColorACommand::Class())
        return nullptr;
    TCommandList* list = Command->ParentCommandList();
    TCustomCommand* first = nullptr;
    for (int i = 0; list && i < list->CommandCount() && !first; ++i)
        if (TCustomCommand* c = list->GetCommand(i); c && !c->CommandDeleted()) first = c;
    TCustomCommand* load = first ? loadObjectCommandAt(Command, Time) : nullptr;
    return load && first->StartZeit() > load->StartZeit() ? full.data() : nullptr;
}

}  // namespace

void InstallObjectColourSimulation() { TFrame_CustomSubtrackValueEdit::SetSimulationFadesFrom(objectColourFadesFrom); }
