// The program, started for real, leaves unset exactly the services entries
// that the ledger (docs/services-ledger.txt) lists as waiting for a subsystem.
#include "app/ProgramProcessFixture.h"
#include "support/TestSupport.h"

#include "support/SanitizerBuild.h"

#include <QFile>
#include <QMap>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>

namespace {

// The program, started until its start-up reports the unset entries, with
// Variable naming the file of a services report: its lines.
class ServicesLedgerTest : public apptest::ProgramProcessTest {
protected:
    ::testing::AssertionResult ProgramReport(const QString& Variable, QList<QByteArray>& Lines) {
        // The variable's name doubles as the file name, so reports asked for through different
        // variables land in different files.
        const QString report = FHome.filePath(Variable + QStringLiteral(".txt"));
        FEnvironment.insert(Variable, report);
        auto program = Start({});
        QString log;
        // This log line is the only sign waited for; the report is opened only after it has been
        // seen and the program has ended.
        const bool reported = WaitForLine(*program, log, QStringLiteral("entries are not connected"));
        // Ended whether or not the line came, so the failure return below leaves no program
        // running.
        Terminate(*program);
        if (!reported) return ::testing::AssertionFailure() << log.toStdString();
        QFile file(report);
        if (!file.open(QIODevice::ReadOnly))
            return ::testing::AssertionFailure() << "no report written: " << log.toStdString();
        // Text ending in a newline gives an empty last piece here. Callers have to drop it: the
        // ledger test skips empty lines, Rows goes by the field count.
        Lines = file.readAll().split('\n');
        return ::testing::AssertionSuccess();
    }
};

// The ledger's entries: "Struct.Entry<spaces>who fills it"; '#' starts a comment.
QSet<QString> ReadLedger(QString& Error) {
    QFile file(QDir::cleanPath(zeltest::testDataDir() + QStringLiteral("/../../docs/services-ledger.txt")));
    if (!file.open(QIODevice::ReadOnly)) {
        // Error is what tells an unreadable ledger from an empty one, as both return an empty set.
        // The caller has to look at it before using the entries.
        Error = QStringLiteral("cannot read ") + file.fileName();
        return {};
    }
    QSet<QString> entries;
    // The entry is captured only if blanks and some further text follow it: "TFooServices.Bar
    // audio" yields "TFooServices.Bar", while "TFooServices.Bar" alone does not match, because the
    // line has been trimmed and nothing is left for the second part.
    static const QRegularExpression line(QStringLiteral(R"(^(T\w+Services\.\w+)\s+\S)"));
    int number = 0;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        // Counted before blank and comment lines are skipped, so that the number in a message is
        // the line's place in the file.
        ++number;
        const QString text = QString::fromUtf8(raw).trimmed();
        if (text.isEmpty() || text.startsWith(u'#')) continue;
        const QRegularExpressionMatch m = line.match(text);
        // Bad lines are collected instead of ending the read, so one run names them all.
        if (!m.hasMatch()) {
            Error += QStringLiteral("line %1 names no entry and who fills it: %2\n").arg(number).arg(text);
            continue;
        }
        // Checked before the insert, since the set would swallow a repeated entry without a trace.
        if (entries.contains(m.captured(1))) Error += QStringLiteral("listed twice: ") + m.captured(1) + u'\n';
        entries.insert(m.captured(1));
    }
    return entries;
}

// The lines the catalogue script prints with Option, or a failure.
::testing::AssertionResult RunCatalogue(const QString& Option, QList<QByteArray>& Lines) {
    zeltest::SpawnedProcess catalogue;
    catalogue.start(
        QStringLiteral("python3"),
        {QDir::cleanPath(zeltest::testDataDir() + QStringLiteral("/../../scripts/services_catalog.py")), Option});
    if (!catalogue.waitForFinished(zeltest::SlowWorkMs(30000)))
        return ::testing::AssertionFailure() << "the catalogue script did not finish";
    // On failure the script's own error output becomes the message, and Lines stays as the caller
    // passed it.
    if (catalogue.exitCode() != 0)
        return ::testing::AssertionFailure() << catalogue.readAllStandardError().toStdString();
    Lines = catalogue.readAllStandardOutput().split('\n');
    return ::testing::AssertionSuccess();
}

// The lines of Lines that have Fields tab-separated fields, split.
QList<QStringList> Rows(const QList<QByteArray>& Lines, qsizetype Fields) {
    // Empty fields are kept by the split: "TFooServices" plus a tab counts as two fields, the
    // second empty, which is how a struct without an owner stays visible. Lines with another field
    // count are dropped silently, so callers check that enough rows remained.
    QList<QStringList> rows;
    for (const QByteArray& line : Lines)
        if (QStringList fields = QString::fromUtf8(line).split(u'\t'); fields.size() == Fields) rows << fields;
    return rows;
}

TEST_F(ServicesLedgerTest, EveryEntryLeftUnsetIsInTheLedgerAndNoListedEntryIsSet) {
    QString ledgerError;
    const QSet<QString> ledger = ReadLedger(ledgerError);
    ASSERT_TRUE(ledgerError.isEmpty()) << ledgerError.toStdString();

    QList<QByteArray> report;
    ASSERT_TRUE(ProgramReport(QStringLiteral("MIREVO_UNSET_SERVICES_FILE"), report));
    QSet<QString> unset;
    for (const QByteArray& line : report)
        if (!line.isEmpty()) unset.insert(QString::fromLatin1(line));
    ASSERT_FALSE(unset.isEmpty()) << "the catalogue lists nothing unset, so it is most likely empty";

    // The difference is taken both ways: with A and B unset and B and C in the ledger, A is
    // missing and C is now set.
    QStringList missing = (unset - ledger).values();
    QStringList nowSet = (ledger - unset).values();
    // A QSet has no defined order; sorting keeps the messages the same from run to run.
    missing.sort();
    nowSet.sort();
    EXPECT_TRUE(missing.isEmpty()) << "unset after start-up but not in the ledger (connect them, or list them with "
                                      "the subsystem that will fill them):\n"
                                   << missing.join(u'\n').toStdString();
    EXPECT_TRUE(nowSet.isEmpty()) << "in the ledger but set, renamed or removed (take them out of the ledger):\n"
                                  << nowSet.join(u'\n').toStdString();
}

