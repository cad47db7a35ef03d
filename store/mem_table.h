#pragma once
// RX: the rows counted on the current shelf, one per stock number and shelf,
// kept in memory until a shelf scan writes them into the local store. Rows of
// an earlier shelf stay only when their write failed, until the next one.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kovrin {

// The most packages of one product a row counts.
inline constexpr int MaxCount = 9999;

struct TRxRow {
    int SKOD = 0;
    std::string BARKOD1;
    double MIKTAR = 0;
    std::string RAF;
    std::optional<std::int16_t> DURUM; // empty until written into the local store
};

class TMemDataset {
  public:
    static constexpr std::size_t BarkodSize = 13;
    static constexpr std::size_t RafSize = 25;

    std::size_t RecordCount() const { return rows_.size(); }
    const std::vector<TRxRow>& Rows() const { return rows_; }

    // Stands on the row of stock number Skod on shelf Raf (as a row keeps it);
    // false (and the cursor unchanged) when there is none.
    bool Locate(int skod, const std::string& raf);
    // Adds Row at the end and stands on it; texts are cut to their field sizes.
    void Append(TRxRow row);
    // Replaces the current row; texts are cut to their field sizes.
    void Post(TRxRow row);
    const TRxRow& Current() const { return rows_.at(cursor_); }
    // Marks row Index as written into the local store.
    void MarkWritten(std::size_t index) { rows_.at(index).DURUM = 1; }
    // Removes the row of Skod on shelf Raf, when there is one.
    void Remove(int skod, const std::string& raf);
    // Removes the rows marked as written.
    void PurgeWritten();

  private:
    static TRxRow Fit(TRxRow row);
    std::vector<TRxRow> rows_;
    std::size_t cursor_ = 0;
};

} // namespace kovrin
