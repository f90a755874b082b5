// The simulated scanner library as its callers see it: loaded with dlopen,
// listed, opened, captured from in every mode, steered by the test controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "external/velmoraorvexapi/tests/OrvexApi.h"

namespace {

const char kSixteen[] = "0123456789ABCDEF";

class ScannerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(s_api.Load(ORVEX_LIBRARY)) << dlerror(); }

  void SetUp() override {
    api.VlmKTSim_Reset();
    api.VlmKTSim_SetFramePeriod(200);
    ASSERT_EQ(0, api.VlmKTInitialize("KT10"));
  }

  void TearDown() override {
    if (handle != nullptr) api.VlmKTCloseScanner(&handle);
  }

  // Opens the scanner with this serial into `handle`.
  void Open(const char* serial = "KT10S0000001") {
    char field[16] = {};
    std::memcpy(field, serial, std::min<size_t>(16, std::strlen(serial)));
    ASSERT_EQ(0, api.VlmKTOpenScanner(&handle, field));
    ASSERT_NE(nullptr, handle);
  }

  std::vector<std::string> ListKT10(uint32_t room = 10) {
    std::vector<VLM_KT_SERIAL_NUMBER_ST> entries(room);
    uint32_t count = room;
    EXPECT_EQ(0, api.VlmKTGetSpecificScanners("KT10", entries.data(), &count));
    std::vector<std::string> serials;
    for (uint32_t i = 0; i < count; ++i)
      serials.emplace_back(entries[i].szSerialNumber, strnlen(entries[i].szSerialNumber, 16));
    return serials;
  }

  static StOrvexApi s_api;
  const StOrvexApi& api = s_api;
  VLM_KT_HANDLE handle = nullptr;
};

StOrvexApi ScannerTest::s_api;

size_t CountBelow(const std::vector<uint8_t>& pixels, uint8_t limit) {
  return static_cast<size_t>(std::count_if(pixels.begin(), pixels.end(), [&](uint8_t p) { return p < limit; }));
}

TEST_F(ScannerTest, ListsScannersByModelAndOpensThemByFullSerial) {
  const VlmKTSimScanner scanners[] = {{"A1", nullptr}, {"B2", "KT20"}, {kSixteen, "KT10"}};
  ASSERT_EQ(0, api.VlmKTSim_SetScanners(scanners, 3));
  EXPECT_EQ((std::vector<std::string>{"A1", kSixteen}), ListKT10());

  VLM_KT_SERIAL_NUMBER_ST all[4];
  uint32_t count = 4;
  ASSERT_EQ(0, api.VlmKTGetScanners(all, &count));
  EXPECT_EQ(3u, count);

  // Too little room: -702 and the number needed; the entries stay untouched.
  VLM_KT_SERIAL_NUMBER_ST one{};
  count = 1;
  EXPECT_EQ(VLM_KT_E_LIST_TOO_SMALL, api.VlmKTGetSpecificScanners("KT10", &one, &count));
  EXPECT_EQ(2u, count);
  EXPECT_EQ('\0', one.szSerialNumber[0]);

  // The 16-character serial fills the whole field; its first 15 name no scanner.
  VLM_KT_HANDLE h = nullptr;
  EXPECT_EQ(VLM_KT_E_INVALID_PARAMETER, api.VlmKTOpenScanner(&h, "0123456789ABCDE"));
  Open(kSixteen);
  VLM_KT_SERIAL_NUMBER_ST serial{};
  ASSERT_EQ(0, api.VlmKTGetSerialNumber(handle, &serial));
  EXPECT_EQ(0, std::memcmp(serial.szSerialNumber, kSixteen, 16));

  VLM_KT_HANDLE closed = handle;
  EXPECT_EQ(0, api.VlmKTCloseScanner(&handle));
  EXPECT_EQ(nullptr, handle);
  EXPECT_EQ(VLM_KT_E_INVALID_PARAMETER, api.VlmKTSetLED(closed, 1, 1));

  // Bad lists of the control side are refused.
  const VlmKTSimScanner tooLong[] = {{"0123456789ABCDEFG", nullptr}};
  EXPECT_EQ(VLM_KT_E_INVALID_PARAMETER, api.VlmKTSim_SetScanners(tooLong, 1));
  const VlmKTSimScanner twice[] = {{"A1", nullptr}, {"A1", nullptr}};
  EXPECT_EQ(VLM_KT_E_INVALID_PARAMETER, api.VlmKTSim_SetScanners(twice, 2));
}

