#pragma once
// The symbology identifier a scanner can put before a code ("]" + a letter for
// the kind of symbol + a digit for its options): taken off the code, and
// telling a GS1 element string from a linear code.

#include "scan/karekod.h"

#include <string>

namespace kovrin {

// What the identifier says of the code after it.
enum class TSymbology {
    None,   // no identifier: the code is read as it always was
    Gs1,    // "]C1" GS1-128, "]d2" GS1 DataMatrix, "]Q3" GS1 QR, "]e0" GS1 DataBar
    Linear, // "]A" Code 39, "]C" Code 128 (but C1), "]E" EAN/UPC, "]F" Codabar, "]G" Code 93, "]I"
            // ITF
    Other,  // any other identifier: the code is read as if it had none
};

struct TScannedCode {
    std::string Identifier; // as scanned, such as "]E0"; empty when none
    TSymbology Kind = TSymbology::None;
    std::string Code; // trimmed, without the identifier
};

// Splits a trimmed code into its identifier and the code after it (trimmed
// again: GS1-128 may send its leading FNC1 as GS). A code that begins with the
// shelf separator is a shelf code as it stands, even where the separator is
// "]" and a shelf's name looks like an identifier.
TScannedCode ReadSymbology(const std::string& code, const std::string& separator);

// Parses a product code as its identifier says: a GS1 element string as a
// Karekod; a linear code as a barcode only, whatever its length (never a
// malformed Karekod); any other as the parser always does.
void ParseScannedCode(TBarkodRec& rec, const TScannedCode& code, bool showError);

} // namespace kovrin
