/*
 * Forwards questions to the transport and search-path providers, each with a fallback answer for
 * an entry that is not set.
 */
#include "project/ProjectServices.h"

#include "foundation/ZEL_Services.h"
#include "services/SearchPathServices.h"
#include "services/TransportServices.h"

bool TClassRef::InheritsFrom(const TClassRef& AClass) const {
    // The walk starts with the class itself, so a class inherits from itself. Addresses are
    // compared, not names: two objects with equal ClassName are different classes.
    for (const TClassRef* C = this; C; C = C->ClassParent)
        if (C == &AClass) return true;
    return false;
}

const TClassRef TCustomSpurControl_ClassRef{"TCustomSpurControl", nullptr};
const TClassRef TCustom_Device_ClassRef{"TCustom_Device", nullptr};

bool Services_GetIsLoading() { return CallOr(TransportServices().ProjectIsLoading, false); }

bool Services_GetIsProjectLoading() { return CallOr(TransportServices().IsProjectLoading, false); }

int64_t Services_PlayPosition() { return CallOr(TransportServices().PlayPosition, int64_t{0}); }

QString Services_PositionToTimeStr(int64_t Position, bool Shorten) {
    // The fallback is the bare number, so position 1500 reads "1500".
    return CallOr(TransportServices().PositionToTimeStr, QString::number(Position), Position, Shorten);
}

const TCustomCommandClass* Services_CommandClassFromID(int ID, const TCustomCommandClass* Default) {
    return CallOr(SearchPathServices().CommandClassFromID, Default, ID, Default);
}
