// Timeline view benchmark: a project of 200 tracks and 50,000 commands
// opened into a multitrack control at 1920x1080 (offscreen), timing one full
// repaint of the visible timeline, one scroll step and one zoom step.
//
// The baseline is a project of 20 tracks and 1,000 commands laid out so that
// the same tracks and commands are visible; painting that stays proportional
// to what is visible gives ratios near 1.00. The last lines print the ratios:
//   "ratio <step> big/small = <r>".
//
// The same for visual tracks: 100 object tracks with 5,000 load-object
// commands showing one image (its thumbnail cached after the first paint),
// one full repaint next to a baseline of 10 object tracks with 100 commands.

#include "../tests/timeline_forms/TimelineFixture.h"

#include "foundation/Global_FileTypes.h"
#include "visual/Mirevo_Commands.h"
#include "visual/Mirevo_LoadObjectCommand.h"
#include "visual/forms/Mirevo_ObjectSpurControl.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int64_t Sec = CommandPositionsPerSecond;

struct TProject {
    std::unique_ptr<tltest::TTimeline> T;
    double OpenSeconds = 0;
    int64_t Position = 0;
    bool ZoomIn = true;
    bool Forward = true;
};

// Tracks x CommandsPerTrack commands, one every 2 s, 1.5 s long; 60 s visible.
std::unique_ptr<TProject> MakeProject(int Tracks, int CommandsPerTrack) {
    auto P = std::make_unique<TProject>();
    const auto Start = std::chrono::steady_clock::now();
    P->T = std::make_unique<tltest::TTimeline>(1920, 1080);
    P->T->Host.show();
    P->T->AddTracks(Tracks);
    std::vector<std::tuple<int, int64_t, int64_t>> Commands;
    Commands.reserve(size_t(Tracks) * size_t(CommandsPerTrack));
    for (int i = 0; i < CommandsPerTrack; ++i)
        for (int a = 0; a < Tracks; ++a) Commands.emplace_back(a, i * 2 * Sec, 3 * Sec / 2);
    P->T->AddCommands(Commands);
    P->T->Projekt->SetProjektLength(int64_t(CommandsPerTrack) * 2 * Sec + 60 * Sec);
    P->T->SetView(int64_t(CommandsPerTrack) * 2 * Sec + 60 * Sec, 10 * Sec, 60 * Sec);
    QApplication::processEvents();
    P->OpenSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    P->Position = P->T->Control->Position();
    return P;
}

// The image the load-object commands show.
QString ObjectImage() {
    static QTemporaryDir Dir;
    static const QString File = [] {
        const QString F = Dir.filePath(QStringLiteral("slide.png"));
        QImage I(256, 144, QImage::Format_RGB32);
        I.fill(QColor(200, 60, 40));
        I.save(F);
        return F;
    }();
    return File;
}

// Tracks object tracks with CommandsPerTrack load-object commands each, one
// every 6 s, 5 s long; 60 s visible.
std::unique_ptr<TProject> MakeObjectProject(int Tracks, int CommandsPerTrack) {
    auto P = std::make_unique<TProject>();
    P->T = std::make_unique<tltest::TTimeline>(1920, 1080);
    P->T->Host.show();
    for (int a = 0; a < Tracks; ++a)
        if (TCustomSpurControl* Track = P->T->Control->AddTrack(-1, &MirevoObjectSpurControlClass(), false, false))
            Track->SetAddress(a);
    TCommandListmanager* M = P->T->Projekt->CommandListManager();
    {
        TCommandAccess Access(M, true);
        M->SetUpdateCommands_Mode(false);
        for (int i = 0; i < CommandsPerTrack; ++i)
            for (int a = 0; a < Tracks; ++a) {
                auto* C = new TMirevoObjectLoadObjectCommand(M);
                C->SetAddress(a);
                C->SetStartZeit(i * 6 * Sec);
                C->SetDauer(5 * Sec);
                C->SetImageFile(0, ObjectImage());
                C->GetParentCommandList();
            }
        M->SetUpdateCommands_Mode(true);
    }
    P->T->Projekt->SetProjektLength(int64_t(CommandsPerTrack) * 6 * Sec + 60 * Sec);
    P->T->SetView(int64_t(CommandsPerTrack) * 6 * Sec + 60 * Sec, 10 * Sec, 60 * Sec);
    QApplication::processEvents();
    P->Position = P->T->Control->Position();
    return P;
}

// Made on first use, freed before the application object.
std::unique_ptr<TProject> GBig;
std::unique_ptr<TProject> GSmall;
TProject& Big() {
    if (!GBig) GBig = MakeProject(200, 250);
    return *GBig;
}
TProject& Small() {
    if (!GSmall) GSmall = MakeProject(20, 50);
    return *GSmall;
}
std::unique_ptr<TProject> GObjectsBig;
std::unique_ptr<TProject> GObjectsSmall;
TProject& ObjectsBig() {
    if (!GObjectsBig) GObjectsBig = MakeObjectProject(100, 50);
    return *GObjectsBig;
}
TProject& ObjectsSmall() {
    if (!GObjectsSmall) GObjectsSmall = MakeObjectProject(10, 10);
    return *GObjectsSmall;
}

