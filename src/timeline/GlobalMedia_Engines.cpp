/*
 * Keeps the engine factories in one shared service slot, which the setter fills and the getter
 * reads.
 */
#include "timeline/GlobalMedia_Engines.h"

#include "foundation/ZEL_Services.h"

void SetGlobalMediaEngineServices(const TGlobalMediaEngineServices& S) {
    TServiceSlot<TGlobalMediaEngineServices>::Set(S);
}
const TGlobalMediaEngineServices& GlobalMediaEngineServices() {
    return TServiceSlot<TGlobalMediaEngineServices>::Get();
}
