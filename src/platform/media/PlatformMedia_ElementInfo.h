#pragma once
// What the media library tells about its element factories beyond the
// filter enumerator: the class text ("Codec/Encoder/Video", "Muxer",
// "Sink/File"), the caps of the pad templates and the properties an element
// has, with their defaults. The legacy export sorts its encoder, muxer and
// file-sink lists by them.

#include <QString>
#include <QStringList>

#include <vector>

namespace DShow {

struct TDSElementFactoryInfo {
    QString Factory;
    QString LongName;
    QString Klass;
    // One caps structure per entry, of the always or sometimes pads.
    QStringList SourceCaps;
    QStringList SinkCaps;
    // Pads every element has (request pads are made when asked for).
    int SourcePads = 0;
    int SinkPads = 0;
};

// Every element factory of the machine, sorted by factory name.
std::vector<TDSElementFactoryInfo> EnumerateElementFactories();
// One factory (Factory empty when the machine has none of that name).
TDSElementFactoryInfo ElementFactoryInfo(const QString& Factory);
// The default of a numeric property of a factory's elements; false when it
// has no such property.
bool ElementPropertyDefault(const QString& Factory, const QString& Property, double& Default);
// Whether a caps text (a format an encoder can give) holds Channels and
// Rate where it names them (an audio format without those fields takes any).
bool CapsTakeAudio(const QString& CapsText, int Channels, int Rate);
// The caps text's first structure with channels and rate set to the values
// ("" when the text is no caps).
QString CapsWithAudioFormat(const QString& CapsText, int Channels, int Rate);
// The media type name of a caps text ("audio/mpeg").
QString CapsMediaTypeName(const QString& CapsText);
// The range of a numeric property; false when it has none.
bool ElementPropertyRange(const QString& Factory, const QString& Property, double& Minimum, double& Maximum);

}  // namespace DShow
