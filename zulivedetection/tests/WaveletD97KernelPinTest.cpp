#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "zulivedetection/WaveletD97.h"
#include "zutools/FpImage.h"

// The float and double kernels against a lifting reference written from the
// transform's definition. The float reference stores every sample as float,
// takes the coefficients rounded to float and computes each update and each
// scaling in double, rounding to float on the store. Both kernels must agree
// with their reference exactly.

namespace {

struct Coefficients {
  double alpha, beta, gamma, delta, k, k1;
};

const Coefficients kDouble = {-1.586134342069365, -0.052980118571886, 0.882911075541188,
                              0.443506852051114,  1.149604398860242,  0.869864451624781};

// The float kernels' constants: the nearest floats of the double ones.
const Coefficients kFloat = {-1.5861343145370483, -0.05298011749982834, 0.8829110860824585,
                             0.4435068666934967,  1.1496044397354126,   0.8698644638061523};

// t[i] +/-= c * (sum of t[i]'s two neighbours in s), in double, stored as T.
// Right: neighbours s[i], s[i+1]; left: s[i-1], s[i]; the missing end
// neighbour is extrapolated linearly.
template <typename T>
void Lift(T* t, const T* s, int m, bool right, double c, bool subtract) {
  for (int i = 0; i < m; ++i) {
    double sum;
    if (right) {
      sum = i + 1 < m
                ? static_cast<double>(s[i]) + static_cast<double>(s[i + 1])
                : static_cast<double>(s[m - 1]) + 2 * static_cast<double>(s[m - 1]) - static_cast<double>(s[m - 2]);
    } else {
      sum = i > 0 ? static_cast<double>(s[i - 1]) + static_cast<double>(s[i])
                  : static_cast<double>(s[0]) + 2 * static_cast<double>(s[0]) - static_cast<double>(s[1]);
    }
    const double v = subtract ? static_cast<double>(t[i]) - c * sum : static_cast<double>(t[i]) + c * sum;
    t[i] = static_cast<T>(v);
  }
}

template <typename T>
void Forward1D(std::vector<T>& x, const Coefficients& c) {
  const int m = static_cast<int>(x.size()) / 2;
  std::vector<T> e(m), o(m);
  for (int i = 0; i < m; ++i) {
    e[i] = x[2 * i];
    o[i] = x[2 * i + 1];
  }
  Lift(o.data(), e.data(), m, true, c.alpha, false);
  Lift(e.data(), o.data(), m, false, c.beta, false);
  Lift(o.data(), e.data(), m, true, c.gamma, false);
  Lift(e.data(), o.data(), m, false, c.delta, false);
  for (int i = 0; i < m; ++i) {
    x[i] = static_cast<T>(c.k * static_cast<double>(e[i]));
    x[m + i] = static_cast<T>(c.k1 * static_cast<double>(o[i]));
  }
}

template <typename T>
void Inverse1D(std::vector<T>& x, const Coefficients& c) {
  const int m = static_cast<int>(x.size()) / 2;
  std::vector<T> e(m), o(m);
  for (int i = 0; i < m; ++i) {
    e[i] = static_cast<T>(static_cast<double>(x[i]) / c.k);
    o[i] = static_cast<T>(static_cast<double>(x[m + i]) / c.k1);
  }
  Lift(e.data(), o.data(), m, false, c.delta, true);
  Lift(o.data(), e.data(), m, true, c.gamma, true);
  Lift(e.data(), o.data(), m, false, c.beta, true);
  Lift(o.data(), e.data(), m, true, c.alpha, true);
  for (int i = 0; i < m; ++i) {
    x[2 * i] = e[i];
    x[2 * i + 1] = o[i];
  }
}

// Image memory: h rows of stride samples; logical row r is image row h-1-r.
template <typename T>
struct Picture {
  int w, h, stride;
  std::vector<T> px;
  T& at(int col, int logicalRow) { return px[static_cast<size_t>(h - 1 - logicalRow) * stride + col]; }
};

template <typename T>
void Pass(Picture<T>& p, int W, int H, bool vertical, bool forward, const Coefficients& c) {
  const int lines = vertical ? W : H;
  const int n = vertical ? H : W;
  for (int line = 0; line < lines; ++line) {
    std::vector<T> x(n);
    for (int i = 0; i < n; ++i) x[i] = vertical ? p.at(line, i) : p.at(i, line);
    if (forward) {
      Forward1D(x, c);
    } else {
      Inverse1D(x, c);
    }
    for (int i = 0; i < n; ++i) (vertical ? p.at(line, i) : p.at(i, line)) = x[i];
  }
}

template <typename T>
void ReferenceForward(Picture<T>& p, int levels, const Coefficients& c) {
  for (int l = 0; l < levels; ++l) {
    Pass(p, p.w >> l, p.h >> l, true, true, c);
    Pass(p, p.w >> l, p.h >> l, false, true, c);
  }
}

template <typename T>
void ReferenceInverse(Picture<T>& p, int levels, const Coefficients& c) {
  for (int l = levels - 1; l >= 0; --l) {
    Pass(p, p.w >> l, p.h >> l, false, false, c);
    Pass(p, p.w >> l, p.h >> l, true, false, c);
  }
}

template <typename T>
Picture<T> Sample(int w, int h, int stride, uint32_t seed) {
  Picture<T> p{w, h, stride, std::vector<T>(static_cast<size_t>(h) * stride, static_cast<T>(-77.0))};
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> noise(-0.25, 0.25);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      p.px[static_cast<size_t>(y) * stride + x] =
          static_cast<T>(0.5 + 0.3 * std::sin(0.7 * x + 0.2 * y) + 0.1 * std::cos(1.3 * y) + noise(rng));
    }
  }
  return p;
}

