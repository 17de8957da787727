#include "ui/single_instance.h"

#include <gtest/gtest.h>
#include <windows.h>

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

TEST(InstallerMutex, AMutexThatKeepsThisProcessOutCountsAsAnotherInstaller) {
  // Made by someone else with rights for nobody: opening it is refused, and
  // this installer must not run beside whatever holds it.
  SECURITY_DESCRIPTOR descriptor;
  ACL emptyAcl;
  ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(InitializeAcl(&emptyAcl, sizeof(emptyAcl), ACL_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, &emptyAcl, FALSE));
  SECURITY_ATTRIBUTES attributes = {sizeof(attributes), &descriptor, FALSE};
  ScopedKernelHandle squatter(CreateMutexW(&attributes, FALSE, kInstallerMutexName));
  ASSERT_TRUE(squatter);
  ASSERT_EQ(CreateMutexW(nullptr, FALSE, kInstallerMutexName), nullptr) << "the empty access list was not enforced";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(InstallerMutex().first());
}

}  // namespace
