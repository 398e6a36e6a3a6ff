/*
 * Narrows the fade-values editor to scene fade-parameters commands: Execute turns other commands
 * away, CreateEditorForm supplies the form class, and the form guards its refresh against
 * re-entry. The editing itself is left to the base classes.
 */
#include "editors/visual/MirevoSceneFadeParametersEditor_DLG.h"

#include "project/CustomCommand.h"
#include "visual/Mirevo_Commands.h"

#include <QScopeGuard>

#include <atomic>

namespace {

std::atomic<int> SceneFadeEditorFormUpdateNesting{0};

}  // namespace

TForm_CustomCommandEditor* TMirevoSceneFadeParametersCommandEditor::CreateEditorForm(QWidget* Owner) {
    return new TForm_MirevoSceneFadeParametersCommandEditor(Owner);
}

void TMirevoSceneFadeParametersCommandEditor::Execute(TCustomCommand* ACommand) {
    // The null test has to come first, because the class is asked from the command itself.
    if (!ACommand || !ACommand->ClassType().InheritsFrom(TMirevoSceneFadeParametersCommand::Class())) return;
    TCustomSubtrackFadeValuesCommandEditor::Execute(ACommand);
}

TForm_MirevoSceneFadeParametersCommandEditor::TForm_MirevoSceneFadeParametersCommandEditor(QWidget* AOwner)
    : TForm_CustomSubtrackFadeValuesCommandEditor(AOwner) {
    setObjectName(QStringLiteral("Form_MirevoSceneFadeParametersCommandEditor"));
    setWindowTitle(QStringLiteral("Edit Fade-parameters command"));
}

void TForm_MirevoSceneFadeParametersCommandEditor::Alles_Anzeigen(QObject* Sender) {
    // A refresh can raise signals that ask for another refresh; such a nested call ends here. The
    // scope guard lowers the count even after an exception, otherwise later refreshes would be
    // refused for good.
    if (SceneFadeEditorFormUpdateNesting.load() > 0) return;
    ++SceneFadeEditorFormUpdateNesting;
    const auto leave = qScopeGuard([] { --SceneFadeEditorFormUpdateNesting; });
    TForm_CustomSubtrackFadeValuesCommandEditor::Alles_Anzeigen(Sender);
}

#include "moc_MirevoSceneFadeParametersEditor_DLG.cpp"
