// The tables that the packer generates at build time (tools/packer/CMakeLists.txt).
#pragma once

#include "shell/assets.h"

namespace embedded {

// The front end's build output, Brotli-compressed, keyed "/index.html", "/assets/...".
shell::AssetTable app_assets();
// Uncompressed: "/config/app.conf.json", "/config/capabilities/<name>.json",
// "/icons/window-icon.rgba".
shell::AssetTable app_config();

}  // namespace embedded
