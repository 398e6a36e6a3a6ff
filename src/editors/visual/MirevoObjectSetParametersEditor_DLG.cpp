#include "editors/visual/MirevoObjectSetParametersEditor_DLG.h"

#include "foundation/QMX_ValueFormatting.h"
#include "foundation/forms/QMX_MouseUpDownEdit.h"
#include "project/CustomCommand.h"
#include "visual/Mirevo_Devices.h"
#include "visual/Mirevo_LoadObjectCommand.h"
#include "visual/Mirevo_Manager.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

std::atomic<int> SetParametersFormUpdateNesting{0};

class TSetParametersFormUpdating {
public:
    TSetParametersFormUpdating() { SetParametersFormUpdateNesting.fetch_add(1); }
    ~TSetParametersFormUpdating() { SetParametersFormUpdateNesting.fetch_sub(1); }
    TSetParametersFormUpdating(const TSetParametersFormUpdating&) = delete;
    TSetParametersFormUpdating& operator=(const TSetParametersFormUpdating&) = delete;
};

const QString cSetParametersSelectedHint = QStringLiteral("Change this parameter for all selected commands");
constexpr int cSetParametersAddressRange = 299;
constexpr int cSetParametersDeviceCount = 300;

QStringList setParametersRowTexts(TMirevoParameterTable Table) {
    QStringList texts;
    for (const TMirevoParameterRow& row : MirevoParameterRows(Table)) texts << QLatin1String(row.Text);
    return texts;
}

QCheckBox* setParametersSelectedBox(const QString& Name, QWidget* Parent, const QString& Caption = QStringLiteral(" "),
                                    const QString& Hint = cSetParametersSelectedHint) {
    auto* box = new QCheckBox(Caption, Parent);
    box->setObjectName(Name);
    box->setToolTip(Hint);
    return box;
}

QGroupBox* setParametersGroup(const QString& Name, const QString& Caption, QWidget* Parent) {
    auto* box = new QGroupBox(Caption, Parent);
    box->setObjectName(Name);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(4, 14, 4, 4);
    grid->setSpacing(3);
    return box;
}

QGridLayout* setParametersGrid(QGroupBox* Box) { return static_cast<QGridLayout*>(Box->layout()); }

template <class T>
T* setParametersNamed(T* Widget, const QString& Name) {
    Widget->setObjectName(Name);
    return Widget;
}

QPushButton* setParametersButton(const QString& Name, const QString& Caption, QWidget* Parent,
                                 const QString& Hint = QString()) {
    auto* button = setParametersNamed(new QPushButton(Caption, Parent), Name);
    if (!Hint.isEmpty()) button->setToolTip(Hint);
    return button;
}

QSpinBox* setParametersSpin(const QString& Name, QWidget* Parent, int Min, int Max) {
    auto* spin = setParametersNamed(new QSpinBox(Parent), Name);
    spin->setRange(Min, Max);
    return spin;
}

QWidget* setParametersPage(const QString& Name) {
    auto* page = new QWidget;
    page->setObjectName(Name);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    return page;
}

void setParametersFillCombo(QComboBox* Box, const QStringList& Items) {
    const QSignalBlocker block(Box);
    Box->clear();
    Box->addItems(Items);
}

void setParametersSetIndex(QComboBox* Box, int Index) {
    if (Box->currentIndex() == Index) return;
    const QSignalBlocker block(Box);
    Box->setCurrentIndex(Index);
}

void setParametersSetChecked(QCheckBox* Box, bool Value) {
    if (Box->isChecked() == Value) return;
    const QSignalBlocker block(Box);
    Box->setChecked(Value);
}

// Spin edits are written only while they are not being typed into.
void setParametersSetSpin(QSpinBox* Spin, int Value) {
    if (Spin->hasFocus() || Spin->value() == Value) return;
    const QSignalBlocker block(Spin);
    Spin->setValue(Value);
}

void setParametersSelectRow(QListWidget* List, int Row) {
    if (List->currentRow() == Row) return;
    const QSignalBlocker block(List);
    List->setCurrentRow(Row);
}

// The first run of number characters of an item text ("-5 = device[3]" -> -5).
bool setParametersLeadingNumber(const QString& Text, int& Value) {
    static const QRegularExpression number(QStringLiteral("-?\\d+"));
    const QRegularExpressionMatch match = number.match(Text);
    if (!match.hasMatch()) return false;
    bool ok = false;
    const int read = match.captured(0).toInt(&ok);
    if (ok) Value = read;
    return ok;
}

QString setParametersDeviceItem(int OwnAddress, int Relative) {
    return QString::number(Relative) + QStringLiteral(" = device[") + QString::number(OwnAddress + Relative) +
           QStringLiteral("]");
}

// Ticking one box of an absolute / relative pair clears the other.
void setParametersExclusive(QCheckBox* A, QCheckBox* B) {
    QObject::connect(A, &QCheckBox::clicked, B, [B](bool On) {
        if (On) setParametersSetChecked(B, false);
    });
    QObject::connect(B, &QCheckBox::clicked, A, [A](bool On) {
        if (On) setParametersSetChecked(A, false);
    });
}

}  // namespace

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

TForm_CustomCommandEditor* TMirevoObjectSetParametersCommandEditor::CreateEditorForm(QWidget* Owner) {
    return new TForm_MirevoObjectSetParametersCommandEditor(Owner);
}

TForm_MirevoObjectSetParametersCommandEditor* TMirevoObjectSetParametersCommandEditor::SetParametersForm() const {
    return qobject_cast<TForm_MirevoObjectSetParametersCommandEditor*>(EditorForm());
}

void TMirevoObjectSetParametersCommandEditor::Execute(TCustomCommand* ACommand) {
    if (!dynamic_cast<TMirevoObjectSetParametersCommand*>(ACommand)) return;
    TCustomSubTrackCommandEditor::Execute(ACommand);
}

void TMirevoObjectSetParametersCommandEditor::UpdateFormFromCommand() {
    TCustomSubTrackCommandEditor::UpdateFormFromCommand();
    TForm_MirevoObjectSetParametersCommandEditor* form = SetParametersForm();
    TMirevoObjectSetParametersCommand* command = form ? form->SetParametersCommand() : nullptr;
    if (!command) return;
    TSetParametersFormUpdating updating;
    const auto shown = qScopeGuard([form] { form->Force_Alles_Anzeigen(); });
    form->NewSetParametersStatus = command->SetParametersStatus;
    form->NewLightCastsShadows = command->LightCastsShadows;
    form->NewLightReceivesShadows = command->LightReceivesShadows;
    form->FillFromCommand(mMaskTextureStage);
    setParametersSetChecked(form->CheckBox_CalcNormalVectorType,
                            form->NewSetParametersStatus.UsedLights.InvertNormalVectors);
    setParametersSetChecked(form->CheckBox_FlatLights, form->NewSetParametersStatus.UsedLights.FlatLights);
}

