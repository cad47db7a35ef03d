// The start's half of the durable count: the book brings the shelf, RX and
// the boxes counted back as the screen last showed them, and the rows an
// earlier version left in its unsaved-rows file join them. Nothing read back
// is trusted: a refused entry is kept aside in the .bad file (never deleted)
// and told, and a recovered count never replaces a newer one. A book that
// cannot be read yet is never written: every action tries it again.

#include "common/infobox.h"
#include "common/turkish_reason.h"
#include "config/log.h"
#include "config/log_categories.h"
#include "scan/scan_workflow.h"
#include "store/recovered_entry.h"
#include "store/unsaved_rows.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace kovrin {
namespace {

long long WallNow() {
    return QDateTime::currentSecsSinceEpoch();
}

// Keeps one refused entry aside and notes it for the operator; false when the
// .bad file could not take it (the entry then stays where it is).
bool Refuse(const std::string& badPath, const std::string& source, const std::string& reason,
            const std::string& text, std::vector<std::string>& refused) {
    Tell(LogScan, source + " refused: " + reason);
    refused.push_back(source + ": " + reason);
    if (KeepBadEntry(badPath, source, reason, text))
        return true;
    Tell(LogScan, badPath + " could not be written; the entry stays in " + source);
    return false;
}

} // namespace

void TScanWorkflow::RestoreCounts() {
    p.Book.Configure(p.Settings.AppDir, p.Settings.SerialMemoryDays);
    const TBookRead read = p.Book.Read(WallNow());
    if (!p.Book.Loaded()) {
        Tell(LogScan, p.Book.Path() + " could not be read: " + p.Book.UnreadReason());
        // Every action will say so too; the operator learns it before the first.
        InfoBox(std::string(BookUnreadMessage) + ": " + ReasonForWorker(p.Book.UnreadReason()));
        return;
    }
    TellRead(read);
}

bool TScanWorkflow::BookReady() {
    if (p.Book.Loaded())
        return true;
    TBookRead read;
    if (p.Book.Ready(WallNow(), &read)) {
        Tell(LogScan, p.Book.Path() + " read at last");
        TellRead(read);
        return true;
    }
    Tell(LogScan, p.Book.Path() + " still cannot be read: " + p.Book.UnreadReason());
    if (Beep)
        Beep();
    InfoBox(std::string(BookUnreadMessage) + ": " + ReasonForWorker(p.Book.UnreadReason()));
    return false;
}

void TScanWorkflow::TellRead(const TBookRead& read) {
    std::vector<std::string> refused;
    if (!read.SetAsideAs.empty()) {
        Tell(LogScan,
             p.Book.Path() + " refused: " + read.SetAsideReason + "; kept as " + read.SetAsideAs);
        InfoBox(BookSetAsideMessage);
    }
    for (const TRefusedEntry& entry : read.Refused) {
        Tell(LogScan, entry.Source + " refused: " + entry.Reason);
        refused.push_back(entry.Source + ": " + entry.Reason);
    }
    if (read.KeptAside < read.Refused.size())
        Tell(LogScan, p.Book.BadPath() + " could not take " +
                          std::to_string(read.Refused.size() - read.KeptAside) +
                          " refused entries; they stay in the book");
    p.Screen.ShowInfo(p.Book.Shelf(), TInfoMode::Shelf);
    TakeUnsavedRowsFile(refused);
    if (!refused.empty())
        InfoBox(std::string(EntriesRefusedMessage) + " (" + std::to_string(refused.size()) +
                "): " + refused.front());
}

// The file an earlier version wrote at a close: its rows join RX (to be written
// at the next shelf code or close) unless a newer count of their pair is known,
// its damaged lines go to the .bad file, and once all of it is in the book or
// kept aside the file goes. A file that cannot be read stays where it is.
void TScanWorkflow::TakeUnsavedRowsFile(std::vector<std::string>& refused) {
    const std::string path = AppFile(UnsavedRowsFileName);
    const QFileInfo info(QString::fromStdString(path));
    if (!info.exists()) {
        try {
            // The times of written pairs matter only while such a file waits.
            p.Book.ForgetWritten();
        } catch (const TDatabaseError&) {
        }
        return;
    }
    const std::string badPath = AppFile(BadEntriesFileName);
    const qint64 written = info.lastModified().toMSecsSinceEpoch();
    bool allKept = true;
    try {
        std::vector<TRxRow> taken;
        for (const TUnsavedLine& line : ReadUnsavedRows(path)) {
            const std::string source =
                UnsavedRowsFileName + std::string(" line ") + std::to_string(line.Number);
            if (!line.Row) {
                allKept &= Refuse(badPath, source, line.Reason, line.Text, refused);
                continue;
            }
            const TRxRow& row = *line.Row;
            const qint64 newest = p.Book.NewestStamp(row.SKOD, row.RAF);
            if (newest > written) {
                allKept &= Refuse(
                    badPath, source,
                    "a newer count of SKOD " + std::to_string(row.SKOD) + " on RAF " + row.RAF +
                        " was taken at " +
                        QDateTime::fromMSecsSinceEpoch(newest).toString(Qt::ISODate).toStdString(),
                    line.Text, refused);
                continue;
            }
            // Later lines of the file are newer than earlier ones.
            taken.push_back(row);
        }
        p.Book.Merge(taken, WallNow());
    } catch (const TDatabaseError& e) {
        Tell(LogScan, path + " was not taken in: " + e.what());
        InfoBox(std::string(CountNotSavedMessage) + ": " + ReasonForWorker(e.what()));
        return;
    }
    if (allKept && !QFile::remove(QString::fromStdString(path)))
        Tell(LogScan, path + " was taken in but could not be removed");
}

} // namespace kovrin
