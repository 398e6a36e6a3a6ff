// Damaged projects opened with nobody at the program: the question each one
// asks takes its default at once, says so in the log, and the project opens
// and plays when a start is handed over. A project an editor saved with a
// byte-order mark opens without a question.
#include "app/ProgramProcessFixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>

#include <csignal>

namespace {

using apptest::kProgramTimeoutMs;

class DamagedProjectProgram : public apptest::ProgramProcessTest {
protected:
    // A picture on an object track, then a second command the cut files lose.
    QByteArray SoundProjectBytes() {
        QStringList lines = ObjectTrackProjectHead(2);
        for (int k = 0; k < 2; ++k)
            lines << QStringLiteral("[Command_%1]").arg(k) << QStringLiteral("Type=13")
                  << QStringLiteral("CommandGUID=%1").arg(k + 1) << QStringLiteral("Address=1")
                  << QStringLiteral("StartTime=%1").arg(k * 100000000) << QStringLiteral("Duration=100000000")
                  << QStringLiteral("ImageFile=") + FHome.filePath(QStringLiteral("picture%1.png").arg(k));
        QFile file(WriteProjectLines(QStringLiteral("sound"), lines));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    QString Store(const QByteArray& Bytes) {
        const QString name = FHome.filePath(QStringLiteral("damaged.ZEL_Project_mirevo_zuzezuvo"));
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(Bytes);
        return name;
    }
};

TEST_F(DamagedProjectProgram, ASilentStartTakesTheQuestionsDefaultAtOnceAndPlays) {
    const QByteArray sound = SoundProjectBytes();
    const QString unattended = QStringLiteral(" -> Yes (unattended start: the default answer, at once)");
    const QString incomplete = QStringLiteral("Messagebox [Incomplete project file - ");
    const QString anyway = QStringLiteral("Messagebox [Confirm action - May be the selected file is not a ");
    struct Case {
        const char* what;
        QByteArray bytes;
        QString question;  // empty: opened without one
    };
    const Case cases[] = {
        {"cut within the second command", sound.left(sound.size() - 40), incomplete},
        {"an odd byte behind the commands", sound + QByteArray(1, 'x'), incomplete},
        {"an empty file", QByteArray(), anyway},
        {"a byte-order mark in front", QByteArray("\xFF\xFE") + sound, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString project = Store(c.bytes);
        auto program = Start({QStringLiteral(".SILENT_START"), project});
        QString log;
        ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + project))
            << log.right(4000).toStdString();
        if (c.question.isEmpty()) {
            EXPECT_FALSE(log.contains(QStringLiteral("Messagebox ["))) << log.right(4000).toStdString();
        } else {
            const qsizetype asked = log.indexOf(c.question);
            ASSERT_GE(asked, 0) << log.right(4000).toStdString();
            EXPECT_GT(log.indexOf(unattended, asked), asked) << log.mid(asked, 600).toStdString();
        }
        auto second = Start({QStringLiteral(".START_0")});
        ASSERT_TRUE(second->waitForFinished(kProgramTimeoutMs));
        ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Set playback status[Playing]")))
            << log.right(4000).toStdString();
        Terminate(*program);
    }
}

// A project opened from an incomplete file whose picture was found in
// another folder is modified, and saving it over the incomplete file is
// refused without the user's word: a termination signal still ends the
// program at once, the questions of its close taking their defaults and the
// file staying as it was.
TEST_F(DamagedProjectProgram, ASignalEndsAModifiedIncompleteProjectAtOnce) {
    QFile picture(FHome.filePath(QStringLiteral("moved.png")));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write(QByteArray("\x89PNG\r\n\x1a\n", 8));
    picture.close();
    QStringList lines = ObjectTrackProjectHead(2);
    lines << QStringLiteral("[Command_0]") << QStringLiteral("Type=13") << QStringLiteral("CommandGUID=1")
          << QStringLiteral("Address=1") << QStringLiteral("StartTime=0") << QStringLiteral("Duration=100000000")
          << QStringLiteral("ImageFile=/nowhere/moved.png");
    QFile file(WriteProjectLines(QStringLiteral("moved"), lines));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray cut = file.readAll();
    file.close();
    const QString project = Store(cut);
    auto program = Start({QStringLiteral(".SILENT_START"), project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + project))
        << log.right(4000).toStdString();
    ASSERT_TRUE(log.contains(QStringLiteral("Searching OK for [/nowhere/moved.png]"))) << log.right(4000).toStdString();
    auto second = Start({QStringLiteral(".START_0")});
    ASSERT_TRUE(second->waitForFinished(kProgramTimeoutMs));
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Set playback status[Playing]")))
        << log.right(4000).toStdString();
    QElapsedTimer ending;
    ending.start();
    ::kill(pid_t(program->processId()), SIGTERM);
    const bool ended = program->waitForFinished(2 * apptest::kProgramEndMs);
    log += QString::fromUtf8(program->readAllStandardError());
    EXPECT_TRUE(ended) << log.right(4000).toStdString();
    EXPECT_LT(ending.elapsed(), apptest::kProgramEndMs);
    if (!ended) {
        program->kill();
        program->waitForFinished(kProgramTimeoutMs);
    }
    EXPECT_EQ(program->exitCode(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("changes not saved; the program ends as it was told to")))
        << log.right(4000).toStdString();
    QFile stored(project);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), cut) << "the incomplete file stays as it was";
}

}  // namespace
