#include "config/toml/shift.hpp"

namespace parvo::toml::detail {
namespace {

void move(std::size_t& offset, std::size_t from, std::ptrdiff_t delta) {
  if (offset != kNone && offset >= from) offset += static_cast<std::size_t>(delta);
}

template <class F>
void each_child(Node& node, F&& f) {
  for (auto& item : node.items) f(*item);
  for (auto& [key, member] : node.members) f(*member);
}

}  // namespace

void shift_offsets(Node& node, std::size_t begin_from, std::size_t end_from, std::ptrdiff_t delta) {
  for (std::size_t* offset : {&node.begin, &node.line_begin, &node.indent_from, &node.open,
                              &node.close, &node.first_header}) {
    move(*offset, begin_from, delta);
  }
  for (std::size_t* offset : {&node.end, &node.line_end, &node.append_at, &node.last_value_end}) {
    move(*offset, end_from, delta);
  }
  each_child(node, [&](Node& child) { shift_offsets(child, begin_from, end_from, delta); });
}

void extend_line_ends(Node& node, std::size_t at, std::size_t to) {
  if (node.line_end == at) node.line_end = to;
  if (node.append_at == at) node.append_at = to;
  each_child(node, [&](Node& child) { extend_line_ends(child, at, to); });
}

}  // namespace parvo::toml::detail
