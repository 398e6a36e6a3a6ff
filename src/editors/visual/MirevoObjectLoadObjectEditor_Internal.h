#pragma once
// The load-object editor's own helpers and its form pass, shared by its
// source files (not for other units).

#include "editors/visual/MirevoObjectLoadObjectEditor_DLG.h"

#include "editors/visual/Frame_SingleShaderMask_Editor.h"
#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"
#include "foundation/QMX_ValueFormatting.h"
#include "foundation/forms/Frame_ZEL_ColorBox.h"
#include "foundation/forms/QMX_MouseUpDownEdit.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "media/forms/Frame_QMX_DSFilterConfiguration.h"
#include "media/forms/Frame_QMX_DSFilterConfiguration_FileSource.h"
#include "project/CustomCommand.h"
#include "project/ProjectServices.h"
#include "renderer/core/QMX_D3D_Renderer_Settings.h"
#include "renderer/foundation/QMX_Renderer_Formats.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

// One step of the load-object form's nesting count for a scope.
class TLoadObjectFormUpdating {
public:
    TLoadObjectFormUpdating() { LoadObjectFormUpdating_Change(true); }
    ~TLoadObjectFormUpdating() { LoadObjectFormUpdating_Change(false); }
    TLoadObjectFormUpdating(const TLoadObjectFormUpdating&) = delete;
    TLoadObjectFormUpdating& operator=(const TLoadObjectFormUpdating&) = delete;
};

inline const QStringList& loadObjectMultiheadNames() {
    static const QStringList names = {QStringLiteral("Both eyes (All heads)"),
                                      QStringLiteral("Left eye"),
                                      QStringLiteral("Right eye"),
                                      QStringLiteral("Direct: Both eyes"),
                                      QStringLiteral("Direct: Left eye"),
                                      QStringLiteral("Direct: Right eye")};
    return names;
}

inline constexpr std::array<int, 5> cLoadObjectDepthFormats = {0, 40, 20, 45, 55};

inline int loadObjectDepthRow(int Format) {
    for (size_t i = 0; i < cLoadObjectDepthFormats.size(); ++i)
        if (cLoadObjectDepthFormats[i] == Format) return int(i);
    return 0;
}

// The format's name without its "DXGI_FORMAT_" prefix ("UNKNOWN" for 0).
inline QString loadObjectFormatName(int Format) {
    if (Format == 0) return QStringLiteral("UNKNOWN");
    QString name = DXGI_FormatToString(DXGI_FORMAT(Format), false);
    if (name.startsWith(QLatin1String("DXGI_FORMAT_"))) name.remove(0, 12);
    return name;
}

// '.' as decimal separator; false for anything else.
inline bool loadObjectReadFloat(const QString& Text, float& Value) {
    bool ok = false;
    const double read = Text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(read)) return false;
    Value = float(read);
    return true;
}

inline bool loadObjectReadInt(const QString& Text, int& Value) {
    bool ok = false;
    const int read = Text.trimmed().toInt(&ok);
    if (ok) Value = read;
    return ok;
}

inline QString loadObjectFloatText(float Value, bool Trim, int Decimals) {
    return FloatToStrTrim(Value, Trim, Decimals, false);
}

inline QString loadObjectTime(int64_t Position) { return Services_PositionToTimeStr(Position, true); }

inline QString loadObjectOnOff(bool Value) { return Value ? QStringLiteral("ON") : QStringLiteral("OFF"); }

inline bool loadObjectSameText(const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) == 0; }

inline bool loadObjectSameFloat(float A, float B) { return std::fabs(A - B) <= 1e-6f * std::max(1.0f, std::fabs(A)); }

// A combo box's index without firing its handlers.
inline void loadObjectSetIndex(QComboBox* Box, int Index, bool Unfocused = true) {
    if (!Box || (Unfocused && Box->hasFocus()) || Box->currentIndex() == Index) return;
    const QSignalBlocker block(Box);
    Box->setCurrentIndex(Index);
}

inline void loadObjectSetChecked(QCheckBox* Box, bool Value) {
    if (!Box || Box->isChecked() == Value) return;
    const QSignalBlocker block(Box);
    Box->setChecked(Value);
}

inline void loadObjectSetSpin(QSpinBox* Spin, int Value) {
    if (!Spin || Spin->value() == Value) return;
    const QSignalBlocker block(Spin);
    Spin->setValue(Value);
}

