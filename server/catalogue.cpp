#include "server/catalogue.h"

#include <QFile>
#include <QString>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace kovrin {
namespace {

constexpr const char* FindSql =
    "SELECT SKOD,BARKOD1,STOKADI FROM STOK WHERE BARKOD=:BARKOD ORDER BY rowid LIMIT 1";
constexpr const char* InsertSql =
    "INSERT INTO STOK (BARKOD,SKOD,BARKOD1,STOKADI) VALUES (:BARKOD,:SKOD,:BARKOD1,:STOKADI)";
// Rows per transaction while a catalogue is written.
constexpr long long RowsPerCommit = 20000;

// Writes the file's data to the disk before it takes the old one's place.
bool SyncFile(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

} // namespace

TCatalogueInfo ReadCatalogueInfo(const std::string& path) {
    TCatalogueInfo info;
    if (!QFile::exists(QString::fromStdString(path)))
        return info;
    try {
        TSqliteFile file("catalogue-info");
        file.OpenReadOnly(path);
        TStatement read(file, "SELECT URUN, YENILENDI FROM BILGI");
        read.Exec();
        if (read.Next()) {
            info.Present = true;
            info.Products = read.Value(0).toLongLong();
            info.RefreshedAt = read.Value(1).toLongLong();
        }
        read.Finish();
    } catch (const std::exception&) {
        info = {};
    }
    return info;
}

bool CatalogueDue(const std::string& path, int maxAgeHours, long long now) {
    if (maxAgeHours <= 0)
        return false;
    const TCatalogueInfo info = ReadCatalogueInfo(path);
    return !info.Present || now - info.RefreshedAt >= maxAgeHours * 3600LL ||
           info.RefreshedAt > now;
}

TCatalogue::TCatalogue(std::string path) : path_(std::move(path)), find_(file_, FindSql) {}

bool TCatalogue::Ready() {
    if (file_.IsOpen())
        return true;
    if (!QFile::exists(QString::fromStdString(path_)))
        return false;
    file_.OpenReadOnly(path_);
    return true;
}

std::optional<TProduct> TCatalogue::Find(const std::string& barcode) {
    try {
        if (!Ready())
            return std::nullopt;
        find_.Bind("BARKOD", SqlText(barcode)).Exec();
        std::optional<TProduct> product;
        if (find_.Next()) {
            product = TProduct{find_.Value(0).toInt(), find_.Value(1).toString().toStdString(),
                               find_.Value(2).toString().toStdString()};
        }
        find_.Finish();
        return product;
    } catch (const std::exception&) {
        // A broken file finds nothing; the next refresh replaces it.
        file_.Close();
        return std::nullopt;
    }
}

void TCatalogue::Reopen() {
    file_.Close();
    // Opened (and its lookup prepared) now rather than at the first scan out of
    // the server's reach, which should not wait for it.
    Find({});
}

TCatalogueWriter::TCatalogueWriter(std::string path)
    : path_(std::move(path)), newPath_(path_ + ".yeni"), insert_(file_, InsertSql) {
    QFile::remove(QString::fromStdString(newPath_));
    file_.Create(newPath_);
    try {
        // Nothing here is worth a journal: an unfinished file is thrown away whole.
        file_.Exec("PRAGMA journal_mode=OFF");
        file_.Exec("PRAGMA synchronous=OFF");
        file_.Exec(
            "CREATE TABLE STOK (BARKOD TEXT NOT NULL, SKOD INTEGER, BARKOD1 TEXT, STOKADI TEXT)");
        file_.Exec("CREATE TABLE BILGI (URUN INTEGER, YENILENDI INTEGER)");
        file_.Exec("BEGIN");
    } catch (...) {
        file_.Close();
        QFile::remove(QString::fromStdString(newPath_));
        throw;
    }
}

TCatalogueWriter::~TCatalogueWriter() {
    if (finished_)
        return;
    file_.Close();
    QFile::remove(QString::fromStdString(newPath_));
}

void TCatalogueWriter::Add(const std::string& barkod, int skod, const std::string& barkod1,
                           const std::string& stokadi) {
    insert_.Bind("BARKOD", SqlText(barkod))
        .Bind("SKOD", skod)
        .Bind("BARKOD1", SqlText(barkod1))
        .Bind("STOKADI", SqlText(stokadi))
        .Exec();
    if (++pending_ == RowsPerCommit) {
        file_.Exec("COMMIT");
        file_.Exec("BEGIN");
        pending_ = 0;
    }
}

long long TCatalogueWriter::Finish(long long refreshedAt) {
    file_.Exec("COMMIT");
    // Built after the rows: one sort instead of a million index updates.
    file_.Exec("CREATE INDEX STOK_BARKOD ON STOK (BARKOD)");
    TStatement count(file_, "SELECT COUNT(DISTINCT SKOD) FROM STOK");
    count.Exec();
    const long long products = count.Next() ? count.Value(0).toLongLong() : 0;
    count.Finish();
    TStatement info(file_, "INSERT INTO BILGI (URUN, YENILENDI) VALUES (:URUN, :YENILENDI)");
    info.Bind("URUN", products).Bind("YENILENDI", refreshedAt).Exec();
    file_.Exec("PRAGMA journal_mode=DELETE");
    file_.Close();
    if (!SyncFile(newPath_, O_RDONLY))
        throw TDatabaseError("Katalog diske yazılamadı: " + newPath_);
    if (std::rename(newPath_.c_str(), path_.c_str()) != 0)
        throw TDatabaseError("Katalog yerine konulamadı: " + path_);
    SyncFile(DirectoryOf(path_), O_RDONLY | O_DIRECTORY);
    finished_ = true;
    return products;
}

} // namespace kovrin
