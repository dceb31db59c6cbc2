// Editing TOML: a set or remove changes only the bytes it must, in the form the
// surrounding table already has.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "config/toml/toml_document.hpp"

namespace parvo::toml {
namespace {

using Path = std::vector<std::string>;

// Parses the text and records a failure if parsing fails. In that case it returns the parse of an
// empty string, so callers still get a Document to work on.
Document parsed(const std::string& text) {
  auto doc = Document::parse(text);
  EXPECT_TRUE(doc.has_value()) << doc.error();
  return doc ? std::move(*doc) : std::move(*Document::parse(""));
}

// One set call: a key path from the document root and the JSON value to store there.
struct Step {
  Path path;
  Json value;
};

// Applies each step in order and returns the final text. Each call also checks that the edited
// text reparses to the same values and that read_back_fault reports nothing, so every text
// comparison also covers consistency.
std::string after(const std::string& text, const std::vector<Step>& steps) {
  Document doc = parsed(text);
  for (const Step& step : steps) {
    auto done = doc.set(step.path, step.value);
    EXPECT_TRUE(done.has_value()) << done.error();
  }
  // The edited text must read back as the same document, and the
  // document's own check of the changed lines must say so too.
  auto again = Document::parse(doc.to_string());
  EXPECT_TRUE(again.has_value()) << (again ? "" : again.error());
  if (again) {
    // As text: a nan equals itself there.
    EXPECT_EQ(compact(again->to_json()), compact(doc.to_json()));
  }
  auto fault = doc.read_back_fault();
  // The message is streamed only when the expectation fails, which is only when fault holds a
  // value, so fault->detail is never read from an empty optional.
  EXPECT_FALSE(fault.has_value()) << fault->detail;
  return doc.to_string();
}

// What the Codex writer sets, in its order.
std::vector<Step> codex_steps(const std::string& base_url) {
  // The order matters to the expected texts. Two top-level keys come first, then five keys of one
  // provider entry one by one, so each test checks where later keys land after earlier inserts.
  return {
      {{"model"}, "gpt-5-codex"},
      {{"model_provider"}, "pv"},
      {{"model_providers", "pv", "name"}, "PV"},
      {{"model_providers", "pv", "base_url"}, base_url},
      {{"model_providers", "pv", "wire_api"}, "responses"},
      {{"model_providers", "pv", "requires_openai_auth"}, true},
      {{"model_providers", "pv", "supports_websockets"}, false},
  };
}

// In an empty file, top-level keys become plain lines. Tables that do not yet exist are written as
// one line of nested inline tables, here two levels deep.
TEST(TomlCodexEdits, NewFileGetsTwoKeysAndOneInlineTableLine) {
  EXPECT_EQ(after("", codex_steps("https://relay.example/v1")),
            "model = \"gpt-5-codex\"\n"
            "model_provider = \"pv\"\n"
            "model_providers = { pv = { name = \"PV\", base_url = \"https://relay.example/v1\", "
            "wire_api = \"responses\", requires_openai_auth = true, supports_websockets = false } "
            "}\n");
}

TEST(TomlCodexEdits, ExistingHeaderTableForTheEntryKeepsItsFormAndComments) {
  const std::string before =
      "# Codex settings\n"
      "model = \"o3\"   # chosen by hand\n"
      "approval_policy = \"never\"\n"
      "\n"
      "[profiles.fast]\n"
      "model = \"mini\"\n"
      "\n"
      "# our relay\n"
      "[model_providers.pv]\n"
      "name = \"old\"\n"
      "base_url = \"https://old.example/v1\" # previous\n"
      "\n"
      "# trailing remark\n";
  // Values are replaced in place, keeping spacing and trailing comments: "o3" becomes
  // "gpt-5-codex" and keeps its "   # chosen by hand". The new top-level key goes after the last
  // top-level pair, before the blank line. New entry keys follow the entry's last pair, ahead of
  // the blank line and the trailing remark.
  EXPECT_EQ(after(before, codex_steps("https://relay.example/v1")),
            "# Codex settings\n"
            "model = \"gpt-5-codex\"   # chosen by hand\n"
            "approval_policy = \"never\"\n"
            "model_provider = \"pv\"\n"
            "\n"
            "[profiles.fast]\n"
            "model = \"mini\"\n"
            "\n"
            "# our relay\n"
            "[model_providers.pv]\n"
            "name = \"PV\"\n"
            "base_url = \"https://relay.example/v1\" # previous\n"
            "wire_api = \"responses\"\n"
            "requires_openai_auth = true\n"
            "supports_websockets = false\n"
            "\n"
            "# trailing remark\n");
}

// Here model_providers exists only implicitly, through another provider's header. The new entry
// gets its own [model_providers] header, placed before that header's leading comment so the
// comment stays with the table it describes.
TEST(TomlCodexEdits, OtherProviderHeaderAndItsCommentStay) {
  const std::string before =
      "model = \"o3\"\n"
      "\n"
      "# a provider of our own\n"
      "[model_providers.azure]\n"
      "name = \"Azure\"\n";
  EXPECT_EQ(after(before, codex_steps("https://relay.example/v1")),
            "model = \"gpt-5-codex\"\n"
            "model_provider = \"pv\"\n"
            "\n"
            "[model_providers]\n"
            "pv = { name = \"PV\", base_url = \"https://relay.example/v1\", wire_api = "
            "\"responses\", requires_openai_auth = true, supports_websockets = false }\n"
            "\n"
            "# a provider of our own\n"
            "[model_providers.azure]\n"
            "name = \"Azure\"\n");
}

// Top-level keys must go above the first header. Appended at the end, they would belong to
// [tools].
TEST(TomlCodexEdits, HeadersOnlyFileGetsTopLevelKeysFirst) {
  EXPECT_EQ(after("[tools]\nweb_search = true\n", {{{"model"}, "m"}, {{"model_provider"}, "pv"}}),
            "model = \"m\"\nmodel_provider = \"pv\"\n\n[tools]\nweb_search = true\n");
}

// An inline parent takes the new entry inside its braces. A parent spelled with dotted keys gets
// more dotted-key lines right after its last one, ahead of the unrelated model line.
TEST(TomlCodexEdits, InlineAndDottedProvidersKeepTheirForm) {
  EXPECT_EQ(after("model_providers = { other = { name = \"o\" } }\n",
                  {{{"model_providers", "pv", "name"}, "PV"},
                   {{"model_providers", "pv", "wire_api"}, "responses"}}),
            "model_providers = { other = { name = \"o\" }, pv = { name = \"PV\", wire_api = "
            "\"responses\" } }\n");
  EXPECT_EQ(after("model_providers.pv.name = \"old\"\nmodel = \"m\"\n",
                  {{{"model_providers", "pv", "name"}, "PV"},
                   {{"model_providers", "pv", "wire_api"}, "responses"}}),
            "model_providers.pv.name = \"PV\"\nmodel_providers.pv.wire_api = \"responses\"\n"
            "model = \"m\"\n");
}

// Inserted lines take the line ending the file already uses, here CRLF, including after the last
// pair.
TEST(TomlCodexEdits, CrLfFileStaysCrLf) {
  EXPECT_EQ(after("# c\r\nmodel = \"o3\"\r\n\r\n[model_providers.pv]\r\nname = \"x\"\r\n",
                  codex_steps("https://r/v1")),
            "# c\r\nmodel = \"gpt-5-codex\"\r\nmodel_provider = \"pv\"\r\n\r\n"
            "[model_providers.pv]\r\nname = \"PV\"\r\nbase_url = \"https://r/v1\"\r\n"
            "wire_api = \"responses\"\r\nrequires_openai_auth = true\r\n"
            "supports_websockets = false\r\n");
}

// New pairs in a multi-line inline table copy the indent and trailing comma of the existing pairs.
// Lines elsewhere that use TOML 1.1 forms (\e, \x escapes, a time without seconds) are left byte
// for byte.
TEST(TomlCodexEdits, TomlOneOneFileKeepsItsLayout) {
  const std::string before =
      "model = \"o3\"\n"
      "notify = { cmd = \"\\e[1m\", at = 07:30, }\n"
      "\n"
      "[model_providers]\n"
      "pv = {\n"
      "  name = \"old\",      # renamed by the writer\n"
      "  base_url = \"https://old.example/v1\",\n"
      "}\n"
      "other = { name = \"\\x4F\" }\n";
  EXPECT_EQ(after(before, codex_steps("https://relay.example/v1")),
            "model = \"gpt-5-codex\"\n"
            "notify = { cmd = \"\\e[1m\", at = 07:30, }\n"
            "model_provider = \"pv\"\n"
            "\n"
            "[model_providers]\n"
            "pv = {\n"
            "  name = \"PV\",      # renamed by the writer\n"
            "  base_url = \"https://relay.example/v1\",\n"
            "  wire_api = \"responses\",\n"
            "  requires_openai_auth = true,\n"
            "  supports_websockets = false,\n"
            "}\n"
            "other = { name = \"\\x4F\" }\n");
}

// remove takes one top-level key and deletes its whole value. That includes a multi-line string
// with its trailing comment and a multi-line array. It returns false for a missing key or a table,
// and never touches a same-named key under a header.
TEST(TomlCodexEdits, RemovesTopLevelKeyWithItsWholeValue) {
  Document doc = parsed(
      "model = \"m\"\n"
      "openai_base_url = \"\"\"\n"
      "https://old.example/v1\"\"\" # old\n"
      "list = [\n  1,\n  2,\n]\n"
      "# kept\n"
      "[t]\n"
      "openai_base_url = \"stays, not top-level\"\n");
  // Removing openai_base_url also drops the line holding the string's closing quotes and the "#
  // old" comment.
  EXPECT_TRUE(doc.remove("openai_base_url"));
  EXPECT_TRUE(doc.remove("list"));
  EXPECT_FALSE(doc.remove("openai_base_url"));
  EXPECT_FALSE(doc.remove("t"));  // a table, not a key line
  EXPECT_EQ(doc.to_string(),
            "model = \"m\"\n"
            "# kept\n"
            "[t]\n"
            "openai_base_url = \"stays, not top-level\"\n");
}

// remove refuses a dotted-key table, an array of tables, a header table, and y, which lives under
// [sec]. A refused remove leaves the text byte-identical.
TEST(TomlCodexEdits, RemoveLeavesTablesAlone) {
  const std::string text = "a.b = 1\n[[arr]]\nx = 1\n[sec]\ny = 2\n";
  Document doc = parsed(text);
  EXPECT_FALSE(doc.remove("a"));
  EXPECT_FALSE(doc.remove("arr"));
  EXPECT_FALSE(doc.remove("sec"));
  EXPECT_FALSE(doc.remove("y"));
  EXPECT_EQ(doc.to_string(), text);
  // The last value spans two lines and the file has no final newline. Removing b takes both lines,
  // and the text ends after a's newline.
  Document last = parsed("a = 1\nb = [1,\n2]");
  EXPECT_TRUE(last.remove("b"));
  EXPECT_EQ(last.to_string(), "a = 1\n");
}

// What the ZeroClaw writer sets, in its order.
std::vector<Step> zeroclaw_steps() {
  return {
      {{"default_model"}, "pv"},
      {{"providers", "models", "pv", "kind"}, "openai-compatible"},
      {{"providers", "models", "pv", "base_url"}, "https://relay.example/v1"},
      {{"providers", "models", "pv", "model"}, "deepseek-chat"},
      {{"providers", "models", "pv", "api_key"}, "sk-1"},
  };
}

TEST(TomlZeroClawEdits, NewFile) {
  EXPECT_EQ(after("", zeroclaw_steps()),
            "default_model = \"pv\"\n"
            "providers = { models = { pv = { kind = \"openai-compatible\", base_url = "
            "\"https://relay.example/v1\", model = \"deepseek-chat\", api_key = \"sk-1\" } } }\n");
}

TEST(TomlZeroClawEdits, OddlyLaidOutFileKeepsEverythingElse) {
  const std::string before =
      "api_key   =   \"sk-old\"      # top-level key of the tool\n"
      "default_provider = \"openrouter\"\n"
      "default_temperature = 0.7\n"
      "\n\n"
      "[gateway]\n"
      "    port = 3000\n"
      "    host = \"127.0.0.1\"\n"
      "\n"
      "[providers.models.pv]\n"
      "\tkind = 'custom'\n"
      "[memory]\n"
      "backend = \"sqlite\"";
  EXPECT_EQ(after(before, zeroclaw_steps()),
            "api_key   =   \"sk-old\"      # top-level key of the tool\n"
            "default_provider = \"openrouter\"\n"
            "default_temperature = 0.7\n"
            "default_model = \"pv\"\n"
            "\n\n"
            "[gateway]\n"
            "    port = 3000\n"
            "    host = \"127.0.0.1\"\n"
            "\n"
            "[providers.models.pv]\n"
            "\tkind = \"openai-compatible\"\n"
            "\tbase_url = \"https://relay.example/v1\"\n"
            "\tmodel = \"deepseek-chat\"\n"
            "\tapi_key = \"sk-1\"\n"
            "[memory]\n"
            "backend = \"sqlite\"");
}

TEST(TomlZeroClawEdits, TopLevelKeysReplacedInPlace) {
  EXPECT_EQ(after("default_provider = \"a\" # x\napi_key = \"\"\ndefault_model = 'm'\n",
                  {{{"api_key"}, "sk-new"},
                   {{"default_provider"}, "custom:https://relay.example/v1"},
                   {{"default_model"}, "pv"}}),
            "default_provider = \"custom:https://relay.example/v1\" # x\napi_key = \"sk-new\"\n"
            "default_model = \"pv\"\n");
}

// One single-set case: the starting text, the path, the value, and the exact text expected
// afterwards.
struct SetCase {
  const char* name;
  std::string before;
  Path path;
  Json value;
  std::string expected;
};

// Test names and failure messages show the case by its name.
void PrintTo(const SetCase& c, std::ostream* os) {
  *os << c.name;
}

class SetRule : public ::testing::TestWithParam<SetCase> {};

// Beyond exact text, after also checks that the result reparses to the same values with no
// read-back fault.
TEST_P(SetRule, WritesExactly) {
  const SetCase& c = GetParam();
  EXPECT_EQ(after(c.before, {{c.path, c.value}}), c.expected);
}

// A missing middle table under a header becomes nested inline tables, so t.u.v.w gives u = { v = {
// w = 1 } }. A key for an implicit table gets a new [a] header before [a.b]. After a byte order
// mark, a new key follows the mark. An equal value keeps its spelling ('pv', 0x10, -nan), but a
// change of type rewrites it, even to an equal number (1.0 to 1, -0.0 to 0.0).
const SetCase kSetCases[] = {
    {"IntoEmptyHeaderTable", "[a]\n[b]\n", {"a", "k"}, 1, "[a]\nk = 1\n[b]\n"},
    {"IntoHeaderAtEndWithoutNewline", "[a]\nx = 1", {"a", "k"}, 2, "[a]\nx = 1\nk = 2"},
    {"IntoHeaderLineAtEnd", "[a]", {"a", "k"}, 2, "[a]\nk = 2"},
    {"BeforeBlankLinesAndComments",
     "[a]\nx = 1\n\n# about b\n[b]\n",
     {"a", "k"},
     true,
     "[a]\nx = 1\nk = true\n\n# about b\n[b]\n"},
    {"AfterMultiLineValue",
     "[a]\nx = [\n  1,\n] # c\ny = 0\n",
     {"a", "x"},
     Json::array({2}),
     "[a]\nx = [2] # c\ny = 0\n"},
    {"IntoArrayOfTablesSiblingHeader",
     "[[a]]\nx = 1\n[b]\n",
     {"b", "k"},
     1,
     "[[a]]\nx = 1\n[b]\nk = 1\n"},
    {"EmptyInlineTable", "t = {}\n", {"t", "k"}, "v", "t = { k = \"v\" }\n"},
    {"BlankInlineTable", "t = {   }\n", {"t", "k"}, "v", "t = { k = \"v\" }\n"},
    {"DottedTableInHeader",
     "[s]\na.b = 1\nc = 2\n",
     {"s", "a", "x"},
     3,
     "[s]\na.b = 1\na.x = 3\nc = 2\n"},
    {"DottedTableInInline", "t = { a.b = 1 }\n", {"t", "a", "c"}, 2, "t = { a.b = 1, a.c = 2 }\n"},
    {"ImplicitSuperTable",
     "x = 1\n\n[a.b]\ny = 2\n",
     {"a", "k"},
     1,
     "x = 1\n\n[a]\nk = 1\n\n[a.b]\ny = 2\n"},
    {"MissingTableInHeaderTable",
     "[t]\nx = 1\n",
     {"t", "u", "v", "w"},
     1,
     "[t]\nx = 1\nu = { v = { w = 1 } }\n"},
    {"QuotedKeys",
     "",
     {"model_providers", "my relay", "base.url"},
     "u",
     "model_providers = { \"my relay\" = { \"base.url\" = \"u\" } }\n"},
    {"ExistingQuotedKey", "\"a b\" = 1\n", {"a b"}, 2, "\"a b\" = 2\n"},
    {"StringEscapes",
     "",
     {"s"},
     "q\" b\\ n\n t\t é \x01",
     "s = \"q\\\" b\\\\ n\\n t\\t é \\u0001\"\n"},
    {"NumbersAndBooleans",
     "",
     {"n"},
     Json::array({-3, 2.5, 1e300, 3.0, false}),
     "n = [-3, 2.5, 1e+300, 3.0, false]\n"},
    {"ObjectValue",
     "",
     {"o"},
     Json::parse(R"({"b":{"c":[1,"x"]},"a":{}})"),
     "o = { a = {}, b = { c = [1, \"x\"] } }\n"},
    {"ReplaceInlineTableByValue", "o = { a = 1 } # c\n", {"o"}, "s", "o = \"s\" # c\n"},
    {"ReplaceInsideInlineTable",
     "o = { a = 1, b = 'x' }\n",
     {"o", "b"},
     "y",
     "o = { a = 1, b = \"y\" }\n"},
    {"IndentationOfLastPair", "[a]\n  x = 1\n", {"a", "k"}, 1, "[a]\n  x = 1\n  k = 1\n"},
    {"ReplaceDateKeepsOthers",
     "d = 1979-05-27T07:32:00Z\ne = 1\n",
     {"d"},
     "now",
     "d = \"now\"\ne = 1\n"},
    {"AfterByteOrderMark", "\xEF\xBB\xBF[a]\n", {"k"}, 1, "\xEF\xBB\xBFk = 1\n\n[a]\n"},
    // A value that stays keeps its spelling; one of another type does not.
    {"SameStringKeepsItsQuotes", "a = 'pv' # c\n", {"a"}, "pv", "a = 'pv' # c\n"},
    {"SameIntegerKeepsItsBase", "a = 0x10\n", {"a"}, 16, "a = 0x10\n"},
    {"SameArrayKeepsItsLayout",
     "a = [\n  1, 'x', # c\n]\n",
     {"a"},
     Json::array({1, "x"}),
     "a = [\n  1, 'x', # c\n]\n"},
    {"SameInlineTableKeepsItsOrder",
     "a = { z = 1, b.c = true }\n",
     {"a"},
     Json::parse(R"({"b":{"c":true},"z":1})"),
     "a = { z = 1, b.c = true }\n"},
    {"SameNanKeepsItsSign", "a = -nan\n", {"a"}, std::nan(""), "a = -nan\n"},
    {"FloatReplacedByEqualInteger", "a = 1.0\n", {"a"}, 1, "a = 1\n"},
    {"IntegerReplacedByEqualFloat", "a = 16\n", {"a"}, 16.0, "a = 16.0\n"},
    {"NegativeZeroReplaced", "a = -0.0\n", {"a"}, 0.0, "a = 0.0\n"},
    {"DateReplacedByItsText", "d = 1979-05-27\n", {"d"}, "1979-05-27", "d = \"1979-05-27\"\n"},
    {"ArrayWithAnotherElementType", "a = [1]\n", {"a"}, Json::array({1.0}), "a = [1.0]\n"},
    // Inline tables over lines (TOML 1.1) get a new pair in their own layout.
    {"IntoInlineTableOverLinesWithTrailingComma",
     "t = {\n  a = 1,\n}\n",
     {"t", "k"},
     2,
     "t = {\n  a = 1,\n  k = 2,\n}\n"},
    {"IntoInlineTableOverLinesWithoutTrailingComma",
     "t = {\n    a = 1 # one\n}\n",
     {"t", "k"},
     2,
     "t = {\n    a = 1, # one\n    k = 2\n}\n"},
    {"IntoInlineTableOverCrLfLines",
     "t = {\r\n  a = 1,\r\n}\r\n",
     {"t", "k"},
     2,
     "t = {\r\n  a = 1,\r\n  k = 2,\r\n}\r\n"},
    {"IntoInlineTableAfterMultiLineValue",
     "t = {\n  a = [\n    1,\n  ],\n}\n",
     {"t", "k"},
     2,
     "t = {\n  a = [\n    1,\n  ],\n  k = 2,\n}\n"},
    {"IntoInlineTableWithTrailingCommaOnOneLine",
     "t = { a = 1, }\n",
     {"t", "k"},
     2,
     "t = { a = 1, k = 2, }\n"},
    {"IntoInlineTableClosedOnTheLastPairsLine",
     "t = {\n  a = 1 }\n",
     {"t", "k"},
     2,
     "t = {\n  a = 1, k = 2 }\n"},
    {"IntoInlineTableWithCommaOnALaterLine",
     "t = { a = 1\n, }\n",
     {"t", "k"},
     2,
     "t = { a = 1, k = 2\n, }\n"},
    {"IntoEmptyInlineTableWithAComment",
     "t = { # none yet\n}\n",
     {"t", "k"},
     2,
     "t = { k = 2 # none yet\n}\n"},
    {"DottedIntoInlineTableOverLines",
     "t = {\n  a.b = 1,\n}\n",
     {"t", "a", "c"},
     2,
     "t = {\n  a.b = 1,\n  a.c = 2,\n}\n"},
    {"ReplaceInsideInlineTableOverLines",
     "t = {\n  a = 1,\n  b = 'x', # keep\n}\n",
     {"t", "b"},
     "y",
     "t = {\n  a = 1,\n  b = \"y\", # keep\n}\n"},
    {"NextToTomlOneOneValues",
     "e = \"\\e\\x41\"\nt = 07:32\nx = 1\n",
     {"x"},
     2,
     "e = \"\\e\\x41\"\nt = 07:32\nx = 2\n"},
};

// Test names come from each case's name, so names must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Toml, SetRule, ::testing::ValuesIn(kSetCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A set the document must reject, with the starting text it must leave unchanged.
struct RefusedCase {
  const char* name;
  std::string before;
  Path path;
  Json value;
};

// Test names and failure messages show the case by its name.
void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.name;
}

class RefusedSet : public ::testing::TestWithParam<RefusedCase> {};

// A refused set must leave both the text and the parsed values exactly as a fresh parse gives
// them, so a refusal cannot leave half an edit behind.
TEST_P(RefusedSet, FailsAndChangesNothing) {
  const RefusedCase& c = GetParam();
  Document doc = parsed(c.before);
  auto done = doc.set(c.path, c.value);
  EXPECT_FALSE(done.has_value());
  EXPECT_EQ(doc.to_string(), c.before);
  EXPECT_EQ(doc.to_json(), parsed(c.before).to_json());
}

// Refusals cover paths through a non-table (a string, number, static array, date or array of
// tables). They also cover replacing any kind of table with a plain value, and values TOML cannot
// hold: null, invalid UTF-8, and an unsigned value above the signed 64-bit range. An empty path is
// refused too.
const RefusedCase kRefused[] = {
    {"ProvidersIsAString", "model_providers = \"pv\"\n", {"model_providers", "pv", "name"}, "PV"},
    {"ProvidersIsArrayOfTables",
     "[[model_providers]]\nname = \"a\"\n",
     {"model_providers", "pv", "name"},
     "PV"},
    {"EntryIsANumber", "[model_providers]\npv = 3\n", {"model_providers", "pv", "name"}, "PV"},
    {"EntryIsAStaticArray",
     "[providers.models]\npv = [1]\n",
     {"providers", "models", "pv", "kind"},
     "x"},
    {"ValueIntoADate", "d = 1979-05-27\n", {"d", "x"}, 1},
    {"HeaderTableReplacedByValue", "[a]\nx = 1\n", {"a"}, "s"},
    {"ArrayOfTablesReplacedByValue", "[[a]]\n", {"a"}, Json::array()},
    {"DottedTableReplacedByValue", "a.b = 1\n", {"a"}, 2},
    {"NullValue", "a = 1\n", {"a"}, nullptr},
    {"NullInsideArray", "", {"a"}, Json::array({1, nullptr})},
    {"InvalidUtf8InValue", "", {"a"}, "\xC3\x28"},
    {"IntegerOutOfRange", "", {"a"}, Json(18446744073709551615ULL)},
    {"EmptyPath", "a = 1\n", {}, 1},
};

// Named by each case's name field, like the set cases.
INSTANTIATE_TEST_SUITE_P(Toml, RefusedSet, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

// A document keeps track of its own layout across edits: every edit must give
// what the same edit gives on a copy read afresh from the current text.
TEST(TomlEdits, EditedDocumentBehavesLikeAFreshRead) {
  // For a remove, only path[0] is used, since remove takes one top-level key, and value is
  // ignored.
  struct Op {
    bool remove;
    Path path;
    Json value;
  };
  // Later ops depend on the layout earlier ones left behind. Keys are re-added after removal,
  // tail.k and i.a.c are set twice, and nested tables are grown key by key.
  const std::vector<Op> ops = {
      {false, {"model"}, "m"},
      {false, {"s", "x"}, Json::array({1, 2})},
      {false, {"s", "d", "y"}, 1},
      {false, {"s", "d", "z"}, "two"},
      {false, {"i", "new"}, 1},
      {false, {"i", "new2"}, 2},
      {false, {"g", "h", "k"}, true},
      {false, {"g", "k2"}, 2},
      {false, {"g", "h", "k3"}, 3},
      {false, {"multi"}, "short now"},
      {true, {"multi"}, nullptr},
      {false, {"model_provider"}, "pv"},
      {true, {"model"}, nullptr},
      {true, {"model_provider"}, nullptr},
      {false, {"after_removal"}, 1},
      {false, {"s", "x"}, "again"},
      {false, {"i", "nested", "deep"}, 1},
      {false, {"i", "nested", "deeper"}, 2},
      {false, {"tail", "k"}, 1},
      {false, {"tail", "k"}, 2},
      {false, {"tail", "m"}, 3},
      {false, {"i", "a", "c"}, 1},
      {false, {"i", "a", "c"}, "replaced"},
      {false, {"x2"}, 1},
      {true, {"x2"}, nullptr},
      {false, {"x3"}, 1},
  };
  // The starting texts cover header, dotted, implicit and array-of-tables forms. They also include
  // inline tables over lines, CRLF after a byte order mark, missing final newlines, multi-line
  // values, and the empty file.
  const std::string starts[] = {
      "",
      "multi = [\n  1,\n  2,\n]\n# note\n[s]\nd.w = 0\nlast = 1\n\n# g\n[g.h.j]\n[t]\ni = {}\n",
      "model = 1\ni = { a = 1 }\n[s]\n  d.a = 1\n  d.b = 2\n  q = 3\n[tail]\nk = 0",
      "a.b = 1\nmulti = \"\"\"\nx\"\"\"\n[g]\n[[arr]]\n[s]",
      "\xEF\xBB\xBF# c\r\n[g.h]\r\nk = 0\r\n[tail]\r\n",
      "i = { a.b = 1, z = [\n1] }\nx = 1",
      "[s]\nd.e.f = 1\n\t[s.d.g]\n[g]\nh.q = 1",
      "i = {\n  a = 1,\n  z = [\n1],\n}\ns = { # c\n}\n[tail]\nk = { x = 1,\n}",
  };
  // live carries every edit, while fresh is reparsed from live's text before each op. Stale
  // offsets or table bookkeeping inside live would therefore show up as a different result or
  // text.
  for (const std::string& start : starts) {
    Document live = parsed(start);
    for (const Op& op : ops) {
      Document fresh = parsed(live.to_string());
      bool live_ok = false, fresh_ok = false;
      if (op.remove) {
        live_ok = live.remove(op.path[0]);
        fresh_ok = fresh.remove(op.path[0]);
      } else {
        live_ok = live.set(op.path, op.value).has_value();
        fresh_ok = fresh.set(op.path, op.value).has_value();
      }
      // Stops at the first divergence so that later ops do not pile up knock-on failures.
      ASSERT_EQ(live_ok, fresh_ok) << start;
      ASSERT_EQ(live.to_string(), fresh.to_string()) << "start: " << start;
      // Compares live's values with a reparse of its own text, catching values that differ from
      // what the text says.
      ASSERT_EQ(live.to_json(), parsed(live.to_string()).to_json());
      auto fault = live.read_back_fault();
      ASSERT_FALSE(fault.has_value()) << fault->detail << "\nstart: " << start;
    }
  }
}

// get must see keys just set, both inside a header table and at top level, and an untouched key
// keeps its value.
TEST(TomlEdits, SetValuesReadBack) {
  Document doc = parsed("[model_providers.pv]\nname = \"x\"\n");
  ASSERT_TRUE(doc.set({"model_providers", "pv", "base_url"}, "https://r/v1").has_value());
  ASSERT_TRUE(doc.set({"model"}, "m").has_value());
  EXPECT_EQ(doc.get({"model_providers", "pv", "base_url"}), Json("https://r/v1"));
  EXPECT_EQ(doc.get({"model"}), Json("m"));
  EXPECT_EQ(doc.get({"model_providers", "pv", "name"}), Json("x"));
}

}  // namespace
}  // namespace parvo::toml
