/*
 * Builds a run's context from the base folder the user chose, taking every other value from the
 * product profile, and turns a context and a version into the registry records of a successful
 * run.
 */
#include "engine/install_context.h"

#include "engine/product_profile.h"

InstallContext ContextForBaseFolder(const std::string& installBaseFolder) {
  InstallContext context;
  context.installBaseFolder = installBaseFolder;
  // Appended with no separator: "D:\Apps" gives "D:\Apps\Marrowtide", and "D:\" keeps its
  // backslash, giving a doubled one.
  context.installFolder = installBaseFolder + profile::kProductFolder;
  context.productName = ProductName;
  context.productPublisher = ProductPublisher;
  context.productVersion = ProductVersion;
  context.productHomePage = ProductHomePage;
  context.packageUrl = PackageUrl;
  return context;
}

InstallRecord RecordOf(const InstallContext& context, const std::string& version) {
  InstallRecord record;
  record.productName = context.productName;
  record.installBaseFolder = context.installBaseFolder;
  // The caller's version, not context.productVersion, because an update lookup may name another.
  record.version = version;
  record.installFolder = context.installFolder;
  record.uninstaller = context.installFolder + "\\" + profile::kUninstaller;
  record.productExe = context.installFolder + "\\" + profile::kProductExe;
  record.publisher = context.productPublisher;
  record.helpLink = context.productHomePage;
  return record;
}