TEST_F(ScannerTest, CallsNeedAnInitialisedLibraryAndValidArguments) {
  Open();
  EXPECT_EQ(0, api.VlmKTUninitialize());
  uint32_t count = 10;
  VLM_KT_SERIAL_NUMBER_ST entries[10];
  EXPECT_EQ(VLM_KT_E_NOT_READY, api.VlmKTGetSpecificScanners("KT10", entries, &count));
  EXPECT_EQ(VLM_KT_E_NOT_READY, api.VlmKTSetLED(handle, 0, 0));
  EXPECT_EQ(VLM_KT_E_INVALID_PARAMETER, api.VlmKTInitialize(nullptr));
  ASSERT_EQ(0, api.VlmKTInitialize("KT10"));

  int32_t w = 0;
  EXPECT_EQ(VLM_KT_E_INVALID_PARAMETER, api.VlmKTGetImageSize(handle, &w, nullptr));
  EXPECT_EQ(VLM_KT_E_INVALID_PARAMETER, api.VlmKTGetImage(handle, nullptr, 0, nullptr));
  std::vector<uint8_t> pixels(1600 * 1600);
  EXPECT_EQ(VLM_KT_E_INVALID_PARAMETER, api.VlmKTGetImage(handle, pixels.data(), 1, nullptr));
  EXPECT_EQ(VLM_KT_E_INVALID_PARAMETER, api.VlmKTGetImage(handle, pixels.data(), 2, nullptr));
  EXPECT_EQ(VLM_KT_E_INVALID_PARAMETER, api.VlmKTSetCaptureMode(handle, 6));
  EXPECT_EQ(VLM_KT_E_INVALID_PARAMETER, api.VlmKTSetLED(reinterpret_cast<VLM_KT_HANDLE>(0x42), 0, 0));
  EXPECT_EQ(VLM_KT_E_NOT_SUPPORTED, api.VlmKTLiveDetection(handle, &w));
}

TEST_F(ScannerTest, SizesAndResolutionsOfTheThreeFrameKinds) {
  Open();
  struct Row {
    decltype(api.VlmKTGetImageSize) size;
    decltype(api.VlmKTGetImageDPI) dpi;
  };
  int32_t w = 0, h = 0, x = 0, y = 0;
  ASSERT_EQ(0, api.VlmKTGetImageSize(handle, &w, &h));
  ASSERT_EQ(0, api.VlmKTGetImageDPI(handle, &x, &y));
  EXPECT_EQ(1600, w);
  EXPECT_EQ(1600, h);
  EXPECT_EQ(500, x);
  EXPECT_EQ(500, y);
  for (const Row& row : {Row{api.VlmKTGetPreviewImageSize, api.VlmKTGetPreviewImageDPI},
                         Row{api.VlmKTGetRollImageSize, api.VlmKTGetRollImageDPI}}) {
    ASSERT_EQ(0, row.size(handle, &w, &h));
    ASSERT_EQ(0, row.dpi(handle, &x, &y));
    EXPECT_EQ(0, w % 4);
    EXPECT_GT(w, 0);
    EXPECT_LT(w, 1600);
    EXPECT_GT(h, 0);
    EXPECT_GT(x, 0);
    EXPECT_EQ(x, y);
  }
}

