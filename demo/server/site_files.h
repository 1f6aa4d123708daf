#pragma once

// The demo site's pages, scripts and style sheet, compiled into the server from demo/site.

#include <optional>
#include <string_view>

namespace autostudy::demo {

// The bytes of the site file at path (relative to demo/site, e.g. "static/video.js").
std::optional<std::string_view> FindSiteFile(std::string_view path);

}  // namespace autostudy::demo
