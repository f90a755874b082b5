#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <locale>
#include <new>
#include <sstream>
#include <string>

#include "external/skerrow/Skerrow.h"
#include "external/skerrow/WsqCodec.h"
#include "external/skerrow/WsqFormat.h"
#include "external/skerrow/WsqHuffman.h"
#include "external/skerrow/WsqTransform.h"

namespace skerrow {
namespace {

constexpr double kBinCentre = 0.44;
constexpr double kZeroBinFactor = 1.2;           // dead zone width relative to the bin width
constexpr double kMinVariance = 1.01;            // subbands below carry no information
constexpr double kLoadingFactor = 2.5;           // coefficients of a subband span about 2.5 sigma
constexpr double kDropSigmas = 5.0;              // a bin this wide codes nothing worth its bits
constexpr double kCentralVarianceSum = 20000.0;  // below: variances over whole subbands
constexpr int kEncoderNumber = 2;
// The escape codes carry 16 bits; decoders read them as signed.
constexpr int32_t kMaxMagnitude = 32767;
constexpr int kMaxCommentLength = 0xFFFF - 2;

// Perceptual weights of the high-frequency subbands.
double Weight(int k) {
  switch (k) {
    case 52:
    case 56:
      return 1.32;
    case 53:
    case 55:
    case 58:
    case 59:
      return 1.08;
    case 54:
    case 57:
      return 1.42;
    default:
      return 1.0;
  }
}

// Share of the image's samples held by subband k.
double AreaShare(int k) {
  return k < 4 ? 1.0 / 1024 : k < 51 ? 1.0 / 256 : 1.0 / 16;
}

struct Moments {
  double variance = 0;    // unbiased; 0 for fewer than two samples
  double meanSquare = 0;  // 0 for an empty region
};

Moments RegionMoments(const float* image, int stride, int x0, int y0, int w, int h) {
  Moments m;
  if (w <= 0 || h <= 0) return m;
  const double n = double(w) * h;
  double sum = 0, squares = 0;
  for (int y = y0; y < y0 + h; ++y) {
    const float* row = image + size_t(y) * stride + x0;
    double rs = 0, rq = 0;
    for (int x = 0; x < w; ++x) {
      rs += row[x];
      rq += double(row[x]) * row[x];
    }
    sum += rs;
    squares += rq;
  }
  m.meanSquare = squares / n;
  if (n >= 2) m.variance = std::max(0.0, (squares - sum * sum / n) / (n - 1));
  return m;
}

// Variance over the subband's central part, where the finger usually is.
double CentralVariance(const float* image, int stride, const Rect& b) {
  return RegionMoments(image, stride, b.x + b.w / 8, b.y + 9 * b.h / 32, 3 * b.w / 4, 7 * b.h / 16).variance;
}

// Variance over the whole subband. A subband whose content is all in its
// mean (one or two samples of a tiny image) is measured by its mean square,
// so that it is still coded.
double WholeVariance(const float* image, int stride, const Rect& b) {
  const Moments m = RegionMoments(image, stride, b.x, b.y, b.w, b.h);
  return m.variance >= kMinVariance ? m.variance : m.meanSquare;
}

struct Bins {
  bool coded[kSubbands] = {};
  Scaled16 q[kSubbands], z[kSubbands];
};

// Turns a block's quantised coefficients into symbols: emit(symbol, extra
// bits, number of extra bits). Zero runs end with Flush at the block's end.
template <typename Emit>
class SymbolStream {
 public:
  explicit SymbolStream(Emit& emit) : emit_(emit) {}
  void Push(int32_t c) {
    if (c == 0) {
      ++run_;
      return;
    }
    Flush();
    if (c >= kMinDirectCoeff && c <= kMaxDirectCoeff)
      emit_(kCoeffZeroSymbol + c, 0u, 0);
    else if (c > 0)
      c <= 0xFF ? emit_(kEscPos8, uint32_t(c), 8) : emit_(kEscPos16, uint32_t(c), 16);
    else
      -c <= 0xFF ? emit_(kEscNeg8, uint32_t(-c), 8) : emit_(kEscNeg16, uint32_t(-c), 16);
  }
  void Flush() {
    while (run_ > 0) {
      const uint32_t r = std::min<uint32_t>(run_, 0xFFFF);
      if (r <= uint32_t(kMaxRunSymbol))
        emit_(int(r), 0u, 0);
      else if (r <= 0xFF)
        emit_(kEscRun8, r, 8);
      else
        emit_(kEscRun16, r, 16);
      run_ -= r;
    }
  }

