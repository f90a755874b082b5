#pragma once
// Helpers for the program's tests: temporary folders, running the built
// program, writing image files, decoding the output.

#include <cstdint>
#include <string>
#include <vector>

namespace PresslingTest {

// Paths from the build tree.
std::string ProgramPath();    // build/bin/Pressling
std::string CodecPath();      // the codec the built program finds (build/lib/libSkerrow.so)
std::string FakeCodecPath();  // stand-in codec that stores the pixels as they came
std::string FakeCodecVariantPath(const std::string& sVariant);  // "NoCompress", "NoUncompress", "NoFree", "NoOutput"

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return m_sPath; }
  std::string operator/(const std::string& sName) const { return m_sPath + "/" + sName; }

 private:
  std::string m_sPath;
};

struct RunResult {
  bool bExited = false;  // false: killed by a signal
  int nExitCode = -1;
  std::string sStdErr;
  std::string sStdOut;
};

struct RunOptions {
  long long nFileSizeLimit = -1;         // RLIMIT_FSIZE for the child, -1: unchanged
  long long nAddressSpaceLimit = -1;     // RLIMIT_AS for the child (bytes), -1: unchanged
  unsigned nAlarmSeconds = 0;            // SIGALRM ends a child still running then; 0: none
  std::vector<std::string> environment;  // "NAME=value" entries added to the child's environment
};

// Runs the program with the arguments, without LD_LIBRARY_PATH in its
// environment, and waits for it.
RunResult RunProgram(const std::string& sProgram, const std::vector<std::string>& args, const RunOptions& options = {});

bool FileExists(const std::string& sPath);
std::vector<uint8_t> ReadFile(const std::string& sPath);
void WriteFile(const std::string& sPath, const std::vector<uint8_t>& data);
// Copies a file, keeping it executable.
void CopyFile(const std::string& sFrom, const std::string& sTo);

// A grey image, top row first, rows of Width bytes.
struct GreyImage {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint8_t> Pixels;
  uint8_t At(int32_t x, int32_t y) const { return Pixels[static_cast<size_t>(y) * Width + x]; }
};

// Columns 0 .. nWidth - 1 of the image.
GreyImage LeftColumns(const GreyImage& image, int32_t nWidth);
GreyImage FlipVertically(const GreyImage& image);
double MeanAbsDifference(const GreyImage& a, const GreyImage& b);

// Pixel layouts the tests write.
enum class Kind { Grey8, Rgb24, Rgba32, Palette8, Palette4, Grey16, Mono1 };
const char* KindName(Kind eKind);
enum class Format { Bmp, Png, Jpeg, Gif, Tga, Pcx };
const char* FormatName(Format eFormat);
const char* FormatExtension(Format eFormat);
// How the file is stored beyond its format and pixels: a PNG text chunk
// ("Comment"), or TGA run-length encoding.
enum class Storage { Plain, TextChunk, Rle };
const char* StorageName(Storage eStorage);

// Writes an image of the kind in the format and returns the grey image the
// program should see (luminance of colours, Rec. 709). bNoise: a random
// pattern instead of smooth gradients (for exact comparisons through the
// stand-in codec; lossy formats excluded). PCX supports Palette8 and Rgb24;
// a text chunk goes with PNG only, run-length encoding with TGA only.
GreyImage WriteTestImage(const std::string& sPath, Format eFormat, Kind eKind, int32_t nWidth, int32_t nHeight,
                         bool bNoise = false, Storage eStorage = Storage::Plain);

// Decodes a WSQ file with the given codec library's Skerrow_Uncompress.
struct Decoded {
  int32_t nResult = -1;
  GreyImage Image;
  int32_t Depth = 0;
  int32_t Ppi = 0;
};
Decoded DecodeWithCodec(const std::string& sCodecLibrary, const std::vector<uint8_t>& file);

}  // namespace PresslingTest
