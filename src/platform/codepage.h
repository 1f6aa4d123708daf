#pragma once

// Code-page conversion between the program's GBK texts (code page 936) and Unicode, standing in
// for MultiByteToWideChar / WideCharToMultiByte. Characters that GBK lacks become "?" (the
// platform's default character); byte sequences that are invalid in the source become "?" too.

#include <string>
#include <string_view>

namespace platform {

inline constexpr int kCodePageGbk = 936;

std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);
std::u16string GbkToUtf16(std::string_view gbk);
std::string Utf16ToGbk(std::u16string_view utf16);
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Converts bytes between two iconv charsets; invalid input becomes U+FFFD, characters the
// target lacks become "?".
// Used by the charset stream; the named helpers above cover the program's own needs.
std::string ConvertBytes(std::string_view bytes, const char* fromCharset, const char* toCharset);

}  // namespace platform
