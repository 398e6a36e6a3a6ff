#include "timeline/GlobalMedia_Engines.h"

TGlobalMediaEngineFactories& GlobalMediaEngineFactories() {
    static TGlobalMediaEngineFactories factories;
    return factories;
}

TGlobalMediaManagerHooks& GlobalMediaManagerHooks() {
    static TGlobalMediaManagerHooks hooks;
    return hooks;
}
