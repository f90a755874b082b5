#include "wsqtool/tests/TestSupport.h"

#include <FreeImage.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "external/skerrow/Skerrow.h"

extern char** environ;

namespace PresslingTest {

std::string ProgramPath() {
  return PRESSLING_PROGRAM;
}
std::string CodecPath() {
  return PRESSLING_CODEC;
}
std::string FakeCodecPath() {
  return std::string(PRESSLING_FAKE_CODEC_DIR) + "/Full/libSkerrow.so";
}
std::string FakeCodecVariantPath(const std::string& sVariant) {
  return std::string(PRESSLING_FAKE_CODEC_DIR) + "/" + sVariant + "/libSkerrow.so";
}

TempDir::TempDir() {
  char sTemplate[] = "/tmp/pressling-test-XXXXXX";
  if (::mkdtemp(sTemplate) == nullptr) throw std::runtime_error("mkdtemp failed");
  m_sPath = sTemplate;
}

TempDir::~TempDir() {
  std::error_code error;
  std::filesystem::remove_all(m_sPath, error);
}

namespace {

std::string ReadAll(int nFile) {
  std::string sText;
  char buffer[4096];
  ::lseek(nFile, 0, SEEK_SET);
  ssize_t n;
  while ((n = ::read(nFile, buffer, sizeof buffer)) > 0) sText.append(buffer, static_cast<size_t>(n));
  return sText;
}

int TempFile() {
  char sTemplate[] = "/tmp/pressling-out-XXXXXX";
  const int nFile = ::mkstemp(sTemplate);
  if (nFile < 0) throw std::runtime_error("mkstemp failed");
  ::unlink(sTemplate);
  return nFile;
}

}  // namespace

RunResult RunProgram(const std::string& sProgram, const std::vector<std::string>& args, const RunOptions& options) {
  std::vector<std::string> argStore;
  argStore.push_back(sProgram);
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : argStore) argv.push_back(s.data());
  argv.push_back(nullptr);
  // The given entries replace inherited ones of the same name.
  std::vector<std::string> extraStore = options.environment;
  const auto replaced = [&extraStore](const char* sEntry) {
    for (const std::string& s : extraStore) {
      const size_t nName = s.find('=') + 1;
      if (nName > 0 && std::strncmp(sEntry, s.c_str(), nName) == 0) return true;
    }
    return false;
  };
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "LD_LIBRARY_PATH=", 16) != 0 && !replaced(*e)) envp.push_back(*e);
  }
  for (std::string& s : extraStore) envp.push_back(s.data());
  envp.push_back(nullptr);

  const int nOut = TempFile();
  const int nErr = TempFile();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(nOut, STDOUT_FILENO);
    ::dup2(nErr, STDERR_FILENO);
    if (options.nFileSizeLimit >= 0) {
      struct sigaction ignore;
      std::memset(&ignore, 0, sizeof ignore);
      ignore.sa_handler = SIG_IGN;
      ::sigaction(SIGXFSZ, &ignore, nullptr);
      struct rlimit limit;
      limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(options.nFileSizeLimit);
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.nAddressSpaceLimit >= 0) {
      struct rlimit limit;
      limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(options.nAddressSpaceLimit);
      ::setrlimit(RLIMIT_AS, &limit);
    }
    if (options.nAlarmSeconds > 0) ::alarm(options.nAlarmSeconds);  // kept across execve
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  int nStatus = 0;
  while (::waitpid(pid, &nStatus, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  RunResult result;
  result.bExited = WIFEXITED(nStatus);
  result.nExitCode = result.bExited ? WEXITSTATUS(nStatus) : -1;
  result.sStdOut = ReadAll(nOut);
  result.sStdErr = ReadAll(nErr);
  ::close(nOut);
  ::close(nErr);
  return result;
}

bool FileExists(const std::string& sPath) {
  struct stat info;
  return ::lstat(sPath.c_str(), &info) == 0;
}

std::vector<uint8_t> ReadFile(const std::string& sPath) {
  std::ifstream in(sPath, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + sPath);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& sPath, const std::vector<uint8_t>& data) {
  std::ofstream out(sPath, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!out) throw std::runtime_error("cannot write " + sPath);
}

void CopyFile(const std::string& sFrom, const std::string& sTo) {
  std::filesystem::copy_file(sFrom, sTo, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(
      sTo, std::filesystem::perms::owner_all | std::filesystem::perms::group_read | std::filesystem::perms::group_exec);
}

GreyImage LeftColumns(const GreyImage& image, int32_t nWidth) {
  GreyImage out;
  out.Width = nWidth;
  out.Height = image.Height;
  for (int32_t y = 0; y < image.Height; ++y) {
    for (int32_t x = 0; x < nWidth; ++x) out.Pixels.push_back(image.At(x, y));
  }
  return out;
}

GreyImage FlipVertically(const GreyImage& image) {
  GreyImage out = image;
  for (int32_t y = 0; y < image.Height; ++y) {
    std::copy_n(image.Pixels.begin() + static_cast<ptrdiff_t>(image.Height - 1 - y) * image.Width, image.Width,
                out.Pixels.begin() + static_cast<ptrdiff_t>(y) * image.Width);
  }
  return out;
}

double MeanAbsDifference(const GreyImage& a, const GreyImage& b) {
  if (a.Width != b.Width || a.Height != b.Height || a.Pixels.empty()) return 1e9;
  double dSum = 0;
  for (size_t i = 0; i < a.Pixels.size(); ++i) dSum += std::abs(int(a.Pixels[i]) - int(b.Pixels[i]));
  return dSum / static_cast<double>(a.Pixels.size());
}

const char* KindName(Kind eKind) {
  switch (eKind) {
    case Kind::Grey8:
      return "Grey8";
    case Kind::Rgb24:
      return "Rgb24";
    case Kind::Rgba32:
      return "Rgba32";
    case Kind::Palette8:
      return "Palette8";
    case Kind::Palette4:
      return "Palette4";
    case Kind::Grey16:
      return "Grey16";
    case Kind::Mono1:
      return "Mono1";
  }
  return "?";
}

const char* StorageName(Storage eStorage) {
  switch (eStorage) {
    case Storage::Plain:
      return "Plain";
    case Storage::TextChunk:
      return "TextChunk";
    case Storage::Rle:
      return "Rle";
  }
  return "?";
}

const char* FormatName(Format eFormat) {
  switch (eFormat) {
    case Format::Bmp:
      return "Bmp";
    case Format::Png:
      return "Png";
    case Format::Jpeg:
      return "Jpeg";
    case Format::Gif:
      return "Gif";
    case Format::Tga:
      return "Tga";
    case Format::Pcx:
      return "Pcx";
  }
  return "?";
}

const char* FormatExtension(Format eFormat) {
  switch (eFormat) {
    case Format::Bmp:
      return ".bmp";
    case Format::Png:
      return ".png";
    case Format::Jpeg:
      return ".jpg";
    case Format::Gif:
      return ".gif";
    case Format::Tga:
      return ".tga";
    case Format::Pcx:
      return ".pcx";
  }
  return "";
}

namespace {

struct Rgb {
  uint8_t r, g, b;
};

uint8_t Clamp(int v) {
  return static_cast<uint8_t>(std::min(255, std::max(0, v)));
}

uint8_t Luminance(Rgb c) {
  return static_cast<uint8_t>(0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b + 0.5);
}

// The base pattern: dark at the top, light at the bottom, a little lighter to
// the right; or a fixed random pattern.
class Pattern {
 public:
  Pattern(int32_t nWidth, int32_t nHeight, bool bNoise) : m_nWidth(nWidth), m_nHeight(nHeight), m_bNoise(bNoise) {}
  uint8_t operator()(int32_t x, int32_t y) const {
    if (m_bNoise) {
      uint32_t h = static_cast<uint32_t>(y) * 2654435761u ^ static_cast<uint32_t>(x) * 2246822519u;
      h ^= h >> 15;
      h *= 2654435761u;
      h ^= h >> 13;
      return static_cast<uint8_t>(h >> 7);
    }
    const int nDown = m_nHeight > 1 ? 180 * y / (m_nHeight - 1) : 0;
    const int nRight = m_nWidth > 1 ? 40 * x / (m_nWidth - 1) : 0;
    return static_cast<uint8_t>(30 + nDown + nRight);
  }

 private:
  int32_t m_nWidth, m_nHeight;
  bool m_bNoise;
};

// Colour of a smooth pattern value.
Rgb ColourOf(uint8_t v) {
  return Rgb{Clamp(v + 40), v, Clamp(255 - v)};
}
// Palette entries: tinted colours running from light to dark, so that an index
// is never its own grey level.
Rgb Palette8Entry(int i) {
  return Rgb{Clamp(255 - i), Clamp(245 - i), Clamp(305 - i)};
}
Rgb Palette4Entry(int i) {
  return Rgb{Clamp(255 - 17 * i), Clamp(235 - 17 * i), Clamp(275 - 17 * i)};
}

void SetPalette(FIBITMAP* pBitmap, int nColours, Rgb (*entry)(int)) {
  RGBQUAD* pPalette = FreeImage_GetPalette(pBitmap);
  for (int i = 0; i < nColours; ++i) {
    const Rgb c = entry(i);
    pPalette[i].rgbRed = c.r;
    pPalette[i].rgbGreen = c.g;
    pPalette[i].rgbBlue = c.b;
    pPalette[i].rgbReserved = 0;
  }
}

Rgb GreyEntry(int i) {
  return Rgb{uint8_t(i), uint8_t(i), uint8_t(i)};
}

// Black for index 0, white for 1; a pattern value from 128 on is white.
Rgb MonoEntry(int i) {
  return i == 0 ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
}

// FreeImage bitmap of the kind and the grey image it stands for.
FIBITMAP* MakeBitmap(Kind eKind, const Pattern& pattern, int32_t nWidth, int32_t nHeight, GreyImage& expected) {
  FIBITMAP* pBitmap = nullptr;
  switch (eKind) {
    case Kind::Grey8:
      pBitmap = FreeImage_Allocate(nWidth, nHeight, 8);
      break;
    case Kind::Rgb24:
      pBitmap = FreeImage_Allocate(nWidth, nHeight, 24);
      break;
    case Kind::Rgba32:
      pBitmap = FreeImage_Allocate(nWidth, nHeight, 32);
      break;
    case Kind::Palette8:
      pBitmap = FreeImage_Allocate(nWidth, nHeight, 8);
      break;
    case Kind::Palette4:
      pBitmap = FreeImage_Allocate(nWidth, nHeight, 4);
      break;
    case Kind::Grey16:
      pBitmap = FreeImage_AllocateT(FIT_UINT16, nWidth, nHeight, 16);
      break;
    case Kind::Mono1:
      pBitmap = FreeImage_Allocate(nWidth, nHeight, 1);
      break;
  }
  if (pBitmap == nullptr) throw std::runtime_error("FreeImage_Allocate failed");
  if (eKind == Kind::Grey8) SetPalette(pBitmap, 256, GreyEntry);
  if (eKind == Kind::Palette8) SetPalette(pBitmap, 256, Palette8Entry);
  if (eKind == Kind::Palette4) SetPalette(pBitmap, 16, Palette4Entry);
  if (eKind == Kind::Mono1) SetPalette(pBitmap, 2, MonoEntry);
  expected.Width = nWidth;
  expected.Height = nHeight;
  expected.Pixels.assign(static_cast<size_t>(nWidth) * nHeight, 0);
  for (int32_t y = 0; y < nHeight; ++y) {
    BYTE* pRow = FreeImage_GetScanLine(pBitmap, nHeight - 1 - y);  // FreeImage stores the bottom row first
    for (int32_t x = 0; x < nWidth; ++x) {
      const uint8_t v = pattern(x, y);
      uint8_t grey = v;
      switch (eKind) {
        case Kind::Grey8:
          pRow[x] = v;
          break;
        case Kind::Rgb24:
        case Kind::Rgba32: {
          const int nBytes = eKind == Kind::Rgb24 ? 3 : 4;
          const Rgb c = ColourOf(v);
          pRow[x * nBytes + FI_RGBA_RED] = c.r;
          pRow[x * nBytes + FI_RGBA_GREEN] = c.g;
          pRow[x * nBytes + FI_RGBA_BLUE] = c.b;
          if (nBytes == 4) pRow[x * nBytes + FI_RGBA_ALPHA] = 255;
          grey = Luminance(c);
          break;
        }
        case Kind::Palette8:
          pRow[x] = v;
          grey = Luminance(Palette8Entry(v));
          break;
        case Kind::Palette4: {
          const int nIndex = v >> 4;
          pRow[x / 2] =
              static_cast<BYTE>(x % 2 == 0 ? (pRow[x / 2] & 0x0F) | (nIndex << 4) : (pRow[x / 2] & 0xF0) | nIndex);
          grey = Luminance(Palette4Entry(nIndex));
          break;
        }
        case Kind::Grey16:
          reinterpret_cast<uint16_t*>(pRow)[x] = static_cast<uint16_t>(v * 257);
          break;
        case Kind::Mono1: {
          const int nIndex = v >= 128 ? 1 : 0;
          const int nBit = 7 - x % 8;  // leftmost pixel in the high bit
          pRow[x / 8] = static_cast<BYTE>((pRow[x / 8] & ~(1 << nBit)) | (nIndex << nBit));
          grey = MonoEntry(nIndex).r;
          break;
        }
      }
      expected.Pixels[static_cast<size_t>(y) * nWidth + x] = grey;
    }
  }
  return pBitmap;
}

// PCX writer (FreeImage reads PCX but cannot write it): version 5, run-length
// encoded, 8-bit with a 256-colour palette or 24-bit as three planes.
void PutWord(std::vector<uint8_t>& out, size_t nAt, uint16_t nValue) {
  out[nAt] = static_cast<uint8_t>(nValue & 0xFF);
  out[nAt + 1] = static_cast<uint8_t>(nValue >> 8);
}

void EncodeRun(std::vector<uint8_t>& out, const uint8_t* pLine, size_t nLength) {
  size_t i = 0;
  while (i < nLength) {
    size_t nRun = 1;
    while (i + nRun < nLength && nRun < 63 && pLine[i + nRun] == pLine[i]) ++nRun;
    if (nRun > 1 || pLine[i] >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | nRun));
    out.push_back(pLine[i]);
    i += nRun;
  }
}

GreyImage WritePcx(const std::string& sPath, Kind eKind, const Pattern& pattern, int32_t nWidth, int32_t nHeight) {
  if (eKind != Kind::Palette8 && eKind != Kind::Rgb24) throw std::runtime_error("PCX writer: unsupported kind");
  const int nPlanes = eKind == Kind::Rgb24 ? 3 : 1;
  const uint16_t nBytesPerLine = static_cast<uint16_t>((nWidth + 1) & ~1);  // even
  std::vector<uint8_t> out(128, 0);
  out[0] = 0x0A;
  out[1] = 5;
  out[2] = 1;
  out[3] = 8;
  PutWord(out, 4, 0);
  PutWord(out, 6, 0);
  PutWord(out, 8, static_cast<uint16_t>(nWidth - 1));
  PutWord(out, 10, static_cast<uint16_t>(nHeight - 1));
  PutWord(out, 12, 500);
  PutWord(out, 14, 500);
  out[65] = static_cast<uint8_t>(nPlanes);
  PutWord(out, 66, nBytesPerLine);
  PutWord(out, 68, 1);

  GreyImage expected;
  expected.Width = nWidth;
  expected.Height = nHeight;
  std::vector<uint8_t> line(nBytesPerLine);
  for (int32_t y = 0; y < nHeight; ++y) {  // PCX stores the top row first
    for (int nPlane = 0; nPlane < nPlanes; ++nPlane) {
      std::fill(line.begin(), line.end(), 0);
      for (int32_t x = 0; x < nWidth; ++x) {
        const uint8_t v = pattern(x, y);
        if (nPlanes == 1) {
          line[x] = v;
        } else {
          const Rgb c = ColourOf(v);
          line[x] = nPlane == 0 ? c.r : nPlane == 1 ? c.g : c.b;
        }
      }
      EncodeRun(out, line.data(), line.size());
    }
    for (int32_t x = 0; x < nWidth; ++x) {
      const uint8_t v = pattern(x, y);
      expected.Pixels.push_back(nPlanes == 1 ? Luminance(Palette8Entry(v)) : Luminance(ColourOf(v)));
    }
  }
  if (nPlanes == 1) {
    out.push_back(0x0C);
    for (int i = 0; i < 256; ++i) {
      const Rgb c = Palette8Entry(i);
      out.push_back(c.r);
      out.push_back(c.g);
      out.push_back(c.b);
    }
  }
  WriteFile(sPath, out);
  return expected;
}

FREE_IMAGE_FORMAT ToFif(Format eFormat) {
  switch (eFormat) {
    case Format::Bmp:
      return FIF_BMP;
    case Format::Png:
      return FIF_PNG;
    case Format::Jpeg:
      return FIF_JPEG;
    case Format::Gif:
      return FIF_GIF;
    case Format::Tga:
      return FIF_TARGA;
    case Format::Pcx:
      return FIF_PCX;
  }
  return FIF_UNKNOWN;
}

// Attaches a comment, which the PNG writer stores as a text chunk.
void AddComment(FIBITMAP* pBitmap) {
  static const char sComment[] = "synthetic test image";
  FITAG* pTag = FreeImage_CreateTag();
  if (pTag == nullptr) throw std::runtime_error("FreeImage_CreateTag failed");
  const bool bSet = FreeImage_SetTagKey(pTag, "Comment") && FreeImage_SetTagType(pTag, FIDT_ASCII) &&
                    FreeImage_SetTagCount(pTag, sizeof sComment) && FreeImage_SetTagLength(pTag, sizeof sComment) &&
                    FreeImage_SetTagValue(pTag, sComment) &&
                    FreeImage_SetMetadata(FIMD_COMMENTS, pBitmap, FreeImage_GetTagKey(pTag), pTag);
  FreeImage_DeleteTag(pTag);
  if (!bSet) throw std::runtime_error("cannot attach a comment");
}

}  // namespace

GreyImage WriteTestImage(const std::string& sPath, Format eFormat, Kind eKind, int32_t nWidth, int32_t nHeight,
                         bool bNoise, Storage eStorage) {
  if ((eStorage == Storage::TextChunk && eFormat != Format::Png) ||
      (eStorage == Storage::Rle && eFormat != Format::Tga)) {
    throw std::runtime_error(std::string("no ") + StorageName(eStorage) + " storage for " + FormatName(eFormat));
  }
  const Pattern pattern(nWidth, nHeight, bNoise);
  if (eFormat == Format::Pcx) return WritePcx(sPath, eKind, pattern, nWidth, nHeight);
  GreyImage expected;
  FIBITMAP* pBitmap = MakeBitmap(eKind, pattern, nWidth, nHeight, expected);
  if (eStorage == Storage::TextChunk) AddComment(pBitmap);
  const int nFlags = eFormat == Format::Jpeg ? JPEG_QUALITYSUPERB : eStorage == Storage::Rle ? TARGA_SAVE_RLE : 0;
  const BOOL bSaved = FreeImage_Save(ToFif(eFormat), pBitmap, sPath.c_str(), nFlags);
  FreeImage_Unload(pBitmap);
  if (!bSaved) {
    throw std::runtime_error(std::string("FreeImage cannot save ") + KindName(eKind) + " as " + FormatName(eFormat));
  }
  return expected;
}

Decoded DecodeWithCodec(const std::string& sCodecLibrary, const std::vector<uint8_t>& file) {
  Decoded decoded;
  void* pLibrary = ::dlopen(sCodecLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (pLibrary == nullptr) throw std::runtime_error("cannot load " + sCodecLibrary);
  auto pUncompress = reinterpret_cast<decltype(&::Skerrow_Uncompress)>(::dlsym(pLibrary, "Skerrow_Uncompress"));
  auto pFree = reinterpret_cast<decltype(&::Skerrow_Free)>(::dlsym(pLibrary, "Skerrow_Free"));
  if (pUncompress == nullptr || pFree == nullptr) throw std::runtime_error("codec entry points missing");
  uint8_t* pPixels = nullptr;
  decoded.nResult = pUncompress(&pPixels, &decoded.Image.Width, &decoded.Image.Height, &decoded.Depth, &decoded.Ppi,
                                file.data(), static_cast<int32_t>(file.size()));
  if (pPixels != nullptr) {
    decoded.Image.Pixels.assign(pPixels, pPixels + static_cast<size_t>(decoded.Image.Width) * decoded.Image.Height);
    pFree(&pPixels);
  }
  ::dlclose(pLibrary);
  return decoded;
}

}  // namespace PresslingTest
