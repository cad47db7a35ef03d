#include "data/components.h"

#include <QFile>

namespace kovrin {
namespace {

// Qt connections are named per process; a set's own address tells it apart
// from every other set alive at the same time.
QString ConnectionName(const char* kind, const void* set) {
    return QStringLiteral("kovrin-%1-%2").arg(QLatin1String(kind)).arg(quintptr(set), 0, 16);
}

} // namespace

TRobotComponents::TRobotComponents()
    : DB("QIBASE", ConnectionName("db", this)), SDB("QSQLITE", ConnectionName("sdb", this)) {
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
