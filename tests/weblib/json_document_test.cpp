/*
 * Checks a JSON document held as a live value in a script engine, where the root is the variable
 * da. Parse fills da from strict JSON, paths such as data.list[0].name are completed to start at
 * da, and getters turn what they reach into plain or JSON text. Copies of a document share one
 * engine, whereas Parse moves the document to a fresh one and GetObject copies a member out into
 * another. Failed lookups answer with empty text, zero or kMissing, and a value refused by a
 * setter leaves the document as it was.
 */
#include "weblib/json_document.h"

#include <gtest/gtest.h>

namespace weblib {
namespace {

// Drops the result of Parse, so it suits only text known to be valid: a bad literal would show up
// later as a null document, not here.
JsonDocument Parsed(std::string_view text) {
  JsonDocument doc;
  doc.Parse(text);
  return doc;
}

TEST(JsonDocument, ReadsCourseListsAsTheCallersDo) {
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse(R"({"data":{"data":[{"name":"A","id":7}],"list":[{"name":"课程"}]}})"));
  EXPECT_EQ(doc.Count("data.data"), 1);
  EXPECT_EQ(doc.GetText("data.data[0].name"), "A");
  EXPECT_EQ(doc.GetText("data.list[0].name"), "课程");
  JsonDocument id = doc.GetObject("data.data[0].id");
  EXPECT_EQ(id.ToText(), "7");
  EXPECT_NE(id.Engine(), doc.Engine()) << "the member lives in an engine of its own";

