// Captures through the plug-in: callbacks on the capture thread, in the order
// of each capture mode, with pause, disconnect, restart and the requests a
// callback may not make.

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framegrabber/SimpleBitmap.h"
#include "framegrabber/tests/PluginHost.h"
#include "synthetic/SyntheticFingerprint.h"

namespace {

using Vlm::pv::ClFramegrabber;
using Vlm::pv::ClSimpleBitmap;
using Vlm::pv::StBitmapInfoHeader;

constexpr int32_t kFlag = 0x10000000;

bool IsWhite(const uint8_t* block) {
  const StBitmapInfoHeader& h = ClSimpleBitmap::Header(block);
  const uint8_t* pixels = ClSimpleBitmap::Pixels(const_cast<uint8_t*>(block));
  for (uint32_t i = 0; i < h.nSizeImage; ++i)
    if (pixels[i] != 255) return false;
  return true;
}

// What the host's callbacks saw, in order: "started", "frame", "white frame",
// "data <mode>", "error <text>", "message <text>", "finished".
class Recorder {
 public:
  void Add(const std::string& event) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back(event);
    m_changed.notify_all();
  }
  std::vector<std::string> Events() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
  }
  size_t Count(const std::string& event) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return CountLocked(event);
  }
  // Waits (at most 10 s) until `event` was seen n times.
  bool WaitFor(const std::string& event, size_t n) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return CountLocked(event) >= n; });
  }

  // Runs on the capture thread inside the frame callback.
  std::function<void(const uint8_t* block)> onFrame;
  // The last frame's header and pixels (bottom row first).
  StBitmapInfoHeader lastHeader{};
  std::vector<uint8_t> lastPixels;

 private:
  size_t CountLocked(const std::string& event) const {
    size_t n = 0;
    for (const std::string& e : m_events) n += e == event ? 1 : 0;
    return n;
  }

  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::string> m_events;
};

Recorder& Of(void* userData) {
  return *static_cast<Recorder*>(userData);
}

void OnStarted(void* user, int32_t channel, void*) {
  EXPECT_EQ(1, channel);
  Of(user).Add("started");
}
void OnFinished(void* user, int32_t, void*) {
  Of(user).Add("finished");
}
void OnFrame(void* user, int32_t, const void* frame, void*) {
  Recorder& r = Of(user);
  const auto* block = static_cast<const uint8_t*>(frame);
  if (r.onFrame) r.onFrame(block);
  r.lastHeader = ClSimpleBitmap::Header(block);
  const uint8_t* pixels = ClSimpleBitmap::Pixels(const_cast<uint8_t*>(block));
  r.lastPixels.assign(pixels, pixels + r.lastHeader.nSizeImage);
  r.Add(IsWhite(block) ? "white frame" : "frame");
}
void OnData(void* user, int32_t, int32_t mode, const void* image, void*) {
  const StBitmapInfoHeader& h = ClSimpleBitmap::Header(static_cast<const uint8_t*>(image));
  Of(user).Add("data " + std::to_string(mode) + " " + std::to_string(h.nWidth) + "x" + std::to_string(h.nHeight));
}
void OnError(void* user, int32_t, const char* text, void*) {
  Of(user).Add(std::string("error ") + text);
}
void OnMessage(void* user, int32_t, const char* text, void*) {
  Of(user).Add(std::string("message ") + text);
}

class PluginCaptureMtTest : public PluginFixture {
 protected:
  void SetUp() override {
    PluginFixture::SetUp();
    fg = plugin.GetFrameGrabber();
    ASSERT_EQ(0, fg->SetCaptureNotifications(1, &OnStarted, &OnFinished));
  }

  int32_t Start(int32_t mode, Recorder& r) {
    return fg->StartCapture(&r, 1, mode, &OnFrame, &OnData, &OnError, &OnMessage, nullptr);
  }

  // Started exactly once, before every delivery; finished last.
  static void ExpectFramed(const std::vector<std::string>& events) {
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ("started", events.front());
    EXPECT_EQ("finished", events.back());
    for (size_t i = 1; i + 1 < events.size(); ++i) EXPECT_NE("started", events[i]) << i;
  }

  ClFramegrabber* fg = nullptr;
};

