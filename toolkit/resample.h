// A smaller drawing of a picture made from a larger one, for the display
// scales whose drawing the skin does not carry (the toolkit makes the 150 %
// drawing of the large backgrounds from their 200 % one).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Gdiplus {
class Bitmap;
}

namespace toolkit {

// Premultiplied 32-bit pixels (0xAARRGGBB), row after row.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;
};

// `source` resampled to width x height with a bicubic filter (a = -0.5)
// widened by the reduction, so that every source pixel counts towards the
// result and fine detail does not alias. Works on premultiplied channels, so
// that transparent pixels lend no colour to their neighbours; the result is
// premultiplied too (no channel above its alpha). Empty when a size is not
// positive.
Pixels Resample(const Pixels& source, int width, int height);

// The same for a GDI+ bitmap: a new 32-bit premultiplied bitmap of
// width x height; nullptr when the source cannot be read or a size is not
// positive.
std::unique_ptr<Gdiplus::Bitmap> ResampleBitmap(Gdiplus::Bitmap* source, int width, int height);

}  // namespace toolkit
