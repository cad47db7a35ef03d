#include "data/components.h"

#include <QFile>

namespace kovrin {
namespace {

// Qt connections are named per process; every component set gets its own pair.
QString ConnectionName(const char* kind) {
    static int sets = 0;
    return QStringLiteral("kovrin-%1-%2").arg(QLatin1String(kind)).arg(++sets);
}

} // namespace

TRobotComponents::TRobotComponents()
    : DB("QIBASE", ConnectionName("db")), SDB("QSQLITE", ConnectionName("sdb")) {
    QMASTER.SetSQL("SELECT SKOD,BARKOD1,STOKADI FROM V_STOK\nWHERE BARKOD=:BARKOD\n");
}

TRobotComponents::~TRobotComponents() = default;

void TRobotComponents::OpenLocalStore(const std::string& path) {
    if (!QFile::exists(QString::fromStdString(path)))
        return;
    try {
        SDB.Close();
        SDB.SetDatabaseName(path);
        SDB.Open();
    } catch (const std::exception&) {
        // A store that does not open stays closed; its next use opens it.
    }
}

} // namespace kovrin
