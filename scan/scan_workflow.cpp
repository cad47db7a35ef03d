#include "scan/scan_workflow.h"

#include "common/infobox.h"
#include "common/text.h"
#include "config/log.h"
#include "config/log_categories.h"
#include "scan/symbology.h"
#include "store/local_store.h"
#include "store/robot_store.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>

namespace kovrin {

TScanWorkflow::TScanWorkflow(TScanParts parts) : p(parts) {}

void TScanWorkflow::ProcessScan(const std::string& memoText) {
    if (waiting_) {
        queued_.push_back([this, memoText] { HandleCode(memoText); });
        return;
    }
    HandleCode(memoText);
}

void TScanWorkflow::RunQueued() {
    while (!waiting_ && !queued_.empty()) {
        const std::function<void()> next = std::move(queued_.front());
        queued_.pop_front();
        next();
    }
}

void TScanWorkflow::HandleCode(const std::string& memoText) {
    const TScannedCode scanned = ReadSymbology(Trim(memoText), p.Settings.BarcodeSeparator);
    FScanCode = scanned.Code;
    if (Copy(FScanCode, 1, 1) == p.Settings.BarcodeSeparator) {
        // Shown as a row keeps it: what the operator sees is what the server gets.
        const std::string shelf = CutUtf8(
            Copy(FScanCode, 2, static_cast<long long>(FScanCode.size())), TMemDataset::RafSize);
        if (!ChangeShelf(shelf)) {
            FScanCode.clear();
            return;
        }
        // Opened afresh: the rows it gets replace its stored ones, so the boxes
        // remembered on it count again.
        ForgetShelfBoxes(shelf);
        p.Screen.ShowInfo(shelf, TInfoMode::Shelf);
        p.Screen.ShowInfo("", TInfoMode::Barcode);
    } else {
        TBarkodRec rec;
        ParseScannedCode(rec, scanned, true);
        LastCode = rec;
        if (!LastCode.Gecerli && Beep)
            Beep();
        const std::optional<TBox> box = BoxOf(LastCode, FScanCode);
        if (LastCode.Gecerli && LastCode.Karekod)
            FindProduct(LastCode.Barkod, box);
        else
            FindProduct(FScanCode, box);
    }
    FScanCode.clear();
}

// The rows of the shelf just finished go into the local store, then the new
// shelf into the journal. The store missing, unreadable or busy keeps the shelf:
// its counts must not be left behind under a shelf the screen no longer shows.
// A journal that cannot take the new shelf keeps it too; the rows the store
// took are then written again at the next shelf code, to the same counts.
bool TScanWorkflow::ChangeShelf(const std::string& shelf) {
    const TMemDataset before = p.RX;
    std::vector<TRxRow> written;
    if (p.RX.RecordCount() > 0) {
        bool ok = false;
        try {
            ok = StoreRobotRows(p.SDB, p.RX);
        } catch (const std::exception& e) {
            InfoBox(std::string(StoreFailedMessage) + e.what());
            return false;
        }
        for (std::size_t i = 0; i < p.RX.RecordCount(); ++i) {
            if (p.RX.Rows()[i].DURUM.value_or(0) == 1 && before.Rows()[i].DURUM.value_or(0) != 1)
                written.push_back(p.RX.Rows()[i]);
        }
        if (ok)
            PurgeStoredRX(p.RX);
    }
    try {
        p.Journal.SaveAll(p.RX.Rows(), shelf, written);
    } catch (const TDatabaseError& e) {
        p.RX = before;
        TellNotDurable(e.what());
        return false;
    }
    return true;
}

void TScanWorkflow::TellNotDurable(const std::string& reason) {
    if (Beep)
        Beep();
    InfoBox(std::string(CountNotSavedMessage) + ": " + reason);
}

void TScanWorkflow::FindProduct(const std::string& C, const std::optional<TBox>& box) {
    waiting_ = true;
    p.Screen.SetWaiting(C);
    p.Server.Lookup(C, std::chrono::milliseconds(p.Settings.LookupWaitMs),
                    [this, C, box](const TLookupResult& answer) {
                        waiting_ = false;
                        p.Screen.SetWaiting({});
                        ShowProduct(C, answer, box);
                        RunQueued();
                    });
}

void TScanWorkflow::ShowProduct(const std::string& C, const TLookupResult& answer,
                                const std::optional<TBox>& box) {
    std::optional<TProduct> product;
    bool fromCatalogue = false;
    if (answer.Outcome == TLookupOutcome::Found) {
        product = answer.Product;
    } else if (answer.Outcome != TLookupOutcome::NotFound) {
        if (answer.Outcome == TLookupOutcome::Failed && !lookupFailureTold_) {
            // The link is fine but the server cannot answer (view missing, no
            // right): the catalogue answers meanwhile.
            lookupFailureTold_ = true;
            Tell(LogScan, "the server's product lookup failed: " + answer.Reason);
            InfoBox(std::string(LookupFailedMessage) + ": " + answer.Reason);
        }
        // Out of the server's reach the catalogue answers, at once.
        product = p.Catalogue.Find(C);
        fromCatalogue = product.has_value();
    }
    p.Screen.ShowInfo("", TInfoMode::Barcode);
    if (product) {
        p.Screen.ShowInfo(C, TInfoMode::Barcode);
        p.Screen.ShowInfo(product->STOKADI, TInfoMode::Product);
        p.Screen.LSTOKADITag = product->SKOD;
        p.Screen.FromCatalogue = fromCatalogue;
        p.Screen.SetMiktar(1);
        productNames_[product->SKOD] = product->STOKADI;
        if (BoxCountedBefore(box))
            return;
        // Remembered once durably counted: a box remembered but not counted would be lost.
        if (StoreInRX(p.Screen.LRAF, product->BARKOD1, p.Screen.LSTOKADITag, p.Screen.GetMiktar()))
            RememberBox(box);
        else
            p.Screen.ShowInfo(NotCountedText, TInfoMode::Barcode);
    } else {
        p.Screen.ShowInfo(NotFoundText, TInfoMode::Barcode);
        if (Beep)
            Beep();
    }
}

bool TScanWorkflow::StoreInRX(const std::string& R, const std::string& B, int K, int Q) {
    if (R.empty() || K == 0)
        return true;
    // A row per product and shelf: after a failed write the old shelf's rows
    // wait in RX for their own shelf.
    const bool existing = p.RX.Locate(K, R);
    TRxRow row = existing ? p.RX.Current() : TRxRow{};
    row.SKOD = K;
    row.BARKOD1 = CutUtf8(B, TMemDataset::BarkodSize);
    row.RAF = CutUtf8(R, TMemDataset::RafSize);
    // A row written before a failed write still carries its mark; the count
    // taken now must be written too, not purged with the old mark.
    row.DURUM.reset();
    const int N = existing && !FSpinning ? static_cast<int>(row.MIKTAR) + Q : Q;
    row.MIKTAR = std::clamp(N, 1, MaxMiktar);
    // Durable first: the screen never shows a count that a stop could lose.
    try {
        p.Journal.SaveRow(row);
    } catch (const TDatabaseError& e) {
        TellNotDurable(e.what());
        return false;
    }
    p.Screen.SetMiktar(static_cast<int>(row.MIKTAR));
    if (existing)
        p.RX.Post(std::move(row));
    else
        p.RX.Append(std::move(row));
    return true;
}

void TScanWorkflow::SpinButtonClick(bool up) {
    if (waiting_) {
        queued_.push_back([this, up] { SetCount(up); });
        return;
    }
    SetCount(up);
}

void TScanWorkflow::SetCount(bool up) {
    const int shown = p.Screen.GetMiktar();
    const int Q = SpinMiktar(shown, up, FStep);
    FSpinning = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{FSpinning};
    p.Screen.SetMiktar(Q);
    // A change that could not be kept is not shown either.
    if (!StoreInRX(p.Screen.LRAF, p.Screen.LBARKOD, p.Screen.LSTOKADITag, p.Screen.GetMiktar()))
        p.Screen.SetMiktar(shown);
}

std::string TScanWorkflow::AppFile(const char* name) const {
    return p.Settings.AppDir + name;
}

// Whether the rows of RX are in the journal, as every change put them there;
// where they are not (the file gone, a write lost), they are put there now.
std::string TScanWorkflow::JournalHoldsRX() {
    const auto same = [](const TRxRow& a, const TRxRow& b) {
        return a.SKOD == b.SKOD && a.RAF == b.RAF && a.BARKOD1 == b.BARKOD1 && a.MIKTAR == b.MIKTAR;
    };
    try {
        if (QFile::exists(QString::fromStdString(p.Journal.Path()))) {
            const std::vector<TRxRow> held = p.Journal.Rows();
            if (std::equal(held.begin(), held.end(), p.RX.Rows().begin(), p.RX.Rows().end(), same))
                return {};
        } else {
            // Deleted while open: what it holds is nowhere a start would look.
            p.Journal.Close();
        }
    } catch (const std::exception&) {
        // Unreadable: written anew below.
    }
    try {
        p.Journal.SaveAll(p.RX.Rows(), p.Screen.LRAF);
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

bool TScanWorkflow::SaveCountedRows() {
    std::vector<TRxRow> unwritten;
    for (const TRxRow& row : p.RX.Rows()) {
        if (row.DURUM.value_or(0) != 1)
            unwritten.push_back(row);
    }
    if (unwritten.empty()) {
        try {
            p.Journal.SaveAll({}, "");
        } catch (const std::exception&) {
            // Nothing counted waits in it: a shelf coming back at the next start is all.
        }
        return true;
    }
    std::string failure;
    bool stored = false;
    try {
        stored = StoreRobotRows(p.SDB, p.RX);
        // A refused row was reported by the writer.
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (stored) {
        PurgeStoredRX(p.RX);
        try {
            // The next start begins afresh, as after any close.
            p.Journal.SaveAll({}, "");
        } catch (const std::exception& e) {
            // The rows and the shelf come back at the next start and are written
            // again to the same counts.
            Tell(LogScan, std::string("the journal was not emptied: ") + e.what());
        }
        return true;
    }
    unwritten.clear();
    for (const TRxRow& row : p.RX.Rows()) {
        if (row.DURUM.value_or(0) != 1)
            unwritten.push_back(row);
    }
    const std::string storeFailure =
        failure.empty() ? std::string() : std::string(StoreFailedMessage) + failure + "\r\n";
    const std::string journalFailure = JournalHoldsRX();
    if (journalFailure.empty()) {
        InfoBox(storeFailure + RowsKeptMessage);
        return true;
    }
    const std::string notKept =
        storeFailure + CountNotSavedMessage + ": " + journalFailure + "\r\n";
    if (!QuestionBox(notKept + LeaveWithoutRowsQuestion) ||
        !QuestionBox(ConfirmLossQuestion + std::to_string(unwritten.size())))
        return false;
    // Left without them, as the operator confirmed twice: support finds them here.
    for (const TRxRow& row : unwritten) {
        char miktar[32];
        std::snprintf(miktar, sizeof miktar, "%g", row.MIKTAR);
        Tell(LogScan, "unsaved row SKOD=" + std::to_string(row.SKOD) + " BARKOD1=" + row.BARKOD1 +
                          " RAF=" + row.RAF + " MIKTAR=" + miktar);
    }
    return true;
}

// Each Karekod box once. The memory of the boxes is local, so the check is
// the same whether the server or the catalogue found the product. A memory
// that fails is reported and skipped: a box counted twice can be set right
// with minus, a box not counted would be lost.

namespace {

long long Now() {
    return QDateTime::currentSecsSinceEpoch();
}

void ReportSerialMemory(const std::exception& e) {
    Tell(LogScan, std::string("the memory of the boxes counted: ") + e.what());
}

} // namespace

void TScanWorkflow::OpenSerialMemory() {
    try {
        p.Serials.Open(p.Settings.AppDir + SerialMemoryFileName, p.Settings.SerialMemoryDays,
                       Now());
    } catch (const std::exception& e) {
        ReportSerialMemory(e);
    }
}

std::optional<TScanWorkflow::TBox> TScanWorkflow::BoxOf(const TBarkodRec& rec,
                                                        const std::string& code) {
    if (!rec.Gecerli || !rec.Karekod || rec.SeriNo.empty())
        return std::nullopt;
    // The GTIN's first digit (the packaging level) before the 13 that the record keeps.
    return TBox{NormalizeCode(Copy(code, 3, 1)) + rec.Barkod, rec.SeriNo};
}

bool TScanWorkflow::BoxCountedBefore(const std::optional<TBox>& box) {
    if (!box || p.Screen.LRAF.empty())
        return false;
    std::optional<std::string> shelf;
    try {
        shelf = p.Serials.ShelfOf(box->Gtin, box->SeriNo, Now());
    } catch (const std::exception& e) {
        ReportSerialMemory(e);
        return false;
    }
    if (!shelf)
        return false;
    // The count shown is the product's count here, from which plus and minus go on.
    if (p.RX.Locate(p.Screen.LSTOKADITag, p.Screen.LRAF))
        p.Screen.SetMiktar(static_cast<int>(p.RX.Current().MIKTAR));
    p.Screen.ShowBarcodeNote(BoxCountedText + *shelf);
    if (CountedBeep)
        CountedBeep();
    return true;
}

void TScanWorkflow::RememberBox(const std::optional<TBox>& box) {
    // Without a shelf or a stock number nothing was counted.
    if (!box || p.Screen.LRAF.empty() || p.Screen.LSTOKADITag == 0)
        return;
    try {
        p.Serials.Remember(box->Gtin, box->SeriNo, p.Screen.LRAF, Now());
    } catch (const std::exception& e) {
        ReportSerialMemory(e);
    }
}

void TScanWorkflow::ForgetShelfBoxes(const std::string& shelf) {
    if (shelf.empty())
        return;
    try {
        p.Serials.ForgetShelf(shelf);
    } catch (const std::exception& e) {
        ReportSerialMemory(e);
    }
}

std::vector<TShelfLine> TScanWorkflow::ShelfLines() {
    return kovrin::ShelfLines(p.RX, p.Screen.LRAF, [this](const TRxRow& row) {
        if (const auto known = productNames_.find(row.SKOD); known != productNames_.end())
            return known->second;
        // A row counted before a restart: the catalogue may know its name.
        const std::optional<TProduct> product = p.Catalogue.Find(row.BARKOD1);
        return product ? product->STOKADI : std::string();
    });
}

void TScanWorkflow::ChooseShelfLine(const TShelfLine& line) {
    if (waiting_) {
        queued_.push_back([this, line] { ShowChosenLine(line); });
        return;
    }
    ShowChosenLine(line);
}

// The line was read when the list opened; an answer that came since may have
// counted its product again, and a shelf code may have closed its shelf.
void TScanWorkflow::ShowChosenLine(const TShelfLine& line) {
    if (!p.RX.Locate(line.SKOD, CutUtf8(p.Screen.LRAF, TMemDataset::RafSize)))
        return;
    TShelfLine current = line;
    current.MIKTAR = static_cast<int>(p.RX.Current().MIKTAR);
    ShowShelfLine(p.Screen, current);
}

} // namespace kovrin