TEST_F(ScannerTest, LiveFramesAreFingerprintsThatChangeFromFrameToFrame) {
  Open();
  ASSERT_EQ(0, api.VlmKTSetCaptureMode(handle, VLM_KT_MODE_LIVE));
  std::vector<uint8_t> a(1600 * 1600, 7), b(1600 * 1600, 7);
  VLM_KT_FRAME_INFO_ST info{-1.0, -1, -1};
  ASSERT_EQ(0, api.VlmKTGetImage(handle, a.data(), VLM_KT_IMAGE_WITH_INFO, &info));
  EXPECT_GT(info.dValue, 0.0);
  EXPECT_EQ(0, info.nStatus);
  EXPECT_EQ(0, info.nFlag);
  ASSERT_EQ(0, api.VlmKTGetImage(handle, b.data(), VLM_KT_IMAGE_PLAIN, nullptr));
  EXPECT_NE(a, b);
  // Ridges: many dark pixels, and a light background.
  EXPECT_GT(CountBelow(a, 100), a.size() / 20);
  EXPECT_LT(CountBelow(a, 200), a.size() * 3 / 4);

  VlmKTSimScannerState state{};
  ASSERT_EQ(0, api.VlmKTSim_GetScannerState("KT10S0000001", &state));
  EXPECT_EQ(2u, state.frames);
  EXPECT_EQ(VLM_KT_MODE_LIVE, state.captureMode);
}

TEST_F(ScannerTest, AutoDetectFlagsEveryEighthPreviewFrameAndPlainPreviewNone) {
  Open();
  int32_t w = 0, h = 0;
  ASSERT_EQ(0, api.VlmKTGetPreviewImageSize(handle, &w, &h));
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h);
  for (int32_t mode : {VLM_KT_MODE_AUTO_DETECT, VLM_KT_MODE_PREVIEW}) {
    ASSERT_EQ(0, api.VlmKTSetCaptureMode(handle, mode));
    std::vector<int> flagged;
    for (int i = 1; i <= 16; ++i) {
      VLM_KT_FRAME_INFO_ST info{};
      ASSERT_EQ(0, api.VlmKTGetPreviewImageInfo(handle, pixels.data(), 2, &info));
      if (info.nFlag != 0) flagged.push_back(i);
    }
    const std::vector<int> expected = mode == VLM_KT_MODE_AUTO_DETECT ? std::vector<int>{8, 16} : std::vector<int>{};
    EXPECT_EQ(expected, flagged) << mode;
  }
  EXPECT_EQ(0, api.VlmKTGetPreviewImage(handle, pixels.data()));
  EXPECT_GT(CountBelow(pixels, 100), pixels.size() / 20);
}

TEST_F(ScannerTest, RolledCaptureRunsItsRollStatusesAndRevealsTheFinger) {
  Open();
  int32_t w = 0, h = 0, s = 99;
  ASSERT_EQ(0, api.VlmKTGetRollImageSize(handle, &w, &h));
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h);
  EXPECT_EQ(VLM_KT_E_INVALID_STATE, api.VlmKTGetRollImageInfo(handle, pixels.data(), 3, &s));
  ASSERT_EQ(0, api.VlmKTSetCaptureMode(handle, VLM_KT_MODE_ROLLED));
  std::vector<int32_t> statuses;
  std::vector<size_t> dark;
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(0, api.VlmKTGetRollImageInfo(handle, pixels.data(), 3, &s));
    statuses.push_back(s);
    dark.push_back(CountBelow(pixels, 200));
  }
  EXPECT_EQ((std::vector<int32_t>{6, 5, 4, 3, 2, 1, 0, 6}), statuses);
  EXPECT_LT(dark[0], dark[6]);
  EXPECT_LE(dark[0], dark[3]);
  EXPECT_LE(dark[3], dark[6]);
}

TEST_F(ScannerTest, RollsAreServedInTheRolledAndTheKeepInformationModes) {
  Open();
  int32_t w = 0, h = 0;
  ASSERT_EQ(0, api.VlmKTGetRollImageSize(handle, &w, &h));
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h);
  const struct {
    int32_t mode;
    int32_t expected;
  } cases[] = {{VLM_KT_MODE_AUTO_DETECT, VLM_KT_E_INVALID_STATE},
               {VLM_KT_MODE_ROLLED, VLM_KT_OK},
               {VLM_KT_MODE_KEEP_INFO, VLM_KT_OK},
               {VLM_KT_MODE_IDLE, VLM_KT_E_INVALID_STATE},
               {VLM_KT_MODE_LIVE, VLM_KT_E_INVALID_STATE},
               {VLM_KT_MODE_PREVIEW, VLM_KT_E_INVALID_STATE}};
  for (const auto& c : cases) {
    ASSERT_EQ(0, api.VlmKTSetCaptureMode(handle, c.mode));
    int32_t s = 99;
    EXPECT_EQ(c.expected, api.VlmKTGetRollImageInfo(handle, pixels.data(), 3, &s)) << c.mode;
  }
  // In the keep-information mode a roll runs its statuses as in the rolled mode.
  ASSERT_EQ(0, api.VlmKTSetCaptureMode(handle, VLM_KT_MODE_KEEP_INFO));
  const VlmKTSimRollStep steps[] = {{0, 2}, {0, -804}, {0, 0}};
  ASSERT_EQ(0, api.VlmKTSim_ScriptRoll(steps, 3));
  std::vector<int32_t> statuses;
  for (int i = 0; i < 3; ++i) {
    int32_t s = 99;
    ASSERT_EQ(0, api.VlmKTGetRollImageInfo(handle, pixels.data(), 3, &s));
    statuses.push_back(s);
  }
  EXPECT_EQ((std::vector<int32_t>{2, -804, 0}), statuses);
}

