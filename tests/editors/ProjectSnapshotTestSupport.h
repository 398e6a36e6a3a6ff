#pragma once
// The whole project as the undo history stores it, for comparing a project
// before and after an edit.

#include "project/CommandList_Manager.h"
#include "project/Datei_Stream.h"
#include "project/MehrSpurProjekt.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace editorstest {

// Pending list updates and the project's length first, then the binary
// project written to File and read back.
inline QByteArray ProjectSnapshot(TMehrSpurProjekt* Project, const QString& File) {
    Project->CommandListManager()->UpdateLists(false, true);
    Project->CheckProjectLength(true);
    QFile::remove(File);
    {
        TQMXFileStream stream(File, fmCreate);
        Project->SaveProjectToBinaryFile(stream, false, 1, QString());
    }
    QFile read(File);
    EXPECT_TRUE(read.open(QIODevice::ReadOnly));
    return read.readAll();
}

}  // namespace editorstest
