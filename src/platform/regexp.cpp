#include "platform/regexp.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>

#include "platform/codepage.h"

namespace platform {
namespace {

using Code = std::unique_ptr<pcre2_code, decltype(&pcre2_code_free)>;
using CompileContext =
    std::unique_ptr<pcre2_compile_context, decltype(&pcre2_compile_context_free)>;
using MatchData = std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)>;

// Byte offsets into the UTF-8 subject: the whole match, then each group (PCRE2_UNSET when the
// group took no part).
using Offsets = std::vector<PCRE2_SIZE>;

struct Search {
  std::string subject;  // UTF-8
  std::vector<Offsets> matches;
};

// ECMAScript behaviour: an unset group's back-reference matches empty, [] and [^] are
// classes, \u hhhh is a code point, $ without multiline is the very end, and CR and LF both
// end a line.
Code Compile(std::string_view utf8Pattern, bool ignoreCase, bool multiline) {
  uint32_t options = PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF |
                     PCRE2_ALLOW_EMPTY_CLASS | PCRE2_DOLLAR_ENDONLY;
  if (ignoreCase) options |= PCRE2_CASELESS;
  if (multiline) options |= PCRE2_MULTILINE;
  CompileContext context(pcre2_compile_context_create(nullptr), &pcre2_compile_context_free);
  if (!context) return Code(nullptr, &pcre2_code_free);
  pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANYCRLF);
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  return Code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8Pattern.data()), utf8Pattern.size(),
                            options, &errorCode, &errorOffset, context.get()),
              &pcre2_code_free);
}

size_t Utf8CharLength(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// Non-overlapping matches from the start (only the first unless global); after an empty
// match the search goes on one character later. Nullopt when matching fails (for example
// at the backtracking limit).
std::optional<std::vector<Offsets>> FindMatches(const pcre2_code* code, std::string_view subject,
                                                bool global) {
  MatchData data(pcre2_match_data_create_from_pattern(code, nullptr), &pcre2_match_data_free);
  if (!data) return std::nullopt;
  const auto* bytes = reinterpret_cast<PCRE2_SPTR>(subject.data());
  std::vector<Offsets> matches;
  size_t offset = 0;
  while (offset <= subject.size()) {
    const int rc = pcre2_match(code, bytes, subject.size(), offset, 0, data.get(), nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) break;
    if (rc < 0) return std::nullopt;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    matches.emplace_back(ovector, ovector + 2 * pcre2_get_ovector_count(data.get()));
    if (!global) break;
    offset = ovector[1];
    if (ovector[0] == ovector[1]) {
      if (offset >= subject.size()) break;
      offset += Utf8CharLength(static_cast<unsigned char>(subject[offset]));
    }
  }
  return matches;
}

std::string_view Group(std::string_view subject, const Offsets& match, size_t group) {
  if (match[2 * group] == PCRE2_UNSET) return {};
  return subject.substr(match[2 * group], match[2 * group + 1] - match[2 * group]);
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The replacement text for one match with its $ references resolved as ECMAScript does:
// $nn before $n, and a reference to a group that does not exist stays literal.
std::string Substitute(std::string_view replacement, std::string_view subject,
                       const Offsets& match) {
  const size_t groups = match.size() / 2 - 1;
  std::string out;
  for (size_t i = 0; i < replacement.size(); ++i) {
    const char c = replacement[i];
    const char next = i + 1 < replacement.size() ? replacement[i + 1] : '\0';
    if (c != '$' || next == '\0') {
      out += c;
    } else if (next == '$') {
      out += '$';
      ++i;
    } else if (next == '&') {
      out += Group(subject, match, 0);
      ++i;
    } else if (next == '`') {
      out += subject.substr(0, match[0]);
      ++i;
    } else if (next == '\'') {
      out += subject.substr(match[1]);
      ++i;
    } else if (IsDigit(next)) {
      const size_t one = next - '0';
      const size_t two = i + 2 < replacement.size() && IsDigit(replacement[i + 2])
                             ? one * 10 + (replacement[i + 2] - '0')
                             : 0;
      if (two >= 1 && two <= groups) {
        out += Group(subject, match, two);
        i += 2;
      } else if (one >= 1 && one <= groups) {
        out += Group(subject, match, one);
        i += 1;
      } else {
        out += c;
      }
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<Search> Run(const RegExp& regexp, std::string_view subject) {
  Code code = Compile(GbkToUtf8(regexp.Pattern()), regexp.IgnoreCase(), regexp.Multiline());
  if (!code) return std::nullopt;
  Search search{GbkToUtf8(subject), {}};
  std::optional<std::vector<Offsets>> matches =
      FindMatches(code.get(), search.subject, regexp.Global());
  if (!matches) return std::nullopt;
  search.matches = std::move(*matches);
  return search;
}

}  // namespace

std::optional<std::vector<RegExpMatch>> RegExp::Execute(std::string_view subject) const {
  std::optional<Search> search = Run(*this, subject);
  if (!search) return std::nullopt;
  std::vector<RegExpMatch> matches;
  for (const Offsets& offsets : search->matches) {
    RegExpMatch& match = matches.emplace_back();
    match.value = Utf8ToGbk(Group(search->subject, offsets, 0));
    for (size_t group = 1; group < offsets.size() / 2; ++group) {
      match.subMatches.push_back(Utf8ToGbk(Group(search->subject, offsets, group)));
    }
  }
  return matches;
}

std::optional<std::string> RegExp::Replace(std::string_view subject,
                                           std::string_view replacement) const {
  std::optional<Search> search = Run(*this, subject);
  if (!search) return std::nullopt;
  const std::string utf8Replacement = GbkToUtf8(replacement);
  std::string out;
  size_t copied = 0;
  for (const Offsets& match : search->matches) {
    out.append(search->subject, copied, match[0] - copied);
    out += Substitute(utf8Replacement, search->subject, match);
    copied = match[1];
  }
  out.append(search->subject, copied);
  return Utf8ToGbk(out);
}

}  // namespace platform
