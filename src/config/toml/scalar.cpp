/*
 * Checks and converts an unquoted TOML token that is a number, date or time. read_scalar picks the
 * case by the token's shape, in a fixed order: date or date-time, then anything with a colon as a
 * time, then 0x/0o/0b integers, bare words, floats, and finally decimal integers. Shared helpers
 * drop single underscores between digits and match fixed digit layouts. Dates and times are only
 * validated and yield kDateTime with no value, integers fill `integer`, floats fill `real`, and
 * every failure comes back as a message string.
 */
#include "config/toml/scalar.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>

namespace parvo::toml::detail {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Digits with single underscores between them; the underscores are dropped.
std::optional<std::string> digits(std::string_view s, bool (*ok)(char)) {
  std::string out;
  // Fails on empty input, on an underscore at either end or beside another underscore, and on any
  // character `ok` rejects: "1_000" gives "1000", while "1__0" and "_1" fail.
  if (s.empty() || !ok(s.front()) || !ok(s.back())) return std::nullopt;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '_') {
      if (!ok(s[i + 1])) return std::nullopt;  // s.back() is a digit, so i + 1 is valid
      continue;
    }
    if (!ok(s[i])) return std::nullopt;
    out += s[i];
  }
  return out;
}

// Callers first check with `pattern` that both characters are digits.
int two(std::string_view s, std::size_t at) {
  return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

// A 'd' in `shape` matches any digit, every other character must match itself, and the lengths
// must be equal: "12:30" fits "dd:dd".
bool pattern(std::string_view s, std::string_view shape) {
  if (s.size() != shape.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (shape[i] == 'd' ? !is_digit(s[i]) : s[i] != shape[i]) return false;
  }
  return true;
}

bool valid_date(std::string_view s) {
  if (!pattern(s, "dddd-dd-dd")) return false;
  int year = 0;
  // `pattern` has already checked the four year characters as digits, so this parse cannot fail.
  std::from_chars(s.data(), s.data() + 4, year);
  const int month = two(s, 5), day = two(s, 8);
  if (month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian rule: 2000 is a leap year and 1900 is not, so 1900-02-29 fails because 29 > 28.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// HH:MM:SS with an optional fraction, or HH:MM (seconds may be left out
// since TOML 1.1, and a fraction then too).
bool valid_time(std::string_view s) {
  if (s.size() < 5 || !pattern(s.substr(0, 5), "dd:dd")) return false;
  if (two(s, 0) > 23 || two(s, 3) > 59) return false;
  if (s.size() == 5) return true;
  // Seconds may reach 60, which allows a leap second.
  if (s.size() < 8 || !pattern(s.substr(5, 3), ":dd") || two(s, 6) > 60) return false;
  if (s.size() == 8) return true;
  // A dot needs at least one digit after it: "07:32:00." fails, "07:32:00.5" passes.
  if (s[8] != '.' || s.size() == 9) return false;
  for (char c : s.substr(9)) {
    if (!is_digit(c)) return false;
  }
  return true;
}

bool valid_offset(std::string_view s) {
  if (s == "Z" || s == "z") return true;
  // Besides Z, an offset is +HH:MM or -HH:MM, with hours up to 23 and minutes up to 59.
  if (!pattern(s.substr(1), "dd:dd") || (s[0] != '+' && s[0] != '-')) return false;
  return two(s, 1) <= 23 && two(s, 4) <= 59;
}

bool valid_date_time(std::string_view s) {
  // 16 is the shortest valid form: a 10-character date, one separator and HH:MM.
  if (s.size() < 16) return false;
  if (!valid_date(s.substr(0, 10))) return false;
  if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return false;
  std::string_view rest = s.substr(11);
  // The time ends at the first Z, z, + or -. In "07:32:00-08:00" that is position 8, which leaves
  // "-08:00" for the offset; with none of these characters the value has no offset.
  std::size_t time_len = rest.find_first_of("Zz+-");
  if (time_len == std::string_view::npos) return valid_time(rest);
  return valid_time(rest.substr(0, time_len)) && valid_offset(rest.substr(time_len));
}

std::expected<Scalar, std::string> read_float(std::string_view sign, std::string_view body) {
  Scalar out{Kind::kFloat, 0, 0};
  // inf and nan take only the sign; any other body is rebuilt without underscores before it is
  // converted.
  if (body == "inf" || body == "nan") {
    out.real = body == "inf" ? std::numeric_limits<double>::infinity()
                             : std::numeric_limits<double>::quiet_NaN();
    if (sign == "-") out.real = -out.real;
    return out;
  }
  const std::size_t e = body.find_first_of("eE");
  const std::string_view mantissa = body.substr(0, e);
  const std::size_t dot = mantissa.find('.');
  const std::string_view int_part = mantissa.substr(0, dot);
  auto whole = digits(int_part, is_digit);
  // The integer part needs at least one digit and no leading zero: "0.5" passes, while "01.5" and
  // ".5" fail.
  if (!whole || (whole->size() > 1 && whole->front() == '0') || int_part.front() == '_') {
    return std::unexpected("无效的浮点数");
  }
  std::string plain = *whole;
  if (dot != std::string_view::npos) {
    // Digits must follow the dot, so "1." fails.
    auto frac = digits(mantissa.substr(dot + 1), is_digit);
    if (!frac) return std::unexpected("无效的浮点数");
    plain += "." + *frac;
  }
  if (e != std::string_view::npos) {
    std::string_view exp = body.substr(e + 1);
    std::string exp_sign;
    // The exponent may carry its own sign and, unlike the integer part, may have leading zeros.
    if (!exp.empty() && (exp.front() == '+' || exp.front() == '-')) {
      exp_sign = exp.front();
      exp.remove_prefix(1);
    }
    auto exp_digits = digits(exp, is_digit);
    if (!exp_digits) return std::unexpected("无效的浮点数指数");
    plain += "e" + exp_sign + *exp_digits;
  }
  // For "+1_000.5e-3" the converted text is "1000.5e-3". The sign stays out and is applied
  // afterwards, and any character left unread makes the token invalid.
  auto [ptr, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), out.real);
  if (ec == std::errc::result_out_of_range) return std::unexpected("浮点数超出范围");
  if (ec != std::errc() || ptr != plain.data() + plain.size()) {
    return std::unexpected("无效的浮点数");
  }
  if (sign == "-") out.real = -out.real;
  return out;
}

std::expected<Scalar, std::string> read_prefixed(std::string_view token) {
  // Reached only when token[1] is x, o or b and more characters follow. The prefix picks hex,
  // octal or binary digits, and the unary + turns each lambda into a plain function pointer.
  const char kind = token[1];
  bool (*ok)(char) = kind == 'x'   ? is_hex
                     : kind == 'o' ? +[](char c) { return c >= '0' && c <= '7'; }
                                   : +[](char c) { return c == '0' || c == '1'; };
  const int base = kind == 'x' ? 16 : kind == 'o' ? 8 : 2;
  auto plain = digits(token.substr(2), ok);
  if (!plain) return std::unexpected("无效的整数");
  Scalar out;
  // No sign can occur here, so a value above the int64 maximum, such as 0x8000000000000000, is
  // reported as out of range.
  auto [ptr, ec] = std::from_chars(plain->data(), plain->data() + plain->size(), out.integer, base);
  if (ec == std::errc::result_out_of_range) return std::unexpected("整数超出范围");
  if (ec != std::errc() || ptr != plain->data() + plain->size()) {
    return std::unexpected("无效的整数");
  }
  return out;
}

bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A bare word where a value stands is no number, whatever its digits: most
// often a string written without its quotes.
std::optional<std::string> word_error(std::string_view body) {
  // Prefixed integers and inf/nan are exempt, because their letters belong to the number.
  if (body == "inf" || body == "nan" ||
      (body.size() > 1 && body[0] == '0' && (body[1] == 'x' || body[1] == 'o' || body[1] == 'b'))) {
    return std::nullopt;
  }
  // A body is a word when it starts with a letter or holds any letter other than e or E: "1e5"
  // stays a number, while "e5" and "12ab" are words.
  const bool word = is_letter(body.front()) || std::ranges::any_of(body, [](char c) {
                      return is_letter(c) && c != 'e' && c != 'E';
                    });
  if (!word) return std::nullopt;
  std::string lower(body);
  // Because the keywords are matched case-insensitively, "True" or "NaN" get the lowercase message
  // instead of the one about quotes.
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (std::string_view keyword : {"true", "false", "inf", "nan"}) {
    if (lower == keyword) return "无效的值（应全部小写）";
  }
  return "无效的值（字符串需用引号括起）";
}

}  // namespace

bool is_full_date(std::string_view token) {
  // Accepts only a complete YYYY-MM-DD with a valid day, and nothing after it.
  return valid_date(token);
}

bool starts_like_time(std::string_view rest) {
  // Two digits followed by a colon are enough to treat what follows a date and a blank as its time
  // part.
  return rest.size() >= 3 && is_digit(rest[0]) && is_digit(rest[1]) && rest[2] == ':';
}

std::expected<Scalar, std::string> read_scalar(std::string_view token) {
  if (token.empty()) return std::unexpected("此处应为值");
  // Four digits and a dash mark a date before any number rule runs, so "1979-05-27" is never read
  // as an integer. A length of exactly 10 means a bare date; anything longer must be a date-time.
  if (token.size() >= 10 && pattern(token.substr(0, 5), "dddd-")) {
    if (token.size() == 10 ? valid_date(token) : valid_date_time(token)) {
      return Scalar{Kind::kDateTime, 0, 0};
    }
    return std::unexpected("无效的日期时间");
  }
  // Any other token that contains a colon can only be a time.
  if (token.find(':') != std::string_view::npos) {
    if (valid_time(token)) return Scalar{Kind::kDateTime, 0, 0};
    return std::unexpected("无效的时间");
  }
  // The prefix is checked before the sign is split off, so "+0x1" and "-0b1" fall through to the
  // decimal rules and fail there.
  if (token.size() > 2 && token[0] == '0' &&
      (token[1] == 'x' || token[1] == 'o' || token[1] == 'b')) {
    return read_prefixed(token);
  }
  std::string_view sign;
  std::string_view body = token;
  if (body.front() == '+' || body.front() == '-') {
    sign = body.substr(0, 1);
    body.remove_prefix(1);
  }
  if (body.empty()) return std::unexpected("无效的数字");
  if (auto word = word_error(body)) return std::unexpected(*word);
  // Any '.', 'e' or 'E' makes a float; bodies with other letters have already been turned away as
  // words.
  if (body == "inf" || body == "nan" || body.find_first_of(".eE") != std::string_view::npos) {
    return read_float(sign, body);
  }
  auto plain = digits(body, is_digit);
  // Leading zeros are refused: "0" and "-0" pass, "007" fails.
  if (!plain || (plain->size() > 1 && plain->front() == '0')) {
    return std::unexpected("无效的整数");
  }
  // The minus sign goes into the parsed text, so -9223372036854775808 fits even though its
  // magnitude is above the int64 maximum. A '+' is simply dropped.
  std::string signed_digits = (sign == "-" ? "-" : "") + *plain;
  Scalar out;
  auto [ptr, ec] = std::from_chars(signed_digits.data(),
                                   signed_digits.data() + signed_digits.size(), out.integer);
  if (ec == std::errc::result_out_of_range) return std::unexpected("整数超出范围");
  if (ec != std::errc() || ptr != signed_digits.data() + signed_digits.size()) {
    return std::unexpected("无效的整数");
  }
  return out;
}

}  // namespace parvo::toml::detail
