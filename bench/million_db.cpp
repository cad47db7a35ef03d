#include "million_db.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace kovrin::bench {
namespace {

namespace fs = std::filesystem;

QByteArray ReadAll(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path);
    return file.readAll();
}

std::string ScriptsHash(const std::string& tools) {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const char* file :
         {"make-host-db.sh", "host_schema.sql", "host_demo_data.sql", "host_million.sql"})
        hash.addData(ReadAll(tools + file));
    return hash.result().toHex().left(16).toStdString();
}

} // namespace

std::string MillionHostDatabase() {
    const std::string tools = std::string(KOVRIN_SOURCE_DIR) + "/tools/";
    const fs::path dir = KOVRIN_BENCH_DATA;
    const std::string name = "million-" + ScriptsHash(tools) + ".fdb";
    const fs::path kept = dir / name;
    if (fs::exists(kept))
        return kept.string();

    fs::create_directories(dir);
    // Databases of older scripts are 200 MB each and never used again.
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string file = entry.path().filename().string();
        if (file.starts_with("million-") && file != name)
            fs::remove_all(entry.path());
    }
    std::fprintf(stderr, "building the 1,000,000-product host database in %s (once)...\n",
                 kept.c_str());
    const fs::path partial = dir / ("million-partial-" + std::to_string(getpid()) + ".fdb");
    QProcess make;
    make.setProcessChannelMode(QProcess::ForwardedChannels);
    make.start(QStringLiteral("bash"),
               {QString::fromStdString(tools + "make-host-db.sh"),
                QString::fromStdString(partial.string()), QStringLiteral("--million")});
    if (!make.waitForFinished(-1) || make.exitStatus() != QProcess::NormalExit ||
        make.exitCode() != 0) {
        fs::remove(partial);
        throw std::runtime_error("tools/make-host-db.sh --million failed");
    }
    fs::rename(partial, kept);
    return kept.string();
}

std::string MillionBarcode(int skod) {
    char digits[13];
    std::snprintf(digits, sizeof digits, "8691%08d", skod);
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (digits[i] - '0') * (i % 2 == 0 ? 1 : 3);
    return std::string(digits, 12) + static_cast<char>('0' + (10 - sum % 10) % 10);
}

} // namespace kovrin::bench