 private:
  Emit& emit_;
  uint32_t run_ = 0;
};

// Bin index of a coefficient: 0 inside the dead zone, else the bin counted
// from its edge, at most 16 bits.
inline int32_t QuantiseValue(float a, float halfZero, float invBin) {
  const float m = std::fabs(a) - halfZero;
  if (!(m > 0)) return 0;
  const int32_t p = int32_t(std::min(m * invBin, float(kMaxMagnitude - 1))) + 1;
  return a < 0 ? -p : p;
}

class ByteWriter {
 public:
  std::vector<uint8_t> data;
  void U8(int v) { data.push_back(uint8_t(v)); }
  void U16(int v) {
    data.push_back(uint8_t(v >> 8));
    data.push_back(uint8_t(v));
  }
  void U32(uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) data.push_back(uint8_t(v >> s));
  }
  void Scaled(const Scaled16& s) {
    U8(s.exponent);
    U16(s.value);
  }
};

class Encoder {
 public:
  Encoder(const uint8_t* pixels, int width, int height, const EncodeOptions& o)
      : pixels_(pixels),
        width_(width),
        height_(height),
        options_(o),
        layout_(BuildLayout(width, height)),
        filters_(FilterBank::Standard()) {}

  std::vector<uint8_t> Run();

 private:
  void Normalise();
  void MeasureSubbands();
  double DesignScale(const bool coded[kSubbands]) const;
  Bins ChooseBins(const bool coded[kSubbands], double q) const;
  int32_t LargestValue(const Bins& bins) const;
  template <typename F>
  void ForEachQuantised(const Bins& bins, int block, F&& f) const;
  void Quantise(const Bins& bins);
  std::vector<uint8_t> Write(const Bins& bins);
  std::string NistComment() const;

