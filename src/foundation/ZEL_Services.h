#pragma once
// The one way a lower layer calls a higher one.
//
// A boundary is a struct of std::function entries, T<Boundary>Services, that
// the lower layer declares together with
//     void Set<Boundary>Services(const T<Boundary>Services& Services);
//     const T<Boundary>Services& <Boundary>Services();
// The higher layer fills the struct and src/app registers it once at
// start-up, before any thread that reads it starts. Each entry documents the
// neutral answer it gives while unset; callers go through CallOr / CallIfSet
// (or a small named wrapper) so nobody tests for unset by hand.

#include <functional>
#include <utility>

// Logs, once per entry, that a registered entry was called while unset
// (foundation/ZEL_ServicesCatalog.h).
void ZelServiceEntryCalledUnset(const void* Address);
// Notes that the registered struct at Address was filled, and by which
// subsystem's registration (foundation/ZEL_ServicesCatalog.h).
void ZelServiceStructFilled(const void* Address);

// Answers Entry(Args...) when the entry is set, Neutral otherwise.
template <class R, class... Params, class N, class... Args>
R CallOr(const std::function<R(Params...)>& Entry, N&& Neutral, Args&&... A) {
    if (Entry) return Entry(std::forward<Args>(A)...);
    ZelServiceEntryCalledUnset(&Entry);
    return R(std::forward<N>(Neutral));
}

// Calls Entry(Args...) when the entry is set; answers whether it was.
template <class R, class... Params, class... Args>
bool CallIfSet(const std::function<R(Params...)>& Entry, Args&&... A) {
    if (!Entry) {
        ZelServiceEntryCalledUnset(&Entry);
        return false;
    }
    Entry(std::forward<Args>(A)...);
    return true;
}

// Storage of one boundary's registered services. Defined once per boundary in
// the lower layer's .cpp:
//     void SetXServices(const TXServices& S) { TServiceSlot<TXServices>::Set(S); }
//     const TXServices& XServices() { return TServiceSlot<TXServices>::Get(); }
template <class TServices>
class TServiceSlot {
public:
    static void Set(const TServices& Services) {
        Slot() = Services;
        ZelServiceStructFilled(&Slot());
    }
    static const TServices& Get() { return Slot(); }

private:
    static TServices& Slot() {
        static TServices Services;
        return Services;
    }
};