int TrackPaints(TProject& P) {
    int Sum = 0;
    for (int i = 0; i < P.T->Control->TrackCount(); ++i) Sum += P.T->Control->GetTrackCtrl(i)->PaintCount();
    return Sum;
}

void FullRepaint(TProject& P) {
    P.T->Control->Invalidate_Tracks(false, false, nullptr, false);
    P.T->Host.repaint();
}

// A step of 1/50 of the view, back and forth (smooth scroll of the painted
// tracks and a paint of the uncovered strip).
void ScrollStep(TProject& P) {
    TMehrSpurControl* C = P.T->Control;
    const int64_t Step = C->Bereich() / 50;
    C->SetPosition(C->Position() + (P.Forward ? Step : -Step));
    P.Forward = !P.Forward;
    C->IdleAction(nullptr, 0);
    QApplication::processEvents();
}

// Zooming in and out by a quarter (a full repaint each).
void ZoomStep(TProject& P) {
    TMehrSpurControl* C = P.T->Control;
    C->SetBereich(P.ZoomIn ? C->Bereich() * 4 / 5 : C->Bereich() * 5 / 4);
    P.ZoomIn = !P.ZoomIn;
    C->IdleAction(nullptr, 0);
    QApplication::processEvents();
}

template <void (*Step)(TProject&)>
void Run(benchmark::State& State, TProject& P) {
    const int Before = TrackPaints(P);
    for (auto _ : State) Step(P);
    State.counters["tracks"] = P.T->Control->TrackCount();
    // Track windows painted per step: only the visible ones.
    State.counters["track_paints"] = double(TrackPaints(P) - Before) / double(State.iterations());
}

void BM_OpenIntoTimeline(benchmark::State& State) {
    for (auto _ : State) {
        auto P = MakeProject(200, 250);
        State.SetIterationTime(P->OpenSeconds);
    }
}
BENCHMARK(BM_OpenIntoTimeline)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FullRepaint_Big(benchmark::State& S) { Run<FullRepaint>(S, Big()); }
void BM_FullRepaint_Small(benchmark::State& S) { Run<FullRepaint>(S, Small()); }
void BM_ScrollStep_Big(benchmark::State& S) { Run<ScrollStep>(S, Big()); }
void BM_ScrollStep_Small(benchmark::State& S) { Run<ScrollStep>(S, Small()); }
void BM_ZoomStep_Big(benchmark::State& S) { Run<ZoomStep>(S, Big()); }
void BM_ZoomStep_Small(benchmark::State& S) { Run<ZoomStep>(S, Small()); }
void BM_ObjectTracksFullRepaint_Big(benchmark::State& S) { Run<FullRepaint>(S, ObjectsBig()); }
void BM_ObjectTracksFullRepaint_Small(benchmark::State& S) { Run<FullRepaint>(S, ObjectsSmall()); }
BENCHMARK(BM_FullRepaint_Big)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRepaint_Small)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollStep_Big)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollStep_Small)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomStep_Big)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomStep_Small)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectTracksFullRepaint_Big)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectTracksFullRepaint_Small)->Unit(benchmark::kMillisecond);

// Median of Rounds runs of a step, in ms.
template <void (*Step)(TProject&)>
double Median(TProject& P, int Rounds) {
    std::vector<double> Times;
    for (int i = 0; i < Rounds; ++i) {
        const auto Start = std::chrono::steady_clock::now();
        Step(P);
        Times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count());
    }
    std::sort(Times.begin(), Times.end());
    return Times[Times.size() / 2];
}

template <void (*Step)(TProject&)>
void PrintRatio(const char* Name, TProject& (*BigProject)() = &Big, TProject& (*SmallProject)() = &Small) {
    const double B = Median<Step>(BigProject(), 31);
    const double S = Median<Step>(SmallProject(), 31);
    std::printf("ratio %s big/small = %.2f   (%.3f ms / %.3f ms)\n", Name, S > 0 ? B / S : 0.0, B, S);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    ImageFileTypes = MakeImageFileTypes({{QStringLiteral("PNG"), QStringLiteral("*.png")}});
    RegisterMirevoCommandClasses();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("project: %d tracks, %d commands; baseline: %d tracks, %d commands\n", Big().T->Control->TrackCount(),
                200 * 250, Small().T->Control->TrackCount(), 20 * 50);
    PrintRatio<FullRepaint>("full_repaint");
    PrintRatio<ScrollStep>("scroll_step");
    PrintRatio<ZoomStep>("zoom_step");
    std::printf("object tracks: %d tracks, %d load-object commands; baseline: %d tracks, %d commands\n",
                ObjectsBig().T->Control->TrackCount(), 100 * 50, ObjectsSmall().T->Control->TrackCount(), 10 * 10);
    PrintRatio<FullRepaint>("object_tracks_full_repaint", &ObjectsBig, &ObjectsSmall);
    benchmark::Shutdown();
    GObjectsBig.reset();
    GObjectsSmall.reset();
    GBig.reset();
    GSmall.reset();
    return 0;
}