TEST_F(ScannerTest, ScriptsDecideResultsInformationAndRollStatuses) {
  Open();
  ASSERT_EQ(0, api.VlmKTSetCaptureMode(handle, VLM_KT_MODE_KEEP_INFO));
  const VlmKTSimFrame frames[] = {{VLM_KT_E_NOT_READY, 0, 0, 0}, {0, 12.5, -60, 1}};
  ASSERT_EQ(0, api.VlmKTSim_ScriptFrames(VLMKTSIM_SCRIPT_IMAGE, frames, 2));
  const VlmKTSimFrame previews[] = {{0, 3.0, -2, 7}};
  ASSERT_EQ(0, api.VlmKTSim_ScriptFrames(VLMKTSIM_SCRIPT_PREVIEW, previews, 1));
  EXPECT_EQ(VLM_KT_E_INVALID_PARAMETER, api.VlmKTSim_ScriptFrames(2, frames, 1));

  std::vector<uint8_t> pixels(1600 * 1600, 7);
  VLM_KT_FRAME_INFO_ST info{};
  EXPECT_EQ(VLM_KT_E_NOT_READY, api.VlmKTGetImage(handle, pixels.data(), 2, &info));
  EXPECT_EQ(7, pixels[0]);  // nothing written
  ASSERT_EQ(0, api.VlmKTGetImage(handle, pixels.data(), 2, &info));
  EXPECT_EQ(12.5, info.dValue);
  EXPECT_EQ(-60, info.nStatus);
  EXPECT_EQ(1, info.nFlag);
  ASSERT_EQ(0, api.VlmKTGetPreviewImageInfo(handle, pixels.data(), 2, &info));
  EXPECT_EQ(3.0, info.dValue);
  EXPECT_EQ(-2, info.nStatus);
  EXPECT_EQ(7, info.nFlag);
  ASSERT_EQ(0, api.VlmKTGetImage(handle, pixels.data(), 2, &info));  // script used up
  EXPECT_EQ(0, info.nStatus);

  ASSERT_EQ(0, api.VlmKTSetCaptureMode(handle, VLM_KT_MODE_ROLLED));
  const VlmKTSimRollStep steps[] = {{0, 3}, {0, -803}, {VLM_KT_E_TRANSFER_LOST, 0}};
  ASSERT_EQ(0, api.VlmKTSim_ScriptRoll(steps, 3));
  int32_t s = 99;
  ASSERT_EQ(0, api.VlmKTGetRollImageInfo(handle, pixels.data(), 3, &s));
  EXPECT_EQ(3, s);
  ASSERT_EQ(0, api.VlmKTGetRollImageInfo(handle, pixels.data(), 3, &s));
  EXPECT_EQ(-803, s);
  EXPECT_EQ(VLM_KT_E_TRANSFER_LOST, api.VlmKTGetRollImageInfo(handle, pixels.data(), 3, &s));
  // Clearing a script returns to the usual answers.
  ASSERT_EQ(0, api.VlmKTSim_ScriptRoll(steps, 3));
  ASSERT_EQ(0, api.VlmKTSim_ScriptRoll(nullptr, 0));
  ASSERT_EQ(0, api.VlmKTGetRollImageInfo(handle, pixels.data(), 3, &s));
  EXPECT_EQ(6, s);
}

