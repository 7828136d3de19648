// A measurement's value as text: the shortest form that reads back as the
// same double ("45.2", "8192", "1e-05"), the same in every locale.
#ifndef RECORD_NUMBER_TEXT_H
#define RECORD_NUMBER_TEXT_H

#include <string>

namespace record {

std::string number_text(double value);

}  // namespace record

#endif
