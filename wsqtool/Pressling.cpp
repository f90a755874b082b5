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
#include "wsqtool/SkerrowBinding.h"
#include "wsqtool/WSQUtil.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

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
  try {
    if (!LoadSkerrow()) {
      const std::string sWhy = Vlm::sys::FormatSystemMessage(Vlm::sys::GetLastError());
      return Failure("cannot load the WSQ codec library " + Vlm::sys::MapLibraryFileName("Skerrow.DLL") +
                     (sWhy.empty() ? std::string() : ": " + sWhy));
    }
  } catch (const std::bad_alloc&) {
    return Failure("out of memory");
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: Pressling <input image file> <output WSQ file>\n");
    return kExitUsage;
  }
  const char* sInput = argv[1];
  const char* sOutput = argv[2];

  try {
    ImageLib::ILDocumentImage image(nullptr);
    if (!image.LoadFromFile(sInput, ImageLib::ilKeepFileDepth, false)) {
      return Failure(std::string("cannot read the image file \"") + sInput + "\"");
    }
    std::string sReason;
    if (!SaveImageAsWsq(image, sOutput, &sReason)) return Failure(sReason);
  } catch (const ImageLib::EILError& e) {
    return Failure(e.what());
  } catch (const std::bad_alloc&) {
    return Failure("out of memory");
  } catch (const std::exception& e) {
    return Failure(e.what());
  }
  return 0;
}
