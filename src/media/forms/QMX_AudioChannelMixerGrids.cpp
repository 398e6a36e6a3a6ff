/*
 * Shows a data object's channel mixing factors and player volumes in two table grids and writes
 * edits and presets back to that object. The fill functions copy from the object to the cells,
 * while the edit functions parse a cell text and store one factor; the object holds the values and
 * the grids are only a view. Binding connects clicks to the dialog's cell editor and the two
 * buttons to the presets. The code here does not refill a grid after a change, so the host has to
 * call the fill functions.
 */
#include "media/forms/QMX_AudioChannelMixerGrids.h"

#include "foundation/QMX_ValueFormatting.h"
#include "foundation/forms/Form_ZELDialog.h"
#include "foundation/forms/Global_MenuHelpers.h"
#include "media/QMX_StreamingMEDIA_BaseClasses.h"
#include "media/QMX_StreamingMediaDataObject.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QTableWidget>

#include <algorithm>
#include <cmath>

namespace {

constexpr int cMixerGridChannels = TQMX_MixerFactorMatrix::cChannels;

// '.' as decimal separator; false for anything else.
bool mixerGridReadFactor(const QString& Text, float& Value) {
    bool ok = false;
    const double read = Text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(read)) return false;
    Value = float(read);
    return true;
}

// Reuses an existing item and writes only a differing text, so a refill with equal values raises
// no change signals. The grid owns a newly created item.
void mixerGridSetCell(QTableWidget* Grid, int Row, int Column, const QString& Text) {
    if (QTableWidgetItem* item = Grid->item(Row, Column)) {
        if (item->text() != Text) item->setText(Text);
    } else {
        Grid->setItem(Row, Column, new QTableWidgetItem(Text));
    }
}

}  // namespace

void AudioChannelMixer_SetOneToOne(TQMX_StreamingMediaDataObject* Data) {
    if (!Data) return;
    for (int in = 0; in < cMixerGridChannels; ++in)
        for (int out = 0; out < cMixerGridChannels; ++out)
            Data->SetAudioChannelMixer_Factor(in, out, in == out ? 1.0f : 0.0f);
}

void AudioChannelMixer_SetStereoDownmix(TQMX_StreamingMediaDataObject* Data) {
    if (!Data) return;
    for (int in = 0; in < cMixerGridChannels; ++in)
        for (int out = 0; out < cMixerGridChannels; ++out) Data->SetAudioChannelMixer_Factor(in, out, 0.0f);
    // This pass writes only the routes in use, so the zeroing above is what removes earlier
    // factors. Input 4 goes to output 0 and input 5 to output 1, while input 2 feeds both at 0.8.
    for (int in = 0; in < cMixerGridChannels; ++in) {
        if (in == 2 || in == 3) {
            Data->SetAudioChannelMixer_Factor(in, 0, 0.8f);
            Data->SetAudioChannelMixer_Factor(in, 1, 0.8f);
        } else {
            Data->SetAudioChannelMixer_Factor(in, in % 2, 1.0f);
        }
    }
}

int AudioChannelMixer_SourceChannels(TQMX_StreamingMediaDataObject* Data) {
    if (!Data || !Data->MediaInformator()) return 0;
    // A negative index means no stream is chosen and becomes stream 0.
    const int stream = std::max(0, Data->AudioSourceIndex());
    const TQMX_MediaStreamInfos* infos = Data->MediaInformator()->GetAudioStreamInfos(stream);
    return infos ? infos->FAudioChannels : 0;
}

void PrepareAudioChannelMixerGrid(QTableWidget* Grid) {
    if (!Grid) return;
    Grid->horizontalHeader()->hide();
    Grid->verticalHeader()->hide();
    Grid->verticalHeader()->setDefaultSectionSize(18);
    Grid->horizontalHeader()->setDefaultSectionSize(64);
    // Qt's in-place editing is off because edits go through the dialog's cell editor, opened on a
    // click.
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
}

void FillAudioChannelMixerGrid(QTableWidget* Grid, TQMX_StreamingMediaDataObject* Data, int Rows, int Columns) {
    if (!Grid || !Data) return;
    // The counts include the caption row or column: Rows = 3 shows inputs 0 and 1, and Rows = 0 is
    // raised to 2, which shows input 0.
    Rows = std::clamp(Rows, 2, cMixerGridChannels + 1);
    Columns = std::clamp(Columns, 2, cMixerGridChannels + 1);
    if (Grid->rowCount() != Rows) Grid->setRowCount(Rows);
    if (Grid->columnCount() != Columns) Grid->setColumnCount(Columns);
    SetupChannelMatrixGridCaptions(Grid);
    for (int in = 0; in + 1 < Rows; ++in)
        for (int out = 0; out + 1 < Columns; ++out)
            mixerGridSetCell(Grid, in + 1, out + 1,
                             FloatToStrTrim(Data->GetAudioChannelMixer_Factor(in, out), true, 5, false));
}