TEST_F(ScannerTest, InjectedStatusHitsTheNthCallOnly) {
  Open();
  ASSERT_EQ(0, api.VlmKTSim_FailNthCall("VlmKTSetLED", 2, VLM_KT_E_SYSTEM));
  EXPECT_EQ(0, api.VlmKTSetLED(handle, 1, 1));
  EXPECT_EQ(VLM_KT_E_SYSTEM, api.VlmKTSetLED(handle, 2, 2));
  EXPECT_EQ(0, api.VlmKTSetLED(handle, 3, 3));
  VlmKTSimScannerState state{};
  ASSERT_EQ(0, api.VlmKTSim_GetScannerState("KT10S0000001", &state));
  EXPECT_EQ(3, state.led[0]);

  // Any status, on any entry point, also one that needs no scanner.
  ASSERT_EQ(0, api.VlmKTSim_FailNthCall("VlmKTGetSpecificScanners", 1, VLM_KT_E_LIST_TOO_SMALL));
  uint32_t count = 10;
  VLM_KT_SERIAL_NUMBER_ST entries[10];
  EXPECT_EQ(VLM_KT_E_LIST_TOO_SMALL, api.VlmKTGetSpecificScanners("KT10", entries, &count));
  EXPECT_EQ(10u, count);  // no other effect

  ASSERT_EQ(0, api.VlmKTSim_FailNthCall("VlmKTBeep", 1, VLM_KT_E_NOT_AVAILABLE));
  ASSERT_EQ(0, api.VlmKTSim_FailNthCall(nullptr, 0, 0));
  EXPECT_EQ(0, api.VlmKTBeep(handle, 1, 1));
  EXPECT_EQ(VLM_KT_E_INVALID_PARAMETER, api.VlmKTSim_FailNthCall("VlmKTNoSuchCall", 1, -1));
}

TEST_F(ScannerTest, DisconnectAtAGivenGrabLeavesTheScannerGone) {
  Open();
  ASSERT_EQ(0, api.VlmKTSim_DisconnectAtGrab("KT10S0000001", 2, VLM_KT_E_TRANSFER_LOST));
  std::vector<uint8_t> pixels(1600 * 1600);
  EXPECT_EQ(0, api.VlmKTGetImage(handle, pixels.data(), 0, nullptr));
  EXPECT_EQ(VLM_KT_E_TRANSFER_LOST, api.VlmKTGetImage(handle, pixels.data(), 0, nullptr));
  EXPECT_EQ(VLM_KT_E_DISCONNECTED, api.VlmKTGetImage(handle, pixels.data(), 0, nullptr));
  EXPECT_EQ(VLM_KT_E_DISCONNECTED, api.VlmKTSetCaptureMode(handle, 3));
  EXPECT_TRUE(ListKT10().empty());
  VlmKTSimScannerState state{};
  ASSERT_EQ(0, api.VlmKTSim_GetScannerState("KT10S0000001", &state));
  EXPECT_EQ(0, state.present);
  EXPECT_EQ(1, state.openHandles);
  EXPECT_EQ(0, api.VlmKTCloseScanner(&handle));

  // A scanner taken off the list while open is gone as well.
  const VlmKTSimScanner two[] = {{"A1", nullptr}, {"B2", nullptr}};
  ASSERT_EQ(0, api.VlmKTSim_SetScanners(two, 2));
  Open("B2");
  ASSERT_EQ(0, api.VlmKTSim_SetScanners(two, 1));
  EXPECT_EQ(VLM_KT_E_DISCONNECTED, api.VlmKTSetLED(handle, 0, 0));
}

TEST_F(ScannerTest, StuckScannerAnswersNotReadyAtFramePace) {
  Open();
  api.VlmKTSim_SetFramePeriod(3000);
  ASSERT_EQ(0, api.VlmKTSim_SetStuck("KT10S0000001", 1));
  int32_t w = 0, h = 0;
  ASSERT_EQ(0, api.VlmKTGetPreviewImageSize(handle, &w, &h));
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(VLM_KT_E_NOT_READY, api.VlmKTGetPreviewImage(handle, pixels.data()));
  // Six answers take at least five frame periods: a caller that never sleeps does not spin.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(15000));
  ASSERT_EQ(0, api.VlmKTSim_SetStuck("KT10S0000001", 0));
  EXPECT_EQ(0, api.VlmKTGetPreviewImage(handle, pixels.data()));
  EXPECT_EQ(VLM_KT_E_INVALID_PARAMETER, api.VlmKTSim_SetStuck("nobody", 1));
}

