#include "timeline/Curve_Manager.h"

#include "project/Datei_Stream.h"
#include "services/MainWindowServices.h"
#include "services/WindowLayerServices.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// The bytes of a curve file: header length, header text, version, samples.
QByteArray CurveBytes(const QString& Header, const std::vector<int32_t>& Samples, int32_t Version = 0) {
    QByteArray Bytes;
    auto Put32 = [&](int32_t V) {
        char B[4];
        qToLittleEndian(V, B);
        Bytes.append(B, 4);
    };
    Put32(int32_t(Header.size()));
    for (const QChar C : Header) {
        char B[2];
        qToLittleEndian(C.unicode(), B);
        Bytes.append(B, 2);
    }
    Put32(Version);
    for (int32_t S : Samples) Put32(S);
    return Bytes;
}

class CurveTest : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    TGlobalCurveManager Curves;
    int MessageBoxes = 0;
    QString MessageText;

    void SetUp() override {
        TWindowLayerServices S = WindowLayerServices();
        S.MessageBoxOK = [this](const QString& Text, const QString& Caption, int TimeOut) {
            EXPECT_TRUE(Text.startsWith("This file is not a curve-file")) << Text.toStdString();
            EXPECT_EQ(Caption, "TCurve-error");
            EXPECT_EQ(TimeOut, 20000);
            MessageText = Text;
            ++MessageBoxes;
        };
        SetWindowLayerServices(S);
        Curves.SetCurvesDirectory(Dir.filePath("curves"));
        QDir().mkpath(Dir.filePath("curves"));
    }
    void TearDown() override { SetWindowLayerServices({}); }
    QString Write(const QString& Name, const QByteArray& Bytes) {
        const QString Path = Dir.filePath(Name);
        QFile F(Path);
        EXPECT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Bytes);
        return Path;
    }
};

// A new curve: header, version 0 and 101 samples of a half cosine.
TEST_F(CurveTest, NewCurveFileLayoutAndRamp) {
    const QString Path = Dir.filePath("curves/new.crv");
    auto* C = new TCurve(&Curves, Path);
    EXPECT_EQ(C->NumValues(), 101);
    EXPECT_EQ(C->DataOffset(), 52);
    EXPECT_EQ(C->Version(), 0);
    EXPECT_FALSE(C->IsReadOnly());
    EXPECT_EQ(C->GetSplineFaktorAtFaktorPos(0.0), 0.0);
    EXPECT_EQ(C->GetSplineFaktorAtFaktorPos(1.0), 1.0);
    EXPECT_EQ(C->GetValueAtPosition(100), CurveSampleMax);
    // Index NumValues reads the last sample.
    EXPECT_EQ(C->GetValueAtPosition(101), CurveSampleMax);
    EXPECT_EQ(C->GetValueAtPosition(50), 1073741824);

    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    const QByteArray Bytes = F.readAll();
    ASSERT_EQ(Bytes.size(), 52 + 101 * 4);
    EXPECT_EQ(Bytes.left(52), CurveBytes("ZEL-Tarvix2-Curve-file", {}));
}

