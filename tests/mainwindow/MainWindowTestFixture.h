#pragma once
// Shared set-up of the main-window tests: a transport with test engines,
// the project manager and the main window, and saved projects of test tracks.

#include "timeline/TransportTestDoubles.h"
#include "timeline_forms/TimelineFixture.h"

#include "mainwindow/Form_MehrspurEditor.h"
#include "project/Datei_SectionItem.h"
#include "project/OpenProjects.h"

#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

namespace mainwindowtest {

// Writes a saved project with Tracks test tracks to FileName; Extra items
// (section, item, value) follow. Returns FileName.
inline QString WriteTestProject(const QString& FileName, int Tracks = 1,
                                const std::vector<std::tuple<QString, QString, QString>>& Extra = {}) {
    TSectionItemDatei file;
    file.SetDateiName(FileName);
    EXPECT_TRUE(file.PrepareWriting());
    file.WriteString(QStringLiteral("ZEL Tarvix 2 Multitrack Project"), QStringLiteral("Version"),
                     QStringLiteral("6.00"));
    file.WriteString(QStringLiteral("Global_Settings"), QStringLiteral("TrackCount"), QString::number(Tracks));
    for (int i = 0; i < Tracks; ++i)
        file.WriteString(QStringLiteral("TrackInfos_%1").arg(i), QStringLiteral("Type"),
                         QStringLiteral("TTestSpurControl"));
    for (const auto& [section, item, value] : Extra) file.WriteString(section, item, value);
    EXPECT_TRUE(file.ResetMode());
    return FileName;
}

// The transport fixture with the project manager and a main window.
class MainWindowFixture : public transporttest::TransportFixture {
protected:
    void SetUp() override {
        TransportFixture::SetUp();
        tltest::SetUpTimelineEnvironment();
        CreateGlobalMehrspurProjektDateiManager();
        Window = std::make_unique<TFormMehrspurEditor>();
    }

    void TearDown() override {
        Window.reset();
        FreeGlobalMehrspurProjektDateiManager();
        TransportFixture::TearDown();
    }

    std::unique_ptr<TFormMehrspurEditor> Window;
};

}  // namespace mainwindowtest
