#include "lifecycle/artefact_check.hpp"

namespace parvo {

std::string artefact_check_statement(std::string_view file_expr, const ArtefactCheck& check,
                                     std::string_view label) {
  const std::string f(file_expr);
  std::string ok;
  if (!check.sha256.empty()) {
    ok = "(Get-FileHash -LiteralPath " + f + " -Algorithm SHA256 -ErrorAction Stop).Hash -eq '" +
         check.sha256 + "'";
  } else if (!check.signer.empty()) {
    ok = "($s=Get-AuthenticodeSignature -LiteralPath " + f +
         " -ErrorAction Stop) -and $s.Status -eq 'Valid' -and "
         "$s.SignerCertificate.GetNameInfo('SimpleName',$false) -ceq '" +
         check.signer + "'";
  } else {
    ok = "$false";  // nothing to verify against: refuse the file
  }
  // Inside try, an error of the check (a module that cannot load, a file that
  // cannot be read) is a failed check, whatever $ErrorActionPreference says.
  return "$verified=$false; try{$verified=[bool](" + ok +
         ")}catch{$verified=$false}; if(-not $verified){Remove-Item -LiteralPath " + f +
         " -Force -ErrorAction SilentlyContinue; Write-Host '  [校验失败] " + std::string(label) +
         " 未通过完整性校验，已删除该文件。'; exit 1}";
}

std::optional<std::string> missing_check_message(const ArtefactCheck& check,
                                                 std::string_view file) {
  if (!check.sha256.empty() || !check.signer.empty()) return std::nullopt;
  return "缺少校验值: 设置 downloads.verify." + std::string(file) +
         " 未给出 sha256 或 signer，为免装上未经校验的文件，已取消下载";
}

}  // namespace parvo
