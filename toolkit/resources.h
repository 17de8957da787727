// The process-wide resources of the toolkit: the module instance, the skin
// package and the pictures decoded from it, the larger drawings of those
// pictures for displays above 100 %, and the GDI+ session the pictures need
// (started on first use, shut down at exit after the pictures).
#pragma once

#include <windows.h>

#include <string>

namespace Gdiplus {
class Bitmap;
}

namespace toolkit {

class ZipPackage;

namespace resources {

void SetInstance(HINSTANCE instance);
// The module set by SetInstance, else the executable.
HINSTANCE Instance();

// Replaces the package with a copy of the archive; false (earlier package
// kept, *error says why) when it cannot be read.
bool SetPackage(const void* data, size_t size, std::string* error);
const ZipPackage* Package();  // nullptr before the first SetPackage
// Bytes of a package entry; nullptr when there is no package or no such entry.
const std::string* PackageFile(const std::string& name);

// The picture of that package entry, decoded once (PNG with alpha, JPEG);
// nullptr when the entry is missing or is no picture. Valid until the package
// is replaced or the picture forgotten.
Gdiplus::Bitmap* Image(const std::string& file);

// Drops the decoded picture of that entry, and its larger drawings; the next
// Image() or ImageAt() decodes them again.
void ForgetImage(const std::string& file);

// --- Pictures at larger scales ----------------------------------------------
// The scaled pictures are a ZIP archive of their own (kept apart from the
// package, which the forms read and which stays as it is) holding, for each
// scale, a folder named by its percentage ("150/", "200/") with drawings of
// the package's pictures under the same names, each its picture's size
// times the scale, rounded.

// The scales the archive may hold, in percent, smallest first.
inline constexpr int kPictureScales[] = {150, 200};

// Where the scaled pictures are: a "ZIPRES" resource of the module. It is
// read only when a window first draws above 100 %, so that a display at
// 100 % costs nothing. nullptr forgets it.
void SetScaledPicturesResource(LPCSTR id);
// Uses the archive in memory instead (a copy is kept); false (and *error
// says why) when it is no readable ZIP archive.
bool SetScaledPictures(const void* data, size_t size, std::string* error);

// A picture chosen for a scale: the bitmap and how many of its pixels cover
// one pixel of the package's own picture, across and down (1 for the
// package's own picture).
struct ScaledImage {
  Gdiplus::Bitmap* bitmap = nullptr;
  double scaleX = 1.0;
  double scaleY = 1.0;
};
// The drawing of the entry to show at dpi: the package's own picture up to
// 96 DPI; above it the drawing of the smallest scale at least as large as
// the display's (the largest scale when none is), so that it is only ever
// made smaller, else the package's own. A drawing the archive lacks at that
// scale is made once from its drawing at a larger scale (ResampleBitmap).
// bitmap is nullptr when the package lacks the entry.
ScaledImage ImageAt(const std::string& file, int dpi);
// The scale (percent) whose drawing ImageAt takes at dpi when the scaled
// pictures hold it: 100 up to 96 DPI.
int PictureScaleFor(int dpi);

// Starts GDI+ for the process if it is not running yet.
bool EnsureGdiplus();

}  // namespace resources
}  // namespace toolkit
