/*
 * Moves the settings of a set-parameters command between the command and its dialog page.
 * UpdateFormFromCommand copies the command's record into the form's working copy
 * NewSetParametersStatus and fills the controls. The handlers change that copy and ask for a
 * refresh, which Alles_Anzeigen paints. UpdateCommandFromForm then writes the ticked groups into
 * the command it is given, which may be another than the one shown, so relative device numbers are
 * converted. The modifier and light lists are the exception: their rows hold the edit until the
 * transfer reads them back. A shared nesting counter stops controls filled by code from acting as
 * user input.
 */
#include "editors/CommandEditorOf_Impl.h"
#include "editors/CommandEditor_Controls.h"
#include "editors/visual/MirevoObjectSetParametersEditor_Internal.h"

#include <atomic>

namespace {

// A count rather than a flag, because updates nest: when an inner one ends, the outer one must
// still be seen as running. It is shared by the editor and by every instance of the form, so
// filling one form also silences the handlers of another.
std::atomic<int> SetParametersFormUpdateNesting{0};

// Raises the counter for the lifetime of a local object, so an early return or an exception still
// lowers it. Copying is deleted because the destructor of a copy would lower the counter a second
// time, without a matching raise.
class TSetParametersFormUpdating {
public:
    TSetParametersFormUpdating() { SetParametersFormUpdateNesting.fetch_add(1); }
    ~TSetParametersFormUpdating() { SetParametersFormUpdateNesting.fetch_sub(1); }
    TSetParametersFormUpdating(const TSetParametersFormUpdating&) = delete;
    TSetParametersFormUpdating& operator=(const TSetParametersFormUpdating&) = delete;
};

}  // namespace

// The handlers that edit the working record through controls ask this first and return when it is
// true. Without that test, painting a value into a control would be read back as an edit and start
// another refresh.
bool IsSetParametersFormUpdating() { return SetParametersFormUpdateNesting.load() > 0; }

QStringList SetParametersDrawMethodNames() {
    return {QStringLiteral("Quick-draw: Fastest, but many drawing-errors at non-flat objects"),
            QStringLiteral("Sorted-draw (Behind to front): Slow, but nearly no drawing-errors for any objects")};
}

QStringList SetParametersFillModeNames() {
    return {QStringLiteral("Solid (Ridiraro)"), QStringLiteral("Wireframe smooth"), QStringLiteral("Wireframe aliased"),
            QStringLiteral("Points")};
}

QStringList SetParametersRotationOrderNames() {
    return {QStringLiteral("Z Y X"), QStringLiteral("Z X Y"), QStringLiteral("Y X Z"),
            QStringLiteral("Y Z X"), QStringLiteral("X Z Y"), QStringLiteral("X Y Z")};
}

// ---------------------------------------------------------------------------
// Editor
// ---------------------------------------------------------------------------

void TMirevoObjectSetParametersCommandEditor::UpdateFormFromCommand() {
    TCustomSubTrackCommandEditor::UpdateFormFromCommand();
    TForm_MirevoObjectSetParametersCommandEditor* form = SetParametersForm();
    TMirevoObjectSetParametersCommand* command = form ? form->SetParametersCommand() : nullptr;
    // The form may be absent, or hold no command of this type; the working record then keeps what
    // it had.
    if (!command) return;
    TSetParametersFormUpdating updating;
    // Locals are destroyed in reverse order, so this refresh is requested at the very end of the
    // function but before the updating guard above is released.
    const auto shown = qScopeGuard([form] { form->Force_Alles_Anzeigen(); });
    // The form edits copies, so the command stays untouched until UpdateCommandFromForm. The
    // shadow flags are copied separately because the command keeps them beside its status record,
    // not inside it.
    form->NewSetParametersStatus = command->SetParametersStatus;
    form->NewLightCastsShadows = command->LightCastsShadows;
    form->NewLightReceivesShadows = command->LightReceivesShadows;
    // Must follow the copies above, since the lists are filled from the working record and the
    // shadow flags. Passing the remembered stage keeps the same texture stage on show when another
    // command is loaded.
    form->FillFromCommand(mMaskTextureStage);
    // These two boxes are set here because Alles_Anzeigen does not paint them. They are later read
    // straight from the controls, so the working record is not kept in step with clicks on them.
    setParametersSetChecked(form->CheckBox_CalcNormalVectorType,
                            form->NewSetParametersStatus.UsedLights.InvertNormalVectors);
    setParametersSetChecked(form->CheckBox_FlatLights, form->NewSetParametersStatus.UsedLights.FlatLights);
}

