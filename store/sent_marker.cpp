#include "store/sent_marker.h"

#include "store/database_error.h"

namespace kovrin {

TSentMarker::TSentMarker(std::string storePath)
    : path_(std::move(storePath)),
      // A Qt Sql connection belongs to the thread that made it.
      worker_({.Begin = [this] { store_.emplace("marker"); },
               .End = [this] { store_.reset(); },
               .Failed = [this](const char* what) { Failed(what); }}) {
    worker_.Start();
}

TSentMarker::~TSentMarker() {
    worker_.WaitIdle();
    worker_.Stop();
}

void TSentMarker::Mark(std::vector<TRobotRow> rows) {
    worker_.Post([this, rows = std::move(rows)] { MarkBatch(rows); });
}

std::string TSentMarker::Wait() {
    worker_.WaitIdle();
    return Error();
}

std::string TSentMarker::Error() const {
    return worker_.Monitor().Read([this] { return error_; });
}

void TSentMarker::MarkBatch(const std::vector<TRobotRow>& rows) {
    if (!Error().empty())
        return;
    try {
        if (!store_->IsOpen())
            store_->Open(path_);
        MarkSent(*store_, rows);
    } catch (const TDatabaseError& e) {
        Failed(e.what());
    }
}

void TSentMarker::Failed(const std::string& error) {
    worker_.Monitor().Change([&] {
        if (error_.empty())
            error_ = error;
    });
}

} // namespace kovrin
