#pragma once
// kovrin-robot --init-store PATH: creates an empty local store.

#include <string>
#include <vector>

namespace kovrin {

// Creates the store file with table ROBOT and its indexes; refuses an existing
// path. Throws std::runtime_error with the reason.
void CreateLocalStore(const std::string& path);

int RunInitStore(const std::vector<std::string>& args);

} // namespace kovrin
