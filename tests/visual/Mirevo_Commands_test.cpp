/*
 * Checks the command classes as their class objects describe them: ids, track places, value names,
 * ranges and defaults, and how stored values change on loading. Class-level answers are read from
 * the static class objects, while fix-ups, loading and channel names need command instances built
 * on the fixture's list manager. Registration fills a registry shared beyond a single test, so it
 * is emptied after each one. The loading test passes through a real section file in a temporary
 * directory, and the volume test through a live wave mixer.
 */
#include "VisualTestSupport.h"

#include "audio/WaveMixer.h"
#include "project/CommandClassRegistry.h"
#include "project/Datei_SectionItem.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

using namespace visualtest;

namespace {

// Commands made in a test body take a pointer to this list manager. They are locals, so they are
// gone before TearDown runs and before the manager itself is destroyed with the fixture.
class VisualCommandsTest : public CommandModelTest {
protected:
    TTestCommandListmanager Commands;
    void TearDown() override {
        // Runs after tests that registered nothing as well, and before the base fixture is taken
        // down.
        FreeCommandClasses();
        CommandModelTest::TearDown();
    }
};

// The cast is to a reference, so a class without fade values throws std::bad_cast and fails the
// test instead of handing back a null pointer.
const TCustomSubTrackFadeValuesCommandClass& valuesOf(const TCustomCommandClass& C) {
    return dynamic_cast<const TCustomSubTrackFadeValuesCommandClass&>(C);
}

// The catalogue: 38 classes with distinct ids, all announced to the
// registry; the two classes outside it stay unknown.
TEST_F(VisualCommandsTest, CatalogueAndRegistry) {
    const auto& classes = MirevoCommandClasses();
    ASSERT_EQ(classes.size(), 38u);
    std::set<int> ids;
    for (const TCustomCommandClass* c : classes) {
        ids.insert(c->CommandClass_GUID());
        EXPECT_TRUE(c->InheritsFrom(TMirevoCustomFadeValuesCommand::Class())) << c->ClassName().toStdString();
        // The test owns what Create returns; each command is freed at the end of its pass, while
        // the list manager still lives.
        std::unique_ptr<TCustomCommand> made(c->Create(&Commands));
        ASSERT_TRUE(made) << c->ClassName().toStdString();
        // Compares addresses: a class is identified by its one class object, not by an equal name
        // or id.
        EXPECT_EQ(&made->ClassType(), c);
    }
    // The set drops duplicates, so two classes sharing an id would leave 37 here.
    EXPECT_EQ(ids.size(), 38u);
    EXPECT_EQ(RegisterMirevoCommandClasses(), 38);
    RegisterCommandClasses();
    EXPECT_EQ(CommandClassFromID(14, nullptr), &TMirevoObjectFadeColorRGBCommand::Class());
    EXPECT_EQ(CommandClassFromID(200, nullptr), &TMirevoObjectAudioVolumeCommand::Class());
    EXPECT_EQ(CommandClassFromID(85, nullptr), nullptr);
    EXPECT_EQ(CommandClassFromID(120, nullptr), nullptr);
    EXPECT_EQ(TMirevoCustomFadeValuesCommand::Class().CommandClass_GUID(), -1);
}

// Track lists, subtrack rows and per-class answers.
TEST_F(VisualCommandsTest, TrackListsAndValueContracts) {
    const auto& global = MirevoGlobalTrackCommandClasses();
    const auto& object = MirevoObjectTrackCommandClasses();
    // 4 + 34 gives the 38 classes of the catalogue.
    ASSERT_EQ(global.size(), 4u);
    ASSERT_EQ(object.size(), 34u);
    EXPECT_EQ(TMirevoGlobalFadeBackgroundColorCommand::Class().SubTrackNr(), 0);
    EXPECT_EQ(TMirevoGlobalSetCaptureCommandsCommand::Class().SubTrackNr(), 3);
    EXPECT_EQ(TMirevoObjectLoadObjectCommand::Class().SubTrackNr(), 1);
    // 34 in a list of 34 classes, whose last index is 33: a subtrack number must not be used as an
    // index into the list.
    EXPECT_EQ(TMirevoInteractivitySettingsCommand::Class().SubTrackNr(), 34);
    for (const TCustomCommandClass* c : global) EXPECT_EQ(&c->SpurControlClass(), &TMirevoGlobalSpurControl_ClassRef);
    EXPECT_EQ(&TMirevoLightFadeColorCommand::Class().DeviceControlClass(), &TMirevo_LightDevice_ClassRef);
    // The scene command answers the object device class here, not the scene device class.
    EXPECT_EQ(&TMirevoSceneFadeParametersCommand::Class().DeviceControlClass(), &TMirevo_ObjectDevice_ClassRef);

    const auto& modRot = valuesOf(TMirevoModifierFadeRotationCommand::Class());
    EXPECT_EQ(modRot.Num_Values(), 1);
    EXPECT_EQ(modRot.Value_Names(0), QStringLiteral("X"));
    EXPECT_EQ(modRot.Mul100Modulo(), 36000);
    const auto& volume = valuesOf(TMirevoObjectAudioVolumeCommand::Class());
    EXPECT_EQ(volume.Num_Values(), 20);
    EXPECT_EQ(volume.DefaultValue(19), 1.0f);
    EXPECT_EQ(volume.MaxValue(0), 100.0f);
    const auto& light = valuesOf(TMirevoLightFadeParametersCommand::Class());
    EXPECT_EQ(light.Num_Values(), 27);
    // The array names start at value 7, so fShaderlightVar[19] is value 7 + 19 = 26, the last of
    // 27.
    EXPECT_EQ(light.Value_Names(7), QStringLiteral("fShaderlightVar[0]"));
    EXPECT_EQ(light.Value_Names(26), QStringLiteral("fShaderlightVar[19]"));
    EXPECT_EQ(light.DefaultValue(0), 1000000.0f);
    EXPECT_EQ(light.AnfasserMode(), amNone);
    EXPECT_EQ(valuesOf(TMirevoObjectFadeParametersCommand::Class()).Value_Names(21),
              QStringLiteral("Autoscroller_Limit_Hi"));
    EXPECT_EQ(valuesOf(TMirevoSceneCameraFadePositionCommand::Class()).DefaultValue(2), MirevoDefaultCameraZ);
    EXPECT_EQ(valuesOf(TMirevoLightFadeColorCommand::Class()).MinValue(0), -100.0f);
    EXPECT_EQ(TMirevoObjectSetParametersCommand::Class().CompatibleParamsCommandClass(),
              &TMirevoCustomSetParametersCommand::Class());
    // The light command is compatible only with its own class, whereas the object command above
    // answers a shared base.
    EXPECT_EQ(TMirevoLightSetParametersCommand::Class().CompatibleParamsCommandClass(),
              &TMirevoLightSetParametersCommand::Class());
    EXPECT_EQ(TMirevoShaderFadeValueCommand::Class().CompatibleParamsCommandClass(),
              &TMirevoCustomShaderFadeValueCommand::Class());
    TMirevoObjectFadeColorACommand alpha(&Commands);
    EXPECT_TRUE(alpha.IsColorRGBa());
    EXPECT_TRUE(alpha.ClassType().InheritsFrom(TMirevoObjectFadeColorRGBCommand::Class()));
    TMirevoObjectSetParametersCommand setParameters(&Commands);
    setParameters.SetDauer(5 * Sec);
    // The five seconds are dropped: this command keeps a duration of 0.
    EXPECT_EQ(setParameters.Dauer(), 0);
}

// Version fix-ups of older projects.
TEST_F(VisualCommandsTest, VersionFixUps) {
    TMirevoModifierFadeScaleCommand modScale(&Commands);
    modScale.SetValue(0, 2.0f);
    modScale.SetValue(1, 0.0f);
    // The old scale is inverted: 2 becomes 1 / 2 = 0.5. Zero has no inverse and becomes 1000000
    // instead.
    modScale.ApplyVersionFixUps(3.9);
    EXPECT_FLOAT_EQ(modScale.GetValue(0), 0.5f);
    EXPECT_FLOAT_EQ(modScale.GetValue(1), 1000000.0f);

    TMirevoObjectFadeRotationCommand rotation(&Commands);
    // Stores 10, 20, 30; the fix-up flips the signs.
    for (int i = 0; i < 3; ++i) rotation.SetValue(i, 10.0f * float(i + 1));
    rotation.ApplyVersionFixUps(3.9);
    EXPECT_EQ(rotation.GetValue(0), -10.0f);
    EXPECT_EQ(rotation.GetValue(2), -30.0f);

    struct Case {
        double Version;
        float Z;
    };
    // The camera distance is still corrected at 4.5 and left alone at 5.0.
    for (const Case& c : {Case{3.9, -2.0053904f}, Case{4.5, -2.0053904f}, Case{5.0, -2.0f}}) {
        TMirevoSceneCameraFadePositionCommand camera(&Commands);
        camera.SetValue(2, -2.0f);
        camera.ApplyVersionFixUps(c.Version);
        EXPECT_NEAR(camera.GetValue(2), c.Z, 1e-6) << c.Version;
    }
    // Rotation has an earlier limit than the camera: 3.9 is fixed up, 4.5 no longer.
    TMirevoObjectFadeRotationCommand recent(&Commands);
    recent.SetValue(0, 10.0f);
    recent.ApplyVersionFixUps(4.5);
    EXPECT_EQ(recent.GetValue(0), 10.0f);
}

// A section read from a file whose version could not be read keeps its
// values as stored and says so.
TEST_F(VisualCommandsTest, UnreadableVersionGetsNoFixUp) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("cmd.ini"));
    {
        TMirevoObjectFadeRotationCommand stored(&Commands);
        stored.SetValue(0, 10.0f);
        TSectionItemDatei w;
        w.SetDateiName(file);
        ASSERT_TRUE(w.PrepareWriting());
        stored.WriteData(w, QStringLiteral("Command_1"));
        ASSERT_TRUE(w.ResetMode());
    }
    for (const double version : {0.0, 3.9}) {
        TSectionItemDatei r;
        r.SetDateiName(file);
        ASSERT_TRUE(r.PrepareReading());
        // Set after PrepareReading and before LoadData, so the load works with this version
        // whatever the file says.
        r.Version_Merker = version;
        TMirevoObjectFadeRotationCommand loaded(&Commands);
        // Without this, the message logged in the 0.0 pass would be counted again in the 3.9 pass.
        zeltest::LogCapture::Clear();
        loaded.LoadData(r, QStringLiteral("Command_1"));
        // 0.0 is also below 3.9, so a bare "older than" comparison would wrongly negate the value;
        // zero has to be treated as unknown.
        EXPECT_EQ(loaded.GetValue(0), version == 0.0 ? 10.0f : -10.0f) << version;
        EXPECT_EQ(CountLog("project version unreadable"), version == 0.0 ? 1 : 0) << version;
    }
}

