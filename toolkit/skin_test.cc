// The installer's own skin package (ui/skin), carried by this test program as
// ZIPRES 151 like the installer carries it: every form is built and checked
// from the control tree and from screen captures, which are also saved under
// <build>/screenshots for a person to look at.
#include <gtest/gtest.h>

#include <objidl.h>
#include <gdiplus.h>
#include <oleacc.h>
#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "skin_package.h"
#include "system/text_conversion.h"
#include "toolkit/dialog_builder.h"
#include "toolkit/dpi.h"
#include "toolkit/focus.h"
#include "toolkit/resources.h"
#include "toolkit/testing/fixture_window.h"
#include "toolkit/testing/near_scaled.h"
#include "toolkit/testing/window_testing.h"
#include "toolkit/toolkit.h"
#include "toolkit/zip_package.h"

namespace toolkit {
namespace {

using testing::Capture;
using testing::CaptureWindow;
using testing::FixtureWindow;
using testing::NearScaled;
using testing::PumpMessages;
using testing::PumpUntil;

struct Opened {
  explicit Opened(FixtureWindow* w) : window(w) {}
  ~Opened() {
    if (window->GetHWND()) DestroyWindow(window->GetHWND());
    PumpMessages();
  }
  FixtureWindow* operator->() { return window.get(); }
  std::unique_ptr<FixtureWindow> window;
};

// The wizard's window, built as the installer builds it (with the larger
// drawings of its pictures), shown at the screen's top-left corner.
std::unique_ptr<Opened> OpenWizard() {
  auto w = std::make_unique<Opened>(
      new FixtureWindow("install.xml", UILIB_ZIPRESOURCE, skin_package::kResourceId, skin_package::kScaledPicturesId));
  EXPECT_NE((*w)->Open(), nullptr);
  ShowWindow((*w)->GetHWND(), SW_SHOW);
  PumpMessages();
  return w;
}

std::unique_ptr<Opened> OpenDialog(const std::string& form) {
  auto w = std::make_unique<Opened>(new FixtureWindow(form, UILIB_FILE));
  EXPECT_NE((*w)->Open(WS_EX_TOOLWINDOW), nullptr) << form;
  ShowWindow((*w)->GetHWND(), SW_SHOW);
  PumpMessages();
  return w;
}

// Saves what the window shows under <build>/screenshots; at 96 DPI it must be
// what the toolkit drew before it scaled with the display, pixel for pixel.
void Screenshot(HWND hwnd, const std::string& name) {
  // Let the last repaint reach the display before the capture.
  PumpUntil([] { return false; }, 5);
  Capture capture = CaptureWindow(hwnd);
  EXPECT_TRUE(testing::SavePng(capture, testing::ScreenshotFolder() + "\\" + name + ".png")) << name;
  Capture reference;
  ASSERT_TRUE(testing::LoadReference96(name, &reference)) << name;
  EXPECT_EQ(testing::DescribeDifference(capture, reference), "") << name;
}

// Saves what the window shows at another scale (nothing to compare with).
void Screenshot144(HWND hwnd, const std::string& name) {
  PumpUntil([] { return false; }, 5);
  EXPECT_TRUE(testing::SavePng(CaptureWindow(hwnd), testing::ScreenshotFolder() + "\\" + name + ".png")) << name;
}

void ResizeHeight(HWND hwnd, int height) {
  RECT rc;
  GetWindowRect(hwnd, &rc);
  MoveWindow(hwnd, rc.left, rc.top, rc.right - rc.left, height, TRUE);
  PumpMessages();
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The container of a viewer form that scrolls its lines.
CContainerUI* FindScroller(CControlUI* control) {
  auto* container = dynamic_cast<CContainerUI*>(control);
  if (!container) return nullptr;
  if (container->GetVerticalScrollBar()) return container;
  for (int i = 0; i < container->GetCount(); ++i) {
    if (CContainerUI* found = FindScroller(container->GetItemAt(i))) return found;
  }
  return nullptr;
}

// A pixel of a package picture as 0x00RRGGBB, and whether it is opaque.
uint32_t PicturePixel(const std::string& file, int x, int y, bool* opaque) {
  Gdiplus::Bitmap* bitmap = resources::Image(file);
  Gdiplus::Color c;
  if (!bitmap || bitmap->GetPixel(x, y, &c) != Gdiplus::Ok) {
    *opaque = false;
    return 0;
  }
  *opaque = c.GetA() == 255;
  return (static_cast<uint32_t>(c.GetR()) << 16) | (c.GetG() << 8) | c.GetB();
}

TEST(SkinTest, WizardFormGivesTheWindowItsPagesAndItsWindowButtons) {
  auto w = OpenWizard();
  FixtureWindow* win = w->window.get();
  HWND hwnd = win->GetHWND();
  EXPECT_EQ(win->initCalls, 1);
  RECT rc;
  GetWindowRect(hwnd, &rc);
  EXPECT_EQ(rc.right - rc.left, 656);
  EXPECT_EQ(rc.bottom - rc.top, 415);

  auto* tab = win->Find<CTabLayoutUI>("wizard_setup_tab");
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->GetCount(), 3);
  EXPECT_EQ(tab->GetCurSel(), 0);
  EXPECT_TRUE(tab->GetItemAt(0)->IsShown());
  EXPECT_FALSE(tab->GetItemAt(1)->IsShown());
  EXPECT_FALSE(tab->GetItemAt(2)->IsShown());
  EXPECT_TRUE(SameRect(win->Find("btn_min")->GetPos(), RECT{580, 12, 605, 37}));
  EXPECT_TRUE(SameRect(win->Find("btn_close")->GetPos(), RECT{615, 12, 640, 37}));
  // The extra settings panel is there, below the 415-pixel window.
  CControlUI* more = win->Find("more_config_info");
  ASSERT_NE(more, nullptr);
  EXPECT_TRUE(more->IsVisible());
  EXPECT_EQ(more->GetPos().top, 425);
  for (const char* name : {"btn_install", "btn_EULA", "btn_show_more", "btn_hide_more", "edit_dir", "btn_select_dir",
                           "progress_png", "slr_progress", "progress_tip", "btn_hide", "btn_exec"}) {
    EXPECT_NE(win->Find(name), nullptr) << name;
  }
  EXPECT_FALSE(win->Find("btn_hide_more")->IsVisible());
  EXPECT_EQ(win->Find("progress_pos")->GetText(), "");

  // The pages as the wizard shows them.
  win->Find("edit_dir")->SetText("C:\\Program Files (x86)");
  Screenshot(hwnd, "wizard-page0");
  more->SetVisible(true);
  win->Find("btn_show_more")->SetVisible(false);
  win->Find("btn_hide_more")->SetVisible(true);
  ResizeHeight(hwnd, 475);
  HWND edit = win->Find<CRichEditUI>("edit_dir")->GetEditWindow();
  EXPECT_TRUE(IsWindowVisible(edit));
  Screenshot(hwnd, "wizard-page0-unfolded");
  ResizeHeight(hwnd, 415);

  tab->SelectItem(1);
  EXPECT_FALSE(IsWindowVisible(edit));
  win->Find<CProgressUI>("slr_progress")->SetValue(42);
  win->Find("progress_tip")->SetText("Démarrage du téléchargement initial...");
  win->Find("btn_close")->SetVisible(false);
  win->Find("btn_min")->SetVisible(false);
  Screenshot(hwnd, "wizard-page1");
  win->Find("progress_tip")->SetText("Erreur de décompression");
  EXPECT_TRUE(win->Find("progress_png")->SetBkImage("file='bg2.jpg'"));
  Screenshot(hwnd, "wizard-page1-failed");

  tab->SelectItem(2);
  win->Find("btn_close")->SetVisible(true);
  win->Find("btn_min")->SetVisible(true);
  ResizeHeight(hwnd, 339);
  EXPECT_TRUE(win->Find("btn_exec")->IsShown());
  Screenshot(hwnd, "wizard-page2");
}

TEST(SkinTest, APageLeftBehindComesBackAsItWas) {
  // Leaving a page drops its decoded pictures; coming back must draw them again.
  auto w = OpenWizard();
  FixtureWindow* win = w->window.get();
  HWND hwnd = win->GetHWND();
  auto* tab = win->Find<CTabLayoutUI>("wizard_setup_tab");
  ASSERT_NE(tab, nullptr);
  PumpUntil([] { return false; }, 5);
  Capture before = CaptureWindow(hwnd);
  tab->SelectItem(1);
  PumpUntil([] { return false; }, 5);
  Capture elsewhere = CaptureWindow(hwnd);
  tab->SelectItem(0);
  PumpUntil([] { return false; }, 5);
  Capture after = CaptureWindow(hwnd);
  ASSERT_GT(before.width, 0);
  EXPECT_NE(before.pixels, elsewhere.pixels);
  EXPECT_EQ(before.pixels, after.pixels);
}

TEST(SkinTest, EveryFormBuildsWithoutWarnings) {
  auto wizard = OpenWizard();  // makes the package process-wide and the shared fonts
  const ZipPackage* package = CPaintManagerUI::GetResourceZip();
  ASSERT_NE(package, nullptr);
  for (const char* form : {"install.xml", "msgBox.xml", "pathmsgbox.xml", "eula.xml", "privacypolicy.xml"}) {
    CPaintManagerUI pm;
    CDialogBuilder builder;
    std::unique_ptr<CControlUI> root(builder.Create(form, nullptr, &pm));
    ASSERT_NE(root, nullptr) << builder.GetError();
    std::string warnings;
    for (const std::string& w : builder.GetWarnings()) warnings += w + "\n";
    EXPECT_TRUE(warnings.empty()) << warnings;
  }
  // default.xml is no window: its scroll bar default holds only known, valid attributes.
  pugi::xml_document doc;
  const std::string* bytes = package->Find("default.xml");
  ASSERT_NE(bytes, nullptr);
  ASSERT_TRUE(doc.load_buffer(bytes->data(), bytes->size()));
  pugi::xml_node def = doc.document_element().child("Default");
  EXPECT_STREQ(def.attribute("name").as_string(), "VScrollBar");
  std::vector<std::pair<std::string, std::string>> attrs;
  ASSERT_TRUE(ParseAttributeList(def.attribute("value").as_string(), &attrs));
  CScrollBarUI bar;
  for (const auto& [name, value] : attrs) EXPECT_EQ(bar.SetAttribute(name, value), AttributeResult::Applied) << name;
  EXPECT_EQ(bar.GetFixedWidth(), 8);
}

TEST(SkinTest, EveryPictureAFormNamesIsInThePackage) {
  auto wizard = OpenWizard();
  const ZipPackage* package = CPaintManagerUI::GetResourceZip();
  ASSERT_NE(package, nullptr);
  int checked = 0;
  std::set<std::string> missing;
  auto check = [&](const std::string& attribute, const std::string& value) {
    if (attribute.size() < 5 || attribute.compare(attribute.size() - 5, 5, "image") != 0) return;
    ImageDescription image;
    ASSERT_TRUE(ParseImageDescription(value, &image)) << value;
    if (image.file.empty()) return;
    ++checked;
    if (!resources::Image(image.file)) missing.insert(attribute + "=" + image.file);
  };
  std::function<void(const pugi::xml_node&)> walk = [&](const pugi::xml_node& node) {
    for (const pugi::xml_attribute& a : node.attributes()) {
      check(a.name(), a.value());
      if (std::string(node.name()) == "Default" && std::string(a.name()) == "value") {
        std::vector<std::pair<std::string, std::string>> attrs;
        ASSERT_TRUE(ParseAttributeList(a.value(), &attrs));
        for (const auto& [name, value] : attrs) check(name, value);
      }
    }
    for (const pugi::xml_node& child : node.children()) walk(child);
  };
  for (const std::string& name : package->Names()) {
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".xml") != 0) continue;
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_buffer(package->Find(name)->data(), package->Find(name)->size())) << name;
    walk(doc);
  }
  EXPECT_GT(checked, 40);
  // The scroll bars' track names a picture that the package does not carry.
  std::set<std::string> expected = {"bkhotimage=scroll1.png", "bknormalimage=scroll1.png",
                                    "bkpushedimage=scroll1.png"};
  std::set<std::string> unexpected;
  for (const std::string& m : missing) {
    if (!expected.count(m)) unexpected.insert(m);
  }
  std::string list;
  for (const std::string& m : unexpected) list += m + " ";
  EXPECT_TRUE(unexpected.empty()) << list;
}

