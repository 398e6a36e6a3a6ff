/*
 * Checks the fade-value subtrack commands from the outside: stored values, stepping, text and
 * binary records, curve references, descriptions, painting and the drag handle. The small command
 * classes share one base and differ in the class object they hand it, which supplies the range,
 * the default value and the handle kind. Record tests write one command and load the result into
 * fresh ones, so a default that survives loading shows up as a wrong value. Painting and dragging
 * depend on order: commands are placed, the lists are brought up to date, and a paint registers
 * the handle before the pointer is tested against it.
 */
#include "services/EditModeServices.h"
#include "services/MainWindowServices.h"
#include "timeline/Curve_Manager.h"
#include "timeline/SubTrackTestSupport.h"

#include "project/Datei_Stream.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace subtracktest;

namespace {

// Members are destroyed in reverse order, so Manager goes before Curves, and Curves before the
// temporary directory its curve paths point into.
class FadeValuesCommandTest : public CommandModelTest {
protected:
    QTemporaryDir Dir;
    TGlobalCurveManager Curves;
    TTestCommandListmanager Manager;
    bool Mul = false;

    void SetUp() override {
        CommandModelTest::SetUp();
        GlobalCurveManager = &Curves;
        // Works on a copy of the current services and replaces one callback, so the others stay as
        // they were.
        TEditModeServices S = EditModeServices();
        // The lambda reads Mul at the time of the call, so a test switches the stepping mode by
        // assigning Mul. It captures the fixture and must not be called once the fixture is gone.
        S.ChangeValuesMulChecked = [this] { return Mul; };
        SetEditModeServices(S);
    }
    void TearDown() override {
        // Curves dies with the fixture, after TearDown, so the global pointer must be cleared here
        // or it would dangle.
        GlobalCurveManager = nullptr;
        CommandModelTest::TearDown();
    }
};

TEST_F(FadeValuesCommandTest, ValuesAreClampedAndIndexesOutsideIgnored) {
    TUnitValues C(&Manager);
    EXPECT_EQ(C.ValueCount(), 3);
    // Valid indexes are 0 to 2 and the range is 0..1: 2.5 is stored as 1.0 and -1.0 as 0.0.
    // Writing index 3 has no effect, and reading index -1 or 3 gives 0 instead of failing.
    C.SetValue(0, 2.5f);
    C.SetValue(1, -1.0f);
    C.SetValue(3, 0.7f);
    EXPECT_EQ(C.GetValue(0), 1.0f);
    EXPECT_EQ(C.GetValue(1), 0.0f);
    EXPECT_EQ(C.GetValue(-1), 0.0f);
    EXPECT_EQ(C.GetValue(3), 0.0f);
    TThreeValues Wide(&Manager);
    // The integer reading cuts towards zero: -0.7 gives 0, where rounding or flooring would give
    // -1, and 2.9 gives 2, not 3. The wider class also keeps the negative value that TUnitValues
    // would clamp.
    Wide.SetValue(0, -0.7f);
    EXPECT_EQ(Wide.GetValueInt(0), 0);
    Wide.SetValue(0, 2.9f);
    EXPECT_EQ(Wide.GetValueInt(0), 2);
    EXPECT_EQ(Wide.GetValueInt(7), 0);
    EXPECT_FALSE(Wide.AllValuesAreDefault());
    EXPECT_TRUE(C.AllValuesAreDefault() == false);
    TThreeValues Fresh(&Manager);
    EXPECT_TRUE(Fresh.AllValuesAreDefault());
}

// Stepping: crossing the default stops at it; the multiplying mode scales.
TEST_F(FadeValuesCommandTest, SteppingValues) {
    TUnitValues C(&Manager);
    struct Case {
        const char* Name;
        float From;
        float Default;
        int Steps;
        bool Mul;
        float Expected;
    };
    // TUnitValues defaults to 0; the default-crossing rule is checked
    // against 0 and the others against plain steps.
    const Case Cases[] = {
        {"one step up", 0.5f, 0, 1, false, 0.51f},
        {"three steps by multiplying", 0.5f, 0, 3, true, 0.515f},
        {"limited to the maximum", 0.995f, 0, 2, false, 1.0f},
        {"limited to the minimum", 0.005f, 0, -3, false, 0.0f},
    };
    for (const Case& K : Cases) {
        Mul = K.Mul;
        // A plain step is 0.01, so 0.5 becomes 0.51. Multiplying scales once by the step total,
        // 0.5 * (1 + 3 * 0.01) = 0.515; compounding three times would give about 0.51515 and miss
        // the tolerance. The last two cases reach 1.015 and -0.025 before the limits apply.
        EXPECT_NEAR(C.SteppedValue(K.From, 0, K.Steps), K.Expected, 1e-6) << K.Name;
    }
    Mul = false;
    // A default of 0.5: one step down from 0.505 stops at 0.5, not 0.495.
    struct THalfDefaultClass : TUnitValues::TClassObject {
        float DefaultValue(int) const override { return 0.5f; }
    };
    // Has to be static: the local command class below names it in its constructor, and a local
    // class cannot use automatic variables of the enclosing function.
    static const THalfDefaultClass HalfDefault;
    struct THalfDefaultCommand : TCustomSubTrackFadeValuesCommand {
        explicit THalfDefaultCommand(TCustomCommandListmanager* M) : TCustomSubTrackFadeValuesCommand(M, HalfDefault) {}
    };
    THalfDefaultCommand H(nullptr);
    EXPECT_EQ(H.GetValue(0), 0.5f);
    EXPECT_EQ(H.SteppedValue(0.505f, 0, -1), 0.5f);
    H.SetValue(0, 0.505f);
    // Add_Value takes the steps first and the index second, the reverse of SteppedValue. It stops
    // at the default in the same way, so 0.505 lands on 0.5.
    H.Add_Value(-1, 0);
    EXPECT_EQ(H.GetValue(0), 0.5f);
}

TEST_F(FadeValuesCommandTest, ProjectFileKeysAndClampingOnRead) {
    auto* C = MakeCommand<TThreeValues>(Manager, 0, Sec, Sec);
    C->SetValue(0, 1.5f);
    C->SetValue(2, -2.0f);
    // Tangents get values outside 0..1 as well, so that the narrow class can show later that only
    // the values are clamped on reading.
    C->SetValue_Tangent_Prev(1, 0.25f);
    C->SetValue_Tangent_Next(2, 3.0f);
    C->SetInterpolation(fiHermitePrev);
    C->SetInterpolationfactor(1.5f);
    const QString Path = Dir.filePath("values.txt");
    WriteSections(Path, [&](TSectionItemDatei& File) { C->WriteData(File, "Cmd"); });

    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    // The file holds UTF-16 text. The byte array from readAll is a temporary that lives to the end
    // of this statement, so the characters must be copied into Text here.
    const QString Text = QString::fromUtf16(reinterpret_cast<const char16_t*>(F.readAll().constData()));
    QStringList Keys;
    // The keys stand in the order in which the file must hold them. The equals sign keeps
    // "Interpolation=" from matching the line of Interpolationfactor.
    for (const QString& Key :
         {"StretchToNext", "Curve", "Interpolation=", "Interpolationfactor", "Value_0", "Value_1", "Value_2",
          "TP.Value_0", "TP.Value_1", "TP.Value_2", "TN.Value_0", "TN.Value_1", "TN.Value_2"})
        Keys << Key;
    // Starting at -1 lets the first key match at position 0, while a key that is not found, also
    // -1, still fails the greater-than check.
    int Last = -1;
    for (const QString& Key : Keys) {
        // The key must start a line, so Value_0 is not found inside TP.Value_0. Escaping makes the
        // dot in the tangent keys literal.
        const int At = Text.indexOf(QRegularExpression("(^|\\n)" + QRegularExpression::escape(Key)));
        EXPECT_GT(At, Last) << Key.toStdString();
        Last = At;
    }

    TThreeValues Loaded(&Manager);
    TUnitValues Narrow(&Manager);
    // Both commands read the same section, so any difference between them comes from their class
    // and not from the file.
    ReadSections(Path, [&](TSectionItemDatei& File) {
        Loaded.LoadData(File, "Cmd");
        Narrow.LoadData(File, "Cmd");
    });
    EXPECT_EQ(Loaded.GetValue(0), 1.5f);
    EXPECT_EQ(Loaded.GetValue(2), -2.0f);
    EXPECT_EQ(Loaded.Value_Tangent_Prev(1), 0.25f);
    EXPECT_EQ(Loaded.Value_Tangent_Next(2), 3.0f);
    EXPECT_EQ(Loaded.Interpolation(), fiHermitePrev);
    EXPECT_EQ(Loaded.Interpolationfactor(), 1.5f);
    // A class of range 0..1 reads 1.5 as 1.0 and -2 as 0; tangents unclamped.
    EXPECT_EQ(Narrow.GetValue(0), 1.0f);
    EXPECT_EQ(Narrow.GetValue(2), 0.0f);
    EXPECT_EQ(Narrow.Value_Tangent_Next(2), 3.0f);
}

TEST_F(FadeValuesCommandTest, BinaryRecordRoundTripAndShortRecord) {
    // The curve has to exist before SetCurveName is called below, because a name whose curve
    // cannot be had is dropped. No curve file is written to the directory here.
    new TCurve(&Curves, Dir.filePath("c.crv"));
    auto* C = MakeCommand<TThreeValues>(Manager, 0, Sec, Sec);
    C->SetValue(1, 0.75f);
    C->SetValue_Tangent_Prev(2, -0.5f);
    C->SetInterpolation(fiHermiteManual);
    C->SetCurveName(Dir.filePath("c.crv"));
    ASSERT_NE(C->Curve(), nullptr);
    const QString Path = Dir.filePath("c.bin");
    {
        // The inner scope ends the writing stream before the file is opened again for reading.
        TQMXFileStream Out(Path, fmCreate);
        C->BinaryWriteData(Out);
    }
    {
        TQMXFileStream In(Path, fmOpenRead);
        TThreeValues Read(&Manager);
        Read.BinaryReadData(In);
        EXPECT_EQ(Read.GetValue(1), 0.75f);
        EXPECT_EQ(Read.Value_Tangent_Prev(2), -0.5f);
        EXPECT_EQ(Read.Interpolation(), fiHermiteManual);
        EXPECT_EQ(Read.Curve(), C->Curve());
        Read.SetCurveName(QString());
    }
    // Cutting the last four bytes leaves a record that starts correctly but ends too early.
    QFile::resize(Path, QFileInfo(Path).size() - 4);
    TQMXFileStream Short(Path, fmOpenRead);
    TThreeValues Refused(&Manager);
    EXPECT_THROW(Refused.BinaryReadData(Short), ECommandReadError);
    // The refused record leaves the command at its default, not at the 0.75 that was written.
    EXPECT_EQ(Refused.GetValue(1), 0.0f);
}

TEST_F(FadeValuesCommandTest, CurveNamesAndReferenceData) {
    TCurve* Curve = new TCurve(&Curves, Dir.filePath("shape.crv"));
    TThreeValues A(&Manager);
    A.SetCurveName(Curve->CurveName());
    EXPECT_EQ(Curve->ReferenceCount(), 1);
    A.SetCurveName(Curve->CurveName());  // the same name: nothing
    EXPECT_EQ(Curve->ReferenceCount(), 1);
    QStringList Files;
    EXPECT_TRUE(A.UsedFileNamesToStringList(Files));
    EXPECT_EQ(Files, QStringList{Curve->CurveName()});
    // A curve that cannot be had leaves no name.
    A.SetCurveName(Dir.filePath("missing.crv"));
    EXPECT_EQ(A.Curve(), nullptr);
    EXPECT_TRUE(A.CurveName().isEmpty());
    // The failed assignment still lets go of the former curve, so the count falls from 1 to 0.
    EXPECT_EQ(Curve->ReferenceCount(), 0);

    A.SetCurveName(Curve->CurveName());
    A.SetInterpolation(fiHermiteNext);
    A.SetInterpolationfactor(2.0f);
    A.SetValue(0, 0.5f);
    // Another value class: curve, interpolation and factor, no values.
    TUnitValues Other(&Manager);
    Other.LoadReferenceDataFromCommand(&A, false);
    EXPECT_EQ(Other.Curve(), Curve);
    EXPECT_EQ(Other.Interpolation(), fiHermiteNext);
    EXPECT_EQ(Other.Interpolationfactor(), 2.0f);
    EXPECT_EQ(Other.GetValue(0), 0.0f);
    TThreeValues Same(&Manager);
    Same.LoadReferenceDataFromCommand(&A, false);
    EXPECT_EQ(Same.GetValue(0), 0.5f);
    // One reference each for A, Other and Same: loading reference data takes a reference of its
    // own, whether or not the value classes match.
    EXPECT_EQ(Curve->ReferenceCount(), 3);
    A.SetCurveName(QString());
    Other.SetCurveName(QString());
    Same.SetCurveName(QString());
    EXPECT_EQ(Curve->ReferenceCount(), 0);
}

TEST_F(FadeValuesCommandTest, ModeDescription) {
    TThreeValues C(&Manager);
    EXPECT_TRUE(C.GetModeDescription(msmIdle, 7).isEmpty());
    C.SetInterpolation(fiHermitePrevNext);
    C.SetInterpolationfactor(1.5f);
    C.SetValue(1, 0.5f);
    C.SetStretchToNext(true);
    const QString Middle = C.GetModeDescription(msmMoveCommand, ModeDescriptionLevel(gmdlMiddle));
    EXPECT_TRUE(Middle.contains("\nStretch to next: ON")) << Middle.toStdString();
    EXPECT_TRUE(Middle.contains("\nInterpolation: Hermite [prev next]")) << Middle.toStdString();
    EXPECT_TRUE(Middle.contains("\nInterpolationfactor: 1.5")) << Middle.toStdString();
    // Values are printed with seven decimals and two trailing spaces. Value_0, still at 0, is left
    // out, and nothing follows Value_1, so Value_2 is missing too.
    EXPECT_TRUE(Middle.endsWith("\nValue_1: 0.5000000  ")) << Middle.toStdString();
    EXPECT_FALSE(Middle.contains("Value_0"));
    // A whole factor keeps its decimal: 2.0, not 2.
    C.SetInterpolationfactor(2.0f);
    EXPECT_TRUE(C.GetModeDescription(msmMoveCommand, ModeDescriptionLevel(gmdlMiddle))
                    .contains("\nInterpolationfactor: 2.0\n"));
    EXPECT_EQ(FadeInterpolationLongName(0), "OFF, linear");
    EXPECT_EQ(FadeInterpolationShortName(4), "Hermite [manual]");
    // Indexes past the last name give an empty text, so 5 is no error.
    EXPECT_TRUE(FadeInterpolationShortName(5).isEmpty());
}

}  // namespace

