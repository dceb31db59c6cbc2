#include "lifecycle/artefact_check.hpp"

namespace parvo {

std::string artefact_check_statement(std::string_view file_expr, const ArtefactCheck& check,
                                     std::string_view label) {
  const std::string f(file_expr);
  std::string ok;
  if (!check.sha256.empty()) {
    ok = "(Get-FileHash -LiteralPath " + f + " -Algorithm SHA256).Hash -eq '" + check.sha256 + "'";
  } else if (!check.signer.empty()) {
    ok = "($s=Get-AuthenticodeSignature -LiteralPath " + f +
         ") -and $s.Status -eq 'Valid' -and "
         "$s.SignerCertificate.GetNameInfo('SimpleName',$false) -eq '" +
         check.signer + "'";
  } else {
    ok = "$false";  // nothing to verify against: refuse the file
  }
  return "if(-not (" + ok + ")){Remove-Item -LiteralPath " + f +
         " -Force -ErrorAction SilentlyContinue; Write-Host '  [校验失败] " + std::string(label) +
         " 未通过完整性校验，已删除该文件。'; exit 1}";
}

}  // namespace parvo