// Each provider struct is filled by its own subsystem's registration: the
// program records which registration set each struct, and the header names
// the subsystem that answers it ("// Filled by: <subsystem>").
TEST_F(ServicesLedgerTest, EachProviderStructIsFilledByItsOwnSubsystemOnly) {
    QList<QByteArray> lines;
    ASSERT_TRUE(RunCatalogue(QStringLiteral("--owners"), lines));
    QMap<QString, QString> owners;
    QStringList noOwner;
    for (const QStringList& fields : Rows(lines, 2)) {
        owners.insert(fields[0], fields[1]);
        if (fields[1].isEmpty()) noOwner << fields[0];
    }
    // Fatal, because with no owners known the loop over the report would pass over every row.
    ASSERT_GT(owners.size(), 15) << "the script found hardly any provider struct";
    EXPECT_TRUE(noOwner.isEmpty()) << "provider structs without a \"// Filled by:\" line:\n"
                                   << noOwner.join(u'\n').toStdString();

    QList<QByteArray> report;
    ASSERT_TRUE(ProgramReport(QStringLiteral("MIREVO_SERVICES_FILLS_FILE"), report));
    // Each row adds to the list, repeats included, so a struct recorded twice has two fillers even
    // if both are the same registration.
    QMap<QString, QStringList> fillers;
    for (const QStringList& fields : Rows(report, 2))
        if (owners.contains(fields[0])) fillers[fields[0]] << fields[1];
    ASSERT_GT(fillers.size(), 15) << "the program recorded hardly any provider struct being filled";
    QStringList wrong;
    for (auto it = fillers.cbegin(); it != fillers.cend(); ++it) {
        QStringList by = it.value();
        for (QString& name : by)
            if (name.isEmpty()) name = QStringLiteral("(outside every registration)");
        // Equal only if there is exactly one filler and it is the owner.
        if (it.value() != QStringList{owners.value(it.key())})
            wrong << it.key() + QStringLiteral(" (owner \"") + owners.value(it.key()) +
                         QStringLiteral("\") filled by: ") + by.join(QStringLiteral(", "));
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(u'\n').toStdString();
}

// Every entry has one owner: no entry name is declared in two services
// structs (the catalogue lists each as Struct.Entry).
TEST(ServicesCatalogue, NoEntryNameIsDeclaredInTwoStructs) {
    QList<QByteArray> lines;
    ASSERT_TRUE(RunCatalogue(QStringLiteral("--list"), lines));
    QMap<QString, QStringList> structsOfEntry;
    for (const QByteArray& line : lines) {
        const QString name = QString::fromUtf8(line.left(line.indexOf('\t')));
        const qsizetype dot = name.indexOf(u'.');
        // "TFooServices.Play" is filed as "Play" with "TFooServices" in its list. Text without a
        // dot, such as the empty piece after the last newline, is skipped.
        if (dot > 0) structsOfEntry[name.mid(dot + 1)] << name.left(dot);
    }
    ASSERT_GT(structsOfEntry.size(), 100) << "the catalogue lists hardly any entry";
    QStringList twice;
    for (auto it = structsOfEntry.cbegin(); it != structsOfEntry.cend(); ++it)
        if (it.value().size() > 1) twice << it.key() + QStringLiteral(": ") + it.value().join(QStringLiteral(", "));
    EXPECT_TRUE(twice.isEmpty()) << twice.join(u'\n').toStdString();
}

// Every provider struct is filled in one place, its subsystem's
// Install<Provider>Services(): other units hand their entries to it.
TEST(ServicesCatalogue, EachProviderStructIsFilledByItsOneInstall) {
    QList<QByteArray> lines;
    ASSERT_TRUE(RunCatalogue(QStringLiteral("--fill-sites"), lines));
    QMap<QString, QStringList> sitesOfStruct;
    QStringList strayed;
    for (const QStringList& fields : Rows(lines, 3)) {
        const QString& structName = fields[0];
        sitesOfStruct[structName] << fields[1] + u' ' + fields[2];
        // Cuts the leading "T" and the eight letters of "Services", then builds the expected
        // function name: "TAudioServices" has 14 characters, 14 - 1 - 8 leaves 5, "Audio", hence
        // "InstallAudioServices".
        const QString install =
            QStringLiteral("Install") + structName.mid(1, structName.size() - 1 - 8) + QStringLiteral("Services");
        if (fields[2] != install)
            strayed << structName + QStringLiteral(" filled outside ") + install + u':' + u' ' + fields[1];
    }
    ASSERT_GT(sitesOfStruct.size(), 15) << "the script found hardly any provider struct being filled";
    QStringList many;
    // This catches what the name check lets through: two sites inside the right function. A single
    // site in the wrong function is caught by the name check alone.
    for (auto it = sitesOfStruct.cbegin(); it != sitesOfStruct.cend(); ++it)
        if (it.value().size() > 1) many << it.key() + QStringLiteral(":\n  ") + it.value().join(QStringLiteral("\n  "));
    EXPECT_TRUE(many.isEmpty()) << "filled in more than one place:\n" << many.join(u'\n').toStdString();
    EXPECT_TRUE(strayed.isEmpty()) << strayed.join(u'\n').toStdString();
}

}  // namespace
