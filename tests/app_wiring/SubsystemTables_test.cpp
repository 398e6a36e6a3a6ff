// The program's start, transport-creation and stop tables: what
// docs/architecture.md shows is what runs, the steps run in the tables'
// order whatever the order of the subsystems' list, and a list that does
// not match the tables is reported.
#include "app/App_Subsystems.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The first column of the table between <!-- Marker --> and <!-- /Marker -->.
QStringList documentedTable(const QString& Marker) {
    QFile doc(zeltest::testDataDir() + QStringLiteral("/../../docs/architecture.md"));
    if (!doc.open(QIODevice::ReadOnly | QIODevice::Text)) return {QStringLiteral("cannot read the page")};
    const QString text = QString::fromUtf8(doc.readAll());
    const qsizetype begin = text.indexOf(QStringLiteral("<!-- %1 -->").arg(Marker));
    const qsizetype end = text.indexOf(QStringLiteral("<!-- /%1 -->").arg(Marker));
    if (begin < 0 || end < begin) return {QStringLiteral("no table marked ") + Marker};
    static const QRegularExpression row(QStringLiteral("^\\| ([^|]+?) \\|"), QRegularExpression::MultilineOption);
    QStringList rows;
    for (auto it = row.globalMatch(text.mid(begin, end - begin)); it.hasNext();) {
        const QString first = it.next().captured(1);
        if (first != QStringLiteral("step") && !first.startsWith(QLatin1Char('-'))) rows << first;
    }
    return rows;
}

TEST(SubsystemTables, ThePageShowsTheTablesThatRun) {
    EXPECT_EQ(documentedTable(QStringLiteral("start-order")), ProgramStartOrder());
    EXPECT_EQ(documentedTable(QStringLiteral("transport-creation-order")), TransportCreationOrder());
    EXPECT_EQ(documentedTable(QStringLiteral("stop-order")), ProgramStopOrder());
}

// A list with one descriptor per subsystem the tables name, its steps
// recording their names into Ran; the subsystems in reverse order of their
// first step, so that the descriptors' order is not the tables'.
TSubsystemList listOfTheTables(QStringList& Ran) {
    struct TNames {
        QString Subsystem;
        QStringList Start, Stop;
    };
    QList<TNames> names;
    const auto add = [&](const QString& Full, bool Stop) {
        const qsizetype colon = Full.indexOf(QStringLiteral(": "));
        const QString subsystem = Full.left(colon);
        auto it = std::find_if(names.begin(), names.end(), [&](const TNames& N) { return N.Subsystem == subsystem; });
        if (it == names.end()) it = names.insert(names.begin(), TNames{subsystem, {}, {}});
        (Stop ? it->Stop : it->Start) << Full.mid(colon + 2);
    };
    for (const QString& name : ProgramStartOrder() + TransportCreationOrder()) add(name, false);
    for (const QString& name : ProgramStopOrder()) add(name, true);
    // The names live as long as the list: the descriptors keep char pointers.
    static std::vector<QByteArray> storage;
    storage.clear();
    storage.reserve(1000);
    const auto keep = [](const QString& Text) { return storage.emplace_back(Text.toUtf8()).constData(); };
    TSubsystemList list;
    for (const TNames& n : names) {
        TSubsystem subsystem;
        subsystem.Name = keep(n.Subsystem);
        for (const QString& step : n.Start)
            subsystem.Start.push_back({keep(step), [&Ran, full = n.Subsystem + QStringLiteral(": ") + step] {
                                           Ran << QStringLiteral("start ") + full;
                                       }});
        for (const QString& step : n.Stop)
            subsystem.Stop.push_back({keep(step), [&Ran, full = n.Subsystem + QStringLiteral(": ") + step] {
                                          Ran << QStringLiteral("stop ") + full;
                                      }});
        list.push_back(std::move(subsystem));
    }
    return list;
}

QStringList prefixed(const QString& Prefix, const QStringList& Names) {
    QStringList out;
    for (const QString& name : Names) out << Prefix + name;
    return out;
}

TEST(SubsystemTables, StepsRunInTheTablesOrderNotTheListsOrder) {
    QStringList ran;
    const TSubsystemList list = listOfTheTables(ran);
    EXPECT_TRUE(CheckSubsystemTables(list).isEmpty()) << CheckSubsystemTables(list).toStdString();
    // The transport's creation runs from within the gate's unit start steps
    // in the program; here each table runs on its own.
    RunSubsystemSteps(list, ProgramStartOrder());
    RunSubsystemSteps(list, TransportCreationOrder());
    RunSubsystemSteps(list, ProgramStopOrder(), true);
    EXPECT_EQ(ran, prefixed(QStringLiteral("start "), ProgramStartOrder() + TransportCreationOrder()) +
                       prefixed(QStringLiteral("stop "), ProgramStopOrder()));
}

TSubsystem& transport(TSubsystemList& List) {
    return *std::find_if(List.begin(), List.end(),
                         [](const TSubsystem& S) { return QLatin1String(S.Name) == "transport"; });
}

TEST(SubsystemTables, AListThatDoesNotMatchTheTablesIsReported) {
    struct TCase {
        const char* What;
        std::function<void(TSubsystemList&)> Change;
        const char* Reported;
    };
    const TCase cases[] = {
        {"a table's step missing", [](TSubsystemList& L) { transport(L).Start.clear(); }, "no start step"},
        {"a stop step missing", [](TSubsystemList& L) { transport(L).Stop.clear(); }, "no stop step"},
        {"a step in no table",
         [](TSubsystemList& L) {
             transport(L).Stop.push_back({"unlisted", [] {}});
         },
         "the stop step \""},
        {"a start step in no table",
         [](TSubsystemList& L) {
             transport(L).Start.push_back({"unlisted", [] {}});
         },
         "the start step \""},
        {"a subsystem twice", [](TSubsystemList& L) { L.push_back(L.front()); }, "is listed twice"},
    };
    for (const TCase& c : cases) {
        QStringList ran;
        TSubsystemList list = listOfTheTables(ran);
        c.Change(list);
        EXPECT_TRUE(CheckSubsystemTables(list).contains(QLatin1String(c.Reported)))
            << c.What << ": " << CheckSubsystemTables(list).toStdString();
    }
}

TEST(SubsystemTables, RegistrationsRunInTheListsOrder) {
    static QStringList registered;
    registered.clear();
    const TSubsystemList list{{"b", [] { registered << QStringLiteral("b"); }, {}, {}},
                              {"none", nullptr, {}, {}},
                              {"a", [] { registered << QStringLiteral("a"); }, {}, {}}};
    RegisterSubsystems(list);
    EXPECT_EQ(registered, (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
}

}  // namespace
