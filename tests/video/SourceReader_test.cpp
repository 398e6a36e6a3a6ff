// The asynchronous source reader on a clip whose frames are coded by
// brightness (25 frames at 25 fps, a key frame every fifth): samples come
// one at a time in stream order with their own times, positions move the
// reader forward and backward, a flush cancels the outstanding read, the end
// of the stream is answered as such, and a damaged, missing or silent
// source fails the open in bounded time with its reason.

#include "platform/media/PlatformMedia_SourceReader.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "support/TestEvents.h"
#include "video/VideoTestClips.h"
#include "video/VideoTextureTestUtil.h"

using DShow::cReaderFirstVideoStream;
using DShow::IDSSourceReaderCallback;
using DShow::TDSReaderSample;
using DShow::TDSReaderView;
using DShow::TDSSourceReader;
using DShow::TDSSourceReaderOptions;

namespace {

constexpr int cFrames = 25;
constexpr int64_t cFrame = 400000;  // 40 ms

struct TAnswer {
    HRESULT Status = 0;
    uint32_t Flags = 0;
    int64_t Time = -1;
    bool HasSample = false;
    int Code = -1;  // the frame the luma codes
    QString Format;
};

// Collects the answers; a test can hold the reader's thread in the callback.
class TCollector : public IDSSourceReaderCallback {
public:
    void OnReadSample(HRESULT Status, uint32_t, uint32_t Flags, int64_t Time, const TDSReaderSample* S) override {
        TAnswer A{Status, Flags, Time, S != nullptr, -1, {}};
        if (S && S->Views > 0 && S->View[0].Planes > 0) {
            const TDSReaderView& V = S->View[0];
            const uint8_t Y =
                V.Data[V.Offset[0] + size_t(V.Rows[0] / 2) * size_t(V.Stride[0]) + size_t(V.RowBytes[0] / 2)];
            A.Code = videotest::LumaToFrame(Y);
            A.Format = S->Format.Format;
        }
        std::unique_lock L(Lock);
        Answers.push_back(A);
        Changed.notify_all();
        Changed.wait(L, [this] { return !Hold; });
    }
    void OnFlush(uint32_t) override {
        std::lock_guard L(Lock);
        ++Flushes;
        Changed.notify_all();
    }
    bool WaitAnswers(size_t Count, int MS = 10000) {
        std::unique_lock L(Lock);
        return Changed.wait_for(L, std::chrono::milliseconds(zeltest::SlowWorkMs(MS)),
                                [&] { return Answers.size() >= Count; });
    }
    bool WaitFlushes(int Count, int MS = 10000) {
        std::unique_lock L(Lock);
        return Changed.wait_for(L, std::chrono::milliseconds(zeltest::SlowWorkMs(MS)),
                                [&] { return Flushes >= Count; });
    }
    TAnswer Last() {
        std::lock_guard L(Lock);
        return Answers.empty() ? TAnswer() : Answers.back();
    }
    size_t Count() {
        std::lock_guard L(Lock);
        return Answers.size();
    }
    void SetHold(bool Value) {
        std::lock_guard L(Lock);
        Hold = Value;
        Changed.notify_all();
    }
    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<TAnswer> Answers;
    int Flushes = 0;
    bool Hold = false;
};

class SourceReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Clip = Dir.filePath("coded.webm");
        ASSERT_TRUE(videotest::MakeColourCodedClip(Clip, cFrames));
        Callback = std::make_shared<TCollector>();
    }
    // Reads one sample and returns its answer.
    TAnswer ReadOne(TDSSourceReader& R) {
        const size_t Before = Callback->Count();
        EXPECT_EQ(R.ReadSample(R.StreamIndex()), DShow::S_OK);
        EXPECT_TRUE(Callback->WaitAnswers(Before + 1));
        return Callback->Last();
    }
    QTemporaryDir Dir;
    QString Clip;
    std::shared_ptr<TCollector> Callback;
};

