#include "scan/parse_tool.h"

namespace kovrin {
int RunParseTool(const std::vector<std::string>&) {
    return 0;
}
} // namespace kovrin