void TMirevoObjectSetParametersCommandEditor::UpdateCommandFromForm(TCustomCommand* ACommand) {
    TCustomSubTrackCommandEditor::UpdateCommandFromForm(ACommand);
    TForm_MirevoObjectSetParametersCommandEditor* form = SetParametersForm();
    auto* C = dynamic_cast<TMirevoObjectSetParametersCommand*>(ACommand);
    TMirevoObjectSetParametersCommand* edited = form ? form->SetParametersCommand() : nullptr;
    if (!form || !C || !edited || form->DisableUpdateToProject() || !form->isVisible()) return;
    const bool isEdited = C == edited;
    const TCustomCommandClass& cls = TMirevoObjectSetParametersCommand::Class();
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
        return Relative == MirevoNoConnection ? MirevoNoConnection : absolute(Relative);
    };
    auto copyIfDifferent = [&](auto& Target, const auto& Value, const QString& Text) {
        if (Target == Value) return;
        changed(Text);
        Target = Value;
    };

    // 1, 2: culling and depth.
    if (applies(form->CheckBox_Selected_Culling))
        copyIfDifferent(P.FrontCounterClockwise, W.FrontCounterClockwise, QStringLiteral("FrontCounterClockwise"));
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
    if (s >= 0 && s < QMX_TextureSlots) {
        if (applies(form->CheckBox_Selected_Textures_CoordinateDeviceToUse_Relative) &&
            P.UsedMaskCoords[s] != W.UsedMaskCoords[s]) {
            changed(QString());
            P.UsedMaskCoords[s] = W.UsedMaskCoords[s];
        } else if (applies(form->CheckBox_Selected_Textures_CoordinateDeviceToUse_Absolute) &&
                   P.UsedMaskCoords[s] != absoluteOrNone(W.UsedMaskCoords[s])) {
            changed(QString());
            P.UsedMaskCoords[s] = absoluteOrNone(W.UsedMaskCoords[s]);
        }
        if (applies(form->CheckBox_Selected_Textures_Filter)) {
            copyIfDifferent(P.TexFilter[s], W.TexFilter[s], QString());
            copyIfDifferent(P.MaxAnisotropy[s], W.MaxAnisotropy[s], QString());
            copyIfDifferent(P.TexComparisonFunc[s], W.TexComparisonFunc[s], QString());
        }
        if (applies(form->CheckBox_Selected_Textures_Operation))
            copyIfDifferent(P.TexColorOp[s], W.TexColorOp[s], QString());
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
        const int32_t target = NoneKept ? absoluteOrNone(Value) : absolute(Value);
        if (applies(Absolute) && Target != target) {
            changed(QString());
            Target = target;
        } else if (applies(Relative) && Target != Value) {
            changed(QString());
            Target = Value;
        }
    };
    connection(P.ConnectedToObject, W.ConnectedToObject, form->CheckBox_Selected_ConnectedToTrack_Absolute,
               form->CheckBox_Selected_ConnectedToTrack_Relative, true);
    connection(P.ConnectedToScene, W.ConnectedToScene, form->CheckBox_Selected_ConnectedToScene_Absolute,
               form->CheckBox_Selected_ConnectedToScene_Relative, false);
    connection(P.ConnectedShaderUsesScene, W.ConnectedShaderUsesScene,
               form->CheckBox_Selected_ConnectedShaderUsesScene_Absolute,
               form->CheckBox_Selected_ConnectedShaderUsesScene_Relative, false);

    // 16: render target (address and texture level together).
    bool rendertargetWritten = false;
    if (applies(form->CheckBox_Selected_Rendertarget_Object_Absolute) &&
        (P.Rendertarget_RelativeDevice != absolute(W.Rendertarget_RelativeDevice) ||
         P.Rendertarget_TextureLevel != W.Rendertarget_TextureLevel)) {
        changed(QString());
        P.Rendertarget_RelativeDevice = absolute(W.Rendertarget_RelativeDevice);
        P.Rendertarget_TextureLevel = W.Rendertarget_TextureLevel;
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
    if (form->DrawOrder_RelativeDelta != 0) {
        if (applies(form->CheckBox_Selected_DrawOrder_Relative)) {
            changed(QString());
            P.DrawOrder += form->DrawOrder_RelativeDelta;
        }
    } else if (applies(form->CheckBox_Selected_DrawOrder_Absolute)) {
        copyIfDifferent(P.DrawOrder, W.DrawOrder, QString());
    }
    if (applies(form->CheckBox_Selected_DrawMethod)) copyIfDifferent(P.DrawMethod, W.DrawMethod, QString());
    if (applies(form->CheckBox_Selected_DrawingFillMode)) copyIfDifferent(P.DrawFillMode, W.DrawFillMode, QString());

    // 22: modifiers from the used list.
    {
        QListWidget* list = form->ListBox_UsedModifiers;
        W.UsedModifiers.ModifiersCount = std::min(list->count(), QMX_MaxModifiers);
        for (int i = 0; i < W.UsedModifiers.ModifiersCount; ++i)
            setParametersLeadingNumber(list->item(i)->text(), W.UsedModifiers.Modifiers[i].Device);
        QCheckBox* abs = form->CheckBox_Selected_Modifiers_Absolute;
        QCheckBox* rel = form->CheckBox_Selected_Modifiers_Relative;
        if (IsCommandToUpdate(ACommand, abs->isChecked() || rel->isChecked(), cls)) {
            bool countChanged = false;
            if (P.UsedModifiers.ModifiersCount != W.UsedModifiers.ModifiersCount) {
                changed(QString());
                P.UsedModifiers.ModifiersCount = W.UsedModifiers.ModifiersCount;
                countChanged = true;
            }
            for (int i = 0; i < W.UsedModifiers.ModifiersCount; ++i) {
                int32_t& target = P.UsedModifiers.Modifiers[i].Device;
                const int32_t value = W.UsedModifiers.Modifiers[i].Device;
                if (abs->isChecked() && (countChanged || target != absolute(value))) {
                    changed(QString());
                    target = absolute(value);
                } else if ((rel->isChecked() || isEdited) && (countChanged || target != value)) {
                    changed(QString());
                    target = value;
                }
            }
        }
    }

    // 23: lights from the used list, with their shadow marks.
    {
        QListWidget* list = form->ListBox_UsedLights;
        W.UsedLights.LightsCount = std::min(list->count(), QMX_MaxObjectLights);
        for (int i = 0; i < W.UsedLights.LightsCount; ++i) {
            const QString text = list->item(i)->text();
            setParametersLeadingNumber(text, W.UsedLights.Lights[i]);
            form->NewLightCastsShadows[size_t(i)] = text.contains(QLatin1String("CS"));
            form->NewLightReceivesShadows[size_t(i)] = text.contains(QLatin1String("RS"));
        }
        QCheckBox* abs = form->CheckBox_Selected_Lights_Absolute;
        QCheckBox* rel = form->CheckBox_Selected_Lights_Relative;
        if (IsCommandToUpdate(ACommand, abs->isChecked() || rel->isChecked(), cls)) {
            bool countChanged = false;
            if (P.UsedLights.LightsCount != W.UsedLights.LightsCount) {
                changed(QString());
                P.UsedLights.LightsCount = W.UsedLights.LightsCount;
                countChanged = true;
            }
            for (int i = 0; i < W.UsedLights.LightsCount; ++i) {
                int32_t& target = P.UsedLights.Lights[i];
                const int32_t value = W.UsedLights.Lights[i];
                if (abs->isChecked() && (countChanged || target != absolute(value))) {
                    changed(QString());
                    target = absolute(value);
                } else if ((rel->isChecked() || isEdited) && (countChanged || target != value)) {
                    changed(QString());
                    target = value;
                }
                copyIfDifferent(C->LightCastsShadows[size_t(i)], form->NewLightCastsShadows[size_t(i)], QString());
                copyIfDifferent(C->LightReceivesShadows[size_t(i)], form->NewLightReceivesShadows[size_t(i)],
                                QString());
            }
        }
    }

    // 24, 25: the two light boxes, read from the boxes themselves.
    if (applies(form->CheckBox_Selected_CalcNormalVectorsType))
        copyIfDifferent(P.UsedLights.InvertNormalVectors, form->CheckBox_CalcNormalVectorType->isChecked(), QString());
    if (applies(form->CheckBox_Selected_FlatLights))
        copyIfDifferent(P.UsedLights.FlatLights, form->CheckBox_FlatLights->isChecked(), QString());

    // The object of a changed command takes its new record.
    if (FSomeParameterChanged) {
        P.SetParametersStatusChanged = true;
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
    NewSetParametersStatus = MirevoDefaultSetParametersStatus();
    BuildConnectionsPage();
    BuildDrawingPages();
    BuildTexturesPage();
    BuildBlendingPage();
    BuildListPages();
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
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(8);
    }
    resize(std::max(width(), 760), std::max(height(), 600));
}

TMirevoObjectSetParametersCommand* TForm_MirevoObjectSetParametersCommandEditor::SetParametersCommand() const {
    return dynamic_cast<TMirevoObjectSetParametersCommand*>(Command());
}

void TForm_MirevoObjectSetParametersCommandEditor::BuildConnectionsPage() {
    TabSheet_Connection = setParametersPage(QStringLiteral("TabSheet_Connection"));
    auto* column = static_cast<QVBoxLayout*>(TabSheet_Connection->layout());
    const QString relHint = QStringLiteral("Set relative address for all selected commands");
    const QString absHint = QStringLiteral("Set absolute destination address for all selected commands");
    // One connection group: spin, info label, Default and the selected pair.
    auto group = [&](const QString& Name, const QString& Caption, QSpinBox*& Spin, const QString& SpinName,
                     QLabel*& Info, const QString& InfoName, QPushButton*& Default, const QString& DefaultName,
                     QCheckBox*& Rel, const QString& RelName, QCheckBox*& Abs, const QString& AbsName) {
        QGroupBox* box = setParametersGroup(Name, Caption, TabSheet_Connection);
        QGridLayout* grid = setParametersGrid(box);
        Spin = setParametersSpin(SpinName, box, -cSetParametersAddressRange, cSetParametersAddressRange);
        Info = setParametersNamed(new QLabel(box), InfoName);
        Default = setParametersButton(DefaultName, QStringLiteral("Default"), box);
        Rel = setParametersSelectedBox(RelName, box, QStringLiteral("relative"), relHint);
        Abs = setParametersSelectedBox(AbsName, box, QStringLiteral("absolute"), absHint);
        grid->addWidget(new QLabel(QStringLiteral("Relative address:"), box), 1, 0);
        grid->addWidget(Spin, 1, 1);
        grid->addWidget(Info, 1, 2);
        grid->addWidget(Default, 1, 3);
        grid->addWidget(Rel, 0, 4);
        grid->addWidget(Abs, 1, 4);
        grid->setColumnStretch(2, 1);
        setParametersExclusive(Rel, Abs);
        column->addWidget(box);
        connect(Spin, &QSpinBox::valueChanged, this, [this, S = Spin] { SpinEdit_ConnectionChange(S); });
        return box;
    };
    GroupBox_TrackConnection = group(
        QStringLiteral("GroupBox_TrackConnection"), QStringLiteral("Object-coordinates connection"),
        SpinEdit_ConnectToObject, QStringLiteral("SpinEdit_ConnectToObject"), Label_ConnectToObjectInfo,
        QStringLiteral("Label_ConnectToObjectInfo"), Button_ConnectToTrackDefaultValues,
        QStringLiteral("Button_ConnectToTrackDefaultValues"), CheckBox_Selected_ConnectedToTrack_Relative,
        QStringLiteral("CheckBox_Selected_ConnectedToTrack_Relative"), CheckBox_Selected_ConnectedToTrack_Absolute,
        QStringLiteral("CheckBox_Selected_ConnectedToTrack_Absolute"));
    CheckBox_ConnectToObject_Used = new QCheckBox(GroupBox_TrackConnection);
    CheckBox_ConnectToObject_Used->setObjectName(QStringLiteral("CheckBox_ConnectToObject_Used"));
    CheckBox_ConnectToObject_Used->setToolTip(
        QStringLiteral("Check, if you want to connect this object to another one..."));
    setParametersGrid(GroupBox_TrackConnection)->addWidget(CheckBox_ConnectToObject_Used, 0, 0);
    connect(CheckBox_ConnectToObject_Used, &QCheckBox::clicked, this, [this] { CheckBox_ConnectToObject_UsedClick(); });
    GroupBox_SceneConnection = group(
        QStringLiteral("GroupBox_SceneConnection"), QStringLiteral("Object is part of scene"), SpinEdit_ConnectToScene,
        QStringLiteral("SpinEdit_ConnectToScene"), Label_ConnectToSceneInfo, QStringLiteral("Label_ConnectToSceneInfo"),
        Button_Default_ConnectToScene, QStringLiteral("Button_Default_ConnectToScene"),
        CheckBox_Selected_ConnectedToScene_Relative, QStringLiteral("CheckBox_Selected_ConnectedToScene_Relative"),
        CheckBox_Selected_ConnectedToScene_Absolute, QStringLiteral("CheckBox_Selected_ConnectedToScene_Absolute"));
    GroupBox_Rendertarget_Object = group(
        QStringLiteral("GroupBox_Rendertarget_Object"), QStringLiteral("Draw to Rendertarget of object"),
        SpinEdit_Rendertarget_Object, QStringLiteral("SpinEdit_Rendertarget_Object"), Label_ConnectToRendertargetInfo,
        QStringLiteral("Label_ConnectToRendertargetInfo"), Button_Default_RendertargetObject,
        QStringLiteral("Button_Default_RendertargetObject"), CheckBox_Selected_Rendertarget_Object_Relative,
        QStringLiteral("CheckBox_Selected_Rendertarget_Object_Relative"),
        CheckBox_Selected_Rendertarget_Object_Absolute,
        QStringLiteral("CheckBox_Selected_Rendertarget_Object_Absolute"));
    SpinEdit_Rendertarget_Object->setToolTip(QStringLiteral("Relative address of device to render to (0 = Screen)"));
    SpinEdit_Rendertarget_TexLevel =
        setParametersSpin(QStringLiteral("SpinEdit_Rendertarget_TexLevel"), GroupBox_Rendertarget_Object, 0, 2);
    SpinEdit_Rendertarget_TexLevel->setToolTip(
        QStringLiteral("0 = Image, 1 = mask1 (This level must be set to rendertarget in the referenced object)"));
    setParametersGrid(GroupBox_Rendertarget_Object)
        ->addWidget(new QLabel(QStringLiteral("Texture level:"), GroupBox_Rendertarget_Object), 2, 0);
    setParametersGrid(GroupBox_Rendertarget_Object)->addWidget(SpinEdit_Rendertarget_TexLevel, 2, 1);
    connect(SpinEdit_Rendertarget_TexLevel, &QSpinBox::valueChanged, this,
            [this] { SpinEdit_ConnectionChange(SpinEdit_Rendertarget_TexLevel); });
    CheckBox_Rendertarget_FitBaseAspectRatio =
        new QCheckBox(QStringLiteral("Fit base aspect ratio to rendertarget"), TabSheet_Connection);
    CheckBox_Rendertarget_FitBaseAspectRatio->setObjectName(QStringLiteral("CheckBox_Rendertarget_FitBaseAspectRatio"));
    CheckBox_Rendertarget_FitBaseAspectRatio->setToolTip(QStringLiteral(
        "Try to fit own load-object commands base aspect ratio to referenced rendertarget (if there is one...)"));
    column->addWidget(CheckBox_Rendertarget_FitBaseAspectRatio);
    GroupBox_ConnectedShaderUsesScene =
        group(QStringLiteral("GroupBox_ConnectedShaderUsesScene"), QStringLiteral("Shader uses additional scene"),
              SpinEdit_ConnectedShaderUsesScene, QStringLiteral("SpinEdit_ConnectedShaderUsesScene"),
              Label_ConnectedShaderUsesSceneInfo, QStringLiteral("Label_ConnectedShaderUsesSceneInfo"),
              Button_Default_ConnectedShaderUsesScene, QStringLiteral("Button_Default_ConnectedShaderUsesScene"),
              CheckBox_Selected_ConnectedShaderUsesScene_Relative,
              QStringLiteral("CheckBox_Selected_ConnectedShaderUsesScene_Relative"),
              CheckBox_Selected_ConnectedShaderUsesScene_Absolute,
              QStringLiteral("CheckBox_Selected_ConnectedShaderUsesScene_Absolute"));
    column->addStretch(1);

    static const TQMX_SetParametersStatus& D = MirevoDefaultSetParametersStatus();
    auto defaults = [this](QPushButton* Button, std::function<void()> Apply) {
        connect(Button, &QPushButton::clicked, this, [this, Apply] {
            if (IsSetParametersFormUpdating()) return;
            Apply();
            Force_Alles_Anzeigen();
        });
    };
    defaults(Button_ConnectToTrackDefaultValues,
             [this] { NewSetParametersStatus.ConnectedToObject = D.ConnectedToObject; });
    defaults(Button_Default_ConnectToScene, [this] { NewSetParametersStatus.ConnectedToScene = D.ConnectedToScene; });
    defaults(Button_Default_ConnectedShaderUsesScene,
             [this] { NewSetParametersStatus.ConnectedShaderUsesScene = D.ConnectedShaderUsesScene; });
    defaults(Button_Default_RendertargetObject, [this] {
        NewSetParametersStatus.Rendertarget_RelativeDevice = D.Rendertarget_RelativeDevice;
        NewSetParametersStatus.Rendertarget_RelativeDevice_Nr = D.Rendertarget_RelativeDevice_Nr;
        NewSetParametersStatus.Rendertarget_TextureLevel = D.Rendertarget_TextureLevel;
    });
}