// The audio-volume command offers one value per channel of the wave mixer,
// named as the mixer names them; its range is 0 to 100 with default 1.
TEST_F(VisualCommandsTest, AudioVolumeOffersTheMixersChannels) {
    const auto& cls = valuesOf(TMirevoObjectAudioVolumeCommand::Class());
    EXPECT_EQ(cls.Num_Values(), 20);
    EXPECT_EQ(cls.DefaultValue(7), 1.0f);
    EXPECT_EQ(cls.MinValue(0), 0.0f);
    EXPECT_EQ(cls.MaxValue(19), 100.0f);
    EXPECT_TRUE(cls.UseAnfasserPerValue());
    EXPECT_TRUE(cls.PaintsOnFullTrackHeight());
    EXPECT_EQ(cls.AnfasserMode(), amUpDown);
    TMirevoObjectAudioVolumeCommand command(&Commands);
    struct TCase {
        int Channels;
        int Used;
        std::vector<QString> Names;
    };
    // The class always offers 20 values, but the used count follows the mixer. An index past its
    // channels gets the plain name, as Value_2 does with two channels.
    for (const TCase& c : std::vector<TCase>{
             {2, 2, {QStringLiteral("[0] Left"), QStringLiteral("[1] Right"), QStringLiteral("Value_2")}},
             {6, 6, {QStringLiteral("[0] Left"), QStringLiteral("[4] Rear-Left"), QStringLiteral("[5] Rear-Right")}},
             {1, 1, {QStringLiteral("[0] Left"), QStringLiteral("Value_1")}}}) {
        TWaveMixer mixer(nullptr);
        // A new mixer makes itself the global one, which is how the command, built before it,
        // finds the channels.
        ASSERT_EQ(TWaveMixer::GlobalWaveMixer.load(), &mixer);
        TWaveMixerSettings settings = mixer.GetSettings();
        settings.Channels = c.Channels;
        mixer.SetSettings(settings);
        EXPECT_EQ(command.Used_Num_Values(), c.Used) << c.Channels;
        for (const QString& name : c.Names) {
            // The index is taken from the expected name: "[4] Rear-Left" gives 4 from between the
            // brackets, "Value_2" gives 2 from after the underscore.
            const int index = name.startsWith(u'[') ? name.mid(1, name.indexOf(u']') - 1).toInt()
                                                    : name.mid(name.indexOf(u'_') + 1).toInt();
            EXPECT_EQ(command.Used_Value_Names(index), name) << c.Channels;
        }
    }
}

}  // namespace
