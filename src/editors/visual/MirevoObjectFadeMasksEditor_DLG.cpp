/*
 * Puts the fade-masks command into a viewer frame on a page of its own. The editor hands the
 * form's command to the frame on each load, and the form's display then repaints the frame's tree.
 * A counter shared by all these forms drops display calls that arrive while a form is being filled
 * or is already displaying.
 */
#include "editors/visual/MirevoObjectFadeMasksEditor_DLG.h"
#include "editors/CommandEditorOf_Impl.h"

#include "editors/visual/Frame_CommandViewerEditor.h"
#include "visual/Mirevo_FadeMasksCommand.h"

#include <QTabWidget>
#include <QVBoxLayout>

#include <atomic>

namespace {

std::atomic<int> FadeMasksEditorFormUpdateNesting{0};

// Scope object that raises the counter and lowers it on every way out; nested scopes add up.
class TFadeMasksEditorFormUpdating {
public:
    TFadeMasksEditorFormUpdating() { ++FadeMasksEditorFormUpdateNesting; }
    ~TFadeMasksEditorFormUpdating() { --FadeMasksEditorFormUpdateNesting; }
    TFadeMasksEditorFormUpdating(const TFadeMasksEditorFormUpdating&) = delete;
    TFadeMasksEditorFormUpdating& operator=(const TFadeMasksEditorFormUpdating&) = delete;
};

}  // namespace

void TMirevoObjectFadeMasksCommandEditor::UpdateFormFromCommand() {
    TCustomSubTrackCommandEditor::UpdateFormFromCommand();
    auto* form = Form();
    if (!form) return;
    {
        // Display calls set off by Initialize are dropped. The block must close before the forced
        // display below, which Alles_Anzeigen would otherwise ignore.
        TFadeMasksEditorFormUpdating updating;
        form->Frame_ZEL_CommandViewerEditor_Masks->Initialize(form->Command());
    }
    form->Force_Alles_Anzeigen();
}

TForm_MirevoObjectFadeMasksCommandEditor::TForm_MirevoObjectFadeMasksCommandEditor(QWidget* AOwner)
    : TForm_CustomSubTrackCommandEditor(AOwner) {
    setObjectName(QStringLiteral("Form_MirevoObjectFadeMasksCommandEditor"));
    setWindowTitle(QStringLiteral("Edit Fade-parameters command"));
    TabSheet_Masks = new QWidget(PageControl_Editor);
    TabSheet_Masks->setObjectName(QStringLiteral("TabSheet_Masks"));
    auto* layout = new QVBoxLayout(TabSheet_Masks);
    layout->setContentsMargins(2, 2, 2, 2);
    Frame_ZEL_CommandViewerEditor_Masks = new TFrame_ZEL_CommandViewerEditor(TabSheet_Masks);
    Frame_ZEL_CommandViewerEditor_Masks->setObjectName(QStringLiteral("Frame_ZEL_CommandViewerEditor_Masks"));
    Frame_ZEL_CommandViewerEditor_Masks->setMinimumSize(460, 320);
    layout->addWidget(Frame_ZEL_CommandViewerEditor_Masks);
    PageControl_Editor->insertTab(0, TabSheet_Masks, QStringLiteral("Masks"));
    PageControl_Editor->setCurrentWidget(TabSheet_Masks);
}

// Returns before the base display too when a fill or another display is running.
void TForm_MirevoObjectFadeMasksCommandEditor::Alles_Anzeigen(QObject* Sender) {
    if (FadeMasksEditorFormUpdateNesting.load() > 0) return;
    // Raised before the base call, so a display triggered from inside it ends at once instead of
    // recursing.
    TFadeMasksEditorFormUpdating updating;
    TForm_CustomSubTrackCommandEditor::Alles_Anzeigen(Sender);
    // The tree asks the command for its texts: show what it holds now.
    Frame_ZEL_CommandViewerEditor_Masks->VirtualStringTree1->viewport()->update();
}

#include "moc_MirevoObjectFadeMasksEditor_DLG.cpp"

template class TCommandEditorOf<TCustomSubTrackCommandEditor, TMirevoObjectFadeMasksCommand,
                                TForm_MirevoObjectFadeMasksCommandEditor>;