TEST_F(ScannerTest, FailingInitialisationWithAndWithoutDescription) {
  api.VlmKTSim_FailInitialize(VLM_KT_E_SYSTEM);
  EXPECT_EQ(VLM_KT_E_SYSTEM, api.VlmKTInitialize("KT10"));
  EXPECT_STREQ("A system call failed", api.VlmKTGetErrorDescriptionA(VLM_KT_E_SYSTEM));
  api.VlmKTSim_SetErrorDescription(VLM_KT_E_SYSTEM, nullptr);
  EXPECT_EQ(nullptr, api.VlmKTGetErrorDescriptionA(VLM_KT_E_SYSTEM));
  api.VlmKTSim_SetErrorDescription(VLM_KT_E_SYSTEM, "USB driver missing");
  EXPECT_STREQ("USB driver missing", api.VlmKTGetErrorDescriptionA(VLM_KT_E_SYSTEM));
  EXPECT_EQ(1, api.VlmKTSim_InitializeCount());  // only the one from SetUp
  api.VlmKTSim_FailInitialize(0);
  EXPECT_EQ(0, api.VlmKTInitialize("KT10"));
  EXPECT_EQ(2, api.VlmKTSim_InitializeCount());
}

TEST_F(ScannerTest, EveryStatusHasADescription) {
  for (int32_t status : {0, -2, -44, -50, -60, -61, -103, -105, -702, -1005}) {
    const char* text = api.VlmKTGetErrorDescriptionA(status);
    ASSERT_NE(nullptr, text) << status;
    EXPECT_GT(std::strlen(text), 5u);
  }
  EXPECT_EQ(nullptr, api.VlmKTGetErrorDescriptionA(-4711));
}

TEST_F(ScannerTest, AutoCaptureBeepPropertyAndVersionTexts) {
  Open();
  char buffer[50];
  int32_t length = 50;
  ASSERT_EQ(0, api.VlmKTGetPropertyA(handle, "AUTO_CAPTURE_BEEP", buffer, &length));
  EXPECT_STREQ("1", buffer);
  EXPECT_EQ(1, length);
  ASSERT_EQ(0, api.VlmKTSetPropertyA(handle, "AUTO_CAPTURE_BEEP", "12abc"));
  length = 50;
  ASSERT_EQ(0, api.VlmKTGetPropertyA(handle, "AUTO_CAPTURE_BEEP", buffer, &length));
  EXPECT_STREQ("12abc", buffer);
  length = 5;  // no room for the NUL
  EXPECT_EQ(VLM_KT_E_INVALID_PARAMETER, api.VlmKTGetPropertyA(handle, "AUTO_CAPTURE_BEEP", buffer, &length));
  EXPECT_EQ(5, length);
  EXPECT_EQ(VLM_KT_E_NOT_SUPPORTED, api.VlmKTSetPropertyA(handle, "LIVE_DETECTION", "1"));

  // The size word comes back as the text's length, so a caller that reuses it
  // for the next request offers less room than it has.
  char version[256];
  int32_t size = 256;
  ASSERT_EQ(0, api.VlmKTGetVersionInfo(handle, VLM_KT_VERSION_LIBRARY, version, &size));
  EXPECT_EQ(static_cast<int32_t>(std::strlen(version)), size);
  EXPECT_NE(nullptr, std::strstr(version, "VelmoraOrvexAPI"));
  EXPECT_EQ(VLM_KT_E_INVALID_PARAMETER, api.VlmKTGetVersionInfo(handle, VLM_KT_VERSION_FIRMWARE, version, &size));
  size = 256;
  ASSERT_EQ(0, api.VlmKTGetVersionInfo(handle, VLM_KT_VERSION_FIRMWARE, version, &size));
  EXPECT_NE(nullptr, std::strstr(version, "KT10"));
  EXPECT_EQ(VLM_KT_E_INVALID_PARAMETER, api.VlmKTGetVersionInfo(handle, 2, version, &size));
}

