/*
 * Gives the tests command classes, a track double that works out its rows from two vectors, and
 * helpers that write and read section files. A command type is a pair: a static class object
 * describes it and creates commands, and each command passes that object to its base constructor.
 * The track stores no positions but adds up row heights on each call, so a test can change
 * visibility or channel counts and sees the new layout at once. The subtrack number of a class
 * lives in a static cell and is therefore shared by all tests in the program.
 */
#pragma once
// Subtrack command classes and a subtrack track double for the tests of the
// subtrack commands. One pixel is 1000 position units.

#include "project/CommandModelFixture.h"
#include "project/Datei_SectionItem.h"
#include "timeline/CustomSubTrack_Command.h"

#include <QColor>

#include <functional>
#include <vector>

namespace subtracktest {

using namespace cmdtest;

// A subtrack class without channels on subtrack 1 (its own cell).
class TPlainSubTrackCommandClass : public TCustomSubTrackCommandClass {
public:
    QString ClassName() const override { return "TPlainSubTrackCommand"; }
    const TCustomCommandClass* ClassParent() const override { return &TCustomSubTrackCommand::Class(); }
    // Create and CommandClass are only declared here because they need the command type, which
    // follows below.
    TCustomCommand* Create(TCustomCommandListmanager* AOwner) const override;
    const TCustomCommandClass& CommandClass() const override;
    int MAXAddress() const override { return 99; }
    int CommandClass_GUID() const override { return 601; }
    // Callers get the address of the cell itself, so they can move the class to another subtrack,
    // and the change outlasts the test.
    int* pSubTrackNr() const override { return &Cell; }
    static inline int Cell = 1;
};

class TPlainSubTrackCommand : public TCustomSubTrackCommand {
public:
    explicit TPlainSubTrackCommand(TCustomCommandListmanager* AOwner) : TCustomSubTrackCommand(AOwner, Class()) {}
    static const TCustomCommandClass& Class() {
        // The object is built on first use, so other static objects can ask for it at any time.
        // There is just one, so its address can identify the class.
        static const TPlainSubTrackCommandClass Instance;
        return Instance;
    }
};

// Defined outside the class, these functions need inline, or two test files including this header
// would clash at link time.
inline TCustomCommand* TPlainSubTrackCommandClass::Create(TCustomCommandListmanager* AOwner) const {
    return new TPlainSubTrackCommand(AOwner);
}
inline const TCustomCommandClass& TPlainSubTrackCommandClass::CommandClass() const {
    return TPlainSubTrackCommand::Class();
}

// A subtrack class with channels 0..10 on subtrack 2.
class TChannelSubTrackCommandClass : public TPlainSubTrackCommandClass {
public:
    QString ClassName() const override { return "TChannelSubTrackCommand"; }
    TCustomCommand* Create(TCustomCommandListmanager* AOwner) const override;
    // Without its own override the class would inherit the plain one and report that command's
    // class object.
    const TCustomCommandClass& CommandClass() const override;
    bool UsesChannels() const override { return true; }
    int Num_Channels_MAX() const override { return 10; }
    int CommandClass_GUID() const override { return 602; }
    // The override is needed although the text is the same: the inherited function returns the
    // plain class's cell, not the one declared here.
    int* pSubTrackNr() const override { return &Cell; }
    static inline int Cell = 2;
};

class TChannelSubTrackCommand : public TCustomSubTrackCommand {
public:
    explicit TChannelSubTrackCommand(TCustomCommandListmanager* AOwner) : TCustomSubTrackCommand(AOwner, Class()) {}
    static const TCustomCommandClass& Class() {
        static const TChannelSubTrackCommandClass Instance;
        return Instance;
    }
};

inline TCustomCommand* TChannelSubTrackCommandClass::Create(TCustomCommandListmanager* AOwner) const {
    return new TChannelSubTrackCommand(AOwner);
}
inline const TCustomCommandClass& TChannelSubTrackCommandClass::CommandClass() const {
    return TChannelSubTrackCommand::Class();
}

// A subtrack track: subtrack 0 is a 10-pixel overview strip, each further
// subtrack a row of 30 pixels (hidden rows take no height).
class TSubTrackTrack : public TGridMouseTrack, public TBaseCustomSubTracksSpurControl {
public:
    // Both vectors are indexed by subtrack and must have the same length, because the range check
    // looks at this one only.
    std::vector<bool> Visible{true, true, true};
    std::vector<int> Channels{0, 0, 1};
    QString Hint;
    // Counts the begun updates; ending one leaves it alone.
    int Updates = 0;

