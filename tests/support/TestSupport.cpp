#include "support/TestSupport.h"

#include "support/TestIsolation.h"

#include <gtest/gtest.h>

#include <QDir>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

#include <unistd.h>

namespace zeltest {

namespace {

QTemporaryDir dataRootFolder(const QString& Parent) {
    if (Parent.isEmpty()) return QTemporaryDir();
    QDir().mkpath(Parent);
    return QTemporaryDir(QDir(Parent).filePath(QStringLiteral("test-root-XXXXXX")));
}

}  // namespace

ScopedDataRoot::ScopedDataRoot(const QString& Parent) : m_dir(dataRootFolder(Parent)) {
    m_hadPrevious = qEnvironmentVariableIsSet("MIREVO_DATA_ROOT");
    if (m_hadPrevious) m_previous = qgetenv("MIREVO_DATA_ROOT");
    qputenv("MIREVO_DATA_ROOT", m_dir.path().toUtf8());
}

ScopedDataRoot::~ScopedDataRoot() {
    if (m_hadPrevious)
        qputenv("MIREVO_DATA_ROOT", m_previous);
    else
        qunsetenv("MIREVO_DATA_ROOT");
}

QString testDataDir() {
    const QByteArray v = qgetenv("ZEL_TEST_DATA");
    return v.isEmpty() ? QStringLiteral(ZEL_DEFAULT_TEST_DATA) : QString::fromUtf8(v);
}

QString buildDir() {
    const QByteArray v = qgetenv("ZEL_BUILD_DIR");
    return v.isEmpty() ? QStringLiteral(ZEL_DEFAULT_BUILD_DIR) : QString::fromUtf8(v);
}

QString screenshotPath(const QString& Name) {
    const QString folder = buildDir() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    return folder + u'/' + Name + QStringLiteral(".png");
}

namespace {

std::vector<GlobalStateGuard>& guards() {
    static std::vector<GlobalStateGuard> list;
    return list;
}

// Runs Step of every guard that has it: the plain values last after a test
// (and first before it), each group in the reverse order of registration
// after a test.
void runGuards(bool AfterTest, std::function<void()> GlobalStateGuard::*Step) {
    std::vector<GlobalStateGuard*> order;
    for (bool plain : {!AfterTest, AfterTest}) {
        const auto groupStart = order.size();
        for (GlobalStateGuard& g : guards())
            if (g.PlainValue == plain) order.push_back(&g);
        if (AfterTest) std::reverse(order.begin() + qsizetype(groupStart), order.end());
    }
    for (GlobalStateGuard* g : order)
        if (g->*Step) (g->*Step)();
}

class GuardListener : public ::testing::EmptyTestEventListener {
    void OnTestProgramStart(const ::testing::UnitTest&) override {
        runGuards(false, &GlobalStateGuard::AtProgramStart);
    }
    void OnTestStart(const ::testing::TestInfo&) override { runGuards(false, &GlobalStateGuard::BeforeTest); }
    void OnTestEnd(const ::testing::TestInfo&) override { runGuards(true, &GlobalStateGuard::AfterTest); }
    void OnTestSuiteEnd(const ::testing::TestSuite&) override { runGuards(true, &GlobalStateGuard::AfterTestSuite); }
};

// The environment, but for the data root (which has a guard of its own).
using Environment = std::map<QByteArray, QByteArray>;

Environment currentEnvironment() {
    Environment env;
    for (char** e = environ; e && *e; ++e) {
        const QByteArray entry(*e);
        const qsizetype eq = entry.indexOf('=');
        if (eq <= 0) continue;
        const QByteArray name = entry.left(eq);
        if (name != "MIREVO_DATA_ROOT") env[name] = entry.mid(eq + 1);
    }
    return env;
}

void restoreEnvironment(const Environment& Wanted) {
    const Environment now = currentEnvironment();
    for (const auto& [name, value] : now)
        if (!Wanted.count(name)) unsetenv(name.constData());
    for (const auto& [name, value] : Wanted) {
        const auto at = now.find(name);
        if (at == now.end() || at->second != value) setenv(name.constData(), value.constData(), 1);
    }
    tzset();  // a test may have set TZ
}

// Variables a test sets (audio driver, XDG folders, bus addresses, TZ).
const bool gEnvironment = [] {
    auto atStart = std::make_shared<Environment>(), beforeTest = std::make_shared<Environment>();
    return RegisterGlobalStateGuard(
        {[atStart] { *atStart = currentEnvironment(); }, [beforeTest] { *beforeTest = currentEnvironment(); },
         [beforeTest] { restoreEnvironment(*beforeTest); }, [atStart] { restoreEnvironment(*atStart); }});
}();

}  // namespace

bool RegisterGlobalStateGuard(GlobalStateGuard Guard) {
    guards().push_back(std::move(Guard));
    return true;
}

void InstallGlobalStateGuards() {
    // After the printer: end events go to the listeners in reverse order, so
    // a test's result line is printed after the guards ran.
    ::testing::UnitTest::GetInstance()->listeners().Append(new GuardListener);
}

}  // namespace zeltest
