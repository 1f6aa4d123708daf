#pragma once

// One JSON value, read and changed by member paths such as "data.list", "data.data[0].name"
// or "[2]" (relative to the root; the empty path is the root). The value lives in a script
// engine of the document's own, and every operation is one or a few script evaluations
// composed from fixed pieces and the caller's path; the caller's texts reach the engine as
// values and are read strictly as JSON where JSON is meant, never run as script. Nothing
// throws: a failed evaluation gives the empty text, 0 or false and changes nothing.
// A document stays on the thread that created it. Copies share the engine.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/script_engine.h"

namespace weblib {

using ScriptError = platform::ScriptError;

enum class JsonType : int {
  kMissing = 0,  // undefined or null
  kBoolean = 1,
  kNumber = 2,
  kObject = 4,
  kArray = 5,
  kString = 6,
  kOther = -1,  // a function, for example
};

class JsonDocument {
 public:
  // An empty object, in a new engine.
  JsonDocument();

  // Replaces the engine by a new one holding an empty object.
  void Init();
  // Reads text as JSON into a fresh engine: true when the value is not null. An empty text
  // gives undefined, a text that is not JSON gives null; with wantError the engine's error
  // record is copied to *error.
  bool Parse(std::string_view text, ScriptError* error = nullptr, bool wantError = false);
  bool Clear();
  // The whole document as compact JSON; "null" after a failed Parse, empty after Parse("").
  std::string ToText() const;

  // As JSON: merges an object into an object member, else assigns the value (the empty text
  // assigns undefined). Plain: stores the text as a string.
  bool SetValue(std::string_view path, std::string_view value, bool asJson = false);
  // Assigns the value of the JSON text, without merging.
  bool SetExpression(std::string_view path, std::string_view json);

  // Completes path in place ("x" becomes "da.x", "[2]" "da[2]", "" "da"; a path that already
  // names an existing member from the root stays); true when it denotes a non-null value.
  bool ResolvePath(std::string& path) const;
  bool Exists(std::string_view path) const;
  JsonType TypeOf(std::string_view path) const;
  // Plain: the value's ECMAScript text ("100", "true", "a,b", "[object Object]"). As JSON: its
  // compact JSON text.
  std::string GetText(std::string_view path, bool asJson = false) const;
  // Names of an object's members that are not functions, in order; returns their number.
  int64_t MemberNames(std::vector<std::string>& names, std::string_view path) const;
  // Length of an array; 0 for anything else.
  int64_t Count(std::string_view path) const;
  // The member as a document of its own (with its own engine).
  JsonDocument GetObject(std::string_view path) const;

  // Appends (or, atFront, prepends) the value to the array at path, making the member an
  // array first when it is none.
  bool AddItem(std::string_view value, std::string_view path, bool asJson = false,
               bool atFront = false);
  JsonDocument GetItemObject(int64_t index, std::string_view path) const;
  // Plain mode gives text only for string elements.
  std::string GetItemText(int64_t index, std::string_view path, bool asJson = false) const;
  bool SetItem(int64_t index, std::string_view path, std::string_view value, bool asJson = false);
  bool RemoveItem(int64_t index, std::string_view path);
  bool Remove(std::string_view path);
  bool SetNumber(std::string_view path, double number);
  double GetNumber(std::string_view path) const;
  std::string GetJson(std::string_view path) const;
  std::shared_ptr<platform::ScriptEngine> Engine() const { return engine_; }
  // The string, number and boolean members of the value (and, when recursive, of the objects
  // and arrays within it), as texts; returns their number.
  int64_t LeafValues(std::vector<std::string>& values, std::string_view path, bool recursive) const;

 private:
  std::string Resolved(std::string_view path) const;
  // Stores a caller's value in the engine's value variable: as a string, or read as JSON.
  bool StoreValue(std::string_view value, bool asJson) const;
  std::optional<platform::ScriptValue> Eval(const std::string& expression) const;
  bool EvalSucceeds(const std::string& expression) const;
  std::string EvalText(const std::string& expression) const;
  double EvalNumber(const std::string& expression) const;
  bool EvalTruth(const std::string& expression) const;
  std::string JsonOf(const std::string& expression) const;
  JsonDocument DocumentOf(const std::string& expression) const;

  std::string rootName_ = "da";
  std::shared_ptr<platform::ScriptEngine> engine_;
};

}  // namespace weblib