  const uint8_t* pixels_;
  int width_, height_;
  EncodeOptions options_;
  Layout layout_;
  FilterBank filters_;
  Scaled16 shift_, scale_;
  std::vector<float> image_;
  double variance_[kSubbands] = {};
  double relativeBin_[kSubbands] = {};  // bin width times the global scale
  double peak_[kSubbands] = {};         // largest coefficient magnitude
  std::vector<int32_t> quantised_;
  size_t blockEnd_[kBlocks] = {};
};

void Encoder::Normalise() {
  const size_t n = size_t(width_) * height_;
  uint64_t sum = 0;
  int lo = 255, hi = 0;
  for (size_t i = 0; i < n; ++i) {
    sum += pixels_[i];
    lo = std::min<int>(lo, pixels_[i]);
    hi = std::max<int>(hi, pixels_[i]);
  }
  const double mean = double(sum) / double(n);
  ToScaled16(mean, shift_);
  const double m = shift_.Get();
  double r = std::max(hi - m, m - lo) / 128.0;
  if (!ToScaled16(r, scale_) || scale_.value == 0) {
    scale_.exponent = 0;  // flat image: any scale reproduces it
    scale_.value = 1;
  }
  const float mf = float(m);
  const float inv = float(1.0 / scale_.Get());
  image_.resize(n);
  for (size_t i = 0; i < n; ++i) image_[i] = (float(pixels_[i]) - mf) * inv;
}

// Variances over the central parts of the subbands; over whole subbands
// when the four lowest ones vary little (small or faint images).
void Encoder::MeasureSubbands() {
  const float* image = image_.data();
  double lowSum = 0;
  for (int k = 0; k < kCodedSubbands; ++k) {
    variance_[k] = CentralVariance(image, width_, layout_.bands[k]);
    if (k < 4) lowSum += variance_[k];
  }
  for (int k = 0; k < kCodedSubbands; ++k) {
    const Rect& b = layout_.bands[k];
    if (lowSum < kCentralVarianceSum) variance_[k] = WholeVariance(image, width_, b);
    for (int y = 0; y < b.h; ++y) {
      const float* row = image + size_t(b.y + y) * width_ + b.x;
      for (int x = 0; x < b.w; ++x) peak_[k] = std::max(peak_[k], double(std::fabs(row[x])));
    }
    if (variance_[k] >= kMinVariance) relativeBin_[k] = k < 4 ? 1.0 : 10.0 / (Weight(k) * std::log(variance_[k]));
  }
}

// Global scale q from the target rate over the retained subbands: each
// retained subband k costs log2(2.5 sigma_k / Q_k) + 1 bits per coefficient
// (bin width Q_k = relativeBin_k / q), and the shares add up to the rate. A
// subband whose bin would reach 5 sigma leaves the retained set (it is still
// coded, at that q), and q is taken again over the rest.
double Encoder::DesignScale(const bool coded[kSubbands]) const {
  bool kept[kSubbands];
  std::copy(coded, coded + kSubbands, kept);
  double q = 1.0;
  for (int round = 0; round <= kCodedSubbands; ++round) {
    double share = 0, logProduct = 0;
    for (int k = 0; k < kCodedSubbands; ++k) {
      if (!kept[k]) continue;
      share += AreaShare(k);
      logProduct += AreaShare(k) * std::log(std::sqrt(variance_[k]) / relativeBin_[k]);
    }
    if (share <= 0) return q;
    q = std::pow(2.0, options_.bitRate / share - 1.0) / kLoadingFactor / std::exp(logProduct / share);
    bool dropped = false;
    for (int k = 0; k < kCodedSubbands; ++k) {
      if (kept[k] && relativeBin_[k] / q >= kDropSigmas * std::sqrt(variance_[k])) {
        kept[k] = false;
        dropped = true;
      }
    }
    if (!dropped) break;
  }
  return q;
}

Bins Encoder::ChooseBins(const bool coded[kSubbands], double q) const {
  Bins bins;
  for (int k = 0; k < kCodedSubbands; ++k) {
    if (!coded[k]) continue;
    if (!ToScaled16(relativeBin_[k] / q, bins.q[k]) || bins.q[k].value == 0) continue;
    if (!ToScaled16(kZeroBinFactor * bins.q[k].Get(), bins.z[k])) continue;
    bins.coded[k] = true;
  }
  return bins;
}

// Largest quantised magnitude the bins give, before any clamping.
int32_t Encoder::LargestValue(const Bins& bins) const {
  double largest = 0;
  for (int k = 0; k < kCodedSubbands; ++k) {
    if (!bins.coded[k]) continue;
    const double m = peak_[k] - bins.z[k].Get() / 2;
    if (m > 0) largest = std::max(largest, std::floor(m / bins.q[k].Get()) + 1);
  }
  return int32_t(std::min(largest, 1e9));
}

template <typename F>
void Encoder::ForEachQuantised(const Bins& bins, int block, F&& f) const {
  for (int k = kBlockStart[block]; k < kBlockStart[block + 1]; ++k) {
    if (!bins.coded[k]) continue;
    const Rect& r = layout_.bands[k];
    const float inv = float(1.0 / bins.q[k].Get());
    const float half = float(bins.z[k].Get() / 2);
    for (int y = 0; y < r.h; ++y) {
      const float* row = image_.data() + size_t(r.y + y) * width_ + r.x;
      for (int x = 0; x < r.w; ++x) f(QuantiseValue(row[x], half, inv));
    }
  }
}

void Encoder::Quantise(const Bins& bins) {
  quantised_.resize(size_t(width_) * height_);
  size_t n = 0;
  for (int b = 0; b < kBlocks; ++b) {
    ForEachQuantised(bins, b, [&](int32_t p) { quantised_[n++] = p; });
    blockEnd_[b] = n;
  }
}

// Numbers in "C" notation, whatever locale the host process has set.
std::string Encoder::NistComment() const {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << "NIST_COM 9\nPIX_WIDTH " << width_ << "\nPIX_HEIGHT " << height_ << "\nPIX_DEPTH 8\nPPI "
       << (options_.ppi > 0 ? options_.ppi : -1) << "\nLOSSY 1\nCOLORSPACE GRAY\nCOMPRESSION WSQ\nWSQ_BITRATE "
       << std::fixed << std::setprecision(6) << options_.bitRate;
  // A stream that could not grow only sets its bad bit.
  if (!text) throw std::bad_alloc();
  return text.str();
}

std::vector<uint8_t> Encoder::Write(const Bins& bins) {
  Quantise(bins);
  ByteWriter w;
  w.U16(kSOI);

  const std::string nist = NistComment();
  w.U16(kCOM);
  w.U16(int(2 + nist.size()));
  w.data.insert(w.data.end(), nist.begin(), nist.end());
  if (options_.comment && *options_.comment) {
    const size_t len = std::strlen(options_.comment);
    w.U16(kCOM);
    w.U16(int(2 + len));
    w.data.insert(w.data.end(), options_.comment, options_.comment + len);
  }

  const auto& low = FilterBank::StandardLowHalf();
  const auto& high = FilterBank::StandardHighHalf();
  w.U16(kDTT);
  w.U16(int(4 + 6 * (low.size() + high.size())));
  w.U8(int(2 * low.size() - 1));
  w.U8(int(2 * high.size() - 1));
  for (const auto* half : {&low, &high}) {
    for (double c : *half) {
      Scaled32 s;
      ToScaled32(c, s);
      w.U8(s.negative);
      w.U8(s.exponent);
      w.U32(s.value);
    }
  }

  w.U16(kDQT);
  w.U16(2 + 3 + 6 * kSubbands);
  Scaled16 centre;
  ToScaled16(kBinCentre, centre);
  w.Scaled(centre);
  for (int k = 0; k < kSubbands; ++k) {
    w.Scaled(bins.coded[k] ? bins.q[k] : Scaled16());
    w.Scaled(bins.coded[k] ? bins.z[k] : Scaled16());
  }

  // Table 0 codes block 1, table 1 blocks 2 and 3.
  HuffmanCodes codes[2];
  int tableOf[kBlocks] = {0, 1, 1};
  for (int t = 0; t < 2; ++t) {
    uint32_t freq[256] = {};
    auto count = [&](int s, uint32_t, int) { ++freq[s]; };
    for (int b = t == 0 ? 0 : 1; b <= (t == 0 ? 0 : kBlocks - 1); ++b) {
      SymbolStream<decltype(count)> symbols(count);
      for (size_t i = b == 0 ? 0 : blockEnd_[b - 1]; i < blockEnd_[b]; ++i) symbols.Push(quantised_[i]);
      symbols.Flush();
    }
    bool any = false;
    for (uint32_t f : freq) any = any || f > 0;
    if (!any) {
      if (t == 1) {
        tableOf[1] = tableOf[2] = 0;
        continue;
      }
      freq[1] = 1;  // a table needs one code even when its blocks are empty
    }
    const HuffmanTable table = BuildHuffmanTable(freq);
    AssignCodes(table, codes[t]);
    w.U16(kDHT);
    w.U16(int(2 + 1 + 16 + table.symbols.size()));
    w.U8(t);
    for (int l = 1; l <= kMaxCodeLength; ++l) w.U8(table.counts[l]);
    w.data.insert(w.data.end(), table.symbols.begin(), table.symbols.end());
  }

  w.U16(kSOF);
  w.U16(17);
  w.U8(0);    // black
  w.U8(255);  // white
  w.U16(height_);
  w.U16(width_);
  w.Scaled(shift_);
  w.Scaled(scale_);
  w.U8(kEncoderNumber);
  w.U16(0);  // software implementation number

  for (int b = 0; b < kBlocks; ++b) {
    w.U16(kSOB);
    w.U16(3);
    w.U8(tableOf[b]);
    const size_t begin = b == 0 ? 0 : blockEnd_[b - 1];
    const HuffmanCodes& c = codes[tableOf[b]];
    BitWriter bits(w.data);
    auto put = [&](int s, uint32_t extra, int n) {
      if (c.length[s] == 0) throw CodecError(SKERROW_E_INTERNAL, "symbol without a code");
      bits.Put(c.code[s], c.length[s]);
      if (n > 0) bits.Put(extra, n);
    };
    SymbolStream<decltype(put)> symbols(put);
    for (size_t i = begin; i < blockEnd_[b]; ++i) symbols.Push(quantised_[i]);
    symbols.Flush();
    bits.Finish();
  }
  w.U16(kEOI);
  return std::move(w.data);
}

std::vector<uint8_t> Encoder::Run() {
  Normalise();
  ForwardTransform(image_.data(), width_, height_, layout_, filters_);
  MeasureSubbands();

  // Every subband that varies is coded.
  bool coded[kSubbands] = {};
  for (int k = 0; k < kCodedSubbands; ++k) coded[k] = variance_[k] >= kMinVariance;
  double q = DesignScale(coded);
  // At high rates the largest coefficients could leave the 16-bit range:
  // lower the scale until they fit.
  for (int k = 0; k < kCodedSubbands; ++k)
    if (coded[k] && peak_[k] > 0) q = std::min(q, relativeBin_[k] * kMaxMagnitude / peak_[k]);
  Bins bins = ChooseBins(coded, q);
  for (int i = 0; i < 64; ++i) {
    const int32_t largest = LargestValue(bins);
    if (largest <= kMaxMagnitude) break;
    q *= 0.999 * double(kMaxMagnitude) / double(largest);
    bins = ChooseBins(coded, q);
  }
  return Write(bins);
}

}  // namespace

std::vector<uint8_t> EncodeWsq(const uint8_t* pixels, int width, int height, const EncodeOptions& options) {
  if (!pixels) throw CodecError(SKERROW_E_ARGUMENT, "no pixel buffer");
  if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF)
    throw CodecError(SKERROW_E_ARGUMENT, "image size out of range");
  if (!(options.bitRate > 0) || !std::isfinite(options.bitRate))
    throw CodecError(SKERROW_E_ARGUMENT, "bit rate must be positive");
  if (options.comment && std::strlen(options.comment) > size_t(kMaxCommentLength))
    throw CodecError(SKERROW_E_ARGUMENT, "comment too long");
  if (int64_t(width) * height > kMaxPixels) throw CodecError(SKERROW_E_MEMORY, "image too large");
  return Encoder(pixels, width, height, options).Run();
}

}  // namespace skerrow