void TForm_MirevoObjectSetParametersCommandEditor::BuildDrawingPages() {
    static const TQMX_SetParametersStatus& D = MirevoDefaultSetParametersStatus();
    // ---- Drawing
    TabSheet_DrawOrder = setParametersPage(QStringLiteral("TabSheet_DrawOrder"));
    auto* column = static_cast<QVBoxLayout*>(TabSheet_DrawOrder->layout());
    QGroupBox* order = setParametersGroup(QStringLiteral("GroupBox_DrawOrder"),
                                          QStringLiteral("Draw order   (Tracks with lower value are drawn first)"),
                                          TabSheet_DrawOrder);
    SpinEdit_DrawOrder = setParametersSpin(QStringLiteral("SpinEdit_DrawOrder"), order, -1000000, 1000000);
    Button_DrawOrderDefaultValue =
        setParametersButton(QStringLiteral("Button_DrawOrderDefaultValue"), QStringLiteral("0"), order);
    CheckBox_Selected_DrawOrder_Absolute =
        setParametersSelectedBox(QStringLiteral("CheckBox_Selected_DrawOrder_Absolute"), order, QStringLiteral(" "),
                                 QStringLiteral("Set this draw order for all selected commands"));
    CheckBox_Selected_DrawOrder_Relative =
        setParametersSelectedBox(QStringLiteral("CheckBox_Selected_DrawOrder_Relative"), order, QStringLiteral("rel."),
                                 QStringLiteral("Change draw order relative for all selected commands"));
    setParametersExclusive(CheckBox_Selected_DrawOrder_Absolute, CheckBox_Selected_DrawOrder_Relative);
    setParametersGrid(order)->addWidget(SpinEdit_DrawOrder, 0, 0);
    setParametersGrid(order)->addWidget(Button_DrawOrderDefaultValue, 0, 1);
    setParametersGrid(order)->addWidget(CheckBox_Selected_DrawOrder_Relative, 0, 2);
    setParametersGrid(order)->addWidget(CheckBox_Selected_DrawOrder_Absolute, 0, 3);
    column->addWidget(order);
    connect(SpinEdit_DrawOrder, &QSpinBox::valueChanged, this, [this] { SpinEdit_DrawOrderChange(); });
    connect(Button_DrawOrderDefaultValue, &QPushButton::clicked, this, [this] {
        if (IsSetParametersFormUpdating()) return;
        NewSetParametersStatus.DrawOrder = D.DrawOrder;
        Force_Alles_Anzeigen();
    });

    auto radioGroup = [&](const QString& Name, const QString& Caption, const QStringList& Items, QButtonGroup*& Group,
                          QCheckBox*& Selected, const QString& SelectedName) {
        QGroupBox* box = setParametersGroup(Name, Caption, TabSheet_DrawOrder);
        Group = new QButtonGroup(box);
        for (int i = 0; i < Items.size(); ++i) {
            auto* radio = new QRadioButton(Items[i], box);
            Group->addButton(radio, i);
            setParametersGrid(box)->addWidget(radio, i, 0);
        }
        Selected = setParametersSelectedBox(SelectedName, box);
        setParametersGrid(box)->addWidget(Selected, 0, 1, Qt::AlignRight);
        column->addWidget(box);
        return box;
    };
    RadioGroup_DrawingMethod = radioGroup(QStringLiteral("RadioGroup_DrawingMethod"), QStringLiteral("Drawing method"),
                                          SetParametersDrawMethodNames(), RadioGroup_DrawingMethod_Items,
                                          CheckBox_Selected_DrawMethod, QStringLiteral("CheckBox_Selected_DrawMethod"));
    RadioGroup_DrawingMethod->hide();
    RadioGroup_DrawingFillMode =
        radioGroup(QStringLiteral("RadioGroup_DrawingFillMode"), QStringLiteral("Fillmode"),
                   SetParametersFillModeNames(), RadioGroup_DrawingFillMode_Items, CheckBox_Selected_DrawingFillMode,
                   QStringLiteral("CheckBox_Selected_DrawingFillMode"));
    connect(RadioGroup_DrawingMethod_Items, &QButtonGroup::idClicked, this, [this](int Id) {
        if (IsSetParametersFormUpdating()) return;
        NewSetParametersStatus.DrawMethod = TDrawMethod(Id);
        Force_Alles_Anzeigen();
    });
    connect(RadioGroup_DrawingFillMode_Items, &QButtonGroup::idClicked, this, [this](int Id) {
        if (IsSetParametersFormUpdating()) return;
        NewSetParametersStatus.DrawFillMode = TDrawFillMode(Id);
        Force_Alles_Anzeigen();
    });

    QGroupBox* clearing = setParametersGroup(QStringLiteral("GroupBox_RendertargetClearing"),
                                             QStringLiteral("Rendertarget clearing"), TabSheet_DrawOrder);
    CheckBox_ClearRendertargetEnabled =
        setParametersNamed(new QCheckBox(QStringLiteral("Clear rendertarget(s) each frame (Default: ON)"), clearing),
                           QStringLiteral("CheckBox_ClearRendertargetEnabled"));
    CheckBox_ClearRendertargetEnabled->setToolTip(
        QStringLiteral("If object has rendertarget(s): Clear it before drawing to (if any object draws to it at all)"));
    CheckBox_Selected_ClearRendertargetEnabled =
        setParametersSelectedBox(QStringLiteral("CheckBox_Selected_ClearRendertargetEnabled"), clearing);
    setParametersGrid(clearing)->addWidget(CheckBox_ClearRendertargetEnabled, 0, 0);
    setParametersGrid(clearing)->addWidget(CheckBox_Selected_ClearRendertargetEnabled, 0, 1, Qt::AlignRight);
    column->addWidget(clearing);
    QGroupBox* culling = setParametersGroup(QStringLiteral("GroupBox_FrontCounterClockwise"), QStringLiteral("Culling"),
                                            TabSheet_DrawOrder);
    CheckBox_FrontCounterClockwise = setParametersNamed(new QCheckBox(QStringLiteral("FrontCounterClockwise"), culling),
                                                        QStringLiteral("CheckBox_FrontCounterClockwise"));
    CheckBox_FrontCounterClockwise->setToolTip(
        QStringLiteral("Defines which trianlge drawing direction is defined as front"));
    CheckBox_Selected_Culling = setParametersSelectedBox(QStringLiteral("CheckBox_Selected_Culling"), culling);
    setParametersGrid(culling)->addWidget(CheckBox_FrontCounterClockwise, 0, 0);
    setParametersGrid(culling)->addWidget(CheckBox_Selected_Culling, 0, 1, Qt::AlignRight);
    column->addWidget(culling);
    column->addStretch(1);

    // ---- Rotation order
    TabSheet_RotationOrder = setParametersPage(QStringLiteral("TabSheet_RotationOrder"));
    auto* rotation = static_cast<QVBoxLayout*>(TabSheet_RotationOrder->layout());
    rotation->addWidget(new QLabel(QStringLiteral("Rotation order"), TabSheet_RotationOrder));
    ListBox_RotationOrder =
        setParametersNamed(new QListWidget(TabSheet_RotationOrder), QStringLiteral("ListBox_RotationOrder"));
    ListBox_RotationOrder->addItems(SetParametersRotationOrderNames());
    Button_RotationOrderDefaultValues = setParametersButton(QStringLiteral("Button_RotationOrderDefaultValues"),
                                                            QStringLiteral("Default"), TabSheet_RotationOrder);
    CheckBox_Selected_RotationOrder =
        setParametersSelectedBox(QStringLiteral("CheckBox_Selected_RotationOrder"), TabSheet_RotationOrder);
    auto* rotationRow = new QHBoxLayout;
    rotationRow->addWidget(ListBox_RotationOrder, 1);
    rotationRow->addWidget(Button_RotationOrderDefaultValues, 0, Qt::AlignTop);
    rotationRow->addWidget(CheckBox_Selected_RotationOrder, 0, Qt::AlignTop);
    rotation->addLayout(rotationRow);
    connect(ListBox_RotationOrder, &QListWidget::currentRowChanged, this, [this](int Row) {
        if (IsSetParametersFormUpdating() || Row < 0) return;
        NewSetParametersStatus.RotationOrder = TRotationOrder(Row);
        Force_Alles_Anzeigen();
    });
    connect(Button_RotationOrderDefaultValues, &QPushButton::clicked, this, [this] {
        if (IsSetParametersFormUpdating()) return;
        NewSetParametersStatus.RotationOrder = D.RotationOrder;
        Force_Alles_Anzeigen();
    });

    // ---- Depth
    TabSheet_DepthTesting = setParametersPage(QStringLiteral("TabSheet_DepthTesting"));
    auto* depth = static_cast<QVBoxLayout*>(TabSheet_DepthTesting->layout());
    auto* depthRow = new QHBoxLayout;
    CheckBox_DepthTesting =
        setParametersNamed(new QCheckBox(QStringLiteral("Depth-testing enabled"), TabSheet_DepthTesting),
                           QStringLiteral("CheckBox_DepthTesting"));
    Button_DepthTestingDefaultValues = setParametersButton(QStringLiteral("Button_DepthTestingDefaultValues"),
                                                           QStringLiteral("Default"), TabSheet_DepthTesting);
    CheckBox_Selected_Depth =
        setParametersSelectedBox(QStringLiteral("CheckBox_Selected_Depth"), TabSheet_DepthTesting);
    depthRow->addWidget(CheckBox_DepthTesting, 1);
    depthRow->addWidget(Button_DepthTestingDefaultValues);
    depthRow->addWidget(CheckBox_Selected_Depth);
    depth->addLayout(depthRow);
    depth->addWidget(new QLabel(QStringLiteral("Depth function"), TabSheet_DepthTesting));
    ListBox_DepthFunction =
        setParametersNamed(new QListWidget(TabSheet_DepthTesting), QStringLiteral("ListBox_DepthFunction"));
    depth->addWidget(ListBox_DepthFunction);
    QGroupBox* zbuffer = setParametersGroup(QStringLiteral("GroupBox_ZBufferOptions"),
                                            QStringLiteral("Z-buffer options"), TabSheet_DepthTesting);
    CheckBox_ZBufferReadOnly = setParametersNamed(new QCheckBox(QStringLiteral("Don\u00b4t modify z-buffer"), zbuffer),
                                                  QStringLiteral("CheckBox_ZBufferReadOnly"));
    CheckBox_ZBufferClearBefore =
        setParametersNamed(new QCheckBox(QStringLiteral("Clear z-buffer before drawing"), zbuffer),
                           QStringLiteral("CheckBox_ZBufferClearBefore"));
    MouseUpDownEdit_ZBufferClearValue =
        setParametersNamed(new TMouseUpDownEdit(zbuffer), QStringLiteral("MouseUpDownEdit_ZBufferClearValue"));
    MouseUpDownEdit_ZBufferClearValue->SetStepsPixel(10);
    setParametersGrid(zbuffer)->addWidget(CheckBox_ZBufferReadOnly, 0, 0, 1, 2);
    setParametersGrid(zbuffer)->addWidget(CheckBox_ZBufferClearBefore, 1, 0, 1, 2);
    setParametersGrid(zbuffer)->addWidget(new QLabel(QStringLiteral("clear value (0..1)"), zbuffer), 2, 0);
    setParametersGrid(zbuffer)->addWidget(MouseUpDownEdit_ZBufferClearValue, 2, 1);
    depth->addWidget(zbuffer);
    auto boolBox = [this](QCheckBox* Box, bool TQMX_SetParametersStatus::*Field) {
        connect(Box, &QCheckBox::clicked, this, [this, Field](bool On) {
            if (IsSetParametersFormUpdating()) return;
            NewSetParametersStatus.*Field = On;
            Force_Alles_Anzeigen();
        });
    };
    boolBox(CheckBox_FrontCounterClockwise, &TQMX_SetParametersStatus::FrontCounterClockwise);
    boolBox(CheckBox_ClearRendertargetEnabled, &TQMX_SetParametersStatus::ClearRendertargetEnabled);
    boolBox(CheckBox_DepthTesting, &TQMX_SetParametersStatus::DepthTestEnabled);
    boolBox(CheckBox_ZBufferReadOnly, &TQMX_SetParametersStatus::ZBufferReadOnly);
    boolBox(CheckBox_ZBufferClearBefore, &TQMX_SetParametersStatus::ZBufferClearbefore);
    connect(ListBox_DepthFunction, &QListWidget::currentRowChanged, this, [this](int Row) {
        if (IsSetParametersFormUpdating() || Row < 0) return;
        NewSetParametersStatus.DepthFunc = Row;
        Force_Alles_Anzeigen();
    });
    connect(MouseUpDownEdit_ZBufferClearValue, &QLineEdit::textChanged, this,
            [this] { MouseUpDownEdit_ZBufferClearValueChange(); });
    connect(Button_DepthTestingDefaultValues, &QPushButton::clicked, this, [this] {
        if (IsSetParametersFormUpdating()) return;
        NewSetParametersStatus.ClearRendertargetEnabled = D.ClearRendertargetEnabled;
        NewSetParametersStatus.DepthTestEnabled = D.DepthTestEnabled;
        NewSetParametersStatus.ZBufferReadOnly = D.ZBufferReadOnly;
        NewSetParametersStatus.ZBufferClearbefore = D.ZBufferClearbefore;
        NewSetParametersStatus.ZBufferClearValue = D.ZBufferClearValue;
        NewSetParametersStatus.DepthFunc = D.DepthFunc;
        // The clear value's text follows the copy.
        const QSignalBlocker block(MouseUpDownEdit_ZBufferClearValue);
        MouseUpDownEdit_ZBufferClearValue->setText(
            FloatToStrTrim(NewSetParametersStatus.ZBufferClearValue, false, 7, false));
        Force_Alles_Anzeigen();
    });
}

