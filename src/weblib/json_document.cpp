/*
 * Keeps a JSON value in a global variable of a script engine and reads or changes it through short
 * script expressions. ResolvePath completes a path, directly or through Resolved, and Cat splices
 * it into an expression; a text from the caller passes through StoreValue into another global,
 * from which the next expression assigns it. Results come back through the Eval helpers, which
 * turn a failed evaluation into an empty text, 0 or false. StoreValue and LeafValues are const yet
 * write engine globals, which copies of the document share.
 */
#include "weblib/json_document.h"

#include <charconv>

#include "weblib/text.h"

namespace weblib {
namespace {

// Functions every engine gets once, before the document's variables.
constexpr std::string_view kSupportScript = R"js(
function get__count(value) {
  return Object.prototype.toString.call(value) == '[object Array]' ? value.length : 0;
}

function get__name_All(value) {
  if (Object.prototype.toString.call(value) != '[object Object]') return '';
  var names = [];
  for (var name in value) {
    if (typeof value[name] != 'function') names.push(name);
  }
  return names.join('\r\n');
}

function get__nodeValue(value, recursive) {
  for (var name in value) {
    var member = value[name];
    var type = Object.prototype.toString.call(member);
    if (type == '[object Object]' || type == '[object Array]') {
      if (recursive) get__nodeValue(member, recursive);
    } else if (typeof member == 'string' || typeof member == 'number' ||
               typeof member == 'boolean') {
      str_all.push(member);
    }
  }
  return str_all;
}

function get__extend(target, source) {
  if (Object.prototype.toString.call(target) == '[object Array]') {
    for (var i = 0; i < source.length; i++) target.push(source[i]);
    return target;
  }
  for (var name in source) {
    switch (typeof target[name]) {
      case 'string':
      case 'boolean':
      case 'undefined':
        target[name] = source[name];
        break;
      case 'object':
        target[name] = get__extend(target[name], source[name]);
        break;
    }
  }
  return target;
}
)js";

// The global through which a caller's value enters the engine (as a value, never as source).
constexpr std::string_view kValue = "set__value";
// Stored strings keep backslashes as U+2400 (str_Code); texts leave with them turned back.
constexpr std::string_view kRestoreBackslashes = ".replace(str_reg, '\\\\')";
// Separates the leaf values while they cross the engine as one text.
constexpr std::string_view kLeafSeparator = "[2020年7月20日20时0分0秒]";

std::string Cat(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (std::string_view piece : pieces) text += piece;
  return text;
}

std::string Element(const std::string& path, int64_t index) {
  return Cat({path, "[", std::to_string(index), "]"});
}

}  // namespace

JsonDocument::JsonDocument() {
  Init();
}

// Only this object's pointer moves to the new engine; copies made earlier keep the old engine and
// its value.
void JsonDocument::Init() {
  engine_ = platform::ScriptEngine::Create();
  if (!engine_) return;
  engine_->SetLanguage("JavaScript");
  engine_->AddCode(kSupportScript);
  // The variables are initialised from left to right, and str_reg is built from str_Code. The 'g'
  // flag makes the restoring replace turn back every U+2400 in a text, not just the first.
  EvalSucceeds(Cat({"var ", rootName_,
                    " = {}, str_Code = String.fromCharCode(9216), str_reg = new RegExp(str_Code, "
                    "'g')"}));
}

bool JsonDocument::Parse(std::string_view text, ScriptError* error, bool wantError) {
  if (!engine_) return false;
  Init();  // every parse starts from a fresh engine
  if (!engine_) return false;
  // The root is null before the text is read, so a text that fails in JSON.parse leaves null
  // behind and the closing test gives false. The empty text stores undefined, for which "!= null"
  // is false as well.
  EvalSucceeds(Cat({"var ", rootName_, " = null"}));
  if (StoreValue(text, true)) EvalSucceeds(Cat({rootName_, " = ", kValue}));
  if (wantError && error != nullptr) *error = engine_->Error();
  return EvalTruth(rootName_ + " != null");
}

bool JsonDocument::Clear() {
  return EvalSucceeds(rootName_ + " = {}");
}

std::string JsonDocument::ToText() const {
  return JsonOf(rootName_);
}

