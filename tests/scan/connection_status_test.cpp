// The texts of the tooltip and of the status box, from plain values.

#include "scan/connection_status.h"

#include <gtest/gtest.h>

using namespace kovrin;

namespace {

TEST(ConnectionStatus, TooltipAndStatusBoxTexts) {
    // A fixed clock makes the expected texts exact. Counting back from 13:30:05, 65 seconds gives
    // the sync at 13:29:00 and 30 seconds gives the failure at 13:29:35.
    const QDateTime now(QDate(2026, 12, 16), QTime(13, 30, 5));
    // Three hours and one minute before now is 10:29:05, shown as 10:29. The spare minute checks
    // that the age counts whole hours and still reads 3.
    const TCatalogueInfo catalogue{true, 25, now.addSecs(-3 * 3600 - 60).toSecsSinceEpoch()};
    const struct {
        const char* name;
        TConnectionStatus status;
        // The tooltip gives a sync as time of day alone, while the box puts the date before it, so
        // the two texts differ in more than length.
        std::string tip;
        std::string box;
    } cases[] = {
        {"nothing yet, a local database",
         {.Waiting = 0, .Database = "/srv/kovrin/DATA.FDB", .Link = "yerel bağlantı", .Now = now},
         "Gönderilmeyi bekleyen kayıt: 0\nSon aktarım: henüz yok\nKatalog: yok",
         "Gönderilmeyi bekleyen kayıt: 0\nSon aktarım: henüz yok\nKatalog: yok\n"
         "Sunucu: yerel dosya /srv/kovrin/DATA.FDB\nYerel bağlantı\nSon hata: yok"},
        {"a server with a port, a sync, a catalogue and a failure",
         {.Waiting = 3,
          .LastSync = now.addSecs(-65),
          .Catalogue = catalogue,
          .Database = "10.0.0.7/3051:D:\\VERI\\DATA.FDB",
          .Link = "bağlantı şifreli, sıkıştırılmış",
          .LastError = "Raf Stok Kayıtları Kaydedilirken Hata Oluştu: arithmetic exception",
          .LastErrorAt = now.addSecs(-30),
          .Now = now},
         "Gönderilmeyi bekleyen kayıt: 3\nSon aktarım: 13:29:00\n"
         "Katalog: 25 ürün, 16.12.2026 10:29 (3 saat önce)",
         "Gönderilmeyi bekleyen kayıt: 3\nSon aktarım: 16.12.2026 13:29:00\n"
         "Katalog: 25 ürün, 16.12.2026 10:29 (3 saat önce)\n"
         "Sunucu: 10.0.0.7, port 3051, veritabanı D:\\VERI\\DATA.FDB\n"
         "Bağlantı şifreli, sıkıştırılmış\n"
         "Son hata (16.12.2026 13:29:35): Raf Stok Kayıtları Kaydedilirken Hata Oluştu: "
         "arithmetic exception"},
        {"an unreadable store, the default port, not attached",
         {.Waiting = -1, .Database = "depo:/data/DATA.FDB", .Now = now},
         "Yerel kayıt deposu okunamıyor\nSon aktarım: henüz yok\nKatalog: yok",
         "Yerel kayıt deposu okunamıyor\nSon aktarım: henüz yok\nKatalog: yok\n"
         "Sunucu: depo, port 3050, veritabanı /data/DATA.FDB\nBağlantı: yok\nSon hata: yok"},
    };
    for (const auto& c : cases) {
        // Puts the row's name into a failure message, since both checks sit in a loop and would
        // otherwise not tell which row failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConnectionToolTipText(c.status), c.tip);
        EXPECT_EQ(ConnectionStatusText(c.status), c.box);
    }
}

// The catalogue's age reads as a person says it: within the hour "az önce".
TEST(ConnectionStatus, TheCataloguesAgeInWords) {
    const QDateTime now(QDate(2026, 12, 16), QTime(13, 30, 5));
    // The rows stand on both sides of the one-hour limit: 3599 seconds is still "az önce", 3600 is
    // the first to show a number.
    const std::pair<int, const char*> cases[] = {{0, "(az önce)"},
                                                 {3599, "(az önce)"},
                                                 {3600, "(1 saat önce)"},
                                                 {7 * 3600, "(7 saat önce)"}};
    for (const auto& [secondsAgo, age] : cases) {
        // The oldest row goes back seven hours, to 06:30:05 on the same day. A row of more than
        // thirteen and a half hours would fall on 15.12.2026 and fail the date check below.
        const TConnectionStatus status{
            .Catalogue = {true, 25, now.addSecs(-secondsAgo).toSecsSinceEpoch()}, .Now = now};
        const std::string tip = ConnectionToolTipText(status);
        // The time of day differs from row to row, so the text is matched only as far as the date.
        EXPECT_NE(tip.find(std::string("Katalog: 25 ürün, ") + "16.12.2026"), std::string::npos);
        // This works because the catalogue is the tooltip's last line and the age closes it.
        EXPECT_TRUE(tip.ends_with(age)) << tip;
    }
}

} // namespace