// Finds a point of two same-sized pictures where both are opaque and differ,
// preferring rows near the edges, away from where a caption may be written.
bool FindTellingPoint(const std::string& a, const std::string& b, POINT* at) {
  Gdiplus::Bitmap* pa = resources::Image(a);
  if (!pa) return false;
  int w = static_cast<int>(pa->GetWidth()), h = static_cast<int>(pa->GetHeight());
  std::vector<int> rows = {2, 3, 4, h - 3, h - 4, h - 5};
  for (int y = 0; y < h; ++y) rows.push_back(y);
  for (int y : rows) {
    if (y < 0 || y >= h) continue;
    for (int x = 0; x < w; ++x) {
      bool oa, ob;
      uint32_t ca = PicturePixel(a, x, y, &oa), cb = PicturePixel(b, x, y, &ob);
      if (oa && ob && ca != cb) {
        *at = POINT{x, y};
        return true;
      }
    }
  }
  return false;
}

TEST(SkinTest, HoveringAndPressingButtonsShowsTheirHotAndPushedFaces) {
  auto w = OpenWizard();
  FixtureWindow* win = w->window.get();
  HWND hwnd = win->GetHWND();

  // The install button: normal, then hot (hovered) and pushed, which share a picture.
  CControlUI* install = win->Find("btn_install");
  RECT rc = install->GetPos();
  POINT p{};
  ASSERT_TRUE(FindTellingPoint("b_260_42.png", "b_260_42_h.png", &p));
  POINT screenPoint{rc.left + p.x, rc.top + p.y};
  bool opaque;
  uint32_t normal = PicturePixel("b_260_42.png", p.x, p.y, &opaque);
  uint32_t hot = PicturePixel("b_260_42_h.png", p.x, p.y, &opaque);
  auto shows = [&](uint32_t rgb) {
    return PumpUntil([&] { return CaptureWindow(hwnd).At(screenPoint.x, screenPoint.y) == rgb; });
  };
  EXPECT_TRUE(shows(normal));
  POINT centre{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  POINT cursor = centre;
  ClientToScreen(hwnd, &cursor);
  SetCursorPos(cursor.x, cursor.y);
  SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(centre.x, centre.y));
  EXPECT_TRUE(shows(hot));
  Screenshot(hwnd, "wizard-page0-install-hot");
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(centre.x, centre.y));
  EXPECT_TRUE(shows(hot));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(centre.x, centre.y));
  EXPECT_EQ(win->Count("click"), 1);

  // The window's close button has three half-transparent faces over the
  // background: each state changes what its rectangle shows.
  CControlUI* close = win->Find("btn_close");
  rc = close->GetPos();
  auto faceOf = [&](const Capture& c) {
    std::vector<uint32_t> face;
    for (int y = rc.top; y < rc.bottom; ++y) {
      for (int x = rc.left; x < rc.right; ++x) face.push_back(c.At(x, y));
    }
    return face;
  };
  std::vector<uint32_t> closeNormal = faceOf(CaptureWindow(hwnd));
  POINT c0{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  POINT s0 = c0;
  ClientToScreen(hwnd, &s0);
  SetCursorPos(s0.x, s0.y);
  SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(c0.x, c0.y));
  std::vector<uint32_t> closeHot;
  EXPECT_TRUE(PumpUntil([&] { return (closeHot = faceOf(CaptureWindow(hwnd))) != closeNormal; }));
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c0.x, c0.y));
  EXPECT_TRUE(PumpUntil([&] {
    std::vector<uint32_t> pushed = faceOf(CaptureWindow(hwnd));
    return pushed != closeHot && pushed != closeNormal;
  }));
  // Released away from it: no click.
  SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(300, 200));
  EXPECT_EQ(win->Count("click"), 1);

  // The panel toggle's arrow: its picture's colour appears where dest puts it.
  CControlUI* toggle = win->Find("btn_show_more");
  rc = toggle->GetPos();
  RECT arrow{rc.left + 137, rc.top + 7, rc.left + 144, rc.top + 13};
  auto arrowColours = [&](const Capture& c) {
    std::set<uint32_t> colours;
    for (int y = arrow.top; y < arrow.bottom; ++y) {
      for (int x = arrow.left; x < arrow.right; ++x) colours.insert(c.At(x, y));
    }
    return colours;
  };
  auto pictureColours = [&](const std::string& file) {
    std::set<uint32_t> colours;
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 7; ++x) {
        bool o;
        uint32_t px = PicturePixel(file, x, y, &o);
        if (o) colours.insert(px);
      }
    }
    return colours;
  };
  POINT c{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  POINT s = c;
  ClientToScreen(hwnd, &s);
  SetCursorPos(s.x, s.y);
  SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(c.x, c.y));
  for (const auto& [file, action] : {std::make_pair("arrow_down_hover.png", 0u),
                                     std::make_pair("arrow_down_pressed.png", static_cast<unsigned>(WM_LBUTTONDOWN))}) {
    if (action) SendMessageW(hwnd, action, MK_LBUTTON, MAKELPARAM(c.x, c.y));
    std::set<uint32_t> wanted = pictureColours(file);
    ASSERT_FALSE(wanted.empty()) << file;
    EXPECT_TRUE(PumpUntil([&] {
      std::set<uint32_t> seen = arrowColours(CaptureWindow(hwnd));
      for (uint32_t colour : wanted) {
        if (seen.count(colour)) return true;
      }
      return false;
    })) << file;
  }
  SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(c.x, c.y));
  EXPECT_EQ(win->Count("click"), 2);
}

