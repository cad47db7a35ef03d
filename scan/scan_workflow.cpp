#include "scan/scan_workflow.h"

#include "common/infobox.h"
#include "common/text.h"
#include "data/robot_store.h"

#include <QString>
#include <cstdio>

namespace kovrin {

TScanWorkflow::TScanWorkflow(TRobotComponents& components, TScreenState& screen_,
                             const TSettings& settings_)
    : c(components), screen(screen_), settings(settings_) {}

void TScanWorkflow::ProcessScan(const std::string& memoText) {
    FScanCode = Trim(memoText);
    if (Copy(FScanCode, 1, 1) == settings.BarcodeSeparator) {
        if (c.RX.RecordCount() > 0 && !WriteShelfRows()) {
            FScanCode.clear();
            return;
        }
        screen.ShowInfo(Copy(FScanCode, 2, static_cast<long long>(FScanCode.size())), 1);
        screen.ShowInfo("", 2);
    } else {
        TBarkodRec rec;
        ParseKarekod(rec, FScanCode, true);
        LastCode = rec;
        if (!LastCode.Gecerli && Beep)
            Beep();
        if (LastCode.Gecerli && LastCode.Karekod)
            FindProduct(LastCode.Barkod);
        else
            FindProduct(FScanCode);
    }
    FScanCode.clear();
}

// The rows of the shelf just finished go into the local store. False when they
// could not be written at all (the store missing or unreadable): the operator is
// told, and the shelf must not change while its counts are still only in memory.
bool TScanWorkflow::WriteShelfRows() {
    bool ok = false;
    try {
        ok = StoreRobotRows(c, c.SDB, c.RX);
    } catch (const std::exception& e) {
        InfoBox(std::string(StoreFailedMessage) + e.what());
        return false;
    }
    if (ok)
        PurgeStoredRX(c.RX);
    return true;
}

void TScanWorkflow::FindProduct(const std::string& C) {
    bool Found = true;
    if (!c.DB.Connected() && SetConGlyph)
        SetConGlyph(1);
    int skod = 0;
    std::string barkod1;
    std::string stokadi;
    try {
        c.QMASTER.Close();
        c.QMASTER.SetParam("BARKOD", QString::fromStdString(C));
        c.QMASTER.Open();
        Found = !c.QMASTER.Eof();
        if (Found) {
            skod = c.QMASTER.FieldAsInteger("SKOD");
            barkod1 = c.QMASTER.FieldAsString("BARKOD1");
            stokadi = c.QMASTER.FieldAsString("STOKADI");
        }
        c.QMASTER.Close();
    } catch (const std::exception&) {
        Found = false;
    }
    screen.ShowInfo("", 2);
    if (Found) {
        screen.ShowInfo(C, 2);
        screen.ShowInfo(stokadi, 3);
        screen.LSTOKADITag = skod;
        screen.SetMiktar(1);
        StoreInRX(screen.LRAF, barkod1, screen.LSTOKADITag, screen.GetMiktar());
    } else {
        screen.ShowInfo(NotFoundText, 2);
        if (Beep)
            Beep();
    }
}

void TScanWorkflow::StoreInRX(const std::string& R, const std::string& B, int K, int Q) {
    if (R.empty() || K == 0)
        return;
    const bool existing = c.RX.Locate(K);
    TRxRow row = existing ? c.RX.Current() : TRxRow{};
    row.SKOD = K;
    row.BARKOD1 = B;
    row.RAF = R;
    // A row written before a failed write still carries its mark; the count
    // taken now must be written too, not purged with the old mark.
    row.DURUM.reset();
    const int N = existing && !FSpinning ? static_cast<int>(row.MIKTAR) + Q : Q;
    screen.SetMiktar(N);
    row.MIKTAR = screen.GetMiktar();
    if (existing)
        c.RX.Post(std::move(row));
    else
        c.RX.Append(std::move(row));
}

void TScanWorkflow::SpinButtonClick(bool up) {
    const int Q = SpinMiktar(screen.GetMiktar(), up, FStep);
    FSpinning = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{FSpinning};
    screen.SetMiktar(Q);
    StoreInRX(screen.LRAF, screen.LBARKOD, screen.LSTOKADITag, screen.GetMiktar());
}

void TScanWorkflow::SaveCountedRows() {
    bool unwritten = false;
    for (const TRxRow& row : c.RX.Rows())
        unwritten = unwritten || row.DURUM.value_or(0) != 1;
    if (!unwritten)
        return;
    try {
        if (StoreRobotRows(c, c.SDB, c.RX))
            PurgeStoredRX(c.RX);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kovrin-robot: counted rows could not be saved at close: %s\n",
                     e.what());
    }
}

} // namespace kovrin
