// The process-wide resources of the toolkit: the module instance, the skin
// package and the pictures decoded from it, and the GDI+ session those
// pictures need (started on first use, shut down at exit after the pictures).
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

// Drops the decoded picture of that entry; the next Image() decodes it again.
void ForgetImage(const std::string& file);

// Starts GDI+ for the process if it is not running yet.
bool EnsureGdiplus();

}  // namespace resources
}  // namespace toolkit