TEST(SkinTest, DialogFormsTakeTheirSizes) {
  auto wizard = OpenWizard();
  struct Case {
    const char* form;
    int width, height;
  };
  for (const Case& c : {Case{"msgBox.xml", 330, 180}, Case{"pathmsgbox.xml", 330, 180}, Case{"eula.xml", 770, 555},
                        Case{"privacypolicy.xml", 750, 555}}) {
    auto dialog = OpenDialog(c.form);
    FixtureWindow* win = dialog->window.get();
    EXPECT_EQ(win->initCalls, 1) << c.form;
    RECT rc;
    GetWindowRect(win->GetHWND(), &rc);
    EXPECT_EQ(rc.right - rc.left, c.width) << c.form;
    EXPECT_EQ(rc.bottom - rc.top, c.height) << c.form;
    EXPECT_NE(win->Find("btn_close"), nullptr) << c.form;
    std::string name = c.form;
    Screenshot(win->GetHWND(), "dialog-" + name.substr(0, name.size() - 4));
  }
}

TEST(SkinTest, ViewersScrollToTheirLastLine) {
  auto wizard = OpenWizard();
  for (const char* form : {"eula.xml", "privacypolicy.xml"}) {
    auto dialog = OpenDialog(form);
    FixtureWindow* win = dialog->window.get();
    HWND hwnd = win->GetHWND();
    CContainerUI* lines = FindScroller(win->pm().GetRoot());
    ASSERT_NE(lines, nullptr) << form;
    ASSERT_GT(lines->GetScrollRange(), 0) << form;
    CControlUI* last = lines->GetItemAt(lines->GetCount() - 1);
    RECT view = lines->GetPos();
    EXPECT_GT(last->GetPos().top, view.bottom) << form;

    POINT over{(view.left + view.right) / 2, (view.top + view.bottom) / 2};
    ClientToScreen(hwnd, &over);
    for (int i = 0; i < 400 && lines->GetScrollPos() < lines->GetScrollRange(); ++i) {
      SendMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(over.x, over.y));
    }
    EXPECT_EQ(lines->GetScrollPos(), lines->GetScrollRange()) << form;
    RECT lastRc = last->GetPos();
    EXPECT_GE(lastRc.top, view.top) << form;
    EXPECT_LE(lastRc.bottom, view.bottom) << form;
    std::string name = form;
    Screenshot(hwnd, "dialog-" + name.substr(0, name.size() - 4) + "-end");
  }
}

