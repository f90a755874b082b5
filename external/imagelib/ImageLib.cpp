#include "external/imagelib/ImageLib.h"

#include <FreeImage.h>

#include <cstring>

namespace ImageLib {
namespace {

FIBITMAP* AsBitmap(ILMemoryHandle hImage) {
  return static_cast<FIBITMAP*>(hImage);
}

// A new zeroed bitmap; null when it cannot be allocated.
FIBITMAP* NewBitmap(FREE_IMAGE_TYPE eType, int nWidth, int nHeight, int nBpp, unsigned nRed = 0, unsigned nGreen = 0,
                    unsigned nBlue = 0) {
  return FreeImage_AllocateT(eType, nWidth, nHeight, nBpp, nRed, nGreen, nBlue);
}

// Sample x of a row of 1, 2 or 4 bits per pixel, leftmost in the high bits.
unsigned PackedSample(const BYTE* pRow, unsigned x, unsigned nBpp) {
  const unsigned nBit = x * nBpp;
  return (pRow[nBit / 8] >> (8 - nBpp - nBit % 8)) & ((1u << nBpp) - 1);
}

void SetPackedSample(BYTE* pRow, unsigned x, unsigned nBpp, unsigned nValue) {
  const unsigned nBit = x * nBpp;
  const unsigned nShift = 8 - nBpp - nBit % 8;
  const unsigned nMask = ((1u << nBpp) - 1) << nShift;
  pRow[nBit / 8] = static_cast<BYTE>((pRow[nBit / 8] & ~nMask) | ((nValue << nShift) & nMask));
}

// Rec. 709 luminance, rounded.
BYTE Grey(unsigned r, unsigned g, unsigned b) {
  return static_cast<BYTE>(0.2126F * static_cast<float>(r) + 0.7152F * static_cast<float>(g) +
                           0.0722F * static_cast<float>(b) + 0.5F);
}

// A new 8-bit grey-ramp bitmap of the source's size, its rows filled by
// row(source row, target row, width). Null when it cannot be allocated.
template <typename RowFn>
FIBITMAP* NewGray8(FIBITMAP* pSource, RowFn row) {
  const unsigned nWidth = FreeImage_GetWidth(pSource);
  const unsigned nHeight = FreeImage_GetHeight(pSource);
  FIBITMAP* pGray = NewBitmap(FIT_BITMAP, static_cast<int>(nWidth), static_cast<int>(nHeight), 8);
  if (pGray == nullptr) return nullptr;
  RGBQUAD* pPalette = FreeImage_GetPalette(pGray);
  for (unsigned i = 0; i < 256; ++i) {
    pPalette[i].rgbRed = pPalette[i].rgbGreen = pPalette[i].rgbBlue = static_cast<BYTE>(i);
    pPalette[i].rgbReserved = 0;
  }
  for (unsigned y = 0; y < nHeight; ++y)
    row(FreeImage_GetScanLine(pSource, y), FreeImage_GetScanLine(pGray, y), nWidth);
  FreeImage_SetDotsPerMeterX(pGray, FreeImage_GetDotsPerMeterX(pSource));
  FreeImage_SetDotsPerMeterY(pGray, FreeImage_GetDotsPerMeterY(pSource));
  return pGray;
}

bool IsLoaderFormat(FREE_IMAGE_FORMAT eFormat) {
  switch (eFormat) {
    case FIF_BMP:
    case FIF_PNG:
    case FIF_GIF:
    case FIF_PCX:
    case FIF_JPEG:
    case FIF_PCD:
    case FIF_TARGA:
      return true;
    default:
      return false;
  }
}

// A standard bitmap (1 to 32 bits per pixel) as 8-bit grey: palette entries
// and colours become their luminance.
FIBITMAP* StandardToGray8(FIBITMAP* pSource) {
  const unsigned nBpp = FreeImage_GetBPP(pSource);
  if (nBpp <= 8) {
    BYTE aLevel[256] = {};
    const RGBQUAD* pPalette = FreeImage_GetPalette(pSource);
    const unsigned nColours = pPalette != nullptr ? FreeImage_GetColorsUsed(pSource) : 0;
    for (unsigned i = 0; i < nColours && i < 256; ++i) {
      aLevel[i] = Grey(pPalette[i].rgbRed, pPalette[i].rgbGreen, pPalette[i].rgbBlue);
    }
    return NewGray8(pSource, [&](const BYTE* pFrom, BYTE* pTo, unsigned nWidth) {
      for (unsigned x = 0; x < nWidth; ++x) pTo[x] = aLevel[nBpp == 8 ? pFrom[x] : PackedSample(pFrom, x, nBpp)];
    });
  }
  if (nBpp == 16) {
    const bool b565 = FreeImage_GetRedMask(pSource) == FI16_565_RED_MASK &&
                      FreeImage_GetGreenMask(pSource) == FI16_565_GREEN_MASK &&
                      FreeImage_GetBlueMask(pSource) == FI16_565_BLUE_MASK;
    return NewGray8(pSource, [&](const BYTE* pFrom, BYTE* pTo, unsigned nWidth) {
      const WORD* pPixels = reinterpret_cast<const WORD*>(pFrom);
      for (unsigned x = 0; x < nWidth; ++x) {
        const unsigned p = pPixels[x];
        pTo[x] = b565 ? Grey(((p & FI16_565_RED_MASK) >> FI16_565_RED_SHIFT) * 0xFF / 0x1F,
                             ((p & FI16_565_GREEN_MASK) >> FI16_565_GREEN_SHIFT) * 0xFF / 0x3F,
                             ((p & FI16_565_BLUE_MASK) >> FI16_565_BLUE_SHIFT) * 0xFF / 0x1F)
                      : Grey(((p & FI16_555_RED_MASK) >> FI16_555_RED_SHIFT) * 0xFF / 0x1F,
                             ((p & FI16_555_GREEN_MASK) >> FI16_555_GREEN_SHIFT) * 0xFF / 0x1F,
                             ((p & FI16_555_BLUE_MASK) >> FI16_555_BLUE_SHIFT) * 0xFF / 0x1F);
      }
    });
  }
  if (nBpp != 24 && nBpp != 32) return nullptr;
  const unsigned nBytes = nBpp / 8;
  return NewGray8(pSource, [&](const BYTE* pFrom, BYTE* pTo, unsigned nWidth) {
    for (unsigned x = 0; x < nWidth; ++x, pFrom += nBytes) {
      pTo[x] = Grey(pFrom[FI_RGBA_RED], pFrom[FI_RGBA_GREEN], pFrom[FI_RGBA_BLUE]);
    }
  });
}

// Any bitmap as an 8-bit grey-ramp bitmap; the source is left alone. The
// kinds the loader produces are converted here, into a bitmap without the
// metadata that FreeImage's own conversions would clone.
FIBITMAP* ToGray8(FIBITMAP* pSource) {
  switch (FreeImage_GetImageType(pSource)) {
    case FIT_BITMAP:
      return StandardToGray8(pSource);
    case FIT_UINT16:  // the high byte
      return NewGray8(pSource, [](const BYTE* pFrom, BYTE* pTo, unsigned nWidth) {
        const WORD* pSamples = reinterpret_cast<const WORD*>(pFrom);
        for (unsigned x = 0; x < nWidth; ++x) pTo[x] = static_cast<BYTE>(pSamples[x] >> 8);
      });
    case FIT_RGB16:
    case FIT_RGBA16: {
      const unsigned nWords = FreeImage_GetImageType(pSource) == FIT_RGB16 ? 3 : 4;
      return NewGray8(pSource, [nWords](const BYTE* pFrom, BYTE* pTo, unsigned nWidth) {
        const WORD* pSamples = reinterpret_cast<const WORD*>(pFrom);
        for (unsigned x = 0; x < nWidth; ++x, pSamples += nWords) {
          pTo[x] = Grey(pSamples[0] >> 8, pSamples[1] >> 8, pSamples[2] >> 8);
        }
      });
    }
    default: {
      // Not a kind the loader produces; FreeImage scales it to 8 bits.
      FIBITMAP* pStandard = FreeImage_ConvertToStandardType(pSource, TRUE);
      if (pStandard == nullptr) return nullptr;
      FIBITMAP* pGray = StandardToGray8(pStandard);
      FreeImage_Unload(pStandard);
      return pGray;
    }
  }
}

}  // namespace

IlDocuDib ILGetDib(ILMemoryHandle hImage) {
  IlDocuDib dib;
  FIBITMAP* pBitmap = AsBitmap(hImage);
  if (pBitmap == nullptr) return dib;
  dib.hMem = hImage;
  if (!FreeImage_HasPixels(pBitmap)) return dib;
  dib.Width = static_cast<int32_t>(FreeImage_GetWidth(pBitmap));
  dib.Height = static_cast<int32_t>(FreeImage_GetHeight(pBitmap));
  dib.BitsPerPixel = static_cast<int32_t>(FreeImage_GetBPP(pBitmap));
  dib.Stride = static_cast<int32_t>(FreeImage_GetPitch(pBitmap));
  dib.Bits = FreeImage_GetBits(pBitmap);
  return dib;
}

void ILFreeImage(ILMemoryHandle hImage) {
  if (hImage != nullptr) FreeImage_Unload(AsBitmap(hImage));
}

ILMemoryHandle ILImageCopy(const IlDocuDib& source, int32_t nLeft, int32_t nTop, int32_t nRight, int32_t nBottom,
                           int32_t nNewWidth, int32_t nNewHeight) {
  if (source.hMem == nullptr || source.Bits == nullptr) return nullptr;
  if (nLeft < 0 || nTop < 0 || nRight > source.Width || nBottom >= source.Height) return nullptr;
  if (nNewWidth <= 0 || nNewHeight <= 0) return nullptr;
  // 64-bit differences: the corners may be anywhere in the 32-bit range.
  if (int64_t{nRight} - nLeft != nNewWidth || int64_t{nBottom} - nTop + 1 != nNewHeight) return nullptr;
  // The copy is made here: FreeImage_Copy would clone the metadata too.
  FIBITMAP* pSource = AsBitmap(source.hMem);
  const unsigned nBpp = FreeImage_GetBPP(pSource);
  const unsigned nSourceHeight = FreeImage_GetHeight(pSource);
  FIBITMAP* pCopy =
      NewBitmap(FreeImage_GetImageType(pSource), nNewWidth, nNewHeight, static_cast<int>(nBpp),
                FreeImage_GetRedMask(pSource), FreeImage_GetGreenMask(pSource), FreeImage_GetBlueMask(pSource));
  if (pCopy == nullptr || FreeImage_GetBPP(pCopy) != nBpp) {
    ILFreeImage(pCopy);
    return nullptr;
  }
  // Scan lines count from the bottom row.
  for (int32_t y = 0; y < nNewHeight; ++y) {
    const BYTE* pFrom = FreeImage_GetScanLine(pSource, static_cast<int>(nSourceHeight - 1 - (nTop + y)));
    BYTE* pTo = FreeImage_GetScanLine(pCopy, nNewHeight - 1 - y);
    if (nBpp >= 8) {
      const size_t nBytes = nBpp / 8;
      std::memcpy(pTo, pFrom + nBytes * static_cast<size_t>(nLeft), nBytes * static_cast<size_t>(nNewWidth));
    } else {
      for (int32_t x = 0; x < nNewWidth; ++x) {
        SetPackedSample(pTo, static_cast<unsigned>(x), nBpp,
                        PackedSample(pFrom, static_cast<unsigned>(nLeft + x), nBpp));
      }
    }
  }
  const RGBQUAD* pPalette = FreeImage_GetPalette(pSource);
  if (pPalette != nullptr && FreeImage_GetPalette(pCopy) != nullptr) {
    std::memcpy(FreeImage_GetPalette(pCopy), pPalette, FreeImage_GetColorsUsed(pCopy) * sizeof(RGBQUAD));
  }
  FreeImage_SetDotsPerMeterX(pCopy, FreeImage_GetDotsPerMeterX(pSource));
  FreeImage_SetDotsPerMeterY(pCopy, FreeImage_GetDotsPerMeterY(pSource));
  return pCopy;
}

bool ILIsGray8(const IlDocuDib& image) {
  if (image.hMem == nullptr || image.BitsPerPixel != 8) return false;
  FIBITMAP* pBitmap = AsBitmap(image.hMem);
  return FreeImage_GetImageType(pBitmap) == FIT_BITMAP && FreeImage_GetColorType(pBitmap) == FIC_MINISBLACK;
}

ILMemoryHandle ILConvertToGray8(const IlDocuDib& source) {
  if (source.hMem == nullptr || source.Bits == nullptr) return nullptr;
  FIBITMAP* pGray = ToGray8(AsBitmap(source.hMem));
  if (pGray == nullptr) return nullptr;
  if (FreeImage_GetBPP(pGray) != 8 || FreeImage_GetColorType(pGray) != FIC_MINISBLACK) {
    FreeImage_Unload(pGray);
    return nullptr;
  }
  return pGray;
}

ILDocumentImage::ILDocumentImage(void* pOwner) : m_pOwner(pOwner) {}

ILDocumentImage::~ILDocumentImage() {
  SetImage(nullptr);
}

bool ILDocumentImage::LoadFromFile(const std::string& sFileName, int32_t nColorDepth, bool /*bShowDialog*/) {
  SetImage(nullptr);
  if (nColorDepth != ilKeepFileDepth || sFileName.empty()) return false;
  FREE_IMAGE_FORMAT eFormat = FreeImage_GetFileType(sFileName.c_str(), 0);
  if (eFormat == FIF_UNKNOWN) eFormat = FreeImage_GetFIFFromFilename(sFileName.c_str());
  if (!IsLoaderFormat(eFormat) || !FreeImage_FIFSupportsReading(eFormat)) return false;
  FIBITMAP* pBitmap = FreeImage_Load(eFormat, sFileName.c_str(), 0);
  if (pBitmap == nullptr) return false;
  if (!FreeImage_HasPixels(pBitmap) || FreeImage_GetWidth(pBitmap) == 0 || FreeImage_GetHeight(pBitmap) == 0) {
    FreeImage_Unload(pBitmap);
    return false;
  }
  SetImage(pBitmap);
  return true;
}

void ILDocumentImage::SetImage(ILMemoryHandle hImage) {
  if (hImage == m_hImage) return;
  ILFreeImage(m_hImage);
  m_hImage = hImage;
}

}  // namespace ImageLib
