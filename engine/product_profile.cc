/*
 * Defines the product texts declared in the profile header from the product_values.h macros and
 * build_settings hosts, all during static initialisation.
 */
#include "engine/product_profile.h"

#include "build_settings.h"
#include "engine/product_values.h"

const std::string ProductName = MARROWTIDE_PRODUCT_NAME;
const std::string ProductPublisher = MARROWTIDE_PUBLISHER;
const std::string ProductVersion = MARROWTIDE_VERSION_TEXT;
const std::string ProductHomePage = std::string("https://") + build_settings::kWebHost;

// Its file name must stay equal to the last entry of profile::kProtectedNames.
const std::string PackageUrl = std::string("https://") + build_settings::kDownloadHost + "/products/marrowtide.zip";
const std::string DownloadGuideUrl = std::string("https://") + build_settings::kWebHost + "/download-guide.html";