// Writes the form's values into one command. ACommand can be the edited command or another one
// that takes the same change. Each group is guarded by its own "Selected" box through applies(),
// and a value is reported and written only where it differs, so a pass over an unchanged command
// marks nothing.
void TMirevoObjectSetParametersCommandEditor::UpdateCommandFromForm(TCustomCommand* ACommand) {
    TCustomSubTrackCommandEditor::UpdateCommandFromForm(ACommand);
    TForm_MirevoObjectSetParametersCommandEditor* form = SetParametersForm();
    auto* C = dynamic_cast<TMirevoObjectSetParametersCommand*>(ACommand);
    TMirevoObjectSetParametersCommand* edited = form ? form->SetParametersCommand() : nullptr;
    // Nothing is transferred while the form is hidden or has updates disabled, nor when either
    // command is of another type.
    if (!form || !C || !edited || form->DisableUpdateToProject() || !form->isVisible()) return;
    const bool isEdited = C == edited;
    const TCustomCommandClass& cls = TMirevoObjectSetParametersCommand::Class();
    // The tick is passed on as one input to IsCommandToUpdate, which makes the decision for this
    // command. A missing box counts as not ticked.
    auto applies = [&](QCheckBox* Box) { return IsCommandToUpdate(ACommand, Box && Box->isChecked(), cls); };
    auto changed = [&](const QString& Text) { SomeParameterChanged_Check(ACommand, Text, false, true); };
    TQMX_SetParametersStatus& W = form->NewSetParametersStatus;
    TQMX_SetParametersStatus& P = C->SetParametersStatus;
    const int editedAddress = edited->Address();
    const int ownAddress = C->Address();
    // The relative value that reaches the edited command's target from C.
    auto absolute = [&](int32_t Relative) { return editedAddress + Relative - ownAddress; };
    // "None" stays none: it names no device that could be kept.
    auto absoluteOrNone = [&](int32_t Relative) {
        // Without this test the marker would be shifted by the address difference and become an
        // ordinary, wrong device number.
        return Relative == MirevoNoConnection ? MirevoNoConnection : absolute(Relative);
    };
    // The change is reported before the write, so SomeParameterChanged_Check runs while the
    // command still holds its old value. Keep that order. Equal values return early and leave the
    // command unreported.
    auto copyIfDifferent = [&](auto& Target, const auto& Value, const QString& Text) {
        if (Target == Value) return;
        changed(Text);
        Target = Value;
    };

    // 1, 2: culling and depth.
    if (applies(form->CheckBox_Selected_Culling))
        copyIfDifferent(P.FrontCounterClockwise, W.FrontCounterClockwise, QStringLiteral("FrontCounterClockwise"));
    // One box covers the whole depth group, yet the fields are compared one by one, so only those
    // that differ are reported and written.
    if (applies(form->CheckBox_Selected_Depth)) {
        copyIfDifferent(P.ClearRendertargetEnabled, W.ClearRendertargetEnabled,
                        QStringLiteral("ClearRendertargetEnabled"));
        copyIfDifferent(P.DepthTestEnabled, W.DepthTestEnabled, QStringLiteral("DepthTestEnabled"));
        copyIfDifferent(P.DepthFunc, W.DepthFunc, QStringLiteral("DepthFunc"));
        copyIfDifferent(P.ZBufferReadOnly, W.ZBufferReadOnly, QStringLiteral("ZBufferReadOnly"));
        copyIfDifferent(P.ZBufferClearbefore, W.ZBufferClearbefore, QStringLiteral("ZBufferClearbefore"));
        // Compared exactly; a NaN counts as different.
        if (!(P.ZBufferClearValue == W.ZBufferClearValue)) {
            changed(QStringLiteral("ZBufferClearValue"));
            P.ZBufferClearValue = W.ZBufferClearValue;
        }
    }

    // 3..8: the stage shown.
    mMaskTextureStage = std::clamp(form->ComboBox_TexLevel->currentIndex(), 0, QMX_TextureSlots - 1);
    const int s = form->TexLevel;
    // TexLevel indexes fixed-size arrays here, so a value outside the slots skips the whole
    // texture part.
    if (s >= 0 && s < QMX_TextureSlots) {
        // For the coordinate device the relative box is tried first, unlike the connections
        // further down, where absolute comes first. The relative form copies the number as it
        // stands; the absolute form converts it, so that the command uses the same device as the
        // edited one.
        if (applies(form->CheckBox_Selected_Textures_CoordinateDeviceToUse_Relative) &&
            P.UsedMaskCoords[s] != W.UsedMaskCoords[s]) {
            changed(QString());
            P.UsedMaskCoords[s] = W.UsedMaskCoords[s];
        } else if (applies(form->CheckBox_Selected_Textures_CoordinateDeviceToUse_Absolute) &&
                   P.UsedMaskCoords[s] != absoluteOrNone(W.UsedMaskCoords[s])) {
            changed(QString());
            P.UsedMaskCoords[s] = absoluteOrNone(W.UsedMaskCoords[s]);
        }
        // Anisotropy and comparison function have no box of their own and travel with the filter.
        if (applies(form->CheckBox_Selected_Textures_Filter)) {
            copyIfDifferent(P.TexFilter[s], W.TexFilter[s], QString());
            copyIfDifferent(P.MaxAnisotropy[s], W.MaxAnisotropy[s], QString());
            copyIfDifferent(P.TexComparisonFunc[s], W.TexComparisonFunc[s], QString());
        }
        if (applies(form->CheckBox_Selected_Textures_Operation))
            copyIfDifferent(P.TexColorOp[s], W.TexColorOp[s], QString());
        // Both directions share one box, so U cannot be applied to other commands without V.
        if (applies(form->CheckBox_Selected_Textures_Addressing)) {
            copyIfDifferent(P.TexAddressU[s], W.TexAddressU[s], QString());
            copyIfDifferent(P.TexAddressV[s], W.TexAddressV[s], QString());
        }
        if (applies(form->CheckBox_Selected_Textures_CoordGen))
            copyIfDifferent(P.TexCoordOp[s], W.TexCoordOp[s], QString());
    }

    // 9..12: blending.
    if (applies(form->CheckBox_Selected_Blending_State)) {
        copyIfDifferent(P.BS_AlphaToCoverage, W.BS_AlphaToCoverage, QStringLiteral("BlendState.AlphaToCoverage"));
        copyIfDifferent(P.BS_IndependantBlend, W.BS_IndependantBlend, QString());
    }
    if (applies(form->CheckBox_Selected_Blending_Rendertarget)) {
        copyIfDifferent(P.BS_RT_BlendEnable, W.BS_RT_BlendEnable, QStringLiteral("BlendState.BlendEnable"));
        copyIfDifferent(P.BS_RT_LogicOpEnable, W.BS_RT_LogicOpEnable, QStringLiteral("BlendState.LogicOpEnable"));
        copyIfDifferent(P.BS_RT_WriteMask, W.BS_RT_WriteMask, QStringLiteral("BlendState.WriteMask"));
    }
    if (applies(form->CheckBox_Selected_Blending_RGB)) {
        copyIfDifferent(P.BS_RT_BlendSourceFunc_RGB, W.BS_RT_BlendSourceFunc_RGB,
                        QStringLiteral("BlendState.SourceFunc"));
        copyIfDifferent(P.BS_RT_BlendDestFunc_RGB, W.BS_RT_BlendDestFunc_RGB, QStringLiteral("BlendState.DestFunc"));
        copyIfDifferent(P.BS_RT_BlendOp_RGB, W.BS_RT_BlendOp_RGB, QStringLiteral("BlendState.BlendOp"));
    }
    if (applies(form->CheckBox_Selected_Blending_Alpha)) {
        copyIfDifferent(P.BS_RT_BlendSourceFunc_Alpha, W.BS_RT_BlendSourceFunc_Alpha,
                        QStringLiteral("BlendState.SourceFunc_Alpha"));
        copyIfDifferent(P.BS_RT_BlendDestFunc_Alpha, W.BS_RT_BlendDestFunc_Alpha,
                        QStringLiteral("BlendState.DestFunc_Alpha"));
        copyIfDifferent(P.BS_RT_BlendOp_Alpha, W.BS_RT_BlendOp_Alpha, QStringLiteral("BlendState.BlendOp_Alpha"));
    }

    // 13..15: connections, absolute before relative.
    auto connection = [&](int32_t& Target, int32_t Value, QCheckBox* Absolute, QCheckBox* Relative, bool NoneKept) {
        // NoneKept is set just for the object connection, whose value can be "none". The two scene
        // values are always converted as plain numbers.
        const int32_t target = NoneKept ? absoluteOrNone(Value) : absolute(Value);
        if (applies(Absolute) && Target != target) {
            changed(QString());
            Target = target;
        } else if (applies(Relative) && Target != Value) {
            changed(QString());
            Target = Value;
        }
    };
    // For the absolute box, take an edited command at 8 connected to relative -3, which is device
    // 5. A command at 11 then gets 8 - 3 - 11 = -6, again device 5. With the relative box it would
    // get -3 and connect to device 8.
    connection(P.ConnectedToObject, W.ConnectedToObject, form->CheckBox_Selected_ConnectedToTrack_Absolute,
               form->CheckBox_Selected_ConnectedToTrack_Relative, true);
    connection(P.ConnectedToScene, W.ConnectedToScene, form->CheckBox_Selected_ConnectedToScene_Absolute,
               form->CheckBox_Selected_ConnectedToScene_Relative, false);
    connection(P.ConnectedShaderUsesScene, W.ConnectedShaderUsesScene,
               form->CheckBox_Selected_ConnectedShaderUsesScene_Absolute,
               form->CheckBox_Selected_ConnectedShaderUsesScene_Relative, false);

    // 16: render target (address and texture level together).
    bool rendertargetWritten = false;
    // Device and texture level describe one target together, so a difference in either writes
    // both. Testing just the device would miss a change from level 0 to level 1 of the same
    // device.
    if (applies(form->CheckBox_Selected_Rendertarget_Object_Absolute) &&
        (P.Rendertarget_RelativeDevice != absolute(W.Rendertarget_RelativeDevice) ||
         P.Rendertarget_TextureLevel != W.Rendertarget_TextureLevel)) {
        changed(QString());
        P.Rendertarget_RelativeDevice = absolute(W.Rendertarget_RelativeDevice);
        P.Rendertarget_TextureLevel = W.Rendertarget_TextureLevel;
        // Lets the aspect ratio step below run only when this pass really changed the target, so
        // repeated passes do not adjust the image again.
        rendertargetWritten = true;
    } else if (applies(form->CheckBox_Selected_Rendertarget_Object_Relative) &&
               (P.Rendertarget_RelativeDevice != W.Rendertarget_RelativeDevice ||
                P.Rendertarget_TextureLevel != W.Rendertarget_TextureLevel)) {
        changed(QString());
        P.Rendertarget_RelativeDevice = W.Rendertarget_RelativeDevice;
        P.Rendertarget_TextureLevel = W.Rendertarget_TextureLevel;
        rendertargetWritten = true;
    }
    // 17: "Fit base aspect ratio to rendertarget".
    if (rendertargetWritten && form->CheckBox_Rendertarget_FitBaseAspectRatio->isChecked() &&
        C->TryAdjustLOCsImageWorldAspectRatioToReferencedRendertarget())
        changed(QString());

    // 18..21: rotation order, draw order, draw method, fill mode.
    if (applies(form->CheckBox_Selected_RotationOrder)) copyIfDifferent(P.RotationOrder, W.RotationOrder, QString());
    // A pending delta takes precedence over the absolute value. If the form went from 5 to 8, the
    // delta is 3 and a command with draw order 10 becomes 13, which keeps the spacing between
    // commands. The delta is not cleared here because the next command must add the same amount;
    // ResetEditFlags clears it.
    if (form->DrawOrder_RelativeDelta != 0) {
        if (applies(form->CheckBox_Selected_DrawOrder_Relative)) {
            changed(QString());
            // No comparison is needed: the delta is not zero here, so the value does change.
            // Unlike the other writes, this one adds again on each call, so it depends on the
            // delta being reset between edits.
            P.DrawOrder += form->DrawOrder_RelativeDelta;
        }
    } else if (applies(form->CheckBox_Selected_DrawOrder_Absolute)) {
        copyIfDifferent(P.DrawOrder, W.DrawOrder, QString());
    }
    if (applies(form->CheckBox_Selected_DrawMethod)) copyIfDifferent(P.DrawMethod, W.DrawMethod, QString());
    if (applies(form->CheckBox_Selected_DrawingFillMode)) copyIfDifferent(P.DrawFillMode, W.DrawFillMode, QString());

    // 22, 23: the used modifiers and lights. The count first; then each
    // entry, absolute before relative (the edited command takes the
    // relative ones); Entry(i) gives the target's entry and the form's.
    auto usedList = [&](QCheckBox* Absolute, QCheckBox* Relative, int32_t& Count, int32_t NewCount, auto&& Entry,
                        auto&& AfterEntry) {
        // One decision covers both boxes; which of them is ticked matters only per entry below.
        if (!IsCommandToUpdate(ACommand, Absolute->isChecked() || Relative->isChecked(), cls)) return;
        // A changed count forces all entries to be written, even those that look equal, so the
        // list is taken over as a whole.
        bool countChanged = false;
        if (Count != NewCount) {
            changed(QString());
            Count = NewCount;
            countChanged = true;
        }
        for (int i = 0; i < NewCount; ++i) {
            // The first part is a reference into the command's array and the second a copy of the
            // form's value, so assigning to target writes the command directly.
            auto [target, value] = Entry(i);
            // With the edited command at 20 and an entry of -2, the device is 18; a command at 23
            // gets 20 - 2 - 23 = -5, which is 18 again. The edited command may fall through to the
            // relative branch without a tick, as both forms give it the same number.
            if (Absolute->isChecked() && (countChanged || target != absolute(value))) {
                changed(QString());
                target = absolute(value);
            } else if ((Relative->isChecked() || isEdited) && (countChanged || target != value)) {
                changed(QString());
                target = value;
            }
            // Runs even if the entry was equal, because what belongs to the entry, such as the
            // shadow marks of a light, can differ on its own.
            AfterEntry(i);
        }
    };
    {
        // The add, remove and move buttons change only the rows of the list, so the working record
        // is rebuilt from the row texts before it is compared.
        QListWidget* list = form->ListBox_UsedModifiers;
        // The list can hold more rows than the record has room for. Rows past the limit are
        // ignored, which keeps the loops below inside the array.
        W.UsedModifiers.ModifiersCount = std::min(list->count(), QMX_MaxModifiers);
        for (int i = 0; i < W.UsedModifiers.ModifiersCount; ++i)
            setParametersLeadingNumber(list->item(i)->text(), W.UsedModifiers.Modifiers[i].Device);
        usedList(
            form->CheckBox_Selected_Modifiers_Absolute, form->CheckBox_Selected_Modifiers_Relative,
            P.UsedModifiers.ModifiersCount, W.UsedModifiers.ModifiersCount,
            [&](int i) {
                // The pair type is written out because std::make_pair would copy the device
                // number, and usedList would then assign to the copy.
                return std::pair<int32_t&, int32_t>(P.UsedModifiers.Modifiers[i].Device,
                                                    W.UsedModifiers.Modifiers[i].Device);
            },
            [](int) {});
    }

    // 23: lights from the used list, with their shadow marks.
    {
        QListWidget* list = form->ListBox_UsedLights;
        W.UsedLights.LightsCount = std::min(list->count(), QMX_MaxObjectLights);
        for (int i = 0; i < W.UsedLights.LightsCount; ++i) {
            const QString text = list->item(i)->text();
            // The row text is the storage format here: the number at its start is the relative
            // device, and the marks behind it are the shadow flags.
            setParametersLeadingNumber(text, W.UsedLights.Lights[i]);
            // Found by plain text search anywhere in the row, so the item texts must not contain
            // "CS" or "RS" for another reason.
            form->NewLightCastsShadows[size_t(i)] = text.contains(QLatin1String("CS"));
            form->NewLightReceivesShadows[size_t(i)] = text.contains(QLatin1String("RS"));
        }
        usedList(
            form->CheckBox_Selected_Lights_Absolute, form->CheckBox_Selected_Lights_Relative, P.UsedLights.LightsCount,
            W.UsedLights.LightsCount,
            [&](int i) { return std::pair<int32_t&, int32_t>(P.UsedLights.Lights[i], W.UsedLights.Lights[i]); },
            [&](int i) {
                // The shadow marks of each light, with it.
                copyIfDifferent(C->LightCastsShadows[size_t(i)], form->NewLightCastsShadows[size_t(i)], QString());
                // The flags are kept by position, parallel to the light array, so entry i of both
                // arrays has to describe the same light.
                copyIfDifferent(C->LightReceivesShadows[size_t(i)], form->NewLightReceivesShadows[size_t(i)],
                                QString());
            });
    }

    // 24, 25: the two light boxes, read from the boxes themselves.
    if (applies(form->CheckBox_Selected_CalcNormalVectorsType))
        copyIfDifferent(P.UsedLights.InvertNormalVectors, form->CheckBox_CalcNormalVectorType->isChecked(), QString());
    if (applies(form->CheckBox_Selected_FlatLights))
        copyIfDifferent(P.UsedLights.FlatLights, form->CheckBox_FlatLights->isChecked(), QString());

    // The object of a changed command takes its new record.
    if (FSomeParameterChanged) {
        // Marks the record itself as changed, in addition to telling the running object below.
        P.SetParametersStatusChanged = true;
        // The manager can be absent, and the address may have no object device; the command is
        // then changed without notifying anything. The device is looked up by this command's own
        // address, not by that of the edited one.
        if (TMirevoManager* manager = GlobalMirevoManager.load())
            if (TMirevo_ObjectDevice* device = manager->ObjectDevice(ownAddress))
                device->SetNeedsUpdate_SetParameters(true);
    }
}

