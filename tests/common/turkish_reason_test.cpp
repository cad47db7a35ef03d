// The systems' own error texts (SQLite's and the C library's as they give
// them at run time, Firebird's as its client sends them) and the worker's
// reason each one gets.

#include "common/turkish_reason.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>

namespace kovrin {
namespace {

struct TCase {
    std::string Original;
    std::string Turkish; // empty: not a failure the program knows
};

TEST(TurkishReasonTest, EachKnownFailureGetsItsReasonAndAnUnknownOneNone) {
    const TCase cases[] = {
        {sqlite3_errstr(SQLITE_FULL), "bellek dolu"},
        {std::strerror(ENOSPC), "bellek dolu"},
        {sqlite3_errstr(SQLITE_BUSY), "başka bir program kullanıyor"},
        {sqlite3_errstr(SQLITE_LOCKED), "başka bir program kullanıyor"},
        {sqlite3_errstr(SQLITE_READONLY), "dosya salt okunur"},
        {std::strerror(EROFS), "dosya salt okunur"},
        {std::strerror(EACCES), "dosyaya erişim izni yok"},
        {sqlite3_errstr(SQLITE_NOTADB), "dosya okunamıyor"},
        {sqlite3_errstr(SQLITE_CORRUPT), "dosya okunamıyor"},
        {std::strerror(ENOENT), "dosya bulunamadı"},
        {"Error reading data from the connection.", "sunucuyla bağlantı koptu"},
        {"Error writing data to the connection.\n-send_packet/send", "sunucuyla bağlantı koptu"},
        {"Unable to complete network request to host \"10.0.0.5\".\n-Failed to establish a "
         "connection.\n-Connection refused",
         "sunucu yanıt vermiyor"},
        {"Your user name and password are not defined. Ask your database administrator to set "
         "up a Firebird login.",
         "kullanıcı adı veya parola kabul edilmedi"},
        {"no permission for UPDATE access to TABLE ROBOT\n-Effective user is SAYIM",
         "kullanıcının sunucuda yetkisi yok"},
        {"lock conflict on no wait transaction\n-deadlock\n-update conflicts with concurrent "
         "update",
         "kayıtlar başka bir el terminalinde kilitli"},
        {"config.ini is not UTF-8", "dosya UTF-8 değil"},
        // Not a cause the worker can act on: shown as it is.
        {sqlite3_errstr(SQLITE_CANTOPEN), ""},
        {"Dynamic SQL Error\n-SQL error code = -204\n-Table unknown\n-ROBOT", ""},
        {"", ""},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(TurkishReason(c.Original), c.Turkish) << c.Original;
        EXPECT_EQ(ReasonForWorker(c.Original), c.Turkish.empty() ? c.Original : c.Turkish)
            << c.Original;
    }
}

} // namespace
} // namespace kovrin
