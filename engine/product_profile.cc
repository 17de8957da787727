#include "engine/product_profile.h"

#include "build_settings.h"

const std::string ProductName = "Marrowtide";
const std::string ProductPublisher = "Marrowtide Technology Co., Ltd";
const std::string ProductVersion = "7.2.190";
const std::string ProductHomePage = std::string("https://") + build_settings::kWebHost;

const std::string PackageUrl = std::string("https://") + build_settings::kDownloadHost + "/products/marrowtide.zip";
const std::string DownloadGuideUrl = std::string("https://") + build_settings::kWebHost + "/download-guide.html";