// ---------------------------------------------------------------------------
// Form
// ---------------------------------------------------------------------------

TForm_MirevoObjectSetParametersCommandEditor::TForm_MirevoObjectSetParametersCommandEditor(QWidget* AOwner)
    : TForm_CustomSubTrackCommandEditor(AOwner) {
    setObjectName(QStringLiteral("Form_MirevoObjectSetParametersCommandEditor"));
    setWindowTitle(QStringLiteral("Edit Set-parameters command"));
    // Gives the controls a complete record to work on before any command has been loaded.
    NewSetParametersStatus = MirevoDefaultSetParametersStatus();
    // The pages are built first because the loop below inserts them, and because the combo box
    // search further down finds only widgets that already exist.
    BuildConnectionsPage();
    BuildDrawingPages();
    BuildTexturesPage();
    BuildBlendingPage();
    BuildListPages();
    // Counting from 1 leaves the tab at index 0 in its place and puts these pages behind it, in
    // the order listed.
    int tab = 1;
    for (auto [page, caption] : {std::pair{TabSheet_Connection, "Connections"},
                                 {TabSheet_DrawOrder, "Drawing"},
                                 {TabSheet_RotationOrder, "Rotation order"},
                                 {TabSheet_DepthTesting, "Depth"},
                                 {TabSheet_MaskTextureSettings, "Textures"},
                                 {TabSheet_Blending, "Blending"},
                                 {TabSheet_Modifiers, "Modifiers"},
                                 {TabSheet_Lights, "Lights"}})
        PageControl_Editor->insertTab(tab++, page, QString::fromLatin1(caption));
    PageControl_Editor->setCurrentIndex(1);
    // Long item names must not widen the pages beyond the dialog.
    for (QComboBox* combo : findChildren<QComboBox*>()) {
        // With this policy the width follows the minimum content length and not the longest item.
        // Texts may then be cut off, which is why the section handlers copy the chosen text into
        // the tool tip.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(8);
    }
    // Only enlarges: a width of 640 becomes 760, while a width of 900 stays.
    resize(std::max(width(), 760), std::max(height(), 600));
}

