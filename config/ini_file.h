#pragma once
// INI files as the host program writes them: section and key names match without
// regard to case, values are taken as written (no escapes, no quoting, no cutting
// at ';' or ','), and a rewrite keeps every other line of the file.

#include <string>

namespace kovrin {

class TIniFile {
  public:
    explicit TIniFile(std::string fileName);
    ~TIniFile();
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    // The default comes back when the section or key is absent; an existing key
    // with an empty value gives the empty text. A missing file reads as empty.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    // Why the file, which exists, could not be read, in the system's words
    // ("permission denied"); empty when it was read or does not exist. An
    // unreadable file reads as empty.
    std::string ReadProblem() const;
    // Why the text is not UTF-8 ("not UTF-8", "not UTF-8 but UTF-16"); empty
    // when it is (or is empty).
    std::string EncodingProblem() const;
    // Writes the value and rewrites the file at once (created when missing).
    // Returns false when the file cannot be written; WriteProblem then says why.
    bool WriteString(const std::string& section, const std::string& key, const std::string& value);
    // Why the last WriteString failed, in the system's words where it has them.
    std::string WriteProblem() const;
    // From now on every rewrite leaves the file to its owner alone (read and
    // write; nothing for group and others), as a file holding a password must
    // be. Otherwise a rewrite keeps the file's permissions.
    void KeepToOwner();

  private:
    struct Impl;
    Impl* d;
};

} // namespace kovrin