TEST_F(PluginCaptureMtTest, LiveCaptureDeliversFramesBetweenStartedAndFinished) {
  Recorder r;
  std::string threadName;
  r.onFrame = [&](const uint8_t*) {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    threadName = name;
  };
  ASSERT_EQ(0, Start(0, r));
  ASSERT_TRUE(r.WaitFor("frame", 3));
  ASSERT_EQ(0, fg->StopCapture(1));
  ExpectFramed(r.Events());
  EXPECT_EQ(1600, r.lastHeader.nWidth);
  EXPECT_EQ(1600, r.lastHeader.nHeight);
  EXPECT_EQ(19685, r.lastHeader.nXPelsPerMeter);
  EXPECT_EQ("PV3Capturing Th", threadName);  // cut to what Linux keeps
  // The counting request for the capture modes left its refusal behind.
  EXPECT_EQ("The buffer is to small", LastError(*fg));
  VlmKTSimScannerState state{};
  ASSERT_EQ(0, sim.VlmKTSim_GetScannerState("KT10S0000001", &state));
  EXPECT_EQ(3, state.captureMode);  // idle after the stop
}

TEST_F(PluginCaptureMtTest, PreviewFramesAreUpright) {
  Recorder r;
  ASSERT_EQ(0, Start(4, r));
  ASSERT_TRUE(r.WaitFor("frame", 1));
  ASSERT_EQ(0, fg->StopCapture(1));
  ASSERT_EQ(400, r.lastHeader.nWidth);
  ASSERT_EQ(400, r.lastHeader.nHeight);
  EXPECT_EQ(0u, r.Count("data 4 1600x1600"));
  // The scanner's print, as the simulator makes it. Frames move it sideways
  // (a rotation within each row), so compare the dark pixels per row: the
  // top row of the print is the last row of the bitmap.
  VlmSynthetic::StOptions options;
  options.nWidth = 400;
  options.nHeight = 400;
  options.nSeed = 1001;
  options.dRidgePeriod = 9.0 * 125 / 500;
  const VlmSynthetic::StImage print = VlmSynthetic::Generate(options);
  auto dark = [](const uint8_t* row) {
    int n = 0;
    for (int x = 0; x < 400; ++x) n += row[x] < 128 ? 1 : 0;
    return n;
  };
  int differing = 0;
  for (int y = 0; y < 400; ++y)
    differing +=
        dark(&print.aPixels[static_cast<size_t>(y) * 400]) != dark(&r.lastPixels[static_cast<size_t>(399 - y) * 400]);
  EXPECT_EQ(0, differing);
}

TEST_F(PluginCaptureMtTest, AutoDetectDeliversTheImageOfEachNewFrame) {
  Recorder r;
  ASSERT_EQ(0, Start(5, r));
  ASSERT_TRUE(r.WaitFor("data 5 1600x1600", 1));  // every 8th preview
  ASSERT_EQ(0, fg->StopCapture(1));
  const std::vector<std::string> events = r.Events();
  ExpectFramed(events);
  EXPECT_GE(r.Count("frame"), 8u);
  EXPECT_EQ(400, r.lastHeader.nWidth);
}

TEST_F(PluginCaptureMtTest, RolledCaptureDeliversEachFinishedRollOnce) {
  // Grab results 0, 0, 1, 1, 0, 1, then rolls that never end.
  const VlmKTSimRollStep steps[] = {{0, 3}, {0, 2}, {0, 0}, {0, -803}, {0, 4}, {0, 0}};
  ASSERT_EQ(0, sim.VlmKTSim_ScriptRoll(steps, 6));
  std::vector<VlmKTSimRollStep> rolling(200, VlmKTSimRollStep{0, 5});
  ASSERT_EQ(0, sim.VlmKTSim_ScriptRoll(rolling.data(), static_cast<uint32_t>(rolling.size())));
  Recorder r;
  ASSERT_EQ(0, Start(2, r));
  ASSERT_TRUE(r.WaitFor("data 2 800x752", 2));
  ASSERT_TRUE(r.WaitFor("frame", 5));
  ASSERT_EQ(0, fg->StopCapture(1));
  const std::vector<std::string> events = r.Events();
  ExpectFramed(events);
  // The thread is started paused; when its loop sees that before the channel
  // sets it running, the first grab counts as the one after a resume and is
  // dropped. So two or three frames come before the first finished roll.
  const size_t first = static_cast<size_t>(std::find(events.begin(), events.end(), "data 2 800x752") - events.begin());
  EXPECT_TRUE(first == 3 || first == 4) << first;
  ASSERT_GE(events.size(), first + 7);
  EXPECT_EQ((std::vector<std::string>{"data 2 800x752", "white frame", "white frame", "frame", "data 2 800x752",
                                      "white frame", "frame"}),
            std::vector<std::string>(events.begin() + first, events.begin() + first + 7));
  double info[2] = {};
  ASSERT_EQ(0, plugin.FGCurrentFrameInfo(0, 1, 1, info));
  int32_t status = 0;
  std::memcpy(&status, &info[1], sizeof(status));
  EXPECT_EQ(0, status);  // of the last finished roll
}

