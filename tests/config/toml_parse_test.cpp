// Reading TOML: every valid document comes back byte for byte and gives the
// expected values; every invalid one is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>

#include "config/toml/toml_document.hpp"

namespace parvo::toml {
namespace {

// A document that must parse, its exact text, and its expected values as JSON.
struct ValidCase {
  const char* name;
  std::string text;
  const char* json;  // expected to_json(), or nullptr when only the round trip is checked
};

// Test names and failure messages show the case by its name.
void PrintTo(const ValidCase& c, std::ostream* os) {
  *os << c.name;
}

class ValidDocument : public ::testing::TestWithParam<ValidCase> {};

// Every valid document must serialise back to its exact input, including byte order mark, CRLF,
// comments and spacing. Values are compared only when a json string is given.
TEST_P(ValidDocument, RoundTripsAndReadsValues) {
  const ValidCase& c = GetParam();
  auto doc = Document::parse(c.text);
  ASSERT_TRUE(doc.has_value()) << doc.error();
  EXPECT_EQ(doc->to_string(), c.text);
  if (c.json != nullptr) {
    EXPECT_EQ(doc->to_json(), Json::parse(c.json));
  }
}

// Integers in other bases read back as decimal (0xDEAD_beef gives 3735928559, 0o755 gives 493). -0
// is integer 0, but -0e0 is float -0.0. Dates and times read back as their source text, keeping a
// lowercase t or a space. The bare key 3.14159 splits into tables "3" and "14159".
const ValidCase kValid[] = {
    {"Empty", "", "{}"},
    {"OnlyCommentsAndBlanks", "# one\n\n   # two\t\n", "{}"},
    {"NoFinalNewline", "a = 1", R"({"a":1})"},
    {"ByteOrderMark",
     "\xEF\xBB\xBF"
     "a = 1\n",
     R"({"a":1})"},
    {"CrLfLineEnds", "a = 1\r\n# c\r\n[t]\r\nb = \"x\"\r\n", R"({"a":1,"t":{"b":"x"}})"},
    {"BasicStringEscapes",
     R"(s = "tab\t q\" bs\\ nl\n cr\r bf\b\f u\u00e9 U\U0001F600")"
     "\n",
     R"({"s":"tab\t q\" bs\\ nl\n cr\r bf\b\f u\u00e9 U\ud83d\ude00"})"},
    {"LiteralString", "s = 'C:\\Users\\nodejs\\\"x\"'\n", R"({"s":"C:\\Users\\nodejs\\\"x\""})"},
    {"NonAsciiText", "s = \"中转 ✓\" # 注释\n\"键\" = 'é'\n", R"({"s":"中转 ✓","键":"é"})"},
    {"MultiLineBasic", "s = \"\"\"\nRoses\nare \"red\"\"\"\n", R"({"s":"Roses\nare \"red"})"},
    {"MultiLineBasicLineEndingBackslash",
     "s = \"\"\"\\\n    The quick \\\n\n    brown \\   \n  fox.\"\"\"\n",
     R"({"s":"The quick brown fox."})"},
    {"MultiLineBasicQuotesAtEnd", "s = \"\"\"two \"\"\"\"\"\n", R"({"s":"two \"\""})"},
    {"MultiLineBasicCrLf", "s = \"\"\"\r\na\r\nb\"\"\"\r\n", R"({"s":"a\nb"})"},
    {"MultiLineLiteral", "s = '''\nno \\escape\n  'x' ''''\n", R"({"s":"no \\escape\n  'x' '"})"},
    {"EmptyStrings", "a = \"\"\nb = ''\nc = \"\"\"\"\"\"\nd = ''''''\n",
     R"({"a":"","b":"","c":"","d":""})"},
    {"Integers",
     "a = +99\nb = -17\nc = 0\nd = -0\ne = 1_000_000\nf = 0xDEAD_beef\ng = 0o755\nh = 0b1101\n"
     "i = 9223372036854775807\nj = -9223372036854775808\n",
     R"({"a":99,"b":-17,"c":0,"d":0,"e":1000000,"f":3735928559,"g":493,"h":13,
         "i":9223372036854775807,"j":-9223372036854775808})"},
    {"Floats",
     "a = +1.0\nb = 3.1415\nc = -0.01\nd = 5e+22\ne = 1e06\nf = -2E-2\ng = 6.626e-34\n"
     "h = 224_617.445_991\ni = 0.0\nj = -0e0\n",
     R"({"a":1.0,"b":3.1415,"c":-0.01,"d":5e22,"e":1e6,"f":-0.02,"g":6.626e-34,
         "h":224617.445991,"i":0.0,"j":-0.0})"},
    {"Booleans", "t = true\nf = false\n", R"({"t":true,"f":false})"},
    {"DatesAndTimes",
     "odt1 = 1979-05-27T07:32:00Z\nodt2 = 1979-05-27T00:32:00-07:00\n"
     "odt3 = 1979-05-27 00:32:00.999999+07:00\nldt = 1979-05-27t07:32:00\nld = 2024-02-29\n"
     "lt = 00:32:00.5\nleap = 1990-12-31T23:59:60Z\nd2 = 1979-05-27 # a date, then a comment\n",
     R"({"odt1":"1979-05-27T07:32:00Z","odt2":"1979-05-27T00:32:00-07:00",
         "odt3":"1979-05-27 00:32:00.999999+07:00","ldt":"1979-05-27t07:32:00",
         "ld":"2024-02-29","lt":"00:32:00.5","leap":"1990-12-31T23:59:60Z","d2":"1979-05-27"})"},
    {"Arrays",
     "a = [ 1, 2, 3 ]\nb = [\"x\", 'y', [1.5, true], { k = 1 }]\nc = []\n"
     "d = [\n  1, # one\n  # alone\n  2,\n]\ne = [ [ ], [ [ ] ] ]\n",
     R"({"a":[1,2,3],"b":["x","y",[1.5,true],{"k":1}],"c":[],"d":[1,2],"e":[[],[[]]]})"},
    {"InlineTables", "a = {}\nb = { x = 1, y.z = \"s\", \"q k\" = [1,\n 2] }\nc = {d={e={f=1}}}\n",
     R"({"a":{},"b":{"x":1,"y":{"z":"s"},"q k":[1,2]},"c":{"d":{"e":{"f":1}}}})"},
    {"StandardTables", "[a]\nx = 1\n[ a.b ]  # spaced\ny = 2\n[c . \"d.e\" . 'f']\nz = 3\n",
     R"({"a":{"x":1,"b":{"y":2}},"c":{"d.e":{"f":{"z":3}}}})"},
    {"SuperTableDefinedAfterwards", "[x.y.z.w]\na = 1\n[x]\nb = 2\n",
     R"({"x":{"b":2,"y":{"z":{"w":{"a":1}}}}})"},
    {"ArraysOfTables",
     "[[p]]\nname = \"a\"\n[p.sub]\nk = 1\n[[p.list]]\nv = 1\n[[p.list]]\nv = 2\n[[p]]\nname = "
     "\"b\"\n",
     R"({"p":[{"name":"a","sub":{"k":1},"list":[{"v":1},{"v":2}]},{"name":"b"}]})"},
    {"DottedKeys",
     "name.first = \"a\"\n  name . last = 'b'\nsite.\"google.com\" = true\n3.14159 = \"pi\"\n",
     R"({"name":{"first":"a","last":"b"},"site":{"google.com":true},"3":{"14159":"pi"}})"},
    {"DottedKeysThroughImplicitTable", "[a.b.c]\nz = 1\n[a]\nb.d = 1\n",
     R"({"a":{"b":{"c":{"z":1},"d":1}}})"},
    {"SubTableInsideDottedTable",
     "[fruit]\napple.color = 1\n[fruit.apple.texture]\nsmooth = true\n",
     R"({"fruit":{"apple":{"color":1,"texture":{"smooth":true}}}})"},
    {"QuotedAndBareKeys", "bare_key-1 = 1\n\"\" = 2\n'lit key' = 3\n\"a\\u0041\" = 4\n1234 = 5\n",
     R"({"bare_key-1":1,"":2,"lit key":3,"aA":4,"1234":5})"},
    {"CommentsEverywhere",
     "# head\na = 1 # after value\n[t] # after header\n# between\nb = [ # after bracket\n  1 # x\n "
     " , 2\n] # end\n",
     R"({"a":1,"t":{"b":[1,2]}})"},
    {"OddSpacing", "\t a\t=\t1  \n[  t  ]\n\n\n   b=2\n", R"({"a":1,"t":{"b":2}})"},
    {"CodexLike",
     "model = \"gpt-5\"\nmodel_reasoning_effort = \"high\"\n\n[model_providers.pv]\nname = \"PV\"\n"
     "base_url = \"https://relay.example/v1\"\nwire_api = \"responses\"\n\n[mcp_servers.docs]\n"
     "command = \"npx\"\nargs = [\"-y\", \"docs-mcp\"]\nenv = { TOKEN = \"t\" }\n",
     nullptr},
};

