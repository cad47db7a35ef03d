#pragma once
// Everything the program does on the host database, on one attachment, from
// one thread: the attach, the version check, product lookups, carrying counted
// rows and reading the whole product list for the catalogue. Every call is
// bounded by the call watch.

#include "config/settings.h"
#include "firebird/fb_attachment.h"
#include "firebird/fb_statement.h"
#include "firebird/fb_transaction.h"
#include "server/call_watch.h"
#include "server/catalogue.h"
#include "server/link_state.h"
#include "store/local_store.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kovrin {

// Where and as whom the server is reached.
struct TServerTarget {
    std::string Database; // BuildDatabaseName of the settings
    TCredentials Account;
    int ConnectTimeoutSeconds = 0; // 0: the client's own
    TFbWireCrypt WireCrypt = TFbWireCrypt::Enabled;
};

// A row of V_STOK as the catalogue keeps it.
struct TStockRow {
    std::string BARKOD;
    int SKOD = 0;
    std::string BARKOD1;
    std::string STOKADI;
};

class TServerSession {
  public:
    // Stop, when given, ends the wait for a host that does not answer.
    TServerSession(TCallWatch& watch, std::chrono::milliseconds callLimit,
                   const std::atomic<bool>* stop = nullptr);
    ~TServerSession();
    TServerSession(const TServerSession&) = delete;
    TServerSession& operator=(const TServerSession&) = delete;

    // Throws TFbError (a lost link, in the client's words) when the target's
    // host does not answer a TCP connect within its ConnectTimeoutSeconds;
    // nothing when that is 0.
    void Probe(const TServerTarget& target) const;
    // Attaches and reads the link's state (CheckLink); throws TFbError. The
    // watch bounds every later call on it. The host is probed first unless
    // the caller did (Probed).
    enum class TProbe { First, Done };
    void Attach(const TServerTarget& target, TProbe probe = TProbe::First);
    // Drops the attachment (quietly and at once, also when the link is dead).
    // Every statement and cursor of it goes too: a later use throws.
    void Detach(TFbDetach how = TFbDetach::Abort) noexcept;
    // Ends an idle attachment the normal way when its link answers a ping
    // within Limit, else drops it as Detach does.
    void Close(std::chrono::milliseconds limit) noexcept;
    bool Attached() const { return db_.Attached(); }
    // The generation of the attachment at the call watch.
    unsigned long Generation() const { return generation_; }
    // The link of the last attach, as the server saw it.
    const TLinkState& Link() const { return link_; }
    void SetCallLimit(std::chrono::milliseconds limit) { callLimit_ = limit; }

    // One round trip, bounded by Limit; throws TFbError when the link is gone.
    void Ping(std::chrono::milliseconds limit);
    // GEN_ID(DBVERSIYON,0); throws TFbError.
    int ReadVersion();
    // Prepares the lookup, so that each FindProduct costs one round trip.
    void PrepareLookup();
    // The first V_STOK row of the barcode; throws TFbError, also when the
    // lookup was not prepared on this attachment.
    std::optional<TProduct> FindProduct(const std::string& barcode);
    // Writes Rows (at most BatchRows) in one statement and one transaction,
    // which waits for every other writer of ROBOT: without a unique key on the
    // server, two first writes of the same pair at once would make two rows.
    // Throws TFbError; nothing is written then.
    void SendBatch(const std::vector<TRobotRow>& rows);
    // Writes Rows one statement each in one transaction and commits what went
    // through. The rows that failed, by index, with the server's error text.
    // A lost connection is thrown.
    std::vector<std::pair<std::size_t, std::string>> SendEach(const std::vector<TRobotRow>& rows);

    // Every row of V_STOK, read in one snapshot; throws TFbError. NextStock
    // throws when the read is not open (its attachment was dropped).
    void OpenStock();
    bool NextStock(TStockRow& row);
    void CloseStock() noexcept;

  private:
    TFbTransactionOptions WriteOptions() const;
    void BindRow(TFbStatement& statement, int row, const TRobotRow* values);

    TCallWatch& watch_;
    std::chrono::milliseconds callLimit_;
    const std::atomic<bool>* stop_;
    unsigned long generation_ = 0;
    TFbAttachment db_;
    TLinkState link_;
    // Lookups share one read-only transaction, which holds nothing up on the server.
    std::unique_ptr<TFbTransaction> read_;
    std::unique_ptr<TFbStatement> QMASTER;
    std::unique_ptr<TFbStatement> batch_;
    std::unique_ptr<TFbStatement> single_;
    std::unique_ptr<TFbTransaction> stockRead_;
    std::unique_ptr<TFbStatement> stock_;
};

} // namespace kovrin
