#include "core/os/private_file_win32.hpp"

namespace parvo::os::win32 {
namespace {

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
  GetTokenInformation(token.h, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> info(size);
  if (size == 0 || !GetTokenInformation(token.h, TokenUser, info.data(), size, &size)) {
    return std::nullopt;
  }
  const PSID sid = reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid;
  std::vector<BYTE> out(GetLengthSid(sid));
  if (!CopySid(static_cast<DWORD>(out.size()), out.data(), sid)) return std::nullopt;
  return out;
}

std::optional<PrivateRights> PrivateRights::for_user(std::vector<BYTE> sid, DWORD inherit) {
  PrivateRights r;
  r.sid_ = std::move(sid);
  const DWORD size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(r.sid_.data());
  r.acl_.resize(size);
  if (!InitializeAcl(r.dacl(), size, ACL_REVISION) ||
      !AddAccessAllowedAceEx(r.dacl(), ACL_REVISION, inherit, FILE_ALL_ACCESS, r.sid_.data()) ||
      !InitializeSecurityDescriptor(&r.sd_, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&r.sd_, TRUE, r.dacl(), FALSE) ||
      !SetSecurityDescriptorControl(&r.sd_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
    return std::nullopt;
  }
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
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace) ||
        static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE ||
        !EqualSid(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart, user)) {
      return false;
    }
  }
  return true;
}

}  // namespace parvo::os::win32
