/*
 * Edits cookie text by splitting it into items, filtering them and joining them again. Cookies cut
 * from response header lines are merged with the old text by name, and whole items are then
 * compared to drop repeats. Positions from FindText are 1-based and negative when nothing is
 * found, hence the "- 1" in the lengths passed to substr.
 */
#include "weblib/cookies.h"

#include <algorithm>

#include "weblib/text.h"

namespace weblib {
namespace {

constexpr std::string_view kSeparator = "; ";
constexpr std::string_view kSetCookiePrefix = "set-cookie:";
constexpr std::string_view kDeletedSuffix = "=deleted";

// A trailing ";" becomes "; ", which the split then drops.
std::string TrimmedCookieText(std::string_view text) {
  std::string trimmed = TrimText(text);
  if (!trimmed.empty() && trimmed.back() == ';') trimmed += ' ';
  return trimmed;
}

}  // namespace

std::string ExtractSetCookies(const std::vector<std::string>& headerLines) {
  std::string result;
  for (const std::string& line : headerLines) {
    if (ToLowerAscii(std::string_view(line).substr(0, kSetCookiePrefix.size())) !=
        kSetCookiePrefix) {
      continue;
    }
    int64_t end = FindText(line, ";", kSetCookiePrefix.size() + 1);
    if (end < 0) continue;
    size_t start = kSetCookiePrefix.size();
    // For "Set-Cookie: a=1; path=/" the ";" is at position 16 and start is 11, so 4 characters are
    // taken and trimmed to "a=1".
    std::string piece = TrimText(std::string_view(line).substr(start, end - 1 - start));
    if (!result.empty()) result += kSeparator;
    result += piece;
  }
  return result;
}

std::string MergeCookies(std::string& old, std::string_view newCookies) {
  std::vector<std::string> oldItems = SplitText(TrimmedCookieText(old), kSeparator);
  std::vector<std::string> items = SplitText(TrimmedCookieText(newCookies), kSeparator);
  for (const std::string& oldItem : oldItems) {
    std::string name = CookieName(oldItem);
    bool known = std::any_of(items.begin(), items.end(),
                             [&](const std::string& item) { return CookieName(item) == name; });
    // The list searched grows with each old item kept, so a repeated old name survives once: new
    // "b=3" with old "a=1; a=2" gives "b=3; a=1".
    if (!known) items.push_back(oldItem);
  }
  std::string text;
  for (const std::string& item : items) {
    // Dropped only after the merge, because "a=deleted" must first keep the old "a=1" from being
    // carried over.
    if (item.ends_with(kDeletedSuffix)) continue;
    text += item;
    text += kSeparator;
  }
  if (!text.empty()) text.resize(text.size() - kSeparator.size());
  old = RemoveDuplicateItems(text, kSeparator);
  return old;
}

std::string RemoveDuplicateItems(std::string_view text, std::string_view separator) {
  std::vector<std::string> kept;
  for (std::string& item : SplitText(text, separator)) {
    if (std::find(kept.begin(), kept.end(), item) == kept.end()) kept.push_back(std::move(item));
  }
  std::string result;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) result += separator;
    result += kept[i];
  }
  return result;
}

std::string CookieName(std::string_view item) {
  int64_t equals = FindText(item, "=");
  return TrimText(equals < 0 ? item : item.substr(0, equals - 1));
}

}  // namespace weblib
