/*
 * Reads the stations' tokens from a TOML file and answers which station a presented token belongs
 * to. Loading reads the text and hands it to parsing, which stops at the first fault with an error
 * naming the file, mostly with the line and the remedy. What parsing keeps of a token is its
 * SHA-256 digest, so a lookup hashes the presented token and compares digests. Parsing refuses a
 * digest held twice, and the lookup relies on that to have at most one match.
 */
#include "floor/tokens.h"

#include <stdexcept>

#include <toml++/toml.h>

#include "delivery/sha256.h"
#include "record/files.h"

namespace shopfloor {

namespace {

// Ends those messages where the file's shape is the trouble, so the reader sees a correct line
// next to the complaint.
constexpr const char* kForm =
    "the tokens file is TOML: one table [stations] with a line per station, pc07 = \"its token\"";

// Gives "name:line", as in floor-tokens.toml:3, the same form the parse errors take below.
std::string at(const std::string& name, const toml::source_region& where) {
    return name + ":" + std::to_string(where.begin.line);
}

// A token travels in an HTTP header: printable ASCII, no blank.
bool fits_a_header(std::string_view token) {
    // Refuses 0x20 and below, 0x7F and above, so the bytes of a non-ASCII letter in UTF-8 fail
    // too. An empty token passes, which is why parse() tests for that first.
    for (const unsigned char c : token)
        if (c <= 0x20 || c >= 0x7F) return false;
    return true;
}

// Equal digests, every character looked at whatever the first ones were.
bool same_digest(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;  // never: digests are of one length
    unsigned char differs = 0;
    // OR never clears a bit, so one differing pair decides the result: '3' (0x33) against '7'
    // (0x37) leaves 0x04, whatever follows.
    for (size_t i = 0; i < a.size(); ++i) differs |= static_cast<unsigned char>(a[i] ^ b[i]);
    return differs == 0;
}

}  // namespace

Tokens Tokens::load(const std::filesystem::path& file) {
    const std::string name = record::utf8_of(file);
    std::string text;
    // Every result but a completed read throws here, so parse() gets the whole file or nothing.
    // The limit 1u << 20 is the 1 MiB the too_large message states; change both together.
    switch (record::read_file(file, text, 1u << 20)) {
        case record::FileRead::read:
            break;
        case record::FileRead::missing:
            throw std::runtime_error(name + ": no such tokens file; check the path given to --tokens");
        case record::FileRead::directory:
            throw std::runtime_error(name + ": is a directory; --tokens takes a TOML file (" + kForm + ")");
        case record::FileRead::not_regular:
            throw std::runtime_error(name + ": is no regular file; --tokens takes a TOML file (" + kForm +
                                     ")");
        case record::FileRead::too_large:
            throw std::runtime_error(name +
                                     ": holds more than 1 MiB, far more than a tokens file; check the "
                                     "path given to --tokens");
    }
    return parse(text, name);
}

Tokens Tokens::parse(std::string_view text, const std::string& name) {
    toml::table doc;
    try {
        doc = toml::parse(text, name);
    } catch (const toml::parse_error& e) {
        throw std::runtime_error(name + ":" + std::to_string(e.source().begin.line) + ": " +
                                 std::string(e.description()) + "; " + kForm);
    }
    // Points into doc, which therefore has to outlive the loop over the stations. It stays null
    // for a file without any key, the case refused after the loop.
    const toml::table* stations = nullptr;
    for (const auto& [key, node] : doc) {
        if (key.str() != "stations")
            throw std::runtime_error(at(name, node.source()) + ": unknown key '" + std::string(key.str()) +
                                     "'; " + kForm);
        stations = node.as_table();
        if (!stations)
            throw std::runtime_error(at(name, node.source()) + ": 'stations' is no table; " + kForm);
    }
    if (!stations) throw std::runtime_error(name + ": no table [stations]; " + kForm);

    Tokens out;
    // Runs parallel to out.entries_, one line number an entry, so that the error about a shared
    // token can name the earlier entry's line. Both must be appended to together.
    std::vector<int> lines;
    for (const auto& [key, node] : *stations) {
        const std::string station(key.str());
        const std::string where = at(name, node.source());
        if (station.empty())
            throw std::runtime_error(where +
                                     ": a station without a name; give each token its station's name");
        const auto* token = node.as_string();
        if (!token)
            throw std::runtime_error(where + ": the token of '" + station + "' is no text; write " + station +
                                     " = \"its token\"");
        const std::string& t = token->get();
        if (t.empty())
            throw std::runtime_error(where + ": the token of '" + station +
                                     "' is empty; give it a token (the line its token_file holds) or "
                                     "remove the line");
        if (!fits_a_header(t))
            throw std::runtime_error(where + ": the token of '" + station +
                                     "' holds a blank or a character outside printable ASCII, which an "
                                     "Authorization header cannot carry; choose another token");
        Entry e{station, delivery::sha256_hex(t)};
        // Two stations with one token would leave station_of() unable to tell them apart. toml++
        // iterates a table in key order, so the station named first in the message is the later by
        // name, not necessarily the later in the file.
        for (size_t i = 0; i < out.entries_.size(); ++i)
            if (out.entries_[i].digest == e.digest)
                throw std::runtime_error(where + ": '" + station + "' has the token of '" +
                                         out.entries_[i].station + "' (line " + std::to_string(lines[i]) +
                                         "); give every station a token of its own");
        out.entries_.push_back(std::move(e));
        lines.push_back(static_cast<int>(node.source().begin.line));
    }
    if (out.entries_.empty())
        throw std::runtime_error(name +
                                 ": the table [stations] names no station, so no station could "
                                 "deliver; " +
                                 kForm);
    return out;
}

std::optional<std::string> Tokens::station_of(std::string_view token) const {
    const std::string digest = delivery::sha256_hex(token);
    const Entry* found = nullptr;
    // No break after a match: the work stays the same wherever the entry stands in the list. Since
    // parse() refuses equal digests, found is set at most once.
    for (const Entry& e : entries_)
        if (same_digest(e.digest, digest)) found = &e;
    if (!found) return std::nullopt;
    return found->station;
}

}  // namespace shopfloor