void FillWaveplayerAssignmentGrid(QTableWidget* Grid, TQMX_StreamingMediaDataObject* Data) {
    if (!Grid || !Data) return;
    if (Grid->rowCount() != 2) Grid->setRowCount(2);
    if (Grid->columnCount() != 4) Grid->setColumnCount(4);
    static const char* const cWaveplayerNames[] = {"[A]-Main", "[B]", "[C]", "[D]"};
    for (int i = 0; i < 4; ++i) {
        mixerGridSetCell(Grid, 0, i, QString::fromLatin1(cWaveplayerNames[i]));
        mixerGridSetCell(Grid, 1, i,
                         FloatToStrTrim(float(Data->GetAudioMasterVolumeForWavePlayerNr(i)), true, 5, false));
    }
}

bool AudioChannelMixerGrid_SetEditText(TQMX_StreamingMediaDataObject* Data, int ACol, int ARow, const QString& Value) {
    if (!Data || ACol < 1 || ARow < 1 || ACol > cMixerGridChannels || ARow > cMixerGridChannels) return false;
    float factor = 0.0f;
    if (!mixerGridReadFactor(Value, factor)) return false;
    // The row is the input and the column the output, each less one for the captions: ACol 3, ARow
    // 1 sets the factor from input 0 to output 2.
    Data->SetAudioChannelMixer_Factor(ARow - 1, ACol - 1, factor);
    return true;
}

bool WaveplayerAssignmentGrid_SetEditText(TQMX_StreamingMediaDataObject* Data, int ACol, int ARow,
                                          const QString& Value) {
    if (!Data || ARow != 1 || ACol < 0 || ACol > 3) return false;
    float factor = 0.0f;
    if (!mixerGridReadFactor(Value, factor)) return false;
    Data->SetAudioMasterVolumeForWavePlayerNr(ACol, factor);
    return true;
}

void BindAudioChannelMixerGrids(const TAudioChannelMixerGridsBinding& B) {
    if (!B.Dialog) return;
    // Captures a copy of the binding, so the caller's struct may go away after the call; what its
    // callbacks refer to must outlive the connections.
    auto usable = [B]() -> TQMX_StreamingMediaDataObject* {
        if (B.Blocked && B.Blocked()) return nullptr;
        return B.Data ? B.Data() : nullptr;
    };
    TFormZELDialog* dialog = B.Dialog;
    if (QTableWidget* grid = B.MixerGrid) {
        PrepareAudioChannelMixerGrid(grid);
        // The signal passes row before column, whereas the editor callback passes column before
        // row. The data object is looked up again when the text arrives, so an object swapped or
        // blocked in the meantime is respected; a null result drops the edit.
        QObject::connect(grid, &QTableWidget::cellClicked, dialog, [dialog, grid, usable](int Row, int Column) {
            if (!usable() || Row < 1 || Column < 1) return;
            grid->setCurrentCell(Row, Column);
            dialog->ShowStringGridEditor(grid, [usable](QTableWidget*, int ACol, int ARow, const QString& Value) {
                AudioChannelMixerGrid_SetEditText(usable(), ACol, ARow, Value);
            });
        });
    }
    if (QTableWidget* grid = B.WaveplayerGrid) {
        PrepareAudioChannelMixerGrid(grid);
        QObject::connect(grid, &QTableWidget::cellClicked, dialog, [dialog, grid, usable](int Row, int Column) {
            if (!usable() || Row != 1) return;
            grid->setCurrentCell(Row, Column);
            dialog->ShowStringGridEditor(grid, [usable](QTableWidget*, int ACol, int ARow, const QString& Value) {
                WaveplayerAssignmentGrid_SetEditText(usable(), ACol, ARow, Value);
            });
        });
    }
    // Changed runs after a preset has been applied, and not after a cell edit.
    auto preset = [usable, changed = B.Changed](void (*Apply)(TQMX_StreamingMediaDataObject*)) {
        TQMX_StreamingMediaDataObject* data = usable();
        if (!data) return;
        Apply(data);
        if (changed) changed();
    };
    if (B.OneToOne)
        QObject::connect(B.OneToOne, &QAbstractButton::clicked, dialog,
                         [preset] { preset(&AudioChannelMixer_SetOneToOne); });
    if (B.StereoDownmix)
        QObject::connect(B.StereoDownmix, &QAbstractButton::clicked, dialog,
                         [preset] { preset(&AudioChannelMixer_SetStereoDownmix); });
}
