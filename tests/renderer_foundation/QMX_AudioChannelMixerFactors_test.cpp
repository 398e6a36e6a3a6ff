// Text form of the channel mixing matrix.
#include "renderer_foundation/QMX_AudioChannelMixerFactors.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Covers the text form of an 11 by 11 float matrix: writing it, reading it back bit for bit, and
// reading bad or partial texts. The text starts with the last row and column index, then lists the
// values row by row, with ";" as the separator. Filled gives a matrix of one known value, so cells
// the reader did not touch can be told from those it wrote.
TQMX_AudioChannelMixerFactors Filled(float Value) {
    TQMX_AudioChannelMixerFactors m;
    for (auto& row : m.Factor)
        for (float& f : row) f = Value;
    return m;
}

}  // namespace

TEST(AudioChannelMixerFactors, TextForm) {
    const TQMX_AudioChannelMixerFactors zero = Filled(0);
    EXPECT_EQ(zero.AsString(), "10;10;" + QString("0;").repeated(121));
    // Two index fields "10;" take 6 characters and 121 fields "0;" take 242.
    EXPECT_EQ(zero.AsString().size(), 248);

    TQMX_AudioChannelMixerFactors id = Filled(0);
    for (int i = 0; i < 11; ++i) id.Factor[i][i] = 1;
    const QStringList fields = id.AsString().split(';');
    ASSERT_EQ(fields.size(), 124);  // 123 fields and the empty rest after the last ";"
    // Field k is row * 11 + column, so the diagonal falls on multiples of 12.
    for (int k = 0; k < 121; ++k) EXPECT_EQ(fields[k + 2], k % 12 == 0 ? "1" : "0") << k;

    struct Case {
        float Value;
        const char* Text;
    };
    // The float prints with up to 15 significant digits of its exact value, hence the tail on
    // 0.1f. Small values switch to an exponent without padding zeros.
    for (const Case& c : {Case{0.5f, "0.5"}, Case{-0.25f, "-0.25"}, Case{0.1f, "0.100000001490116"},
                          Case{0.7071068f, "0.707106828689575"}, Case{std::ldexp(1.0f, -17), "7.62939453125E-6"},
                          Case{0.0001f, "9.99999974737875E-5"}}) {
        TQMX_AudioChannelMixerFactors m = Filled(0);
        m.Factor[0][0] = c.Value;
        EXPECT_EQ(m.AsString().split(';')[2], c.Text);
    }
}

TEST(AudioChannelMixerFactors, ReadsBackExactly) {
    TQMX_AudioChannelMixerFactors m;
    for (int r = 0; r < 11; ++r)
        for (int c = 0; c < 11; ++c) m.Factor[r][c] = std::ldexp(float(r * 11 + c) / 7.0f - 3.1f, c - 9);
    TQMX_AudioChannelMixerFactors back = Filled(42);
    ASSERT_TRUE(back.FromString(m.AsString()));
    // Comparing the bytes catches even a last bit lost in the text.
    EXPECT_EQ(std::memcmp(&back, &m, sizeof m), 0);
}

TEST(AudioChannelMixerFactors, BadAndPartialTexts) {
    // Each text is refused before a cell is written, so the 3 stays.
    for (const char* bad : {"", "0;0;1;", "10;x;", "1;1;", "-1;5;1;"}) {
        TQMX_AudioChannelMixerFactors m = Filled(3);
        EXPECT_FALSE(m.FromString(bad)) << bad;
        EXPECT_EQ(m.Factor[0][0], 3) << bad;
        EXPECT_EQ(m.Factor[10][10], 3) << bad;
    }

    TQMX_AudioChannelMixerFactors m = Filled(3);
    ASSERT_TRUE(m.FromString("1;1;0.5"));  // no ";" after the last value: it repeats
    EXPECT_EQ(m.Factor[0][0], 0.5f);
    EXPECT_EQ(m.Factor[0][1], 0.5f);
    EXPECT_EQ(m.Factor[1][0], 0.5f);
    EXPECT_EQ(m.Factor[1][1], 0.5f);
    EXPECT_EQ(m.Factor[0][2], 3);
    EXPECT_EQ(m.Factor[2][0], 3);

    m = Filled(3);
    // "0,5" still uses up one field, so the values after it keep their places.
    ASSERT_TRUE(m.FromString("1;1;0,5;1;1;1;"));
    EXPECT_EQ(m.Factor[0][0], 0);  // the comma is no decimal separator
    EXPECT_EQ(m.Factor[0][1], 1);
    EXPECT_EQ(m.Factor[1][1], 1);

    m = Filled(3);
    // Index 12 is cut to 10, so cell [10][10] takes value 120 of the 130. Rows of 13 would look
    // for value 140, which is missing and would give 0.
    ASSERT_TRUE(m.FromString("12;12;" + QString("2;").repeated(130)));
    EXPECT_EQ(m.Factor[10][10], 2);

    m = Filled(3);
    ASSERT_TRUE(m.FromString("10;10;1;2;"));  // missing values read as 0
    EXPECT_EQ(m.Factor[0][0], 1);
    EXPECT_EQ(m.Factor[0][1], 2);
    EXPECT_EQ(m.Factor[0][2], 0);
    EXPECT_EQ(m.Factor[10][10], 0);
}
