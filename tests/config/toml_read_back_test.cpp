// The read-back check of an edited TOML text: it reads again only the lines
// that edits changed, so it must still see every way those lines, or the
// bytes around them, can go wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/toml/parser.hpp"
#include "config/toml/read_back.hpp"

namespace parvo::toml::detail {
namespace {

struct Splice {
  std::string find;  // the splice goes at the first occurrence of this text...
  bool after;        // ...or right after it
  std::size_t erase;
  std::string insert;
  Change change;
};

struct CheckCase {
  const char* name;
  std::string original;
  std::vector<Splice> splices;
  const char* fault;  // nullptr: the text holds; else "unreadable" or "different"
};

void PrintTo(const CheckCase& c, std::ostream* os) {
  *os << c.name;
}

class ReadBack : public ::testing::TestWithParam<CheckCase> {};

TEST_P(ReadBack, FindsWhatTheTextReadsAs) {
  const CheckCase& c = GetParam();
  Outline outline;
  ASSERT_TRUE(parse_tree(c.original, &outline).has_value());
  // A log that copies the text at its first splice, and one that is given
  // the text as read (as a document keeps it), must find the same.
  const std::string kept = c.original;
  for (EditLog log : {EditLog(), EditLog(kept)}) {
    std::string text = c.original;
    for (const Splice& s : c.splices) {
      const std::size_t found = text.find(s.find);
      ASSERT_NE(found, std::string::npos) << s.find;
      log.splice(text, found + (s.after ? s.find.size() : 0), s.erase, s.insert, s.change);
    }
    // The check must agree with reading the whole text afresh.
    auto whole = parse_tree(text);
    auto fault = log.check(text, outline);
    if (c.fault == nullptr) {
      EXPECT_FALSE(fault.has_value()) << fault->detail << "\n" << text;
      EXPECT_TRUE(whole.has_value());
    } else {
      ASSERT_TRUE(fault.has_value()) << text;
      EXPECT_EQ(fault->unreadable ? "unreadable" : "different", std::string(c.fault))
          << fault->detail;
    }
  }
}

Change set(std::vector<std::string> path, Json value) {
  return {std::move(path), std::move(value)};
}
Change removed(std::string key) {
  return {{std::move(key)}, std::nullopt};
}

const CheckCase kCases[] = {
    // Edits as the editor makes them.
    {"ValueReplaced",
     "a = 1 # c\n[t]\nb = 'x'\n",
     {{"'x'", false, 3, "\"y\"", set({"t", "b"}, "y")}},
     nullptr},
    {"LineAddedToAHeaderTable",
     "[t]\nb = 1\n\n[u]\n",
     {{"b = 1\n", true, 0, "c = 2\n", set({"t", "c"}, 2)}},
     nullptr},
    {"LineAddedAfterAnUnterminatedLastLine",
     "[t]\nb = 1",
     {{"b = 1", true, 0, "\nc = 2", set({"t", "c"}, 2)}},
     nullptr},
    {"TopLevelLineRemoved",
     "a = 1\nold = [\n  1,\n]\nb = 2\n",
     {{"old", false, 15, "", removed("old")}},
     nullptr},
    {"HeaderAddedForAnImplicitTable",
     "x = 1\n\n# about b\n[a.b]\ny = 2\n",
     {{"# about", false, 0, "[a]\nk = 1\n\n", set({"a", "k"}, 1)}},
     nullptr},
    {"TwoEditsOnOneLineAndOneFarAway",
     "a = { x = 1 }\n[t]\nb = 2\n",
     {{"x = 1", true, 0, ", y = 2", set({"a", "y"}, 2)},
      {"b = 2", false, 5, "b = 3", set({"t", "b"}, 3)}},
     nullptr},
    {"SameValueSetTwice",
     "a = 1\n",
     {{"1", false, 1, "2", set({"a"}, 2)}, {"2", false, 1, "3", set({"a"}, 3)}},
     nullptr},
    {"InsideAnInlineTableOverLines",
     "t = {\n  a = 1,\n}\nz = 0\n",
     {{"a = 1,\n", true, 0, "  k = 2,\n", set({"t", "k"}, 2)}},
     nullptr},
    // Faults.
    {"ChangeIntoAnArrayOfTables",
     "[[p]]\nx = 1\n[[p]]\nx = 2\n",
     {{"x = 2", false, 5, "x = 3", set({"p", "x"}, 3)}},
     "different"},
    {"KeyInsideAMultiLineString",
     "s = '''\nx = 1\n'''\n",
     {{"'''\n", true, 0, "k = 2\n", set({"k"}, 2)}},
     "different"},
    {"KeyUnderTheWrongTable",
     "[a]\nx = 1\n[b]\ny = 2\n",
     {{"[b]", false, 0, "k = 1\n", set({"b", "k"}, 1)}},
     "different"},
    {"ValueOfAnotherType", "a = 1.5\n", {{"1.5", false, 3, "1", set({"a"}, 1.0)}}, "different"},
    {"AChangeThatIsNotThere", "a = 1\n", {{"1", false, 1, "2", set({"a"}, 3)}}, "different"},
    {"RemovalThatLeavesTheKey", "a = 1\nb = 2\n", {{"b", false, 0, "", removed("a")}}, "different"},
    {"ValueThatDoesNotRead",
     "a = 1\n",
     {{"1", false, 1, "[1", set({"a"}, Json::array({1}))}},
     "unreadable"},
    {"LineWithoutItsLineFeed",
     "a = 1\nb = 2\n",
     {{"b = 2", false, 0, "k = 1", set({"k"}, 1)}},
     "unreadable"},
    {"DuplicateWithinTheChangedLines",
     "[t]\nb = 1\n",
     {{"1", false, 1, "2\nb = 3", set({"t", "b"}, 2)}},
     "unreadable"},
    {"HeaderThatTakesTheNextLines",
     "[t]\nx = 1\ny = 2\n[u]\n",
     {{"y = 2", false, 0, "[a]\nk = 1\n", set({"a", "k"}, 1)}},
     "different"},
    {"MultiLineStringLeftOpen",
     "a = 1\nb = 2\n",
     {{"1", false, 1, "'''x", set({"a"}, "x")}},
     "unreadable"},
};

INSTANTIATE_TEST_SUITE_P(Toml, ReadBack, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Bytes changed where no splice says so are found too.
TEST(TomlReadBack, BytesChangedOutsideTheSplices) {
  const std::string original = "a = 1\n[t]\nb = 'x'\n";
  Outline outline;
  ASSERT_TRUE(parse_tree(original, &outline).has_value());
  for (EditLog log : {EditLog(), EditLog(original)}) {
    std::string text = original;
    log.splice(text, 4, 1, "2", set({"a"}, 2));
    EXPECT_FALSE(log.check(text, outline).has_value());
    text[text.size() - 3] = 'y';  // b = 'y', which nothing asked for
    auto fault = log.check(text, outline);
    ASSERT_TRUE(fault.has_value());
    EXPECT_FALSE(fault->unreadable);
    text.pop_back();
    EXPECT_TRUE(log.check(text, outline).has_value());
  }
}

TEST(TomlReadBack, NothingSplicedIsNothingToCheck) {
  const std::string original = "a = 1\n";
  Outline outline;
  ASSERT_TRUE(parse_tree(original, &outline).has_value());
  EXPECT_FALSE(EditLog().check(original, outline).has_value());
}

}  // namespace
}  // namespace parvo::toml::detail