    const TClassRef& SpurClass() const override { return TCustomSubTracksSpurControl_ClassRef; }
    TBaseCustomSubTracksSpurControl* SubTracksTrack() override { return this; }
    bool CalcDeltaX(TCustomCommand*, int64_t, int64_t& Delta, int64_t, bool, bool, bool) override {
        Delta = 0;
        // No shift is offered, so positions stay as the test gives them.
        return false;
    }
    void SetMausPosXToBasePos(int64_t, bool) override {}
    int ClientHeight() override { return SubTrackBottom(SubTrackCount() - 1); }

    TMouseEditSpurControl* SubTracksMouseTrack() override { return this; }
    int SubTrackCount() override { return static_cast<int>(Visible.size()); }
    bool SubTrackVisible(int S) override { return In(S) && Visible[size_t(S)]; }
    bool SubTrackFixedHeight(int S) override { return S == 0; }
    // Adds the heights of the rows above. As set up, the rows start at 0, 10 and 40 and the last
    // ends at 70.
    int SubTrackY(int S) override {
        if (!In(S)) return -1;
        int Y = 0;
        for (int I = 0; I < S; ++I) Y += RowHeight(I);
        return Y;
    }
    int SubTrackHeight(int S) override { return In(S) ? RowHeight(S) : 0; }
    int SubTrackBottom(int S) override { return In(S) ? SubTrackY(S) + RowHeight(S) : -1; }
    int SubTrackChannelCount(int S) override { return In(S) ? Channels[size_t(S)] : -1; }
    void SetSubTrackChannelCount(int S, int Count) override {
        if (In(S)) Channels[size_t(S)] = Count;
    }
    int CalcChannelNrForSubtrackNrAtY(int Y, int S, int Default) override {
        // Both edges belong to no channel. A hidden row leaves here too, which keeps its height of
        // 0 out of the division below.
        if (!SubTrackVisible(S) || Y <= SubTrackY(S) || Y >= SubTrackBottom(S)) return Default;
        // With three channels row 2 starts at 40 and is 90 high, so Y = 75 gives 35 * 3 / 90 = 1.
        return (Y - SubTrackY(S)) * std::max(Channels[size_t(S)], 1) / RowHeight(S);
    }
    // S must be a valid subtrack here. A channel outside the row's count gives the geometry of the
    // whole row.
    TSubTrackRowGeometry CalcCommandYPosVars(int S, int Channel) override {
        TSubTrackRowGeometry R;
        R.Top = SubTrackY(S) + 1;
        R.Bottom = SubTrackBottom(S);
        R.Height = R.Bottom - R.Top;
        const int N = Channels[size_t(S)];
        if (Channel >= 0 && Channel < N) {
            // Bottom comes first because it needs the row's Top, which the next line overwrites.
            // For channel 1 of 3 in a row from 41 to 130: Bottom = 41 + 2 * 89 / 3 - 1 = 99, then
            // Top = 41 + 89 / 3 = 70.
            R.Bottom = R.Top + (Channel + 1) * R.Height / N - 1;
            R.Top = R.Top + Channel * R.Height / N;
            R.Height = R.Bottom - R.Top;
        }
        // A ninth of the height, but at least one pixel, so that low rows keep a margin too.
        const int Inset = std::max(R.Height / 9, 1);
        R.InnerTop = R.Top + Inset;
        R.InnerBottom = R.Bottom - Inset;
        return R;
    }
    TCustomCommand* FindAnyCommandAtPos(const QPoint&) override { return nullptr; }
    void ShowSubTrackGroupOfSubTrack(int S) override {
        // Shows just the one row; this double knows no groups.
        if (In(S)) Visible[size_t(S)] = true;
    }
    void BeginSubTrackUpdate() override { ++Updates; }
    void EndSubTrackUpdate(bool) override {}
    void InvalidateTrackAndHeader() override {}
    int ClientWidth() override { return 400; }
    void SetTrackHint(const QString& Value) override { Hint = Value; }
    QColor CommandColor(TSubTrackCommandColor Which) override {
        switch (Which) {
            case stcUnSelected:
                // Three pure colours let a test tell from a single pixel which state was painted.
                return QColor(0, 0, 255);
            case stcSelected_Normal:
                return QColor(255, 0, 0);
            default:
                return QColor(0, 255, 0);
        }
    }

private:
    bool In(int S) const { return S >= 0 && S < static_cast<int>(Visible.size()); }
    int RowHeight(int S) const {
        if (!Visible[size_t(S)]) return 0;
        // A row without channels counts as one share, so 0 and 1 channels both give 30 pixels and
        // 3 give 90. The strip keeps its 10 whatever its count.
        return S == 0 ? 10 : 30 * std::max(Channels[size_t(S)], 1);
    }
};

// Writes the sections Write fills into a new file at Path.
inline void WriteSections(const QString& Path, const std::function<void(TSectionItemDatei&)>& Write) {
    TSectionItemDatei File;
    File.SetDateiName(Path);
    ASSERT_TRUE(File.SetMode(pdmWriting));
    Write(File);
    // Closing is checked as well, so a file that could not be finished fails here and not later
    // when it is read.
    ASSERT_TRUE(File.ResetMode());
}

// Runs Read on the file at Path opened for reading (a current file version).
inline void ReadSections(const QString& Path, const std::function<void(TSectionItemDatei&)>& Read) {
    TSectionItemDatei File;
    File.SetDateiName(Path);
    ASSERT_TRUE(File.SetMode(pdmReading));
    // Set after opening and before Read runs, so the callback loads by the current rules.
    File.Version_Merker = 6.0;
    Read(File);
    File.ResetMode();
}

inline const TCustomCommandClass* SubTrackClassFromID(int ID, const TCustomCommandClass* Default) {
    switch (ID) {
        case 601:
            return &TPlainSubTrackCommand::Class();
        case 602:
            return &TChannelSubTrackCommand::Class();
        default:
            // Also the answer for the value classes below, whose ids start at 610.
            return Default;
    }
}

}  // namespace subtracktest

