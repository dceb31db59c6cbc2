#include "config/toml/read_back.hpp"

#include <algorithm>
#include <memory>

#include "config/toml/values.hpp"

namespace parvo::toml::detail {
namespace {

// A stretch that differs: [a0, b0) of the original became [a1, b1) of the
// text, by the splices numbered in `splices`.
struct Region {
  std::size_t a0 = 0, b0 = 0, a1 = 0, b1 = 0;
  std::vector<std::size_t> splices;
};

std::ptrdiff_t growth(const Region& r) {
  return static_cast<std::ptrdiff_t>(r.b1 - r.a1) - static_cast<std::ptrdiff_t>(r.b0 - r.a0);
}

std::size_t moved(std::size_t at, std::ptrdiff_t by) {
  return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(at) + by);
}

// Last top-level line start at or before `at` (kNone: none).
std::size_t line_at_or_before(const Outline& outline, std::size_t at) {
  auto it = std::upper_bound(outline.lines.begin(), outline.lines.end(), at);
  return it == outline.lines.begin() ? kNone : *(it - 1);
}

// First top-level line start at or after `at`; the end of the text after the last.
std::size_t line_at_or_after(const Outline& outline, std::size_t at, std::size_t size) {
  auto it = std::lower_bound(outline.lines.begin(), outline.lines.end(), at);
  return it == outline.lines.end() ? size : *it;
}

// The header line of the table that the line at `at` stands in (none: the root).
std::string_view header_before(const Outline& outline, std::string_view original, std::size_t at) {
  auto it = std::lower_bound(outline.headers.begin(), outline.headers.end(), at);
  if (it == outline.headers.begin()) return {};
  const std::size_t header = *(it - 1);
  return original.substr(header, line_at_or_after(outline, header + 1, original.size()) - header);
}

struct Reading {
  std::unique_ptr<Tree> tree;
  Outline outline;
  std::string error;
};

// Lines read on their own, after the header of the table they stand in.
Reading read(std::string_view header, std::string_view lines) {
  std::string text;
  text.reserve(header.size() + lines.size());
  text += header;
  text += lines;
  Reading reading;
  auto root = parse_tree(text, &reading.outline);
  if (root) {
    reading.tree = std::move(*root);
  } else {
    reading.error = root.error();
  }
  return reading;
}

// False when the lines do not hold what the change is made to.
bool apply(Json& doc, const Change& change) {
  if (!change.value) return doc.erase(change.path.front()) == 1;
  Json* at = &doc;
  for (const std::string& key : change.path) {
    if (!at->is_object() && !at->is_null()) return false;
    at = &(*at)[key];
  }
  *at = *change.value;
  return true;
}

ReadBackFault unreadable(std::string detail) {
  return {true, std::move(detail)};
}
ReadBackFault different(std::string detail) {
  return {false, std::move(detail)};
}

}  // namespace

void EditLog::splice(std::string& text, std::size_t at, std::size_t erase, std::string_view insert,
                     Change change) {
  if (!spliced_) {
    if (!kept_elsewhere_) copy_ = text;
    spliced_ = true;
  }
  text.replace(at, erase, insert);
  splices_.push_back({at, erase, insert.size(), std::move(change)});
}

std::size_t EditLog::offset_as_read(std::size_t at) const {
  for (auto s = splices_.rbegin(); s != splices_.rend(); ++s) {
    if (at >= s->at + s->insert) {
      at = at - s->insert + s->erase;
    } else if (at > s->at) {
      at = s->at;
    }
  }
  return at;
}

std::string_view EditLog::as_read(std::string_view text) const {
  if (!spliced_) return text;
  return kept_elsewhere_ ? original_ : std::string_view(copy_);
}

