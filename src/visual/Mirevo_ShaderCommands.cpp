/*
 * Moves shader variable values between the value store of the fade commands, project files and the
 * descriptions of an effect technique. The all-values command keeps variable n as four floats in a
 * row and, after the load of its base, reads the keys of older projects on top. The one-value
 * command finds the load-object command valid at its start and caches that technique's
 * descriptions in mutable members. A const query such as IsColorRGBa can therefore refill the
 * cache.
 */
#include "visual/Mirevo_ShaderCommands.h"

#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/Datei_SectionItem.h"
#include "renderer_shaders/QMX_D3D12_Shader_VarDescriptions.h"
#include "visual/Mirevo_LoadObjectCommand.h"

#include <cmath>

namespace {

// The first values of the 70 variables older project versions (5.001 up to
// 6) stored: 30 single values, 5 colours of four, 20 light values.
QString shaderLegacyKeyBelow6(int N) {
    if (N < 30) return QStringLiteral("fShaderVar[%1]").arg(N);
    if (N < 50) {
        static const char* const components[] = {"r", "g", "b", "a"};
        // N = 37 gives k = 1 and c = 3, so the key is ShaderColor[1].a; N = 49, the last one in
        // this branch, gives ShaderColor[4].a.
        const int k = (N - 30) / 4, c = (N - 30) % 4;
        return QStringLiteral("ShaderColor[%1].%2").arg(k).arg(QLatin1String(components[c]));
    }
    return QStringLiteral("fShaderlightVar[%1]").arg(N - 50);
}

// Before 5.001: three groups of ten.
QString shaderLegacyKeyBelow5001(int N) {
    if (N < 10) return QStringLiteral("fShaderVar[%1]").arg(N);
    if (N < 20) return QStringLiteral("fShaderVarB[%1]").arg(N - 10);
    // N = 23 passes both tests above and becomes iShaderVar[3].
    return QStringLiteral("iShaderVar[%1]").arg(N - 20);
}

}  // namespace

// --- all shader variables --------------------------------------------------------------------

TQMX_Value4 TMirevoShaderFadeAllValuesCommand::GetShaderVariable(int N) const {
    TQMX_Value4 v{};
    if (N < 0 || N >= Num_ShaderVariables) return v;
    for (int c = 0; c < 4; ++c) v.Float[c] = TMirevoCustomFadeScaleCommand::GetValue(4 * N + c);
    return v;
}

void TMirevoShaderFadeAllValuesCommand::SetShaderVariable(int N, const TQMX_Value4& Value) {
    // The whole variable is refused unless its fourth value exists too: variable 49 needs a store
    // of 200 values. The write goes straight into the store and so bypasses SetValue.
    if (N < 0 || N >= Num_ShaderVariables || ValueCount() < 4 * (N + 1)) return;
    for (int c = 0; c < 4; ++c) AddressOfValues()[4 * N + c] = Value.Float[c];
}

bool TMirevoShaderFadeAllValuesCommand::AllValuesAreDefault() const {
    // The comparison is exact: 0.000001 already counts as changed, while negative zero equals zero
    // and an empty store gives true.
    for (int i = 0; i < ValueCount(); ++i)
        if (StoredValues()[i] != 0.0f) return false;
    return true;
}

void TMirevoShaderFadeAllValuesCommand::LoadData(TSectionItemDatei& ZielDatei, const QString& Section) {
    // Must run first, because the loop below reads the values it stored and passes them on to
    // ReadFloat.
    TMirevoCustomFadeScaleCommand::LoadData(ZielDatei, Section);
    const double version = ZielDatei.Version_Merker;
    if (version <= 0.0) return;
    const bool below5001 = version < 5.001;
    // Version 5.0 reads 30 old keys, 5.5 reads one for each variable, and 6.0 or later keeps what
    // the base loaded.
    if (!below5001 && version >= 6.0) return;
    const int count = below5001 ? 30 : Num_ShaderVariables;
    for (int n = 0; n < count; ++n) {
        const QString key = below5001 ? shaderLegacyKeyBelow5001(n) : shaderLegacyKeyBelow6(n);
        const float loaded = TMirevoCustomFadeScaleCommand::GetValue(4 * n);
        // Only the first of the four values is replaced. Below 5.001, n = 12 reads fShaderVarB[2]
        // into value 48.
        SetValue(4 * n, float(ZielDatei.ReadFloat(Section, key, loaded)));
    }
}

// --- one shader variable -----------------------------------------------------------------------