// --- Other display scales ------------------------------------------------------

// The rectangles of the window's named, shown controls.
std::map<std::string, RECT> NamedRects(CControlUI* control) {
  std::map<std::string, RECT> out;
  if (!control || !control->IsShown()) return out;
  if (!control->GetName().empty()) out[control->GetName()] = control->GetPos();
  if (auto* container = dynamic_cast<CContainerUI*>(control)) {
    for (int i = 0; i < container->GetCount(); ++i) out.merge(NamedRects(container->GetItemAt(i)));
  }
  return out;
}


// Tells the window that its display's scale is now dpi, suggesting the form's
// size at that scale where the window is, as the system does.
void MoveToScale(HWND hwnd, int dpi, SIZE form) {
  RECT rc;
  GetWindowRect(hwnd, &rc);
  RECT suggested{rc.left, rc.top, rc.left + MulDiv(form.cx, dpi, 96), rc.top + MulDiv(form.cy, dpi, 96)};
  SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
  PumpMessages();
}

int FontHeight(HFONT font) {
  LOGFONTW lf{};
  GetObjectW(font, sizeof lf, &lf);
  return lf.lfHeight;
}

TEST(SkinTest, LargerDrawingsAreChosenForTheDisplaysScale) {
  auto wizard = OpenWizard();
  struct Case {
    int dpi;
    int width, height;  // of the drawing of b_260_42.png (260 x 42) taken
  };
  for (const Case& c : {Case{96, 260, 42}, Case{120, 390, 63}, Case{144, 390, 63}, Case{168, 520, 84},
                        Case{192, 520, 84}, Case{288, 520, 84}}) {
    resources::ScaledImage picture = resources::ImageAt("b_260_42.png", c.dpi);
    ASSERT_NE(picture.bitmap, nullptr) << c.dpi;
    EXPECT_EQ(static_cast<int>(picture.bitmap->GetWidth()), c.width) << c.dpi;
    EXPECT_EQ(static_cast<int>(picture.bitmap->GetHeight()), c.height) << c.dpi;
    EXPECT_DOUBLE_EQ(picture.scaleX, c.width / 260.0) << c.dpi;
  }
  // A side that does not scale to a whole number: 25 x 25 at 150 % is 38 x 38.
  resources::ScaledImage close = resources::ImageAt("close_n.png", 144);
  ASSERT_NE(close.bitmap, nullptr);
  EXPECT_EQ(close.bitmap->GetWidth(), 38u);
  EXPECT_DOUBLE_EQ(close.scaleX, 38 / 25.0);
  // A picture whose 150 % drawing the archive leaves out: made from its 200 %
  // one at its size times 1.5 (655 x 269 at 150 % is 983 x 404).
  resources::ScaledImage made = resources::ImageAt("install_bk.png", 144);
  ASSERT_NE(made.bitmap, nullptr);
  EXPECT_EQ(made.bitmap->GetWidth(), 983u);
  EXPECT_EQ(made.bitmap->GetHeight(), 404u);
  EXPECT_DOUBLE_EQ(made.scaleX, 983 / 655.0);
  // A picture kept for older skins has no larger drawing: its own is taken.
  resources::ScaledImage old = resources::ImageAt("edit.png", 192);
  ASSERT_NE(old.bitmap, nullptr);
  EXPECT_EQ(old.bitmap->GetWidth(), 224u);
  EXPECT_DOUBLE_EQ(old.scaleX, 1.0);
  EXPECT_EQ(resources::ImageAt("absent.png", 192).bitmap, nullptr);
}