// Puts the group's "selected" box last in its row.
inline void loadObjectCloseGroup(QGroupBox* Box, QCheckBox* Selected) {
    if (Selected) Box->layout()->addWidget(Selected);
}

inline QCheckBox* loadObjectCheck(const QString& Name, const QString& Caption, QWidget* Parent) {
    auto* box = new QCheckBox(Caption, Parent);
    box->setObjectName(Name);
    return box;
}

inline void loadObjectTabVisible(QTabWidget* Tabs, QWidget* Page, bool Visible) {
    const int index = Tabs->indexOf(Page);
    if (index >= 0 && Tabs->isTabVisible(index) != Visible) Tabs->setTabVisible(index, Visible);
}

inline void loadObjectTabText(QTabWidget* Tabs, QWidget* Page, const QString& Text) {
    const int index = Tabs->indexOf(Page);
    if (index >= 0 && Tabs->tabText(index) != Text) Tabs->setTabText(index, Text);
}

inline QString loadObjectLevelSuffix(const TMirevoObjectLoadObject_ImageLevelData& Level) {
    if (Level.RenderTarget) return QStringLiteral(" (R)");
    if (Level.VideoPlayback) return QStringLiteral(" (V)");
    if (!Level.ImageInfos.RGBFileName.isEmpty()) return QStringLiteral(" (I)");
    return QString();
}

inline QString loadObjectSizeInfo(int Width, int Height, float Ratio) {
    return QStringLiteral("Size: (") + QString::number(Width) + QStringLiteral("x") + QString::number(Height) +
           QStringLiteral(")  Aspect ratio: ") + QString::number(double(Ratio), 'f', 4);
}

// One pass of UpdateCommandFromForm: the command written to, the form and
// its working copies, and what the groups found changed on the way.
struct TMirevoObjectLoadObjectCommandEditor::TFormPass {
    TFormPass(TMirevoObjectLoadObjectCommandEditor& AEditor, TCustomCommand* ACommand,
              TForm_MirevoObjectLoadObjectCommandEditor* AForm, TMirevoObjectLoadObjectCommand* ACommandCast,
              bool ABaseChanged)
        : Editor(AEditor),
          ACommand(ACommand),
          form(AForm),
          C(ACommandCast),
          edited(AForm->LoadObjectCommand()),
          isEdited(ACommandCast == edited),
          baseChanged(ABaseChanged),
          cls(TMirevoObjectLoadObjectCommand::Class()),
          W(AForm->New_StreamingMediaData.get()),
          CM(ACommandCast->StreamingMediaDataObject()),
          WL(AForm->New_ImageData),
          L0(ACommandCast->Level(0)) {}

    bool applies(QCheckBox* Box) const { return Editor.IsCommandToUpdate(ACommand, Box && Box->isChecked(), cls); }
    void changed(const QString& Description) { Editor.SomeParameterChanged_Check(ACommand, Description, false, true); }

    // The comment colour, heads, audio fades, preload time and visibility.
    void CommonGroups();
    // The streaming media: type, engine, playback, source and the filters.
    void StreamingMedia();
    // The image level.
    void ImageLevel();
    // The mask level shown.
    void MaskLevel();
    // The image sizes, sub-quads, borders, appearance, layout and 3D model.
    void SizesAndModel();
    // The surface-font text.
    void Text();
    // The shader, its masks and subtrack assignments, and the eye swapping.
    void ShadersAndStereo();
    // The end of the pass: preferred filters, the media batch, then reload, restart or device update.
    void Finish();

    TMirevoObjectLoadObjectCommandEditor& Editor;
    TCustomCommand* const ACommand;
    TForm_MirevoObjectLoadObjectCommandEditor* const form;
    TMirevoObjectLoadObjectCommand* const C;
    TMirevoObjectLoadObjectCommand* const edited;
    const bool isEdited;
    // The base editor's groups had changed the command before this pass.
    const bool baseChanged;
    const TCustomCommandClass& cls;
    TQMX_StreamingMediaDataObject* const W;
    TQMX_StreamingMediaDataObject* const CM;
    decltype(TForm_MirevoObjectLoadObjectCommandEditor::New_ImageData)& WL;
    TMirevoObjectLoadObject_ImageLevelData* const L0;

    bool mediaChanged = false;
    bool filtersChanged = false;
    bool reProbe = false;
    bool restart = false;
    bool loopChanged = false;
    int64_t vertexCount = -1;
    // The media data's batch is open (closed by Finish or on the way out).
    bool batchOpen = false;
};