// Gives null both when the form has no command and when the command is of another type, so callers
// need just one test.
TMirevoObjectSetParametersCommand* TForm_MirevoObjectSetParametersCommandEditor::SetParametersCommand() const {
    return dynamic_cast<TMirevoObjectSetParametersCommand*>(Command());
}

// Rebuilds the contents of the lists and combo boxes for the command now shown. The working record
// and the shadow flags have to be set before the call, since the used lists and the clear value
// are taken from them. Selecting the current rows is mostly left to Alles_Anzeigen.
void TForm_MirevoObjectSetParametersCommandEditor::FillFromCommand(int MaskTextureStage) {
    TMirevoObjectSetParametersCommand* command = SetParametersCommand();
    // Without a command the device items are numbered as if the own address were 0.
    const int own = command ? command->Address() : 0;
    const TQMX_SetParametersStatus& W = NewSetParametersStatus;
    GroupBox_TrackConnection->setToolTip(
        QStringLiteral("Enter the address of the object, you want to connect this object to.\r\nThe objects "
                       "coordinates will be relative the connected objects coordinates."));
    GroupBox_SceneConnection->setToolTip(
        QStringLiteral("Select the scene you want to assign this object to.\r\n(This assigns another camera...)"));
    using T = TMirevoParameterTable;
    // The row index is the stored value: Alles_Anzeigen selects by it and the section handlers
    // store currentIndex. Reordering or filtering the rows of such a table would change the
    // meaning of saved records.
    CommandEditorFillCombo(ComboBox_Textures_ComarisonFunc, setParametersRowTexts(T::ComparisonFunc));
    {
        const QSignalBlocker block(ComboBox_Textures_MaxAnisotropy);
        ComboBox_Textures_MaxAnisotropy->clear();
        // The values start at 1 while the rows start at 0, so row 0 means 1 and row 15 means 16.
        // The value is also stored as item data, which is what Update_Section_Textures reads back.
        for (int i = 1; i <= 16; ++i) ComboBox_Textures_MaxAnisotropy->addItem(QString::number(i), i);
    }
    // Colour and alpha factors come from different tables, so an index is valid only for the table
    // it was taken from.
    CommandEditorFillCombo(ComboBox_Blending_SrcBlend, setParametersRowTexts(T::BlendFactorRGB));
    CommandEditorFillCombo(ComboBox_Blending_DestBlend, setParametersRowTexts(T::BlendFactorRGB));
    CommandEditorFillCombo(ComboBox_Blending_SrcBlend_Alpha, setParametersRowTexts(T::BlendFactorAlpha));
    CommandEditorFillCombo(ComboBox_Blending_DestBlend_Alpha, setParametersRowTexts(T::BlendFactorAlpha));
    CommandEditorFillCombo(ComboBox_Blending_BlendOp, setParametersRowTexts(T::BlendOp));
    CommandEditorFillCombo(ComboBox_Blending_BlendOp_Alpha, setParametersRowTexts(T::BlendOp));
    CommandEditorFillCombo(ComboBox_Blending_WriteMask, setParametersRowTexts(T::WriteMask));
    {
        // Clearing and refilling can move the current row; the blocker keeps those steps from
        // being signalled as a choice by the user.
        const QSignalBlocker block(ListBox_DepthFunction);
        ListBox_DepthFunction->clear();
        ListBox_DepthFunction->addItems(setParametersRowTexts(T::ComparisonFunc));
    }
    CommandEditorFillCombo(ComboBox_Textures_Filter, setParametersRowTexts(T::Filter));
    CommandEditorFillCombo(ComboBox_Textures_AddressingU, setParametersRowTexts(T::Addressing));
    CommandEditorFillCombo(ComboBox_Textures_AddressingV, setParametersRowTexts(T::Addressing));
    CommandEditorFillCombo(ComboBox_Textures_ColorOp, setParametersRowTexts(T::ColorOp));
    CommandEditorFillCombo(ComboBox_Textures_AutoTexCoordGen, setParametersRowTexts(T::CoordOp));

    // The stages, with the descriptions of the reference load-object command.
    TexLevel = std::clamp(MaskTextureStage, 0, QMX_TextureSlots - 1);
    // Used for the captions alone. If no load-object command is found, or the one found has
    // another type, the stages are listed without descriptions.
    TMirevoObjectLoadObjectCommand* reference = nullptr;
    if (command) {
        TCustomCommand* found = nullptr;
        int addressDiff = 0;
        int connectionDiff = 0;
        bool direct = false;
        if (command->FindReferenceLoadObjectCommand(found, -1, false, false, addressDiff, connectionDiff, direct))
            reference = dynamic_cast<TMirevoObjectLoadObjectCommand*>(found);
    }
    QStringList stages;
    for (int i = 0; i < QMX_TextureSlots; ++i) {
        const QString description = reference ? reference->GetTex_Description(i) : QString();
        // A stage 1 described as "wood" is shown as "Mask[1][wood]"; without a description it is
        // just "Mask[1]". Stage 0 is named as the image, the others as masks.
        const QString suffix =
            description.isEmpty() ? QString() : QStringLiteral("[") + description + QStringLiteral("]");
        stages << (i == 0 ? QStringLiteral("Image[0]")
                          : QStringLiteral("Mask[") + QString::number(i) + QStringLiteral("]")) +
                      suffix;
    }
    CommandEditorFillCombo(ComboBox_TexLevel, stages);
    // Set again after the refill, which replaced the items the previous selection belonged to.
    setParametersSetIndex(ComboBox_TexLevel, TexLevel);

    // Available and used modifiers and lights.
    auto fill = [own](QListWidget* Available, QListWidget* Used, int Count, const auto& Item) {
        const QSignalBlocker blockA(Available);
        const QSignalBlocker blockU(Used);
        Available->clear();
        // The rows run from the lowest to the highest relative address, so a row number is the
        // relative address plus the range. With a range of 3 there would be 7 rows, and row 3
        // would be relative 0.
        for (int i = -cSetParametersAddressRange; i <= cSetParametersAddressRange; ++i)
            Available->addItem(setParametersDeviceItem(own, i));
        // That row is relative 0, the command's own address, so choosing starts in the middle of
        // the list.
        Available->setCurrentRow(cSetParametersAddressRange);
        Used->clear();
        for (int i = 0; i < Count; ++i) Used->addItem(Item(i));
    };
    // The count comes from the command's data and is clamped, so a wrong value cannot make the
    // loop read past the array.
    fill(ListBox_AvailableModifiers, ListBox_UsedModifiers,
         std::clamp(W.UsedModifiers.ModifiersCount, 0, QMX_MaxModifiers),
         [&](int i) { return setParametersDeviceItem(own, W.UsedModifiers.Modifiers[i].Device); });
    fill(ListBox_AvailableLights, ListBox_UsedLights, std::clamp(W.UsedLights.LightsCount, 0, QMX_MaxObjectLights),
         [&](int i) {
             // The marks appended here are the ones UpdateCommandFromForm searches for and
             // BitBtn_CSRS_Click toggles. Changing their spelling in one place alone would lose
             // the flags on the next transfer.
             QString text = setParametersDeviceItem(own, W.UsedLights.Lights[i]);
             if (NewLightCastsShadows[size_t(i)]) text += QStringLiteral(" CS");
             if (NewLightReceivesShadows[size_t(i)]) text += QStringLiteral(" RS");
             return text;
         });
    UpdateUsedListLabels();
    {
        const QSignalBlocker block(MouseUpDownEdit_ZBufferClearValue);
        // Written even if the field has the focus, unlike in Alles_Anzeigen: a new command has
        // been loaded, so half-typed text for the previous one must not remain.
        MouseUpDownEdit_ZBufferClearValue->setText(FloatToStrTrim(W.ZBufferClearValue, false, 7, false));
    }
}