// The premultiplied pixels of a picture file.
std::vector<uint32_t> PixelsOf(Gdiplus::Bitmap* bitmap) {
  std::vector<uint32_t> pixels;
  UINT w = bitmap->GetWidth(), h = bitmap->GetHeight();
  Gdiplus::Rect rect(0, 0, static_cast<INT>(w), static_cast<INT>(h));
  Gdiplus::BitmapData data{};
  if (bitmap->LockBits(&rect, Gdiplus::ImageLockModeRead, PixelFormat32bppPARGB, &data) != Gdiplus::Ok) return pixels;
  for (UINT y = 0; y < h; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<const BYTE*>(data.Scan0) + y * data.Stride);
    pixels.insert(pixels.end(), row, row + w);
  }
  bitmap->UnlockBits(&data);
  return pixels;
}

TEST(SkinTest, DrawingsMadeAt150PercentLookLikeTheDrawnOnes) {
  // The build still draws every 150 % picture (ui/skin/tools/make_pictures.py);
  // the archive leaves out those that the toolkit makes from the 200 %
  // drawing. Each made one is compared with the one drawn for 150 %, channel
  // by channel (premultiplied, as they are shown over the page): a mean
  // difference of at most 1 in 255, and at most one value in a thousand more
  // than 32 apart (the edges of shapes that the drawing snapped to the pixel
  // grid of its own scale).
  auto wizard = OpenWizard();
  HRSRC info = FindResourceA(nullptr, MAKEINTRESOURCEA(skin_package::kScaledPicturesId), skin_package::kResourceType);
  ASSERT_NE(info, nullptr);
  std::string error;
  std::unique_ptr<ZipPackage> archive =
      ZipPackage::Open(LockResource(LoadResource(nullptr, info)), SizeofResource(nullptr, info), &error);
  ASSERT_NE(archive, nullptr) << error;
  int made = 0;
  for (const std::string& entry : archive->Names()) {
    if (entry.rfind("200/", 0) != 0) continue;
    std::string name = entry.substr(4);
    if (archive->Find("150/" + name)) continue;
    SCOPED_TRACE(name);
    ++made;
    resources::ScaledImage picture = resources::ImageAt(name, 144);
    ASSERT_NE(picture.bitmap, nullptr);
    std::wstring path = Utf8ToWide(std::string(MARROWTIDE_SKIN_PICTURES) + "/150/" + name);
    Gdiplus::Bitmap drawn(path.c_str());
    ASSERT_EQ(drawn.GetLastStatus(), Gdiplus::Ok);
    ASSERT_EQ(picture.bitmap->GetWidth(), drawn.GetWidth());
    ASSERT_EQ(picture.bitmap->GetHeight(), drawn.GetHeight());
    std::vector<uint32_t> a = PixelsOf(picture.bitmap), b = PixelsOf(&drawn);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    long long sum = 0, apart = 0;
    int most = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      for (int shift : {0, 8, 16, 24}) {
        int d = std::abs(static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF));
        sum += d;
        apart += d > 32;
        most = std::max(most, d);
      }
    }
    double values = 4.0 * static_cast<double>(a.size());
    double mean = sum / values, apartShare = apart / values;
    std::printf("made at 150 %%: %-22s %4u x %-4u max %3d mean %.3f more than 32 apart %.3f %%\n", name.c_str(),
                drawn.GetWidth(), drawn.GetHeight(), most, mean, apartShare * 100);
    EXPECT_LE(mean, 1.0);
    EXPECT_LE(apartShare, 0.001);
  }
  EXPECT_GT(made, 0) << "the archive leaves out no 150 % drawing";
}

