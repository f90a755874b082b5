#pragma once
// Every export of the detection library that takes a handle, callable with
// any handle value and valid other arguments, each on a property that a live
// handle answers with another code than -43.
#include <cstdint>
#include <functional>
#include <vector>

#include "velmorafakefingerdetectionkt10/VelmoraFakeFingerDetectionKT10.h"

struct StHandleExport {
  const char* name;
  std::function<int(void*)> call;
};

inline std::vector<StHandleExport> HandleExports() {
  static std::vector<unsigned char> image(1600 * 1600, 200);
  return {
      {"DestroyHandle", [](void* h) { return FD_KT10DestroyHandle(&h); }},
      {"GetFakeFingerDetectionScore",
       [](void* h) {
         double score = 0.0;
         return FD_KT10GetFakeFingerDetectionScore(h, 1600, 1600, image.data(), image.data(), &score);
       }},
      {"GetPropertyA",
       [](void* h) {
         char buffer[16];
         unsigned int length = sizeof buffer;
         return FD_KT10GetPropertyA(h, "Version", buffer, &length);
       }},
      {"SetPropertyA", [](void* h) { return FD_KT10SetPropertyA(h, "Version", "2"); }},
      {"GetPropertyLongA",
       [](void* h) {
         int32_t value = 0;
         return FD_KT10GetPropertyLongA(h, "Version", &value);
       }},
      {"SetPropertyLongA", [](void* h) { return FD_KT10SetPropertyLongA(h, "Version", 2); }},
      {"GetPropertyDoubleA",
       [](void* h) {
         double value = 0.0;
         return FD_KT10GetPropertyDoubleA(h, "Version", &value);
       }},
      {"SetPropertyDoubleA", [](void* h) { return FD_KT10SetPropertyDoubleA(h, "Version", 2.0); }},
  };
}
