#include "imageprocessing/IpImageExtension.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imageprocessing/IpSplitPlanes.h"
#include "imageprocessing/SampleTypes.h"
#include "platform/NumericConvert.h"
#include "zutools/Exception.h"
#include "zutools/Histogram.h"
#include "zutools/ParameterContainer.h"
#include "zutools/ParameterEnum.h"
#include "zutools/ParameterNumeric.h"
#include "zutools/StatusCodes.h"

namespace {

const char kSourceFile[] = "IpImageExtension";
constexpr int kLineOffsetX = 381;
constexpr int kLineOffsetY = 389;
constexpr int kLargestPowerOfTwo = 1 << 30;

// Samples are copied bit for bit: one instance per sample size and kind.
template <class T>
struct TpCopyType {
  using type = T;
};
template <>
struct TpCopyType<int8_t> {
  using type = uint8_t;
};
template <>
struct TpCopyType<int16_t> {
  using type = uint16_t;
};
template <>
struct TpCopyType<int32_t> {
  using type = uint32_t;
};

// v mod n in 0..n-1, also for negative v.
inline int Mod(int v, int n) {
  const int r = v % n;
  return r < 0 ? r + n : r;
}

// Mirror without repeating the edge (k = 1 reads index 1), continued back
// and forth across the source when k reaches beyond it: period 2n - 2.
inline int ReflectOverEdge(int k, int n) {
  if (n == 1) return 0;
  const int period = 2 * n - 2;
  const int j = k % period;
  return j < n ? j : period - j;
}

// Index i >= n mirrored with the edge repeated (i = n reads n - 1), continued
// back and forth across the source: period 2n.
inline int ReflectWithEdge(int64_t i, int n) {
  const int period = 2 * n;
  const int j = static_cast<int>(i % period);
  return j < n ? j : period - 1 - j;
}

bool IsBorderMode(ClIpImageExtension::EExtensionMode mode) {
  return mode == ClIpImageExtension::ExtendBorderContinue || mode == ClIpImageExtension::ExtendBorderReflection ||
         mode == ClIpImageExtension::ExtendBorderPeriodic;
}

// Whether the byte ranges of the two images' pixels overlap.
bool SharesPixels(const ClImage& a, const ClImage& b) {
  if (a.Data() == nullptr || b.Data() == nullptr) return false;
  auto end = [](const ClImage& image) {
    return image.Data() + static_cast<int64_t>(image.LineBytes()) * image.Height();
  };
  return a.Data() < end(b) && b.Data() < end(a);
}

// Result columns to .. to + length - 1 read source columns from, from + step,
// ... (step 1: a forward copy, -1: a mirrored one, 0: one column repeated).
struct StColumnRun {
  int to;
  int from;
  int length;
  int step;
};

std::vector<StColumnRun> ColumnRuns(const std::vector<int>& from) {
  std::vector<StColumnRun> runs;
  const int n = static_cast<int>(from.size());
  for (int j = 0; j < n;) {
    int step = j + 1 < n ? from[j + 1] - from[j] : 0;
    if (step < -1 || step > 1) step = 0;
    int length = 1;
    while (j + length < n && from[j + length] == from[j + length - 1] + step) ++length;
    runs.push_back({j, from[j], length, step});
    j += length;
  }
  return runs;
}

template <class T>
void CopyRun(const StColumnRun& run, const T* src, T* line, int planes) {
  T* to = line + static_cast<std::ptrdiff_t>(run.to) * planes;
  const T* from = src + static_cast<std::ptrdiff_t>(run.from) * planes;
  const int samples = run.length * planes;
  if (run.step == 1) {
    std::memcpy(to, from, sizeof(T) * static_cast<size_t>(samples));
  } else if (planes == 1) {
    if (run.step == -1) {
      int i = 0;
#if defined(__SSE2__)
      if constexpr (sizeof(T) == 1) {
        // 16 bytes mirrored: dwords, then words within them, then bytes.
        for (; i + 16 <= samples; i += 16) {
          __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from - i - 15));
          v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
          v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
          v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
          v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), v);
        }
      }
