/*
 * Holds the orders in which the program's subsystems start, create the transport and stop, and
 * runs their steps accordingly. The tables name steps as text while the steps themselves sit in a
 * TSubsystemList, and findStep joins the two at the moment of use. CheckSubsystemTables compares
 * both sides without running a step. The list stored by SetProgramSubsystems lets the transport's
 * creation find its steps later.
 */
#include "app/App_Subsystems.h"

#include "foundation/ZEL_ServicesCatalog.h"

#include <QSet>

namespace {

const TSubsystemList* g_programSubsystems = nullptr;

// Builds the text the tables use: subsystem "audio" with step "system mixer" gives "audio: system
// mixer". The match is exact, so renaming either part means changing the tables too.
QString stepName(const TSubsystem& Subsystem, const TSubsystemStep& Step) {
    return QString::fromLatin1(Subsystem.Name) + QStringLiteral(": ") + QString::fromLatin1(Step.Name);
}

// Searches one side only, since a start and a stop step may share a name, as "web server: server"
// does. The first match wins, and the pointer refers into the caller's list.
const TSubsystemStep* findStep(const TSubsystemList& Subsystems, const QString& Name, bool Stop) {
    for (const TSubsystem& subsystem : Subsystems)
        for (const TSubsystemStep& step : Stop ? subsystem.Stop : subsystem.Start)
            if (stepName(subsystem, step) == Name) return &step;
    return nullptr;
}

// Adds a line for each name Table lists twice.
void checkTwice(const QStringList& Table, const char* TableName, QStringList& Lines) {
    // The first occurrence only enters the set and each later one adds a line: A, B, A, A gives
    // two lines.
    QSet<QString> seen;
    for (const QString& name : Table) {
        if (seen.contains(name)) Lines << QStringLiteral("%1 lists \"%2\" twice").arg(QLatin1String(TableName), name);
        seen.insert(name);
    }
}

}  // namespace

const QStringList& ProgramStartOrder() {
    static const QStringList order{
        QStringLiteral("start-up gate: unit start steps"),
        QStringLiteral("start-up gate: settings check"),
        QStringLiteral("project model: curve manager"),
        QStringLiteral("project model: project-file manager"),
        QStringLiteral("audio: system mixer"),
        QStringLiteral("audio: wave-file manager"),
        QStringLiteral("start-up gate: windows"),
        QStringLiteral("start-up gate: unit steps after the windows"),
        QStringLiteral("remote commands: manager"),
        QStringLiteral("network adapters: manager"),
        QStringLiteral("main window: log window switches"),
        QStringLiteral("instance-link client: client"),
        QStringLiteral("web server: server"),
        QStringLiteral("main window: show"),
        QStringLiteral("main window: close on termination signals"),
    };
    return order;
}

// Run by the start-up gate's CreateGlobalMediaManager step, not from the start table. The stop
// table takes the renderer, the media manager and the streaming-media manager down in the reverse
// of this order.
const QStringList& TransportCreationOrder() {
    static const QStringList order{
        QStringLiteral("media sources: streaming-media manager"),
        QStringLiteral("transport: media manager"),
        QStringLiteral("renderer: renderer"),
        QStringLiteral("visual output: renderer take-over"),
    };
    return order;
}

