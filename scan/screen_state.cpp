#include "scan/screen_state.h"

#include "common/text.h"
#include "scan/product_name.h"

#include <charconv>

namespace kovrin {

void TScreenState::ShowInfo(const std::string& Text, TInfoMode Mode) {
    switch (Mode) {
    case TInfoMode::Title: {
        const long long P = Pos(" ", Text);
        LblCon = Copy(Text, 1, P);
        const long long Q = NextPos(" ", Text, P + 1);
        LblCon1 = Copy(Text, P + 1, Q - P - 2);
        LblCon2 = Copy(Text, Q, static_cast<long long>(Text.size()));
        break;
    }
    case TInfoMode::Shelf:
        LRAF = Text;
        break;
    case TInfoMode::Barcode:
        LBARKOD = Text;
        LBARKODNote.clear();
        LSTOKADI.clear();
        LSTOKADI1.clear();
        LSTOKADI2.clear();
        LSTOKADITag = 0;
        FromCatalogue = false;
        SetMiktar(1);
        break;
    case TInfoMode::Product: {
        std::array<std::string, 3> lines = ProductNameLines(Text);
        LSTOKADI = std::move(lines[0]);
        LSTOKADI1 = std::move(lines[1]);
        LSTOKADI2 = std::move(lines[2]);
        LSTOKADITag = 0;
        break;
    }
    default:
        return;
    }
    if (Changed)
        Changed();
}

void TScreenState::SetWaiting(const std::string& code) {
    if (Waiting == code)
        return;
    Waiting = code;
    if (Changed)
        Changed();
}

int TScreenState::GetMiktar() const {
    int value = 0;
    const char* first = EdMIKTAR.data();
    const char* last = first + EdMIKTAR.size();
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (EdMIKTAR.empty() || ec != std::errc() || ptr != last)
        return 1;
    return value;
}

void TScreenState::SetMiktar(int Value) {
    if (Value < 1)
        Value = 1;
    if (Value > MaxMiktar)
        Value = MaxMiktar;
    EdMIKTAR = std::to_string(Value);
    if (Changed)
        Changed();
}

void TScreenState::ClearMiktar() {
    EdMIKTAR.clear();
    if (Changed)
        Changed();
}

void TScreenState::ShowBarcodeNote(const std::string& Text) {
    LBARKODNote = Text;
    if (Changed)
        Changed();
}

long long NextPos(const std::string& Sub, const std::string& S, long long Start) {
    if (Start <= 1)
        return 0;
    const std::string T = Trim(Copy(S, Start, static_cast<long long>(S.size())));
    const long long K = Pos(Sub, T);
    return K > 0 ? Start + K : 0;
}

std::int16_t StepFor(bool check5Down, bool check10Down) {
    if (check5Down)
        return 5;
    if (check10Down)
        return 10;
    return 1;
}

int SpinMiktar(int current, bool up, int step) {
    if (up) {
        if (current < MaxMiktar)
            current += step;
    } else if (current > 1) {
        current -= step;
    }
    return current;
}

} // namespace kovrin
