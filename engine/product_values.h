// The product's names and version as preprocessor macros: the one place they
// are written. The C++ profile (engine/product_profile.*) and the installer's
// version resource (ui/setup.rc, through windres's preprocessor) both take
// them from here, so Explorer's Properties, the registry records and the
// reports can never disagree. Only #define lines: windres reads this file.
#pragma once

#define MARROWTIDE_PRODUCT_NAME "Marrowtide"
#define MARROWTIDE_PUBLISHER "Marrowtide Technology Co., Ltd"

// The version built in, as numbers (the resource's fixed part) and as text.
#define MARROWTIDE_VERSION_MAJOR 7
#define MARROWTIDE_VERSION_MINOR 2
#define MARROWTIDE_VERSION_PATCH 190
#define MARROWTIDE_STRINGIFY_(x) #x
#define MARROWTIDE_STRINGIFY(x) MARROWTIDE_STRINGIFY_(x)
#define MARROWTIDE_VERSION_TEXT                                                              \
  MARROWTIDE_STRINGIFY(MARROWTIDE_VERSION_MAJOR) "." MARROWTIDE_STRINGIFY(MARROWTIDE_VERSION_MINOR) "." \
  MARROWTIDE_STRINGIFY(MARROWTIDE_VERSION_PATCH)

// The installer itself: its file's name without ".exe", and what Explorer
// shows as its description.
#define MARROWTIDE_SETUP_NAME "MarrowtideSetup"
#define MARROWTIDE_SETUP_DESCRIPTION MARROWTIDE_PRODUCT_NAME " Setup"
