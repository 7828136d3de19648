// Text that XML 1.0 can carry.  A record's text comes from logs that may
// hold any bytes: XML 1.0 allows no control character but tab, line feed
// and carriage return, not even as a character reference, and no byte
// that is not UTF-8.  Such characters are shown, not dropped, so that a
// reader of the report still sees that something was there.
#ifndef RECORD_XML_TEXT_H
#define RECORD_XML_TEXT_H

#include <string>
#include <string_view>

namespace record {

// `text` with every character XML 1.0 does not allow replaced: a C0 control
// character by its Unicode control picture (U+2400 + code, so BEL shows as
// "␇"), DEL by "␡", U+FFFE and U+FFFF and each byte that does not belong to
// well-formed UTF-8 by U+FFFD.  Markup characters (&, <, ...) are left to
// the XML writer.
std::string xml_text(std::string_view text);

}  // namespace record

#endif
