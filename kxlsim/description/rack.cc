/*
 * Turns the path of a description into the set of boards in the PC. A plain file fills
 * `every_board`, and a directory fills the map from its numbered files. The lookups test
 * `every_board` first, so a rack is expected to use one of the two. Any failure gives up the whole
 * rack with one message.
 */
#include "kxlsim/description/rack.h"

#include <cerrno>
#include <charconv>
#include <filesystem>

namespace kxlsim {

namespace {

namespace fs = std::filesystem;

const char kRackHint[] = "; name each board's description board<N>.toml after its board number";

// The board number of a rack file name "board<N>.toml"; nullopt for a name
// that is not of that form.
std::optional<std::int32_t> board_number(const std::string& name) {
    const std::string prefix = "board", suffix = ".toml";
    // The strict comparison leaves at least one character for the number, so `first` can be read
    // below.
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
        return std::nullopt;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size() - suffix.size();
    std::int32_t number = 0;
    const auto [end, ec] = std::from_chars(first, last, number);
    // The number must fill the whole gap and fit 32 bits. A leading zero is refused, so
    // board01.toml cannot claim the same number as board1.toml, while board0.toml is accepted.
    if (ec != std::errc() || end != last || (*first == '0' && last - first > 1)) return std::nullopt;
    return number;
}

std::optional<Rack> read_rack_directory(const std::string& path, std::string& error) {
    // Sorted by number, so the files are read, and the first error is chosen, independently of the
    // directory's own order.
    std::map<std::int32_t, std::string> files;
    std::error_code ec;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with("board") || !name.ends_with(".toml"))
            continue;  // not a board description: another file of the rack's folder
        const std::optional<std::int32_t> number = board_number(name);
        // A name such as board.toml or boardA.toml passes the filter above but is an error, so a
        // misspelt board is not silently left out.
        if (!number) {
            error = "kxlsim: " + (fs::path(path) / name).string() + ": '" + name + "' names no board number" +
                    kRackHint;
            return std::nullopt;
        }
        files[*number] = (fs::path(path) / name).string();
    }
    // Covers a failure to open the directory and one in mid-walk. It comes before the empty check,
    // which would otherwise call an unreadable directory an empty rack.
    if (ec) {
        error = "kxlsim: " + path + ": cannot read the rack of board descriptions: " + ec.message() +
                "; set KXLSIM_BOARD to a readable board description or rack directory";
        return std::nullopt;
    }
    if (files.empty()) {
        error = "kxlsim: " + path + ": the rack holds no board description" + kRackHint;
        return std::nullopt;
    }
    Rack rack;
    for (const auto& [number, file] : files) {
        std::optional<Description> description = read_description(file, error);
        if (!description) return std::nullopt;
        rack.boards.emplace(number, std::move(*description));
    }
    return rack;
}

}  // namespace

// The pointer refers into this Rack and lasts only as long as the entry does.
const Description* Rack::board(std::int32_t number) const {
    if (every_board) return &*every_board;
    const auto it = boards.find(number);
    return it == boards.end() ? nullptr : &it->second;
}

std::int32_t Rack::init_status() const {
    // Only negative values count as a failure; anything else is reported as 0.
    if (every_board) return every_board->init_status < 0 ? every_board->init_status : 0;
    for (const auto& [number, description] : boards)
        if (description.init_status < 0) return description.init_status;
    return 0;
}

Rack default_rack() {
    Rack rack;
    rack.every_board.emplace();
    return rack;
}

std::optional<Rack> read_rack(const std::string& path, std::string& error) {
    std::error_code ec;
    // With an error code, a missing path gives false instead of an exception, and read_description
    // then reports it.
    if (fs::is_directory(path, ec)) return read_rack_directory(path, error);
    std::optional<Description> description = read_description(path, error);
    if (!description) return std::nullopt;
    Rack rack;
    rack.every_board = std::move(*description);
    return rack;
}

}  // namespace kxlsim
