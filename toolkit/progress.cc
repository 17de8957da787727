/*
 * Keeps a progress value clamped to 0..100. When the value changes, it repaints and raises an
 * accessibility value-change event. It paints the fore picture over the whole bar, clipped to the
 * filled share. Attributes other than foreimage fall through to the label.
 */
#include "toolkit/progress.h"

#include <oleacc.h>

#include <algorithm>

#include "toolkit/attribute_table.h"
#include "toolkit/paint_manager.h"
#include "toolkit/render.h"
#include "toolkit/resources.h"
#include "toolkit/ui_trace.h"

namespace toolkit {

CProgressUI::CProgressUI() = default;

const char* CProgressUI::GetClass() const { return "Progress"; }

void CProgressUI::SetValue(int value) {
  // The trace records the requested value, before clamping.
  if (!m_sName.empty()) UiTrace("value", m_sName, std::to_string(value));
  value = std::clamp(value, GetMinValue(), GetMaxValue());
  // An unchanged value triggers neither a repaint nor a WinEvent.
  if (value == m_nValue) return;
  m_nValue = value;
  Invalidate();
  if (m_pManager) m_pManager->NotifyAccessible(EVENT_OBJECT_VALUECHANGE, this);
}

long CProgressUI::GetAccessibleRole() const { return ROLE_SYSTEM_PROGRESSBAR; }

AttributeResult CProgressUI::SetAttribute(const std::string& name, const std::string& value) {
  static const AttributeSetter<CProgressUI> kAttributes[] = {
      {"foreimage", [](CProgressUI& c, const std::string& v) {
         ImageDescription parsed;
         // An unparsable description leaves the previous picture in place.
         if (!ParseImageDescription(v, &parsed)) return false;
         c.m_foreImage = parsed;
         return true;
       }},
  };
  AttributeResult result = ApplyAttribute(kAttributes, *this, name, value);
  return result == AttributeResult::Unknown ? CLabelUI::SetAttribute(name, value) : result;
}

void CProgressUI::ForgetPictures() {
  CLabelUI::ForgetPictures();
  resources::ForgetImage(m_foreImage.file);
}

void CProgressUI::PaintStatusImage(HDC hDC) {
  if (m_nValue <= 0) return;
  // The fill picture is laid over the whole bar and shows on its filled part only.
  int width = m_rcItem.right - m_rcItem.left;
  RECT filled = m_rcItem;
  // E.g. a 200-pixel bar at value 42 fills 200 * 42 / 100 = 84 pixels; multiplying before dividing
  // keeps small values from truncating to zero.
  filled.right = m_rcItem.left + width * m_nValue / GetMaxValue();
  render::DrawImage(hDC, m_rcItem, m_foreImage, GetDpi(), &filled);
}

}  // namespace toolkit