// Files too short for the header or with a damaged header count are no curve
// files: a curve without data, nothing read past the end, and one message for
// all of them once the caller has returned to the event loop (an open that
// names several is never held by a message per file).
TEST_F(CurveTest, ShortAndDamagedHeadersAreNoCurveFiles) {
    const QByteArray Good = CurveBytes("ZEL-Tarvix2-Curve-file", {});
    QByteArray HugeCount = Good;
    HugeCount[3] = char(0x7F);
    const std::vector<std::pair<const char*, QByteArray>> Cases = {
        {"empty", QByteArray()},
        {"count only", Good.left(4)},
        {"header without version", Good.left(48)},
        {"header and half a version", Good.left(50)},
        {"huge count", HugeCount},
        {"other text", CurveBytes("ZEL-Tarvix2-Curve-fila", {1, 2})},
        {"negative count", CurveBytes("", {}).replace(0, 4, QByteArray("\xff\xff\xff\xff", 4))},
    };
    zeltest::LogCapture Log;
    for (const auto& [Name, Bytes] : Cases) {
        auto* C = new TCurve(&Curves, Write(QString(Name) + ".crv", Bytes));
        EXPECT_EQ(Log.CountContaining("not a curve file: " + Dir.filePath(QString(Name) + ".crv")), 1) << Name;
        EXPECT_TRUE(C->IsReadOnly()) << Name;
        EXPECT_EQ(C->GetSplineFaktorAtFaktorPos(0.5), 0.0) << Name;
        EXPECT_EQ(C->GetValueAtPosition(0), 0) << Name;
        C->SetValueAtPosititon(0, 5);
        EXPECT_EQ(QFileInfo(Dir.filePath(QString(Name) + ".crv")).size(), Bytes.size()) << Name;
    }
    // Looked up again by name: no second report.
    EXPECT_TRUE(Curves.Get_Curve(Dir.filePath("empty.crv"))->IsReadOnly());
    EXPECT_EQ(MessageBoxes, 0);
    EXPECT_EQ(Curves.PendingDamagedCurves().size(), qsizetype(Cases.size()));
    ASSERT_TRUE(zeltest::WaitUntil([&] { return MessageBoxes > 0; }));
    zeltest::RunEventsFor(20);
    EXPECT_EQ(MessageBoxes, 1);
    for (const auto& Case : Cases)
        EXPECT_TRUE(MessageText.contains(Dir.filePath(QString(Case.first) + ".crv"))) << Case.first;
    EXPECT_TRUE(Curves.PendingDamagedCurves().isEmpty());

    // A manager freed with its message still queued shows nothing.
    {
        TGlobalCurveManager Other;
        new TCurve(&Other, Write("late.crv", QByteArray("xx")));
    }
    zeltest::RunEventsFor(20);
    EXPECT_EQ(MessageBoxes, 1);
}

TEST_F(CurveTest, ReadingSamples) {
    // Header only: no samples.
    auto* Empty = new TCurve(&Curves, Write("empty.crv", CurveBytes("ZEL-Tarvix2-Curve-file", {})));
    EXPECT_EQ(Empty->NumValues(), 0);
    EXPECT_EQ(Empty->GetSplineFaktorAtFaktorPos(0.5), 0.0);
    EXPECT_EQ(Empty->GetValueAtPosition(3), 0);
    // The header in other letter case; 3 trailing bytes are ignored.
    QByteArray Odd = CurveBytes("zel-tarvix2-curve-FILE", {-5});
    Odd.append("abc");
    auto* OneSample = new TCurve(&Curves, Write("odd.crv", Odd));
    EXPECT_EQ(OneSample->NumValues(), 1);
    EXPECT_EQ(OneSample->GetValueAtPosition(0), -5);
    // A negative sample evaluates to 0.
    EXPECT_EQ(OneSample->GetSplineFaktorAtFaktorPos(0.0), 0.0);
    EXPECT_EQ(MessageBoxes, 0);

    // Ten samples of 0: 0 up to 0.9, then towards 1.0 past the last sample.
    auto* Zeros = new TCurve(&Curves, Write("zeros.crv", CurveBytes("ZEL-Tarvix2-Curve-file", std::vector<int>(10))));
    EXPECT_EQ(Zeros->GetSplineFaktorAtFaktorPos(0.9), 0.0);
    EXPECT_DOUBLE_EQ(Zeros->GetSplineFaktorAtFaktorPos(0.95), 0.5);
    EXPECT_EQ(Zeros->GetSplineFaktorAtFaktorPos(1.0), 1.0);
    EXPECT_EQ(Zeros->GetSplineFaktorAtFaktorPos(7.0), 1.0);
    EXPECT_EQ(Zeros->GetSplineFaktorAtFaktorPos(-1.0), 0.0);
}

