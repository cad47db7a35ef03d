#include "unsent_rows.h"

#include "support/robot_rows.h"

namespace kovrin::bench {

void FillUnsent(const std::string& path, int first, int count, int tag) {
    test::ExecuteLocalSql(path, "WITH RECURSIVE N(I) AS (SELECT " + std::to_string(first) +
                                    " UNION ALL SELECT I+1 FROM N WHERE I<" +
                                    std::to_string(first + count - 1) +
                                    ") INSERT INTO ROBOT (BARKOD1,SKOD,RAF,MIKTAR,DURUM) "
                                    "SELECT printf('869%010d', I), I, 'R', " +
                                    std::to_string(tag) + " * 100000 + I, 0 FROM N ORDER BY I");
}

} // namespace kovrin::bench
