// The global device's settings object: copying and comparing, and its
// project keys (old projects' aspect ratios, 32-bit multibuffer lengths,
// the texture field size that is never read back, a broken rectangle).

#include "timeline/Mirevo_GlobalDeviceSettings.h"

#include "project/Datei_SectionItem.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Save and Load share one path in a temporary directory, so a test can save repeatedly and each
// Load sees the values of the last Save.
class GlobalDeviceSettingsFile : public ::testing::Test {
protected:
    // ASSERT_TRUE needs a void function and leaves only this helper when it fails; the calling
    // test goes on.
    void Save(const TMirevo_GlobalDeviceSettings& Settings, const QString& Extra = QString()) {
        TSectionItemDatei file;
        file.SetDateiName(Path);
        ASSERT_TRUE(file.SetMode(pdmWriting));
        Settings.SaveValues(file);
        // Extra goes in after SaveValues, so it is the last text written under the rectangle's
        // key.
        if (!Extra.isEmpty())
            file.WriteString(TMirevo_GlobalDeviceSettings::ProjectSection, QStringLiteral("ScreenRect"), Extra);
        ASSERT_TRUE(file.ResetMode());
    }
    TMirevo_GlobalDeviceSettings Load(double Version = 6.00) {
        TMirevo_GlobalDeviceSettings loaded;
        TSectionItemDatei file;
        file.SetDateiName(Path);
        EXPECT_TRUE(file.SetMode(pdmReading));
        // The version is set between opening the file and LoadValues, which picks its rules by it;
        // the same file can thus be read as an older one.
        file.Version_Merker = Version;
        loaded.LoadValues(file);
        file.ResetMode();
        return loaded;
    }

    // Dir must stay declared above Path: members are initialised in this order, and Path's
    // initialiser calls Dir.
    QTemporaryDir Dir;
    QString Path = Dir.filePath(QStringLiteral("show.ZEL_Project_mirevo_zuzezuvo"));
};

TEST(GlobalDeviceSettings, CopyAndCompare) {
    TMirevo_GlobalDeviceSettings a, b;
    EXPECT_TRUE(a.SameDataAs(b));
    b.FScreenRect = QRect(0, 0, 800, 600);  // not compared
    EXPECT_TRUE(a.SameDataAs(b));
    b.FAspectRatio_Project = 2.0f;
    b.FVideo_FPSLimiter_FPS = 12;
    b.FUseShaders = true;  // compared, never copied
    EXPECT_FALSE(a.SameDataAs(b));
    a.CopyDataFrom(b);
    EXPECT_EQ(a.FScreenRect, b.FScreenRect);
    EXPECT_FLOAT_EQ(a.FAspectRatio_Project, 2.0f);
    EXPECT_FALSE(a.FUseShaders);
    EXPECT_FALSE(a.SameDataAs(b));
    // Setting the one flag that CopyDataFrom left out makes the objects equal, which shows that
    // nothing else was missed.
    a.FUseShaders = true;
    EXPECT_TRUE(a.SameDataAs(b));
    // a NaN is never equal, not even to itself
    a.FAspectRatio_Screen = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(a.SameDataAs(a));
}

TEST_F(GlobalDeviceSettingsFile, ValuesRoundTripThroughTheProjectKeys) {
    TMirevo_GlobalDeviceSettings saved;
    saved.FExpandView = false;
    saved.FAspectRatio_Screen = 16.0f / 9.0f;
    saved.FAspectRatio_Project = 2.35f;
    saved.FScreenRect = QRect(10, 20, 640, 480);
    saved.FDEF_ImageTextureSize_Index = 7;
    saved.FDownloadOnlyFilesUsedInLocalHeads = true;
    saved.FVideo_Multibuffer_TotalLength = 25000000;
    Save(saved);
    TMirevo_GlobalDeviceSettings loaded = Load();
    EXPECT_EQ(loaded.FDEF_ImageTextureSize_Index, 7);
    EXPECT_TRUE(loaded.SameDataAs(saved));
    // SameDataAs ignores the rectangle, so it needs its own check.
    EXPECT_EQ(loaded.FScreenRect, saved.FScreenRect);

    // projects before 4.4 get 4:3 whatever they hold
    loaded = Load(4.3);
    // The file still holds 16:9 and 2.35 from the Save above; the version alone brings 4:3.
    EXPECT_FLOAT_EQ(loaded.FAspectRatio_Screen, 4.0f / 3.0f);
    EXPECT_FLOAT_EQ(loaded.FAspectRatio_Project, 4.0f / 3.0f);

    // the multibuffer length and offset keep their 64 bits
    saved.FVideo_Multibuffer_TotalLength = (int64_t(1) << 32) + 5;
    saved.FVideo_Multibuffer_PositionOffset = (int64_t(3) << 33) + 7;
    Save(saved);
    loaded = Load();
    // Cut to 32 bits this would be 5, and the offset below 7, so a lost upper half can't go
    // unnoticed.
    EXPECT_EQ(loaded.FVideo_Multibuffer_TotalLength, (int64_t(1) << 32) + 5);
    EXPECT_EQ(loaded.FVideo_Multibuffer_PositionOffset, (int64_t(3) << 33) + 7);

    // an index outside 0..14 comes back clamped
    saved.FDEF_ImageTextureSize_Index = 99;
    Save(saved);
    EXPECT_EQ(Load().FDEF_ImageTextureSize_Index, 14);
}

TEST_F(GlobalDeviceSettingsFile, ABrokenScreenRectangleKeepsTheCurrentOne) {
    TMirevo_GlobalDeviceSettings saved;
    saved.FAspectRatio_Project = 3.0f;
    Save(saved, QStringLiteral("1;x;3;4;"));
    const TMirevo_GlobalDeviceSettings loaded = Load();
    // One field that is no number rejects the whole rectangle, not just that field; the fresh
    // object keeps its null one.
    EXPECT_EQ(loaded.FScreenRect, QRect());
    EXPECT_FLOAT_EQ(loaded.FAspectRatio_Project, 3.0f);
    EXPECT_EQ(loaded.FNewImageMAX_Width, 8160);  // the rest is read
}

}  // namespace
