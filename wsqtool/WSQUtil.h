#pragma once
// Writing a document image as a WSQ file through the codec library.

#include <string>

#include "external/imagelib/ImageLib.h"

// Converts the image to 8-bit grey when needed, crops its width to a multiple
// of 4 and writes it compressed (bit rate 0.75, 8 bits, 500 ppi) to
// sFileName. True when the whole WSQ file has been written; otherwise false with
// the reason in *pReason (when given), and no partial file is left behind.
// Nothing is written once an allocation has failed (MemoryReserve::Spent).
// Throws ImageLib::EILError when the image disappears at the crop.
bool SaveImageAsWsq(ImageLib::ILDocumentImage& image, const char* sFileName, std::string* pReason = nullptr);
