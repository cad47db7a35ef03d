#include "cli/program_dir.h"

#include "config/settings.h"

#include <QDir>
#include <QFileInfo>

namespace kovrin {

TNamedProgramDir NamedProgramDir(const std::optional<std::string>& dirOption,
                                 const char* environment) {
    std::string named;
    std::string source;
    if (dirOption) {
        named = *dirOption;
        source = "--dir";
    } else if (environment && *environment) {
        named = environment;
        source = ProgramDirVariable;
    } else {
        return {};
    }
    const QFileInfo info(QString::fromStdString(named));
    if (!info.exists())
        return {{}, source + " " + named + ": no such directory"};
    if (!info.isDir())
        return {{}, source + " " + named + ": not a directory"};
    // Absolute, so that the paths in messages say where the files were looked for.
    return {AddBackslash(
                QDir::toNativeSeparators(QDir::cleanPath(info.absoluteFilePath())).toStdString()),
            {}};
}

} // namespace kovrin
