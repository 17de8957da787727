#include "engine/product_profile.h"

#include "build_settings.h"

std::string ProductName = "Marrowtide";
std::string ProductPublisher = "Marrowtide Technology Co., Ltd";
std::string ProductVersion = "7.2.190";
std::string ProductHomePage = std::string("https://") + build_settings::kWebHost;
std::string InstallBaseFolder;

const std::string PackageUrl = std::string("https://") + build_settings::kDownloadHost + "/products/marrowtide.zip";
const std::string DownloadGuideUrl = std::string("https://") + build_settings::kWebHost + "/download-guide.html";
