#pragma once

// Cookie bookkeeping on plain cookie text: items "name=value" separated by "; ". Attributes are
// not kept; a cookie is dropped only when the server sets its value to "deleted". Names compare
// byte for byte, case-sensitively.

#include <string>
#include <string_view>
#include <vector>

namespace weblib {

// The name=value pairs of the lines that begin with "set-cookie:" (any letter case), each cut at
// its first ";"; a line without a ";" contributes nothing.
std::string ExtractSetCookies(const std::vector<std::string>& headerLines);

// New items win over old ones of the same name; old items follow in their order. Items whose
// value is "deleted" are dropped, exact repeats removed. old receives the result as well.
std::string MergeCookies(std::string& old, std::string_view newCookies);

// Keeps the first of each exactly repeated item, in order.
std::string RemoveDuplicateItems(std::string_view text, std::string_view separator);

// The trimmed text before the first "=" of an item, or the whole item trimmed.
std::string CookieName(std::string_view item);

}  // namespace weblib
