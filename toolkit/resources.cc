#include "toolkit/resources.h"

#include <objidl.h>
#include <shlwapi.h>
#include <gdiplus.h>
#include <wrl/client.h>

#include <map>
#include <memory>

#include "system/text_conversion.h"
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

void ForgetImage(const std::string& file) { Session().images.erase(AsciiLower(file)); }

}  // namespace toolkit::resources
