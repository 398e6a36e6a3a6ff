// Result-code table, renderer log source and the one result check.
#include "renderer_foundation/QMX_Renderer_Types.h"
#include "renderer_foundation/QMX_DXErrors.h"
#include "support/TestLog.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Checks how result codes become text, log lines, message boxes and exceptions. DXErrorText looks
// up a code, DXResultToString wraps it for display, and DXCheckResult puts the caller's words in
// front and reports it. The renderer state and the message box are reached through process-wide
// service records. Each guard installs such a record and puts an empty one back when its scope
// ends, also when an ASSERT leaves the test early.
struct ServicesGuard {
    explicit ServicesGuard(const TRendererServices& S) { SetRendererServices(S); }
    ~ServicesGuard() { SetRendererServices({}); }
};

struct WindowLayerGuard {
    explicit WindowLayerGuard(const TWindowLayerServices& S) { SetWindowLayerServices(S); }
    ~WindowLayerGuard() { SetWindowLayerServices({}); }
};

}  // namespace

TEST(DXErrorText, RowsAndTheirForms) {
    struct Case {
        uint32_t Code;
        const char* Expected;
    };
    // The forms vary with the row: a name with quoted text, a name with plain text, or a name
    // alone. Where two constants share a value, the names are joined with &. Codes 0x00000005 and
    // 0x80070005 are separate rows, so the lookup must use all 32 bits. A code without a row gives
    // an empty string.
    const Case cases[] = {
        {0x00000000u, "S_OK, \"The function completed successfully\""},
        {0x00000001u, "S_FALSE, \"Call successful, but returned FALSE\""},
        {0x887A0023u, "DXGI_ERROR_REMOTE_CLIENT_DISCONNECTED, \"Reserved\""},
        {0x88880002u, "LEAP_E_INVALID_ARGUMENT"},
        {0xC00D36B0u, "MF_E_PLATFORM_NOT_INITIALIZED,  Platform not initialized. Please call MFStartup()"},
        {0x88960003u, "XAUDIO2_E_XAPO_CREATION_FAILED, XAudio2 failed to initialize an XAPO effect"},
        {0x00000005u, "DXERROR_ACCESS_DENIED, \"Access is denied.\""},
        {0x80070005u, "E_ACCESSDENIED, \"Access is denied\""},
        {0x8007000Cu,
         "DXERROR_INVALID_ACCESS & DIERR_NOTACQUIRED, \"The operation cannot be performed unless the "
         "device is acquired.\""},
        {0x00040003u, "Unknown, \"End of stream. Sample not updated.\""},
        {0x887E0001u, ""},  // a Direct3D 12 code: not in the table
        {0x087A0001u, ""},  // a DXGI status code
        {0x00000007u, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DXErrorText(int32_t(c.Code)), QString::fromUtf8(c.Expected)) << std::hex << c.Code;

    EXPECT_TRUE(DXErrorText(int32_t(0x887A0002u)).startsWith(QStringLiteral("DXGI_ERROR_NOT_FOUND, \"1.: ")));
    const QString joined = DXErrorText(int32_t(0x80040200u));
    EXPECT_TRUE(joined.startsWith(QStringLiteral("DIERR_INSUFFICIENTPRIVS & VFW_E_INVALIDMEDIATYPE, \"")));
    // The names before the first quote already contain " & ", so the search starts at the quote to
    // prove that the descriptions are joined as well.
    EXPECT_TRUE(joined.mid(joined.indexOf(u'"')).contains(QStringLiteral(" & ")));
    // Every code the renderer produces itself has a line.
    for (uint32_t code : {0x80004001u, 0x80004002u, 0x80004003u, 0x80004005u, 0x8000FFFFu, 0x8007000Eu, 0x80070057u,
                          0x887A0005u, 0x887A0006u, 0x887A0007u, 0x887A0027u})
        EXPECT_FALSE(DXErrorText(int32_t(code)).isEmpty()) << std::hex << code;

    QString a, b;
    // Two lookups of the same code may run at once here. The join has to come before a is read.
    std::thread t([&] { a = DXErrorText(int32_t(0x887A0005u)); });
    b = DXErrorText(int32_t(0x887A0005u));
    t.join();
    EXPECT_EQ(a, b);
}

TEST(RendererLog, SourceFollowsTheRendererState) {
    zeltest::LogCapture log;
    RendererHintText(QStringLiteral("before"));
    TRendererLogState state;
    TRendererServices services = RendererServices();
    // The state is captured by reference, so changes made below take effect without installing the
    // services again.
    services.RendererState = [&] { return state; };
    // Declared after state and therefore destroyed first, so the installed callback never outlives
    // the variable it reads.
    ServicesGuard guard(services);
    state.Exists = true;
    state.Initialized = true;
    // 3723004 ms = 3600000 + 2 x 60000 + 3 x 1000 + 4, printed as 1:02:03.004.
    state.PlayPositionMS = 3723004;
    state.RenderFrameNr = 77;
    RendererHintText(QStringLiteral("rendering"));
    state.PlayPositionMS = -1500;
    RendererHintText(QStringLiteral("negative"));
    // Initialized is still true, yet the position and frame number must disappear while
    // initialising runs.
    state.Initializing = true;
    RendererHintText(QStringLiteral("re-initialising"));
    RendererHintText(QStringLiteral("own"), false, QStringLiteral("Mine"));
    EXPECT_EQ(
        log.SourceAndTexts(),
        (QStringList{QStringLiteral("ZEL-Renderer|before"), QStringLiteral("ZEL-Renderer[1:02:03.004  #77]|rendering"),
                     QStringLiteral("ZEL-Renderer[-0:00:01.500  #77]|negative"),
                     QStringLiteral("ZEL-Renderer|re-initialising"), QStringLiteral("Mine|own")}));
    for (const auto& line : log.Lines()) EXPECT_TRUE(line.AddToLog);
}

TEST(DXCheckResult, FailureAndSuccessLines) {
    zeltest::LogCapture log;
    QString text = QStringLiteral("untouched");
    EXPECT_EQ(
        DXCheckResult(E_INVALIDARG, false, false, QStringLiteral("CreateCommittedResource"), false, QString(), &text),
        E_INVALIDARG);
    const QString failLine =
        QStringLiteral("CreateCommittedResource: FAILED: ERROR [0x80070057: ") + DXErrorText(E_INVALIDARG) + u']';
    EXPECT_EQ(text, failLine);
    // Without a caller's text the "FAILED" prefix goes too, and a code without a table row reads
    // "unknown".
    EXPECT_EQ(DXCheckResult(int32_t(0x80001234u), false, false, QString(), false, QString(), &text),
              int32_t(0x80001234u));
    EXPECT_EQ(text, QStringLiteral("ERROR [0x80001234: unknown]"));

    text = QStringLiteral("untouched");
    // Success without a caller's text leaves no log line and does not write to the output string.
    DXCheckResult(S_OK, false, false, QString(), true, QString(), &text);
    EXPECT_EQ(text, QStringLiteral("untouched"));
    // The fifth argument asks for success to be logged. It is false here, so the expected list has
    // no line for this call.
    DXCheckResult(S_OK, false, false, QStringLiteral("Run"), false);
    DXCheckResult(S_FALSE, false, false, QStringLiteral("Run"), true);
    DXCheckResult(S_OK, false, false, QStringLiteral("Run"), true);
    // A positive code other than S_FALSE is a success and is logged as a plain OK.
    DXCheckResult(int32_t(0x087A0001u), false, false, QStringLiteral("Run"), true);
    EXPECT_EQ(log.Texts(),
              (QStringList{failLine, QStringLiteral("ERROR [0x80001234: unknown]"), QStringLiteral("Run: OK(S_FALSE)"),
                           QStringLiteral("Run: OK"), QStringLiteral("Run: OK")}));
    EXPECT_EQ(DXResultToString(0), QStringLiteral("OK"));
}

TEST(DXCheckResult, BoxOnlyOnTheMainThreadThenRaise) {
    zeltest::LogCapture log;
    QStringList boxes;
    TWindowLayerServices services;
    // Records the box instead of showing it, so the test does not wait for a click. The time-out
    // is appended to the text and can be compared with it.
    services.MessageBox = [&](const QString& Text, const QString& Caption, int, int TimeOut) {
        boxes << Caption + Text + QString::number(TimeOut);
        return 1;
    };
    WindowLayerGuard guard(services);
    try {
        DXCheckResult(E_FAIL, true, true, QStringLiteral("Lock"));
        ADD_FAILURE() << "no EDirectX";
    } catch (const EDirectX& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Lock: FAILED: ") + DXResultToString(E_FAIL));
    }
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0],
              QStringLiteral("DX-Error: Lock: FAILED: ") + DXResultToString(E_FAIL) + QStringLiteral("20000"));

    bool raised = false;
    std::thread render([&] {
        // The exception must be caught inside the thread, since one that leaves a thread function
        // ends the process.
        try {
            DXCheckResult(E_FAIL, true, true, QStringLiteral("Render"));
        } catch (const EDirectX&) {
            raised = true;
        }
    });
    render.join();
    EXPECT_TRUE(raised);
    // The count stays at the one box from the main thread. The render thread still logs the
    // failure and raises.
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_EQ(log.CountContaining(QStringLiteral("Render: FAILED")), 1);
}

TEST(AlignToMultiple, AllForms) {
    // The results match (v + 255) / 256 x 256 in the argument's own type. 1000 gives 1255 / 256 =
    // 4, so 1024. -300 gives -45 / 256 = 0. 0xFFFFFFFF wraps to 254 in 32 bits and ends at 0, but
    // has room to grow in 64 bits.
    EXPECT_EQ(AlignToMultiple(int32_t(1000), 256u), 1024);
    EXPECT_EQ(AlignToMultiple(int32_t(1024), 256u), 1024);
    EXPECT_EQ(AlignToMultiple(int32_t(0), 256u), 0);
    EXPECT_EQ(AlignToMultiple(int64_t(-300), 256u), 0);           // toward zero
    EXPECT_EQ(AlignToMultiple(uint32_t(0xFFFFFFFFu), 256u), 0u);  // wraps in 32 bits
    EXPECT_EQ(AlignToMultiple(uint64_t(0xFFFFFFFFu), 256u), 0x100000000ull);
}
