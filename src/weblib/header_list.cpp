/*
 * Joins two parallel lists into header lines; Add appends to both, so entries at the same index
 * belong together.
 */
#include "weblib/header_list.h"

namespace weblib {

void HeaderList::Add(std::string_view name, std::string_view value) {
  names_.emplace_back(name);
  values_.emplace_back(value);
}

std::string HeaderList::ToHeaderText() const {
  std::string text;
  for (size_t i = 0; i < names_.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += names_[i] + ": " + values_[i];
  }
  return text;
}

}  // namespace weblib
