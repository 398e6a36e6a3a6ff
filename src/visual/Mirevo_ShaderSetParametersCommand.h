#pragma once
// "Shader: Set parameters" (class id 120): a set-parameters command of the
// object tracks with no values of its own; its keys and binary form are
// those of its base. No track offers it and the command class registry does
// not hold it, so a project or undo file never makes one (a stored command
// with its id is refused); the command editors still know it.

#include "visual/Mirevo_Commands.h"

class TMirevoShaderSetParametersCommand : public TMirevoCustomSetParametersCommand {
public:
    explicit TMirevoShaderSetParametersCommand(TCustomCommandListmanager* AOwner);
    static const TCustomCommandClass& Class();

protected:
    TMirevoShaderSetParametersCommand(TCustomCommandListmanager* AOwner, const TCustomCommandClass& AClass);
};
