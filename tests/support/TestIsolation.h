#pragma once
// Each test starts from the state a fresh test process has, also when a whole
// test program runs its tests one after another (in any order): the test main
// runs the guards registered here around every test.
//
// A guard belongs to one piece of process-wide state (the data root, the
// global settings file, a singleton, a plain global): its BeforeTest runs
// before the test's fixture is made, its AfterTest after the fixture is gone.
// After a test (and a suite) the guards that run program code come first,
// then those of plain values, each group in the reverse order of
// registration; before a test the plain values come first.

#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>

namespace zeltest {

struct GlobalStateGuard {
    // Once, before the first test, when every global is constructed.
    std::function<void()> AtProgramStart;
    std::function<void()> BeforeTest;
    std::function<void()> AfterTest;
    // After a test suite's TearDownTestSuite.
    std::function<void()> AfterTestSuite = {};
    // A plain value: put back after the guards that run program code (which
    // may set it again while it releases a singleton).
    bool PlainValue = false;
};

// Registers a guard; call it from a static initialiser of the test program
// (answers true, for `const bool registered = RegisterGlobalStateGuard(...)`).
bool RegisterGlobalStateGuard(GlobalStateGuard Guard);

// Puts a value back after every test to the value it had before the test, and
// after every test suite to the value it had when the test program started
// (a suite's SetUpTestSuite may set it for all of its tests).
template <class Read, class Write>
bool RestoreAfterEachTest(Read Get, Write Set) {
    using Value = std::decay_t<decltype(Get())>;
    struct Values {
        Value AtStart{}, BeforeTest{};
    };
    auto v = std::make_shared<Values>();
    return RegisterGlobalStateGuard({[v, Get] { v->AtStart = Get(); }, [v, Get] { v->BeforeTest = Get(); },
                                     [v, Set] { Set(v->BeforeTest); }, [v, Set] { Set(v->AtStart); }, true});
}
template <class T, class Read, class Write>
bool RestoreAfterEachTest(T& Global, Read Get, Write Set) {
    return RestoreAfterEachTest([&Global, Get] { return Get(Global); },
                                [&Global, Set](const auto& Value) { Set(Global, Value); });
}
template <class T>
bool RestoreAfterEachTest(T& Global) {
    return RestoreAfterEachTest(
        Global, [](const T& G) { return G; }, [](T& G, const T& V) { G = V; });
}
template <class T>
bool RestoreAfterEachTest(std::atomic<T>& Global) {
    return RestoreAfterEachTest(
        Global, [](const std::atomic<T>& G) { return G.load(); }, [](std::atomic<T>& G, const T& V) { G.store(V); });
}

// The test main: runs the guards around every test (after InitGoogleTest).
void InstallGlobalStateGuards();

}  // namespace zeltest
