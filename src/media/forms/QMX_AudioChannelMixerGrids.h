#pragma once
// The channel mixer and waveplayer grids of a streaming-media data object,
// as the command editors show and edit them: the 11 x 11 mixer grid (inputs
// down, outputs across, one caption row and column), the waveplayer grid
// (A to D and their volume factors), and the "1:1" and "Stereo downmix"
// presets. The editors that host them bind their own controls here; edits
// go into the data object the editor names (its working copy).

#include <QString>

#include <functional>

class QAbstractButton;
class QTableWidget;
class TFormZELDialog;
class TQMX_StreamingMediaDataObject;

// All factors 0, then input i to output i with 1 (i = 0..10).
void AudioChannelMixer_SetOneToOne(TQMX_StreamingMediaDataObject* Data);
// All factors 0; centre and LFE (inputs 2 and 3) to outputs 0 and 1 with
// 0.8 each; every other input i to output i mod 2 with 1.
void AudioChannelMixer_SetStereoDownmix(TQMX_StreamingMediaDataObject* Data);

// The channel count of the chosen audio stream (stream 0 when none is
// chosen); 0 when the source has no such stream.
int AudioChannelMixer_SourceChannels(TQMX_StreamingMediaDataObject* Data);

// Rows := Rows, columns := Columns (each kept within 2..12, i.e. at most 11
// channels), the channel captions along row 0 and column 0, and cell
// (out + 1, in + 1) := the factor from input in to output out, trimmed to
// 5 decimals.
void FillAudioChannelMixerGrid(QTableWidget* Grid, TQMX_StreamingMediaDataObject* Data, int Rows, int Columns);
// Row 0 "[A]-Main", "[B]", "[C]", "[D]"; row 1 the four volume factors.
void FillWaveplayerAssignmentGrid(QTableWidget* Grid, TQMX_StreamingMediaDataObject* Data);

// A cell text written by the cell editor: the mixer takes data cells only
// (column and row 1 or more), the waveplayer grid row 1 only; a text that
// is no number ('.' as separator) keeps the factor. True when a factor was
// stored.
bool AudioChannelMixerGrid_SetEditText(TQMX_StreamingMediaDataObject* Data, int ACol, int ARow, const QString& Value);
bool WaveplayerAssignmentGrid_SetEditText(TQMX_StreamingMediaDataObject* Data, int ACol, int ARow,
                                          const QString& Value);

// Binds the grids and the two preset buttons of an editor: a click on an
// editable cell opens the dialog's cell editor over it, whose text goes
// into the data object named by Data (nothing while Data answers null or
// Blocked answers true); the buttons set their preset and call Changed.
struct TAudioChannelMixerGridsBinding {
    TFormZELDialog* Dialog = nullptr;
    QTableWidget* MixerGrid = nullptr;
    QTableWidget* WaveplayerGrid = nullptr;
    QAbstractButton* OneToOne = nullptr;
    QAbstractButton* StereoDownmix = nullptr;
    std::function<TQMX_StreamingMediaDataObject*()> Data;
    std::function<bool()> Blocked;
    std::function<void()> Changed;
};
void BindAudioChannelMixerGrids(const TAudioChannelMixerGridsBinding& Binding);
// The grid's look: no own headers, narrow rows.
void PrepareAudioChannelMixerGrid(QTableWidget* Grid);
