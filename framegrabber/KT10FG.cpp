#include "framegrabber/KT10FG.h"

#include <cstring>
#include <string>

#include "framegrabber/FGCodes.h"
#include "framegrabber/KT10Channel.h"
#include "framegrabber/KTLib.h"
#include "framegrabber/KTScannerException.h"
#include "framegrabber/PVException.h"

namespace Vlm {
namespace pv {
namespace {

constexpr int32_t kCaptureModes[] = {kFGModeLive, kFGModePreview, kFGModePreviewAutoDetect, kFGModeRolled};
constexpr int32_t kPropertyIds[] = {ClKT10Channel::kPropertyReadOnly, ClKT10Channel::kPropertyKeepInfo,
                                    ClKT10Channel::kPropertyLED, ClKT10Channel::kPropertyBeep,
                                    ClKT10Channel::kPropertyAutoCaptureBeep};

std::string PairText(const StKTPair& pair) {
  return std::to_string(pair.a) + "," + std::to_string(pair.b);
}

void StopQuietly(ClFGChannel& channel) {
  try {
    channel.StopCapture();
  } catch (...) {
  }
}

}  // namespace

// Channel by channel: a copy of the table could fail to allocate here.
ClKT10FG::~ClKT10FG() {
  for (size_t i = 0; i < ChannelCount(); ++i)
    if (const std::shared_ptr<ClFGChannel> channel = ChannelAt(i)) StopQuietly(*channel);
}

int32_t ClKT10FG::GetCaptureModes(int32_t* modes, uint32_t* count) {
  constexpr uint32_t n = sizeof(kCaptureModes) / sizeof(kCaptureModes[0]);
  if (count == nullptr) return Refuse(kFGInvalidParameter, kFGTextInvalidParameter);
  const bool fits = modes != nullptr && *count >= n;
  *count = n;
  if (!fits) return Refuse(kFGBufferTooSmall, kFGTextBufferTooSmall);
  std::memcpy(modes, kCaptureModes, sizeof(kCaptureModes));
  return 0;
}

void ClKT10FG::DoGetPropertyIds(int32_t* ids, uint32_t* count) {
  constexpr uint32_t n = sizeof(kPropertyIds) / sizeof(kPropertyIds[0]);
  if (count == nullptr) throw ClPVException(kFGTextInvalidParameter, kFGInvalidParameter);
  const bool fits = ids != nullptr && *count >= n;
  *count = n;
  if (!fits) throw ClPVException(kFGTextBufferTooSmall, kFGBufferTooSmall);
  std::memcpy(ids, kPropertyIds, sizeof(kPropertyIds));
}

ClMultiStringList ClKT10FG::BuildInfoList() {
  const std::shared_ptr<ClFGChannel> channel = Channel(1);
  auto* kt10 = dynamic_cast<ClKT10Channel*>(channel.get());
  if (kt10 == nullptr) throw ClPVException(kFGTextUnknownError, kFGUnknownError);
  kt10->EnsureOpen();
  const std::shared_ptr<CKTScanner> scanner = kt10->Scanner();
  ClMultiStringList list;
  try {
    const CKTLib& lib = CKTLib::Instance();
    const StKTPair imageSize = lib.GetImageSize(*scanner);
    const StKTPair imageDpi = lib.GetImageDPI(*scanner);
    const StKTPair previewSize = lib.GetPreviewImageSize(*scanner);
    const StKTPair previewDpi = lib.GetPreviewImageDPI(*scanner);
    const std::pair<std::string, std::string> versions = lib.GetVersionTexts(*scanner);
    for (const std::string& text :
         {std::string("KT10"), kt10->SerialNumber(), std::string("1.0"), versions.first, versions.second,
          PairText(previewSize), PairText(previewDpi), PairText(imageSize), PairText(imageDpi)})
      list.Append(text.c_str());
  } catch (const CKTScannerException& e) {
    ClKT10Channel::TranslateScannerError(e);
  }
  return list;
}

std::shared_ptr<ClFGChannel> ClKT10FG::CreateChannel() {
  return std::make_shared<ClKT10Channel>(m_nSelected.load());
}

void ClKT10FG::DoEnumerateScanners(FGScannerEntry* entries, uint32_t* count) {
  const std::vector<VLM_KT_SERIAL_NUMBER_ST> serials = CKTLib::Instance().ListScannerSerials(CKTLib::kModel);
  const uint32_t n = static_cast<uint32_t>(serials.size());
  const uint32_t room = *count;
  if (n > 0 && room >= n) {
    if (entries == nullptr) throw ClPVException(kFGTextInvalidParameter, kFGInvalidParameter);
    for (uint32_t i = 0; i < n; ++i) {
      std::memcpy(entries[i].szSerialNumber, serials[i].szSerialNumber, sizeof(serials[i].szSerialNumber));
      std::memset(entries[i].reserved, 0, sizeof(entries[i].reserved));
      entries[i].nIndex = static_cast<int32_t>(i);
    }
  }
  *count = n;
  if (room < n) throw ClPVException(kFGTextBufferTooSmall, kFGBufferTooSmall);
}

void ClKT10FG::DoSelectScanner(int32_t index) {
  // Stopped here, on the host's thread, so that no capture thread is left to
  // release its channel last.
  for (const std::shared_ptr<ClFGChannel>& channel : Channels())
    if (channel) StopQuietly(*channel);
  TakeChannels([&] { m_nSelected = index; });
}

}  // namespace pv
}  // namespace Vlm