#endif
      for (; i < samples; ++i) to[i] = from[-i];
    } else {
      const T v = *from;
      for (int i = 0; i < samples; ++i) to[i] = v;
    }
  } else {
    const std::ptrdiff_t back = run.step == -1 ? 2 * planes : planes;
    for (int i = 0; i < samples; i += planes) {
      for (int p = 0; p < planes; ++p) to[i + p] = from[p];
      from += planes - back;
    }
  }
}

// Every byte of the result that the source's rows will not cover, row
// padding included, set to color: what a fill of the whole result before the
// copy of the source leaves, without writing the source's bytes twice. The
// source's rows start leftBytes into rows y0 .. y0 + sourceRows - 1.
void FillAroundSource(ClImage& result, size_t leftBytes, int y0, size_t sourceRowBytes, int sourceRows,
                      unsigned char color) {
  unsigned char* data = result.Data();
  if (data == nullptr) return;
  const size_t lineBytes = static_cast<size_t>(result.LineBytes());
  const size_t total = lineBytes * static_cast<size_t>(result.Height());
  // The gaps between the source's rows are one range each: the end of a row
  // and the start of the next.
  size_t from = 0;
  for (int y = y0; y < y0 + sourceRows; ++y) {
    const size_t start = static_cast<size_t>(y) * lineBytes + leftBytes;
    std::memset(data + from, color, start - from);
    from = start + sourceRowBytes;
  }
  std::memset(data + from, color, total - from);
}

unsigned char MeanColor(const ClImage& plane) {
  ClHistogram histogram;
  histogram.Create(plane);
  return Vlm::FromDouble<unsigned char>(histogram.Mean(0, 255));
}

}  // namespace

ClIpImageExtension::ClIpImageExtension()
    : m_nExtensionX(0),
      m_nExtensionY(0),
      m_nPlacedX(0),
      m_nPlacedY(0),
      m_nPlacedWidth(0),
      m_nPlacedHeight(0),
      m_ucColor(0),
      m_bToPowerOfTwo(false),
      m_eAlignmentX(EAlignmentX::Center),
      m_eAlignmentY(EAlignmentY::Center),
      m_eExtensionMode(ExtendSetColor),
      m_nManualOffsetX(0),
      m_nManualOffsetY(0) {
  AddDataTypes(IpSamples::kAllTypes, IpSamples::kAllTypeCount);
}

ClIpImageExtension::~ClIpImageExtension() = default;

void ClIpImageExtension::ResetParameters() {
  ClIp1to1Base::ResetParameters();
  m_nExtensionX = 0;
  m_nExtensionY = 0;
  m_ucColor = 0;
  m_bToPowerOfTwo = false;
  m_eAlignmentX = EAlignmentX::Center;
  m_eAlignmentY = EAlignmentY::Center;
  m_eExtensionMode = ExtendSetColor;
  m_nManualOffsetX = 0;
  m_nManualOffsetY = 0;
}

void ClIpImageExtension::DeclareParameters(ClParameterContainer* container) {
  ClIp1to1Base::DeclareParameters(container);
  container->SetText("ClIpImageExtension");

  container->CreateParameter<TpParameterNumeric<int32_t>>("Extension in X")->Bind(&m_nExtensionX);
  container->CreateParameter<TpParameterNumeric<int32_t>>("Extension in Y")->Bind(&m_nExtensionY);
  container->CreateParameter<TpParameterNumeric<uint8_t>>("Color for Extension")->Bind(&m_ucColor);

  auto* power = container->CreateParameter<TpParameterEnumPointer<bool>>("Extend to the next square numbers");
  power->Bind(&m_bToPowerOfTwo);
  power->AddEntry(false, "False");
  power->AddEntry(true, "True");

  auto* alignX = container->CreateParameter<TpParameterEnumPointer<EAlignmentX>>("Extension_in_X");
  alignX->Bind(&m_eAlignmentX);
  alignX->AddEntry(EAlignmentX::Center, "Center");
  alignX->AddEntry(EAlignmentX::Left, "Left");
  alignX->AddEntry(EAlignmentX::Right, "Right");

  auto* alignY = container->CreateParameter<TpParameterEnumPointer<EAlignmentY>>("Extension_in_Y");
  alignY->Bind(&m_eAlignmentY);
  alignY->AddEntry(EAlignmentY::Center, "Center");
  alignY->AddEntry(EAlignmentY::Down, "Down");
  alignY->AddEntry(EAlignmentY::Up, "Up");

  auto* mode = container->CreateParameter<TpParameterEnumPointer<EExtensionMode>>("Color_for_Extension");
  mode->Bind(&m_eExtensionMode);
  mode->AddEntry(ExtendSetColor, "ExtendSetColor");
  mode->AddEntry(ExtendAverageColor, "ExtendAverageColor");
  mode->AddEntry(ExtendBorderContinue, "ExtendBorderContinue");
  mode->AddEntry(ExtendBorderReflection, "ExtendBorderReflection");
  mode->AddEntry(ExtendBorderPeriodic, "ExtendBorderPeriodic");
}

