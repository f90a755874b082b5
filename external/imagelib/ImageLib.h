#pragma once
// ImageLib: the small image-document pack the conversion tool uses, over
// FreeImage. An image lives in memory behind a handle; its pixels form a
// device-independent bitmap: rows stored bottom row first, each row padded
// to a multiple of 4 bytes.
//
// FreeImage (3.18) does not check every allocation it makes, with malloc or
// with the non-throwing operator new: a failed one can end the process by a
// signal, or leave a bitmap without its metadata table, which FreeImage
// itself cannot copy or release. A host keeps allocations from failing where
// FreeImage sees them (Pressling serves a failed one from a reserve and then
// stops: wsqtool/MemoryReserve.h).

#include <cstdint>
#include <stdexcept>
#include <string>

namespace ImageLib {

// The memory of one image (owned by whoever holds it; see ILFreeImage).
using ILMemoryHandle = void*;

// Error codes carried by EILError.
constexpr int32_t ErrorInvalid = 1;

class EILError : public std::runtime_error {
 public:
  EILError(int32_t nCode, const std::string& sMessage) : std::runtime_error(sMessage), m_nCode(nCode) {}
  int32_t Code() const { return m_nCode; }

 private:
  int32_t m_nCode;
};

// Loader depth option: keep the file's own colour depth (the only one offered).
constexpr int32_t ilKeepFileDepth = 5;

// Display scaling of a document image. There is no display here; the
// property is kept for the callers that set it.
enum TScaleDoc : int32_t { S_Gray_None = 0 };

// View of an image as a device-independent bitmap. All zero/null when there
// is no image.
struct IlDocuDib {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t BitsPerPixel = 0;
  int32_t Stride = 0;       // bytes from one stored row to the next (multiple of 4)
  uint8_t* Bits = nullptr;  // first stored row = bottom row of the image
  ILMemoryHandle hMem = nullptr;
};

IlDocuDib ILGetDib(ILMemoryHandle hImage);
void ILFreeImage(ILMemoryHandle hImage);

// New image of nNewWidth x nNewHeight holding columns nLeft .. nRight - 1 and
// rows nTop .. nBottom (rows counted from the top, nBottom included) of the
// source; palette and resolution are copied. Null when the rectangle is empty,
// leaves the source or does not have the new image's size.
ILMemoryHandle ILImageCopy(const IlDocuDib& source, int32_t nLeft, int32_t nTop, int32_t nRight, int32_t nBottom,
                           int32_t nNewWidth, int32_t nNewHeight);

// True for an 8-bit image whose palette is the grey ramp (value = grey level).
bool ILIsGray8(const IlDocuDib& image);
// New 8-bit grey-ramp image of the same size: colours become their luminance,
// palette entries their grey level, deeper samples their top 8 bits. Null when
// the image cannot be converted.
ILMemoryHandle ILConvertToGray8(const IlDocuDib& source);

// The document-image component: holds at most one image.
class ILDocumentImage {
 public:
  // The owner has no role without a user interface; null is fine.
  explicit ILDocumentImage(void* pOwner);
  ~ILDocumentImage();
  ILDocumentImage(const ILDocumentImage&) = delete;
  ILDocumentImage& operator=(const ILDocumentImage&) = delete;

  // Loads BMP, PNG, GIF, PCX, JPEG, PCD or TGA, told apart by content (by the
  // file name's extension when the content does not tell). The previous image
  // is released first; on failure the component has no image and false is
  // returned. nColorDepth must be ilKeepFileDepth; bShowDialog is the pack's
  // interactive option and has no effect here.
  bool LoadFromFile(const std::string& sFileName, int32_t nColorDepth, bool bShowDialog);

  IlDocuDib Dib() const { return ILGetDib(m_hImage); }
  // Makes hImage (may be null) the component's image and takes it over; the
  // previous image is released.
  void SetImage(ILMemoryHandle hImage);

  TScaleDoc ScaleDoc() const { return m_eScaleDoc; }
  void SetScaleDoc(TScaleDoc eScale) { m_eScaleDoc = eScale; }

 private:
  void* m_pOwner;
  ILMemoryHandle m_hImage = nullptr;
  TScaleDoc m_eScaleDoc = S_Gray_None;
};

}  // namespace ImageLib
