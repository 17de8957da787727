// A desktop shell for tests: records what it is asked to open, starts
// nothing, and gives the answer the test chose.
#pragma once

#include <string>
#include <vector>

#include "system/desktop_shell.h"

namespace test_programs {

class RecordingShell : public DesktopShell {
 public:
  struct Request {
    std::wstring file, arguments, folder;
    int show;
  };

  explicit RecordingShell(HRESULT answer = S_OK) : answer_(answer) {}

  HRESULT Open(const std::wstring& file, const std::wstring& arguments, const std::wstring& folder,
               int show) override {
    requests.push_back({file, arguments, folder, show});
    return answer_;
  }

  std::vector<Request> requests;

 private:
  HRESULT answer_;
};

}  // namespace test_programs
