#include "common/turkish_reason.h"

#include <algorithm>
#include <string_view>

namespace kovrin {
namespace {

struct TKnownReason {
    std::string_view Turkish;
    // Lower-case parts of the systems' texts, any one of which names the failure.
    std::initializer_list<std::string_view> Marks;
};

// The first entry one of whose marks occurs wins, so the more particular
// texts come first ("unable to open database file" only after the reasons an
// open fails for).
const TKnownReason KnownReasons[] = {
    {"bellek dolu",
     {"database or disk is full", "no space left on device", "disk full",
      "not enough space on the disk", "disk quota exceeded"}},
    {"kullanıcı adı veya parola kabul edilmedi",
     {"user name and password are not defined", "wrong user name or password", "login failed"}},
    {"kullanıcının sunucuda yetkisi yok", {"no permission for"}},
    {"kayıtlar başka bir el terminalinde kilitli",
     {"lock conflict on no wait transaction", "lock time-out on wait transaction", "deadlock",
      "update conflicts with concurrent"}},
    {"başka bir program kullanıyor",
     {"database is locked", "database table is locked", "in use by another program",
      "being used by another process", "resource busy"}},
    {"dosya salt okunur", {"readonly database", "read-only file system", "read-only database"}},
    {"dosyaya erişim izni yok",
     {"permission denied", "access is denied", "operation not permitted"}},
    {"dosya UTF-8 değil", {"not utf-8"}},
    {"dosya okunamıyor",
     {"file is not a database", "database disk image is malformed", "file is encrypted",
      "disk i/o error", "input/output error"}},
    {"dosya bulunamadı",
     {"no such file or directory", "cannot find the file", "cannot find the path"}},
    {"sunucuyla bağlantı koptu",
     {"error reading data from the connection", "error writing data to the connection",
      "connection lost", "connection shutdown", "connection reset", "broken pipe",
      "the link was cut"}},
    {"sunucu yanıt vermiyor",
     {"unable to complete network request", "connection refused", "timed out", "does not answer",
      "no route to host", "network is unreachable", "did not end in time"}},
};

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return lower;
}

} // namespace

std::string TurkishReason(const std::string& original) {
    const std::string lower = Lower(original);
    for (const TKnownReason& reason : KnownReasons)
        for (const std::string_view mark : reason.Marks)
            if (lower.find(mark) != std::string::npos)
                return std::string(reason.Turkish);
    return {};
}

std::string ReasonForWorker(const std::string& original) {
    std::string turkish = TurkishReason(original);
    return turkish.empty() ? original : turkish;
}

} // namespace kovrin