void TForm_MirevoObjectSetParametersCommandEditor::BuildTexturesPage() {
    TabSheet_MaskTextureSettings = setParametersPage(QStringLiteral("TabSheet_MaskTextureSettings"));
    auto* column = static_cast<QVBoxLayout*>(TabSheet_MaskTextureSettings->layout());
    QWidget* page = TabSheet_MaskTextureSettings;
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("Stage:"), page));
    ComboBox_TexLevel = setParametersNamed(new QComboBox(page), QStringLiteral("ComboBox_TexLevel"));
    ComboBox_TexLevel->installEventFilter(this);
    bar->addWidget(ComboBox_TexLevel, 1);
    Button_Default_Textures_AllStages =
        setParametersButton(QStringLiteral("Button_Default_Textures_AllStages"), QStringLiteral("Default all"), page,
                            QStringLiteral("Reset all stages to default"));
    Button_Default_Textures_Stage =
        setParametersButton(QStringLiteral("Button_Default_Textures_Stage"), QStringLiteral("Default"), page,
                            QStringLiteral("Reset complete stage to default"));
    auto* allMenu = new QMenu(Button_Default_Textures_AllStages);
    MI_Default_TexStage_All =
        allMenu->addAction(QStringLiteral("Default ALL stages for all selected Set-parameters commands"));
    MI_Default_TexStage_All->setObjectName(QStringLiteral("MI_Default_TexStage_All"));
    auto* stageMenu = new QMenu(Button_Default_Textures_Stage);
    MI_Default_TexStage_Current =
        stageMenu->addAction(QStringLiteral("Default this stage for all selected Set-parameters commands"));
    MI_Default_TexStage_Current->setObjectName(QStringLiteral("MI_Default_TexStage_Current"));
    // The button itself resets; its menu (right click) offers the selected variant.
    for (QPushButton* button : {Button_Default_Textures_AllStages, Button_Default_Textures_Stage})
        button->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Button_Default_Textures_AllStages, &QWidget::customContextMenuRequested, this,
            [allMenu, this](const QPoint& At) { allMenu->popup(Button_Default_Textures_AllStages->mapToGlobal(At)); });
    connect(Button_Default_Textures_Stage, &QWidget::customContextMenuRequested, this,
            [stageMenu, this](const QPoint& At) { stageMenu->popup(Button_Default_Textures_Stage->mapToGlobal(At)); });
    bar->addWidget(Button_Default_Textures_AllStages);
    bar->addWidget(Button_Default_Textures_Stage);
    column->addLayout(bar);
    connect(ComboBox_TexLevel, &QComboBox::currentIndexChanged, this, [this] { ComboBox_TexLevelChange(); });
    connect(Button_Default_Textures_AllStages, &QPushButton::clicked, this,
            [this] { Button_Default_Textures_AllStagesClick(); });
    connect(Button_Default_Textures_Stage, &QPushButton::clicked, this, [this] {
        if (IsSetParametersFormUpdating()) return;
        Default_TextureStage(TexLevel);
        Force_Alles_Anzeigen();
    });
    connect(MI_Default_TexStage_All, &QAction::triggered, this, [this] { DefaultTextureStagesForSelected(true); });
    connect(MI_Default_TexStage_Current, &QAction::triggered, this, [this] { DefaultTextureStagesForSelected(false); });

    QGroupBox* coordinates =
        setParametersGroup(QStringLiteral("GroupBox_Textures_Coordinates"), QStringLiteral("Coordinates"), page);
    CheckBox_MaskCoordinateDevice =
        setParametersNamed(new QCheckBox(coordinates), QStringLiteral("CheckBox_MaskCoordinateDevice"));
    CheckBox_MaskCoordinateDevice->setToolTip(QStringLiteral("Check, if you want to animate this mask"));
    SpinEdit_Textures_CoordinateDeviceToUse =
        setParametersSpin(QStringLiteral("SpinEdit_Textures_CoordinateDeviceToUse"), coordinates,
                          -cSetParametersAddressRange, cSetParametersAddressRange);
    SpinEdit_Textures_CoordinateDeviceToUse->setToolTip(
        QStringLiteral("Select the relative address of the device to use the mask-coordinates from"));
    Label_MaskCoordinateDeviceInfo =
        setParametersNamed(new QLabel(coordinates), QStringLiteral("Label_MaskCoordinateDeviceInfo"));
    Button_Default_Textures_Coordinates =
        setParametersButton(QStringLiteral("Button_Default_Textures_Coordinates"), QStringLiteral("Default"),
                            coordinates, QStringLiteral("Set to default values"));
    CheckBox_Selected_Textures_CoordinateDeviceToUse_Absolute = setParametersSelectedBox(
        QStringLiteral("CheckBox_Selected_Textures_CoordinateDeviceToUse_Absolute"), coordinates,
        QStringLiteral("absolute"), QStringLiteral("Set absolute coordinate devices for all selected commands"));
    CheckBox_Selected_Textures_CoordinateDeviceToUse_Relative = setParametersSelectedBox(
        QStringLiteral("CheckBox_Selected_Textures_CoordinateDeviceToUse_Relative"), coordinates,
        QStringLiteral("relative"), QStringLiteral("Set relative coordinate addresses for all selected commands"));
    QGridLayout* cg = setParametersGrid(coordinates);
    cg->addWidget(CheckBox_MaskCoordinateDevice, 0, 0);
    cg->addWidget(SpinEdit_Textures_CoordinateDeviceToUse, 0, 1);
    cg->addWidget(Label_MaskCoordinateDeviceInfo, 0, 2);
    cg->addWidget(Button_Default_Textures_Coordinates, 0, 3);
    cg->addWidget(CheckBox_Selected_Textures_CoordinateDeviceToUse_Relative, 0, 4);
    cg->addWidget(CheckBox_Selected_Textures_CoordinateDeviceToUse_Absolute, 1, 4);
    cg->setColumnStretch(2, 1);
    column->addWidget(coordinates);
    connect(CheckBox_MaskCoordinateDevice, &QCheckBox::clicked, this, [this] { CheckBox_MaskCoordinateDeviceClick(); });
    connect(SpinEdit_Textures_CoordinateDeviceToUse, &QSpinBox::valueChanged, this,
            [this] { SpinEdit_Textures_CoordinateDeviceToUseChange(); });

    auto comboGroup = [&](const QString& Name, const QString& Caption, const QString& Hint,
                          std::vector<std::pair<const char*, QComboBox**>> Combos, QPushButton*& Default,
                          const QString& DefaultName, QCheckBox*& Selected, const QString& SelectedName) {
        QGroupBox* box = setParametersGroup(Name, Caption, page);
        if (!Hint.isEmpty()) box->setToolTip(Hint);
        QGridLayout* grid = setParametersGrid(box);
        int col = 0;
        for (auto& [label, combo] : Combos) {
            if (label && *label) grid->addWidget(new QLabel(QString::fromLatin1(label), box), 0, col++);
            *combo = new QComboBox(box);
            grid->addWidget(*combo, 0, col++);
            grid->setColumnStretch(col - 1, 1);
            connect(*combo, &QComboBox::activated, this, [this, c = *combo] { Update_Section_Textures(c); });
        }
        Default = setParametersButton(DefaultName, QStringLiteral("Default"), box);
        Selected = setParametersSelectedBox(SelectedName, box);
        grid->addWidget(Default, 0, col++);
        grid->addWidget(Selected, 0, col);
        column->addWidget(box);
    };
    comboGroup(QStringLiteral("GroupBox_Textures_Filter"), QStringLiteral("Filter"),
               QStringLiteral("Filter-method used if one pixel of the mask is smaller than one pixel of the screen "
                              "(minification)"),
               {{"", &ComboBox_Textures_Filter},
                {"Max. anisotropy:", &ComboBox_Textures_MaxAnisotropy},
                {"Comparison func:", &ComboBox_Textures_ComarisonFunc}},
               Button_Default_Textures_Filter, QStringLiteral("Button_Default_Textures_Filter"),
               CheckBox_Selected_Textures_Filter, QStringLiteral("CheckBox_Selected_Textures_Filter"));
    comboGroup(QStringLiteral("GroupBox_Textures_CoordGen"), QStringLiteral("Coordinate-manipulation"), QString(),
               {{"", &ComboBox_Textures_AutoTexCoordGen}}, Button_Default_Textures_TexCoordsManipulation,
               QStringLiteral("Button_Default_Textures_TexCoordsManipulation"), CheckBox_Selected_Textures_CoordGen,
               QStringLiteral("CheckBox_Selected_Textures_CoordGen"));
    comboGroup(QStringLiteral("GroupBox_Textures_Addressing"), QStringLiteral("Addressing"),
               QStringLiteral("Texture-addressing-mode"),
               {{"U", &ComboBox_Textures_AddressingU}, {"V", &ComboBox_Textures_AddressingV}},
               Button_Default_Textures_Addressing, QStringLiteral("Button_Default_Textures_Addressing"),
               CheckBox_Selected_Textures_Addressing, QStringLiteral("CheckBox_Selected_Textures_Addressing"));
    comboGroup(QStringLiteral("GroupBox_Textures_Operation"), QStringLiteral("Operation"), QString(),
               {{"", &ComboBox_Textures_ColorOp}}, Button_Default_Textures_Operation,
               QStringLiteral("Button_Default_Textures_Operation"), CheckBox_Selected_Textures_Operation,
               QStringLiteral("CheckBox_Selected_Textures_Operation"));
    for (auto [combo, name] : {std::pair{ComboBox_Textures_Filter, "ComboBox_Textures_Filter"},
                               {ComboBox_Textures_MaxAnisotropy, "ComboBox_Textures_MaxAnisotropy"},
                               {ComboBox_Textures_ComarisonFunc, "ComboBox_Textures_ComarisonFunc"},
                               {ComboBox_Textures_AutoTexCoordGen, "ComboBox_Textures_AutoTexCoordGen"},
                               {ComboBox_Textures_AddressingU, "ComboBox_Textures_AddressingU"},
                               {ComboBox_Textures_AddressingV, "ComboBox_Textures_AddressingV"},
                               {ComboBox_Textures_ColorOp, "ComboBox_Textures_ColorOp"}})
        combo->setObjectName(QString::fromLatin1(name));
    column->addStretch(1);

    static const TQMX_SetParametersStatus& D = MirevoDefaultSetParametersStatus();
    auto stageDefault = [this](QPushButton* Button, std::function<void(TQMX_SetParametersStatus&, int)> Apply) {
        connect(Button, &QPushButton::clicked, this, [this, Apply] {
            if (IsSetParametersFormUpdating() || TexLevel < 0 || TexLevel >= QMX_TextureSlots) return;
            Apply(NewSetParametersStatus, TexLevel);
            Force_Alles_Anzeigen();
        });
    };
    stageDefault(Button_Default_Textures_Coordinates,
                 [](TQMX_SetParametersStatus& W, int S) { W.UsedMaskCoords[S] = D.UsedMaskCoords[S]; });
    stageDefault(Button_Default_Textures_Filter, [](TQMX_SetParametersStatus& W, int S) {
        W.TexFilter[S] = D.TexFilter[S];
        W.MaxAnisotropy[S] = D.MaxAnisotropy[S];
        W.TexComparisonFunc[S] = D.TexComparisonFunc[S];
    });
    stageDefault(Button_Default_Textures_TexCoordsManipulation,
                 [](TQMX_SetParametersStatus& W, int S) { W.TexCoordOp[S] = D.TexCoordOp[S]; });
    stageDefault(Button_Default_Textures_Addressing, [](TQMX_SetParametersStatus& W, int S) {
        W.TexAddressU[S] = D.TexAddressU[S];
        W.TexAddressV[S] = D.TexAddressV[S];
    });
    stageDefault(Button_Default_Textures_Operation,
                 [](TQMX_SetParametersStatus& W, int S) { W.TexColorOp[S] = D.TexColorOp[S]; });
}

