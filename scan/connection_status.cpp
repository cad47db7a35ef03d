#include "scan/connection_status.h"

#include "server/failure_reason.h"

#include <algorithm>

namespace kovrin {
namespace {

constexpr const char* DateTimeFormat = "dd.MM.yyyy HH:mm:ss";

QString WaitingLine(const TConnectionStatus& status) {
    return status.Waiting < 0
               ? QStringLiteral("Yerel kayıt deposu okunamıyor")
               : QStringLiteral("Gönderilmeyi bekleyen kayıt: %1").arg(status.Waiting);
}

QString LastSyncLine(const TConnectionStatus& status, const char* format) {
    return status.LastSync.isValid()
               ? QStringLiteral("Son aktarım: %1").arg(status.LastSync.toString(format))
               : QStringLiteral("Son aktarım: henüz yok");
}

QString CatalogueLine(const TConnectionStatus& status) {
    if (!status.Catalogue.Present)
        return QStringLiteral("Katalog: yok");
    const QDateTime refreshed = QDateTime::fromSecsSinceEpoch(status.Catalogue.RefreshedAt);
    const qint64 hours = std::max<qint64>(0, refreshed.secsTo(status.Now)) / 3600;
    return QStringLiteral("Katalog: %1 ürün, %2 (%3)")
        .arg(status.Catalogue.Products)
        .arg(refreshed.toString("dd.MM.yyyy HH:mm"))
        .arg(hours == 0 ? QStringLiteral("az önce") : QStringLiteral("%1 saat önce").arg(hours));
}

QString ServerLine(const TConnectionStatus& status) {
    const TDatabaseAddress address = ParseDatabaseName(status.Database);
    if (address.Host.empty())
        return QStringLiteral("Sunucu: yerel dosya %1").arg(QString::fromStdString(address.Path));
    return QStringLiteral("Sunucu: %1, port %2, veritabanı %3")
        .arg(QString::fromStdString(address.Host))
        .arg(address.Port)
        .arg(QString::fromStdString(address.Path));
}

QString LinkLine(const TConnectionStatus& status) {
    if (status.Link.empty())
        return QStringLiteral("Bağlantı: yok");
    QString link = QString::fromStdString(status.Link);
    link[0] = link[0].toUpper();
    return link;
}

QString LastErrorLine(const TConnectionStatus& status) {
    if (status.LastError.empty())
        return QStringLiteral("Son hata: yok");
    return QStringLiteral("Son hata (%1): %2")
        .arg(status.LastErrorAt.toString(DateTimeFormat), QString::fromStdString(status.LastError));
}

} // namespace

std::string ConnectionToolTipText(const TConnectionStatus& status) {
    return (WaitingLine(status) + '\n' + LastSyncLine(status, "HH:mm:ss") + '\n' +
            CatalogueLine(status))
        .toStdString();
}

std::string ConnectionStatusText(const TConnectionStatus& status) {
    return (WaitingLine(status) + '\n' + LastSyncLine(status, DateTimeFormat) + '\n' +
            CatalogueLine(status) + '\n' + ServerLine(status) + '\n' + LinkLine(status) + '\n' +
            LastErrorLine(status))
        .toStdString();
}

} // namespace kovrin
