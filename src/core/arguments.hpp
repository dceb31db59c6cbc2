// Reading one command argument from the payload by its key. A failure is the
// whole text the page receives ("invalid args `key` for command `name`: ...").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records.hpp"
#include "core/request.hpp"
#include "core/result.hpp"

namespace parvo::args {

Result<std::string> text(const Request& r, const char* key);
Result<std::optional<std::string>> optional_text(const Request& r, const char* key);
Result<std::optional<std::vector<std::string>>> optional_texts(const Request& r, const char* key);
Result<bool> boolean(const Request& r, const char* key);
Result<std::uint64_t> unsigned64(const Request& r, const char* key);
Result<std::vector<ClaudeRoleMappingInput>> role_rows(const Request& r, const char* key);
Result<std::optional<ClaudeSettingsExtrasInput>> extras(const Request& r, const char* key);

}  // namespace parvo::args