TMirevoCustomShaderFadeValueCommand::TMirevoCustomShaderFadeValueCommand(TCustomCommandListmanager* AOwner,
                                                                         const TCustomCommandClass& AClass)
    : TMirevoCustomFadePositionCommand(AOwner, AClass) {
    // No variable is assigned until a look-up fills this in.
    FSVAssigner.DestVarID = TQMX_ShaderVarID(-1);
    FSVAssigner.DestVarCalcType = svctAdd;
}

TMirevoObjectLoadObjectCommand* TMirevoCustomShaderFadeValueCommand::ReferenceCommand() const {
    // The load-object command in force at this command's start on its own
    // address (no search on other addresses).
    TCustomCommand* found = nullptr;
    int addressDiff = 0, connectionDiff = 0;
    bool direct = false;
    auto* self = const_cast<TMirevoCustomShaderFadeValueCommand*>(this);
    // A hit here is final: if the command found has another type, the cast gives null and the list
    // below is not tried.
    if (self->FindReferenceLoadObjectCommand(found, Address(), false, false, addressDiff, connectionDiff, direct) &&
        found)
        return dynamic_cast<TMirevoObjectLoadObjectCommand*>(found);
    TCustomCommandListmanager* lists = ParentCommandListManager();
    TCommandList* list =
        lists ? lists->GetCommandList(TMirevoObjectLoadObjectCommand::Class(), Address(), false) : nullptr;
    if (!list || list->CommandCount() == 0) return nullptr;
    TCustomCommand* command = list->GetCommand(list->IndexOfLastCommandInPosition(StartZeit(), -1));
    // A start exactly at the maximum position still counts; one beyond it has no reference.
    if (!command || command->CommandDeleted() || StartZeit() > command->GetMaxPosition()) return nullptr;
    return dynamic_cast<TMirevoObjectLoadObjectCommand*>(command);
}

int TMirevoCustomShaderFadeValueCommand::CommandListsChangeTag() const {
    auto* lists = dynamic_cast<TCommandListmanager*>(ParentCommandListManager());
    return lists ? lists->LastChangedTag() : 0;
}

bool TMirevoCustomShaderFadeValueCommand::FindShaderTechniqueDescriptionData() const {
    TMirevoObjectLoadObjectCommand* reference = ReferenceCommand();
    if (!reference) {
        // Runs only on the change from a reference to none, so repeated calls leave the state
        // alone. The assignment falls back to the variable with the channel's own number, 7 for
        // channel 7.
        if (FSVLoadObjectCommand) {
            FSVLoadObjectCommand = nullptr;
            FSVAssigner.DestVarID = TQMX_ShaderVarID(ChannelNr());
            FSVDescriptions.Items.clear();
            FSVDescr.Reset();
        }
        return false;
    }
    const int tag = CommandListsChangeTag();
    // Both must match, since the same command may have been edited meanwhile. The kept pointer is
    // only compared, never dereferenced.
    if (reference == FSVLoadObjectCommand && tag == FSVLoadObjectCommand_ParentCommandListManager_LastChangeTag)
        return true;
    FSVLoadObjectCommand = reference;
    FSVLoadObjectCommand_ParentCommandListManager_LastChangeTag = tag;
    FSVDescriptions.Reset();
    if (!GetShaderVarDescriptionsOfTechnique(reference->ShaderFile(), reference->FShaderTechniqueToUse, FSVDescriptions,
                                             false)) {
        // Nothing of an earlier technique stays: the next call reads again.
        FSVLoadObjectCommand = nullptr;
        FSVDescriptions.Items.clear();
        FSVDescr.Reset();
        return false;
    }
    const int channel = ChannelNr();
    if (channel >= 0 && channel < QMX_ShaderTrackValues)
        FSVAssigner = reference->ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[channel];
    // The search goes by name, so the assignment has to be copied first: DestVarID 12 is looked up
    // as SV[12].
    ShaderVarDescriptions_FindByName(QStringLiteral("SV[%1]").arg(int(FSVAssigner.DestVarID)), FSVDescriptions,
                                     FSVDescr);
    return true;
}

bool TMirevoCustomShaderFadeValueCommand::IsColorRGBa() const {
    // The order matters: the left side refreshes FSVDescr before the right side reads it.
    return FindShaderTechniqueDescriptionData() && FSVDescr.VarType == svtColor;
}

void TMirevoCustomShaderFadeValueCommand::SetValue(int Index, float Value) {
    // The call is not dropped: an index past the used values has its default written again,
    // whatever was passed in.
    if (Index >= Used_Num_Values()) Value = ValuesClass().DefaultValue(Index);
    TMirevoCustomFadePositionCommand::SetValue(Index, Value);
}