TEST(SkinTest, AWizardMovedToAnotherScaleIsDrawnAtItAndComesBackUnchanged) {
  auto w = OpenWizard();
  FixtureWindow* win = w->window.get();
  HWND hwnd = win->GetHWND();
  win->Find("edit_dir")->SetText("C:\\Program Files (x86)");
  PumpUntil([] { return false; }, 5);
  Capture before = CaptureWindow(hwnd);
  std::map<std::string, RECT> form = NamedRects(win->pm().GetRoot());
  ASSERT_GT(form.size(), 10u);
  auto* field = win->Find<CRichEditUI>("edit_dir");
  CControlUI* install = win->Find("btn_install");

  for (int dpi : {120, 144, 192}) {
    SCOPED_TRACE(dpi);
    MoveToScale(hwnd, dpi, SIZE{656, 415});
    EXPECT_EQ(win->pm().GetDpi(), dpi);
    RECT client;
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, MulDiv(656, dpi, 96));
    EXPECT_EQ(client.bottom, MulDiv(415, dpi, 96));
    // Every control where the form puts it, times the scale.
    for (const auto& [name, rc] : form) EXPECT_TRUE(NearScaled(win->Find(name)->GetPos(), rc, dpi)) << name;
    // Fonts at the scale, the edit window's too, and the edit window inside
    // its field by the scaled inset 5,7,2,2.
    EXPECT_EQ(FontHeight(win->pm().GetFont(8)), -MulDiv(22, dpi, 96));
    HWND edit = field->GetEditWindow();
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0)), win->pm().GetFont(-1));
    RECT er;
    GetWindowRect(edit, &er);
    MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&er), 2);
    RECT pos = field->GetPos();
    EXPECT_EQ(er.left, pos.left + MulDiv(5, dpi, 96));
    EXPECT_EQ(er.top, pos.top + MulDiv(7, dpi, 96));
    EXPECT_EQ(er.bottom, pos.bottom - MulDiv(2, dpi, 96));
    // Presses find the scaled controls; the caption drags where the form says.
    RECT ib = install->GetPos();
    POINT centre{(ib.left + ib.right) / 2, (ib.top + ib.bottom) / 2};
    EXPECT_EQ(win->pm().FindControl(centre), install);
    POINT screen = centre;
    ClientToScreen(hwnd, &screen);
    EXPECT_EQ(SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)), HTCLIENT);
    POINT band{MulDiv(100, dpi, 96), MulDiv(200, dpi, 96)};
    ClientToScreen(hwnd, &band);
    EXPECT_EQ(SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(band.x, band.y)), HTCAPTION);
    // The install button shows the larger drawing of its picture: without its
    // caption, where the drawing is opaque, the screen shows its pixel (the
    // package's own picture, stretched, would be soft at the rounded ends).
    PumpUntil([] { return false; }, 5);
    Capture shown = CaptureWindow(hwnd);
    testing::SavePng(shown, testing::ScreenshotFolder() + "\\wizard-page0-at-" + std::to_string(dpi) + ".png");
    // (At 150 % the button's place and size are whole pixels, and the
    // window fits on the tests' screen, which a 200 % wizard does not.)
    if (dpi == 144) {
      std::string caption = install->GetText();
      install->SetText("");
      PumpUntil([] { return false; }, 5);
      Capture bare = CaptureWindow(hwnd);
      install->SetText(caption);
      resources::ScaledImage face = resources::ImageAt("b_260_42.png", dpi);
      ASSERT_EQ(ib.right - ib.left, static_cast<LONG>(face.bitmap->GetWidth()));
      int compared = 0, off = 0;
      for (int y = 0; y < ib.bottom - ib.top; ++y) {
        for (int x = 0; x < ib.right - ib.left; ++x) {
          Gdiplus::Color c;
          face.bitmap->GetPixel(x, y, &c);
          if (c.GetA() != 255) continue;
          uint32_t want = (static_cast<uint32_t>(c.GetR()) << 16) | (c.GetG() << 8) | c.GetB();
          uint32_t got = bare.At(ib.left + x, ib.top + y);
          ++compared;
          for (int shift : {0, 8, 16}) {
            if (std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)) > 2) {
              ++off;
              break;
            }
          }
        }
      }
      EXPECT_GT(compared, 20000);
      EXPECT_EQ(off, 0) << "of " << compared << " opaque pixels";
    }
  }
  // Back at 100 %: the very pixels it showed before.
  MoveToScale(hwnd, 96, SIZE{656, 415});
  PumpUntil([] { return false; }, 5);
  for (const auto& [name, rc] : form) EXPECT_TRUE(SameRect(win->Find(name)->GetPos(), rc)) << name;
  EXPECT_EQ(testing::DescribeDifference(CaptureWindow(hwnd), before), "");
}

