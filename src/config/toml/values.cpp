/*
 * Converts parsed TOML nodes to JSON and decides whether a JSON value equals a node's current
 * value, both by recursion over array items and table members. Tables leave each switch and are
 * handled by the shared code after it.
 */
#include "config/toml/values.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

namespace parvo::toml::detail {

Json to_json(const Node& node) {
  switch (node.kind) {
    case Kind::kString:
    case Kind::kDateTime:
      return std::string(node.text);
    case Kind::kInteger:
      return node.integer;
    case Kind::kFloat:
      return node.real;
    case Kind::kBool:
      return node.boolean;
    case Kind::kArray: {
      Json out = Json::array();
      for (const Node* item : node.branch->items) out.push_back(to_json(*item));
      return out;
    }
    case Kind::kTable:
      break;
  }
  Json out = Json::object();
  for (const auto& [key, member] : node.branch->members) out[std::string(key)] = to_json(*member);
  return out;
}

bool same_value(const Node& node, const Json& value) {
  switch (node.kind) {
    case Kind::kString:
      return value.is_string() && value.get_ref<const std::string&>() == node.text;
    case Kind::kBool:
      return value.is_boolean() && value.get<bool>() == node.boolean;
    case Kind::kInteger:
      // An unsigned JSON number above the int64 maximum can never equal a TOML integer, so 2^63
      // gives false instead of wrapping negative.
      if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        return n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) &&
               static_cast<std::int64_t>(n) == node.integer;
      }
      return value.is_number_integer() && value.get<std::int64_t>() == node.integer;
    case Kind::kFloat: {
      if (!value.is_number_float()) return false;
      const double v = value.get<double>();
      // NaN matches only NaN, because == is false for it.
      if (std::isnan(v) || std::isnan(node.real)) return std::isnan(v) && std::isnan(node.real);
      // The sign check keeps -0.0 and 0.0 apart, which == alone would call equal.
      return v == node.real && std::signbit(v) == std::signbit(node.real);
    }
    case Kind::kDateTime:
      // A date never equals any JSON value, since JSON has no date type and a string would change
      // its type.
      return false;
    case Kind::kArray:
      // An array of tables never matches, and the lengths must agree before items are compared in
      // order.
      if (node.array_of_tables || !value.is_array() || value.size() != node.branch->items.size()) {
        return false;
      }
      for (std::size_t i = 0; i < node.branch->items.size(); ++i) {
        if (!same_value(*node.branch->items[i], value[i])) return false;
      }
      return true;
    case Kind::kTable:
      break;
  }
  // Equal sizes, plus every JSON key found with a matching member, mean the key sets are the same.
  if (!value.is_object() || value.size() != node.branch->members.size()) return false;
  for (const auto& [key, member] : value.items()) {
    auto it = node.branch->members.find(key);
    if (it == node.branch->members.end() || !same_value(*it->second, member)) return false;
  }
  return true;
}

}  // namespace parvo::toml::detail
