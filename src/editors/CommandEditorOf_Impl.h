#pragma once
// The members of TCommandEditorOf, for the editor sources that instantiate
// it (template class TCommandEditorOf<...>;) with their command and form
// complete.

#include "editors/CustomCommandEditor_DLG.h"

template <class TBase, class TCommand, class TForm>
TForm_CustomCommandEditor* TCommandEditorOf<TBase, TCommand, TForm>::CreateEditorForm(QWidget* Owner) {
    return new TForm(Owner);
}

template <class TBase, class TCommand, class TForm>
void TCommandEditorOf<TBase, TCommand, TForm>::Execute(TCustomCommand* ACommand) {
    if (!dynamic_cast<TCommand*>(ACommand)) return;
    TBase::Execute(ACommand);
}

template <class TBase, class TCommand, class TForm>
TForm* TCommandEditorOf<TBase, TCommand, TForm>::Form() const {
    return qobject_cast<TForm*>(this->EditorForm());
}
