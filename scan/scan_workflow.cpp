#include "scan/scan_workflow.h"

#include "common/infobox.h"
#include "common/text.h"
#include "common/turkish_reason.h"
#include "config/log.h"
#include "config/log_categories.h"
#include "scan/symbology.h"
#include "store/row_rule.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>

namespace kovrin {

namespace {

long long WallNow() {
    return QDateTime::currentSecsSinceEpoch();
}

} // namespace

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
        const bool again = p.Book.Loaded() && !shelf.empty() && shelf == p.Book.Shelf();
        if (!BookReady() || !ChangeShelf(shelf)) {
            FScanCode.clear();
            return;
        }
        noShelfTold_ = false;
        p.Screen.LRAFNote =
            again && p.Settings.ShelfAgain == TShelfAgain::Recount ? ShelfRestartsText : "";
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
// shelf into the book. The store missing, unreadable or busy keeps the shelf:
// its counts must not be left behind under a shelf the screen no longer shows.
// A row the store refuses stays in the book and holds back no other; the new
// shelf becomes current all the same. A book that cannot take the new shelf
// keeps the old one; the rows the store took are then written again at the
// next shelf code, to the same counts.
bool TScanWorkflow::ChangeShelf(const std::string& shelf) {
    TStoreWrite write;
    try {
        // Going on, the rows written stay in RX: a product scanned again adds
        // to its count, and the shelf opened again continues from it.
        write = p.Book.ChangeShelf(p.SDB, shelf, WallNow(),
                                   p.Settings.ShelfAgain == TShelfAgain::Continue);
    } catch (const TStoreError& e) {
        InfoBox(std::string(StoreFailedMessage) + e.what());
        return false;
    } catch (const TDatabaseError& e) {
        TellNotDurable(e.what());
        return false;
    }
    TellRefusedRows(write.Refused);
    return true;
}

void TScanWorkflow::TellRefusedRows(const std::vector<TRefusedRow>& refused) {
    std::string told;
    for (const TRefusedRow& r : refused) {
        Tell(LogScan, "the store refused SKOD " + std::to_string(r.Row.SKOD) + " on RAF " +
                          r.Row.RAF + ": " + r.Reason);
        const std::pair<int, std::string> pair{r.Row.SKOD, r.Row.RAF};
        if (std::find(refusalsTold_.begin(), refusalsTold_.end(), pair) != refusalsTold_.end())
            continue;
        refusalsTold_.push_back(pair);
        if (told.empty())
            told = std::string(StoreFailedMessage) + r.Reason;
        told += std::string("\r\n") + RowRefusedText + r.Row.BARKOD1 + " (" +
                std::to_string(r.Row.SKOD) + "), raf " + r.Row.RAF;
    }
    if (!told.empty())
        InfoBox(told);
}

void TScanWorkflow::TellNotDurable(const std::string& reason) {
    // The worker reads the reason in Turkish; the log keeps SQLite's own text.
    Tell(LogScan, "a count was not taken: " + reason);
    if (Beep)
        Beep();
    InfoBox(std::string(CountNotSavedMessage) + ": " + ReasonForWorker(reason));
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
        shownBarkod1_ = product->BARKOD1;
        refusedBoxShown_ = false;
        if (BoxCountedBefore(box))
            return;
        if (p.Screen.LRAF.empty()) {
            // Shown, not counted: the operator learns why, once.
            if (!noShelfTold_) {
                noShelfTold_ = true;
                p.Screen.LRAFNote = ShelfFirstText;
                p.Screen.ShowInfo(p.Screen.LRAF, TInfoMode::Shelf);
                if (Beep)
                    Beep();
            }
            return;
        }
        // The box is remembered in the same commit as its count.
        if (!StoreInRX(p.Screen.LRAF, product->BARKOD1, p.Screen.LSTOKADITag, p.Screen.GetMiktar(),
                       box))
            p.Screen.ShowInfo(NotCountedText, TInfoMode::Barcode);
    } else {
        // The back office learns which labels are no product.
        qCInfo(LogScan).noquote() << "no product for code" << QString::fromStdString(C)
                                  << "on shelf" << QString::fromStdString(p.Screen.LRAF);
        p.Screen.ShowInfo(NotFoundText, TInfoMode::Barcode);
        if (Beep)
            Beep();
    }
}