void TForm_MirevoObjectSetParametersCommandEditor::BuildBlendingPage() {
    TabSheet_Blending = setParametersPage(QStringLiteral("TabSheet_Blending"));
    QWidget* page = TabSheet_Blending;
    auto* column = static_cast<QVBoxLayout*>(page->layout());
    auto group = [&](const QString& Name, const QString& Caption, std::vector<std::pair<const char*, QWidget*>> Items,
                     QPushButton*& Default, const QString& DefaultName, QCheckBox*& Selected,
                     const QString& SelectedName) {
        QGroupBox* box = setParametersGroup(Name, Caption, page);
        QGridLayout* grid = setParametersGrid(box);
        int row = 0;
        for (auto& [label, widget] : Items) {
            widget->setParent(box);
            if (label) grid->addWidget(new QLabel(QString::fromLatin1(label), box), row, 0);
            grid->addWidget(widget, row++, 1);
        }
        grid->setColumnStretch(1, 1);
        Default = setParametersButton(DefaultName, QStringLiteral("Default"), box);
        Selected = setParametersSelectedBox(SelectedName, box);
        grid->addWidget(Default, 0, 2);
        grid->addWidget(Selected, 0, 3);
        return box;
    };
    auto combo = [](QComboBox*& Combo, const QString& Name) {
        Combo = setParametersNamed(new QComboBox, Name);
        return static_cast<QWidget*>(Combo);
    };
    auto check = [](QCheckBox*& Box, const QString& Name, const QString& Caption) {
        Box = setParametersNamed(new QCheckBox(Caption), Name);
        return static_cast<QWidget*>(Box);
    };
    auto* row = new QHBoxLayout;
    row->addWidget(
        group(QStringLiteral("GroupBox_Blending_Alpha_RGB"), QStringLiteral("RGB"),
              {{"SrcBlend:", combo(ComboBox_Blending_SrcBlend, QStringLiteral("ComboBox_Blending_SrcBlend"))},
               {"DestBlend:", combo(ComboBox_Blending_DestBlend, QStringLiteral("ComboBox_Blending_DestBlend"))},
               {"BlendOp:", combo(ComboBox_Blending_BlendOp, QStringLiteral("ComboBox_Blending_BlendOp"))}},
              Button_Default_Blending_RGB, QStringLiteral("Button_Default_Blending_RGB"),
              CheckBox_Selected_Blending_RGB, QStringLiteral("CheckBox_Selected_Blending_RGB")));
    row->addWidget(group(
        QStringLiteral("GroupBox_Blending_Alpha"), QStringLiteral("Alpha"),
        {{"SrcBlend:", combo(ComboBox_Blending_SrcBlend_Alpha, QStringLiteral("ComboBox_Blending_SrcBlend_Alpha"))},
         {"DestBlend:", combo(ComboBox_Blending_DestBlend_Alpha, QStringLiteral("ComboBox_Blending_DestBlend_Alpha"))},
         {"BlendOp:", combo(ComboBox_Blending_BlendOp_Alpha, QStringLiteral("ComboBox_Blending_BlendOp_Alpha"))}},
        Button_Default_Blending_Alpha, QStringLiteral("Button_Default_Blending_Alpha"),
        CheckBox_Selected_Blending_Alpha, QStringLiteral("CheckBox_Selected_Blending_Alpha")));
    column->addLayout(row);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(
        group(QStringLiteral("GroupBox_Blending_State"), QStringLiteral("Blend State"),
              {{nullptr, check(CheckBox_Blending_AlphaToCoverage, QStringLiteral("CheckBox_Blending_AlphaToCoverage"),
                               QStringLiteral("AlphaToCoverage"))},
               {nullptr, check(CheckBox_Blending_IndependantBlend, QStringLiteral("CheckBox_Blending_IndependantBlend"),
                               QStringLiteral("IndependantBlend"))}},
              Button_Default_Blending_State, QStringLiteral("Button_Default_Blending_State"),
              CheckBox_Selected_Blending_State, QStringLiteral("CheckBox_Selected_Blending_State")));
    CheckBox_Blending_IndependantBlend->setToolTip(QStringLiteral("Enable / Disable blend-mode"));
    row2->addWidget(
        group(QStringLiteral("GroupBox_Blending_Rendertarget"), QStringLiteral("Rendertarget"),
              {{nullptr, check(CheckBox_Blending_BlendingEnabled, QStringLiteral("CheckBox_Blending_BlendingEnabled"),
                               QStringLiteral("Blending enabled"))},
               {nullptr, check(CheckBox_Blending_LogicOp, QStringLiteral("CheckBox_Blending_LogicOp"),
                               QStringLiteral("LogicOp enabled"))},
               {"WriteMask", combo(ComboBox_Blending_WriteMask, QStringLiteral("ComboBox_Blending_WriteMask"))}},
              Button_Default_Blending_Rendertarget, QStringLiteral("Button_Default_Blending_Rendertarget"),
              CheckBox_Selected_Blending_Rendertarget, QStringLiteral("CheckBox_Selected_Blending_Rendertarget")));
    column->addLayout(row2);
    column->addStretch(1);
    for (QComboBox* box : {ComboBox_Blending_SrcBlend, ComboBox_Blending_DestBlend, ComboBox_Blending_BlendOp,
                           ComboBox_Blending_SrcBlend_Alpha, ComboBox_Blending_DestBlend_Alpha,
                           ComboBox_Blending_BlendOp_Alpha, ComboBox_Blending_WriteMask})
        connect(box, &QComboBox::activated, this, [this, box] { Update_Section_Blending(box); });
    for (QCheckBox* box : {CheckBox_Blending_AlphaToCoverage, CheckBox_Blending_IndependantBlend,
                           CheckBox_Blending_BlendingEnabled, CheckBox_Blending_LogicOp})
        connect(box, &QCheckBox::clicked, this, [this, box] { Update_Section_Blending(box); });

    static const TQMX_SetParametersStatus& D = MirevoDefaultSetParametersStatus();
    auto defaults = [this](QPushButton* Button, std::function<void(TQMX_SetParametersStatus&)> Apply) {
        connect(Button, &QPushButton::clicked, this, [this, Apply] {
            if (IsSetParametersFormUpdating()) return;
            Apply(NewSetParametersStatus);
            Force_Alles_Anzeigen();
        });
    };
    defaults(Button_Default_Blending_RGB, [](TQMX_SetParametersStatus& W) {
        W.BS_RT_BlendSourceFunc_RGB = D.BS_RT_BlendSourceFunc_RGB;
        W.BS_RT_BlendDestFunc_RGB = D.BS_RT_BlendDestFunc_RGB;
        W.BS_RT_BlendOp_RGB = D.BS_RT_BlendOp_RGB;
    });
    defaults(Button_Default_Blending_Alpha, [](TQMX_SetParametersStatus& W) {
        W.BS_RT_BlendSourceFunc_Alpha = D.BS_RT_BlendSourceFunc_Alpha;
        W.BS_RT_BlendDestFunc_Alpha = D.BS_RT_BlendDestFunc_Alpha;
        W.BS_RT_BlendOp_Alpha = D.BS_RT_BlendOp_Alpha;
    });
    defaults(Button_Default_Blending_State, [](TQMX_SetParametersStatus& W) {
        W.BS_AlphaToCoverage = D.BS_AlphaToCoverage;
        W.BS_IndependantBlend = D.BS_IndependantBlend;
    });
    defaults(Button_Default_Blending_Rendertarget, [](TQMX_SetParametersStatus& W) {
        W.BS_RT_BlendEnable = D.BS_RT_BlendEnable;
        W.BS_RT_LogicOpEnable = D.BS_RT_LogicOpEnable;
    });
}

