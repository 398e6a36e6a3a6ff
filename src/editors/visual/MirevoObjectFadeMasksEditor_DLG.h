#pragma once
// The editor of fade-masks commands ("Mask: Fade-parameters"): the subtrack
// editor with a page "Masks" that shows the command's ten mask
// configurations in the command viewer frame, where they are edited in the
// command itself (each change between its own undo steps).

#include "editors/CustomSubtrackCommandEditor_DLG.h"

class TFrame_ZEL_CommandViewerEditor;

class TMirevoObjectFadeMasksCommand;
class TForm_MirevoObjectFadeMasksCommandEditor;

class TMirevoObjectFadeMasksCommandEditor
    : public TCommandEditorOf<TCustomSubTrackCommandEditor, TMirevoObjectFadeMasksCommand,
                              TForm_MirevoObjectFadeMasksCommandEditor> {
public:
    void UpdateFormFromCommand() override;
};

class TForm_MirevoObjectFadeMasksCommandEditor : public TForm_CustomSubTrackCommandEditor {
    Q_OBJECT

public:
    explicit TForm_MirevoObjectFadeMasksCommandEditor(QWidget* AOwner = nullptr);
    void Alles_Anzeigen(QObject* Sender) override;

    QWidget* TabSheet_Masks = nullptr;
    TFrame_ZEL_CommandViewerEditor* Frame_ZEL_CommandViewerEditor_Masks = nullptr;
};
