// The check of a laid-out rectangle against the form's geometry at another
// display scale, shared by the layout and the window tests.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

namespace toolkit::testing {

// Every edge of got lies within half a pixel of the form rectangle times
// dpi/96: the layout rounds each edge once, from the form's exact lengths.
inline ::testing::AssertionResult NearScaled(const RECT& got, const RECT& form, int dpi) {
  const double k = dpi / 96.0;
  const double want[4] = {form.left * k, form.top * k, form.right * k, form.bottom * k};
  const long edges[4] = {got.left, got.top, got.right, got.bottom};
  for (int i = 0; i < 4; ++i) {
    if (edges[i] < want[i] - 0.5 || edges[i] > want[i] + 0.5) {
      return ::testing::AssertionFailure() << "{" << got.left << "," << got.top << "," << got.right << ","
                                           << got.bottom << "} at " << dpi << " DPI: edge " << i << " is "
                                           << edges[i] << ", the form's geometry scaled is " << want[i];
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace toolkit::testing
