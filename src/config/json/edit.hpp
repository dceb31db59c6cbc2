// Editing JSON text in place: only the values that change are written anew,
// every other byte (comments, blank lines, indentation, key order) stays.
// The text must be one that check() accepted, its value an object.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"

namespace parvo::json {

// The text whose value is `after`, made from `text` (starting at `start`,
// past a byte-order mark) whose value is `before`. Objects are compared
// member by member: a changed member gets its new value in its place, a new
// one goes after the object's last member in the indentation of its
// neighbours, a removed one goes with its comma. Of a repeated key the last
// one is edited, as readers take the last.
Result<std::string> rewrite(std::string_view text, std::size_t start, const Json& before,
                            const Json& after);

// A document's top-level members, found once and without reading their
// values into values: enough to tell whether a member holds a value, and
// to set it. `text` (past a byte-order mark at `start`) must outlive it.
class TopLevel {
 public:
  TopLevel(std::string_view text, std::size_t start);
  ~TopLevel();
  TopLevel(const TopLevel&) = delete;
  TopLevel& operator=(const TopLevel&) = delete;

  // Whether the member `key` (the last, where it repeats) holds `value`;
  // text that check() did not accept is only looked at this far.
  bool holds(std::string_view key, const Json& value) const;
  // The text with the member `key` set to `value`, for text that check()
  // accepted, its value an object.
  Result<std::string> with(std::string_view key, const Json& value) const;

  // Where the members stand in the text; the editor's own.
  struct Members;

 private:
  std::string_view text_;
  std::unique_ptr<Members> members_;
};

// The text with the top-level member `key` set to `value`; nothing when
// the member already holds that value (see TopLevel).
Result<std::optional<std::string>> set_top_level(std::string_view text, std::size_t start,
                                                 std::string_view key, const Json& value);

}  // namespace parvo::json
