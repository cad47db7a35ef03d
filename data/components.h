#pragma once
// The database components of the main window: the server connection DB, the
// local store SDB, their queries and the counted rows RX. The window and the
// command-line synchronisation each own one set.

#include "data/mem_table.h"
#include "data/sql.h"

namespace kovrin {

inline constexpr const char* LocalStoreFileName = "VEvevDB.s3db";

struct TRobotComponents {
    TRobotComponents();
    ~TRobotComponents();
    TRobotComponents(const TRobotComponents&) = delete;
    TRobotComponents& operator=(const TRobotComponents&) = delete;

    TSqlConnection DB;
    TSqlConnection SDB;
    TSqlQuery QMASTER{&DB};
    TSqlQuery QROBOT{&DB};
    TSqlQuery QINS{&DB};
    TSqlQuery QGEN{&DB};
    TSqlQuery QGEN2{&DB};
    TMemDataset RX;

    // Opens the local store at Path when such a file exists; errors are dropped
    // and leave SDB closed. Never creates the file.
    void OpenLocalStore(const std::string& path);
};

} // namespace kovrin
