#pragma once

// Builds an extra-header text from name and value pairs, in the order added.

#include <string>
#include <string_view>
#include <vector>

namespace weblib {

class HeaderList {
 public:
  void Add(std::string_view name, std::string_view value);
  // "name: value" lines joined by CR LF; empty with no pairs.
  std::string ToHeaderText() const;

 private:
  std::vector<std::string> names_;
  std::vector<std::string> values_;
};

}  // namespace weblib
