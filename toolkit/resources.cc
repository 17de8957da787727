#include "toolkit/resources.h"

#include <objidl.h>
#include <shlwapi.h>
#include <gdiplus.h>
#include <wrl/client.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <memory>

#include "system/text_conversion.h"
#include "toolkit/resample.h"
#include "toolkit/zip_package.h"

namespace toolkit::resources {
namespace {

// GDI+ and everything made with it: the decoded pictures are freed before
// GDI+ shuts down, when the process ends.
class GdiplusSession {
 public:
  GdiplusSession() {
    Gdiplus::GdiplusStartupInput input;
    started_ = Gdiplus::GdiplusStartup(&token_, &input, nullptr) == Gdiplus::Ok;
  }
  ~GdiplusSession() {
    images.clear();
    if (started_) Gdiplus::GdiplusShutdown(token_);
  }
  GdiplusSession(const GdiplusSession&) = delete;
  GdiplusSession& operator=(const GdiplusSession&) = delete;
  bool started() const { return started_; }

  std::map<std::string, std::unique_ptr<Gdiplus::Bitmap>> images;  // lower-cased name; null: not a picture

 private:
  ULONG_PTR token_ = 0;
  bool started_ = false;
};

GdiplusSession& Session() {
  static GdiplusSession session;
  return session;
}

struct State {
  HINSTANCE instance = nullptr;
  std::unique_ptr<ZipPackage> package;
  // The scaled pictures: where to find them, and the archive once read.
  LPCSTR scaledResource = nullptr;
  bool scaledTried = false;
  std::unique_ptr<ZipPackage> scaled;
};

State& GetState() {
  static State state;
  return state;
}

// Decodes a picture into a bitmap of its own (premultiplied 32-bit), so that
// nothing keeps the stream it came from.
std::unique_ptr<Gdiplus::Bitmap> Decode(const std::string& bytes) {
  Microsoft::WRL::ComPtr<IStream> stream;
  stream.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size())));
  if (!stream) return nullptr;
  std::unique_ptr<Gdiplus::Bitmap> source(Gdiplus::Bitmap::FromStream(stream.Get()));
  if (!source || source->GetLastStatus() != Gdiplus::Ok) return nullptr;
  UINT w = source->GetWidth(), h = source->GetHeight();
  if (w == 0 || h == 0) return nullptr;
  auto copy = std::make_unique<Gdiplus::Bitmap>(static_cast<INT>(w), static_cast<INT>(h), PixelFormat32bppPARGB);
  if (copy->GetLastStatus() != Gdiplus::Ok) return nullptr;
  {
    Gdiplus::Graphics g(copy.get());
    g.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
    if (g.DrawImage(source.get(), 0, 0, static_cast<INT>(w), static_cast<INT>(h)) != Gdiplus::Ok) return nullptr;
  }
  return copy;
}

}  // namespace

void SetInstance(HINSTANCE instance) { GetState().instance = instance; }

HINSTANCE Instance() { return GetState().instance ? GetState().instance : GetModuleHandleA(nullptr); }

bool SetPackage(const void* data, size_t size, std::string* error) {
  std::unique_ptr<ZipPackage> package = ZipPackage::Open(data, size, error);
  if (!package) return false;
  Session().images.clear();
  GetState().package = std::move(package);
  return true;
}

void SetScaledPicturesResource(LPCSTR id) {
  State& state = GetState();
  state.scaledResource = id;
  state.scaledTried = false;
  state.scaled.reset();
}

bool SetScaledPictures(const void* data, size_t size, std::string* error) {
  std::unique_ptr<ZipPackage> scaled = ZipPackage::Open(data, size, error);
  if (!scaled) return false;
  State& state = GetState();
  state.scaledResource = nullptr;
  state.scaledTried = true;
  state.scaled = std::move(scaled);
  Session().images.clear();
  return true;
}

const ZipPackage* Package() { return GetState().package.get(); }

const std::string* PackageFile(const std::string& name) {
  const ZipPackage* package = Package();
  return package ? package->Find(name) : nullptr;
}

bool EnsureGdiplus() { return Session().started(); }

