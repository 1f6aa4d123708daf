#pragma once

// Stands in for the platform's script control ("MSScriptControl.ScriptControl") with the
// language "JavaScript", over Duktape (ECMAScript 5.1). Texts cross as the program's GBK
// texts and are converted to and from the engine's Unicode strings here. Nothing throws: a
// failed call returns false or nullopt and describes the failure in Error().

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct duk_hthread;

namespace platform {

// The control's error object, describing the last failed call; zeroed after a successful one.
struct ScriptError {
  int64_t Number = 0;       // the engine's error code (1 Error ... 7 URIError), 0 for none
  std::string Source;       // "JavaScript compilation error" or "JavaScript runtime error"
  std::string Description;  // the error as the engine writes it, e.g. "ReferenceError: ..."
  std::string HelpFile;
  int64_t HelpContext = 0;
  std::string Text;  // the source line of a compilation error
  int64_t Line = 0;
  int64_t Column = 0;  // the engine reports no columns
};

// The result of an evaluation, readable as the control's result variant converts: as text
// (ECMAScript ToString; empty for undefined and null), as a number (0 when it is none) and
// as a truth value.
struct ScriptValue {
  std::string text;
  double number = 0;
  bool truth = false;
};

class ScriptEngine {
 public:
  // Nullptr when the engine cannot be created.
  static std::unique_ptr<ScriptEngine> Create();
  ~ScriptEngine();
  ScriptEngine(const ScriptEngine&) = delete;
  ScriptEngine& operator=(const ScriptEngine&) = delete;

  // "JavaScript" or "JScript", in any letter case; code runs only once a language is set.
  bool SetLanguage(std::string_view language);
  const std::string& Language() const { return language_; }

  // Runs code as global code (its declarations stay for later calls).
  bool AddCode(std::string_view code);
  // Evaluates an expression or statements as global eval code.
  std::optional<ScriptValue> Eval(std::string_view expression);
  // Makes a host text visible to scripts as a global string variable, so that outside data
  // reaches the engine as a value and never as script source.
  bool SetVariable(std::string_view name, std::string_view text);

  const ScriptError& Error() const { return error_; }

 private:
  explicit ScriptEngine(duk_hthread* context) : context_(context) {}
  // Compiles source (eval code or global code) and runs it, leaving the result on the stack.
  bool Run(std::string_view source, bool asEval);
  void RecordError(std::string_view source, bool compiling);

  duk_hthread* context_;
  std::string language_;
  ScriptError error_;
};

}  // namespace platform
