#pragma once
// A multitrack control on a host widget with a project of its own, a track
// kind that shows one command class, and that command class, which paints
// its body as a filled bar. Used by the timeline window tests and the
// timeline benchmark.

#include "foundation/Global_FileTypes.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "project/CommandList.h"
#include "project/MehrSpurProjekt.h"
#include "project/ProjectServices.h"
#include "services/SearchPathServices.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QPainter>
#include <QWidget>

#include <memory>

namespace tltest {

// The track kind of the tests.
inline const TClassRef TestSpurControl_ClassRef{"TTestSpurControl", &TCustomSpurControl_ClassRef};
// A second kind, to separate runs of the first.
inline const TClassRef OtherSpurControl_ClassRef{"TOtherSpurControl", &TCustomSpurControl_ClassRef};

constexpr QRgb CommandBodyColor = 0xFF3060C0u;

// A command of the test track: a bar from its start to its end.
class TBarCommandClass : public TCustomCommandClass {
public:
    QString ClassName() const override { return "TBarCommand"; }
    const TCustomCommandClass* ClassParent() const override { return &TCustomCommand::Class(); }
    TCustomCommand* Create(TCustomCommandListmanager* AOwner) const override;
    const TCustomCommandClass& CommandClass() const override;
    const TClassRef& SpurControlClass() const override { return TestSpurControl_ClassRef; }
    int MAXAddress() const override { return 299; }
    int CommandClass_GUID() const override { return 801; }
};

class TBarCommand : public TCustomCommand {
public:
    explicit TBarCommand(TCustomCommandListmanager* AOwner) : TCustomCommand(AOwner, Class()) {}
    static const TCustomCommandClass& Class() {
        static const TBarCommandClass Instance;
        return Instance;
    }
    void Paint(TBaseCustomSpurControl* SpurControl, int, QPainter& SpurGraph) override {
        auto* Track = static_cast<TCustomSpurControl*>(SpurControl);
        const int X1 = Track->PositionToPixel(StartZeit(), true);
        const int X2 = Track->PositionToPixel(StartZeit() + Dauer(), true);
        SpurGraph.fillRect(QRect(QPoint(X1, 4), QPoint(std::max(X2 - 1, X1), Track->height() - 5)),
                           QColor::fromRgba(CommandBodyColor));
    }
};

inline TCustomCommand* TBarCommandClass::Create(TCustomCommandListmanager* AOwner) const {
    return new TBarCommand(AOwner);
}
inline const TCustomCommandClass& TBarCommandClass::CommandClass() const { return TBarCommand::Class(); }

// A track that shows the bar commands of its address.
class TTestSpurControl : public TCustomSpurControl {
public:
    using TCustomSpurControl::TCustomSpurControl;
    const TCustomSpurControlClass& SpurControlClass() const override;
    int UsedCommandListCount() override { return 1; }
    TCommandList* UsedCommandList(int, int AAddress) override {
        return TCustomSpurControl::UsedCommandList(TBarCommand::Class(), AAddress);
    }
    void PaintContents(QPainter& Graphics) override {
        PaintCommandList(UsedCommandList(0, Address()), PixelToPosition(SpurClipRect.left() - 1, true),
                         PixelToPosition(SpurClipRect.right() + 1, true), Graphics, false);
    }
};

class TTestSpurControlClass : public TCustomSpurControlClass {
public:
    const TClassRef& ClassRef() const override { return TestSpurControl_ClassRef; }
    int MaxAddress() const override { return Max; }
    TCustomSpurControl* Create(TSpurPanel* Owner) const override { return new TTestSpurControl(Owner); }
    int Max = 299;
};

inline TTestSpurControlClass& TestSpurClass() {
    static TTestSpurControlClass Instance;
    return Instance;
}
inline const TCustomSpurControlClass& TTestSpurControl::SpurControlClass() const { return TestSpurClass(); }

class TOtherSpurControlClass : public TCustomSpurControlClass {
public:
    const TClassRef& ClassRef() const override { return OtherSpurControl_ClassRef; }
    int MaxAddress() const override { return 299; }
    TCustomSpurControl* Create(TSpurPanel* Owner) const override;
};
inline const TCustomSpurControlClass& OtherSpurClass() {
    static TOtherSpurControlClass Instance;
    return Instance;
}
class TOtherSpurControl : public TCustomSpurControl {
public:
    using TCustomSpurControl::TCustomSpurControl;
    const TCustomSpurControlClass& SpurControlClass() const override { return OtherSpurClass(); }
};
inline TCustomSpurControl* TOtherSpurControlClass::Create(TSpurPanel* Owner) const {
    return new TOtherSpurControl(Owner);
}

// The track kinds of the tests, and the class lookup of the bar command
// unless the test gave one; the lookup and the kinds are taken away after
// each test (the tests' main), the tables and the access manager stay.
inline void SetUpTimelineEnvironment() {
    static bool Done = false;
    if (!Done) {
        Done = true;
        BuildFileTypeTables();
        CreateGlobalSyncThreadAccessManager();
    }
    if (!SearchPathServices().CommandClassFromID) {
        TSearchPathServices P = SearchPathServices();
        P.CommandClassFromID = [](int ID, const TCustomCommandClass* Default) {
            return ID == 801 ? &TBarCommand::Class() : Default;
        };
        SetSearchPathServices(P);
    }
    RegisterSpurControlClass(&TestSpurClass());
    RegisterSpurControlClass(&OtherSpurClass());
}

// A host of the given size with a multitrack control and an empty project.
struct TTimeline {
    QWidget Host;
    TMehrSpurControl* Control = nullptr;
    TMehrSpurProjekt* Projekt = nullptr;

    // Track width W = Width - 16 (track bar) - 153 (header and splitter).
    TTimeline(int Width, int Height) {
        SetUpTimelineEnvironment();
        Host.resize(Width, Height);
        Control = new TMehrSpurControl(&Host);
        Control->SetMehrSpurProjekt(std::make_unique<TMehrSpurProjekt>(nullptr));
        Projekt = Control->MehrSpurProjektPtr();
        Control->LayoutInOwner();
    }
    ~TTimeline() {
        delete Control;
        Control = nullptr;
    }
    TTimeline(const TTimeline&) = delete;
    TTimeline& operator=(const TTimeline&) = delete;

    void AddTracks(int Count, const TCustomSpurControlClass& Class = TestSpurClass()) {
        for (int i = 0; i < Count; ++i) Control->AddTrack(-1, &Class, false, false);
    }

    // Commands on a track address, each Length long.
    void AddCommands(const std::vector<std::tuple<int, int64_t, int64_t>>& AddressStartLength) {
        TCommandListmanager* M = Projekt->CommandListManager();
        TCommandAccess Access(M, true);
        M->SetUpdateCommands_Mode(false);
        for (const auto& [Address, Start, Length] : AddressStartLength) {
            auto* C = new TBarCommand(M);
            C->SetAddress(Address);
            C->SetStartZeit(Start);
            C->SetDauer(Length);
            C->GetParentCommandList();
        }
        M->SetUpdateCommands_Mode(true);
    }

    // The view: Min 0, Max, visible Position/Bereich; one idle pass applies it.
    void SetView(int64_t Max, int64_t Position, int64_t Bereich) {
        Control->SetMaxPosition(Max);
        Control->SetPositionBereich(Position, Bereich);
        Control->IdleAction(nullptr, 0);
    }

    int TrackWidth() const { return Control->ScrollBar()->width(); }
};

}  // namespace tltest
