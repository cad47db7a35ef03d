#pragma once
// kovrin-robot --init-store PATH: creates an empty local store.

#include <string>

namespace kovrin {

// Exit code 0 when the store was made, 1 when Path exists or cannot be made.
int RunInitStore(const std::string& path);

} // namespace kovrin