TEST_F(ScannerTest, LedBeepDisplayAndConditionReachTheScanner) {
  Open();
  ASSERT_EQ(0, api.VlmKTSetLED(handle, 0x12, 0x1234));
  ASSERT_EQ(0, api.VlmKTBeep(handle, 3, 100));
  ASSERT_EQ(0, api.VlmKTSetDisplayData(handle, 0, 7, 9));
  EXPECT_EQ(VLM_KT_E_INVALID_PARAMETER, api.VlmKTSetDisplayData(handle, 1, 7, 9));
  ASSERT_EQ(0, api.VlmKTSim_SetCondition("KT10S0000001", 0x80000001u));
  uint32_t condition = 0;
  int32_t other = -1;
  ASSERT_EQ(0, api.VlmKTGetScannerCondition(handle, &condition, &other));
  EXPECT_EQ(0x80000001u, condition);
  VlmKTSimScannerState state{};
  ASSERT_EQ(0, api.VlmKTSim_GetScannerState("KT10S0000001", &state));
  EXPECT_EQ(0x12, state.led[0]);
  EXPECT_EQ(0x1234, state.led[1]);
  EXPECT_EQ(3, state.beep[0]);
  EXPECT_EQ(100, state.beep[1]);
  EXPECT_EQ(1, state.beeps);
  EXPECT_EQ(7, state.display[0]);
  EXPECT_EQ(9, state.display[1]);
  EXPECT_EQ(1, state.openHandles);
}

TEST_F(ScannerTest, RecordsEveryCallWithItsArguments) {
  const VlmKTSimScanner scanners[] = {{kSixteen, nullptr}};
  ASSERT_EQ(0, api.VlmKTSim_SetScanners(scanners, 1));
  api.VlmKTSim_ClearCalls();
  ListKT10(10);
  Open(kSixteen);
  api.VlmKTSetLED(handle, 18, 4660);
  char buffer[50];
  int32_t length = 50;
  api.VlmKTGetPropertyA(handle, "AUTO_CAPTURE_BEEP", buffer, &length);
  api.VlmKTGetErrorDescriptionA(-60);
  VLM_KT_HANDLE closing = handle;
  api.VlmKTCloseScanner(&handle);
  api.VlmKTSetLED(closing, 0, 0);
  api.VlmKTSetLED(nullptr, 0, 0);
  EXPECT_EQ((std::vector<std::string>{
                "VlmKTGetSpecificScanners(\"KT10\",ptr,10)",
                "VlmKTOpenScanner(ptr,\"0123456789ABCDEF\")",
                "VlmKTSetLED([0123456789ABCDEF],18,4660)",
                "VlmKTGetPropertyA([0123456789ABCDEF],\"AUTO_CAPTURE_BEEP\",ptr,50)",
                "VlmKTGetErrorDescriptionA(-60)",
                "VlmKTCloseScanner([0123456789ABCDEF])",
                "VlmKTSetLED([?],0,0)",
                "VlmKTSetLED([null],0,0)",
            }),
            api.Calls());
  EXPECT_EQ(3u, api.VlmKTSim_CountCalls("VlmKTSetLED"));
  char small[8];
  EXPECT_EQ(40, api.VlmKTSim_GetCall(1, small, sizeof(small)));
  EXPECT_STREQ("VlmKTOp", small);
  EXPECT_EQ(-1, api.VlmKTSim_GetCall(8, small, sizeof(small)));
  api.VlmKTSim_ClearCalls();
  EXPECT_EQ(0u, api.VlmKTSim_CallCount());
}

TEST_F(ScannerTest, FramesArePacedAtTheFramePeriod) {
  Open();
  api.VlmKTSim_SetFramePeriod(4000);
  std::vector<uint8_t> pixels(1600 * 1600);
  ASSERT_EQ(0, api.VlmKTGetImage(handle, pixels.data(), 0, nullptr));
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 5; ++i) ASSERT_EQ(0, api.VlmKTGetImage(handle, pixels.data(), 0, nullptr));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(16000));
}

}  // namespace