TEST(SkinTest, DialogsMovedToAnotherScaleKeepTheirLayout) {
  auto wizard = OpenWizard();
  for (const char* form : {"msgBox.xml", "pathmsgbox.xml", "eula.xml"}) {
    SCOPED_TRACE(form);
    auto dialog = OpenDialog(form);
    FixtureWindow* win = dialog->window.get();
    HWND hwnd = win->GetHWND();
    RECT rc;
    GetWindowRect(hwnd, &rc);
    SIZE size{rc.right - rc.left, rc.bottom - rc.top};
    std::map<std::string, RECT> rects = NamedRects(win->pm().GetRoot());
    MoveToScale(hwnd, 144, size);
    for (const auto& [name, r] : rects) EXPECT_TRUE(NearScaled(win->Find(name)->GetPos(), r, 144)) << name;
    // The form's largest size bounds the window at the scale too.
    MINMAXINFO info{};
    SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    if (win->pm().GetMaxInfo().cx > 0) {
      EXPECT_EQ(info.ptMaxTrackSize.x, MulDiv(win->pm().GetMaxInfo().cx, 144, 96));
    }
    std::string name = form;
    Screenshot144(hwnd, "dialog-" + name.substr(0, name.size() - 4) + "-at-144");
  }
}

// --- Keyboard and screen readers ----------------------------------------------

std::vector<std::string> TabChain(FixtureWindow* win) {
  RECT client;
  GetClientRect(win->GetHWND(), &client);
  win->pm().UpdateLayout();
  std::vector<std::string> names;
  for (CControlUI* c : focus::Chain(win->pm().GetRoot(), client)) names.push_back(c->GetName());
  return names;
}

TEST(SkinTest, TabWalksEveryPageAndDialogInReadingOrder) {
  auto w = OpenWizard();
  FixtureWindow* win = w->window.get();
  HWND hwnd = win->GetHWND();
  using Names = std::vector<std::string>;
  // Page 0: the panel below the window is out of reach until it unfolds.
  EXPECT_EQ(TabChain(win), (Names{"btn_min", "btn_close", "btn_install", "btn_EULA", "btn_show_more"}));
  // The panel's toggle swaps with its twin on the same place: the focus goes to the twin.
  win->pm().GetKeyboardFocus().Set(win->Find("btn_show_more"), KeyboardFocus::Cause::Keyboard);
  win->Find("btn_show_more")->SetVisible(false);
  win->Find("btn_hide_more")->SetVisible(true);
  ResizeHeight(hwnd, 475);
  EXPECT_EQ(win->pm().GetKeyboardFocus().Get(), win->Find("btn_hide_more"));
  EXPECT_EQ(TabChain(win), (Names{"btn_min", "btn_close", "btn_install", "btn_EULA", "btn_hide_more", "edit_dir",
                                  "btn_select_dir"}));
  ResizeHeight(hwnd, 415);
  // Page 1, the window buttons hidden while the job runs; page 2.
  auto* tab = win->Find<CTabLayoutUI>("wizard_setup_tab");
  tab->SelectItem(1);
  win->Find("btn_close")->SetVisible(false);
  win->Find("btn_min")->SetVisible(false);
  EXPECT_EQ(TabChain(win), (Names{"btn_hide"}));
  tab->SelectItem(2);
  win->Find("btn_close")->SetVisible(true);
  win->Find("btn_min")->SetVisible(true);
  ResizeHeight(hwnd, 339);
  EXPECT_EQ(TabChain(win), (Names{"btn_min", "btn_close", "btn_exec"}));

  struct Case {
    const char* form;
    Names chain;
  };
  for (const Case& c : {Case{"msgBox.xml", {"btn_close", "btn_ok", "btn_cancel"}},
                        Case{"pathmsgbox.xml", {"btn_close", "btn_ok"}}, Case{"eula.xml", {"btn_close"}},
                        Case{"privacypolicy.xml", {"btn_close"}}}) {
    auto dialog = OpenDialog(c.form);
    EXPECT_EQ(TabChain(dialog->window.get()), c.chain) << c.form;
  }
}

