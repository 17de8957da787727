// Everything one run of the install job needs from outside: the folders the
// wizard settled and the product profile's values. The job reads nothing
// else, so a test makes a run with a context of its own.
#pragma once

#include <string>

#include "system/registry_records.h"

struct InstallContext {
  // The folder the user chose (the product profile's InstallBaseFolder), and
  // the install folder under it (base + "\Marrowtide", no trailing
  // backslash), which the run clears and fills.
  std::string installBaseFolder;
  std::string installFolder;
  // The product profile (engine/product_profile.h).
  std::string productName;
  std::string productPublisher;
  std::string productVersion;  // recorded unless the update service names another
  std::string productHomePage;
  std::string packageUrl;      // the built-in package location, and the second attempt's
};

// The context of a run into the base folder the user chose: the install
// folder under it and the product profile's values.
InstallContext ContextForBaseFolder(const std::string& installBaseFolder);

// The registry records of a successful run of context whose product has
// version: the folders, the uninstaller and product executable in the
// install folder, the profile's publisher and web site.
InstallRecord RecordOf(const InstallContext& context, const std::string& version);
