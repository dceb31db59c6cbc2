// A TOML document that keeps its text: bytes an edit does not touch come out
// unchanged, comments and layout included.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace parvo::toml {

class Document {
 public:
  // Refuses text that is not valid TOML 1.1 (which takes in 1.0), with a description.
  static std::expected<Document, std::string> parse(std::string_view text);

  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  ~Document();

  // Sets the value at a key path (through header tables, inline tables and
  // dotted keys). A missing table becomes an inline table in its parent. A
  // path that runs into a value that is not a table fails and changes nothing;
  // so does a value equal to the one there (same type too).
  // `value`: string, boolean, integer, float, array, or object (inline table).
  std::expected<void, std::string> set(const std::vector<std::string>& path, const Json& value);

  // Removes a top-level key with its value; false when it was not there.
  bool remove(std::string_view key);

  // The value at a key path as JSON (dates and times as their text).
  std::optional<Json> get(const std::vector<std::string>& path) const;
  Json to_json() const;

  std::string to_string() const;
  // The text, without a copy; the document is left empty.
  std::string take_text() &&;

  // Reads the text back where edits changed it (whole lines, each in the
  // table it stands in) and compares that with what was read there plus the
  // edits made; everywhere else the text must be the bytes that were read.
  // Nothing when it all holds; else whether the text does not read at all,
  // and a description.
  struct ReadBackFault {
    bool unreadable = false;
    std::string detail;
  };
  std::optional<ReadBackFault> read_back_fault() const;

 private:
  struct Impl;
  explicit Document(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace parvo::toml
