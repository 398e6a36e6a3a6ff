// The windows layer's process-wide state, put back after every test of a
// test program that links it (see TestIsolation.h).

#include "support/TestIsolation.h"

#include "foundation/forms/Form_ZELBaseClass.h"
#include "foundation/forms/Form_ZELDialog.h"
#include "foundation/forms/Global_Styles.h"
#include "foundation/forms/SendInputHelper.h"
#include "foundation/forms/ZELDialogMessage.h"

namespace {

// The first form of a run reads the shadow switch, which opens the settings
// and makes the master clock: a box counting down from before that point
// never ends once the clock restarts under it. The key states keep a key's
// "pressed since the last query" from one test to the next.
const bool gOnce = zeltest::RegisterGlobalStateGuard({{}, {}, [] {
                                                          ForgetFormWindowShadowsSwitch();
                                                          TZELDialogWithTimeOut::SetTimeOutScale(1.0);
                                                          ForgetKeyStates();
                                                      }});

const bool gForms[] = {
    zeltest::RestoreAfterEachTest(ShowFormWindowShadows), zeltest::RestoreAfterEachTest(DragDropUseWMDropFiles),
    zeltest::RestoreAfterEachTest(WindowsSessionEnding),  zeltest::RestoreAfterEachTest(SystemShutdownForced),
    zeltest::RestoreAfterEachTest(MainFormCloseAccepted), zeltest::RestoreAfterEachTest(GlobalMainEditorForm),
    zeltest::RestoreAfterEachTest(LastActivatedForm),     zeltest::RestoreAfterEachTest(LastModalDialogRect),
    zeltest::RestoreAfterEachTest(ApplicationStyleName),  zeltest::RestoreAfterEachTest(ApplicationStyleChanged),
    zeltest::RestoreAfterEachTest(ModalDialogCounter),
};

}  // namespace
