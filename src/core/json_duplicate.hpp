// Finding a key given twice in one JSON object: a parsed value keeps only the
// last, so a reader that must refuse such a value looks at the text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parvo {

struct DuplicateKey {
  std::vector<std::string> path;  // the keys leading to the object (array items add none)
  std::string key;
};

// The first key given twice in one object of `text`, or nothing (also for
// text that is not JSON: the reader's own error is the one to report).
std::optional<DuplicateKey> find_duplicate_key(std::string_view text);

}  // namespace parvo
