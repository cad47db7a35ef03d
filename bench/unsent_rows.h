#pragma once
// Unsent rows put straight into a local store, as counting leaves them.

#include <string>

namespace kovrin::bench {

// Inserts Count unsent rows (DURUM 0) into the local store at Path: stock
// numbers First..First+Count-1 on shelf "R", BARKOD1 "869" and the stock
// number in ten digits, MIKTAR Tag * 100000 + the stock number: rows of
// different tags differ in their values only.
void FillUnsent(const std::string& path, int first, int count, int tag = 0);

// MIKTAR of the row of stock number Skod that FillUnsent wrote with Tag.
inline double UnsentMiktar(int skod, int tag) {
    return tag * 100000.0 + skod;
}

} // namespace kovrin::bench
