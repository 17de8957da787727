#include "ui/single_instance.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <sddl.h>

#include <optional>

namespace {

TEST(InstallerMutex, OnlyTheFirstHolderRuns) {
  std::optional<InstallerMutex> first;
  first.emplace();
  ASSERT_TRUE(first->first());
  {
    InstallerMutex second;
    EXPECT_FALSE(second.first());
  }
  // The second one's end leaves the first one holding it.
  EXPECT_FALSE(InstallerMutex().first());
  first.reset();
  EXPECT_TRUE(InstallerMutex().first());
}

// A program of any user can create the name before the installer starts,
// with the default access list or with one that keeps everyone out. Neither
// is an installer, and neither may keep the installer from running.
struct Squatter {
  const char* name;
  const wchar_t* access;  // SDDL of the squatter's mutex; null: the default access list
};

TEST(InstallerMutex, ANameTakenByAnotherProgramNeverKeepsTheInstallerOut) {
  const Squatter kSquatters[] = {
      {"DefaultAccessList", nullptr},
      {"EmptyAccessList", L"D:P"},
      {"OpenToEveryone", L"D:P(A;;GA;;;WD)"},
  };
  for (const Squatter& squatter : kSquatters) {
    SCOPED_TRACE(squatter.name);
    ScopedLocalMem descriptor;
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), nullptr, FALSE};
    if (squatter.access) {
      ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(squatter.access, SDDL_REVISION_1,
                                                                       descriptor.receive(), nullptr));
      attributes.lpSecurityDescriptor = descriptor.unsafe_get();
    }
    ScopedKernelHandle squat(CreateMutexW(&attributes, FALSE, kInstallerMutexName));
    ASSERT_TRUE(squat);
    ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "the name was taken before the test";
    EXPECT_TRUE(InstallerMutex().first());
  }
}

TEST(InstallerMutex, ItsOwnMutexBelongsToTheAdministrators) {
  // What a second installer relies on: the first one's mutex is owned by
  // the administrators.
  InstallerMutex installer;
  ASSERT_TRUE(installer.first());
  ScopedKernelHandle opened(OpenMutexW(READ_CONTROL, FALSE, kInstallerMutexName));
  ASSERT_TRUE(opened);
  EXPECT_TRUE(OwnedByAdministrators(opened.unsafe_get()));
}

}  // namespace
