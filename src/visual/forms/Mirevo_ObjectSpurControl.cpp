#include "visual/forms/Mirevo_ObjectSpurControl.h"

#include "visual/Mirevo_Commands.h"
#include "visual/Mirevo_LoadObjectCommand.h"

// --- class -------------------------------------------------------------------------

const TClassRef& TMirevoObjectSpurControlClass::ClassRef() const { return TMirevoObjectSpurControl_ClassRef; }

int TMirevoObjectSpurControlClass::MaxAddress() const { return MirevoObject_MAXAddress; }

TCustomSpurControl* TMirevoObjectSpurControlClass::Create(TSpurPanel* Owner) const {
    return new TMirevoObjectSpurControl(Owner);
}

const TMirevoObjectSpurControlClass& MirevoObjectSpurControlClass() {
    static const TMirevoObjectSpurControlClass Instance;
    return Instance;
}

void RegisterMirevoObjectTrack() { RegisterSpurControlClass(&MirevoObjectSpurControlClass()); }

// --- construction --------------------------------------------------------------------

TMirevoObjectSpurControl::TMirevoObjectSpurControl(TSpurPanel* Owner) : TCustomSubTracksSpurControl(Owner) {
    HeaderPanel->setToolTip(QStringLiteral("mirevo-Object"));
}

std::vector<const TCustomCommandClass*> TMirevoObjectSpurControl::SubTrackOrderList() {
    return {nullptr, &TMirevoObjectLoadObjectCommand::Class()};
}
