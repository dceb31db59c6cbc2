/*
 * Builds Windows access rights that keep a file or folder to the current user, and checks such
 * rights when they are read back. user_sid takes the user's SID from the process token. make sizes
 * an ACL, adds the user's full-access entry (and, for a folder, LocalSystem's read-and-execute
 * entry, both inheritable) and sets it on a protected descriptor. grants_only checks a descriptor
 * read back against those rules.
 */
#include "core/os/private_file_win32.hpp"

namespace parvo::os::win32 {
namespace {

// What LocalSystem may do in a private folder, and all it may hold there.
constexpr ACCESS_MASK kSystemMayDo = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;
// The generic forms of read and execute are accepted too, so an entry stating them that way still
// passes grants_only.
constexpr ACCESS_MASK kSystemMayHold = kSystemMayDo | GENERIC_READ | GENERIC_EXECUTE;

struct TokenHandle {
  HANDLE h = nullptr;
  ~TokenHandle() {
    if (h) CloseHandle(h);
  }
};

}  // namespace

std::optional<std::vector<BYTE>> user_sid() {
  TokenHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token.h)) return std::nullopt;
  DWORD size = 0;
  // With a null buffer this call only reports the size needed, so its result is ignored and a size
  // of zero means failure.
  GetTokenInformation(token.h, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> info(size);
  if (size == 0 || !GetTokenInformation(token.h, TokenUser, info.data(), size, &size)) {
    return std::nullopt;
  }
  // The SID lives inside info, which is freed on return, so it is copied into a buffer of its own
  // length.
  const PSID sid = reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid;
  std::vector<BYTE> out(GetLengthSid(sid));
  if (!CopySid(static_cast<DWORD>(out.size()), out.data(), sid)) return std::nullopt;
  return out;
}

std::optional<PrivateRights> PrivateRights::for_user(std::vector<BYTE> sid) {
  return make(std::move(sid), false);
}

std::optional<PrivateRights> PrivateRights::for_folder(std::vector<BYTE> sid) {
  return make(std::move(sid), true);
}

std::optional<PrivateRights> PrivateRights::make(std::vector<BYTE> sid, bool folder) {
  PrivateRights r;
  r.sid_ = std::move(sid);
  // One ACL header, then one ACE and one SID for each entry.
  DWORD size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(r.sid_.data());
  if (folder) {
    DWORD system_size = SECURITY_MAX_SID_SIZE;
    r.system_.resize(system_size);
    if (!CreateWellKnownSid(WinLocalSystemSid, nullptr, r.system_.data(), &system_size)) {
      return std::nullopt;
    }
    r.system_.resize(system_size);
    size += sizeof(ACCESS_ALLOWED_ACE) + system_size;
  }
  const DWORD inherit = folder ? OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE : 0;
  r.acl_.resize(size);
  // SE_DACL_PROTECTED keeps the parent's inheritable entries out, and grants_only requires it.
  if (!InitializeAcl(r.dacl(), size, ACL_REVISION) ||
      !AddAccessAllowedAceEx(r.dacl(), ACL_REVISION, inherit, FILE_ALL_ACCESS, r.sid_.data()) ||
      (folder &&
       !AddAccessAllowedAceEx(r.dacl(), ACL_REVISION, inherit, kSystemMayDo, r.system_.data())) ||
      !InitializeSecurityDescriptor(&r.sd_, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&r.sd_, TRUE, r.dacl(), FALSE) ||
      !SetSecurityDescriptorControl(&r.sd_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
    return std::nullopt;
  }
  // Moving r keeps acl_'s heap buffer, so the DACL pointer held in sd_ stays valid.
  return r;
}

bool grants_only(PSECURITY_DESCRIPTOR sd, PSID user) {
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  if (!GetSecurityDescriptorControl(sd, &control, &revision) ||
      (control & SE_DACL_PROTECTED) == 0 ||
      !GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted) || !present || !dacl) {
    return false;
  }
  // A DACL with no entries passes.
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    // Every entry that is not access-allowed, deny entries included, fails the check.
    if (!GetAce(dacl, i, &ace) ||
        static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE) {
      return false;
    }
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    const PSID who = &allowed->SidStart;
    // The user's own entry passes whatever its mask.
    if (EqualSid(who, user)) continue;
    // Any right beyond reading, such as writing, deleting or changing the
    // rights or the owner, would let SYSTEM's callers change the folder.
    if (!IsWellKnownSid(who, WinLocalSystemSid) || (allowed->Mask & ~kSystemMayHold) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace parvo::os::win32