  ASSERT_TRUE(doc.Parse(R"({"data":{"data":[{"name":"A","id":"7"}]}})"));
  EXPECT_EQ(doc.GetObject("data.data[0].id").ToText(), "\"7\"");
  EXPECT_EQ(doc.GetItemObject(0, "data.data").GetText("name"), "A");
}

struct TextCase {
  const char* path;
  std::string plain;
  std::string json;
};

// Expected texts are what node prints for String(value) and JSON.stringify(value).
TEST(JsonDocument, TextsFollowEcmaScript) {
  // The number in long has more digits than a double can hold, so it prints rounded. obj lists
  // integer-like keys first in ascending order, then b, and arr joins its null as nothing, hence
  // the final comma. A null member has empty plain text just like a missing one, while the JSON
  // form tells them apart.
  const JsonDocument doc =
      Parsed(R"({"n":100,"big":1e21,"tenth":0.1,"long":123456789012345678901,"one":1.0,"neg0":-0,)"
             R"("tiny":1e-7,"t":true,"f":false,"arr":[1,"a",[2,null]],"obj":{"b":1,"2":2,"1":3},)"
             R"("nul":null,"s":"a\"b\\c\n\u0001/中\t","zero":"a\u0000b"})");
  const TextCase cases[] = {
      {"n", "100", "100"},
      {"big", "1e+21", "1e+21"},
      {"tenth", "0.1", "0.1"},
      {"long", "123456789012345680000", "123456789012345680000"},
      {"one", "1", "1"},
      {"neg0", "0", "0"},
      {"tiny", "1e-7", "1e-7"},
      {"t", "true", "true"},
      {"f", "false", "false"},
      {"arr", "1,a,2,", R"([1,"a",[2,null]])"},
      {"obj", "[object Object]", R"({"1":3,"2":2,"b":1})"},
      {"nul", "", "null"},
      {"missing", "", ""},
      {"missing.deeper", "", ""},
      {"s", "a\"b\\c\n\x01/中\t", R"("a\"b\\c\n\u0001/中\t")"},
      {"zero", std::string("a\0b", 3), R"("a\u0000b")"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(doc.GetText(c.path), c.plain) << c.path;
    EXPECT_EQ(doc.GetText(c.path, true), c.json) << c.path;
    EXPECT_EQ(doc.GetJson(c.path), c.json) << c.path;
  }
}

TEST(JsonDocument, ParseIsStrictJson) {
  // Accepted or refused as node's JSON.parse does.
  const std::pair<const char*, std::string> accepted[] = {
      {R"({"a":1})", R"({"a":1})"},
      {" 1 ", "1"},
      {"true", "true"},
      {R"("text")", R"("text")"},
      {"1e5", "100000"},
      {R"("\u00e9\/")", "\"\xA8\xA6/\""},
      {"[ 1 , { \"a\" : [ ] } ]", R"([1,{"a":[]}])"},
      {R"({"__proto__":1})", R"({"__proto__":1})"},
  };
  for (const auto& [text, json] : accepted) {
    JsonDocument doc;
    EXPECT_TRUE(doc.Parse(text)) << text;
    EXPECT_EQ(doc.ToText(), json) << text;
  }
  // The last entry starts with a full-width space, which is not JSON white space. Its literal is
  // split because a hex escape takes in every hex digit that follows, so the 1 would become part
  // of it.
  const char* refused[] = {"{a:1}",
                           "[1,2,]",
                           "01",
                           "'x'",
                           R"("\x41")",
                           "NaN",
                           "1 2",
                           "\"a",
                           "{\"a\":1}x",
                           ".5",
                           "+1",
                           "// c\n1",
                           "\"\t\"",
                           "0x10",
                           "Infinity",
                           "[1,,2]",
                           "undefined",
                           "\"\\u004\"",
                           "1.",
                           "\xA1\xA1"
                           "1"};
  for (const char* text : refused) {
    JsonDocument doc;
    EXPECT_FALSE(doc.Parse(text)) << text;
    EXPECT_EQ(doc.ToText(), "null") << text;
  }
}

TEST(JsonDocument, ParseNeverRunsTheText) {
  JsonDocument doc;
  EXPECT_FALSE(doc.Parse("(function () { da = {ran: 1}; return 1; })()"));
  EXPECT_FALSE(doc.Parse("da = {ran: 1}"));
  EXPECT_EQ(doc.ToText(), "null");
  EXPECT_EQ(doc.GetText("ran"), "");
}

TEST(JsonDocument, FailedParsesLeaveNullOrUndefined) {
  JsonDocument doc;
  ScriptError error;
  EXPECT_FALSE(doc.Parse("{oops}", &error, true));
  EXPECT_EQ(error.Number, 5);
  EXPECT_NE(error.Description.find("SyntaxError"), std::string::npos) << error.Description;
  EXPECT_EQ(doc.ToText(), "null");

  ScriptError untouched;
  EXPECT_FALSE(doc.Parse("{oops}", &untouched, false));
  EXPECT_EQ(untouched.Number, 0);

  // error still holds 5 from the first call, so this also shows that Number is reset. Empty text
  // gives undefined and no error, unlike malformed text, which gives null.
  EXPECT_FALSE(doc.Parse("", &error, true));
  EXPECT_EQ(error.Number, 0);
  EXPECT_EQ(doc.ToText(), "") << "undefined has no JSON text";

  // Valid JSON, yet the result is false: false does not always mean a syntax error.
  EXPECT_FALSE(doc.Parse("null"));
  EXPECT_EQ(doc.ToText(), "null");

  // Bad bytes: a lone GBK lead byte at the end, zero bytes.
  EXPECT_FALSE(doc.Parse("[1]\x81"));
  EXPECT_FALSE(doc.Parse(std::string("[1]\0", 4)));
  // Nesting beyond the engine's limit fails instead of exhausting the stack.
  EXPECT_FALSE(doc.Parse(std::string(100000, '[') + std::string(100000, ']')));
  // Inside a string the stray lead byte becomes a question mark and does not swallow the closing
  // quote.
  ASSERT_TRUE(doc.Parse("[\"x\x81\"]"));
  EXPECT_EQ(doc.GetItemText(0, ""), "x?");
}

TEST(JsonDocument, EveryParseStartsFromAFreshEngine) {
  JsonDocument doc = Parsed(R"({"a":{"b":1}})");
  std::vector<std::string> values;
  ASSERT_EQ(doc.LeafValues(values, "a", true), 1);
  ASSERT_TRUE(doc.Engine()->Eval("var leftover = 1"));
  const JsonDocument before = doc;

  ASSERT_TRUE(doc.Parse("[]"));
  // typeof answers "undefined" for an undeclared name instead of throwing, so the two results
  // joined prove that both globals are gone.
  EXPECT_EQ(doc.Engine()->Eval("typeof str_all + typeof leftover")->text, "undefinedundefined");
  EXPECT_EQ(before.ToText(), R"({"a":{"b":1}})") << "a copy keeps the old engine";
}

TEST(JsonDocument, CopiesShareTheEngine) {
  JsonDocument doc = Parsed(R"({"a":1})");
  JsonDocument copy = doc;
  EXPECT_EQ(copy.Engine(), doc.Engine());
  ASSERT_TRUE(copy.SetNumber("a", 2));
  EXPECT_EQ(doc.ToText(), R"({"a":2})");
}

TEST(JsonDocument, ResolvePathCompletesRelativePaths) {
  JsonDocument doc = Parsed(R"({"x":1,"data":{"list":[]},"da":{"y":2}})");
  // A path that already leads somewhere from the root variable da is kept; otherwise the prefix is
  // added, with no dot before a bracket. The parsed root also has a member called da, so da.x
  // stays (the root has an x), while da.y is not found on the root and becomes da.da.y, which
  // reaches 2.
  const std::pair<std::string, std::string> cases[] = {
      {"da.x", "da.x"},
      {"x", "da.x"},
      {"[2]", "da[2]"},
      {"", "da"},
      {"data.list", "da.data.list"},
      {"da.missing", "da.da.missing"},
      {"da.y", "da.da.y"},
  };
  for (const auto& [path, completed] : cases) {
    std::string resolved = path;
    doc.ResolvePath(resolved);
    EXPECT_EQ(resolved, completed) << path;
  }
  std::string missing = "nothing.here";
  EXPECT_FALSE(doc.ResolvePath(missing));
  EXPECT_TRUE(doc.Exists("data.list"));
  EXPECT_FALSE(doc.Exists("data.other"));
}

TEST(JsonDocument, TypeCodes) {
  const JsonDocument doc = Parsed(R"({"s":"t","a":[1],"o":{},"n":2,"b":false,"z":null,"e":""})");
  // A null member counts as kMissing, an empty string does not. Going through the absent o.x to y
  // must not raise an error, and s.length is found because script strings have that property.
  const std::pair<const char*, JsonType> cases[] = {
      {"s", JsonType::kString},        {"a", JsonType::kArray},   {"o", JsonType::kObject},
      {"n", JsonType::kNumber},        {"b", JsonType::kBoolean}, {"z", JsonType::kMissing},
      {"missing", JsonType::kMissing}, {"e", JsonType::kString},  {"o.x.y", JsonType::kMissing},
      {"s.length", JsonType::kNumber},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(doc.TypeOf(path), type) << path;
  JsonDocument withFunction;
  ASSERT_TRUE(withFunction.Engine()->Eval("da.f = function () {}"));
  EXPECT_EQ(withFunction.TypeOf("f"), JsonType::kOther);
}

TEST(JsonDocument, CountIsTheLengthOfArraysOnly) {
  // o and s both have a length in script, 5 and 4, so Count must test for an array instead of just
  // reading that property.
  const JsonDocument doc = Parsed(R"({"a":[1,2,3],"o":{"length":5},"s":"text","e":[]})");
  EXPECT_EQ(doc.Count("a"), 3);
  EXPECT_EQ(doc.Count("e"), 0);
  EXPECT_EQ(doc.Count("o"), 0);
  EXPECT_EQ(doc.Count("s"), 0);
  EXPECT_EQ(doc.Count("missing"), 0);
  EXPECT_EQ(doc.Count("missing.deeper"), 0);
}

TEST(JsonDocument, PlainValuesRoundTripWithBackslashes) {
  JsonDocument doc;
  const std::string value = "C:\\dir\\'quoted' \"double\"\r\n中文\\\\end";
  ASSERT_TRUE(doc.SetValue("path", value));
  EXPECT_EQ(doc.GetText("path"), value);
  // Stored backslashes come back single, never doubled by JSON escaping.
  ASSERT_TRUE(doc.SetValue("dir", "C:\\dir"));
  EXPECT_EQ(doc.GetJson("dir"), "\"C:\\dir\"");
  // 9216 is the code stored where the backslash of C:\dir stood: SetValue keeps a substitute
  // character that JSON escaping passes over, and reading turns it back into one backslash.
  EXPECT_EQ(doc.Engine()->Eval("da.dir.charCodeAt(2)")->text, "9216");
  // A value that is script text stays a string.
  ASSERT_TRUE(doc.SetValue("code", "'); da.hacked = 1; ('"));
  EXPECT_EQ(doc.GetText("code"), "'); da.hacked = 1; ('");
  EXPECT_FALSE(doc.Exists("hacked"));
}

TEST(JsonDocument, JsonValuesAreMergedIntoObjectsAndAssignedOtherwise) {
  JsonDocument doc = Parsed(R"({"a":{"s":"old","o":{"p":1,"list":[1]}},"arr":[1,2]})");
  // Merging goes by member: s is overwritten, n is added at the end, o is merged in turn so that p
  // survives, and the lists are joined, [1] and [2] giving [1,2].
  ASSERT_TRUE(doc.SetValue("a", R"({"s":"new","n":5,"o":{"q":2,"list":[2]}})", true));
  EXPECT_EQ(doc.GetJson("a"), R"({"s":"new","o":{"p":1,"list":[1,2],"q":2},"n":5})");
  ASSERT_TRUE(doc.SetValue("a", "", true)) << "the empty text merges nothing";
  EXPECT_EQ(doc.Count("a.o.list"), 2);

  // An array as the target is replaced, not extended. The empty text after it makes arr vanish
  // from the document's text.
  ASSERT_TRUE(doc.SetValue("arr", "[3]", true));
  EXPECT_EQ(doc.GetJson("arr"), "[3]");
  ASSERT_TRUE(doc.SetValue("arr", "", true));
  EXPECT_EQ(doc.ToText(), R"({"a":{"s":"new","o":{"p":1,"list":[1,2],"q":2},"n":5}})");

  ASSERT_TRUE(doc.SetExpression("x", R"([1,{"c":true}])"));
  EXPECT_EQ(doc.GetJson("x"), R"([1,{"c":true}])");
  ASSERT_TRUE(doc.SetExpression("a", R"({"only":1})"));
  EXPECT_EQ(doc.GetJson("a"), R"({"only":1})") << "no merge";
}

TEST(JsonDocument, ValuesThatAreNotJsonChangeNothing) {
  JsonDocument doc = Parsed(R"({"a":{"k":1},"s":"x"})");
  const std::string before = doc.ToText();
  // Each value is tried on an object, where it would merge, and on a string, where it would be
  // assigned. AddItem turns a non-array into an array, so the value has to be checked before s is
  // touched.
  for (const char* value : {"{k:2}", "1 + 1", "da.k = 2", "[1,]", "\x81"}) {
    EXPECT_FALSE(doc.SetValue("a", value, true)) << value;
    EXPECT_FALSE(doc.SetValue("s", value, true)) << value;
    EXPECT_FALSE(doc.SetExpression("s", value)) << value;
    EXPECT_FALSE(doc.AddItem(value, "s", true)) << value;
    EXPECT_FALSE(doc.SetItem(0, "s", value, true)) << value;
  }
  EXPECT_EQ(doc.ToText(), before);
}

TEST(JsonDocument, ArrayItems) {
  JsonDocument doc;
  ASSERT_TRUE(doc.AddItem("b", "list"));
  ASSERT_TRUE(doc.AddItem(R"({"c":3})", "list", true));
  ASSERT_TRUE(doc.AddItem("a", "list", false, true));
  EXPECT_EQ(doc.GetJson("list"), R"(["a","b",{"c":3}])");
  EXPECT_EQ(doc.GetItemText(1, "list"), "b");
  EXPECT_EQ(doc.GetItemText(2, "list"), "") << "plain mode reads strings only";
  EXPECT_EQ(doc.GetItemText(2, "list", true), R"({"c":3})");
  EXPECT_EQ(doc.GetItemText(9, "list", true), "");
  EXPECT_EQ(doc.GetItemObject(2, "list").GetNumber("c"), 3);

  ASSERT_TRUE(doc.SetItem(0, "list", "[true]", true));
  ASSERT_TRUE(doc.SetItem(1, "list", "x\\y"));
  // SetItem stores a real backslash, so JSON doubles it, unlike in a member written by SetValue.
  EXPECT_EQ(doc.GetJson("list"), R"([[true],"x\\y",{"c":3}])");
  ASSERT_TRUE(doc.RemoveItem(0, "list"));
  EXPECT_EQ(doc.Count("list"), 2);

  ASSERT_TRUE(doc.SetValue("text", "not an array"));
  ASSERT_TRUE(doc.AddItem("1", "text", true)) << "a non-array member becomes an array";
  EXPECT_EQ(doc.GetJson("text"), "[1]");
}

TEST(JsonDocument, NumbersMembersAndRemoval) {
  JsonDocument doc = Parsed(R"({"s":"12","t":"abc","keep":1})");
  ASSERT_TRUE(doc.SetNumber("n", 0.1));
  ASSERT_TRUE(doc.SetNumber("big", 1e21));
  ASSERT_TRUE(doc.SetNumber("neg", -2.5));
  EXPECT_EQ(doc.GetText("n"), "0.1");
  EXPECT_EQ(doc.GetText("big"), "1e+21");
  EXPECT_EQ(doc.GetNumber("neg"), -2.5);
  EXPECT_EQ(doc.GetNumber("s"), 12);
  // Text that is no number reads as 0, the same as a missing member, so 0 alone does not prove
  // that a number was there.
  EXPECT_EQ(doc.GetNumber("t"), 0);
  EXPECT_EQ(doc.GetNumber("missing"), 0);

  std::vector<std::string> names;
  EXPECT_EQ(doc.MemberNames(names, ""), 6);
  EXPECT_EQ(names, (std::vector<std::string>{"s", "t", "keep", "n", "big", "neg"}));
  EXPECT_EQ(doc.MemberNames(names, "s"), 0);
  EXPECT_TRUE(names.empty());

  ASSERT_TRUE(doc.Remove("t"));
  EXPECT_FALSE(doc.Exists("t"));
  ASSERT_TRUE(doc.Clear());
  EXPECT_EQ(doc.ToText(), "{}");
  doc.SetNumber("x", 1);
  doc.Init();
  EXPECT_EQ(doc.ToText(), "{}");
}

TEST(JsonDocument, LeafValues) {
  JsonDocument doc = Parsed(R"({"a":"x","b":{"c":2,"d":[true,"中"]},"e":null,"f":1.5})");
  std::vector<std::string> values;
  EXPECT_EQ(doc.LeafValues(values, "", true), 5);
  EXPECT_EQ(values, (std::vector<std::string>{"x", "2", "true", "中", "1.5"}));
  // Without descent only direct members count: b is skipped whole, leaving x and 1.5.
  EXPECT_EQ(doc.LeafValues(values, "", false), 2);
  EXPECT_EQ(values, (std::vector<std::string>{"x", "1.5"}));
  EXPECT_EQ(doc.LeafValues(values, "missing", true), 0);
}

TEST(JsonDocument, EmptyDocumentsAnswerEmpty) {
  JsonDocument doc;
  EXPECT_EQ(doc.ToText(), "{}");
  // A missing member yields a document with empty text, not the {} of a new document.
  EXPECT_EQ(doc.GetObject("missing").ToText(), "");
  EXPECT_EQ(doc.GetText(""), "[object Object]");
  EXPECT_EQ(doc.Count(""), 0);
}

}  // namespace
}  // namespace weblib
