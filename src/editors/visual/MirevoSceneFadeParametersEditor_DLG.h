#pragma once
// The editor of scene fade-parameters commands (viewing angle, near and far
// plane): the fade-values editor with its own form class and caption.

#include "editors/CustomSubTrackFadeValuesCommandEditor_DLG.h"

class TMirevoSceneFadeParametersCommandEditor : public TCustomSubtrackFadeValuesCommandEditor {
public:
    TForm_CustomCommandEditor* CreateEditorForm(QWidget* Owner) override;
    // Only scene fade-parameters commands.
    void Execute(TCustomCommand* ACommand) override;
};

class TForm_MirevoSceneFadeParametersCommandEditor : public TForm_CustomSubtrackFadeValuesCommandEditor {
    Q_OBJECT

public:
    explicit TForm_MirevoSceneFadeParametersCommandEditor(QWidget* AOwner = nullptr);
    void Alles_Anzeigen(QObject* Sender) override;
};