// The limits in the captions are fixed text, while the transfer cuts the lists at QMX_MaxModifiers
// and QMX_MaxObjectLights; a new limit has to be entered in both. The counts are those of the
// rows, so they can exceed what is transferred.
void TForm_MirevoObjectSetParametersCommandEditor::UpdateUsedListLabels() {
    Label_UsedModifiersInfo->setText(QStringLiteral("Used modifiers (Max. 10): ") +
                                     QString::number(ListBox_UsedModifiers->count()));
    Label_UsedLightsInfo->setText(QStringLiteral("Used Lights (Max. 8): ") +
                                  QString::number(ListBox_UsedLights->count()));
}

void TForm_MirevoObjectSetParametersCommandEditor::ResetEditFlags() {
    TForm_CustomSubTrackCommandEditor::ResetEditFlags();
    // Ends the relative draw order edit. A delta left over would be added to the commands once
    // more on the next transfer.
    DrawOrder_RelativeDelta = 0;
}

// Paints the working record into the controls and never changes the record. It returns at once
// when an update is already running, and holds the guard itself, so that the signals of the
// controls it sets are ignored by the handlers.
void TForm_MirevoObjectSetParametersCommandEditor::Alles_Anzeigen(QObject* Sender) {
    if (IsSetParametersFormUpdating()) return;
    TSetParametersFormUpdating updating;
    TForm_CustomSubTrackCommandEditor::Alles_Anzeigen(Sender);
    TMirevoObjectSetParametersCommand* command = SetParametersCommand();
    // Without a command just the base part is refreshed; the device labels below need the own
    // address.
    if (!command) return;
    const int own = command->Address();
    const TQMX_SetParametersStatus& W = NewSetParametersStatus;

    // Depth.
    setParametersSetChecked(CheckBox_DepthTesting, W.DepthTestEnabled);
    setParametersSetChecked(CheckBox_ClearRendertargetEnabled, W.ClearRendertargetEnabled);
    setParametersSetChecked(CheckBox_ZBufferReadOnly, W.ZBufferReadOnly);
    setParametersSetChecked(CheckBox_ZBufferClearBefore, W.ZBufferClearbefore);
    // Skipped while the user types. Otherwise an unfinished input such as "0." would be replaced
    // by the formatted number in the middle of typing.
    if (!MouseUpDownEdit_ZBufferClearValue->hasFocus()) {
        const QString text = FloatToStrTrim(W.ZBufferClearValue, false, 7, false);
        if (MouseUpDownEdit_ZBufferClearValue->text() != text) {
            const QSignalBlocker block(MouseUpDownEdit_ZBufferClearValue);
            MouseUpDownEdit_ZBufferClearValue->setText(text);
        }
    }
    setParametersSelectRow(ListBox_DepthFunction, W.DepthFunc);

    // Drawing.
    setParametersSetSpin(SpinEdit_DrawOrder, W.DrawOrder);
    // No button has an unknown method number; the lookup then gives null and the previous choice
    // stays marked.
    if (QAbstractButton* b = RadioGroup_DrawingMethod_Items->button(W.DrawMethod)) b->setChecked(true);
    if (QAbstractButton* b = RadioGroup_DrawingFillMode_Items->button(W.DrawFillMode)) b->setChecked(true);
    setParametersSetChecked(CheckBox_FrontCounterClockwise, W.FrontCounterClockwise);

    // Object connection.
    const bool connected = W.ConnectedToObject != MirevoNoConnection;
    setParametersSetChecked(CheckBox_ConnectToObject_Used, connected);
    SpinEdit_ConnectToObject->setEnabled(connected);
    if (!connected) {
        // The spin box shows 0 instead of the marker for "none". The record keeps the marker,
        // because the change handler is silent during a refresh.
        setParametersSetSpin(SpinEdit_ConnectToObject, 0);
        Label_ConnectToObjectInfo->setText(QStringLiteral("= not connected"));
    } else {
        setParametersSetSpin(SpinEdit_ConnectToObject, W.ConnectedToObject);
        // Shows the absolute address behind the relative value. With the own address 5, a value of
        // 2 gives "= device[7]", while -7 gives -2 and is reported as a wrong address without a
        // connection. Valid addresses run from 0 to cSetParametersDeviceCount - 1.
        const int a = own + W.ConnectedToObject;
        if (W.ConnectedToObject == 0)
            Label_ConnectToObjectInfo->setText(QStringLiteral("= device[") + QString::number(a) +
                                               QStringLiteral("] Self"));
        else if (a < 0 || a >= cSetParametersDeviceCount)
            Label_ConnectToObjectInfo->setText(QStringLiteral("= wrong address (") + QString::number(a) +
                                               QStringLiteral("), no connection"));
        else
            Label_ConnectToObjectInfo->setText(QStringLiteral("= device[") + QString::number(a) + QStringLiteral("]"));
    }
    // Scenes and render target.
    auto deviceLabel = [own](QLabel* Label, int Relative, const QString& SelfText) {
        // SelfText names what applies both at distance 0 and out of range. With the own address 5,
        // a render target of 0 reads "= device[5] Screen", and -7 reads "= device[-2] Out of range
        // -> Screen".
        const int a = own + Relative;
        QString text = QStringLiteral("= device[") + QString::number(a) + QStringLiteral("]");
        if (a == own)
            text += QStringLiteral(" ") + SelfText;
        else if (a < 0 || a >= cSetParametersDeviceCount)
            text += QStringLiteral(" Out of range -> ") + SelfText;
        Label->setText(text);
    };
    setParametersSetSpin(SpinEdit_ConnectToScene, W.ConnectedToScene);
    deviceLabel(Label_ConnectToSceneInfo, W.ConnectedToScene, QStringLiteral("Self"));
    setParametersSetSpin(SpinEdit_ConnectedShaderUsesScene, W.ConnectedShaderUsesScene);
    deviceLabel(Label_ConnectedShaderUsesSceneInfo, W.ConnectedShaderUsesScene, QStringLiteral("Self"));
    setParametersSetSpin(SpinEdit_Rendertarget_Object, W.Rendertarget_RelativeDevice);
    setParametersSetSpin(SpinEdit_Rendertarget_TexLevel, W.Rendertarget_TextureLevel);
    deviceLabel(Label_ConnectToRendertargetInfo, W.Rendertarget_RelativeDevice, QStringLiteral("Screen"));

    setParametersSelectRow(ListBox_RotationOrder, W.RotationOrder);

    // The stage shown.
    const int s = std::clamp(TexLevel, 0, QMX_TextureSlots - 1);
    // As with the object connection, "none" is shown as an unticked box and a disabled spin box at
    // 0. Ticking the box afterwards therefore starts with relative 0, the own device.
    const bool coords = W.UsedMaskCoords[s] != MirevoNoConnection;
    setParametersSetChecked(CheckBox_MaskCoordinateDevice, coords);
    SpinEdit_Textures_CoordinateDeviceToUse->setEnabled(coords);
    const QChar q(QLatin1Char('"'));
    if (!coords) {
        setParametersSetSpin(SpinEdit_Textures_CoordinateDeviceToUse, 0);
        Label_MaskCoordinateDeviceInfo->setText(QStringLiteral("= OFF [no device]"));
        Label_MaskCoordinateDeviceInfo->setToolTip(Label_MaskCoordinateDeviceInfo->text() + QStringLiteral("\r\n (") +
                                                   q + QStringLiteral("Mask Fade-parameters") + q +
                                                   QStringLiteral(" from this device only)"));
    } else {
        setParametersSetSpin(SpinEdit_Textures_CoordinateDeviceToUse, W.UsedMaskCoords[s]);
        Label_MaskCoordinateDeviceInfo->setText(QStringLiteral("= use device[") +
                                                QString::number(own + W.UsedMaskCoords[s]) +
                                                QStringLiteral("] mask parameters"));
        Label_MaskCoordinateDeviceInfo->setToolTip(
            Label_MaskCoordinateDeviceInfo->text() + QStringLiteral("\r\n  (") + q +
            QStringLiteral("Mask Fade-parameters") + q + QStringLiteral(" from this device + ") + q +
            QStringLiteral("Mask position-/scaling-/rotation") + q + QStringLiteral(" from used device)"));
    }
    setParametersSetIndex(ComboBox_Textures_Filter, W.TexFilter[s]);
    setParametersSetIndex(ComboBox_Textures_ComarisonFunc, W.TexComparisonFunc[s]);
    setParametersSetIndex(ComboBox_Textures_AddressingU, W.TexAddressU[s]);
    setParametersSetIndex(ComboBox_Textures_AddressingV, W.TexAddressV[s]);
    setParametersSetIndex(ComboBox_Textures_ColorOp, W.TexColorOp[s]);
    setParametersSetIndex(ComboBox_Textures_AutoTexCoordGen, W.TexCoordOp[s]);
    // Undoes the offset of the list, whose first row stands for 1: a stored 4 selects row 3.
    setParametersSetIndex(ComboBox_Textures_MaxAnisotropy, W.MaxAnisotropy[s] - 1);

    // Blending.
    setParametersSetChecked(CheckBox_Blending_AlphaToCoverage, W.BS_AlphaToCoverage);
    setParametersSetChecked(CheckBox_Blending_IndependantBlend, W.BS_IndependantBlend);
    setParametersSetChecked(CheckBox_Blending_BlendingEnabled, W.BS_RT_BlendEnable);
    // The logic operation is shown as on only while blending and independent blending are both
    // off, even if the record says otherwise. Update_Section_Blending applies the same rule when
    // it stores the box, and the two must stay alike.
    setParametersSetChecked(CheckBox_Blending_LogicOp,
                            W.BS_RT_LogicOpEnable && !W.BS_RT_BlendEnable && !W.BS_IndependantBlend);
    setParametersSetIndex(ComboBox_Blending_WriteMask, W.BS_RT_WriteMask);
    setParametersSetIndex(ComboBox_Blending_SrcBlend, W.BS_RT_BlendSourceFunc_RGB);
    setParametersSetIndex(ComboBox_Blending_DestBlend, W.BS_RT_BlendDestFunc_RGB);
    setParametersSetIndex(ComboBox_Blending_BlendOp, W.BS_RT_BlendOp_RGB);
    setParametersSetIndex(ComboBox_Blending_SrcBlend_Alpha, W.BS_RT_BlendSourceFunc_Alpha);
    setParametersSetIndex(ComboBox_Blending_DestBlend_Alpha, W.BS_RT_BlendDestFunc_Alpha);
    setParametersSetIndex(ComboBox_Blending_BlendOp_Alpha, W.BS_RT_BlendOp_Alpha);
    UpdateUsedListLabels();
}

