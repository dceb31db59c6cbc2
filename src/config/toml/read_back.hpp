// The splices made into a document's text since it was read, and the check
// that the text reads back as what was read plus exactly the changes asked
// for. Only the lines that changed are read again, each in the table it
// stands in; the rest must be the very bytes that were read. A key that the
// changed lines add is new as far as the document's tree knows: the editor
// adds only keys its tree does not hold.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/toml/parser.hpp"
#include "core/json.hpp"

namespace parvo::toml::detail {

// A value set at a key path, or (no value) a top-level key removed.
struct Change {
  std::vector<std::string> path;
  std::optional<Json> value;
};

struct ReadBackFault {
  bool unreadable = false;  // the text does not read at all; else it reads otherwise
  std::string detail;
};

class EditLog {
 public:
  EditLog() = default;
  // `original` is the text as read, kept by the caller for as long as the
  // log: the first splice then makes no copy of its own.
  explicit EditLog(std::string_view original) : original_(original), kept_elsewhere_(true) {}

  // Replaces `erase` bytes of `text` at `at` with `insert`, for `change`.
  void splice(std::string& text, std::size_t at, std::size_t erase, std::string_view insert,
              Change change);

  // Nothing when `text` reads as the text first spliced, whose layout is
  // `outline`, with the changes made: else what is wrong.
  std::optional<ReadBackFault> check(std::string_view text, const Outline& outline) const;

  // Where an offset of `text` (the text as now spliced) stood in the text as
  // read, and that text, for messages that point into the user's file.
  std::size_t offset_as_read(std::size_t at) const;
  std::string_view as_read(std::string_view text) const;

 private:
  struct Splice {
    std::size_t at, erase, insert;
    Change change;
  };
  std::string copy_;
  std::string_view original_;
  bool kept_elsewhere_ = false;
  bool spliced_ = false;
  std::vector<Splice> splices_;
};

}  // namespace parvo::toml::detail
