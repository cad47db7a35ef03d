#include "cli/command_line.h"

#include <array>
#include <utility>

namespace kovrin {
namespace {

constexpr std::array<std::pair<const char*, TTool>, 9> Tools{{
    {"--help", TTool::Help},
    {"-h", TTool::Help},
    {"--version", TTool::Version},
    {"-V", TTool::Version},
    {"--parse", TTool::Parse},
    {"--init-store", TTool::InitStore},
    {"--sync-once", TTool::SyncOnce},
    {"--refresh-catalogue", TTool::RefreshCatalogue},
    {"--configure", TTool::Configure},
}};

std::optional<TTool> ToolNamed(const std::string& arg) {
    for (const auto& [name, tool] : Tools)
        if (arg == name)
            return tool;
    return std::nullopt;
}

} // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    TCommandLine line;
    std::string toolName;
    const auto refuse = [&line](std::string error) {
        line.Error = std::move(error);
        return line;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--dir" || arg.starts_with("--dir=")) {
            if (line.Dir)
                return refuse("--dir is given twice");
            if (arg == "--dir") {
                if (i + 1 == args.size())
                    return refuse("--dir needs a directory");
                line.Dir = args[++i];
            } else {
                line.Dir = arg.substr(6);
            }
            if (line.Dir->empty())
                return refuse("--dir needs a directory");
            continue;
        }
        if (arg == "--verbose") {
            line.Verbose = true;
            continue;
        }
        if (arg == "--password-stdin") {
            line.PasswordStdin = true;
            continue;
        }
        const std::optional<TTool> tool = ToolNamed(arg);
        if (!tool)
            return refuse((arg.starts_with("-") ? "unknown option " : "unexpected argument ") +
                          arg);
        if (line.Tool != TTool::Window)
            return refuse(toolName + " and " + arg + " cannot be run together");
        line.Tool = *tool;
        toolName = arg;
        if (*tool == TTool::Parse) {
            line.Operands.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        if (*tool == TTool::InitStore) {
            // "--init-store --dir x" is a forgotten path, not a file named "--dir".
            if (i + 1 == args.size() || args[i + 1].starts_with("--"))
                return refuse("--init-store needs the path of the store to create");
            line.Operands = {args[++i]};
        }
        if (*tool == TTool::Configure)
            while (i + 1 < args.size() && !args[i + 1].starts_with("--"))
                line.Operands.push_back(args[++i]);
    }
    if (line.PasswordStdin && line.Tool != TTool::Configure)
        return refuse("--password-stdin goes with --configure");
    if (line.Tool == TTool::Configure && line.Operands.empty() && !line.PasswordStdin)
        return refuse("--configure needs KEY=VALUE settings or --password-stdin");
    return line;
}

} // namespace kovrin