void TForm_MirevoObjectSetParametersCommandEditor::BuildListPages() {
    auto build = [this](QWidget*& Page, const QString& PageName, const QString& AvailableCaption,
                        QListWidget*& Available, const QString& AvailableName, QLabel*& Info, const QString& InfoName,
                        QListWidget*& Used, const QString& UsedName, QPushButton*& Use, const QString& UseName,
                        QPushButton*& UnUse, const QString& UnUseName, QPushButton*& Up, const QString& UpName,
                        QPushButton*& Down, const QString& DownName, const QString& Kind) {
        Page = setParametersPage(PageName);
        auto* grid = new QGridLayout;
        grid->addWidget(new QLabel(AvailableCaption, Page), 0, 0);
        Available = setParametersNamed(new QListWidget(Page), AvailableName);
        grid->addWidget(Available, 1, 0, 6, 1);
        Use = setParametersButton(
            UseName, QStringLiteral("--->"), Page,
            QStringLiteral("Add selected available-") + Kind + QStringLiteral(" to ") + Kind + QStringLiteral("-list"));
        UnUse = setParametersButton(UnUseName, QStringLiteral("<---"), Page,
                                    QStringLiteral("Remove selected used-") + Kind + QStringLiteral(" from Used-") +
                                        Kind + QStringLiteral(" list"));
        Up = setParametersButton(UpName, QStringLiteral("UP"), Page,
                                 QStringLiteral("Move selected item to another position in list"));
        Down = setParametersButton(DownName, QStringLiteral("DOWN"), Page,
                                   QStringLiteral("Move selected item to another position in list"));
        grid->addWidget(Use, 1, 1);
        grid->addWidget(UnUse, 2, 1);
        grid->addWidget(Up, 3, 1);
        grid->addWidget(Down, 4, 1);
        Info = setParametersNamed(new QLabel(Page), InfoName);
        grid->addWidget(Info, 0, 2);
        Used = setParametersNamed(new QListWidget(Page), UsedName);
        grid->addWidget(Used, 1, 2, 6, 1);
        static_cast<QVBoxLayout*>(Page->layout())->addLayout(grid, 1);
        connect(Use, &QPushButton::clicked, this, [this, A = Available, U = Used] { BitBtn_UseSelectedClick(A, U); });
        connect(Available, &QListWidget::itemDoubleClicked, this,
                [this, A = Available, U = Used] { BitBtn_UseSelectedClick(A, U); });
        connect(UnUse, &QPushButton::clicked, this, [this, U = Used] { BitBtn_UnUseSelectedClick(U); });
        connect(Used, &QListWidget::itemDoubleClicked, this, [this, U = Used] { BitBtn_UnUseSelectedClick(U); });
        return grid;
    };
    build(TabSheet_Modifiers, QStringLiteral("TabSheet_Modifiers"), QStringLiteral("Available modifiers:"),
          ListBox_AvailableModifiers, QStringLiteral("ListBox_AvailableModifiers"), Label_UsedModifiersInfo,
          QStringLiteral("Label_UsedModifiersInfo"), ListBox_UsedModifiers, QStringLiteral("ListBox_UsedModifiers"),
          BitBtn_Modifiers_UseSelected, QStringLiteral("BitBtn_Modifiers_UseSelected"), BitBtn_Modifiers_UnUseSelected,
          QStringLiteral("BitBtn_Modifiers_UnUseSelected"), BitBtn_Modifiers_SelectedUp,
          QStringLiteral("BitBtn_Modifiers_SelectedUp"), BitBtn_Modifiers_SelectedDown,
          QStringLiteral("BitBtn_Modifiers_SelectedDown"), QStringLiteral("modifier"));
    CheckBox_Selected_Modifiers_Absolute = setParametersSelectedBox(
        QStringLiteral("CheckBox_Selected_Modifiers_Absolute"), TabSheet_Modifiers, QStringLiteral("absolute"),
        QStringLiteral("Set absolute modifier addresses for all selected commands"));
    CheckBox_Selected_Modifiers_Relative = setParametersSelectedBox(
        QStringLiteral("CheckBox_Selected_Modifiers_Relative"), TabSheet_Modifiers, QStringLiteral("relative"),
        QStringLiteral("Set relative modifier indexes for all selected commands"));
    setParametersExclusive(CheckBox_Selected_Modifiers_Absolute, CheckBox_Selected_Modifiers_Relative);
    auto* modifierBoxes = new QHBoxLayout;
    modifierBoxes->addStretch(1);
    modifierBoxes->addWidget(CheckBox_Selected_Modifiers_Absolute);
    modifierBoxes->addWidget(CheckBox_Selected_Modifiers_Relative);
    static_cast<QVBoxLayout*>(TabSheet_Modifiers->layout())->addLayout(modifierBoxes);
    connect(BitBtn_Modifiers_SelectedUp, &QPushButton::clicked, this,
            [this] { BitBtn_MoveSelected(ListBox_UsedModifiers, -1, true); });
    connect(BitBtn_Modifiers_SelectedDown, &QPushButton::clicked, this,
            [this] { BitBtn_MoveSelected(ListBox_UsedModifiers, 1, true); });

    QGridLayout* lights =
        build(TabSheet_Lights, QStringLiteral("TabSheet_Lights"), QStringLiteral("Available lights:"),
              ListBox_AvailableLights, QStringLiteral("ListBox_AvailableLights"), Label_UsedLightsInfo,
              QStringLiteral("Label_UsedLightsInfo"), ListBox_UsedLights, QStringLiteral("ListBox_UsedLights"),
              BitBtn_Lights_UseSelected, QStringLiteral("BitBtn_Lights_UseSelected"), BitBtn_Lights_UnUseSelected,
              QStringLiteral("BitBtn_Lights_UnUseSelected"), BitBtn_Lights_Selected_Up,
              QStringLiteral("BitBtn_Lights_Selected_Up"), BitBtn_Lights_Selected_Down,
              QStringLiteral("BitBtn_Lights_Selected_Down"), QStringLiteral("light"));
    BitBtn_CS = setParametersButton(QStringLiteral("BitBtn_CS"), QStringLiteral("CS"), TabSheet_Lights,
                                    QStringLiteral("Toggle: Object Casts Shadows from selected light"));
    BitBtn_RS = setParametersButton(QStringLiteral("BitBtn_RS"), QStringLiteral("RS"), TabSheet_Lights,
                                    QStringLiteral("Toggle: Object Receives Shadows from selected light"));
    lights->addWidget(BitBtn_CS, 5, 1);
    lights->addWidget(BitBtn_RS, 6, 1);
    CheckBox_Selected_Lights_Relative = setParametersSelectedBox(
        QStringLiteral("CheckBox_Selected_Lights_Relative"), TabSheet_Lights, QStringLiteral("relative"),
        QStringLiteral("Set relative light indexes for all selected commands"));
    CheckBox_Selected_Lights_Absolute = setParametersSelectedBox(
        QStringLiteral("CheckBox_Selected_Lights_Absolute"), TabSheet_Lights, QStringLiteral("absolute"),
        QStringLiteral("Set absolute light addresses for all selected commands"));
    setParametersExclusive(CheckBox_Selected_Lights_Absolute, CheckBox_Selected_Lights_Relative);
    const QString normalsHint = QStringLiteral("If unchecked, the front gets illuminated, otherwise the back.");
    CheckBox_FlatLights = setParametersNamed(new QCheckBox(QStringLiteral("Object is flat"), TabSheet_Lights),
                                             QStringLiteral("CheckBox_FlatLights"));
    CheckBox_FlatLights->setToolTip(normalsHint);
    CheckBox_Selected_FlatLights =
        setParametersSelectedBox(QStringLiteral("CheckBox_Selected_FlatLights"), TabSheet_Lights);
    CheckBox_CalcNormalVectorType =
        setParametersNamed(new QCheckBox(QStringLiteral("Light backside of the object"), TabSheet_Lights),
                           QStringLiteral("CheckBox_CalcNormalVectorType"));
    CheckBox_CalcNormalVectorType->setToolTip(normalsHint);
    CheckBox_Selected_CalcNormalVectorsType =
        setParametersSelectedBox(QStringLiteral("CheckBox_Selected_CalcNormalVectorsType"), TabSheet_Lights);
    auto* lightBoxes = new QGridLayout;
    lightBoxes->addWidget(CheckBox_FlatLights, 0, 0);
    lightBoxes->addWidget(CheckBox_Selected_FlatLights, 0, 1);
    lightBoxes->addWidget(CheckBox_CalcNormalVectorType, 1, 0);
    lightBoxes->addWidget(CheckBox_Selected_CalcNormalVectorsType, 1, 1);
    lightBoxes->setColumnStretch(2, 1);
    lightBoxes->addWidget(CheckBox_Selected_Lights_Absolute, 0, 3);
    lightBoxes->addWidget(CheckBox_Selected_Lights_Relative, 1, 3);
    static_cast<QVBoxLayout*>(TabSheet_Lights->layout())->addLayout(lightBoxes);
    connect(BitBtn_Lights_Selected_Up, &QPushButton::clicked, this,
            [this] { BitBtn_MoveSelected(ListBox_UsedLights, -1, false); });
    connect(BitBtn_Lights_Selected_Down, &QPushButton::clicked, this,
            [this] { BitBtn_MoveSelected(ListBox_UsedLights, 1, false); });
    connect(BitBtn_CS, &QPushButton::clicked, this, [this] { BitBtn_CSRS_Click(QStringLiteral("CS")); });
    connect(BitBtn_RS, &QPushButton::clicked, this, [this] { BitBtn_CSRS_Click(QStringLiteral("RS")); });
}

