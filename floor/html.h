// The pages' markup: text made safe for HTML (and XML: every page is
// well-formed XML as well as HTML, so that its SVG and its tables can be
// read by an XML parser), links with their parameters, and the frame every
// page shares (head, the floor's navigation, the language switch).
#ifndef FLOOR_HTML_H
#define FLOOR_HTML_H

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "floor/language.h"

namespace shopfloor::html {

// Text for an element or an attribute value: & < > " ' as entities, every
// character XML 1.0 does not carry (control characters, bytes that are no
// UTF-8) shown as a replacement (record/xml_text.h).
std::string escape(std::string_view text);

// A path segment or a parameter's value with every byte but letters,
// digits and -._~ as %XX.
std::string url_component(std::string_view text);

using Params = std::vector<std::pair<std::string, std::string>>;
// `path` (already encoded) with the parameters whose values are not empty:
// "/units/00042?from=2026-12-01&lang=en".  Not yet escaped for HTML.
std::string url(std::string_view path, const Params& params);

// <a href="...">text</a>, both escaped.
std::string link(const std::string& href, std::string_view text, std::string_view cls = {});

// The page around `body`: <!DOCTYPE html>, the head (title, the floor's
// style sheet and icon), the navigation with the board search and the
// link to the page in the other language (`other_language_url`).
struct Frame {
    Lang lang = Lang::ru;
    std::string title;                                      // plain text
    std::string other_language_url;                         // this page in the other language
    std::string floor_url, stations_url, measurements_url;  // the navigation's links, filters kept
    std::string refresh_seconds;                            // "10": the page reloads itself; "" for never
    bool navigation = true;  // false: a page shown inside another (the latest runs)
};
std::string page(const Frame& f, const std::string& body);

}  // namespace shopfloor::html

#endif
