/*
 * Finds a repeated object key by streaming the text through nlohmann's SAX interface.
 * DuplicateFinder keeps one frame for each open object or array. Each frame holds the keys seen so
 * far and, for objects, the key whose value is being read. The first repeat records the path and
 * key, then returns false, which stops the parse. Malformed text also stops it, leaving found
 * empty.
 */
#include "core/json_duplicate.hpp"

#include <set>
#include <utility>

#include "core/json.hpp"

namespace parvo {
namespace {

class DuplicateFinder : public nlohmann::json_sax<Json> {
 public:
  std::optional<DuplicateKey> found;

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override {
    frames_.push_back({true, {}, {}});
    return true;
  }
  bool start_array(std::size_t) override {
    frames_.push_back({false, {}, {}});
    return true;
  }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& k) override {
    Frame& frame = frames_.back();
    if (!frame.keys.insert(k).second) {
      DuplicateKey d;
      // Stopping one short leaves out the innermost frame, the object that holds the repeat. For
      // {"a":[{"b":1,"b":2}]}, the frames are an object (current "a"), an array and an object, so
      // the path is ["a"] and the key is "b".
      for (std::size_t i = 0; i + 1 < frames_.size(); ++i) {
        if (frames_[i].is_object) d.path.push_back(frames_[i].current);
      }
      d.key = k;
      found = std::move(d);
      return false;
    }
    // Nested frames read this value later, when they build a path.
    frame.current = k;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  struct Frame {
    bool is_object;
    std::set<std::string> keys;
    std::string current;
  };
  bool value() { return true; }
  bool close() {
    frames_.pop_back();
    return true;
  }

  std::vector<Frame> frames_;
};

}  // namespace

std::optional<DuplicateKey> find_duplicate_key(std::string_view text) {
  DuplicateFinder finder;
  // sax_parse's own result is ignored, since found alone tells whether a repeat was seen.
  Json::sax_parse(text, &finder);
  return finder.found;
}

}  // namespace parvo
