#pragma once
// The editor of subtrack commands: the base editor with the one parameter
// subtrack commands add, "Stretch" (last until the next command's start),
// which shares the duration's "selected" box. The editors of value commands
// and of most visual commands derive from it.

#include "editors/CustomCommandEditor_DLG.h"

class QCheckBox;

// The nesting count of filling the subtrack form from its command.
bool IsSubtrackEditorFormUpdating();
int SubtrackEditorFormUpdating_Change(bool aEnter);

class TCustomSubTrackCommandEditor : public TCustomCommandEditor {
public:
    TForm_CustomCommandEditor* CreateEditorForm(QWidget* Owner) override;
    void UpdateFormFromCommand() override;
    void UpdateCommandFromForm(TCustomCommand* ACommand) override;
};

class TForm_CustomSubTrackCommandEditor : public TForm_CustomCommandEditor {
    Q_OBJECT

public:
    explicit TForm_CustomSubTrackCommandEditor(QWidget* AOwner = nullptr);

    void Alles_Anzeigen(QObject* Sender) override;

    QCheckBox* CheckBox_StretchToNext = nullptr;
};
