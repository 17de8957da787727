#include "ui/dll_search.h"

#include <windows.h>
// WIN32_LEAN_AND_MEAN leaves out the COM declarations that GDI+ needs.
#include <objidl.h>
#include <gdiplus.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <wrl/client.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "system/scoped_handle.h"
#include "tests/support/scratch.h"

using Microsoft::WRL::ComPtr;

namespace {

// The test executable is linked like the installer: GDI+, crypt32 and the
// other non-system DLLs are delay-loaded, so each check below also loads its
// DLL only after the restriction.
class DllSearchTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RestrictDllSearchToSystemFolder(), DllSearchRestriction::SystemFolderOnly); }
};

TEST(DllSearchFixture, PlantedDllLoadsWithoutTheRestriction) {
  // Shows that the planted DLL is where the loader looks by default, so the
  // next test's failure to load it comes from the restriction.
  HMODULE probe = LoadLibraryA("planted_probe.dll");
  ASSERT_NE(probe, nullptr);
  FreeLibrary(probe);
}

TEST_F(DllSearchTest, PlantedDllBesideTheProgramIsNotLoaded) {
  EXPECT_EQ(LoadLibraryA("planted_probe.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST_F(DllSearchTest, SecondCallKeepsTheRestriction) {
  EXPECT_EQ(RestrictDllSearchToSystemFolder(), DllSearchRestriction::SystemFolderOnly);
  EXPECT_EQ(LoadLibraryA("planted_probe.dll"), nullptr);
}

TEST_F(DllSearchTest, GdiPlusEncodesAndDecodesPng) {
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
  {
    Gdiplus::Bitmap bitmap(3, 2, PixelFormat32bppARGB);
    ASSERT_EQ(bitmap.SetPixel(2, 1, Gdiplus::Color(128, 20, 195, 157)), Gdiplus::Ok);
    ComPtr<IStream> stream;
    stream.Attach(SHCreateMemStream(nullptr, 0));
    ASSERT_TRUE(stream);
    const CLSID png = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
    ASSERT_EQ(bitmap.Save(stream.Get(), &png, nullptr), Gdiplus::Ok);
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    Gdiplus::Bitmap decoded(stream.Get());
    ASSERT_EQ(decoded.GetLastStatus(), Gdiplus::Ok);
    EXPECT_EQ(decoded.GetWidth(), 3u);
    Gdiplus::Color pixel;
    ASSERT_EQ(decoded.GetPixel(2, 1, &pixel), Gdiplus::Ok);
    EXPECT_EQ(pixel.GetValue(), Gdiplus::Color(128, 20, 195, 157).GetValue());
  }
  Gdiplus::GdiplusShutdown(token);
  EXPECT_NE(GetModuleHandleA("gdiplus.dll"), nullptr);
}

TEST_F(DllSearchTest, ShellLinkIsSaved) {
  ScopedComInit com;
  ASSERT_TRUE(SUCCEEDED(com.result()));
  std::string dir = scratch::Dir("dll-search-link");
  ComPtr<IShellLinkA> link;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link)), S_OK);
  ASSERT_EQ(link->SetPath("C:\\windows\\notepad.exe"), S_OK);
  ComPtr<IPersistFile> file;
  ASSERT_EQ(link.As(&file), S_OK);
  std::wstring path = L"C:\\marrowtide-tests\\dll-search-link\\probe.lnk";
  ASSERT_EQ(file->Save(path.c_str(), TRUE), S_OK);
  EXPECT_TRUE(scratch::Exists(dir + "\\probe.lnk"));
}

TEST_F(DllSearchTest, FolderBrowserOpens) {
  ScopedComInit com;
  std::atomic<bool> seen{false};
  std::atomic<bool> done{false};
  // Cancels the browser as soon as its window exists; the call then returns.
  std::thread canceller([&] {
    for (int i = 0; i < 600 && !done; ++i) {
      if (HWND w = FindWindowA(nullptr, "Browse for Folder")) {
        seen = true;
        PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
        return;
      }
      Sleep(50);
    }
  });
  char name[MAX_PATH] = {};
  BROWSEINFOA info{};
  info.pszDisplayName = name;
  info.lpszTitle = "Choisir dossier d'installation";
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT;
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderA(&info);
  done = true;
  canceller.join();
  EXPECT_TRUE(seen);
  EXPECT_EQ(chosen, nullptr);
}

}  // namespace
