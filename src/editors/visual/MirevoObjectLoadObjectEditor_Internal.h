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
#include "renderer_core/QMX_D3D_Renderer_Settings.h"
#include "renderer_foundation/QMX_Renderer_Formats.h"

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
#include <functional>
#include <vector>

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

// One value a field of the form edits: how the command's side and the
// form's side compare, how the command takes the form's, and how the form's
// working copy takes the command's (none where the page shows the command
// itself).
template <typename Target, typename Source>
struct TLoadObjectValue {
    std::function<bool(Target&, Source&)> Same;
    std::function<void(Target&, Source&)> Write;
    std::function<void(Target&, Source&)> Read;
};

// A member that both sides hold under one access (a level's or a mask's
// record, the media data).
template <typename Data, typename Access>
TLoadObjectValue<Data, Data> loadObjectPart(Access A) {
    return {[A](Data& T, Data& S) { return A(T) == A(S); }, [A](Data& T, Data& S) { A(T) = A(S); },
            [A](Data& T, Data& S) { A(S) = A(T); }};
}

// A member of the command and the form's working copy of it.
template <typename Target, typename Source, typename T>
TLoadObjectValue<Target, Source> loadObjectMember(T Target::*C, T Source::*F) {
    return {[C, F](Target& T_, Source& S) { return T_.*C == S.*F; }, [C, F](Target& T_, Source& S) { T_.*C = S.*F; },
            [C, F](Target& T_, Source& S) { S.*F = T_.*C; }};
}

// A value the command reads and sets through its accessors.
template <typename Target, typename Source, typename T, typename Get, typename Set>
TLoadObjectValue<Target, Source> loadObjectAccessed(Get G, Set P, T Source::*F) {
    return {[G, F](Target& T_, Source& S) { return G(T_) == S.*F; }, [P, F](Target& T_, Source& S) { P(T_, S.*F); },
            [G, F](Target& T_, Source& S) { S.*F = G(T_); }};
}

// The same value compared without regard to letter case.
template <typename Target, typename Source, typename Get>
TLoadObjectValue<Target, Source> loadObjectCaseless(TLoadObjectValue<Target, Source> Value, Get G, QString Source::*F) {
    Value.Same = [G, F](Target& T_, Source& S) { return loadObjectSameText(G(T_), S.*F); };
    return Value;
}

// What a field's change asks of the rest of the pass.
enum TLoadObjectEffect : unsigned {
    loeNone = 0,
    loeMedia = 1,    // the media data changed
    loeRestart = 2,  // the media restarts
    loeReProbe = 4,  // the source is probed again
};

// One field of the form: the box that says whether it applies to the other
// selected commands, the undo text (its head, followed by the shown value in
// brackets where Shown says one), the values it takes along and what a
// change asks of the pass.
template <typename Boxes, typename Target, typename Source>
struct TLoadObjectField {
    QCheckBox* Boxes::*Box;
    const char* Undo;
    std::function<QString(Source&)> Shown;
    std::vector<TLoadObjectValue<Target, Source>> Values;
    unsigned Effects = loeNone;
    // The form's copy after the write, where the command keeps a normal form of it.
    std::function<void(Target&, Source&)> After = {};
};

using TLoadObjectCommandField =
    TLoadObjectField<TForm_MirevoObjectLoadObjectCommandEditor, TMirevoObjectLoadObjectCommand,
                     TForm_MirevoObjectLoadObjectCommandEditor>;
using TLoadObjectLevelField =
    TLoadObjectField<TForm_MirevoObjectLoadObjectCommandEditor, TMirevoObjectLoadObject_ImageLevelData,
                     TMirevoObjectLoadObject_ImageLevelData>;
using TLoadObjectMaskField =
    TLoadObjectField<TFrame_SingleShaderMaskEditor, TMirevoObjectLoadObject_ShaderMask_ImageData,
                     TMirevoObjectLoadObject_ShaderMask_ImageData>;
using TLoadObjectMediaField = TLoadObjectField<TForm_MirevoObjectLoadObjectCommandEditor, TQMX_StreamingMediaDataObject,
                                               TQMX_StreamingMediaDataObject>;

// The groups of the command's fields, in the order the pass writes them.
enum class TLoadObjectSection { Common, Model, ModelFile, Text, Shader };

struct TLoadObjectCommandFieldIn {
    TLoadObjectSection Section;
    TLoadObjectCommandField Field;
};

// The fields of the command the form holds a working copy of.
const std::vector<TLoadObjectCommandFieldIn>& loadObjectCommandFields();
// The fields of the mask level shown (written to the mask's level).
const std::vector<TLoadObjectLevelField>& loadObjectMaskLevelFields();
// The fields of a shader mask, under the boxes of its frame.
const std::vector<TLoadObjectMaskField>& loadObjectShaderMaskFields();
// The fields of a file source's media data, and the engine fields of any source.
const std::vector<TLoadObjectMediaField>& loadObjectFileMediaFields();
const std::vector<TLoadObjectMediaField>& loadObjectEngineMediaFields();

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

    // Writes each field whose box applies and whose values differ: the undo
    // text first, then the values, then what the change asks of the pass.
    template <typename Boxes, typename Target, typename Source, typename Fields>
    void write(Boxes& Owner, Target& T, Source& S, const Fields& List, const QString& Prefix = QString()) {
        for (const auto& field : List) {
            if (!applies(Owner.*field.Box)) continue;
            if (std::all_of(field.Values.begin(), field.Values.end(), [&](const auto& v) { return v.Same(T, S); }))
                continue;
            QString text = Prefix + QString::fromLatin1(field.Undo);
            if (field.Shown) text += QStringLiteral("[") + field.Shown(S) + QStringLiteral("]");
            changed(text);
            for (const auto& v : field.Values) v.Write(T, S);
            if (field.After) field.After(T, S);
            mediaChanged |= (field.Effects & loeMedia) != 0;
            restart |= (field.Effects & loeRestart) != 0;
            reProbe |= (field.Effects & loeReProbe) != 0;
        }
    }
    // The command's fields of one section.
    void write(TLoadObjectSection Section);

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
