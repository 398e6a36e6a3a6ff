// The command editors reach the main window through the extension registry:
// each subsystem's registration hands its editors under its own extension,
// every editor once, each name handed being one an editor was made for (a
// misspelt one would open the base editor).

#include "app/App_ControlTrackEditors.h"
#include "app/App_Editors.h"
#include "app/App_VisualTrackEditors.h"
#include "app/App_WaveTrackEditors.h"
#include "foundation/forms/MainWindow_Extensions.h"
#include "services/CommandEditorServices.h"

#include <QScopeGuard>
#include <QSet>

#include <gtest/gtest.h>

#include <map>

TEST(CommandEditorRegistration, EachSubsystemHandsItsEditorsToTheRegistry) {
    const std::map<QString, QSet<QString>> expected = {
        {QStringLiteral("Timeline command editors"),
         {QStringLiteral("CustomCommandEditor"), QStringLiteral("CustomSubTrackCommandEditor"),
          QStringLiteral("CustomSubtrackFadeValuesCommandEditor")}},
        {QStringLiteral("Control track command editors"),
         {QStringLiteral("ControlCommandEditor"), QStringLiteral("ControlStateCommandsCommandEditor")}},
        {QStringLiteral("Wave track command editors"), {QStringLiteral("WaveReferenceCommandEditor")}},
        {QStringLiteral("Visual track command editors"),
         {QStringLiteral("MirevoObjectLoadObjectCommandEditor"),
          QStringLiteral("MirevoModifierLoadObjectCommandEditor"), QStringLiteral("MirevoLightSetModeCommandEditor"),
          QStringLiteral("MirevoSceneFadeParametersCommandEditor"),
          QStringLiteral("MirevoObjectFadeMasksCommandEditor"),
          QStringLiteral("MirevoShaderFadeAllParametersCommandEditor"),
          QStringLiteral("MirevoShaderSetParametersCommandEditor"),
          QStringLiteral("MirevoObjectSetParametersCommandEditor"),
          QStringLiteral("MirevoObjectFadeParametersCommandEditor"), QStringLiteral("InteractivityLimitsCommandEditor"),
          QStringLiteral("MirevoSetCaptureCommandsCommandEditor")}},
    };
    const auto cleanup = qScopeGuard([&expected] {
        for (const auto& entry : expected) UnregisterMainWindowExtension(entry.first);
        InstallMainWindowExtensions();
        FreeCommandEditors();
        SetCommandEditorServices({});
    });
    // In main's order: the control track, the audio and the visual output
    // registrations hand theirs, the command editors' registration makes them.
    RegisterControlTrackCommandEditors();
    RegisterWaveTrackCommandEditors();
    RegisterVisualTrackCommandEditors();
    RegisterCommandEditors();
    std::map<QString, QSet<QString>> handed;
    for (const TMainWindowExtension& extension : InstallMainWindowExtensions())
        for (const TMainWindowExtensionCommandEditor& editor : extension.CommandEditors) {
            EXPECT_FALSE(handed[extension.Name].contains(editor.EditorName)) << editor.EditorName.toStdString();
            handed[extension.Name].insert(editor.EditorName);
            EXPECT_TRUE(editor.Execute) << editor.EditorName.toStdString();
        }
    EXPECT_EQ(handed, expected);

    TCustomCommandEditor* base = CommandEditorForName(QStringLiteral("CustomCommandEditor"));
    ASSERT_NE(base, nullptr);
    for (const auto& entry : handed)
        for (const QString& name : entry.second)
            if (name != QLatin1String("CustomCommandEditor"))
                EXPECT_NE(CommandEditorForName(name), base) << name.toStdString();
    // Names no subsystem hands still go to the base editor, through the
    // editor services.
    EXPECT_EQ(CommandEditorForName(QStringLiteral("NoSuchEditor")), base);
    EXPECT_TRUE(CommandEditorServices().ExecuteCommandEditor);
}
