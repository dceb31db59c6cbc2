// Numbers, dates and times: the unquoted scalars other than booleans.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "config/toml/node.hpp"

namespace parvo::toml::detail {

struct Scalar {
  Kind kind = Kind::kInteger;  // kInteger, kFloat or kDateTime
  std::int64_t integer = 0;
  double real = 0;
};

// `token` is the whole unquoted run, e.g. "0x1F", "-1.5e3", "1979-05-27 07:32:00Z".
std::expected<Scalar, std::string> read_scalar(std::string_view token);

// A date followed by a blank may continue with a time: "1979-05-27 07:32:00".
bool is_full_date(std::string_view token);
bool starts_like_time(std::string_view rest);

}  // namespace parvo::toml::detail
