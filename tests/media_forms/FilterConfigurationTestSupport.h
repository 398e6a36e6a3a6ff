#pragma once
// A filter configuration through a project file and back, and a test that
// records the message boxes shown.

#include "media/QMX_StreamingMEDIA_BaseClasses.h"
#include "project/Datei_SectionItem.h"
#include "services/WindowLayerServices.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace mediaformstest {

// Writes Config under Section (item "0") into a project file and loads it
// into Back; a failure to open the file is a test failure.
inline void RoundTripFilterConfiguration(const TQMX_DShowFilterConfiguration& Config, const QString& Section,
                                         TQMX_DShowFilterConfiguration& Back) {
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(Section.toLower() + QStringLiteral(".prj"));
    {
        TSectionItemDatei W;
        W.SetDateiName(Path);
        ASSERT_TRUE(W.PrepareWriting());
        Config.WriteData(W, Section, QStringLiteral("0"));
    }
    TSectionItemDatei R;
    R.SetDateiName(Path);
    ASSERT_TRUE(R.PrepareReading());
    Back.LoadData(R, Section, QStringLiteral("0"));
}

// Keeps the text of every message box in Messages and answers OK.
class MessageRecordingTest : public ::testing::Test {
protected:
    void SetUp() override {
        TWindowLayerServices S;
        S.MessageBox = [this](const QString& Text, const QString&, int, int) {
            Messages << Text;
            return int(mrOk);
        };
        SetWindowLayerServices(S);
    }
    void TearDown() override { SetWindowLayerServices({}); }

    QStringList Messages;
};

}  // namespace mediaformstest