// ---- handlers ---------------------------------------------------------------------

void TForm_MirevoObjectSetParametersCommandEditor::CheckBox_ConnectToObject_UsedClick() {
    if (IsSetParametersFormUpdating() || DisableUpdateToProject()) return;
    // The checkbox decides between a number and the "none" marker, so unticking drops the
    // connection; the refresh that follows then sets the spin box to 0.
    NewSetParametersStatus.ConnectedToObject =
        CheckBox_ConnectToObject_Used->isChecked() ? SpinEdit_ConnectToObject->value() : MirevoNoConnection;
    Alles_Anzeigen(this);
}

void TForm_MirevoObjectSetParametersCommandEditor::SpinEdit_ConnectionChange(QSpinBox* Spin) {
    // An empty field means the user is about to type a new number, so the old value is kept until
    // there is some text.
    if (IsSetParametersFormUpdating() || DisableUpdateToProject() || !Spin || Spin->text().isEmpty()) return;
    // One handler serves five spin boxes and tells them apart by pointer. A new connection field
    // needs its own branch here, otherwise its value is never stored.
    auto& W = NewSetParametersStatus;
    if (Spin == SpinEdit_ConnectToObject)
        W.ConnectedToObject = Spin->value();
    else if (Spin == SpinEdit_ConnectToScene)
        W.ConnectedToScene = Spin->value();
    else if (Spin == SpinEdit_ConnectedShaderUsesScene)
        W.ConnectedShaderUsesScene = Spin->value();
    else if (Spin == SpinEdit_Rendertarget_Object)
        W.Rendertarget_RelativeDevice = Spin->value();
    else if (Spin == SpinEdit_Rendertarget_TexLevel)
        W.Rendertarget_TextureLevel = Spin->value();
    Force_Alles_Anzeigen();
}