namespace {

// Three colour values (red, green, blue in 0..1) on subtrack 1.
class TColorValues : public TUnitValues {
public:
    using TUnitValues::TUnitValues;
    bool IsColorRGBa() const override { return true; }
};

// A colour command draws a band in its row: each column in the colour the
// fade gives there, from the previous command's colour to its own.
TEST_F(FadeValuesCommandTest, ColourCommandPaintsItsFadeAsABand) {
    TSubTrackTrack Track;
    auto* Red = new TColorValues(&Manager);
    Red->SetAddress(0);
    Red->SetStartZeit(0);
    Red->SetDauer(0);
    Red->SetValue(0, 1.0f);
    Red->GetParentCommandList();
    auto* Blue = new TColorValues(&Manager);
    Blue->SetAddress(0);
    Blue->SetStartZeit(100 * UnitsPerPixel);
    Blue->SetDauer(100 * UnitsPerPixel);
    Blue->SetValue(2, 1.0f);
    Blue->GetParentCommandList();
    Manager.ResolveLists();
    for (TCustomCommand* C : Manager.Chain()) C->CheckRecalcCalulatedPositions(true, true);

    // Blue covers 100 pixels from x 100, so a width of 260 leaves white space to its right for the
    // last check.
    QImage Image(260, 50, QImage::Format_RGB32);
    Image.fill(Qt::white);
    {
        // The painter must be finished before the image is saved and its pixels are read, hence
        // the scope.
        QPainter P(&Image);
        Blue->Paint(&Track, 0, P);
    }
    Image.save(zeltest::screenshotPath("fade_values_colour_band"));
    // Row 1 spans y 11..39; the band runs from y 14 to 35.
    const int Y = 25;
    auto Near = [](QRgb Pixel, int R, int G, int B) {
        return std::abs(qRed(Pixel) - R) <= 3 && std::abs(qGreen(Pixel) - G) <= 3 && std::abs(qBlue(Pixel) - B) <= 3;
    };
    EXPECT_TRUE(Near(Image.pixel(101, Y), 252, 0, 2));
    // Halfway through Blue's 100 pixels, red has fallen to 255 * 0.5 = 127 and blue has risen to
    // the same. The checks at 101 and 198 sit near the two ends, where almost pure red and blue
    // are expected.
    EXPECT_TRUE(Near(Image.pixel(150, Y), 127, 0, 127));
    EXPECT_TRUE(Near(Image.pixel(198, Y), 2, 0, 252));
    // The frame in the unselected colour, white outside the command.
    EXPECT_EQ(Image.pixel(100, 12), qRgb(0, 0, 255));
    EXPECT_EQ(Image.pixel(150, 11), qRgb(0, 0, 255));
    // Row 12 lies between the frame line at y 11 and the band starting at y 14, so it stays white.
    EXPECT_EQ(Image.pixel(150, 12), qRgb(255, 255, 255));
    EXPECT_EQ(Image.pixel(210, Y), qRgb(255, 255, 255));
}

}  // namespace

