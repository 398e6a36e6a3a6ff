#pragma once
// What the command editors with a streaming media page share (the wave
// reference and load-object editors): the stream lists, the number edits of
// the form's data object and the preferred filters of its informator. It
// lives beside the channel grids it fills, below the editor units that
// include it (editors_audio, editors_visual); the base editors never do.

#include "editors/CommandEditor_Controls.h"
#include "media/QMX_StreamingMEDIA_BaseClasses.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "media/forms/QMX_AudioChannelMixerGrids.h"

#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QString>
#include <QStringList>

#include <cmath>
#include <functional>
#include <utility>

// '.' as decimal separator; false (Value untouched) for anything else.
inline bool StreamingEditorReadNumber(const QString& Text, double& Value) {
    bool ok = false;
    const double read = Text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(read)) return false;
    Value = read;
    return true;
}

// One stream list: its items, Current chosen; its handlers do not run.
inline void StreamingEditorFillStreamList(QListWidget* List, const QStringList& Items, int Current) {
    const QSignalBlocker block(List);
    List->clear();
    List->addItems(Items);
    List->setCurrentRow(Current);
}

// The video and audio streams of W in their lists, W's own streams current.
inline void StreamingEditorShowStreamLists(TQMX_StreamingMediaDataObject* W, QListWidget* Video, QListWidget* Audio) {
    QStringList video;
    W->PopulateStringsWithVideoStreamInfos(video);
    StreamingEditorFillStreamList(Video, video, W->VideoSourceIndex());
    QStringList audio;
    W->PopulateStringsWithAudioStreamInfos(audio);
    StreamingEditorFillStreamList(Audio, audio, W->AudioSourceIndex());
}

// The master volume or playback rate edit the user left: its number goes
// to W, other text keeps W's value. False, with nothing read, without W or
// when the edit has no focus (the display pass set its text).
inline bool StreamingEditorTakeNumber(const QLineEdit* Edit, TQMX_StreamingMediaDataObject* W,
                                      double (TQMX_StreamingMediaDataObject::*Get)() const,
                                      void (TQMX_StreamingMediaDataObject::*Set)(double)) {
    if (!W || !Edit->hasFocus()) return false;
    double value = (W->*Get)();
    if (StreamingEditorReadNumber(Edit->text(), value)) (W->*Set)(value);
    return true;
}
inline bool StreamingEditorTakeMasterVolume(const QLineEdit* Edit, TQMX_StreamingMediaDataObject* W) {
    return StreamingEditorTakeNumber(Edit, W, &TQMX_StreamingMediaDataObject::AudioMasterVolumeFactor,
                                     &TQMX_StreamingMediaDataObject::SetAudioMasterVolumeFactor);
}
inline bool StreamingEditorTakePlaybackRate(const QLineEdit* Edit, TQMX_StreamingMediaDataObject* W) {
    return StreamingEditorTakeNumber(Edit, W, &TQMX_StreamingMediaDataObject::PlaybackRate,
                                     &TQMX_StreamingMediaDataObject::SetPlaybackRate);
}

// The channel mixer and waveplayer grids of a streaming page, with their
// presets, bound to the form's media copy; Blocked tells a display pass.
template <class TForm>
void StreamingEditorBindMixerGrids(TForm* Form, std::function<bool()> Blocked) {
    BindAudioChannelMixerGrids({.Dialog = Form,
                                .MixerGrid = Form->StringGrid_AudioChannelMixer,
                                .WaveplayerGrid = Form->StringGrid_WaveplayerAssignment,
                                .OneToOne = Form->SpeedButton_AudioChannelMixer_OneToOne,
                                .StereoDownmix = Form->SpeedButton_AudioChannelMixer_DownMix_Stereo_Default,
                                .Data = [Form] { return Form->New_StreamingMediaData.get(); },
                                .Blocked = std::move(Blocked),
                                .Changed = [Form] { Form->Force_Alles_Anzeigen(); }});
}

// Whether Target's preferred filters differ from Source's, or Source waits
// to be probed again.
inline bool StreamingEditorPreferredFiltersDiffer(TQMX_MediaInformator* Target, TQMX_MediaInformator* Source) {
    return Source->NeedsUpdateData() || !Target->Preferred_Source()->SameDataAs(Source->Preferred_Source()) ||
           !Target->Preferred_Splitter()->SameDataAs(Source->Preferred_Splitter()) ||
           !Target->Preferred_Codec_Video()->SameDataAs(Source->Preferred_Codec_Video()) ||
           !Target->Preferred_Codec_Audio()->SameDataAs(Source->Preferred_Codec_Audio()) ||
           !Target->Preferred_Additional_VideoFilter()->SameDataAs(Source->Preferred_Additional_VideoFilter());
}

// Target takes Source's preferred filters and forgets those it used: its
// source is probed again.
inline void StreamingEditorTakePreferredFilters(TQMX_MediaInformator* Target, TQMX_MediaInformator* Source) {
    Target->Preferred_Source()->CopyDataFrom(Source->Preferred_Source());
    Target->Preferred_Splitter()->CopyDataFrom(Source->Preferred_Splitter());
    Target->Preferred_Codec_Video()->CopyDataFrom(Source->Preferred_Codec_Video());
    Target->Preferred_Codec_Audio()->CopyDataFrom(Source->Preferred_Codec_Audio());
    Target->Preferred_Additional_VideoFilter()->CopyDataFrom(Source->Preferred_Additional_VideoFilter());
    Target->Reset_UsedFilters(true, true, true);
    Target->SetNeedsUpdateData(true);
}
