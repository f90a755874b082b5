// The KT10 channel used by a capture thread and host threads at once.
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "framegrabber/tests/FakeCaptureThread.h"
#include "framegrabber/tests/SimulatorFixture.h"

namespace {

using Vlm::pv::ClCaptureThreadControl;

class ChannelMtTest : public SimulatorFixture {};

// A KT10 channel with its real capture thread, which the test can reach to
// end a capture that a stop failed to end.
class WatchedChannel : public Vlm::pv::ClKT10Channel {
 public:
  using ClKT10Channel::ClKT10Channel;
  std::atomic<ClCaptureThreadControl*> thread{nullptr};

 protected:
  std::unique_ptr<ClCaptureThreadControl> CreateCaptureThread(const Vlm::pv::ClCaptureCallbacks& callbacks) override {
    std::unique_ptr<ClCaptureThreadControl> created = ClKT10Channel::CreateCaptureThread(callbacks);
    thread = created.get();
    return created;
  }
};

// Host state shared with the frame callback.
struct StCallbackHost {
  Vlm::pv::ClKT10Channel* channel = nullptr;
  int pauses = 0;  // pause and resume pairs per frame
  std::atomic<int> frames{0};
  std::atomic<int> failures{0};
  std::atomic<bool> quiet{false};  // no more pausing
};

// Pauses and resumes the capture, as a host's frame callback may.
void PauseAndResumeInFrame(void* user, int32_t, const void*, void*) {
  auto& host = *static_cast<StCallbackHost*>(user);
  ++host.frames;
  for (int i = 0; i < host.pauses && !host.quiet.load(); ++i) {
    try {
      host.channel->PauseCapture(true);
      host.channel->PauseCapture(false);
    } catch (...) {
      ++host.failures;
    }
  }
}

void CountFrame(void* user, int32_t, const void*, void*) {
  ++static_cast<StCallbackHost*>(user)->frames;
}

template <typename Predicate>
bool WaitUntil(Predicate done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

TEST_F(ChannelMtTest, AStopEndsTheCaptureWhileCallbacksPauseAndResume) {
  constexpr int kRounds = 40;
  constexpr auto kStopLimit = std::chrono::seconds(5);
  sim.VlmKTSim_SetFramePeriod(1000);
  WatchedChannel channel(0);
  int hung = 0;
  for (int round = 0; round < kRounds && hung == 0; ++round) {
    StCallbackHost host;
    host.channel = &channel;
    host.pauses = 100 + 50 * (round % 4);
    channel.StartCapture(&host, 1, 0, &PauseAndResumeInFrame, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return host.frames.load() > 0; }, std::chrono::seconds(5))) << round;
    // The stop comes from another host thread while the callback is at work.
    std::future<void> stop = std::async(std::launch::async, [&] { channel.StopCapture(); });
    if (stop.wait_for(kStopLimit) != std::future_status::ready) {
      ++hung;
      ADD_FAILURE() << "round " << round << ": the stop did not return";
      // Quiet the callback, then end the capture so the stop can return.
      host.quiet = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      channel.thread.load()->SetState(ClCaptureThreadControl::eStopped);
    }
    stop.get();
    EXPECT_EQ(0, host.failures.load()) << round;
    EXPECT_EQ(3, channel.ScannerCaptureMode()) << round;
    VlmKTSimScannerState state{};
    ASSERT_EQ(0, sim.VlmKTSim_GetScannerState("KT10S0000001", &state));
    EXPECT_EQ(3, state.captureMode) << round;  // idle after the stop
  }
  EXPECT_EQ(0, hung);
}

