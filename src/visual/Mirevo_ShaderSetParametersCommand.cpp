/*
 * Supplies the class object and the constructors of a set-parameters command that adds no
 * behaviour to its base. One static class object names the command, creates its instances and
 * links to the parent class, and the public constructor hands it to the base.
 */
#include "visual/Mirevo_ShaderSetParametersCommand.h"

namespace {

class TMirevoShaderSetParametersCommandClass final : public TMirevoCustomSetParametersCommandClass {
public:
    QString ClassName() const override { return QStringLiteral("TMirevoShaderSetParametersCommand"); }
    const TCustomCommandClass* ClassParent() const override { return &TMirevoCustomSetParametersCommand::Class(); }
    TCustomCommand* Create(TCustomCommandListmanager* AOwner) const override {
        return new TMirevoShaderSetParametersCommand(AOwner);
    }
    const TCustomCommandClass& CommandClass() const override { return TMirevoShaderSetParametersCommand::Class(); }
    const TCustomCommandClass* CompatibleParamsCommandClass() const override { return &CommandClass(); }
    int CommandClass_GUID() const override { return 120; }
    QString CommandName() const override { return QStringLiteral("Shader: Set parameters"); }
    float MaxValue(int) const override { return 1.0f; }
    // Grouped with the shader commands.
    int BelongsToSubtrackTheme_ID(int GroupMode) const override { return GroupMode == 1 ? 9 : 0; }
    // No track row of its own.
    int* pSubTrackNr() const override { return &FSubTrackNr; }

private:
    // Mutable because the const method above gives out a writable pointer to it. The number
    // belongs to the class object and is thus shared by all commands of this class.
    mutable int FSubTrackNr = -1;
};

}  // namespace

const TCustomCommandClass& TMirevoShaderSetParametersCommand::Class() {
    // Built on the first call, which C++ makes thread-safe, so other static objects may ask for it
    // during start-up.
    static const TMirevoShaderSetParametersCommandClass Instance;
    return Instance;
}

TMirevoShaderSetParametersCommand::TMirevoShaderSetParametersCommand(TCustomCommandListmanager* AOwner)
    : TMirevoShaderSetParametersCommand(AOwner, Class()) {}

TMirevoShaderSetParametersCommand::TMirevoShaderSetParametersCommand(TCustomCommandListmanager* AOwner,
                                                                     const TCustomCommandClass& AClass)
    : TMirevoCustomSetParametersCommand(AOwner, AClass) {}
