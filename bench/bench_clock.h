// Wall-clock timing of the benchmark programs: the performance counter, the
// finest clock Windows (and Wine) offers.
#pragma once

#include <windows.h>

// Seconds elapsed since construction.
class Stopwatch {
 public:
  Stopwatch() { QueryPerformanceCounter(&start_); }

  // Seconds since construction, at the counter's resolution.
  double Seconds() const {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart - start_.QuadPart) / static_cast<double>(frequency.QuadPart);
  }

 private:
  LARGE_INTEGER start_;
};