TEST_F(CurveTest, WritingSamples) {
    auto* C = new TCurve(&Curves, Write("w.crv", CurveBytes("ZEL-Tarvix2-Curve-file", {0, 0})));
    int Changes = 0;
    C->OnNumValuesChanged = [&](TCurve*) { ++Changes; };
    C->SetValueAtPosititon(2, 7);  // appends
    EXPECT_EQ(C->NumValues(), 3);
    EXPECT_EQ(Changes, 1);
    C->SetValueAtPosititon(4, 9);  // NumValues + 1: nothing
    C->SetValueAtPosititon(-1, 9);
    EXPECT_EQ(C->NumValues(), 3);
    C->SetFaktorAtPosititon(0, 1.5);
    C->SetFaktorAtPosititon(1, -3);
    EXPECT_EQ(C->GetValueAtPosition(0), CurveSampleMax);
    EXPECT_EQ(C->GetValueAtPosition(1), -CurveSampleMax);
    EXPECT_EQ(C->GetValueAtPosition(2), 7);
    EXPECT_EQ(C->GetSplineFaktorAtFaktorPos(0.0), 1.0);

    // A linear ramp over 11 samples is the diagonal that mirroring keeps.
    auto* R = new TCurve(&Curves, Write("r.crv", CurveBytes("ZEL-Tarvix2-Curve-file", std::vector<int>(10))));
    R->BuildLinear(0, 10, 0, CurveSampleMax);
    ASSERT_EQ(R->NumValues(), 11);
    EXPECT_EQ(R->GetValueAtPosition(5), 1073741824);
    R->BuildMirror(0, 10);
    for (int I = 0; I <= 10; ++I)
        EXPECT_NEAR(R->GetValueAtPosition(I),
                    std::nearbyint(I / 11.0 * CurveSampleMax) + std::nearbyint((10 - I) / 11.0 * CurveSampleMax) -
                        std::nearbyint((10 - I) / 10.0 * CurveSampleMax),
                    2)
            << I;

    // Copying a curve onto its own file keeps it.
    EXPECT_TRUE(C->CopyToFile(C->CurveName()));
    EXPECT_EQ(C->GetValueAtPosition(2), 7);
    EXPECT_TRUE(C->CopyToFile(Dir.filePath("copy.crv")));
    EXPECT_EQ(QFileInfo(Dir.filePath("copy.crv")).size(), QFileInfo(C->CurveName()).size());
    // Every write reached the file: the copy reads as the same curve.
    auto* Copy = new TCurve(&Curves, Dir.filePath("copy.crv"));
    ASSERT_EQ(Copy->NumValues(), 3);
    for (int I = 0; I < 3; ++I) EXPECT_EQ(Copy->GetValueAtPosition(I), C->GetValueAtPosition(I)) << I;
}

// A curve that grows sample by sample, far past its first storage, keeps every
// sample, while another thread evaluates it without a lock and only ever sees
// factors inside 0..1.
TEST_F(CurveTest, GrowingCurveReadsBackWhileAnotherThreadEvaluates) {
    auto* C = new TCurve(&Curves, Write("g.crv", CurveBytes("ZEL-Tarvix2-Curve-file", {0})));
    std::atomic<bool> Stop{false};
    std::atomic<int> Outside{0};
    std::thread Reader([&] {
        while (!Stop.load()) {
            for (double F = 0.0; F <= 1.0; F += 0.125) {
                const double V = C->GetSplineFaktorAtFaktorPos(F);
                if (!(V >= 0.0 && V <= 1.0)) ++Outside;
            }
        }
    });
    for (int I = 1; I <= 300; ++I) C->SetValueAtPosititon(I, I * 1000);
    Stop = true;
    Reader.join();
    EXPECT_EQ(Outside.load(), 0);
    ASSERT_EQ(C->NumValues(), 301);
    for (int I = 1; I <= 300; ++I) ASSERT_EQ(C->GetValueAtPosition(I), I * 1000) << I;
    C->SetValueAtPosititon(150, 5);
    EXPECT_EQ(C->GetValueAtPosition(150), 5);
    // Halfway is 150.5 samples in: between the rewritten sample and the next.
    EXPECT_NEAR(C->GetSplineFaktorAtFaktorPos(0.5), (5 + 151000) / 2.0 / double(CurveSampleMax), 1e-12);
}

TEST_F(CurveTest, GetCurveFindsOpenAndExistingFiles) {
    int Questions = 0;
    TMainWindowServices S;
    S.AskForMissingCurve = [&](QString&) {
        ++Questions;
        return cfaCancelled;
    };
    SetMainWindowServices(S);
    EXPECT_EQ(Curves.Get_Curve(QString()), nullptr);
    EXPECT_EQ(Curves.Get_Curve(Dir.filePath("curves/")), nullptr);
    EXPECT_EQ(Questions, 0);

    const QString Path = Write("curves/Shape.crv", CurveBytes("ZEL-Tarvix2-Curve-file", {1, 2, 3}));
    TCurve* C = Curves.Get_Curve(Path);
    ASSERT_NE(C, nullptr);
    EXPECT_EQ(C->CurveName(), Path);
    EXPECT_EQ(Curves.Get_Curve(Dir.filePath("curves/SHAPE.CRV")), C);
    // Another extension is replaced by ".crv".
    EXPECT_EQ(Curves.Get_Curve(Dir.filePath("curves/Shape.txt")), C);
    EXPECT_EQ(Curves.CurveCount(), 1);
    EXPECT_EQ(Curves.GetCurve(0), C);
    EXPECT_EQ(Curves.GetCurve(1), nullptr);
    EXPECT_EQ(Questions, 0);
}

