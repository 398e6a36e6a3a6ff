#pragma once
// The 11 x 11 channel mixing matrix of an audio stream and its stored text
// form ("10;10;" then the 121 factors row by row, each followed by ";").

#include <QString>

struct TQMX_AudioChannelMixerFactors {
    // Factor[In][Out]: how much of input channel In goes to output channel Out.
    float Factor[11][11];

    QString AsString() const;
    // False (record unchanged) when the text has no usable header; missing or
    // unreadable factors read as 0; factors outside the header's block stay.
    bool FromString(const QString& aString);
};
static_assert(sizeof(TQMX_AudioChannelMixerFactors) == 484);