TEST_F(PluginCaptureMtTest, RolledCaptureWithKeptInformationDeliversTheRollAndKeepsItsStatus) {
  ASSERT_EQ(0, fg->SetProperty(1, 6, 1));
  // A roll that ends with a condition, then rolls that never end.
  std::vector<VlmKTSimRollStep> steps{{0, 3}, {0, -803}};
  steps.resize(200, VlmKTSimRollStep{0, 5});
  ASSERT_EQ(0, sim.VlmKTSim_ScriptRoll(steps.data(), static_cast<uint32_t>(steps.size())));
  Recorder r;
  int32_t modeWhileCapturing = -1;  // capture thread only until the stop
  r.onFrame = [&](const uint8_t*) {
    VlmKTSimScannerState state{};
    sim.VlmKTSim_GetScannerState("KT10S0000001", &state);
    modeWhileCapturing = state.captureMode;
  };
  ASSERT_EQ(0, Start(2, r));
  // Either the roll arrives or the capture ends.
  for (int i = 0; i < 1000 && r.Count("data 2 800x752") == 0 && r.Count("finished") == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(0, fg->StopCapture(1));
  const std::vector<std::string> events = r.Events();
  ExpectFramed(events);
  EXPECT_EQ(1u, r.Count("data 2 800x752"));
  for (const std::string& e : events) EXPECT_NE(0u, e.find("error")) << e;
  EXPECT_EQ(2, modeWhileCapturing);  // the mode that keeps the information
  double info[2] = {};
  ASSERT_EQ(0, plugin.FGCurrentFrameInfo(0, 1, 1, info));
  int32_t status = 0;
  std::memcpy(&status, &info[1], sizeof(status));
  EXPECT_EQ(-803, status);  // of the finished roll, kept while the next one rolls
  EXPECT_EQ(0.0, info[0]);
}

TEST_F(PluginCaptureMtTest, ResumingARolledCaptureDropsOneGrab) {
  Recorder r;
  std::vector<uint32_t> grabOfFrame;  // capture thread only until the stop
  r.onFrame = [&](const uint8_t*) {
    grabOfFrame.push_back(sim.VlmKTSim_CountCalls("VlmKTGetRollImageInfo"));
    if (grabOfFrame.size() == 2) {
      EXPECT_EQ(0, fg->PauseCapture(1, true));
    }
  };
  ASSERT_EQ(0, Start(2, r));
  ASSERT_TRUE(r.WaitFor("frame", 2));
  // Long enough for the loop to leave the callback and see the pause.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(grabOfFrame[1], sim.VlmKTSim_CountCalls("VlmKTGetRollImageInfo"));  // no grab while paused
  VlmKTSimScannerState state{};
  ASSERT_EQ(0, sim.VlmKTSim_GetScannerState("KT10S0000001", &state));
  EXPECT_EQ(3, state.captureMode);  // the scanner idles while paused
  ASSERT_EQ(0, fg->PauseCapture(1, false));
  ASSERT_TRUE(r.WaitFor("frame", 4));
  ASSERT_EQ(0, fg->StopCapture(1));
  ASSERT_GE(grabOfFrame.size(), 4u);
  EXPECT_EQ(grabOfFrame[0] + 1, grabOfFrame[1]);
  EXPECT_EQ(grabOfFrame[1] + 2, grabOfFrame[2]);  // the first grab after the resume is dropped
  EXPECT_EQ(grabOfFrame[2] + 1, grabOfFrame[3]);
}

TEST_F(PluginCaptureMtTest, DisconnectIsReportedThenTheCaptureFinishes) {
  ASSERT_EQ(0, sim.VlmKTSim_DisconnectAtGrab("KT10S0000001", 3, -60));
  Recorder r;
  ASSERT_EQ(0, Start(0, r));
  ASSERT_TRUE(r.WaitFor("finished", 1));
  EXPECT_EQ((std::vector<std::string>{"started", "frame", "frame",
                                      "error The scanner is disconnected from the host Error: 38", "finished"}),
            r.Events());
  EXPECT_EQ(0, fg->StopCapture(1));  // the thread has ended; the gone scanner is not an error
}

TEST_F(PluginCaptureMtTest, AFailedPreparationIsReportedAndFinishedWithoutStarting) {
  ASSERT_EQ(0, sim.VlmKTSim_FailNthCall("VlmKTSetCaptureMode", 1, -50));
  Recorder r;
  ASSERT_EQ(0, Start(0, r));
  ASSERT_TRUE(r.WaitFor("finished", 1));
  EXPECT_EQ((std::vector<std::string>{"error The scanner has invalid state. Error: 65", "finished"}), r.Events());
  EXPECT_EQ(0, fg->StopCapture(1));
}

TEST_F(PluginCaptureMtTest, NotInitialisedGrabsGoToTheMessageCallback) {
  const VlmKTSimFrame notReady{0, 0.0, -2, 0};
  const VlmKTSimFrame frames[] = {notReady, notReady};
  ASSERT_EQ(0, sim.VlmKTSim_ScriptFrames(VLMKTSIM_SCRIPT_IMAGE, frames, 2));
  Recorder r;
  ASSERT_EQ(0, Start(0, r));
  ASSERT_TRUE(r.WaitFor("frame", 1));
  ASSERT_EQ(0, fg->StopCapture(1));
  const std::vector<std::string> events = r.Events();
  ASSERT_GE(events.size(), 4u);
  const std::string message = "message The scanner is not initialized. Number: -2";
  EXPECT_EQ((std::vector<std::string>{message, message, "started", "frame"}),
            std::vector<std::string>(events.begin(), events.begin() + 4));
}

TEST_F(PluginCaptureMtTest, CallbacksCannotStopSelectOrDestroy) {
  Recorder r;
  std::vector<int32_t> results;
  std::string lastError;
  r.onFrame = [&](const uint8_t*) {
    if (!results.empty()) return;
    results.push_back(fg->StopCapture(1));
    results.push_back(fg->StartCapture(&r, 1, 4, &OnFrame, nullptr, nullptr, nullptr, nullptr));
    results.push_back(fg->SelectScanner(0));
    plugin.DestroyFrameGrabber();
    lastError = LastError(*fg);
    ClFramegrabber* other = plugin.GetFrameGrabber();
    results.push_back(other == fg ? 0 : other->StopCapture(1));
  };
  ASSERT_EQ(0, Start(0, r));
  ASSERT_TRUE(r.WaitFor("frame", 4));  // frames go on
  ASSERT_EQ(0, fg->StopCapture(1));
  EXPECT_EQ((std::vector<int32_t>{kFlag | 65, kFlag | 65, kFlag | 65, kFlag | 65}), results);
  EXPECT_EQ("The scanner has invalid state.", lastError);
  ExpectFramed(r.Events());
  int32_t index = -1;
  EXPECT_EQ(0, fg->GetSelectedScanner(&index));  // still the current frame grabber
}

TEST_F(PluginCaptureMtTest, ANewStartFinishesTheRunningCaptureFirst) {
  Recorder first;
  Recorder second;
  ASSERT_EQ(0, Start(0, first));
  ASSERT_TRUE(first.WaitFor("frame", 1));
  ASSERT_EQ(0, Start(4, second));
  EXPECT_EQ(1u, first.Count("finished"));  // before the new capture started
  ASSERT_TRUE(second.WaitFor("frame", 1));
  plugin.DestroyFrameGrabber();  // stops and joins
  EXPECT_EQ(1u, second.Count("finished"));
  ExpectFramed(first.Events());
  ExpectFramed(second.Events());
}

TEST_F(PluginCaptureMtTest, UnloadingThePluginStopsAForgottenCapture) {
  Recorder r;
  ASSERT_EQ(0, Start(0, r));
  ASSERT_TRUE(r.WaitFor("frame", 1));
  CloseSimulator();
  plugin.Unload();  // without DestroyFrameGrabber
  EXPECT_EQ(1u, r.Count("finished"));
  EXPECT_FALSE(ScannerLibraryLoaded());
}

}  // namespace
