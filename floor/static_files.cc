#include "floor/static_files.h"

namespace shopfloor {

namespace {

// floor/static/*, each as a raw string (static_files.inc, made by CMake).
#include "static_files.inc"

}  // namespace

std::optional<StaticFile> static_file(std::string_view name) {
    if (name == "floor.css") return StaticFile{kFloorCss, "text/css; charset=utf-8"};
    if (name == "favicon.svg") return StaticFile{kFavicon, "image/svg+xml"};
    return std::nullopt;
}

}  // namespace shopfloor
