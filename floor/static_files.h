// The files the pages load from the server itself (floor/static/: the
// style sheet, the icon), built into the program.
#ifndef FLOOR_STATIC_FILES_H
#define FLOOR_STATIC_FILES_H

#include <optional>
#include <string_view>

namespace shopfloor {

struct StaticFile {
    std::string_view content, type;
};

// The file served at /static/<name>; none for any other name.
std::optional<StaticFile> static_file(std::string_view name);

}  // namespace shopfloor

#endif
