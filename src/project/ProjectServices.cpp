#include "project/ProjectServices.h"

bool TClassRef::InheritsFrom(const TClassRef& AClass) const {
    for (const TClassRef* C = this; C; C = C->ClassParent)
        if (C == &AClass) return true;
    return false;
}

const TClassRef TCustomSpurControl_ClassRef{"TCustomSpurControl", nullptr};
const TClassRef TCustom_Device_ClassRef{"TCustom_Device", nullptr};

namespace {
TProjectServices& services() {
    static TProjectServices S;
    return S;
}
}  // namespace

void SetProjectServices(const TProjectServices& Services) { services() = Services; }

const TProjectServices& ProjectServices() { return services(); }

bool Services_GetIsLoading() {
    const auto& F = services().GetIsLoading;
    return F ? F() : false;
}

bool Services_GetIsProjectLoading() {
    const auto& F = services().GetIsProjectLoading;
    return F ? F() : false;
}

int64_t Services_PlayPosition() {
    const auto& F = services().PlayPosition;
    return F ? F() : 0;
}

QString Services_PositionToTimeStr(int64_t Position, bool Shorten) {
    const auto& F = services().PositionToTimeStr;
    return F ? F(Position, Shorten) : QString::number(Position);
}

bool Services_CloseOpenCommandEditor() {
    const auto& F = services().CloseOpenCommandEditor;
    return F ? F() : false;
}

const TCustomCommandClass* Services_CommandClassFromID(int ID, const TCustomCommandClass* Default) {
    const auto& F = services().CommandClassFromID;
    return F ? F(ID, Default) : Default;
}