ClProcessorBase* ClIpImageExtension::CreateInstance() {
  ClIpImageExtension* instance = new (std::nothrow) ClIpImageExtension();
  if (instance == nullptr) throw ClExBadAlloc();
  return instance;
}

const char* ClIpImageExtension::GetName() {
  return "ClIpImageExtension";
}

int ClIpImageExtension::NextPowerOfTwo(int n) {
  if (n > kLargestPowerOfTwo) return 0;
  int power = 1;
  while (power < n) power <<= 1;
  return power;
}

int ClIpImageExtension::Process(ClImage* in, ClImage* out) {
  if (m_pInImage == nullptr || m_pOutImage == nullptr || in == nullptr || out == nullptr)
    return ZRC_ERROR_PARAM_OUT_OF_RANGE;
  const int width = in->Width();
  const int height = in->Height();
  if (width <= 0 || height <= 0) return ZRC_ERROR_BITMAP_DIMENSION;
  if (m_nExtensionX < 0 || m_nExtensionY < 0) return ZRC_ERROR_PARAM_OUT_OF_RANGE;
  const bool fromSource = m_eExtensionMode == ExtendBorderReflection || m_eExtensionMode == ExtendBorderPeriodic;
  if (fromSource && (m_nExtensionX > width || m_nExtensionY > height)) return ZRC_ERROR_PARAM_OUT_OF_RANGE;
  if (in->Planes() != 1 && in->Planes() != 3) return ZRC_ERROR_BITMAP_PLANE;

  const int64_t wanted[2] = {static_cast<int64_t>(width) + m_nExtensionX, static_cast<int64_t>(height) + m_nExtensionY};
  int size[2];
  for (int i = 0; i < 2; ++i) {
    if (m_bToPowerOfTwo) {
      if (wanted[i] > kLargestPowerOfTwo) return ZRC_ERROR_PARAM_OUT_OF_RANGE;
      size[i] = NextPowerOfTwo(static_cast<int>(wanted[i]));
    } else {
      if (wanted[i] > std::numeric_limits<int>::max()) return ZRC_ERROR_PARAM_OUT_OF_RANGE;
      size[i] = static_cast<int>(wanted[i]);
    }
  }

  // Rows and the whole result must fit the image's signed 32-bit byte counts.
  const int64_t rowBytes = (static_cast<int64_t>(size[0]) * in->Planes() * in->BytesPerSample() + 3) / 4 * 4;
  if (rowBytes > std::numeric_limits<int32_t>::max() || rowBytes * size[1] > std::numeric_limits<int32_t>::max()) {
    return ZRC_ERROR_PARAM_OUT_OF_RANGE;
  }

  // The mean colour is taken of unsigned 8-bit samples only.
  if (m_eExtensionMode == ExtendAverageColor && in->DataType() != ClImage::eUInt8) return ZRC_ERROR_FORMAT_NOTSUPPORTED;

  // The result is written straight into the output where nothing can fail
  // after it was formatted and the output's pixels are not the input's.
  const bool direct = m_eExtensionMode != ExtendAverageColor && (m_ucColor == 0 || in->BytesPerSample() == 1) &&
                      !SharesPixels(*in, *out);
  const int addedX = size[0] - width;
  const int addedY = size[1] - height;
  return IpSamples::DispatchSampleType(in->DataType(), [&](auto tag) {
    using T = typename TpCopyType<typename decltype(tag)::type>::type;
    if (direct) {
      Place(addedX, addedY);
      out->Create(in->DataType(), size[0], size[1], in->Planes(), in->ResolutionX(), in->ResolutionY());
      out->SetUserData(0);
      if (!IsBorderMode(m_eExtensionMode)) {
        const size_t pixelBytes = static_cast<size_t>(in->Planes()) * sizeof(T);
        FillAroundSource(*out, pixelBytes * m_nPlacedX, m_nPlacedY, pixelBytes * width, height, m_ucColor);
      }
      Write<T>(*in, *out);
      return 0;
    }
    ClImage result;
    result.Create(in->DataType(), size[0], size[1], in->Planes(), in->ResolutionX(), in->ResolutionY());
    if (m_eExtensionMode == ExtendAverageColor) {
      const int filled = FillAverage(*in, result);
      if (filled != 0) return filled;
    } else {
      // Colour 0 clears any type; another colour fits 8-bit samples only.
      result.Fill<unsigned char>(m_ucColor);
    }
    Place(addedX, addedY);
    Write<T>(*in, result);
    out->Copy(result);
    return 0;
  });
}