void TForm_MirevoObjectSetParametersCommandEditor::FillFromCommand(int MaskTextureStage) {
    TMirevoObjectSetParametersCommand* command = SetParametersCommand();
    const int own = command ? command->Address() : 0;
    const TQMX_SetParametersStatus& W = NewSetParametersStatus;
    GroupBox_TrackConnection->setToolTip(
        QStringLiteral("Enter the address of the object, you want to connect this object to.\r\nThe objects "
                       "coordinates will be relative the connected objects coordinates."));
    GroupBox_SceneConnection->setToolTip(
        QStringLiteral("Select the scene you want to assign this object to.\r\n(This assigns another camera...)"));
    using T = TMirevoParameterTable;
    setParametersFillCombo(ComboBox_Textures_ComarisonFunc, setParametersRowTexts(T::ComparisonFunc));
    {
        const QSignalBlocker block(ComboBox_Textures_MaxAnisotropy);
        ComboBox_Textures_MaxAnisotropy->clear();
        for (int i = 1; i <= 16; ++i) ComboBox_Textures_MaxAnisotropy->addItem(QString::number(i), i);
    }
    setParametersFillCombo(ComboBox_Blending_SrcBlend, setParametersRowTexts(T::BlendFactorRGB));
    setParametersFillCombo(ComboBox_Blending_DestBlend, setParametersRowTexts(T::BlendFactorRGB));
    setParametersFillCombo(ComboBox_Blending_SrcBlend_Alpha, setParametersRowTexts(T::BlendFactorAlpha));
    setParametersFillCombo(ComboBox_Blending_DestBlend_Alpha, setParametersRowTexts(T::BlendFactorAlpha));
    setParametersFillCombo(ComboBox_Blending_BlendOp, setParametersRowTexts(T::BlendOp));
    setParametersFillCombo(ComboBox_Blending_BlendOp_Alpha, setParametersRowTexts(T::BlendOp));
    setParametersFillCombo(ComboBox_Blending_WriteMask, setParametersRowTexts(T::WriteMask));
    {
        const QSignalBlocker block(ListBox_DepthFunction);
        ListBox_DepthFunction->clear();
        ListBox_DepthFunction->addItems(setParametersRowTexts(T::ComparisonFunc));
    }
    setParametersFillCombo(ComboBox_Textures_Filter, setParametersRowTexts(T::Filter));
    setParametersFillCombo(ComboBox_Textures_AddressingU, setParametersRowTexts(T::Addressing));
    setParametersFillCombo(ComboBox_Textures_AddressingV, setParametersRowTexts(T::Addressing));
    setParametersFillCombo(ComboBox_Textures_ColorOp, setParametersRowTexts(T::ColorOp));
    setParametersFillCombo(ComboBox_Textures_AutoTexCoordGen, setParametersRowTexts(T::CoordOp));

    // The stages, with the descriptions of the reference load-object command.
    TexLevel = std::clamp(MaskTextureStage, 0, QMX_TextureSlots - 1);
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
        const QString suffix =
            description.isEmpty() ? QString() : QStringLiteral("[") + description + QStringLiteral("]");
        stages << (i == 0 ? QStringLiteral("Image[0]")
                          : QStringLiteral("Mask[") + QString::number(i) + QStringLiteral("]")) +
                      suffix;
    }
    setParametersFillCombo(ComboBox_TexLevel, stages);
    setParametersSetIndex(ComboBox_TexLevel, TexLevel);

    // Available and used modifiers and lights.
    auto fill = [own](QListWidget* Available, QListWidget* Used, int Count, const auto& Item) {
        const QSignalBlocker blockA(Available);
        const QSignalBlocker blockU(Used);
        Available->clear();
        for (int i = -cSetParametersAddressRange; i <= cSetParametersAddressRange; ++i)
            Available->addItem(setParametersDeviceItem(own, i));
        Available->setCurrentRow(cSetParametersAddressRange);
        Used->clear();
        for (int i = 0; i < Count; ++i) Used->addItem(Item(i));
    };
    fill(ListBox_AvailableModifiers, ListBox_UsedModifiers,
         std::clamp(W.UsedModifiers.ModifiersCount, 0, QMX_MaxModifiers),
         [&](int i) { return setParametersDeviceItem(own, W.UsedModifiers.Modifiers[i].Device); });
    fill(ListBox_AvailableLights, ListBox_UsedLights, std::clamp(W.UsedLights.LightsCount, 0, QMX_MaxObjectLights),
         [&](int i) {
             QString text = setParametersDeviceItem(own, W.UsedLights.Lights[i]);
             if (NewLightCastsShadows[size_t(i)]) text += QStringLiteral(" CS");
             if (NewLightReceivesShadows[size_t(i)]) text += QStringLiteral(" RS");
             return text;
         });
    UpdateUsedListLabels();
    {
        const QSignalBlocker block(MouseUpDownEdit_ZBufferClearValue);
        MouseUpDownEdit_ZBufferClearValue->setText(FloatToStrTrim(W.ZBufferClearValue, false, 7, false));
    }
}

void TForm_MirevoObjectSetParametersCommandEditor::UpdateUsedListLabels() {
    Label_UsedModifiersInfo->setText(QStringLiteral("Used modifiers (Max. 10): ") +
                                     QString::number(ListBox_UsedModifiers->count()));
    Label_UsedLightsInfo->setText(QStringLiteral("Used Lights (Max. 8): ") +
                                  QString::number(ListBox_UsedLights->count()));
}