bool TScanWorkflow::StoreInRX(const std::string& R, const std::string& B, int K, int Q,
                              const std::optional<TBox>& box) {
    if (R.empty() || K == 0)
        return true;
    if (!BookReady())
        return false;
    // A row per product and shelf: after a failed write the old shelf's rows
    // wait in RX for their own shelf.
    const std::optional<TRxRow> existing = p.Book.Row(K, R);
    TRxRow row = existing.value_or(TRxRow{});
    row.SKOD = K;
    // Plus and minus keep the barcode the scan set: the product's main one.
    row.BARKOD1 = existing && FSpinning ? existing->BARKOD1 : CutUtf8(B, TMemDataset::BarkodSize);
    row.RAF = CutUtf8(R, TMemDataset::RafSize);
    // A row written before a failed write still carries its mark; the count
    // taken now must be written too, not purged with the old mark.
    row.DURUM.reset();
    const int N = existing && !FSpinning ? static_cast<int>(row.MIKTAR) + Q : Q;
    row.MIKTAR = std::clamp(N, 1, MaxMiktar);
    if (const std::string problem = RowProblem(row); !problem.empty()) {
        Tell(LogScan, "a count refused by the row rule: " + problem);
        TellNotDurable(problem);
        return false;
    }
    // Durable first: the screen never shows a count that a stop could lose.
    try {
        p.Book.Save(row, box, WallNow());
    } catch (const TDatabaseError& e) {
        TellNotDurable(e.what());
        return false;
    }
    p.Screen.SetMiktar(static_cast<int>(row.MIKTAR));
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
    // A box refused as counted before makes no row on a shelf where its product has none.
    if (refusedBoxShown_ && !p.Book.Row(p.Screen.LSTOKADITag, p.Screen.LRAF))
        return;
    const int shown = p.Screen.GetMiktar();
    const int Q = SpinMiktar(shown, up, FStep);
    FSpinning = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{FSpinning};
    p.Screen.SetMiktar(Q);
    // A change that could not be kept is not shown either.
    if (!StoreInRX(p.Screen.LRAF, shownBarkod1_, p.Screen.LSTOKADITag, p.Screen.GetMiktar()))
        p.Screen.SetMiktar(shown);
}

std::string TScanWorkflow::AppFile(const char* name) const {
    return p.Settings.AppDir + name;
}

bool TScanWorkflow::SaveCountedRows() {
    // A book never read holds what it held: nothing may overwrite it.
    if (!p.Book.Loaded())
        return true;
    std::string failure;
    try {
        const TStoreWrite write = p.Book.WriteRows(p.SDB, WallNow());
        TellRefusedRows(write.Refused);
        if (write.Refused.empty())
            return true;
    } catch (const TStoreError& e) {
        failure = std::string(StoreFailedMessage) + e.what() + "\r\n";
    } catch (const TDatabaseError& e) {
        // The store took the rows; the book still holds them and writes them
        // again at the next start's first shelf code, to the same counts.
        Tell(LogScan, std::string("the book did not record the rows written: ") + e.what());
        return true;
    }
    // Every row the book holds is durable there already, unless its file went.
    const std::string bookFailure = p.Book.EnsureOnDisk(WallNow());
    if (bookFailure.empty()) {
        InfoBox(failure + RowsKeptMessage);
        return true;
    }
    std::vector<TRxRow> unwritten;
    for (const TRxRow& row : p.Book.RX().Rows()) {
        if (row.DURUM.value_or(0) != 1)
            unwritten.push_back(row);
    }
    const std::string notKept = failure + CountNotSavedMessage + ": " + bookFailure + "\r\n";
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

// Each Karekod box once. The memory of the boxes is the book's, so the check
// is the same whether the server or the catalogue found the product. A check
// that fails is reported and skipped: a box counted twice can be set right
// with minus, a box not counted would be lost.

std::optional<TBox> TScanWorkflow::BoxOf(const TBarkodRec& rec, const std::string& code) {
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
        shelf = p.Book.BoxShelf(*box);
    } catch (const std::exception& e) {
        Tell(LogScan, std::string("the memory of the boxes counted: ") + e.what());
        return false;
    }
    if (!shelf)
        return false;
    // The count shown is the product's count here, from which plus and minus go
    // on; none when it has none on this shelf.
    refusedBoxShown_ = true;
    if (const std::optional<TRxRow> row = p.Book.Row(p.Screen.LSTOKADITag, p.Screen.LRAF))
        p.Screen.SetMiktar(static_cast<int>(row->MIKTAR));
    else
        p.Screen.ClearMiktar();
    p.Screen.ShowBarcodeNote(BoxCountedText + *shelf);
    if (CountedBeep)
        CountedBeep();
    return true;
}

std::vector<TShelfLine> TScanWorkflow::ShelfLines() {
    return kovrin::ShelfLines(p.Book.RX(), p.Screen.LRAF, [this](const TRxRow& row) {
        if (const auto known = productNames_.find(row.SKOD); known != productNames_.end())
            return known->second;
        // A row counted before a restart: the catalogue may know its name.
        const std::optional<TProduct> product = p.Catalogue.Find(row.BARKOD1);
        return product ? product->STOKADI : std::string();
    });
}

bool TScanWorkflow::RemoveShelfLine(const TShelfLine& line) {
    const std::string& shelf = p.Screen.LRAF;
    if (!p.Book.Row(line.SKOD, shelf))
        return true;
    try {
        p.Book.Remove(line.SKOD, shelf, WallNow());
    } catch (const TDatabaseError& e) {
        TellNotDurable(e.what());
        return false;
    }
    Tell(LogScan, "a line taken back: SKOD " + std::to_string(line.SKOD) + " on RAF " + shelf);
    if (p.Screen.LSTOKADITag == line.SKOD)
        p.Screen.ClearMiktar();
    return true;
}

int TScanWorkflow::RowsWaiting(int unsent) const {
    const std::vector<TRxRow>& rows = p.Book.RX().Rows();
    return unsent + static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const TRxRow& row) {
               return row.DURUM.value_or(0) != 1;
           }));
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
    const std::optional<TRxRow> row = p.Book.Row(line.SKOD, p.Screen.LRAF);
    if (!row)
        return;
    TShelfLine current = line;
    current.MIKTAR = static_cast<int>(row->MIKTAR);
    shownBarkod1_ = row->BARKOD1;
    ShowShelfLine(p.Screen, current);
}

} // namespace kovrin