int ClIpImageExtension::FillAverage(const ClImage& in, ClImage& result) {
  if (in.Planes() == 1) {
    result.Fill<unsigned char>(MeanColor(in));
    return 0;
  }
  ClImage planes[3];
  ClIpSplitPlanes splitter;
  splitter.EnableLogging(IsLoggingEnabled());
  const int split = splitter.Execute(const_cast<ClImage*>(&in), &planes[0], &planes[1], &planes[2], nullptr);
  if (split != 0) return split;
  for (ClImage& plane : planes) {
    const unsigned char mean = MeanColor(plane);
    plane.Create(ClImage::eUInt8, result.Width(), result.Height(), 1, in.ResolutionX(), in.ResolutionY());
    plane.Fill<unsigned char>(mean);
  }
  ClIpJoinPlanes join;
  join.EnableLogging(IsLoggingEnabled());
  join.m_eOutContent = ClImage::eRGB;
  return join.Execute(&result, &planes[0], &planes[1], &planes[2], nullptr);
}

void ClIpImageExtension::Place(int addedX, int addedY) {
  int x0;
  switch (static_cast<int>(m_eAlignmentX)) {
    case static_cast<int>(EAlignmentX::Left):
      x0 = 0;
      break;
    case static_cast<int>(EAlignmentX::Right):
      x0 = addedX;
      break;
    case 3:
      x0 = m_nManualOffsetX;
      if (x0 > m_nExtensionX) {
        throw ClException("The manually set x offset must be at most the x extension", ZRC_ERROR_INVALID_PARAMETER,
                          false, kSourceFile, kLineOffsetX);
      }
      // A negative offset would place the source outside the result.
      if (x0 < 0) {
        throw ClException("The manually set x offset must not be negative", ZRC_ERROR_INVALID_PARAMETER, false,
                          kSourceFile, kLineOffsetX);
      }
      break;
    default:
      x0 = addedX / 2;
      break;
  }
  int y0;
  switch (static_cast<int>(m_eAlignmentY)) {
    case static_cast<int>(EAlignmentY::Down):
      y0 = 0;
      break;
    case static_cast<int>(EAlignmentY::Up):
      y0 = addedY;
      break;
    case 3:
      y0 = m_nManualOffsetY;
      if (y0 > m_nExtensionY) {
        throw ClException("The manually set y offset must be at most the y extension", ZRC_ERROR_INVALID_PARAMETER,
                          false, kSourceFile, kLineOffsetY);
      }
      if (y0 < 0) {
        throw ClException("The manually set y offset must not be negative", ZRC_ERROR_INVALID_PARAMETER, false,
                          kSourceFile, kLineOffsetY);
      }
      break;
    default:
      y0 = addedY / 2;
      break;
  }
  m_nPlacedX = x0;
  m_nPlacedY = y0;
}

