/*
 * Records each text splice as a step and, on demand, replays onto a node only the steps its epoch
 * has not yet counted. each_offset hands over every offset of the node and its branch, each
 * flagged as a start or an end, and move applies one step to one of them.
 */
#include "config/toml/shift.hpp"

namespace parvo::toml::detail {
namespace {

// kNone offsets never move. A negative delta wraps when cast, but the unsigned sum still lands
// right: offset 10, from 8, delta -3 gives 7.
void move(std::size_t& offset, std::size_t from, std::ptrdiff_t delta) {
  if (offset != kNone && offset >= from) offset += static_cast<std::size_t>(delta);
}

// Offsets where something starts, and where something ends.
template <class F>
void each_offset(Node& node, F&& f) {
  f(node.begin, false);
  f(node.line_begin, false);
  f(node.end, true);
  f(node.line_end, true);
  Branch* b = node.branch;
  if (b == nullptr) return;
  for (std::size_t* offset :
       {&b->indent_from, &b->open, &b->close, &b->first_header, &b->last_key_begin}) {
    f(*offset, false);
  }
  for (std::size_t* offset : {&b->append_at, &b->last_value_end}) f(*offset, true);
}

}  // namespace

void Shifts::shift(std::size_t begin_from, std::size_t end_from, std::ptrdiff_t delta) {
  steps_.push_back({begin_from, end_from, delta, false});
}

void Shifts::extend_line_ends(std::size_t at, std::size_t to) {
  steps_.push_back({at, to, 0, true});
}

void Shifts::settle(Node& node) const {
  // With epoch 2 and five recorded steps, only steps 2 to 4 run, and the epoch then becomes 5.
  for (std::size_t i = node.epoch; i < steps_.size(); ++i) {
    const Step& step = steps_[i];
    if (step.extend) {
      // An extend step moves only offsets exactly at `at`, not the ones beyond it.
      if (node.line_end == step.begin_from) node.line_end = step.end_from;
      if (node.branch != nullptr && node.branch->append_at == step.begin_from) {
        node.branch->append_at = step.end_from;
      }
      continue;
    }
    each_offset(node, [&](std::size_t& offset, bool is_end) {
      move(offset, is_end ? step.end_from : step.begin_from, step.delta);
    });
  }
  node.epoch = steps_.size();
}

void Shifts::place(Node& node, std::ptrdiff_t delta) const {
  // A threshold of 0 moves every offset that is set. The epoch is then set to the current step
  // count, so earlier splices are never replayed onto the placed subtree.
  each_offset(node, [&](std::size_t& offset, bool) { move(offset, 0, delta); });
  node.epoch = steps_.size();
  if (node.branch == nullptr) return;
  for (Node* item : node.branch->items) place(*item, delta);
  for (auto& [key, member] : node.branch->members) place(*member, delta);
}

}  // namespace parvo::toml::detail
