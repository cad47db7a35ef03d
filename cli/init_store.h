#pragma once
// kovrin-robot --init-store PATH: creates an empty local store.

#include <string>
#include <vector>

namespace kovrin {

int RunInitStore(const std::vector<std::string>& args);

} // namespace kovrin