// Named by each case's name field.
INSTANTIATE_TEST_SUITE_P(Toml, ValidDocument, ::testing::ValuesIn(kValid),
                         [](const auto& info) { return std::string(info.param.name); });

// What TOML 1.1 added (Codex reads it): inline tables over lines, with
// comments and a trailing comma; \e and \xHH; times without seconds.
const ValidCase kValid11[] = {
    {"InlineTableOverLines",
     "a = {\n  b = 1,\n  c = \"x\", # about c\n  # alone\n  d.e = [1,\n 2],\n}\nz = 0\n",
     R"({"a":{"b":1,"c":"x","d":{"e":[1,2]}},"z":0})"},
    {"InlineTableTrailingComma", "a = { b = 1, }\n", R"({"a":{"b":1}})"},
    {"InlineTableCommaOnTheNextLine", "a = { b = 1\n  , c = 2 }\n", R"({"a":{"b":1,"c":2}})"},
    {"NestedInlineTablesOverLines", "a = { b = {\n c = 1\n}, d = [{\n e = 2,\n}], }\n",
     R"({"a":{"b":{"c":1},"d":[{"e":2}]}})"},
    {"EmptyInlineTableOverLines", "a = {\n}\nb = { # none yet\n\n}\n", R"({"a":{},"b":{}})"},
    {"InlineTableOverCrLfLines", "a = {\r\n  b = 1, # c\r\n}\r\n", R"({"a":{"b":1}})"},
    {"InlineTableOverLinesInAHeaderTable",
     "[model_providers]\npv = {\n  name = \"PV\",\n  base_url = \"https://r/v1\",\n}\n",
     R"({"model_providers":{"pv":{"name":"PV","base_url":"https://r/v1"}}})"},
    {"EscapeCharacter", "s = \"\\e[1m\"\nm = \"\"\"\\e\"\"\"\n",
     R"({"s":"\u001b[1m","m":"\u001b"})"},
    {"HexEscapes", "s = \"\\x41\\xe9\\xFF\\x00!\"\nm = \"\"\"\\x4A\"\"\"\n\"k\\x42\" = 1\n",
     R"({"s":"A\u00e9\u00ff\u0000!","m":"J","kB":1})"},
    {"LiteralStringsKeepBackslashes", "s = '\\e\\x41'\n", R"({"s":"\\e\\x41"})"},
    {"TimesWithoutSeconds",
     "lt = 07:32\nldt = 1979-05-27T07:32\nodt = 1979-05-27 07:32Z\nodt2 = 1979-05-27T07:32-07:00\n"
     "a = [07:32, 23:59:60]\n",
     R"({"lt":"07:32","ldt":"1979-05-27T07:32","odt":"1979-05-27 07:32Z",
         "odt2":"1979-05-27T07:32-07:00","a":["07:32","23:59:60"]})"},
};

// Same check as the cases above: exact round trip, then values.
INSTANTIATE_TEST_SUITE_P(Toml11, ValidDocument, ::testing::ValuesIn(kValid11),
                         [](const auto& info) { return std::string(info.param.name); });

// Classification is checked instead of Json equality, since nan never equals itself. The sign of
// +nan is not checked.
TEST(TomlValues, SpecialFloats) {
  auto doc = Document::parse("a = inf\nb = -inf\nc = +nan\nd = nan\n");
  ASSERT_TRUE(doc.has_value()) << doc.error();
  Json j = doc->to_json();
  EXPECT_TRUE(std::isinf(j["a"].get<double>()) && j["a"].get<double>() > 0);
  EXPECT_TRUE(std::isinf(j["b"].get<double>()) && j["b"].get<double>() < 0);
  EXPECT_TRUE(std::isnan(j["c"].get<double>()));
  EXPECT_TRUE(std::isnan(j["d"].get<double>()));
}

// get follows dotted keys, inline tables, headers and arrays of tables alike. It gives nullopt for
// a missing key, for a path through a non-table value, and for a path into an array of tables,
// which it does not index.
TEST(TomlValues, GetFollowsEveryTableForm) {
  auto doc =
      Document::parse("top = 1\na.b = 2\nc = { d = { e = 3 } }\n[f.g]\nh = 4\n[[arr]]\ni = 5\n");
  ASSERT_TRUE(doc.has_value()) << doc.error();
  EXPECT_EQ(doc->get({"top"}), Json(1));
  EXPECT_EQ(doc->get({"a", "b"}), Json(2));
  EXPECT_EQ(doc->get({"c", "d", "e"}), Json(3));
  EXPECT_EQ(doc->get({"f", "g", "h"}), Json(4));
  EXPECT_EQ(doc->get({"f"}), Json::parse(R"({"g":{"h":4}})"));
  EXPECT_EQ(doc->get({"arr"}), Json::parse(R"([{"i":5}])"));
  EXPECT_EQ(doc->get({"missing"}), std::nullopt);
  EXPECT_EQ(doc->get({"top", "deeper"}), std::nullopt);
  EXPECT_EQ(doc->get({"arr", "i"}), std::nullopt);
}

// Text that must fail to parse.
struct InvalidCase {
  const char* name;
  std::string text;
};

// Test names and failure messages show the case by its name.
void PrintTo(const InvalidCase& c, std::ostream* os) {
  *os << c.name;
}

class InvalidDocument : public ::testing::TestWithParam<InvalidCase> {};

// Every refusal must start with a line and column in the form the regex shows. Once three allowed
// Latin words are removed, no lowercase ASCII letter or backtick may remain, so no fragment of the
// input is quoted.
TEST_P(InvalidDocument, IsRefusedWithADescription) {
  auto doc = Document::parse(GetParam().text);
  ASSERT_FALSE(doc.has_value()) << "accepted: " << GetParam().text;
  // Chinese, where it was refused, and nothing of the file's own text.
  static const std::regex where("^第 [0-9]+ 行第 [0-9]+ 列: ");
  EXPECT_TRUE(std::regex_search(doc.error(), where)) << doc.error();
  std::string words = doc.error();
  for (const char* name : {"UTF-8", "Unicode", "TOML"}) {
    // find restarts from the start after each erase, so every occurrence of the word is removed,
    // not only the first.
    for (auto at = words.find(name); at != std::string::npos; at = words.find(name)) {
      words.erase(at, std::string_view(name).size());
    }
  }
  EXPECT_EQ(words.find_first_of("abcdefghijklmnopqrstuvwxyz`"), std::string::npos) << doc.error();
}

// Columns count characters, not bytes. In the second case, three CJK characters of three bytes
// each come before the error, which is at column 11, the q after the backslash; counting bytes
// would give 17. In the fourth case, column 15 is the line end right after sk-secret.
TEST(TomlRefusal, NamesLineAndColumnInCharacters) {
  const struct {
    std::string text, error;
  } cases[] = {
      {"a = 1\na = 2\n", "第 2 行第 1 列: 键重复出现"},
      {"\"名\" = \"中文\\q\"\n", "第 1 行第 11 列: 无效的转义序列"},
      {"[t]\nk = 1\n[t]\n", "第 3 行第 2 列: 该表已经定义过"},
      {"a = \"sk-secret\n", "第 1 行第 15 列: 单行字符串中不能换行"},
      // A bare word is named as the value it is, not as a number gone wrong.
      {"model = gpt-5.1\n", "第 1 行第 9 列: 无效的值（字符串需用引号括起）"},
      {"model = o3-mini\n", "第 1 行第 9 列: 无效的值（字符串需用引号括起）"},
      {"models = [unclosed\n", "第 1 行第 11 列: 无效的值（字符串需用引号括起）"},
      {"hide = True\n", "第 1 行第 8 列: 无效的值（应全部小写）"},
      {"a = 1.5e\n", "第 1 行第 5 列: 无效的浮点数指数"},
      {"a = +0x1\n", "第 1 行第 5 列: 无效的整数"},
  };
  for (const auto& c : cases) {
    auto doc = Document::parse(c.text);
    ASSERT_FALSE(doc.has_value()) << c.text;
    EXPECT_EQ(doc.error(), c.error) << c.text;
  }
}

// Conflicts cover every way a table can be defined twice or extended after the fact. The other
// cases cover string escapes, number and date forms, line structure, and malformed UTF-8.
const InvalidCase kInvalid[] = {
    // keys and tables defined twice, or extended after the fact
    {"DuplicateKey", "a = 1\na = 2\n"},
    {"DuplicateKeyQuotedSpelling", "a = 1\n\"a\" = 2\n"},
    {"DuplicateTable", "[a]\n[a]\n"},
    {"TableOverValue", "a = 1\n[a]\n"},
    {"TableOverDottedKeys", "[fruit]\napple.color = 1\n[fruit.apple]\n"},
    {"HeaderAfterRootDottedKeys", "a.b = 1\n[a]\n"},
    {"DottedKeysIntoHeaderTable", "[a.b.c]\nz = 9\n[a]\nb.c.t = 1\n"},
    {"DottedKeyOverValue", "a = 1\na.b = 2\n"},
    {"SuperTableTwice", "[a.b]\n[a]\n[a]\n"},
    {"HeaderIntoInlineTable", "a = { b = 1 }\n[a]\n"},
    {"SubHeaderIntoInlineTable", "a = { b = {} }\n[a.b.c]\n"},
    {"DottedKeyIntoInlineTable", "a = { b = 1 }\na.c = 2\n"},
    {"ArrayOfTablesOverStaticArray", "a = []\n[[a]]\n"},
    {"HeaderThroughStaticArray", "a = [{}]\n[a.b]\n"},
    {"TableThenArrayOfTables", "[a]\n[[a]]\n"},
    {"ArrayOfTablesThenTable", "[[a]]\n[a]\n"},
    {"DottedKeyThroughArrayOfTables", "[[a.b]]\n[a]\nb.y = 2\n"},
    {"InlineTableDuplicate", "a = { b = 1, b = 2 }\n"},
    // strings
    {"InvalidEscape", "s = \"\\q\"\n"},
    {"SurrogateEscape", "s = \"\\uD800\"\n"},
    {"EscapeAboveUnicode", "s = \"\\U00110000\"\n"},
    {"ShortUnicodeEscape", "s = \"\\u12\"\n"},
    {"UnterminatedString", "s = \"abc\n"},
    {"NewlineInBasicString", "s = \"a\nb\"\n"},
    {"TabIsFineButControlIsNot", "s = \"a\x01\"\n"},
    {"DeleteInLiteral", "s = 'a\x7f'\n"},
    {"UnterminatedMultiLine", "s = \"\"\"abc\n"},
    {"SixQuotesInsideMultiLine", "s = \"\"\"a\"\"\"\"\"\"\n"},
    {"BackslashBlankNotAtLineEnd", "s = \"\"\"a \\ b\"\"\"\n"},
    {"MultiLineKey", "\"\"\"k\"\"\" = 1\n"},
    // numbers, dates, booleans
    {"LeadingZero", "a = 01\n"},
    {"DoubleUnderscore", "a = 1__0\n"},
    {"TrailingUnderscore", "a = 1_\n"},
    {"SignedHex", "a = +0x1\n"},
    {"UpperCasePrefix", "a = 0X1\n"},
    {"IntegerTooLarge", "a = 9223372036854775808\n"},
    {"HexTooLarge", "a = 0xFFFFFFFFFFFFFFFF\n"},
    {"FloatWithoutFraction", "a = 1.\n"},
    {"FloatWithoutIntegerPart", "a = .5\n"},
    {"FloatDotBeforeExponent", "a = 1.e5\n"},
    {"FloatLeadingZero", "a = 03.14\n"},
    {"CapitalisedInfinity", "a = Inf\n"},
    {"CapitalisedBoolean", "a = True\n"},
    {"InvalidMonth", "d = 2024-13-01\n"},
    {"NotALeapYear", "d = 2023-02-29\n"},
    {"HourTooLarge", "t = 24:00:00\n"},
    {"BadOffset", "d = 1979-05-27T07:32:00+7:00\n"},
    // structure
    {"MissingValue", "a =\n"},
    {"MissingEquals", "a 1\n"},
    {"TwoPairsOnOneLine", "a = 1 b = 2\n"},
    {"ArrayMissingComma", "a = [1 2]\n"},
    {"ArrayLeadingComma", "a = [,1]\n"},
    {"UnclosedHeader", "[a\n"},
    {"EmptyHeader", "[]\n"},
    {"ArrayHeaderWithSpace", "[[a] ]\n"},
    {"TextAfterHeader", "[a] b = 1\n"},
    {"BareKeyWithDot", "a. = 1\n"},
    {"LoneCarriageReturn", "a = 1\rb = 2\n"},
    {"ControlInComment", "# a\x01 b\na = 1\n"},
    {"InvalidUtf8", "a = \"\xC3\x28\"\n"},
    {"OverlongUtf8", "a = \"\xC0\xAF\"\n"},
    {"Utf8Surrogate", "# \xED\xA0\x80\n"},
    {"TruncatedUtf8", "a = 1 # \xE4\xB8"},
    {"NulByte", std::string("a = 1\n\0", 7)},
    {"TooDeeplyNested", "a = " + std::string(5000, '[') + std::string(5000, ']') + "\n"},
};

// Named by each case's name field.
INSTANTIATE_TEST_SUITE_P(Toml, InvalidDocument, ::testing::ValuesIn(kInvalid),
                         [](const auto& info) { return std::string(info.param.name); });

// What TOML 1.1 still refuses.
const InvalidCase kInvalid11[] = {
    {"InlineTableOnlyAComma", "a = { , }\n"},
    {"InlineTableTwoCommas", "a = { b = 1,, }\n"},
    {"InlineTableLeadingComma", "a = {\n  , b = 1\n}\n"},
    {"InlineTableMissingComma", "a = {\n  b = 1\n  c = 2\n}\n"},
    {"InlineTableLineEndBeforeEquals", "a = { b\n= 1 }\n"},
    {"InlineTableLineEndAfterEquals", "a = { b =\n1 }\n"},
    {"InlineTableUnclosed", "a = {\n  b = 1,\n"},
    {"InlineTableDuplicateOverLines", "a = {\n  b = 1,\n  b = 2,\n}\n"},
    {"InlineTableOverLinesStaysClosed", "a = {\n  b = 1,\n}\n[a.c]\n"},
    {"InlineTableControlInComment", "a = { # \x01\n}\n"},
    {"InlineTableLoneCarriageReturn", "a = {\r  b = 1 }\n"},
    {"HexEscapeOneDigit", "s = \"\\x4\"\n"},
    {"HexEscapeNotHex", "s = \"\\xG1\"\n"},
    {"HexEscapeCapitalX", "s = \"\\X41\"\n"},
    {"FractionWithoutSeconds", "t = 07:32.5\n"},
    {"TimeWithOneMinuteDigit", "t = 07:3\n"},
    {"TimeWithOneHourDigit", "t = 7:32\n"},
    {"TimeEndingInColon", "t = 07:32:\n"},
    {"MinuteTooLarge", "t = 07:60\n"},
    {"LocalTimeWithOffset", "t = 07:32Z\n"},
    {"DateTimeWithoutMinutes", "d = 1979-05-27T07\n"},
};

// Same refusal check as above: a located message quoting nothing of the input.
INSTANTIATE_TEST_SUITE_P(Toml11, InvalidDocument, ::testing::ValuesIn(kInvalid11),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace parvo::toml
