/*
 * Builds the PowerShell text that a generated script runs right after a download:
 * artefact_check_statement tests the file against a digest or a signer, and
 * newer_version_statement compares the file's product version with the running one. Each statement
 * deletes the file and exits with code 1 on failure, so the script stops before the file is used.
 * missing_check_message lets a caller refuse before any download starts when neither a digest nor
 * a signer is set.
 */
#include "lifecycle/artefact_check.hpp"

#include <charconv>

namespace parvo {
namespace {

// "0.1.70" as the four numbers of a PowerShell [version]: "0,1,70,0". A
// part that is missing or no number counts as 0.
std::string four_parts(std::string_view version) {
  std::string out;
  // Exactly four parts are read: for "1.2.x.5.9" the loop gives 1, 2, 0 (x is no number) and 5,
  // and the 9 is dropped.
  for (int i = 0; i < 4; ++i) {
    const std::size_t dot = version.find('.');
    const std::string_view part = version.substr(0, dot);
    unsigned long n = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
    // A part that is only partly numeric, such as "7b", or one above 65535 also becomes 0.
    if (ec != std::errc() || end != part.data() + part.size() || n > 65535) n = 0;
    out += (i > 0 ? "," : "") + std::to_string(n);
    // Once no dot is left the rest is empty, so each later part parses as nothing and becomes 0.
    version = dot == std::string_view::npos ? std::string_view() : version.substr(dot + 1);
  }
  return out;
}

}  // namespace

std::string artefact_check_statement(std::string_view file_expr, const ArtefactCheck& check,
                                     std::string_view label) {
  const std::string f(file_expr);
  std::string ok;
  // A digest wins over a signer when both are set; PowerShell's -eq ignores case, so a lower-case
  // digest matches Get-FileHash's upper-case hex.
  if (!check.sha256.empty()) {
    ok = "(Get-FileHash -LiteralPath " + f + " -Algorithm SHA256 -ErrorAction Stop).Hash -eq '" +
         check.sha256 + "'";
  } else if (!check.signer.empty()) {
    // The assignment in parentheses yields the signature, so one expression keeps it in $s and
    // tests it; the signer name is compared case-sensitively with -ceq.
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

std::string newer_version_statement(std::string_view file_expr, std::string_view running,
                                    std::string_view label) {
  const std::string f(file_expr);
  return "$newer=$false; try{$i=(Get-Item -LiteralPath " + f +
         " -ErrorAction Stop).VersionInfo; $newer=[version]::new($i.ProductMajorPart,"
         "$i.ProductMinorPart,$i.ProductBuildPart,$i.ProductPrivatePart) -gt [version]::new(" +
         four_parts(running) + ")}catch{$newer=$false}; if(-not $newer){Remove-Item -LiteralPath " +
         f + " -Force -ErrorAction SilentlyContinue; Write-Host '  [校验失败] " +
         std::string(label) + " 的版本不比当前的 v" + std::string(running) +
         " 新，已拒绝安装并删除该文件。'; exit 1}";
}

std::optional<std::string> missing_check_message(const ArtefactCheck& check,
                                                 std::string_view file) {
  if (!check.sha256.empty() || !check.signer.empty()) return std::nullopt;
  return "缺少校验值: 设置 downloads.verify." + std::string(file) +
         " 未给出 sha256 或 signer，为免装上未经校验的文件，已取消下载";
}

}  // namespace parvo
