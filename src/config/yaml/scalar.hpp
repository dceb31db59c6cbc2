// How a string is written as a YAML scalar so that every reader takes it back
// as that same string.
#pragma once

#include <string>
#include <string_view>

namespace parvo::yaml {

// True when a plain scalar with this text would be read back as something
// other than a string (null, boolean, number, date) by a YAML 1.1 or 1.2
// reader. Errs on the side of quoting.
bool plain_would_change_type(std::string_view s);

// No DEL, byte-order mark, C1 control, or Unicode line or paragraph
// separator: characters written raw that some reader refuses or reads otherwise.
bool is_plain_unicode(std::string_view s);

// Text that reads back as itself when written plain, anywhere (key or
// value): letters, digits and a few marks, no indicator first, no ": " or
// " #", no line breaks or invisible characters. Its type is another matter.
bool plain_chars_are_safe(std::string_view s);

// The string as one scalar on one line: plain where that reads back as the
// same string, double-quoted (escaped) otherwise.
std::string string_scalar(const std::string& s);
// The same inside a flow collection, where readers differ on a ':' in a
// plain scalar: such a string is quoted.
std::string flow_string_scalar(const std::string& s);
// The string double-quoted, escaped where it must be.
std::string double_quoted(const std::string& s);

}  // namespace parvo::yaml