// Not a plain reversal of the start: the project-file manager starts before the windows and also
// stops before them, while the curve manager outlasts both. Some stops, such as the splash's, have
// no start step in either table.
const QStringList& ProgramStopOrder() {
    static const QStringList order{
        QStringLiteral("main window: closed flag"),
        QStringLiteral("transport: before shutdown"),
        QStringLiteral("command editors: editors"),
        QStringLiteral("main window: close"),
        QStringLiteral("web server: server"),
        QStringLiteral("instance-link client: client"),
        QStringLiteral("instance-link server: server"),
        QStringLiteral("PJLink client: client"),
        QStringLiteral("TCP/IP windows: windows"),
        QStringLiteral("network adapters: manager"),
        QStringLiteral("remote commands: manager"),
        QStringLiteral("project model: project-file manager"),
        QStringLiteral("renderer: renderer"),
        QStringLiteral("transport: media manager"),
        QStringLiteral("visual output: devices made ahead"),
        QStringLiteral("interactivity: interactivity"),
        QStringLiteral("media sources: streaming-media manager"),
        QStringLiteral("start-up gate: unit stop steps"),
        QStringLiteral("start-up gate: windows"),
        QStringLiteral("audio: wave-file manager"),
        QStringLiteral("audio: system mixer"),
        QStringLiteral("splash: splash"),
        QStringLiteral("project model: curve manager"),
        QStringLiteral("window layer: window services"),
    };
    return order;
}

QString CheckSubsystemTables(const TSubsystemList& Subsystems) {
    QStringList lines;
    checkTwice(ProgramStartOrder(), "the start table", lines);
    checkTwice(TransportCreationOrder(), "the transport-creation table", lines);
    checkTwice(ProgramStopOrder(), "the stop table", lines);
    // Two subsystems of one name could yield equal step names, and findStep would reach only the
    // first.
    QSet<QString> subsystemNames;
    for (const TSubsystem& subsystem : Subsystems) {
        const QString name = QString::fromLatin1(subsystem.Name);
        if (subsystemNames.contains(name)) lines << QStringLiteral("the subsystem \"%1\" is listed twice").arg(name);
        subsystemNames.insert(name);
    }
    const QStringList startTables = ProgramStartOrder() + TransportCreationOrder();
    for (const QString& name : startTables)
        if (!findStep(Subsystems, name, false)) lines << QStringLiteral("no start step \"%1\"").arg(name);
    for (const QString& name : ProgramStopOrder())
        if (!findStep(Subsystems, name, true)) lines << QStringLiteral("no stop step \"%1\"").arg(name);
    // Now the other direction: a step that the tables leave out would never be reached by running
    // them.
    for (const TSubsystem& subsystem : Subsystems) {
        for (const TSubsystemStep& step : subsystem.Start)
            if (startTables.count(stepName(subsystem, step)) != 1)
                lines << QStringLiteral("the start step \"%1\" is in no table").arg(stepName(subsystem, step));
        for (const TSubsystemStep& step : subsystem.Stop)
            if (!ProgramStopOrder().contains(stepName(subsystem, step)))
                lines << QStringLiteral("the stop step \"%1\" is in no table").arg(stepName(subsystem, step));
    }
    return lines.join(QLatin1Char('\n'));
}

// Keeps the pointer without copying, so the list must outlive its use through ProgramSubsystems.
// While it is null, callers get an empty list, and running an order over that does nothing.
void SetProgramSubsystems(const TSubsystemList* Subsystems) { g_programSubsystems = Subsystems; }

const TSubsystemList& ProgramSubsystems() {
    static const TSubsystemList none;
    return g_programSubsystems ? *g_programSubsystems : none;
}

void RegisterSubsystems(const TSubsystemList& Subsystems) {
    // The services catalogue records which registration fills each struct.
    for (const TSubsystem& subsystem : Subsystems) {
        if (!subsystem.Register) continue;
        ZelSetFillingSubsystem(QString::fromUtf8(subsystem.Name));
        subsystem.Register();
    }
    // Clears the name, so that a struct filled later is not credited to the last subsystem
    // registered.
    ZelSetFillingSubsystem(QString());
}

// Steps run one after another on the calling thread, in table order. A name without a step, or a
// step without a Run, is passed over silently; CheckSubsystemTables is what reports the missing
// name.
void RunSubsystemSteps(const TSubsystemList& Subsystems, const QStringList& Order, bool Stop) {
    for (const QString& name : Order)
        if (const TSubsystemStep* step = findStep(Subsystems, name, Stop); step && step->Run) step->Run();
}
