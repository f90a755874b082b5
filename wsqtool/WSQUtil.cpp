#include "wsqtool/WSQUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "wsqtool/MemoryReserve.h"
#include "wsqtool/SkerrowBinding.h"
#include "wsqtool/dibutils.h"

namespace {

constexpr float kBitRate = 0.75f;
constexpr int32_t kDepth = 8;
constexpr int32_t kPixelsPerInch = 500;

bool Fail(std::string* pReason, const std::string& sText) {
  if (pReason != nullptr) *pReason = sText;
  return false;
}

// Releases the codec's output buffer on every path.
struct CodecOutput {
  uint8_t* pData = nullptr;
  int32_t nLength = 0;
  ~CodecOutput() {
    if (pData != nullptr && SkerrowCodec::Free != nullptr) SkerrowCodec::Free(&pData);
  }
};

// Writes all nLength bytes; false (errno set) when fewer were written.
bool WriteAll(int nFile, const uint8_t* pData, size_t nLength) {
  while (nLength > 0) {
    const ssize_t nWritten = ::write(nFile, pData, nLength);
    if (nWritten < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (nWritten == 0) {
      errno = EIO;
      return false;
    }
    pData += nWritten;
    nLength -= static_cast<size_t>(nWritten);
  }
  return true;
}

}  // namespace

bool SaveImageAsWsq(ImageLib::ILDocumentImage& image, const char* sFileName, std::string* pReason) {
  if (image.Dib().Width == 0) return Fail(pReason, "no image to write");
  if (!ConvertDocumentImageToGray8(image)) return Fail(pReason, "the image cannot be converted to 8-bit grey");

  CropToWidthMultipleOf4(image);
  const ImageLib::IlDocuDib dib = image.Dib();
  const int32_t nWidth = dib.Width;
  const int32_t nHeight = dib.Height;
  // The row copy below relies on 8-bit rows of exactly nWidth bytes.
  if (nWidth <= 0 || nWidth % 4 != 0 || dib.BitsPerPixel != 8 || dib.Stride != nWidth || dib.Bits == nullptr) {
    return Fail(pReason, nWidth < 4 ? "the image is narrower than 4 pixels"
                                    : "the image cannot be cropped to a width that is a multiple of 4");
  }

  CodecOutput output;
  int32_t nResult = SKERROW_OK;
  {
    const size_t nRowBytes = static_cast<size_t>(nWidth);
    std::unique_ptr<uint8_t[]> pPixels(new (std::nothrow) uint8_t[nRowBytes * static_cast<size_t>(nHeight)]);
    if (pPixels == nullptr) return Fail(pReason, "not enough memory for the pixel buffer");
    // The image stores its bottom row first; the codec wants the top row first.
    for (int32_t b = 0; b < nHeight; ++b) {
      std::memcpy(pPixels.get() + static_cast<size_t>(nHeight - 1 - b) * nRowBytes,
                  dib.Bits + static_cast<size_t>(b) * static_cast<size_t>(dib.Stride), nRowBytes);
    }
    nResult = SkerrowCodec::Compress(&output.pData, &output.nLength, kBitRate, pPixels.get(), nWidth, nHeight, kDepth,
                                     kPixelsPerInch, nullptr);
  }
  if (nResult != SKERROW_OK) {
    return Fail(pReason, "the WSQ codec failed with code " + std::to_string(nResult) + " (" +
                             SkerrowCodec::ResultText(nResult) + ")");
  }
  if (output.pData == nullptr || output.nLength <= 0) return Fail(pReason, "the WSQ codec produced no output");
  // An allocation failed on the way here and was served from the reserve.
  if (MemoryReserve::Spent()) return Fail(pReason, "out of memory");

  const int nFile = ::open(sFileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (nFile < 0) {
    return Fail(pReason, std::string("cannot create \"") + sFileName + "\": " + std::strerror(errno));
  }
  struct stat info;
  const bool bRegular = ::fstat(nFile, &info) == 0 && S_ISREG(info.st_mode);
  bool bWritten = WriteAll(nFile, output.pData, static_cast<size_t>(output.nLength));
  int nError = errno;
  if (::close(nFile) != 0 && bWritten) {
    bWritten = false;
    nError = errno;
  }
  if (!bWritten) {
    // Only a file of our own making is removed, never a device or pipe.
    if (bRegular) ::unlink(sFileName);
    return Fail(pReason, std::string("cannot write \"") + sFileName + "\": " + std::strerror(nError));
  }
  return true;
}