template <class T>
void ClIpImageExtension::Write(const ClImage& in, ClImage& result) {
  const int width = in.Width();
  const int height = in.Height();
  const int planes = in.Planes();
  const int x0 = m_nPlacedX;
  const int y0 = m_nPlacedY;
  m_nPlacedWidth = width;
  m_nPlacedHeight = height;
  const int right = result.Width() - width - x0;
  const int below = result.Height() - height - y0;

  const std::ptrdiff_t inStride = in.LineSamples();
  const std::ptrdiff_t stride = result.LineSamples();
  const T* source = reinterpret_cast<const T*>(in.Data());
  T* target = reinterpret_cast<T*>(result.Data());
  auto row = [&](int y) { return target + y * stride; };
  const size_t pixelBytes = sizeof(T) * static_cast<size_t>(planes);
  const EExtensionMode mode = m_eExtensionMode;

  if (!IsBorderMode(mode)) {
    for (int y = 0; y < height; ++y) {
      std::memcpy(row(y0 + y) + static_cast<std::ptrdiff_t>(x0) * planes, source + y * inStride, pixelBytes * width);
    }
    return;
  }

  // Every border pixel reads a source pixel, whatever the border's size:
  // reflection mirrors back and forth, the periodic mode repeats. The source
  // column of each result column, as runs copied forward, backward or
  // repeated.
  std::vector<int> from(static_cast<size_t>(result.Width()));
  for (int k = 1; k <= x0; ++k) {
    if (mode == ExtendBorderContinue) {
      from[x0 - k] = 0;
    } else if (mode == ExtendBorderReflection) {
      from[x0 - k] = ReflectOverEdge(k, width);
    } else {
      from[x0 - k] = Mod(-k, width);
    }
  }
  for (int x = 0; x < width; ++x) from[x0 + x] = x;
  for (int t = 0; t < right; ++t) {
    if (mode == ExtendBorderContinue) {
      from[x0 + width + t] = width - 1;
    } else if (mode == ExtendBorderReflection) {
      from[x0 + width + t] = ReflectWithEdge(static_cast<int64_t>(width) + t, width);
    } else {
      from[x0 + width + t] = t % width;
    }
  }
  const std::vector<StColumnRun> runs = ColumnRuns(from);

  // Row padding takes the colour, as a filled image would have it.
  const size_t usedBytes = pixelBytes * static_cast<size_t>(result.Width());
  const size_t lineBytes = static_cast<size_t>(result.LineBytes());
  LogStart("CalculateExtensionLoop");
  for (int y = 0; y < height; ++y) {
    T* line = row(y0 + y);
    const T* src = source + y * inStride;
    for (const StColumnRun& run : runs) CopyRun(run, src, line, planes);
    if (lineBytes > usedBytes) {
      std::memset(reinterpret_cast<unsigned char*>(line) + usedBytes, m_ucColor, lineBytes - usedBytes);
    }
  }
  LogStop("CalculateExtensionLoop");

  for (int k = 1; k <= y0; ++k) {
    int f;
    if (mode == ExtendBorderContinue) {
      f = 0;
    } else if (mode == ExtendBorderReflection) {
      f = ReflectOverEdge(k, height);
    } else {
      f = Mod(-k, height);
    }
    std::memcpy(row(y0 - k), row(y0 + f), lineBytes);
  }
  for (int t = 0; t < below; ++t) {
    int f;
    if (mode == ExtendBorderContinue) {
      f = height - 1;
    } else if (mode == ExtendBorderReflection) {
      f = ReflectWithEdge(static_cast<int64_t>(height) + t, height);
    } else {
      f = t % height;
    }
    std::memcpy(row(y0 + height + t), row(y0 + f), lineBytes);
  }
}
