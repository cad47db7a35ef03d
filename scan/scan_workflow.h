#pragma once
// What a completed code does: a shelf code writes the counted rows into the
// local store and makes the shelf current; a product code is parsed, looked up
// in V_STOK, shown and counted for the current shelf.

#include "config/settings.h"
#include "data/components.h"
#include "scan/karekod.h"
#include "scan/screen_state.h"

#include <cstdint>
#include <functional>
#include <string>

namespace kovrin {

inline constexpr const char* NotFoundText = "ÜRÜN BULUNAMADI";

class TScanWorkflow {
  public:
    TScanWorkflow(TRobotComponents& components, TScreenState& screen, const TSettings& settings);

    // Handles one code as the scanner delivered it (untrimmed).
    void ProcessScan(const std::string& memoText);
    void FindProduct(const std::string& C);
    void StoreInRX(const std::string& R, const std::string& B, int K, int Q);
    // A plus (Up) or minus press: sets the shown product's count on the current shelf.
    void SpinButtonClick(bool up);
    // Writes the rows still in RX into the local store, so that closing loses none.
    void SaveCountedRows();

    std::string FScanCode;
    bool FSpinning = false;
    std::int16_t FStep = 1;
    TBarkodRec LastCode;

    std::function<void(int index)> SetConGlyph;
    // Sounds when a code finds no product or a Karekod is malformed.
    std::function<void()> Beep;

  private:
    bool WriteShelfRows();
    TRobotComponents& c;
    TScreenState& screen;
    const TSettings& settings;
};

} // namespace kovrin
