#include "config/toml/node.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace parvo::toml::detail {

// A tree takes up to about ten times its text, and its document keeps a copy
// of the text and its outline beside it; asking for that up front gives a large text one
// block of whole pages. Pages never touched cost nothing.
Tree::Tree(std::size_t text_size) : arena_(std::max<std::size_t>(4096, text_size * 12), &pages_) {}

Node* Tree::make(Kind kind, Form form) {
  Node* node = new (arena_.allocate(sizeof(Node), alignof(Node))) Node;
  node->kind = kind;
  node->form = form;
  if (kind == Kind::kTable || kind == Kind::kArray) branch_out(*node, kind);
  return node;
}

void Tree::branch_out(Node& node, Kind kind) {
  node.kind = kind;
  if (node.branch == nullptr) {
    node.branch = new (arena_.allocate(sizeof(Branch), alignof(Branch))) Branch(&arena_);
  }
}

std::string_view Tree::keep(std::string_view bytes) {
  if (bytes.empty()) return {};
  char* copy = static_cast<char*>(arena_.allocate(bytes.size(), 1));
  std::memcpy(copy, bytes.data(), bytes.size());
  return {copy, bytes.size()};
}

}  // namespace parvo::toml::detail
