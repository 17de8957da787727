/*
 * Adds a button's hot and pushed states to a label: mouse events set the two flags and repaint,
 * and the paint methods pick a picture and a text colour from them. A "click" notification is sent
 * through the paint manager when a press is released over the button, or when Activate is called
 * on a shown, enabled button. The role given to accessibility clients is a push button when any
 * picture is set and a link otherwise, and the default-action verb follows that role. Attributes
 * are looked up in a table first and fall back to the label's.
 */
#include "toolkit/button.h"

#include <oleacc.h>

#include "toolkit/attribute_table.h"
#include "toolkit/paint_manager.h"
#include "toolkit/resources.h"

namespace toolkit {

// Button text is centred both ways unless an attribute changes it.
CButtonUI::CButtonUI() { m_uTextStyle = DT_CENTER | DT_VCENTER; }

const char* CButtonUI::GetClass() const { return "Button"; }

void CButtonUI::SetEnabled(bool enable) {
  // Disabling or hiding clears both flags, so the button is not drawn hot or pushed and a later
  // ButtonUp cannot click.
  if (!enable) m_bHot = m_bPushed = false;
  CLabelUI::SetEnabled(enable);
}

void CButtonUI::SetVisible(bool visible) {
  if (!visible) m_bHot = m_bPushed = false;
  CLabelUI::SetVisible(visible);
}

AttributeResult CButtonUI::SetAttribute(const std::string& name, const std::string& value) {
  // Unknown names fall through to CLabelUI below; a known name with a malformed value returns
  // BadValue without reaching the label.
  static const AttributeSetter<CButtonUI> kAttributes[] = {
      {"normalimage", [](CButtonUI& c, const std::string& v) { return ParseImageDescription(v, &c.m_normalImage); }},
      {"hotimage", [](CButtonUI& c, const std::string& v) { return ParseImageDescription(v, &c.m_hotImage); }},
      {"pushedimage", [](CButtonUI& c, const std::string& v) { return ParseImageDescription(v, &c.m_pushedImage); }},
      {"disabledimage", [](CButtonUI& c, const std::string& v) { return ParseImageDescription(v, &c.m_disabledImage); }},
      {"hottextcolor", [](CButtonUI& c, const std::string& v) { return ParseColor(v, &c.m_dwHotTextColor); }},
      {"pushedtextcolor", [](CButtonUI& c, const std::string& v) { return ParseColor(v, &c.m_dwPushedTextColor); }},
  };
  AttributeResult result = ApplyAttribute(kAttributes, *this, name, value);
  return result == AttributeResult::Unknown ? CLabelUI::SetAttribute(name, value) : result;
}

void CButtonUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEvent::MouseEnter:
      if (IsEnabled()) {
        m_bHot = true;
        Invalidate();
      }
      return;
    case UIEvent::MouseLeave:
      m_bHot = false;
      Invalidate();
      return;
    case UIEvent::MouseMove:
      // While the button is held, it shows pushed only with the mouse over it.
      if (m_pManager && m_pManager->GetPushedControl() == this) {
        bool over = PtInRect(&m_rcItem, event.ptMouse) != FALSE;
        // Repaints only when the look changes, not on every move.
        if (over != m_bPushed || over != m_bHot) {
          m_bPushed = m_bHot = over;
          Invalidate();
        }
      } else if (IsEnabled() && !m_bHot) {
        // Enabled again while the mouse stayed over it.
        m_bHot = true;
        Invalidate();
      }
      return;
    case UIEvent::ButtonDown:
      if (IsEnabled()) {
        m_bPushed = true;
        Invalidate();
      }
      return;
    case UIEvent::ButtonUp: {
      // A click needs a press that began on this button, a release over it, and the button still
      // enabled.
      bool wasPushed = m_bPushed;
      m_bPushed = false;
      m_bHot = PtInRect(&m_rcItem, event.ptMouse) != FALSE;
      Invalidate();
      if (wasPushed && m_bHot && IsEnabled() && m_pManager) m_pManager->SendNotify(this, "click");
      return;
    }
    // Only the wheel is passed on to the label; every other event type is ignored here.
    case UIEvent::ScrollWheel:
      CLabelUI::DoEvent(event);
      return;
  }
}

bool CButtonUI::Activate() {
  // Fails for a hidden or disabled button, or one with no manager, so no click is sent then.
  if (!IsShown() || !IsEnabled() || !m_pManager) return false;
  m_pManager->SendNotify(this, "click");
  return true;
}

long CButtonUI::GetAccessibleRole() const {
  // The background picture counts too, so a picture button without text is still a push button.
  bool pictures = !m_bkImage.file.empty() || !m_normalImage.file.empty() || !m_hotImage.file.empty() ||
                  !m_pushedImage.file.empty() || !m_disabledImage.file.empty();
  return pictures ? ROLE_SYSTEM_PUSHBUTTON : ROLE_SYSTEM_LINK;
}

// The installer speaks French: its verbs do too.
std::string CButtonUI::GetAccessibleAction() const {
  // The link role gets the link verb; every other role gets the press verb.
  return GetAccessibleRole() == ROLE_SYSTEM_LINK ? "Suivre le lien" : "Appuyer";
}

void CButtonUI::ForgetPictures() {
  CLabelUI::ForgetPictures();
  // Releases each state picture by its file name after the label has released its own.
  for (const ImageDescription* image : {&m_normalImage, &m_hotImage, &m_pushedImage, &m_disabledImage}) {
    resources::ForgetImage(image->file);
  }
}

void CButtonUI::PaintStatusImage(HDC hDC) {
  // A state without its own picture shows the next plainer one.
  const ImageDescription* image = &m_normalImage;
  if (!IsEnabled()) {
    if (!m_disabledImage.file.empty()) image = &m_disabledImage;
  } else if (m_bPushed && !m_pushedImage.file.empty()) {
    image = &m_pushedImage;
  } else if ((m_bHot || m_bPushed) && !m_hotImage.file.empty()) {
    image = &m_hotImage;
  }
  DrawImage(hDC, *image);
}

void CButtonUI::PaintText(HDC hDC) {
  // A colour of zero counts as unset; a pushed button uses its pushed colour, then its hot colour,
  // then the normal one.
  DWORD color = m_dwTextColor;
  if (!IsEnabled()) {
    if (m_dwDisabledTextColor) color = m_dwDisabledTextColor;
  } else if (m_bPushed) {
    if (m_dwPushedTextColor) color = m_dwPushedTextColor;
    else if (m_dwHotTextColor) color = m_dwHotTextColor;
  } else if (m_bHot && m_dwHotTextColor) {
    color = m_dwHotTextColor;
  }
  DrawLabelText(hDC, m_sText, color);
}

}  // namespace toolkit
