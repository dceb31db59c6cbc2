// Placeholder until the TOML editor is built.
#include "config/toml_document.hpp"

namespace parvo::toml {

struct Document::Impl {
  std::string text;
};

Document::Document(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

std::expected<Document, std::string> Document::parse(std::string_view) {
  return std::unexpected(std::string("TOML editor not built"));
}
std::expected<void, std::string> Document::set(const std::vector<std::string>&, const Json&) {
  return std::unexpected(std::string("TOML editor not built"));
}
bool Document::remove(std::string_view) {
  return false;
}
std::optional<Json> Document::get(const std::vector<std::string>&) const {
  return std::nullopt;
}
Json Document::to_json() const {
  return Json::object();
}
std::string Document::to_string() const {
  return impl_->text;
}

}  // namespace parvo::toml