TEST_F(SourceReaderTest, SamplesComeInStreamOrderWithTheirTimesAndTheEndIsAnswered) {
    std::unique_ptr<TDSSourceReader> R;
    QString Error;
    ASSERT_EQ(TDSSourceReader::Create(Clip, Callback, {}, R, &Error), DShow::S_OK) << Error.toStdString();
    EXPECT_TRUE(R->Characteristics() & DShow::cSourceChar_CanSeek);
    EXPECT_FALSE(R->Characteristics() & DShow::cSourceChar_IsLive);
    EXPECT_TRUE(R->Characteristics() & DShow::cSourceChar_DoesNotUseNetwork);
    EXPECT_NEAR(double(R->Duration()), double(cFrames * cFrame), double(cFrame));
    EXPECT_EQ(R->CurrentFormat().Width, 160);
    EXPECT_EQ(R->CurrentFormat().Height, 120);
    for (int i = 0; i < cFrames; ++i) {
        const TAnswer A = ReadOne(*R);
        ASSERT_TRUE(A.HasSample) << i;
        EXPECT_EQ(A.Status, DShow::S_OK);
        EXPECT_EQ(A.Time, i * cFrame);
        EXPECT_EQ(A.Code, i);
        EXPECT_EQ(A.Format, R->CurrentFormat().Format);
    }
    // The end, as often as asked, without sample.
    for (int k = 0; k < 2; ++k) {
        const TAnswer A = ReadOne(*R);
        EXPECT_FALSE(A.HasSample);
        EXPECT_TRUE(A.Flags & DShow::cReaderFlag_EndOfStream);
        EXPECT_EQ(A.Status, DShow::S_OK);
    }
    // A position leads out of the end again.
    ASSERT_EQ(R->SetCurrentPosition(0), DShow::S_OK);
    EXPECT_EQ(ReadOne(*R).Code, 0);
}

TEST_F(SourceReaderTest, PositionsForwardAndBackwardStartAtAKeyFrameBeforeWithItsOwnTime) {
    std::unique_ptr<TDSSourceReader> R;
    ASSERT_EQ(TDSSourceReader::Create(Clip, Callback, {}, R), DShow::S_OK);
    // The first sample after a position is a key frame at or before it,
    // with its own time; reading on reaches the position.
    for (const int Frame : {17, 3, 20, 11, 24, 0}) {
        ASSERT_EQ(R->SetCurrentPosition(Frame * cFrame), DShow::S_OK);
        TAnswer A = ReadOne(*R);
        ASSERT_TRUE(A.HasSample) << Frame;
        EXPECT_LE(A.Time, Frame * cFrame) << Frame;
        EXPECT_EQ(A.Code * cFrame, A.Time) << Frame;
        while (A.HasSample && A.Time < Frame * cFrame) {
            A = ReadOne(*R);
            EXPECT_EQ(A.Code * cFrame, A.Time) << Frame;
        }
        EXPECT_EQ(A.Code, Frame);
    }
}

TEST_F(SourceReaderTest, OneReadAtATimeAndAFlushCancelsTheOutstandingOne) {
    std::unique_ptr<TDSSourceReader> R;
    ASSERT_EQ(TDSSourceReader::Create(Clip, Callback, {}, R), DShow::S_OK);
    EXPECT_EQ(R->ReadSample(7), DShow::MF_E_INVALIDSTREAMNUMBER);
    // The reader's thread is held in the callback of the first answer; a
    // second read waits outstanding and a third is refused.
    Callback->SetHold(true);
    ASSERT_EQ(R->ReadSample(R->StreamIndex()), DShow::S_OK);
    ASSERT_TRUE(Callback->WaitAnswers(1));
    ASSERT_EQ(R->ReadSample(cReaderFirstVideoStream), DShow::S_OK);
    EXPECT_EQ(R->ReadSample(R->StreamIndex()), DShow::MF_E_NOTACCEPTING);
    EXPECT_TRUE(R->ReadOutstanding());
    ASSERT_EQ(R->Flush(R->StreamIndex()), DShow::S_OK);
    EXPECT_FALSE(R->ReadOutstanding());
    Callback->SetHold(false);
    ASSERT_TRUE(Callback->WaitFlushes(1));
    // The cancelled read is never answered.
    QThread::msleep(200);
    EXPECT_EQ(Callback->Count(), 1u);
    // Reading goes on after the flush (queued frames were dropped).
    const TAnswer A = ReadOne(*R);
    EXPECT_TRUE(A.HasSample);
    EXPECT_GT(A.Time, 0);
    // Destroyed with a read outstanding and its thread held: no hang.
    Callback->SetHold(true);
    ASSERT_EQ(R->ReadSample(R->StreamIndex()), DShow::S_OK);
    ASSERT_TRUE(Callback->WaitAnswers(3));
    ASSERT_EQ(R->ReadSample(R->StreamIndex()), DShow::S_OK);
    std::thread Release([&] {
        QThread::msleep(100);
        Callback->SetHold(false);
    });
    R.reset();
    Release.join();
}

