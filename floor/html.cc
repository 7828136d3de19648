/*
 * Builds markup by joining strings. A link is encoded in two steps: url() percent-encodes the
 * parameters for the address, then link() or page() escapes the whole address for the attribute.
 * page() puts `body` in as it stands, so the caller must hand it finished markup, while the
 * frame's titles and addresses are plain text and escaped here.
 */
#include "floor/html.h"

#include "record/svg_plot.h"
#include "record/xml_text.h"

namespace shopfloor::html {

std::string escape(std::string_view text) {
    return record::svg::escape(record::xml_text(text));
}

std::string url_component(std::string_view text) {
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because isalnum is undefined for negative values and the shifts below index `hex`.
    // A space (0x20) becomes %20, and a UTF-8 letter gives one %XX for each of its bytes.
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string url(std::string_view path, const Params& params) {
    std::string out(path);
    char sep = '?';
    for (const auto& [name, value] : params) {
        // Skipped before `sep` changes, so the first parameter written gets the '?' even when
        // earlier ones were empty.
        if (value.empty()) continue;
        out += sep + url_component(name) + "=" + url_component(value);
        sep = '&';
    }
    return out;
}

std::string link(const std::string& href, std::string_view text, std::string_view cls) {
    std::string out = "<a href=\"" + escape(href) + "\"";
    if (!cls.empty()) out += " class=\"" + escape(cls) + "\"";
    return out + ">" + escape(text) + "</a>";
}

std::string page(const Frame& f, const std::string& body) {
    const Lang l = f.lang;
    std::string s = "<!DOCTYPE html>\n<html lang=\"" + std::string(code_of(l)) +
                    "\">\n<head>\n<meta charset=\"utf-8\"/>\n"
                    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>\n";
    if (!f.refresh_seconds.empty())
        s += "<meta http-equiv=\"refresh\" content=\"" + escape(f.refresh_seconds) + "\"/>\n";
    s += "<title>" + escape(f.title) + " · " + escape(text(l, Text::product)) +
         "</title>\n<link rel=\"stylesheet\" href=\"/static/floor.css\"/>\n"
         "<link rel=\"icon\" href=\"/static/favicon.svg\" type=\"image/svg+xml\"/>\n</head>\n";
    // An inner page has neither header nor heading, and the frame's navigation addresses go
    // unused.
    if (!f.navigation) return s + "<body class=\"inner\">\n" + body + "</body>\n</html>\n";
    s += "<body>\n<header>\n<nav>\n";
    s += "<span class=\"product\">ktr620test</span>\n";
    s += link(f.floor_url, text(l, Text::floor)) + "\n";
    s += link(f.stations_url, text(l, Text::stations)) + "\n";
    s += link(f.measurements_url, text(l, Text::measurements)) + "\n";
    s += "<form method=\"get\" action=\"/units\" class=\"find\">\n<label>" + escape(text(l, Text::board)) +
         " <input type=\"text\" name=\"serial\" size=\"10\" placeholder=\"00042\"/></label>\n";
    // Submitting a GET form builds the query from its fields alone, so without this one the search
    // would lose the page's language.
    s += "<input type=\"hidden\" name=\"lang\" value=\"" + std::string(code_of(l)) + "\"/>\n";
    s += "<button type=\"submit\">" + escape(text(l, Text::find)) + "</button>\n</form>\n";
    // Both the address and hreflang are those of the language the page is not in.
    s += "<a href=\"" + escape(f.other_language_url) + "\" id=\"language\" hreflang=\"" +
         std::string(code_of(l == Lang::ru ? Lang::en : Lang::ru)) + "\">" +
         escape(text(l, Text::other_language)) + "</a>\n";
    s += "</nav>\n</header>\n<main>\n<h1>" + escape(f.title) + "</h1>\n" + body +
         "</main>\n</body>\n</html>\n";
    return s;
}

}  // namespace shopfloor::html