bool JsonDocument::SetValue(std::string_view path, std::string_view value, bool asJson) {
  std::string member(path);
  // ResolvePath completes member even when it returns false, so a member that does not exist yet
  // can be assigned below.
  const bool exists = ResolvePath(member);
  if (!asJson) {
    return StoreValue(value, false) &&
           EvalSucceeds(Cat({member, " = ", kValue, ".replace(/\\\\/g, str_Code)"}));
  }
  // Only an existing object is merged into; an array or a scalar is replaced by the assignment at
  // the end. Merging {"a":"y","b":[2]} into {"a":"x","b":[1]} gives {"a":"y","b":[1,2]}:
  // get__extend overwrites the string and appends to the nested array.
  if (exists &&
      EvalText(Cat({"Object.prototype.toString.call(", member, ")"})) == "[object Object]") {
    return StoreValue(value.empty() ? "{}" : value, true) &&
           EvalSucceeds(Cat({member, " = get__extend(", member, ", ", kValue, ")"}));
  }
  return StoreValue(value, true) && EvalSucceeds(Cat({member, " = ", kValue}));
}

bool JsonDocument::SetExpression(std::string_view path, std::string_view json) {
  const std::string member = Resolved(path);
  return StoreValue(json, true) && EvalSucceeds(Cat({member, " = ", kValue}));
}

bool JsonDocument::ResolvePath(std::string& path) const {
  // The prefix alone does not settle it: "data" also starts with "da", but evaluating "data !=
  // null" fails for want of such a global, so the path goes on to become "da.data".
  if (path.starts_with(rootName_) && EvalTruth(path + " != null")) return true;
  if (path.empty()) {
    path = rootName_;
  } else if (path.front() == '[') {
    path = rootName_ + path;
  } else {
    path = Cat({rootName_, ".", path});
  }
  return EvalTruth(path + " != null");
}

bool JsonDocument::Exists(std::string_view path) const {
  std::string member(path);
  return ResolvePath(member);
}

JsonType JsonDocument::TypeOf(std::string_view path) const {
  std::string member(path);
  if (!ResolvePath(member)) return JsonType::kMissing;
  const std::string type = EvalText(Cat({"Object.prototype.toString.call(", member, ")"}));
  if (type == "[object String]") return JsonType::kString;
  if (type == "[object Array]") return JsonType::kArray;
  if (type == "[object Object]") return JsonType::kObject;
  if (type == "[object Number]") return JsonType::kNumber;
  if (type == "[object Boolean]") return JsonType::kBoolean;
  return JsonType::kOther;
}

std::string JsonDocument::GetText(std::string_view path, bool asJson) const {
  const std::string member = Resolved(path);
  if (asJson) return JsonOf(member);
  return EvalText(Cat({member, ".toString()", kRestoreBackslashes}));
}

int64_t JsonDocument::MemberNames(std::vector<std::string>& names, std::string_view path) const {
  names = SplitText(EvalText(Cat({"get__name_All(", Resolved(path), ")"})), "\r\n");
  return static_cast<int64_t>(names.size());
}

int64_t JsonDocument::Count(std::string_view path) const {
  return static_cast<int64_t>(EvalNumber(Cat({"get__count(", Resolved(path), ")"})));
}

JsonDocument JsonDocument::GetObject(std::string_view path) const {
  return DocumentOf(Resolved(path));
}

bool JsonDocument::AddItem(std::string_view value, std::string_view path, bool asJson,
                           bool atFront) {
  // A member that is not an array loses its old value: adding "a" to a member holding 5 leaves
  // ["a"]. The value is stored first, so a text that is not JSON leaves the member untouched.
  const std::string member = Resolved(path);
  return StoreValue(value, asJson) &&
         EvalSucceeds(Cat({"if (Object.prototype.toString.call(", member,
                           ") != '[object Array]') { ", member, " = new Array() } ", member,
                           atFront ? ".unshift(" : ".push(", kValue, ")"}));
}

JsonDocument JsonDocument::GetItemObject(int64_t index, std::string_view path) const {
  return DocumentOf(Element(Resolved(path), index));
}

std::string JsonDocument::GetItemText(int64_t index, std::string_view path, bool asJson) const {
  const std::string element = Element(Resolved(path), index);
  if (asJson) return JsonOf(element);
  // There is no toString() here: a number or boolean element has no replace method, so the
  // evaluation fails and gives the empty text.
  return EvalText(element + std::string(kRestoreBackslashes));
}

