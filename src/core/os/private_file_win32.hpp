// Access rights of a file or folder that only the current user may open or
// change: the descriptors append_private_file and make_private_folder apply,
// and the judgement is_private_file makes of one read back. Windows only;
// used by files_win32.cpp and its tests.
#pragma once

#include <windows.h>

#include <optional>
#include <vector>

namespace parvo::os::win32 {

// The current user's SID, from the process token.
std::optional<std::vector<BYTE>> user_sid();

// A descriptor whose DACL is protected (nothing inherited from above).
// Movable, not copyable: the descriptor points into the object's own buffers.
class PrivateRights {
 public:
  // A file's: one entry, full access for the user.
  static std::optional<PrivateRights> for_user(std::vector<BYTE> sid);
  // A folder's: full access for the user, and read and execute for
  // LocalSystem, whose services (the Windows Installer) must read packages
  // put there; both entries pass on to the files and folders made inside.
  static std::optional<PrivateRights> for_folder(std::vector<BYTE> sid);
  PrivateRights(PrivateRights&&) = default;
  PrivateRights& operator=(PrivateRights&&) = default;
  PrivateRights(const PrivateRights&) = delete;
  PrivateRights& operator=(const PrivateRights&) = delete;

  PSECURITY_DESCRIPTOR descriptor() { return &sd_; }
  PACL dacl() { return reinterpret_cast<PACL>(acl_.data()); }

 private:
  PrivateRights() = default;
  static std::optional<PrivateRights> make(std::vector<BYTE> sid, bool folder);
  std::vector<BYTE> sid_, system_, acl_;
  SECURITY_DESCRIPTOR sd_{};
};

// True when the descriptor's DACL is protected and every entry allows
// `user`, or LocalSystem at most reading and executing: no one else may
// change the object or its rights. A missing (null) DACL lets everyone in.
bool grants_only(PSECURITY_DESCRIPTOR sd, PSID user);

}  // namespace parvo::os::win32
