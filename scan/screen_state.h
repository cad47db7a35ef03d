#pragma once
// What the main window shows, as plain texts: the title band, the shelf, the
// barcode, the product name over three lines and the quantity. The window draws
// these; the scan workflow and the tests read and change them here.

#include "store/mem_table.h"

#include <cstdint>
#include <functional>
#include <string>

namespace kovrin {

inline constexpr int MaxMiktar = MaxCount;

// What a ShowInfo call changes.
enum class TInfoMode {
    Title = 0,   // the title band's three lines, split at its blanks
    Shelf = 1,   // the shelf line
    Barcode = 2, // the barcode line; clears the product and sets the quantity to 1
    Product = 3, // the product name over three lines
};

struct TScreenState {
    std::string LblCon, LblCon1, LblCon2; // title band
    std::string LRAF;                     // current shelf
    // Shown beside the shelf: that the count of this shelf restarted.
    std::string LRAFNote;
    std::string LBARKOD; // barcode looked up, or "ÜRÜN BULUNAMADI"
    // Shown in the barcode line instead of LBARKOD until the next barcode: a
    // warning about the product shown. LBARKOD keeps the code, which a plus or
    // minus press stores with the count.
    std::string LBARKODNote;
    std::string LSTOKADI, LSTOKADI1, LSTOKADI2;
    int LSTOKADITag = 0;  // SKOD of the product shown, 0 when none
    std::string EdMIKTAR; // the quantity, empty until the first scan
    // The product shown was found in the catalogue, the server being out of reach.
    bool FromCatalogue = false;
    // The code of the lookup that is out, empty when none: the barcode line
    // shows it with a waiting mark.
    std::string Waiting;

    // Called after every change, so the window can draw it.
    std::function<void()> Changed;

    void ShowInfo(const std::string& Text, TInfoMode Mode);
    void SetWaiting(const std::string& code);
    int GetMiktar() const;
    void SetMiktar(int Value);
    // No quantity shown: the product shown has no count on this shelf.
    void ClearMiktar();
    void ShowBarcodeNote(const std::string& Text);
};

// Position search of the title split: see ShowInfo's title mode.
long long NextPos(const std::string& Sub, const std::string& S, long long Start);

// The quantity step from the two step toggles.
std::int16_t StepFor(bool check5Down, bool check10Down);
// The quantity after a plus (Up) or minus press with the given step, within 1..9999.
int SpinMiktar(int current, bool up, int step);

} // namespace kovrin
