#include "external/velmoraorvexapi/KtFrameSource.h"

#include <cstring>
#include <mutex>

#include "synthetic/SyntheticFingerprint.h"

namespace VlmKtSim {
namespace {

constexpr int32_t kShiftCycle = 16;

// Made under the lock on first use; a generation that runs out of memory
// leaves its entry empty for the next call.
struct StBaseCache {
  std::mutex mutex;
  std::vector<uint8_t> pixels[3];
};

StBaseCache& Cache() {
  static StBaseCache cache;
  return cache;
}

}  // namespace

StFrameSize ClKtFrameSource::Size(EFrameKind kind) {
  switch (kind) {
    case EFrameKind::ePreview:
      return {400, 400, 125};
    case EFrameKind::eRoll:
      return {800, 752, 500};
    case EFrameKind::eImage:
    default:
      return {1600, 1600, 500};
  }
}

const std::vector<uint8_t>& ClKtFrameSource::Base(EFrameKind kind) {
  const int index = static_cast<int>(kind);
  StBaseCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  if (cache.pixels[index].empty()) {
    const StFrameSize size = Size(kind);
    VlmSynthetic::StOptions options;
    options.nWidth = size.nWidth;
    options.nHeight = size.nHeight;
    options.nSeed = 1000u + static_cast<uint32_t>(index);
    options.nFingers = kind == EFrameKind::eRoll ? 1 : 4;
    if (kind == EFrameKind::ePreview) options.dRidgePeriod = 9.0 * size.nDpi / 500.0;
    cache.pixels[index] = VlmSynthetic::Generate(options).aPixels;
  }
  return cache.pixels[index];
}

void ClKtFrameSource::Render(EFrameKind kind, uint64_t frame, uint8_t* pixels) {
  const StFrameSize size = Size(kind);
  const std::vector<uint8_t>& base = Base(kind);
  const size_t width = static_cast<size_t>(size.nWidth);
  const size_t shift = static_cast<size_t>(frame % kShiftCycle);
  for (int32_t y = 0; y < size.nHeight; ++y) {
    const uint8_t* src = base.data() + static_cast<size_t>(y) * width;
    uint8_t* dst = pixels + static_cast<size_t>(size.nHeight - 1 - y) * width;
    std::memcpy(dst, src + shift, width - shift);
    std::memcpy(dst + width - shift, src, shift);
  }
}

void ClKtFrameSource::RenderRoll(uint32_t shown, uint32_t parts, uint8_t* pixels) {
  const StFrameSize size = Size(EFrameKind::eRoll);
  const std::vector<uint8_t>& base = Base(EFrameKind::eRoll);
  const size_t width = static_cast<size_t>(size.nWidth);
  if (parts == 0) parts = 1;
  if (shown > parts) shown = parts;
  const size_t columns = width * shown / parts;
  for (int32_t y = 0; y < size.nHeight; ++y) {
    const uint8_t* src = base.data() + static_cast<size_t>(y) * width;
    uint8_t* dst = pixels + static_cast<size_t>(size.nHeight - 1 - y) * width;
    std::memcpy(dst, src, columns);
    std::memset(dst + columns, 255, width - columns);
  }
}

}  // namespace VlmKtSim
