// Attribute setters of a control kind as a table (name -> setter), so that a
// kind's attributes read as a list and are looked up, not chained in if/else.
#pragma once

#include <string>

#include "toolkit/control.h"

namespace toolkit {

template <typename Control>
struct AttributeSetter {
  const char* name;
  // Applies the value; false when it is malformed.
  bool (*apply)(Control& control, const std::string& value);
};

// Looks name up in the table and applies it; Unknown when the table has no such name.
template <typename Control, size_t N>
AttributeResult ApplyAttribute(const AttributeSetter<Control> (&table)[N], Control& control, const std::string& name,
                               const std::string& value) {
  for (const AttributeSetter<Control>& setter : table) {
    if (name == setter.name) return setter.apply(control, value) ? AttributeResult::Applied : AttributeResult::BadValue;
  }
  return AttributeResult::Unknown;
}

}  // namespace toolkit