TEST_F(ChannelMtTest, AReaderDuringACaptureSeesOnlyPairsThatGrabsProduced) {
  // Scripted previews (value i + 0.25, status 100 + i); later unscripted ones
  // give value 60 to 99 with status 0. A frame takes longer than the pause
  // between grabs, so each grab waits for the scanner.
  constexpr int kFrames = 60;
  sim.VlmKTSim_SetFramePeriod(10000);
  std::vector<VlmKTSimFrame> frames;
  for (int i = 1; i <= kFrames; ++i) frames.push_back({0, i + 0.25, 100 + i, 0});
  ASSERT_EQ(0, sim.VlmKTSim_ScriptFrames(VLMKTSIM_SCRIPT_PREVIEW, frames.data(), kFrames));
  auto produced = [&](double value, int32_t status) {
    if (status == 0) return value == 0.0 || (value >= 60.0 && value <= 99.0 && value == static_cast<int>(value));
    return status > 100 && status <= 100 + kFrames && value == (status - 100) + 0.25;
  };
  Vlm::pv::ClKT10Channel channel(0);
  channel.SetProperty(6, 1);
  StCallbackHost host;
  channel.StartCapture(&host, 1, 4, &CountFrame, nullptr, nullptr, nullptr, nullptr);
  int mixed = 0, reads = 0, scripted = 0;
  double mixedValue = 0.0;
  int32_t mixedStatus = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (host.frames.load() < kFrames && std::chrono::steady_clock::now() < end) {
    uint8_t record[12];
    channel.GetFrameInfo(1, record);
    double value;
    int32_t status;
    std::memcpy(&value, record, 8);
    std::memcpy(&status, record + 8, 4);
    ++reads;
    if (status > 100) ++scripted;
    if (!produced(value, status)) {
      if (mixed++ == 0) {
        mixedValue = value;
        mixedStatus = status;
      }
    }
    std::this_thread::yield();
  }
  channel.StopCapture();
  EXPECT_GE(host.frames.load(), kFrames);
  EXPECT_GT(scripted, 0);
  EXPECT_EQ(0, mixed) << "of " << reads << " reads; first: value " << mixedValue << ", status " << mixedStatus;
}

TEST_F(ChannelMtTest, FrameValueAndStatusAreNeverTorn) {
  constexpr int kFrames = 300;
  sim.VlmKTSim_SetFramePeriod(20);
  std::vector<VlmKTSimFrame> frames;
  for (int i = 1; i <= kFrames; ++i) frames.push_back({0, static_cast<double>(i), i, 0});
  ASSERT_EQ(0, sim.VlmKTSim_ScriptFrames(VLMKTSIM_SCRIPT_PREVIEW, frames.data(), kFrames));
  Vlm::pv::ClKT10Channel channel(0);
  channel.SetProperty(6, 1);
  channel.ApplyCaptureMode(4);

  std::atomic<bool> done{false};
  std::thread capture([&] {
    std::vector<uint8_t> pixels(400 * 400);
    for (int i = 0; i < kFrames; ++i) channel.GrabFrame(4, nullptr, pixels.data(), 0);
    done = true;
  });
  int torn = 0, reads = 0;
  while (!done) {
    uint8_t record[12];
    channel.GetFrameInfo(1, record);
    double value;
    int32_t status;
    std::memcpy(&value, record, 8);
    std::memcpy(&status, record + 8, 4);
    // Every grab's pair has value == status, the pair before the first (0, 0).
    if (value != static_cast<double>(status)) ++torn;
    ++reads;
    EXPECT_EQ(1, channel.GetProperty(6));
  }
  capture.join();
  EXPECT_EQ(0, torn) << reads << " reads";
  uint8_t record[12];
  channel.GetFrameInfo(1, record);
  int32_t status;
  std::memcpy(&status, record + 8, 4);
  EXPECT_EQ(kFrames, status);
}

TEST_F(ChannelMtTest, StopEndsTheRetryOfAStuckScanner) {
  TestChannel channel(0);
  std::atomic<int> grabs{0};
  std::atomic<int> result{-1};
  channel.work = [&](TestChannel& c) {
    std::vector<uint8_t> pixels(1600 * 1600);
    c.ApplyCaptureMode(0);
    result = c.GrabFrame(0, nullptr, pixels.data(), 0);
    ++grabs;
  };
  ASSERT_EQ(0, sim.VlmKTSim_SetStuck("KT10S0000001", 1));
  channel.StartCapture(nullptr, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
  while (sim.VlmKTSim_CountCalls("VlmKTGetImage") < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto start = std::chrono::steady_clock::now();
  channel.StopCapture();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(1, grabs.load());
  EXPECT_EQ(0, result.load());  // a cut grab delivers nothing new
  EXPECT_EQ(3, channel.ScannerCaptureMode());
}

}  // namespace
