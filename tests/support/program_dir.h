#pragma once
// A throw-away program directory: the program file is pointed into it, so
// AppDir, config.ini and the local store are looked for there.

#include <QTemporaryDir>
#include <string>

// Puts the process-wide settings back to their state at process start.
void ResetSettingsForTest();

class TempProgramDir {
  public:
    TempProgramDir();
    ~TempProgramDir();
    TempProgramDir(const TempProgramDir&) = delete;
    TempProgramDir& operator=(const TempProgramDir&) = delete;

    // The directory, ending in the path delimiter.
    const std::string& Path() const { return FPath; }

    // Writes Bytes to the file RelativeName, creating directories on the way.
    void Write(const std::string& relativeName, const std::string& bytes) const;
    // The file's bytes; empty when it cannot be read.
    std::string Read(const std::string& relativeName) const;
    bool Exists(const std::string& relativeName) const;

  private:
    QTemporaryDir FDir;
    std::string FPath;
};