namespace {

// Values with a value handle (range 0..1, three values).
class THandleValuesClass : public TUnitValues::TClassObject {
public:
    QString ClassName() const override { return "THandleValues"; }
    // Create and CommandClass are defined below THandleValues, since they need that class to be
    // complete.
    TCustomCommand* Create(TCustomCommandListmanager* AOwner) const override;
    const TCustomCommandClass& CommandClass() const override;
    int CommandClass_GUID() const override { return 640; }
    TAnfasserMode AnfasserMode() const override { return amUpDown; }
};

// All commands of this type share one class object, a function-local static built on first use, so
// the reference handed to the base stays valid as long as they live.
class THandleValues : public TCustomSubTrackFadeValuesCommand {
public:
    explicit THandleValues(TCustomCommandListmanager* AOwner) : TCustomSubTrackFadeValuesCommand(AOwner, Class()) {}
    static const TCustomCommandClass& Class() {
        static const THandleValuesClass Instance;
        return Instance;
    }
};

TCustomCommand* THandleValuesClass::Create(TCustomCommandListmanager* AOwner) const {
    return new THandleValues(AOwner);
}
const TCustomCommandClass& THandleValuesClass::CommandClass() const { return THandleValues::Class(); }

class ValueHandleTest : public ManagerModelTest<TProjectWithControl<TQuietMehrSpurControl>> {
protected:
    void SetUp() override {
        // Calls CommandModelTest by name, so a SetUp of ManagerModelTest itself is not run; the
        // manager is created here instead.
        CommandModelTest::SetUp();
        // Clears the application-wide closed flag for the test and keeps its former value in
        // WasFormClosed.
        WasFormClosed = ApplicationFormClosed.exchange(false);
        Manager = std::make_unique<TCommandListmanager>(&Project);
    }
};

// The actual command's handle is painted at its end and registered; the
// pointer on it offers the value drag, and dragging up three steps raises the
// values of every selected command of the class.
TEST_F(ValueHandleTest, HandleHitAndValueDrag) {
    TSubTrackTrack Track;
    auto* A = static_cast<THandleValues*>(AddLiveCommand<THandleValues>(*Manager, 0, 0));
    auto* B = static_cast<THandleValues*>(AddLiveCommand<THandleValues>(*Manager, 0, 100 * UnitsPerPixel));
    // Different start values show that a drag adds the same amount to each command instead of
    // copying one value to both.
    for (int I = 0; I < 3; ++I) {
        A->SetValue(I, 0.5f);
        B->SetValue(I, 0.2f);
    }
    SelectLiveCommands(*Manager, {A, B});
    Manager->SetActualCommand(B);
    Manager->UpdateLists(true, true);

    QImage Image(400, 50, QImage::Format_RGB32);
    Image.fill(Qt::white);
    {
        QPainter P(&Image);
        // Painting registers the handle's rectangle, so it must come before the rectangle is read
        // and before the pointer tests.
        B->Paint(&Track, 0, P);
    }
    // One second is 10,000 pixels here: B ends at 10,100; the 9-pixel handle
    // sits left of it at the row's top + 1.
    const QRect Handle = FadeValuesAnfasserRect(0);
    // B starts at 100 and lasts 10,000 pixels, which gives a left edge of 10100 - 9 = 10091. That
    // lies far outside the 400-pixel image, so registration does not depend on the handle being
    // visible.
    EXPECT_EQ(Handle, QRect(10100 - 9, 12, 9, 9));

    Track.MausPos = Handle.center();
    EXPECT_EQ(A->CalcAnfasserMehrSpurModus(&Track, 0), msmMirevoChangeValue);  // A is selected too
    Track.MausKeys = 1;
    EXPECT_EQ(B->CalcAnfasserMehrSpurModus(&Track, 0), msmMirevoChangeValue);
    EXPECT_EQ(Track.Mode, msmMirevoChangeValue);
    EXPECT_EQ(Manager->ActualCommand(), B);
    Track.MausPos = QPoint(0, 0);
    EXPECT_EQ(B->CalcAnfasserMehrSpurModus(&Track, 0), msmIdle);

    // Dragging up by 35 pixels: three steps of 0.01.
    Track.MausPosOld = QPoint(5, 100);
    // Screen y grows downwards, so moving from 100 to 65 counts as positive: 35 pixels make three
    // whole steps and the remaining 5 are dropped.
    Track.MausPos = QPoint(5, 65);
    Track.MausMoved = true;
    EXPECT_TRUE(B->CommandMehrSpurModusVerarbeitung(&Track));
    EXPECT_EQ(Track.DeltaY, 3);
    for (int I = 0; I < 3; ++I) {
        // A moves from 0.5 to 0.53 although the drag is processed through B, because both are
        // selected.
        EXPECT_NEAR(A->GetValue(I), 0.53f, 1e-6);
        EXPECT_NEAR(B->GetValue(I), 0.23f, 1e-6);
    }
    // Less than a step: nothing.
    Track.MausPos = QPoint(5, 95);
    // Measured from MausPosOld at y 100, the pointer is only 5 pixels away, so no step results;
    // the call returns false and the values stay as the first drag left them.
    EXPECT_FALSE(B->CommandMehrSpurModusVerarbeitung(&Track));
    EXPECT_NEAR(B->GetValue(0), 0.23f, 1e-6);
}

}  // namespace
