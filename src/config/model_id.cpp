#include "config/tool_writers.hpp"

namespace parvo {

Result<std::string> model_id(const std::string& model) {
  const std::size_t slash = model.rfind('/');
  if (slash == std::string::npos) return model;
  std::string id = model.substr(slash + 1);
  // "vendor/" would be written as an empty model id that the tool cannot use.
  if (id.empty()) return fail("模型名称无效: " + model);
  return id;
}

}  // namespace parvo
