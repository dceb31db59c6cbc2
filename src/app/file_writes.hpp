// Writes of the tools' configuration files: one at a time for each file,
// while writes of other files go on.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace parvo {

// What a write of `tool_id`'s configuration holds: its configuration file,
// which tools that share one (Codex and its desktop app, CodeBuddy and
// WorkBuddy, the Claude Code profile) share.
std::string tool_files_key(std::string_view tool_id);

// What a repair of `issue_id` holds: a "config:" issue its tool's file, an
// "env:" issue the user's variables; nothing (the empty key) otherwise.
std::string repair_files_key(std::string_view issue_id);

// Holds the lock of `key` until the answer goes out of scope; the empty key
// holds nothing.
std::unique_lock<std::mutex> hold_files(const std::string& key);

}  // namespace parvo