// A missing curve named by a project, a macro or a link snapshot: nothing is
// created without the user's press of the create button, and never outside
// the curves folder.
TEST_F(CurveTest, MissingCurveIsCreatedOnlyOnRequestInsideTheCurvesFolder) {
    const QString CurvesDir = Dir.filePath("curves");
    QDir().mkpath(Dir.filePath("elsewhere"));
    QFile::link(Dir.filePath("elsewhere"), Dir.filePath("curves/link"));
    QFile::link(Dir.filePath("elsewhere/target.crv"), Dir.filePath("curves/dangling.crv"));

    TCurveFileAnswer Answer = cfaCancelled;
    QString Changed;
    int Questions = 0;
    TMainWindowServices S;
    S.AskForMissingCurve = [&](QString& Name) {
        ++Questions;
        if (!Changed.isEmpty()) Name = Changed;
        return Answer;
    };

    // Unset services: no question, nothing created.
    EXPECT_EQ(Curves.Get_Curve(CurvesDir + "/a.crv"), nullptr);
    EXPECT_FALSE(QFileInfo::exists(CurvesDir + "/a.crv"));
    SetMainWindowServices(S);

    struct Case {
        const char* Name;
        QString Asked;
        TCurveFileAnswer Answer;
        QString ChangedTo;
    };
    const std::vector<Case> Refused = {
        {"cancelled", CurvesDir + "/a.crv", cfaCancelled, {}},
        {"found, but no such file (no answer to create)", CurvesDir + "/a.crv", cfaFound, {}},
        {"outside the curves folder", Dir.filePath("elsewhere/b.crv"), cfaCreate, {}},
        {"up and out of the curves folder", CurvesDir + "/../elsewhere/c.crv", cfaCreate, {}},
        {"through a linked folder", CurvesDir + "/link/d.crv", cfaCreate, {}},
        {"through a dangling link", CurvesDir + "/dangling.crv", cfaCreate, {}},
        {"changed to a name outside", CurvesDir + "/e.crv", cfaCreate, Dir.filePath("elsewhere/e.crv")},
        {"a relative name", "f.crv", cfaCreate, {}},
    };
    for (const Case& C : Refused) {
        Answer = C.Answer;
        Changed = C.ChangedTo;
        EXPECT_EQ(Curves.Get_Curve(C.Asked), nullptr) << C.Name;
    }
    EXPECT_EQ(Questions, int(Refused.size()));
    const QStringList Left = QDir(Dir.filePath("elsewhere")).entryList(QDir::Files);
    EXPECT_TRUE(Left.isEmpty()) << Left.join(", ").toStdString();
    EXPECT_FALSE(QFileInfo::exists(CurvesDir + "/a.crv"));
    EXPECT_FALSE(QFileInfo::exists("f.crv"));

    // The user's create inside the curves folder (also under another name).
    Answer = cfaCreate;
    Changed = CurvesDir + "/sub/../new.crv";
    TCurve* New = Curves.Get_Curve(CurvesDir + "/wanted.crv");
    ASSERT_NE(New, nullptr);
    EXPECT_TRUE(QFileInfo::exists(CurvesDir + "/new.crv"));
    EXPECT_EQ(New->NumValues(), 101);
    // The user picked an existing file anywhere: it is opened, not created.
    const QString Existing = Write("elsewhere/picked.crv", CurveBytes("ZEL-Tarvix2-Curve-file", {4}));
    Answer = cfaFound;
    Changed = Existing;
    TCurve* Picked = Curves.Get_Curve(CurvesDir + "/missing.crv");
    ASSERT_NE(Picked, nullptr);
    EXPECT_EQ(Picked->GetValueAtPosition(0), 4);
}

}  // namespace
