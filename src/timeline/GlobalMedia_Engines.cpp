#include "timeline/GlobalMedia_Engines.h"

#include "foundation/ZEL_Services.h"

void SetGlobalMediaEngineServices(const TGlobalMediaEngineServices& S) {
    TServiceSlot<TGlobalMediaEngineServices>::Set(S);
}
const TGlobalMediaEngineServices& GlobalMediaEngineServices() {
    return TServiceSlot<TGlobalMediaEngineServices>::Get();
}

void SetGlobalMediaManagerServices(const TGlobalMediaManagerServices& S) {
    TServiceSlot<TGlobalMediaManagerServices>::Set(S);
}
const TGlobalMediaManagerServices& GlobalMediaManagerServices() {
    return TServiceSlot<TGlobalMediaManagerServices>::Get();
}
