/*
 * Stores and returns the pass's services through the TServiceSlot of TMainPassServices.
 */
#include "mainwindow/MainPass_Services.h"

void SetMainPassServices(const TMainPassServices& Services) { TServiceSlot<TMainPassServices>::Set(Services); }
const TMainPassServices& MainPassServices() { return TServiceSlot<TMainPassServices>::Get(); }
