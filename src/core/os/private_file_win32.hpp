// Access rights of a file that only the current user may open: the
// descriptor append_private_file applies, and the judgement is_private_file
// makes of one read back. Windows only; used by files_win32.cpp and its tests.
#pragma once

#include <windows.h>

#include <optional>
#include <vector>

namespace parvo::os::win32 {

// The current user's SID, from the process token.
std::optional<std::vector<BYTE>> user_sid();

// A descriptor whose DACL is protected (nothing inherited) and holds one
// entry: full access for the user. Movable, not copyable: the descriptor
// points into the object's own buffers.
class PrivateRights {
 public:
  // `inherit`: the ACE flags that pass the entry on to what a folder holds
  // (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE), 0 for a file.
  static std::optional<PrivateRights> for_user(std::vector<BYTE> sid, DWORD inherit = 0);
  PrivateRights(PrivateRights&&) = default;
  PrivateRights& operator=(PrivateRights&&) = default;
  PrivateRights(const PrivateRights&) = delete;
  PrivateRights& operator=(const PrivateRights&) = delete;

  PSECURITY_DESCRIPTOR descriptor() { return &sd_; }
  PACL dacl() { return reinterpret_cast<PACL>(acl_.data()); }

 private:
  PrivateRights() = default;
  std::vector<BYTE> sid_, acl_;
  SECURITY_DESCRIPTOR sd_{};
};

// True when the descriptor's DACL is protected and every entry allows, and
// only `user`. A missing (null) DACL lets everyone in.
bool grants_only(PSECURITY_DESCRIPTOR sd, PSID user);

}  // namespace parvo::os::win32