std::optional<ReadBackFault> EditLog::check(std::string_view text, const Outline& outline) const {
  if (!spliced_) return std::nullopt;
  const std::string_view original = kept_elsewhere_ ? original_ : std::string_view(copy_);

  // The splices, each made in the text as it stood then, as stretches of the
  // original and of the text; splices that touch make one stretch.
  std::vector<Region> regions;
  for (std::size_t n = 0; n < splices_.size(); ++n) {
    const Splice& s = splices_[n];
    const std::size_t lo = s.at, hi = s.at + s.erase;
    std::size_t first = 0;
    std::ptrdiff_t before = 0;
    while (first < regions.size() && regions[first].b1 < lo) before += growth(regions[first++]);
    std::size_t last = first;
    std::ptrdiff_t inside = 0;
    Region merged;
    while (last < regions.size() && regions[last].a1 <= hi) {
      inside += growth(regions[last]);
      merged.splices.insert(merged.splices.end(), regions[last].splices.begin(),
                            regions[last].splices.end());
      ++last;
    }
    merged.a1 = first < last ? std::min(lo, regions[first].a1) : lo;
    const std::size_t end = first < last ? std::max(hi, regions[last - 1].b1) : hi;
    merged.a0 = moved(merged.a1, -before);
    merged.b0 = moved(end, -before - inside);
    const auto delta = static_cast<std::ptrdiff_t>(s.insert) - static_cast<std::ptrdiff_t>(s.erase);
    merged.b1 = moved(end, delta);
    merged.splices.push_back(n);
    std::sort(merged.splices.begin(), merged.splices.end());
    for (std::size_t i = last; i < regions.size(); ++i) {
      regions[i].a1 = moved(regions[i].a1, delta);
      regions[i].b1 = moved(regions[i].b1, delta);
    }
    regions.erase(regions.begin() + static_cast<std::ptrdiff_t>(first),
                  regions.begin() + static_cast<std::ptrdiff_t>(last));
    regions.insert(regions.begin() + static_cast<std::ptrdiff_t>(first), std::move(merged));
  }

  // Between the stretches, the bytes that were read.
  std::ptrdiff_t total = 0;
  for (const Region& r : regions) total += growth(r);
  if (text.size() != moved(original.size(), total)) return different("the text's length");
  std::size_t from0 = 0, from1 = 0;
  for (const Region& r : regions) {
    if (original.substr(from0, r.a0 - from0) != text.substr(from1, r.a1 - from1)) {
      return different("bytes outside the changes");
    }
    from0 = r.b0;
    from1 = r.b1;
  }
  if (original.substr(from0) != text.substr(from1)) return different("bytes outside the changes");

  // Each group of stretches, with the whole lines around it, read again in
  // its table: it must read as before with the group's changes made, and
  // leave the text after it in the same table.
  std::ptrdiff_t before = 0;
  for (std::size_t i = 0; i < regions.size();) {
    const std::size_t w0 = line_at_or_before(outline, regions[i].a0);
    if (w0 == kNone) return different("a change before the first line");
    const std::string_view header = header_before(outline, original, w0);
    std::size_t e0 = line_at_or_after(outline, regions[i].b0, original.size());
    std::size_t j = i + 1;
    std::ptrdiff_t inside = growth(regions[i]);
    Reading old, now;
    while (true) {
      for (; j < regions.size() && regions[j].a0 <= e0; ++j) {
        e0 = std::max(e0, line_at_or_after(outline, regions[j].b0, original.size()));
        inside += growth(regions[j]);
      }
      const std::size_t w1 = moved(w0, before), e1 = moved(e0, before + inside);
      const std::string_view lines = text.substr(w1, e1 - w1);
      if (e1 < text.size() && !lines.empty() && lines.back() != '\n') {
        return unreadable("改动的行与下一行连在了一起");
      }
      old = read(header, original.substr(w0, e0 - w0));
      now = read(header, lines);
      if (!now.tree) return unreadable(now.error);
      if (!old.tree) return different(old.error);
      if (old.outline.last_header == now.outline.last_header &&
          old.outline.last_is_array == now.outline.last_is_array) {
        break;
      }
      // The text after the group would stand in another table, unless the
      // next header comes first: read on to it.
      if (e0 == original.size()) return different("the lines after a change move to another table");
      auto next = std::lower_bound(outline.headers.begin(), outline.headers.end(), e0);
      e0 = next == outline.headers.end() ? original.size()
                                         : line_at_or_after(outline, *next + 1, original.size());
    }
    Json expected = to_json(*old.tree->root);
    std::vector<std::size_t> made;
    for (std::size_t k = i; k < j; ++k) {
      made.insert(made.end(), regions[k].splices.begin(), regions[k].splices.end());
    }
    std::sort(made.begin(), made.end());
    for (std::size_t n : made) {
      if (!apply(expected, splices_[n].change)) return different("a change the lines do not hold");
    }
    // Compared as text: a nan equals itself there, and 1 differs from 1.0.
    if (compact(expected) != compact(to_json(*now.tree->root))) {
      return different("the changed lines read otherwise");
    }
    before += inside;
    i = j;
  }
  return std::nullopt;
}

}  // namespace parvo::toml::detail