void TForm_MirevoObjectSetParametersCommandEditor::SpinEdit_DrawOrderChange() {
    if (IsSetParametersFormUpdating()) return;
    const QString text = SpinEdit_DrawOrder->text();
    const int value = SpinEdit_DrawOrder->value();
    // Steps are summed up: going from 5 to 6 and then to 8 adds 1 and 2, giving a delta of 3. Text
    // that does not end in a digit, such as a lone minus sign, is not counted as a step.
    if (CheckBox_Selected_DrawOrder_Relative->isChecked() && !text.isEmpty() && text.back().isDigit())
        DrawOrder_RelativeDelta += value - NewSetParametersStatus.DrawOrder;
    // Has to come after the delta, which needs the previous value for the difference.
    NewSetParametersStatus.DrawOrder = value;
    Force_Alles_Anzeigen();
}

void TForm_MirevoObjectSetParametersCommandEditor::ComboBox_TexLevelChange() {
    if (IsSetParametersFormUpdating()) return;
    const int stage = std::clamp(ComboBox_TexLevel->currentIndex(), 0, QMX_TextureSlots - 1);
    // The ticks belong to the stage they were set for. Kept across a change of stage, they would
    // write the values of the new stage into other commands although the user had ticked those of
    // the old one.
    if (stage != TexLevel) {
        for (QCheckBox* box : {CheckBox_Selected_Textures_CoordinateDeviceToUse_Absolute,
                               CheckBox_Selected_Textures_CoordinateDeviceToUse_Relative,
                               CheckBox_Selected_Textures_Operation, CheckBox_Selected_Textures_CoordGen,
                               CheckBox_Selected_Textures_Filter, CheckBox_Selected_Textures_Addressing})
            setParametersSetChecked(box, false);
    }
    // From here on the handlers, the painting and the transfer work on the new stage. The record
    // already holds the values of all stages, so nothing has to be saved first.
    TexLevel = stage;
    Force_Alles_Anzeigen();
}

void TForm_MirevoObjectSetParametersCommandEditor::CheckBox_MaskCoordinateDeviceClick() {
    if (IsSetParametersFormUpdating() || DisableUpdateToProject()) return;
    // TexLevel selects the stage, so the other stages keep their coordinate device.
    NewSetParametersStatus.UsedMaskCoords[TexLevel] = CheckBox_MaskCoordinateDevice->isChecked()
                                                          ? SpinEdit_Textures_CoordinateDeviceToUse->value()
                                                          : MirevoNoConnection;
    Force_Alles_Anzeigen();
}

void TForm_MirevoObjectSetParametersCommandEditor::SpinEdit_Textures_CoordinateDeviceToUseChange() {
    // The empty text is skipped for the same reason as with the connections: it is an input still
    // in progress.
    if (IsSetParametersFormUpdating() || DisableUpdateToProject() ||
        SpinEdit_Textures_CoordinateDeviceToUse->text().isEmpty())
        return;
    NewSetParametersStatus.UsedMaskCoords[TexLevel] = SpinEdit_Textures_CoordinateDeviceToUse->value();
    Force_Alles_Anzeigen();
}

// Reads every texture control at once, whichever of them changed. This is correct only while the
// controls show the stage in TexLevel; otherwise the values of one stage would be stored in
// another.
void TForm_MirevoObjectSetParametersCommandEditor::Update_Section_Textures(QObject* Sender) {
    if (IsSetParametersFormUpdating() || TexLevel < 0 || TexLevel >= QMX_TextureSlots) return;
    auto& W = NewSetParametersStatus;
    const int s = TexLevel;
    W.UsedMaskCoords[s] = CheckBox_MaskCoordinateDevice->isChecked() ? SpinEdit_Textures_CoordinateDeviceToUse->value()
                                                                     : MirevoNoConnection;
    W.TexFilter[s] = ComboBox_Textures_Filter->currentIndex();
    W.TexComparisonFunc[s] = ComboBox_Textures_ComarisonFunc->currentIndex();
    // Takes the item data, which is the number itself, while the other combo boxes store their row
    // index.
    W.MaxAnisotropy[s] = ComboBox_Textures_MaxAnisotropy->currentData().toInt();
    W.TexAddressU[s] = ComboBox_Textures_AddressingU->currentIndex();
    W.TexAddressV[s] = ComboBox_Textures_AddressingV->currentIndex();
    W.TexColorOp[s] = ComboBox_Textures_ColorOp->currentIndex();
    W.TexCoordOp[s] = ComboBox_Textures_AutoTexCoordGen->currentIndex();
    // The sender may also be a checkbox or null; the cast then gives null and no tool tip is set.
    if (auto* combo = qobject_cast<QComboBox*>(Sender)) combo->setToolTip(combo->currentText());
    Force_Alles_Anzeigen();
}

void TForm_MirevoObjectSetParametersCommandEditor::Update_Section_Blending(QObject* Sender) {
    if (IsSetParametersFormUpdating()) return;
    auto& W = NewSetParametersStatus;
    W.BS_AlphaToCoverage = CheckBox_Blending_AlphaToCoverage->isChecked();
    W.BS_IndependantBlend = CheckBox_Blending_IndependantBlend->isChecked();
    W.BS_RT_BlendEnable = CheckBox_Blending_BlendingEnabled->isChecked();
    // Uses the two flags stored just above, so it has to follow them. If the user turns blending
    // on while the logic operation is ticked, it is stored as off and the refresh clears its box.
    W.BS_RT_LogicOpEnable = CheckBox_Blending_LogicOp->isChecked() && !W.BS_RT_BlendEnable && !W.BS_IndependantBlend;
    W.BS_RT_WriteMask = ComboBox_Blending_WriteMask->currentIndex();
    W.BS_RT_BlendSourceFunc_RGB = ComboBox_Blending_SrcBlend->currentIndex();
    W.BS_RT_BlendDestFunc_RGB = ComboBox_Blending_DestBlend->currentIndex();
    W.BS_RT_BlendOp_RGB = ComboBox_Blending_BlendOp->currentIndex();
    W.BS_RT_BlendSourceFunc_Alpha = ComboBox_Blending_SrcBlend_Alpha->currentIndex();
    W.BS_RT_BlendDestFunc_Alpha = ComboBox_Blending_DestBlend_Alpha->currentIndex();
    W.BS_RT_BlendOp_Alpha = ComboBox_Blending_BlendOp_Alpha->currentIndex();
    if (auto* combo = qobject_cast<QComboBox*>(Sender)) combo->setToolTip(combo->currentText());
    Force_Alles_Anzeigen();
}

// Stores the number without asking for a refresh, so the text being typed is left alone.
void TForm_MirevoObjectSetParametersCommandEditor::MouseUpDownEdit_ZBufferClearValueChange() {
    if (IsSetParametersFormUpdating()) return;
    bool ok = false;
    const double value = MouseUpDownEdit_ZBufferClearValue->text().trimmed().toDouble(&ok);
    // A text that is no number leaves the previous value.
    if (ok) NewSetParametersStatus.ZBufferClearValue = float(value);
}

