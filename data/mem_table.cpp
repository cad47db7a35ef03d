/*
 * Keeps the counted rows in a vector with one cursor. Locate and Append set the cursor, and Post,
 * Delete and the field readers act on the row it points to, so a row is chosen first and then read
 * or changed. Append and Post both pass the row through Fit, which cuts its texts to their field
 * sizes.
 */
#include "data/mem_table.h"

#include "common/text.h"

#include <cstring>
#include <stdexcept>

namespace kovrin {

TRxRow TMemDataset::Fit(TRxRow row) {
    row.BARKOD1 = CutUtf8(row.BARKOD1, BarkodSize);
    row.RAF = CutUtf8(row.RAF, RafSize);
    return row;
}

// The first match wins; on a miss the cursor stays where it was, so the result must be checked
// before Post or Delete.
bool TMemDataset::Locate(int skod) {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].SKOD == skod) {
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

// The cursor keeps its index and so stands on the row that followed; a current row is required.
void TMemDataset::Delete() {
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(cursor_));
}

int TMemDataset::FieldAsInteger(const char* name) const {
    const TRxRow& row = Current();
    if (std::strcmp(name, "SKOD") == 0)
        return row.SKOD;
    if (std::strcmp(name, "DURUM") == 0)
        return row.DURUM.value_or(0);
    // The cast drops the fraction: 2.75 reads as 2 here, while FieldAsFloat gives it whole.
    if (std::strcmp(name, "MIKTAR") == 0)
        return static_cast<int>(row.MIKTAR);
    throw std::invalid_argument(std::string("RX has no integer field ") + name);
}

double TMemDataset::FieldAsFloat(const char* name) const {
    if (std::strcmp(name, "MIKTAR") == 0)
        return Current().MIKTAR;
    return FieldAsInteger(name);
}

std::string TMemDataset::FieldAsString(const char* name) const {
    const TRxRow& row = Current();
    if (std::strcmp(name, "BARKOD1") == 0)
        return row.BARKOD1;
    if (std::strcmp(name, "RAF") == 0)
        return row.RAF;
    return std::to_string(FieldAsInteger(name));
}

} // namespace kovrin
