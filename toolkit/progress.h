// CProgressUI: a horizontal bar whose fill picture covers the part of its
// width given by its value, 0 to 100.
#pragma once

#include "toolkit/label.h"

namespace toolkit {

class CProgressUI : public CLabelUI {
 public:
  CProgressUI();

  const char* GetClass() const override;

  // Sets the value, kept within 0..100 (values outside are clamped).
  void SetValue(int value);
  int GetValue() const { return m_nValue; }
  int GetMinValue() const { return 0; }
  int GetMaxValue() const { return 100; }

  AttributeResult SetAttribute(const std::string& name, const std::string& value) override;
  void ForgetPictures() override;
  // A progress bar whose value reads "42%".
  long GetAccessibleRole() const override;
  std::string GetAccessibleValue() const override { return std::to_string(m_nValue) + "%"; }

 protected:
  void PaintStatusImage(HDC hDC) override;

 private:
  int m_nValue = 0;
  ImageDescription m_foreImage;
};

}  // namespace toolkit
