#include "toolkit/resample.h"

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <cmath>

namespace toolkit {
namespace {

// Keys' cubic convolution kernel with a = -0.5, support 2.
double Cubic(double x) {
  constexpr double a = -0.5;
  x = std::fabs(x);
  if (x < 1.0) return ((a + 2.0) * x - (a + 3.0)) * x * x + 1.0;
  if (x < 2.0) return (((x - 5.0) * x + 8.0) * x - 4.0) * a;
  return 0.0;
}

// The weights of one axis: for each target index, the first source index it
// reads and the normalised weights of the source pixels from there.
struct Taps {
  std::vector<int> first;
  std::vector<std::vector<double>> weights;
};

Taps TapsFor(int in, int out) {
  Taps taps;
  taps.first.resize(out);
  taps.weights.resize(out);
  const double scale = static_cast<double>(in) / out;
  const double widen = std::max(scale, 1.0);  // a reduction widens the filter
  const double support = 2.0 * widen;
  for (int i = 0; i < out; ++i) {
    const double centre = (i + 0.5) * scale;  // in source pixels, edges at whole numbers
    int lo = std::max(static_cast<int>(std::floor(centre - support + 0.5)), 0);
    int hi = std::min(static_cast<int>(std::floor(centre + support + 0.5)), in);
    std::vector<double>& w = taps.weights[i];
    double sum = 0.0;
    for (int s = lo; s < hi; ++s) {
      w.push_back(Cubic((s + 0.5 - centre) / widen));
      sum += w.back();
    }
    if (sum != 0.0) {
      for (double& v : w) v /= sum;
    }
    taps.first[i] = lo;
  }
  return taps;
}

uint8_t Channel(double v, double limit) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, std::lround(limit))); }

// Unlocks the bits of a bitmap locked by LockBits when it goes.
class LockedBits {
 public:
  LockedBits(Gdiplus::Bitmap* bitmap, int width, int height, UINT mode) : bitmap_(bitmap) {
    Gdiplus::Rect rect(0, 0, width, height);
    locked_ = bitmap->LockBits(&rect, mode, PixelFormat32bppPARGB, &data_) == Gdiplus::Ok;
  }
  ~LockedBits() {
    if (locked_) bitmap_->UnlockBits(&data_);
  }
  LockedBits(const LockedBits&) = delete;
  LockedBits& operator=(const LockedBits&) = delete;
  bool ok() const { return locked_; }
  uint32_t* Row(int y) { return reinterpret_cast<uint32_t*>(static_cast<BYTE*>(data_.Scan0) + y * data_.Stride); }

 private:
  Gdiplus::Bitmap* bitmap_;
  Gdiplus::BitmapData data_{};
  bool locked_ = false;
};

}  // namespace

Pixels Resample(const Pixels& source, int width, int height) {
  Pixels out;
  if (width <= 0 || height <= 0 || source.width <= 0 || source.height <= 0) return out;
  const Taps across = TapsFor(source.width, width);
  const Taps down = TapsFor(source.height, height);
  // Across first, into channels kept as real numbers (A, R, G, B per pixel),
  // then down: one rounding only, at the end. Each source row is resampled
  // across once, when the first target row that reads it comes; a ring of
  // as many rows as the longest filter down holds those still to be read
  // (the rows a target row reads only move forward), so a picture of a
  // million pixels needs a few hundred kilobytes here, not its whole height.
  const size_t stride = static_cast<size_t>(width) * 4;
  size_t ringRows = 1;
  for (const std::vector<double>& w : down.weights) ringRows = std::max(ringRows, w.size());
  std::vector<double> ring(ringRows * stride);
  auto ringRow = [&](int y) { return &ring[(static_cast<size_t>(y) % ringRows) * stride]; };
  int acrossDone = 0;  // source rows resampled across so far
  std::vector<double> sum(stride);
  out.width = width;
  out.height = height;
  out.argb.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const std::vector<double>& w = down.weights[y];
    const int first = down.first[y];
    for (; acrossDone < first + static_cast<int>(w.size()); ++acrossDone) {
      const uint32_t* in = &source.argb[static_cast<size_t>(acrossDone) * source.width];
      double* row = ringRow(acrossDone);
      for (int x = 0; x < width; ++x) {
        double acc[4] = {0, 0, 0, 0};
        const std::vector<double>& wx = across.weights[x];
        for (size_t k = 0; k < wx.size(); ++k) {
          uint32_t p = in[across.first[x] + static_cast<int>(k)];
          for (int c = 0; c < 4; ++c) acc[c] += wx[k] * ((p >> (24 - 8 * c)) & 0xFF);
        }
        std::copy(acc, acc + 4, row + static_cast<size_t>(x) * 4);
      }
    }
    std::fill(sum.begin(), sum.end(), 0.0);
    for (size_t k = 0; k < w.size(); ++k) {
      const double* row = ringRow(first + static_cast<int>(k));
      const double weight = w[k];
      for (size_t i = 0; i < stride; ++i) sum[i] += weight * row[i];
    }
    for (int x = 0; x < width; ++x) {
      const double* acc = &sum[static_cast<size_t>(x) * 4];
      // The cubic's negative lobes can overshoot: alpha stays within 0..255
      // and each colour within its alpha, as premultiplied pixels must.
      uint8_t a = Channel(acc[0], 255.0);
      uint8_t r = Channel(acc[1], a), g = Channel(acc[2], a), b = Channel(acc[3], a);
      out.argb[static_cast<size_t>(y) * width + x] =
          (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | b;
    }
  }
  return out;
}

std::unique_ptr<Gdiplus::Bitmap> ResampleBitmap(Gdiplus::Bitmap* source, int width, int height) {
  if (!source || width <= 0 || height <= 0) return nullptr;
  Pixels in;
  in.width = static_cast<int>(source->GetWidth());
  in.height = static_cast<int>(source->GetHeight());
  if (in.width <= 0 || in.height <= 0) return nullptr;
  in.argb.resize(static_cast<size_t>(in.width) * in.height);
  {
    LockedBits bits(source, in.width, in.height, Gdiplus::ImageLockModeRead);
    if (!bits.ok()) return nullptr;
    for (int y = 0; y < in.height; ++y) std::copy_n(bits.Row(y), in.width, &in.argb[static_cast<size_t>(y) * in.width]);
  }
  Pixels made = Resample(in, width, height);
  auto result = std::make_unique<Gdiplus::Bitmap>(width, height, PixelFormat32bppPARGB);
  if (result->GetLastStatus() != Gdiplus::Ok) return nullptr;
  {
    LockedBits bits(result.get(), width, height, Gdiplus::ImageLockModeWrite);
    if (!bits.ok()) return nullptr;
    for (int y = 0; y < height; ++y) std::copy_n(&made.argb[static_cast<size_t>(y) * width], width, bits.Row(y));
  }
  return result;
}

}  // namespace toolkit