// A red clip (Y 81, U 90, V 240): the chroma planes come in the order the
// sample's format names (YV12: V before U), also when the decoder gave I420.
TEST_F(SourceReaderTest, ChromaPlanesComeInTheOrderOfTheFormat) {
    const QString Red = Dir.filePath("red.webm");
    ASSERT_TRUE(videotest::MakeOneColourI420Clip(Red, 81, 90, 240));

    struct TChroma : TCollector {
        int First = -1, Second = -1;
        QString Format;
        void OnReadSample(HRESULT Status, uint32_t Index, uint32_t Flags, int64_t Time,
                          const TDSReaderSample* S) override {
            if (S && S->View[0].Planes == 3) {
                const TDSReaderView& V = S->View[0];
                First = V.Data[V.Offset[1] + size_t(V.Stride[1]) * 10 + 10];
                Second = V.Data[V.Offset[2] + size_t(V.Stride[2]) * 10 + 10];
                Format = S->Format.Format;
            }
            TCollector::OnReadSample(Status, Index, Flags, Time, S);
        }
    };
    auto Chroma = std::make_shared<TChroma>();
    std::unique_ptr<TDSSourceReader> R;
    ASSERT_EQ(TDSSourceReader::Create(Red, Chroma, {}, R), DShow::S_OK);
    ASSERT_EQ(R->ReadSample(R->StreamIndex()), DShow::S_OK);
    ASSERT_TRUE(Chroma->WaitAnswers(1));
    if (Chroma->Format != QLatin1String("YV12")) GTEST_SKIP() << "decoded as " << Chroma->Format.toStdString();
    EXPECT_NEAR(Chroma->First, 240, 6);
    EXPECT_NEAR(Chroma->Second, 90, 6);
}

TEST_F(SourceReaderTest, DamagedMissingRefusedAndSilentSourcesFailWithTheirReason) {
    const QString Broken = Dir.filePath("broken.webm");
    {
        QFile F(Broken);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        QFile Good(Clip);
        ASSERT_TRUE(Good.open(QIODevice::ReadOnly));
        // The header of a real file, then garbage.
        F.write(Good.read(200));
        F.write(QByteArray(8192, '\x5a'));
    }
    const QString Noise = Dir.filePath("noise.webm");
    {
        QFile F(Noise);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(QByteArray(4096, 'x'));
    }
    // A server that accepts and never answers.
    QTcpServer Silent;
    ASSERT_TRUE(Silent.listen(QHostAddress::LocalHost));
    std::vector<QTcpSocket*> Held;
    QObject::connect(&Silent, &QTcpServer::newConnection, [&] { Held.push_back(Silent.nextPendingConnection()); });
    const QString Url = QStringLiteral("http://127.0.0.1:%1/clip.webm").arg(Silent.serverPort());

    struct TRow {
        QString Location;
        HRESULT Expected;
    };
    for (const TRow& Row : {TRow{Broken, DShow::VFW_E_UNKNOWN_FILE_TYPE}, TRow{Noise, DShow::VFW_E_UNKNOWN_FILE_TYPE},
                            TRow{Dir.filePath("missing.webm"), DShow::VFW_E_NOT_FOUND},
                            TRow{QStringLiteral("ftp://127.0.0.1/clip.webm"), DShow::VFW_E_UNSUPPORTED_STREAM},
                            TRow{Url, DShow::VFW_E_TIMEOUT}}) {
        TDSSourceReaderOptions Options;
        // The silent server is judged by the limit itself; a file's type is
        // found within it also on a busy machine.
        const bool Silent = Row.Expected == DShow::VFW_E_TIMEOUT;
        Options.OpenTimeOutMS = Silent ? 1500 : zeltest::SlowWorkMs(1500);
        std::unique_ptr<TDSSourceReader> R;
        QString Error;
        const auto Began = std::chrono::steady_clock::now();
        HRESULT hr = DShow::S_OK;
        // The silent server is served by this thread's event loop.
        std::atomic<bool> Done{false};
        std::thread Open([&] {
            hr = TDSSourceReader::Create(Row.Location, Callback, Options, R, &Error);
            Done = true;
        });
        // The open's limit and the work around it on an idle machine; the
        // wait scales them for a busy one.
        const int OpenMs = Silent ? 1500 : zeltest::SanitizerScaledMs(1500);
        EXPECT_TRUE(zeltest::WaitUntil([&] { return Done.load(); }, OpenMs + zeltest::SanitizerScaledMs(18500)))
            << Row.Location.toStdString();
        Open.join();
        // The media library can swallow a demultiplexer's error on a
        // damaged file; the open then ends at its time limit.
        if (Row.Location == Broken && hr == DShow::VFW_E_TIMEOUT)
            EXPECT_TRUE(Error.contains(QStringLiteral("timed out"))) << Error.toStdString();
        else
            EXPECT_EQ(hr, Row.Expected) << Row.Location.toStdString() << ": " << Error.toStdString();
        EXPECT_FALSE(R);
        EXPECT_FALSE(Error.isEmpty()) << Row.Location.toStdString();
        EXPECT_LT(std::chrono::steady_clock::now() - Began,
                  std::chrono::milliseconds(Options.OpenTimeOutMS + zeltest::SlowWorkMs(8500)))
            << Row.Location.toStdString();
    }
    for (QTcpSocket* S : Held) delete S;
}

}  // namespace
