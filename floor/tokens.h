// The stations' tokens: which station a bearer token speaks for.  A TOML
// file of one table,
//
//     [stations]
//     pc07 = "e3b0c44298fc1c149afbf4c8996fb924"
//     pc08 = "..."
//
// each station's name and its token (the token a station's token_file
// holds), so that no station writes under another's name.
#ifndef FLOOR_TOKENS_H
#define FLOOR_TOKENS_H

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shopfloor {

class Tokens {
public:
    // Reads the tokens file; throws std::runtime_error naming the file,
    // the line and what to do (no table [stations], a token that is no
    // text, empty or holds blanks, one token given to two stations).
    static Tokens load(const std::filesystem::path& file);
    // The same from text; `name` is what the errors call it.
    static Tokens parse(std::string_view toml, const std::string& name);

    // The station whose token `token` is, or none.  Every token is
    // compared in full, whatever matched before: the time taken does not
    // tell how much of a token was right.
    std::optional<std::string> station_of(std::string_view token) const;

    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        std::string station;
        std::string digest;  // SHA-256 of the token, hex: every one of one length
    };
    std::vector<Entry> entries_;
};

}  // namespace shopfloor

#endif
