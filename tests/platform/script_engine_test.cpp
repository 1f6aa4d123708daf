/*
 * Runs JavaScript through the engine and checks what comes back to the host: the result as text,
 * number and truth value, or a description of the error. An engine needs a language before it
 * evaluates anything, so the fixture sets one for its tests. Eval and AddCode share the global
 * scope of their engine, and text crosses the border in GBK while scripts see UTF-16. A failed
 * call leaves its details in Error, and a later successful call clears them.
 */
#include "platform/script_engine.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

class ScriptEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(engine_);
    ASSERT_TRUE(engine_->SetLanguage("JavaScript"));
  }
  std::unique_ptr<ScriptEngine> engine_ = ScriptEngine::Create();
};

TEST(ScriptEngine, RunsNothingBeforeALanguageIsSet) {
  std::unique_ptr<ScriptEngine> engine = ScriptEngine::Create();
  ASSERT_TRUE(engine);
  EXPECT_FALSE(engine->Eval("1"));
  EXPECT_NE(engine->Error().Number, 0);
  // An unknown language is refused without spoiling the engine: a known name is still accepted
  // afterwards, also in lower case.
  EXPECT_FALSE(engine->SetLanguage("VBScript"));
  EXPECT_TRUE(engine->SetLanguage("jscript"));
  EXPECT_TRUE(engine->Eval("1"));
}

struct EvalCase {
  const char* expression;
  std::string text;
  double number;
  bool truth;
};

// Texts are ECMAScript ToString, as node prints String(value).
TEST_F(ScriptEngineTest, ResultsReadAsTextNumberAndTruth) {
  // Some rows depart from plain ECMAScript conversion: null and undefined read as empty text, and
  // a number that would be NaN reads as 0, as for 'abc' or 0 / 0. A declaration has no value but
  // still succeeds, so the optional is filled.
  const EvalCase cases[] = {
      {"1 + 1", "2", 2, true},
      {"1e21", "1e+21", 1e21, true},
      {"0.000001", "0.000001", 0.000001, true},
      {"1e-7", "1e-7", 1e-7, true},
      {"0.1 + 0.2", "0.30000000000000004", 0.30000000000000004, true},
      {"-0", "0", 0, false},
      {"0 / 0", "NaN", 0, false},
      {"'12'", "12", 12, true},
      {"'abc'", "abc", 0, true},
      {"''", "", 0, false},
      {"true", "true", 1, true},
      {"false", "false", 0, false},
      {"null", "", 0, false},
      {"undefined", "", 0, false},
      {"var declared = 1", "", 0, false},
      {"[1, 'a', [2, 3]]", "1,a,2,3", 0, true},
      {"({})", "[object Object]", 0, true},
  };
  for (const EvalCase& c : cases) {
    std::optional<ScriptValue> value = engine_->Eval(c.expression);
    ASSERT_TRUE(value) << c.expression;
    EXPECT_EQ(value->text, c.text) << c.expression;
    EXPECT_EQ(value->number, c.number) << c.expression;
    EXPECT_EQ(value->truth, c.truth) << c.expression;
  }
}

TEST_F(ScriptEngineTest, GlobalsStayBetweenCalls) {
  ASSERT_TRUE(engine_->AddCode("function twice(x) { return x * 2; }"));
  ASSERT_TRUE(engine_->Eval("var kept = twice(21)"));
  EXPECT_EQ(engine_->Eval("kept")->text, "42");
}

TEST_F(ScriptEngineTest, TextsCrossAsGbk) {
  // The four GBK bytes reach the script as two characters.
  EXPECT_EQ(engine_->Eval("'中文'.length")->text, "2");
  EXPECT_EQ(engine_->Eval("'\\u4e2d' + '：'")->text, "中：");
  // A character GBK lacks, also one beyond the BMP (a surrogate pair in the engine).
  EXPECT_EQ(engine_->Eval("'a\\u00ff\\ud83d\\ude00b'")->text, "a??b");
  EXPECT_EQ(engine_->Eval("'a\\u0000b'")->text, std::string("a\0b", 3));
}

TEST_F(ScriptEngineTest, VariablesHoldHostTextAsAValue) {
  // Pasted into source, this text would close a string literal and run the throw; SetVariable has
  // to hand it over as data. It is 20 bytes but 19 characters, as the last two bytes form one GBK
  // character.
  const std::string hostile = "'); throw 1; ('\r\n\\\xD6\xD0";
  ASSERT_TRUE(engine_->SetVariable("host__text", hostile));
  EXPECT_EQ(engine_->Eval("host__text")->text, hostile);
  EXPECT_EQ(engine_->Eval("host__text.length")->text, "19");
}

TEST_F(ScriptEngineTest, FailuresAreDescribedInTheError) {
  EXPECT_FALSE(engine_->Eval("1 +\n(2"));
  ScriptError syntax = engine_->Error();
  EXPECT_EQ(syntax.Number, 5);  // SyntaxError
  EXPECT_EQ(syntax.Source, "JavaScript compilation error");
  EXPECT_NE(syntax.Description.find("SyntaxError"), std::string::npos) << syntax.Description;
  EXPECT_EQ(syntax.Line, 2);
  // For a syntax error Text carries the source line at fault; the runtime error below leaves it
  // empty.
  EXPECT_EQ(syntax.Text, "(2");

  EXPECT_FALSE(engine_->Eval("missing.member"));
  EXPECT_EQ(engine_->Error().Number, 4);  // ReferenceError
  EXPECT_EQ(engine_->Error().Source, "JavaScript runtime error");
  EXPECT_EQ(engine_->Error().Text, "");

  EXPECT_FALSE(engine_->Eval("throw 'plain'"));
  // A thrown value that is no Error object gets number 1 and its own text as description.
  EXPECT_EQ(engine_->Error().Number, 1);
  EXPECT_EQ(engine_->Error().Description, "plain");

  // A getter that throws while the error is described does not break the engine.
  EXPECT_FALSE(engine_->Eval(
      "throw Object.defineProperty({}, 'lineNumber', {get: function () { throw 1; }})"));
  EXPECT_EQ(engine_->Error().Line, 0);

  EXPECT_FALSE(engine_->AddCode("function ("));
  EXPECT_EQ(engine_->Error().Number, 5);

  ASSERT_TRUE(engine_->Eval("1"));
  EXPECT_EQ(engine_->Error().Number, 0) << "a successful call clears the error";
  EXPECT_EQ(engine_->Error().Description, "");
}

}  // namespace
}  // namespace platform