bool JsonDocument::SetItem(int64_t index, std::string_view path, std::string_view value,
                           bool asJson) {
  const std::string element = Element(Resolved(path), index);
  return StoreValue(value, asJson) && EvalSucceeds(Cat({element, " = ", kValue}));
}

bool JsonDocument::RemoveItem(int64_t index, std::string_view path) {
  // splice closes the gap, so later elements move down by one. An index past the end removes
  // nothing and still succeeds; -1 takes the last element.
  return EvalSucceeds(Cat({Resolved(path), ".splice(", std::to_string(index), ", 1)"}));
}

// On an array element this leaves a hole and keeps the length, where RemoveItem shifts the rest.
// Deleting a member that an object does not have still gives true.
bool JsonDocument::Remove(std::string_view path) {
  return EvalSucceeds("delete " + Resolved(path));
}

bool JsonDocument::SetNumber(std::string_view path, double number) {
  // The shortest text that reads back as the same double takes at most 24 characters, so 32
  // suffice. Infinity and NaN come out as "inf" and "nan", which name nothing in the engine, so
  // the assignment fails.
  char digits[32];
  const auto end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
  return EvalSucceeds(Cat({Resolved(path), " = ", std::string_view(digits, end - digits)}));
}

double JsonDocument::GetNumber(std::string_view path) const {
  return EvalNumber(Resolved(path));
}

std::string JsonDocument::GetJson(std::string_view path) const {
  return JsonOf(Resolved(path));
}

int64_t JsonDocument::LeafValues(std::vector<std::string>& values, std::string_view path,
                                 bool recursive) const {
  const std::string member = Resolved(path);
  // get__nodeValue appends to this global at every depth, so it has to be emptied before each
  // collection or older values would come back again. For {"a":"x","b":{"c":1},"d":null} the
  // recursive call gives "x" and "1", the flat one only "x".
  EvalSucceeds("var str_all = new Array()");
  EvalSucceeds(Cat({"get__nodeValue(", member, ", ", recursive ? "true" : "false", ")"}));
  values = SplitText(EvalText(Cat({"str_all.join('", kLeafSeparator, "')", kRestoreBackslashes})),
                     kLeafSeparator);
  return static_cast<int64_t>(values.size());
}

std::string JsonDocument::Resolved(std::string_view path) const {
  std::string member(path);
  ResolvePath(member);
  return member;
}

bool JsonDocument::StoreValue(std::string_view value, bool asJson) const {
  // When JSON.parse fails, the variable still holds the raw text, so callers assign from it only
  // after this method has returned true.
  if (!engine_ || !engine_->SetVariable(kValue, value)) return false;
  if (!asJson) return true;
  // Like Parse, the empty text stands for undefined.
  return EvalSucceeds(value.empty() ? Cat({kValue, " = undefined"})
                                    : Cat({kValue, " = JSON.parse(", kValue, ")"}));
}

std::optional<platform::ScriptValue> JsonDocument::Eval(const std::string& expression) const {
  if (!engine_) return std::nullopt;
  return engine_->Eval(expression);
}

bool JsonDocument::EvalSucceeds(const std::string& expression) const {
  return Eval(expression).has_value();
}

std::string JsonDocument::EvalText(const std::string& expression) const {
  std::optional<platform::ScriptValue> value = Eval(expression);
  return value ? value->text : std::string();
}

double JsonDocument::EvalNumber(const std::string& expression) const {
  std::optional<platform::ScriptValue> value = Eval(expression);
  return value ? value->number : 0;
}

bool JsonDocument::EvalTruth(const std::string& expression) const {
  std::optional<platform::ScriptValue> value = Eval(expression);
  return value && value->truth;
}

std::string JsonDocument::JsonOf(const std::string& expression) const {
  return EvalText(Cat({"JSON.stringify(", expression, ")", kRestoreBackslashes}));
}

// Copies by writing the value as JSON and reading it into a new engine, so later changes on either
// side do not reach the other. An undefined member gives the empty text and thus a document
// holding undefined.
JsonDocument JsonDocument::DocumentOf(const std::string& expression) const {
  JsonDocument document;
  document.Parse(JsonOf(expression));
  return document;
}

}  // namespace weblib
