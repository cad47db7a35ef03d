#pragma once

#include <string>
#include <vector>

namespace kovrin {
int RunParseTool(const std::vector<std::string>& args);
}
