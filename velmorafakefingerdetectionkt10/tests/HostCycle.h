#pragma once
// What the hosts that load the detection library themselves share: a scan
// with one finger, and one whole host cycle through the exports.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "synthetic/SyntheticFingerprint.h"
#include "velmorafakefingerdetectionkt10/tests/DetectionApi.h"
#include "zutools/StatusCodes.h"

inline std::vector<unsigned char> OneFingerScan() {
  VlmSynthetic::StOptions options;
  options.nFingers = 1;
  return VlmSynthetic::Generate(options).aPixels;
}

// Loads the library at path, initialises it, creates a handle, scores scan
// (a score above 0), destroys the handle, uninitialises and unloads the
// library, which must then be gone. beforeUnload, when given, sees the value
// the handle had, after the uninitialisation and before the unload.
inline void LoadScoreUnload(const char* path, const std::vector<unsigned char>& scan,
                            const std::function<void(void* handle)>& beforeUnload = nullptr) {
  StDetectionApi api = LoadDetectionApi(path);
  ASSERT_EQ(api.Initialize(nullptr), ZRC_SUCCESS);
  void* handle = nullptr;
  ASSERT_EQ(api.CreateHandle(&handle), ZRC_SUCCESS);
  double score = -99.0;
  EXPECT_EQ(api.GetScore(handle, 1600, 1600, scan.data(), scan.data(), &score), ZRC_SUCCESS);
  EXPECT_GT(score, 0.0);
  void* const value = handle;
  EXPECT_EQ(api.DestroyHandle(&handle), ZRC_SUCCESS);
  EXPECT_EQ(api.Uninitialize(), ZRC_SUCCESS);
  if (beforeUnload) beforeUnload(value);
  ASSERT_EQ(dlclose(api.library), 0);
  ASSERT_EQ(dlopen(path, RTLD_NOW | RTLD_NOLOAD), nullptr) << "still mapped after dlclose";
}