TEST(SkinTest, TheViewersScrollFromTheKeyboard) {
  auto wizard = OpenWizard();
  auto dialog = OpenDialog("eula.xml");
  FixtureWindow* win = dialog->window.get();
  HWND hwnd = win->GetHWND();
  CContainerUI* lines = FindScroller(win->pm().GetRoot());
  ASSERT_NE(lines, nullptr);
  auto press = [&](WPARAM key) {
    MSG msg{hwnd, WM_KEYDOWN, key, 1, 0, {}};
    EXPECT_TRUE(CPaintManagerUI::TranslateMessage(&msg)) << key;
  };
  int line = lines->GetVerticalScrollBar()->GetLineSize();
  press(VK_DOWN);
  EXPECT_EQ(lines->GetScrollPos(), line);
  press(VK_NEXT);
  EXPECT_GT(lines->GetScrollPos(), 10 * line);
  press(VK_END);
  EXPECT_EQ(lines->GetScrollPos(), lines->GetScrollRange());
  press(VK_UP);
  EXPECT_EQ(lines->GetScrollPos(), lines->GetScrollRange() - line);
  press(VK_HOME);
  EXPECT_EQ(lines->GetScrollPos(), 0);
}

TEST(SkinTest, AScreenReaderReadsTheWizardsControls) {
  auto w = OpenWizard();
  FixtureWindow* win = w->window.get();
  AccessibleWindow& access = win->pm().GetAccessible();
  win->Find("edit_dir")->SetText("C:\\Program Files (x86)");
  struct Want {
    const char* control;
    long role;
    const char* name;
    long state;  // INVISIBLE, OFFSCREEN or 0: what shows of it on page 0, folded
  };
  const Want want[] = {
      {"btn_install", ROLE_SYSTEM_PUSHBUTTON, "INSTALLIEREN", 0},
      {"label_showpoc", ROLE_SYSTEM_STATICTEXT, "En cliquant sur 'Installer', vous acceptez le ", 0},
      {"btn_EULA", ROLE_SYSTEM_LINK, "contrat de licence", 0},
      {"btn_show_more", ROLE_SYSTEM_PUSHBUTTON, "Personnaliser l'Installation", 0},
      {"btn_hide_more", ROLE_SYSTEM_PUSHBUTTON, "Personnaliser l'Installation", STATE_SYSTEM_INVISIBLE},
      {"edit_dir", ROLE_SYSTEM_TEXT, "Chemin d'Installation", STATE_SYSTEM_OFFSCREEN},
      {"btn_select_dir", ROLE_SYSTEM_PUSHBUTTON, "Parcourir…", STATE_SYSTEM_OFFSCREEN},
      {"slr_progress", ROLE_SYSTEM_PROGRESSBAR, "", STATE_SYSTEM_INVISIBLE},
      {"progress_tip", ROLE_SYSTEM_STATICTEXT, "Installation en cours", STATE_SYSTEM_INVISIBLE},
      {"btn_hide", ROLE_SYSTEM_PUSHBUTTON, "MASQUER", STATE_SYSTEM_INVISIBLE},
      {"btn_exec", ROLE_SYSTEM_PUSHBUTTON, "Commencer Maintenant", STATE_SYSTEM_INVISIBLE},
      {"btn_min", ROLE_SYSTEM_PUSHBUTTON, "", 0},
  };
  for (const Want& c : want) {
    CControlUI* control = win->Find(c.control);
    long id = access.ChildId(control);
    ASSERT_GT(id, 0) << c.control;
    EXPECT_EQ(control->GetAccessibleRole(), c.role) << c.control;
    EXPECT_EQ(control->GetAccessibleName(), c.name) << c.control;
    EXPECT_EQ(access.State(id) & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN), c.state) << c.control;
  }
  // Pictures and spacers are not read, nor is the empty percentage label.
  EXPECT_EQ(access.ChildId(win->Find("progress_pos")), 0);
  EXPECT_EQ(access.ChildId(win->Find("more_config_info")), 0);
  EXPECT_EQ(win->Find("edit_dir")->GetAccessibleValue(), "C:\\Program Files (x86)");
}

}  // namespace
}  // namespace toolkit