Gdiplus::Bitmap* Image(const std::string& file) {
  if (file.empty() || !EnsureGdiplus()) return nullptr;
  std::string key = AsciiLower(file);
  auto& images = Session().images;
  auto it = images.find(key);
  if (it != images.end()) return it->second.get();
  const std::string* bytes = PackageFile(file);
  std::unique_ptr<Gdiplus::Bitmap> image = bytes ? Decode(*bytes) : nullptr;
  Gdiplus::Bitmap* result = image.get();
  images.emplace(key, std::move(image));
  return result;
}

void ForgetImage(const std::string& file) {
  auto& images = Session().images;
  std::string key = AsciiLower(file);
  images.erase(key);
  for (int scale : kPictureScales) images.erase(std::to_string(scale) + "/" + key);
}

namespace {

// The scaled pictures' archive, read from its resource on first use; nullptr
// when there is none. The resource's bytes are part of the mapped module:
// they are read in place.
const ZipPackage* ScaledPackage() {
  State& state = GetState();
  if (!state.scaledTried) {
    state.scaledTried = true;
    HINSTANCE instance = Instance();
    HRSRC info = state.scaledResource ? FindResourceA(instance, state.scaledResource, "ZIPRES") : nullptr;
    HGLOBAL handle = info ? LoadResource(instance, info) : nullptr;
    const void* data = handle ? LockResource(handle) : nullptr;
    std::string error;
    if (data) state.scaled = ZipPackage::Open(data, SizeofResource(instance, info), &error);
    if (data && !state.scaled) OutputDebugStringA(("scaled pictures refused: " + error + "\n").c_str());
  }
  return state.scaled.get();
}

// A side of the drawing at `scale` percent of a picture whose drawing at
// `from` percent has `side` pixels: the picture's own side (which divides
// back to a whole number) times the scale, rounded, halves up, as the skin's
// drawings are made.
int SideAt(int side, int from, int scale) {
  int own = std::max(1, static_cast<int>(std::lround(side * 100.0 / from)));
  return (own * scale + 50) / 100;
}

// The decoded drawing of file at scale percent; nullptr when there is none.
// Where the archive does not carry it (the skin leaves out the 150 % drawing
// of pictures that resample without visible loss), it is made from the
// drawing of the next larger scale that it does carry.
Gdiplus::Bitmap* ScaledBitmap(const std::string& file, int scale) {
  const ZipPackage* scaled = ScaledPackage();
  if (!scaled || !EnsureGdiplus()) return nullptr;
  std::string name = std::to_string(scale) + "/" + file;
  std::string key = AsciiLower(name);
  auto& images = Session().images;
  auto it = images.find(key);
  if (it != images.end()) return it->second.get();
  std::unique_ptr<Gdiplus::Bitmap> image;
  if (const std::string* bytes = scaled->Find(name)) {
    image = Decode(*bytes);
  } else {
    for (int larger : kPictureScales) {
      if (larger <= scale || !scaled->Find(std::to_string(larger) + "/" + file)) continue;
      if (Gdiplus::Bitmap* from = ScaledBitmap(file, larger)) {
        image = ResampleBitmap(from, SideAt(static_cast<int>(from->GetWidth()), larger, scale),
                               SideAt(static_cast<int>(from->GetHeight()), larger, scale));
      }
      break;
    }
  }
  Gdiplus::Bitmap* result = image.get();
  images.emplace(key, std::move(image));
  return result;
}

}  // namespace

int PictureScaleFor(int dpi) {
  if (dpi <= 96) return 100;
  int wanted = (dpi * 100 + 95) / 96;  // the display's scale in percent, rounded up
  for (int scale : kPictureScales) {
    if (scale >= wanted) return scale;
  }
  return kPictureScales[std::size(kPictureScales) - 1];
}

ScaledImage ImageAt(const std::string& file, int dpi) {
  ScaledImage result;
  int scale = PictureScaleFor(dpi);
  if (scale != 100) {
    if (Gdiplus::Bitmap* bitmap = ScaledBitmap(file, scale)) {
      // The drawing is its picture's size times the scale, rounded: the
      // picture's own size is what divides back to a whole number.
      double nominal = scale / 100.0;
      double w = static_cast<double>(bitmap->GetWidth()), h = static_cast<double>(bitmap->GetHeight());
      double baseW = std::max(1.0, std::round(w / nominal)), baseH = std::max(1.0, std::round(h / nominal));
      result.bitmap = bitmap;
      result.scaleX = w / baseW;
      result.scaleY = h / baseH;
      return result;
    }
  }
  result.bitmap = Image(file);
  return result;
}

}  // namespace toolkit::resources