struct Shape {
  int w, h, levels;
};
const Shape kShapes[] = {{32, 16, 1}, {32, 16, 2}, {16, 32, 3}, {128, 128, 2}, {8, 8, 2}};

int CountDifferences(const std::vector<float>& a, const std::vector<float>& b) {
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += std::memcmp(&a[i], &b[i], sizeof(float)) != 0;
  return n;
}

}  // namespace

// One lifting step of either sign and side, float and double, bit for bit.
TEST(WaveletD97KernelPin, LiftingStepsEqualTheReference) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  for (int m : {2, 3, 8}) {
    for (bool right : {false, true}) {
      for (bool subtract : {false, true}) {
        for (double c : {kDouble.alpha, kFloat.alpha, kDouble.delta}) {
          std::vector<float> tf(m), sf(m);
          std::vector<double> td(m), sd(m);
          for (int i = 0; i < m; ++i) {
            tf[i] = static_cast<float>(u(rng));
            sf[i] = static_cast<float>(u(rng));
            td[i] = u(rng);
            sd[i] = u(rng);
          }
          std::vector<float> ef = tf;
          std::vector<double> ed = td;
          Lift(ef.data(), sf.data(), m, right, c, subtract);
          Lift(ed.data(), sd.data(), m, right, c, subtract);
          const ClWaveletD97::ESide side = right ? ClWaveletD97::eRight : ClWaveletD97::eLeft;
          if (subtract) {
            ClWaveletD97::LiftSubtract(tf.data(), sf.data(), m, side, c);
            ClWaveletD97::LiftSubtract(td.data(), sd.data(), m, side, c);
          } else {
            ClWaveletD97::LiftAdd(tf.data(), sf.data(), m, side, c);
            ClWaveletD97::LiftAdd(td.data(), sd.data(), m, side, c);
          }
          for (int i = 0; i < m; ++i) {
            EXPECT_EQ(tf[i], ef[i]) << "float m " << m << " right " << right << " subtract " << subtract << " i " << i;
            EXPECT_EQ(td[i], ed[i]) << "double m " << m << " right " << right << " subtract " << subtract << " i " << i;
          }
        }
      }
    }
  }
}

// Worked by hand: t = (1, 2, 3), s = (1, 2, 4), c = 0.5. Right neighbours
// 1 + 2, 2 + 4 and at the end 4 + (2 x 4 - 2); left neighbours at the start
// 1 + (2 x 1 - 2), then 1 + 2 and 2 + 4.
TEST(WaveletD97KernelPin, LiftingStepsWorkedByHand) {
  const double s[3] = {1, 2, 4};
  struct StWorked {
    ClWaveletD97::ESide side;
    bool subtract;
    double t[3];
  };
  const StWorked worked[] = {{ClWaveletD97::eRight, false, {2.5, 5, 8}},
                             {ClWaveletD97::eRight, true, {-0.5, -1, -2}},
                             {ClWaveletD97::eLeft, false, {1.5, 3.5, 6}},
                             {ClWaveletD97::eLeft, true, {0.5, 0.5, 0}}};
  for (const StWorked& w : worked) {
    double td[3] = {1, 2, 3};
    float tf[3] = {1, 2, 3};
    const float sf[3] = {1, 2, 4};
    if (w.subtract) {
      ClWaveletD97::LiftSubtract(td, s, 3, w.side, 0.5);
      ClWaveletD97::LiftSubtract(tf, sf, 3, w.side, 0.5);
    } else {
      ClWaveletD97::LiftAdd(td, s, 3, w.side, 0.5);
      ClWaveletD97::LiftAdd(tf, sf, 3, w.side, 0.5);
    }
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(td[i], w.t[i]) << "side " << w.side << " subtract " << w.subtract << " i " << i;
      EXPECT_EQ(tf[i], w.t[i]) << "side " << w.side << " subtract " << w.subtract << " i " << i;
    }
  }
}

