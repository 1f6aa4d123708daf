/*
 * Runs script source on a Duktape heap and hands results and errors back as GBK texts. AddCode and
 * Eval both go through Run, which compiles and then calls under protection, leaving the result or
 * the thrown value on top of the engine's stack. Eval turns a result into a ScriptValue;
 * RecordError fills error_ from a thrown value. Both callers note the stack height first and
 * restore it last, so the stack is empty between calls, while globals stay on the heap.
 */
#include "platform/script_engine.h"

#include <duktape.h>
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/codepage.h"

namespace platform {
namespace {

// Fatal errors happen only outside protected calls (or on a broken heap): nothing to go on with.
void OnFatalError(void*, const char* message) {
  std::fprintf(stderr, "script engine: fatal error: %s\n", message ? message : "");
  std::abort();
}

bool IsContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// The engine keeps strings in CESU-8, where a character beyond the BMP is two 3-byte
// surrogates; strict UTF-8 decoders reject those, so they are decoded here.
std::u16string Cesu8ToUtf16(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char c = at(i);
    const size_t left = bytes.size() - i;
    if (c < 0x80) {
      out += static_cast<char16_t>(c);
      i += 1;
    } else if ((c & 0xE0) == 0xC0 && left >= 2 && IsContinuation(at(i + 1))) {
      out += static_cast<char16_t>(((c & 0x1F) << 6) | (at(i + 1) & 0x3F));
      i += 2;
    } else if ((c & 0xF0) == 0xE0 && left >= 3 && IsContinuation(at(i + 1)) &&
               IsContinuation(at(i + 2))) {
      // Each 3-byte form gives one UTF-16 unit, so a surrogate pair needs no joining: ED A0 BD ED
      // B8 80 becomes D83D DE00, which is U+1F600.
      out += static_cast<char16_t>(((c & 0x0F) << 12) | ((at(i + 1) & 0x3F) << 6) |
                                   (at(i + 2) & 0x3F));
      i += 3;
    } else if ((c & 0xF8) == 0xF0 && left >= 4 && IsContinuation(at(i + 1)) &&
               IsContinuation(at(i + 2)) && IsContinuation(at(i + 3))) {
      const char32_t cp = ((c & 0x07) << 18) | ((at(i + 1) & 0x3F) << 12) |
                          ((at(i + 2) & 0x3F) << 6) | (at(i + 3) & 0x3F);
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
      i += 4;
    } else {
      // A stray or cut-off byte costs one U+FFFD and only itself, so decoding picks up again at
      // the very next byte.
      out += u'\uFFFD';
      i += 1;
    }
  }
  return out;
}

// The string at idx (which must be a string) as a program text.
std::string GbkAt(duk_context* context, duk_idx_t idx) {
  duk_size_t length = 0;
  const char* bytes = duk_get_lstring(context, idx, &length);
  return Utf16ToGbk(Cesu8ToUtf16({bytes, length}));
}

// duk_safe_to_string replaces the slot it converts, so it works on a copy and the value at idx
// keeps its type. A toString that throws yields the error's text instead.
std::string SafeTextAt(duk_context* context, duk_idx_t idx) {
  duk_dup(context, idx);
  duk_safe_to_string(context, -1);
  std::string text = GbkAt(context, -1);
  duk_pop(context);
  return text;
}

ScriptValue ValueAt(duk_context* context, duk_idx_t idx) {
  ScriptValue value;
  switch (duk_get_type(context, idx)) {
    case DUK_TYPE_UNDEFINED:
    case DUK_TYPE_NULL:
      break;
    case DUK_TYPE_BOOLEAN:
      value.truth = duk_get_boolean(context, idx);
      value.text = value.truth ? "true" : "false";
      value.number = value.truth ? 1 : 0;
      break;
    case DUK_TYPE_NUMBER: {
      const double number = duk_get_number(context, idx);
      value.text = SafeTextAt(context, idx);
      // NaN keeps its text "NaN" but counts as 0 and so as false.
      value.number = std::isnan(number) ? 0 : number;
      value.truth = value.number != 0;
      break;
    }
    case DUK_TYPE_STRING: {
      value.text = GbkAt(context, idx);
      duk_dup(context, idx);
      const double number = duk_to_number(context, -1);  // no side effects on a string
      duk_pop(context);
      value.number = std::isnan(number) ? 0 : number;
      // Truth follows the length and not the number, so "0" is true although its number is 0.
      value.truth = duk_get_length(context, idx) > 0;
      break;
    }
    default:  // objects and the engine's own kinds
      value.text = SafeTextAt(context, idx);
      value.truth = true;
      break;
  }
  return value;
}

// A thrown value's "lineNumber" may be a script getter, so it is read in a protected call.
duk_ret_t ReadLineNumber(duk_context* context, void*) {
  // A safe call shares its caller's stack frame, so index 0 is the bottom of the stack. That is
  // the thrown value itself, because Run starts with an empty stack; anything left there earlier
  // would be read instead.
  duk_get_prop_string(context, 0, "lineNumber");
  return 1;
}

// Line number (1-based) of source, without its line break.
std::string SourceLine(std::string_view source, int64_t line) {
  size_t start = 0;
  for (int64_t n = 1; n < line; ++n) {
    start = source.find('\n', start);
    if (start == std::string_view::npos) return {};
    ++start;
  }
  std::string_view text = source.substr(start, source.find('\n', start) - start);
  if (text.ends_with('\r')) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

std::unique_ptr<ScriptEngine> ScriptEngine::Create() {
  duk_context* context = duk_create_heap(nullptr, nullptr, nullptr, nullptr, OnFatalError);
  if (context == nullptr) return nullptr;
  return std::unique_ptr<ScriptEngine>(new ScriptEngine(context));
}

ScriptEngine::~ScriptEngine() {
  duk_destroy_heap(context_);
}

bool ScriptEngine::SetLanguage(std::string_view language) {
  // strcasecmp needs a terminated text, which a view does not promise. A refused name leaves the
  // earlier language in force.
  const std::string name(language);
  if (strcasecmp(name.c_str(), "JavaScript") != 0 && strcasecmp(name.c_str(), "JScript") != 0) {
    return false;
  }
  language_ = name;
  return true;
}

bool ScriptEngine::AddCode(std::string_view code) {
  const duk_idx_t top = duk_get_top(context_);
  const bool ran = Run(code, false);
  duk_set_top(context_, top);
  return ran;
}

std::optional<ScriptValue> ScriptEngine::Eval(std::string_view expression) {
  const duk_idx_t top = duk_get_top(context_);
  std::optional<ScriptValue> value;
  // The value must be read before the stack is cut back, since that drops it.
  if (Run(expression, true)) value = ValueAt(context_, -1);
  duk_set_top(context_, top);
  return value;
}

bool ScriptEngine::SetVariable(std::string_view name, std::string_view text) {
  const std::string utf8 = GbkToUtf8(text);
  duk_push_lstring(context_, utf8.data(), utf8.size());
  return duk_put_global_lstring(context_, name.data(), name.size());
}

bool ScriptEngine::Run(std::string_view source, bool asEval) {
  error_ = {};
  if (language_.empty()) {
    error_.Number = DUK_ERR_ERROR;
    error_.Description = "no script language is set";
    return false;
  }
  const std::string utf8 = GbkToUtf8(source);
  duk_push_string(context_, asEval ? "eval" : "code");  // file name in error messages
  // Compiling replaces the file name with a function or, on failure, the error; the call below
  // likewise replaces the function with its outcome. Eval code returns its last statement's value,
  // so "1; 2" gives 2.
  if (duk_pcompile_lstring_filename(context_, asEval ? DUK_COMPILE_EVAL : 0, utf8.data(),
                                    utf8.size()) != 0) {
    RecordError(source, true);
    return false;
  }
  if (duk_pcall(context_, 0) != DUK_EXEC_SUCCESS) {
    RecordError(source, false);
    return false;
  }
  return true;
}

// Needs the thrown value on top of the stack and leaves it there for the caller to drop.
void ScriptEngine::RecordError(std::string_view source, bool compiling) {
  const duk_errcode_t code = duk_get_error_code(context_, -1);
  error_.Number = code != DUK_ERR_NONE ? code : DUK_ERR_ERROR;  // thrown non-errors too
  error_.Source = compiling ? "JavaScript compilation error" : "JavaScript runtime error";
  error_.Description = SafeTextAt(context_, -1);
  duk_dup(context_, -1);
  // The call consumes the copy and leaves one value whether it succeeds or fails, so a single pop
  // suffices. Without a numeric lineNumber, as for a thrown plain string, Line stays 0.
  if (duk_safe_call(context_, ReadLineNumber, nullptr, 1, 1) == DUK_EXEC_SUCCESS &&
      duk_is_number(context_, -1)) {
    error_.Line = duk_get_int(context_, -1);
  }
  duk_pop(context_);
  if (compiling) error_.Text = SourceLine(source, error_.Line);
}

}  // namespace platform