// Resets one stage in the working record and leaves the transfer to the caller, so the stage can
// be combined with the ticks the caller has set.
void TForm_MirevoObjectSetParametersCommandEditor::Default_TextureStage(int Stage) {
    if (Stage < 0 || Stage >= QMX_TextureSlots) return;
    const TQMX_SetParametersStatus& D = MirevoDefaultSetParametersStatus();
    auto& W = NewSetParametersStatus;
    W.UsedMaskCoords[Stage] = D.UsedMaskCoords[Stage];
    W.TexCoordOp[Stage] = D.TexCoordOp[Stage];
    W.TexColorOp[Stage] = D.TexColorOp[Stage];
    W.TexFilter[Stage] = D.TexFilter[Stage];
    W.MaxAnisotropy[Stage] = D.MaxAnisotropy[Stage];
    W.TexComparisonFunc[Stage] = D.TexComparisonFunc[Stage];
    W.TexAddressU[Stage] = D.TexAddressU[Stage];
    W.TexAddressV[Stage] = D.TexAddressV[Stage];
}

void TForm_MirevoObjectSetParametersCommandEditor::Button_Default_Textures_AllStagesClick() {
    if (IsSetParametersFormUpdating() || DisableUpdateToProject()) return;
    const int shown = TexLevel;
    // Puts the stage back and repaints on every way out of the loop; the form would otherwise keep
    // working on the last stage while the combo box names another.
    const auto restore = qScopeGuard([this, shown] {
        TexLevel = shown;
        Force_Alles_Anzeigen();
    });
    // One transfer pass per stage: a pass writes the stage shown only.
    for (int stage = 0; stage < QMX_TextureSlots; ++stage) {
        // The order matters: the transfer writes the stage in TexLevel, so the stage is selected
        // and its defaults stored before UpdateToProject is called.
        TexLevel = stage;
        Default_TextureStage(stage);
        UpdateToProject();
    }
}

// Ticks the texture boxes for the duration of the call, so the defaults reach the other commands
// without the user having to tick each group, and then puts the ticks back.
void TForm_MirevoObjectSetParametersCommandEditor::DefaultTextureStagesForSelected(bool AllStages) {
    if (IsSetParametersFormUpdating() || DisableUpdateToProject()) return;
    // The order counts, because the loop below leaves out the box at index 4, the absolute
    // coordinate device.
    const std::array<QCheckBox*, 6> boxes = {CheckBox_Selected_Textures_Filter,
                                             CheckBox_Selected_Textures_Addressing,
                                             CheckBox_Selected_Textures_Operation,
                                             CheckBox_Selected_Textures_CoordGen,
                                             CheckBox_Selected_Textures_CoordinateDeviceToUse_Absolute,
                                             CheckBox_Selected_Textures_CoordinateDeviceToUse_Relative};
    std::array<bool, 6> states{};
    for (size_t i = 0; i < boxes.size(); ++i) states[i] = boxes[i]->isChecked();
    // Declared after both arrays, which it uses by reference, so they still exist when it runs.
    // The ticks are thus restored only after the transfers below are done.
    const auto restore = qScopeGuard([&] {
        for (size_t i = 0; i < boxes.size(); ++i) setParametersSetChecked(boxes[i], states[i]);
    });
    // The relative box is used because a default is a fixed number that should arrive unchanged.
    // With the absolute box it would be shifted by the address difference between the commands.
    for (size_t i = 0; i < boxes.size(); ++i) setParametersSetChecked(boxes[i], i != 4);
    if (AllStages) {
        Button_Default_Textures_AllStagesClick();
    } else {
        Default_TextureStage(TexLevel);
        UpdateToProject();
    }
}

void TForm_MirevoObjectSetParametersCommandEditor::BitBtn_UseSelectedClick(QListWidget* Available, QListWidget* Used) {
    const int row = Available->currentRow();
    if (row < 0) return;
    // Copies the text, so the device stays available and can be added more than once. There is no
    // limit here; rows beyond the maximum are dropped by the transfer.
    Used->addItem(Available->item(row)->text());
    // Moves on to the next device, so repeated clicks add consecutive ones. On the last row the
    // selection stays.
    if (row + 1 < Available->count()) Available->setCurrentRow(row + 1);
    UpdateUsedListLabels();
}

void TForm_MirevoObjectSetParametersCommandEditor::BitBtn_UnUseSelectedClick(QListWidget* Used) {
    const int row = Used->currentRow();
    if (row < 0) return;
    // takeItem removes the row from the list and hands its ownership to the caller, so it has to
    // be deleted here.
    delete Used->takeItem(row);
    // Selects the row that moved up into the gap. After removing row 3 of four rows, three are
    // left and row 2 is selected.
    if (Used->count() > 0) Used->setCurrentRow(std::min(row, Used->count() - 1));
    UpdateUsedListLabels();
}

// Swaps the texts of two neighbouring rows and not the items. As the shadow marks are part of the
// text, they move along with their light.
void TForm_MirevoObjectSetParametersCommandEditor::BitBtn_MoveSelected(QListWidget* Used, int Direction,
                                                                       bool SelectionFollows) {
    const int row = Used->currentRow();
    const int other = row + Direction;
    // Ends the move at either end of the list, and when no row is selected.
    if (row < 0 || other < 0 || other >= Used->count()) return;
    const QString a = Used->item(row)->text();
    Used->item(row)->setText(Used->item(other)->text());
    Used->item(other)->setText(a);
    // With SelectionFollows the same entry can be moved again by the next click; otherwise the
    // position stays selected and now shows the other entry.
    Used->setCurrentRow(SelectionFollows ? other : row);
}

void TForm_MirevoObjectSetParametersCommandEditor::BitBtn_CSRS_Click(const QString& Mark) {
    QListWidgetItem* item = ListBox_UsedLights->currentItem();
    if (!item) return;
    QString text = item->text();
    // The mark acts as a switch: if it is found it is taken out of the text, otherwise it is
    // appended behind a blank. The flag arrays are not touched here, as the transfer reads the
    // marks from the row.
    const int at = text.indexOf(Mark);
    if (at >= 0)
        text.remove(at, Mark.size());
    else
        text += QStringLiteral(" ") + Mark;
    item->setText(text);
}

bool TForm_MirevoObjectSetParametersCommandEditor::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == ComboBox_TexLevel && Event->type() == QEvent::Wheel) {
        // One stage per wheel event, whatever its distance.
        const int step = static_cast<QWheelEvent*>(Event)->angleDelta().y() > 0 ? -1 : 1;
        // Clamped at both ends, so turning the wheel up on stage 0 stays there and does not wrap
        // round.
        const int stage = std::clamp(ComboBox_TexLevel->currentIndex() + step, 0, QMX_TextureSlots - 1);
        ComboBox_TexLevel->setCurrentIndex(stage);
        // Reports the event as handled; the combo box would otherwise react to the same wheel turn
        // as well and skip a stage.
        return true;
    }
    return TForm_CustomSubTrackCommandEditor::eventFilter(Watched, Event);
}

#include "moc_MirevoObjectSetParametersEditor_DLG.cpp"

// Explicit instantiation generates the template's member functions in this source file for these
// three types. It relies on the definitions from the Impl header included at the top.
template class TCommandEditorOf<TCustomSubTrackCommandEditor, TMirevoObjectSetParametersCommand,
                                TForm_MirevoObjectSetParametersCommandEditor>;