void TForm_MirevoObjectSetParametersCommandEditor::ResetEditFlags() {
    TForm_CustomSubTrackCommandEditor::ResetEditFlags();
    DrawOrder_RelativeDelta = 0;
}

void TForm_MirevoObjectSetParametersCommandEditor::Alles_Anzeigen(QObject* Sender) {
    if (IsSetParametersFormUpdating()) return;
    TSetParametersFormUpdating updating;
    TForm_CustomSubTrackCommandEditor::Alles_Anzeigen(Sender);
    TMirevoObjectSetParametersCommand* command = SetParametersCommand();
    if (!command) return;
    const int own = command->Address();
    const TQMX_SetParametersStatus& W = NewSetParametersStatus;

    // Depth.
    setParametersSetChecked(CheckBox_DepthTesting, W.DepthTestEnabled);
    setParametersSetChecked(CheckBox_ClearRendertargetEnabled, W.ClearRendertargetEnabled);
    setParametersSetChecked(CheckBox_ZBufferReadOnly, W.ZBufferReadOnly);
    setParametersSetChecked(CheckBox_ZBufferClearBefore, W.ZBufferClearbefore);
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
    if (QAbstractButton* b = RadioGroup_DrawingMethod_Items->button(W.DrawMethod)) b->setChecked(true);
    if (QAbstractButton* b = RadioGroup_DrawingFillMode_Items->button(W.DrawFillMode)) b->setChecked(true);
    setParametersSetChecked(CheckBox_FrontCounterClockwise, W.FrontCounterClockwise);

    // Object connection.
    const bool connected = W.ConnectedToObject != MirevoNoConnection;
    setParametersSetChecked(CheckBox_ConnectToObject_Used, connected);
    SpinEdit_ConnectToObject->setEnabled(connected);
    if (!connected) {
        setParametersSetSpin(SpinEdit_ConnectToObject, 0);
        Label_ConnectToObjectInfo->setText(QStringLiteral("= not connected"));
    } else {
        setParametersSetSpin(SpinEdit_ConnectToObject, W.ConnectedToObject);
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
    setParametersSetIndex(ComboBox_Textures_MaxAnisotropy, W.MaxAnisotropy[s] - 1);

    // Blending.
    setParametersSetChecked(CheckBox_Blending_AlphaToCoverage, W.BS_AlphaToCoverage);
    setParametersSetChecked(CheckBox_Blending_IndependantBlend, W.BS_IndependantBlend);
    setParametersSetChecked(CheckBox_Blending_BlendingEnabled, W.BS_RT_BlendEnable);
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
    NewSetParametersStatus.ConnectedToObject =
        CheckBox_ConnectToObject_Used->isChecked() ? SpinEdit_ConnectToObject->value() : MirevoNoConnection;
    Alles_Anzeigen(this);
}

void TForm_MirevoObjectSetParametersCommandEditor::SpinEdit_ConnectionChange(QSpinBox* Spin) {
    if (IsSetParametersFormUpdating() || DisableUpdateToProject() || !Spin || Spin->text().isEmpty()) return;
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
    if (CheckBox_Selected_DrawOrder_Relative->isChecked() && !text.isEmpty() && text.back().isDigit())
        DrawOrder_RelativeDelta += value - NewSetParametersStatus.DrawOrder;
    NewSetParametersStatus.DrawOrder = value;
    Force_Alles_Anzeigen();
}

void TForm_MirevoObjectSetParametersCommandEditor::ComboBox_TexLevelChange() {
    if (IsSetParametersFormUpdating()) return;
    const int stage = std::clamp(ComboBox_TexLevel->currentIndex(), 0, QMX_TextureSlots - 1);
    if (stage != TexLevel) {
        for (QCheckBox* box : {CheckBox_Selected_Textures_CoordinateDeviceToUse_Absolute,
                               CheckBox_Selected_Textures_CoordinateDeviceToUse_Relative,
                               CheckBox_Selected_Textures_Operation, CheckBox_Selected_Textures_CoordGen,
                               CheckBox_Selected_Textures_Filter, CheckBox_Selected_Textures_Addressing})
            setParametersSetChecked(box, false);
    }
    TexLevel = stage;
    Force_Alles_Anzeigen();
}

void TForm_MirevoObjectSetParametersCommandEditor::CheckBox_MaskCoordinateDeviceClick() {
    if (IsSetParametersFormUpdating() || DisableUpdateToProject()) return;
    NewSetParametersStatus.UsedMaskCoords[TexLevel] = CheckBox_MaskCoordinateDevice->isChecked()
                                                          ? SpinEdit_Textures_CoordinateDeviceToUse->value()
                                                          : MirevoNoConnection;
    Force_Alles_Anzeigen();
}

void TForm_MirevoObjectSetParametersCommandEditor::SpinEdit_Textures_CoordinateDeviceToUseChange() {
    if (IsSetParametersFormUpdating() || DisableUpdateToProject() ||
        SpinEdit_Textures_CoordinateDeviceToUse->text().isEmpty())
        return;
    NewSetParametersStatus.UsedMaskCoords[TexLevel] = SpinEdit_Textures_CoordinateDeviceToUse->value();
    Force_Alles_Anzeigen();
}

void TForm_MirevoObjectSetParametersCommandEditor::Update_Section_Textures(QObject* Sender) {
    if (IsSetParametersFormUpdating() || TexLevel < 0 || TexLevel >= QMX_TextureSlots) return;
    auto& W = NewSetParametersStatus;
    const int s = TexLevel;
    W.UsedMaskCoords[s] = CheckBox_MaskCoordinateDevice->isChecked() ? SpinEdit_Textures_CoordinateDeviceToUse->value()
                                                                     : MirevoNoConnection;
    W.TexFilter[s] = ComboBox_Textures_Filter->currentIndex();
    W.TexComparisonFunc[s] = ComboBox_Textures_ComarisonFunc->currentIndex();
    W.MaxAnisotropy[s] = ComboBox_Textures_MaxAnisotropy->currentData().toInt();
    W.TexAddressU[s] = ComboBox_Textures_AddressingU->currentIndex();
    W.TexAddressV[s] = ComboBox_Textures_AddressingV->currentIndex();
    W.TexColorOp[s] = ComboBox_Textures_ColorOp->currentIndex();
    W.TexCoordOp[s] = ComboBox_Textures_AutoTexCoordGen->currentIndex();
    if (auto* combo = qobject_cast<QComboBox*>(Sender)) combo->setToolTip(combo->currentText());
    Force_Alles_Anzeigen();
}

void TForm_MirevoObjectSetParametersCommandEditor::Update_Section_Blending(QObject* Sender) {
    if (IsSetParametersFormUpdating()) return;
    auto& W = NewSetParametersStatus;
    W.BS_AlphaToCoverage = CheckBox_Blending_AlphaToCoverage->isChecked();
    W.BS_IndependantBlend = CheckBox_Blending_IndependantBlend->isChecked();
    W.BS_RT_BlendEnable = CheckBox_Blending_BlendingEnabled->isChecked();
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

void TForm_MirevoObjectSetParametersCommandEditor::MouseUpDownEdit_ZBufferClearValueChange() {
    if (IsSetParametersFormUpdating()) return;
    bool ok = false;
    const double value = MouseUpDownEdit_ZBufferClearValue->text().trimmed().toDouble(&ok);
    // A text that is no number leaves the previous value.
    if (ok) NewSetParametersStatus.ZBufferClearValue = float(value);
}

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
    const auto restore = qScopeGuard([this, shown] {
        TexLevel = shown;
        Force_Alles_Anzeigen();
    });
    // One transfer pass per stage: a pass writes the stage shown only.
    for (int stage = 0; stage < QMX_TextureSlots; ++stage) {
        TexLevel = stage;
        Default_TextureStage(stage);
        UpdateToProject();
    }
}

void TForm_MirevoObjectSetParametersCommandEditor::DefaultTextureStagesForSelected(bool AllStages) {
    if (IsSetParametersFormUpdating() || DisableUpdateToProject()) return;
    const std::array<QCheckBox*, 6> boxes = {CheckBox_Selected_Textures_Filter,
                                             CheckBox_Selected_Textures_Addressing,
                                             CheckBox_Selected_Textures_Operation,
                                             CheckBox_Selected_Textures_CoordGen,
                                             CheckBox_Selected_Textures_CoordinateDeviceToUse_Absolute,
                                             CheckBox_Selected_Textures_CoordinateDeviceToUse_Relative};
    std::array<bool, 6> states{};
    for (size_t i = 0; i < boxes.size(); ++i) states[i] = boxes[i]->isChecked();
    const auto restore = qScopeGuard([&] {
        for (size_t i = 0; i < boxes.size(); ++i) setParametersSetChecked(boxes[i], states[i]);
    });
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
    Used->addItem(Available->item(row)->text());
    if (row + 1 < Available->count()) Available->setCurrentRow(row + 1);
    UpdateUsedListLabels();
}

void TForm_MirevoObjectSetParametersCommandEditor::BitBtn_UnUseSelectedClick(QListWidget* Used) {
    const int row = Used->currentRow();
    if (row < 0) return;
    delete Used->takeItem(row);
    if (Used->count() > 0) Used->setCurrentRow(std::min(row, Used->count() - 1));
    UpdateUsedListLabels();
}

void TForm_MirevoObjectSetParametersCommandEditor::BitBtn_MoveSelected(QListWidget* Used, int Direction,
                                                                       bool SelectionFollows) {
    const int row = Used->currentRow();
    const int other = row + Direction;
    if (row < 0 || other < 0 || other >= Used->count()) return;
    const QString a = Used->item(row)->text();
    Used->item(row)->setText(Used->item(other)->text());
    Used->item(other)->setText(a);
    Used->setCurrentRow(SelectionFollows ? other : row);
}

void TForm_MirevoObjectSetParametersCommandEditor::BitBtn_CSRS_Click(const QString& Mark) {
    QListWidgetItem* item = ListBox_UsedLights->currentItem();
    if (!item) return;
    QString text = item->text();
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
        const int stage = std::clamp(ComboBox_TexLevel->currentIndex() + step, 0, QMX_TextureSlots - 1);
        ComboBox_TexLevel->setCurrentIndex(stage);
        return true;
    }
    return TForm_CustomSubTrackCommandEditor::eventFilter(Watched, Event);
}

#include "moc_MirevoObjectSetParametersEditor_DLG.cpp"