#include "timeline/CustomSubTrack_FadeValues.h"

namespace subtracktest {

// Value classes: NValues values in MinV..MaxV (default 0), Mul100Modulo M,
// subtrack 1; GUID 610 + Tag.
template <int Tag, int NValues, int MinV, int MaxV, int M = 0>
class TTestValuesCommand : public TCustomSubTrackFadeValuesCommand {
public:
    // Nested in the command, the class object can use it directly: member bodies are compiled once
    // the outer class is complete, so no definitions have to follow as above.
    class TClassObject : public TCustomSubTrackFadeValuesCommandClass {
    public:
        QString ClassName() const override { return QStringLiteral("TTestValuesCommand%1").arg(Tag); }
        const TCustomCommandClass* ClassParent() const override { return &TCustomSubTrackFadeValuesCommand::Class(); }
        TCustomCommand* Create(TCustomCommandListmanager* AOwner) const override {
            return new TTestValuesCommand(AOwner);
        }
        const TCustomCommandClass& CommandClass() const override { return TTestValuesCommand::Class(); }
        int MAXAddress() const override { return 99; }
        // Each Tag must be used for one set of parameters only, or two classes would share an id
        // and a name.
        int CommandClass_GUID() const override { return 610 + Tag; }
        int* pSubTrackNr() const override { return &Cell; }
        int Num_Values() const override { return NValues; }
        // The limits are whole-number template parameters, turned into float here, and hold for
        // each value of the command alike.
        float MinValue(int) const override { return float(MinV); }
        float MaxValue(int) const override { return float(MaxV); }
        int Mul100Modulo() const override { return M; }
        // Each instantiation has its own cell, so moving one value class leaves the others on
        // subtrack 1.
        static inline int Cell = 1;
    };
    explicit TTestValuesCommand(TCustomCommandListmanager* AOwner)
        : TCustomSubTrackFadeValuesCommand(AOwner, Class()) {}
    static const TCustomCommandClass& Class() {
        static const TClassObject Instance;
        return Instance;
    }
};

using TOneValue = TTestValuesCommand<0, 1, -1000, 1000>;
using TThreeValues = TTestValuesCommand<1, 3, -1000, 1000>;
using TRotationValue = TTestValuesCommand<2, 1, -10000, 10000, 36000>;
// Range 0..1, three values.
using TUnitValues = TTestValuesCommand<3, 3, 0, 1>;

}  // namespace subtracktest
