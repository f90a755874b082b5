// Pressling: converts one fingerprint image file into a WSQ file.
//   Pressling <input image file> <output WSQ file>
// Exit code 0 when the WSQ file has been written; otherwise 1 (2 for a wrong
// command line) with one line on standard error saying why.

#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "external/imagelib/ImageLib.h"
#include "platform/DynamicLibrary.h"
#include "platform/LastError.h"
#include "wsqtool/MemoryReserve.h"
#include "wsqtool/SkerrowBinding.h"
#include "wsqtool/WSQUtil.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr char kOutOfMemory[] = "out of memory";
constexpr char kOutOfMemoryLine[] = "Pressling: out of memory\n";

// Prints without allocating.
int Failure(const char* sText) {
  std::fprintf(stderr, "Pressling: %s\n", sText);
  return kExitFailure;
}

int Failure(const std::string& sText) {
  return Failure(sText.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything that reads the image: see MemoryReserve.h.
  if (!MemoryReserve::Install(kOutOfMemoryLine, kExitFailure)) return Failure(kOutOfMemory);
  try {
    if (!LoadSkerrow()) {
      if (MemoryReserve::Spent()) return Failure(kOutOfMemory);
      const std::string sWhy = Vlm::sys::FormatSystemMessage(Vlm::sys::GetLastError());
      return Failure("cannot load the WSQ codec library " + Vlm::sys::MapLibraryFileName("Skerrow.DLL") +
                     (sWhy.empty() ? std::string() : ": " + sWhy));
    }
  } catch (const std::bad_alloc&) {
    return Failure(kOutOfMemory);
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: Pressling <input image file> <output WSQ file>\n");
    return kExitUsage;
  }
  const char* sInput = argv[1];
  const char* sOutput = argv[2];

  try {
    ImageLib::ILDocumentImage image(nullptr);
    const bool bLoaded = image.LoadFromFile(sInput, ImageLib::ilKeepFileDepth, false);
    if (MemoryReserve::Spent()) return Failure(kOutOfMemory);
    if (!bLoaded) return Failure(std::string("cannot read the image file \"") + sInput + "\"");
    std::string sReason;
    if (!SaveImageAsWsq(image, sOutput, &sReason)) return Failure(MemoryReserve::Spent() ? kOutOfMemory : sReason);
  } catch (const ImageLib::EILError& e) {
    return Failure(e.what());
  } catch (const std::bad_alloc&) {
    return Failure(kOutOfMemory);
  } catch (const std::exception& e) {
    return Failure(e.what());
  }
  return 0;
}