// The float kernels equal the float reference bit for bit, forward and
// inverse; the same reference lifted with the double constants differs, so a
// float kernel using the double constants fails here. Padding beyond the row
// width is not touched.
TEST(WaveletD97KernelPin, FloatKernelsRoundWhereTheReferenceRounds) {
  const Coefficients& f = kFloat;
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(testing::Message() << s.w << " x " << s.h << " levels " << s.levels);
    const int stride = s.w + 3;
    Picture<float> input = Sample<float>(s.w, s.h, stride, 11 + s.w + s.levels);

    Picture<float> expected = input;
    ReferenceForward(expected, s.levels, f);
    Picture<float> withDoubleConstants = input;
    ReferenceForward(withDoubleConstants, s.levels, kDouble);
    ASSERT_GT(CountDifferences(expected.px, withDoubleConstants.px), 0);

    Picture<float> got = input;
    ClWaveletD97::ForwardFloat(got.px.data(), s.w, s.h, stride, s.levels);
    EXPECT_EQ(CountDifferences(got.px, expected.px), 0);
    for (size_t i = 0; i < got.px.size(); ++i) ASSERT_EQ(got.px[i], expected.px[i]) << "forward sample " << i;

    // Inverse of the same coefficients.
    Picture<float> back = expected;
    ReferenceInverse(back, s.levels, f);
    Picture<float> backWithDoubleConstants = expected;
    ReferenceInverse(backWithDoubleConstants, s.levels, kDouble);
    ASSERT_GT(CountDifferences(back.px, backWithDoubleConstants.px), 0);
    Picture<float> gotBack = expected;
    ClWaveletD97::InverseFloat(gotBack.px.data(), s.w, s.h, stride, s.levels);
    EXPECT_EQ(CountDifferences(gotBack.px, back.px), 0);
    for (size_t i = 0; i < gotBack.px.size(); ++i) ASSERT_EQ(gotBack.px[i], back.px[i]) << "inverse sample " << i;
  }
}

// The double kernels equal the double reference bit for bit; the reference
// with the float-rounded constants is far from it.
TEST(WaveletD97KernelPin, DoubleKernelsEqualTheReference) {
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(testing::Message() << s.w << " x " << s.h << " levels " << s.levels);
    const int stride = s.w + 1;
    Picture<double> input = Sample<double>(s.w, s.h, stride, 23 + s.h + s.levels);
    Picture<double> expected = input;
    ReferenceForward(expected, s.levels, kDouble);
    Picture<double> got = input;
    ClWaveletD97::ForwardDouble(got.px.data(), s.w, s.h, stride, s.levels);
    for (size_t i = 0; i < got.px.size(); ++i) ASSERT_EQ(got.px[i], expected.px[i]) << "forward sample " << i;

    Picture<double> back = expected;
    ReferenceInverse(back, s.levels, kDouble);
    Picture<double> gotBack = expected;
    ClWaveletD97::InverseDouble(gotBack.px.data(), s.w, s.h, stride, s.levels);
    for (size_t i = 0; i < gotBack.px.size(); ++i) {
      ASSERT_EQ(gotBack.px[i], back.px[i]) << "inverse sample " << i;
    }

    // With the float-rounded constants the reference is far away.
    Picture<double> other = input;
    ReferenceForward(other, s.levels, kFloat);
    double worst = 0;
    for (size_t i = 0; i < other.px.size(); ++i) worst = std::max(worst, std::fabs(other.px[i] - expected.px[i]));
    EXPECT_GT(worst, 1e-9);
  }
}

// A float image through Transform takes the float kernel.
TEST(WaveletD97KernelPin, FloatImageTransformUsesTheFloatKernel) {
  const int w = 16, h = 16;
  Picture<float> input = Sample<float>(w, h, w, 3);
  ClImage img;
  img.Create(ClImage::eFloat32, w, h, 1, 0, 0);
  for (int y = 0; y < h; ++y) std::memcpy(img.Data() + y * img.LineBytes(), &input.px[y * w], w * sizeof(float));
  ClWaveletD97().Transform(img, 2);
  Picture<float> expected = input;
  ReferenceForward(expected, 2, kFloat);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      EXPECT_EQ(reinterpret_cast<const float*>(img.Data() + y * img.LineBytes())[x], expected.px[y * w + x])
          << x << " " << y;
    }
  }
}
