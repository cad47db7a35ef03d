#include "store/mem_table.h"

#include "common/text.h"

#include <algorithm>

namespace kovrin {

TRxRow TMemDataset::Fit(TRxRow row) {
    row.BARKOD1 = CutUtf8(row.BARKOD1, BarkodSize);
    row.RAF = CutUtf8(row.RAF, RafSize);
    return row;
}

bool TMemDataset::Locate(int skod, const std::string& raf) {
    const std::string kept = CutUtf8(raf, RafSize);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].SKOD == skod && rows_[i].RAF == kept) {
            cursor_ = i;
            return true;
        }
    }
    return false;
}

void TMemDataset::Append(TRxRow row) {
    rows_.push_back(Fit(std::move(row)));
    cursor_ = rows_.size() - 1;
}

void TMemDataset::Post(TRxRow row) {
    rows_.at(cursor_) = Fit(std::move(row));
}

void TMemDataset::Remove(int skod, const std::string& raf) {
    if (!Locate(skod, raf))
        return;
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(cursor_));
    cursor_ = 0;
}

void TMemDataset::PurgeWritten() {
    std::erase_if(rows_, [](const TRxRow& row) { return row.DURUM.value_or(0) == 1; });
    cursor_ = 0;
}

} // namespace kovrin
