#include "store/row_rule.h"

#include <cmath>

namespace kovrin {

std::string RowProblem(const TRxRow& row) {
    if (row.SKOD == 0)
        return "SKOD is 0";
    if (!std::isfinite(row.MIKTAR) || row.MIKTAR != std::floor(row.MIKTAR) || row.MIKTAR < 1 ||
        row.MIKTAR > MaxCount)
        return "MIKTAR is not a whole number from 1 to " + std::to_string(MaxCount);
    if (row.RAF.empty())
        return "RAF is empty";
    if (row.RAF.size() > TMemDataset::RafSize)
        return "RAF is longer than " + std::to_string(TMemDataset::RafSize) + " bytes";
    if (row.BARKOD1.size() > TMemDataset::BarkodSize)
        return "BARKOD1 is longer than " + std::to_string(TMemDataset::BarkodSize) + " bytes";
    return {};
}

} // namespace kovrin
