#include "server/session.h"

#include "firebird/fb_error.h"
#include "firebird/positional_sql.h"
#include "server/robot_batch.h"
#include "server/tcp_probe.h"

namespace kovrin {
namespace {

constexpr const char* VersionSql = "SELECT GEN_ID(DBVERSIYON,0) FROM RDB$DATABASE";
constexpr const char* LookupSql = "SELECT SKOD,BARKOD1,STOKADI FROM V_STOK\nWHERE BARKOD=:BARKOD\n";
constexpr const char* StockSql = "SELECT BARKOD,SKOD,BARKOD1,STOKADI FROM V_STOK";
// The probe's verdict as the client words a host it cannot reach, so that it
// counts as a lost link wherever it is caught.
[[noreturn]] void ThrowNotAnswering(const std::string& database) {
    const std::string host = database.substr(0, database.find(':'));
    const ISC_STATUS status[] = {isc_arg_gds, isc_network_error, isc_arg_string,
                                 reinterpret_cast<ISC_STATUS>(host.c_str()), isc_arg_end};
    throw TFbError(status);
}

} // namespace

TServerSession::TServerSession(TCallWatch& watch, std::chrono::milliseconds callLimit,
                               const std::atomic<bool>* stop)
    : watch_(watch), callLimit_(callLimit), stop_(stop) {}

TServerSession::~TServerSession() {
    Detach();
}

void TServerSession::Probe(const TServerTarget& target) const {
    if (target.ConnectTimeoutSeconds > 0 &&
        !HostAnswers(target.Database, std::chrono::seconds(target.ConnectTimeoutSeconds), stop_))
        ThrowNotAnswering(target.Database);
}

void TServerSession::Attach(const TServerTarget& target, TProbe probe) {
    Detach();
    if (probe == TProbe::First)
        Probe(target);
    try {
        db_.Attach({target.Database, target.Account.User, target.Account.Password,
                    target.ConnectTimeoutSeconds, target.WireCrypt});
    } catch (const TFbError& e) {
        RethrowAttachError(e, target.WireCrypt);
    }
    generation_ = watch_.Watch(db_.Canceller(), db_.Remote());
    try {
        TCallWatch::TCall call(watch_, callLimit_);
        link_ = CheckLink(db_, target.WireCrypt);
    } catch (const TFbError&) {
        Detach();
        throw;
    }
}

void TServerSession::Close(std::chrono::milliseconds limit) noexcept {
    if (!db_.Attached())
        return;
    if (db_.Remote()) {
        // Only a link that answers now is detached the server's way, which
        // waits for its answer; any other is let go at once.
        try {
            Ping(limit);
        } catch (const TFbError&) {
            Detach();
            return;
        }
    }
    Detach(TFbDetach::Graceful);
}

void TServerSession::Detach(TFbDetach how) noexcept {
    const bool attached = db_.Attached();
    // By default the attachment aborts its link before it lets go: nothing
    // here waits on the network, and no call watch is needed.
    stock_.reset();
    stockRead_.reset();
    QMASTER.reset();
    batch_.reset();
    single_.reset();
    read_.reset();
    db_.Detach(how);
    if (attached)
        watch_.Watch(nullptr, false);
}

TFbTransactionOptions TServerSession::WriteOptions() const {
    TFbTransactionOptions options;
    // A writer waits for another one, within the call limit, before its batch
    // counts as a transient conflict and is tried again.
    options.LockTimeoutSeconds = WriteLockWaitSeconds(static_cast<int>(callLimit_.count()));
    options.ProtectedWrite = {"ROBOT"};
    return options;
}

void TServerSession::Ping(std::chrono::milliseconds limit) {
    TCallWatch::TCall call(watch_, limit);
    db_.Ping();
}

int TServerSession::ReadVersion() {
    TCallWatch::TCall call(watch_, callLimit_);
    TFbTransaction transaction(db_, {.ReadOnly = true});
    transaction.Start();
    TFbStatement version(db_);
    version.Prepare(transaction, VersionSql);
    version.Execute(transaction);
    if (!version.Fetch())
        throw TFbError("veritabanı sürümü okunamadı (DBVERSIYON boş)");
    const auto value = static_cast<int>(version.AsInt64(0));
    version.Free();
    transaction.Commit();
    return value;
}

void TServerSession::PrepareLookup() {
    TCallWatch::TCall call(watch_, callLimit_);
    read_ = std::make_unique<TFbTransaction>(db_, TFbTransactionOptions{.ReadOnly = true});
    read_->Start();
    auto statement = std::make_unique<TFbStatement>(db_);
    statement->Prepare(*read_, PositionalParams(LookupSql).Sql);
    QMASTER = std::move(statement);
}

std::optional<TProduct> TServerSession::FindProduct(const std::string& barcode) {
    if (!QMASTER)
        throw TFbError("the product lookup is not prepared on this attachment");
    try {
        QMASTER->SetString(0, barcode);
    } catch (const TFbError&) {
        // Longer than the view's barcodes: it matches none of them.
        return std::nullopt;
    }
    TCallWatch::TCall call(watch_, callLimit_);
    std::optional<TProduct> product;
    try {
        QMASTER->Execute(*read_);
        if (QMASTER->Fetch())
            product = TProduct{static_cast<int>(QMASTER->AsInt64(0)), QMASTER->AsString(1),
                               QMASTER->AsString(2)};
    } catch (const TFbError&) {
        // A cancelled lookup leaves its cursor open; the next one opens it anew.
        QMASTER->CloseCursor();
        throw;
    }
    QMASTER->CloseCursor();
    return product;
}

void TServerSession::BindRow(TFbStatement& statement, int row, const TRobotRow* values) {
    const int p = row * 4;
    if (!values) {
        for (int i = 0; i < 4; ++i)
            statement.SetNull(p + i);
        return;
    }
    if (values->BARKOD1)
        statement.SetString(p, *values->BARKOD1);
    else
        statement.SetNull(p);
    statement.SetInt64(p + 1, values->SKOD);
    statement.SetString(p + 2, values->RAF);
    statement.SetDouble(p + 3, values->MIKTAR);
}

void TServerSession::SendBatch(const std::vector<TRobotRow>& rows) {
    TCallWatch::TCall call(watch_, callLimit_);
    TFbTransaction transaction(db_, WriteOptions());
    transaction.Start();
    if (!batch_) {
        auto statement = std::make_unique<TFbStatement>(db_);
        statement->Prepare(transaction, RobotBatchSql(BatchRows));
        batch_ = std::move(statement);
    }
    for (int i = 0; i < BatchRows; ++i)
        BindRow(*batch_, i, i < static_cast<int>(rows.size()) ? &rows[i] : nullptr);
    batch_->Execute(transaction);
    transaction.Commit();
}

std::vector<std::pair<std::size_t, std::string>>
TServerSession::SendEach(const std::vector<TRobotRow>& rows) {
    TCallWatch::TCall call(watch_, callLimit_);
    TFbTransaction transaction(db_, WriteOptions());
    transaction.Start();
    if (!single_) {
        auto statement = std::make_unique<TFbStatement>(db_);
        statement->Prepare(transaction, RobotBatchSql(1));
        single_ = std::move(statement);
    }
    std::vector<std::pair<std::size_t, std::string>> failed;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        try {
            BindRow(*single_, 0, &rows[i]);
            single_->Execute(transaction);
        } catch (const TFbError& e) {
            if (e.ConnectionLost())
                throw;
            // The failed statement undid its own work; the transaction goes on.
            failed.emplace_back(i, e.what());
        }
    }
    transaction.Commit();
    return failed;
}

void TServerSession::OpenStock() {
    TCallWatch::TCall call(watch_, callLimit_);
    CloseStock();
    stockRead_ = std::make_unique<TFbTransaction>(
        db_, TFbTransactionOptions{.ReadOnly = true, .Snapshot = true});
    stockRead_->Start();
    stock_ = std::make_unique<TFbStatement>(db_);
    stock_->Prepare(*stockRead_, StockSql);
    stock_->Execute(*stockRead_);
}

bool TServerSession::NextStock(TStockRow& row) {
    if (!stock_)
        throw TFbError("the product list is not open on this attachment");
    TCallWatch::TCall call(watch_, callLimit_);
    if (!stock_->Fetch())
        return false;
    row.BARKOD = stock_->AsString(0);
    row.SKOD = static_cast<int>(stock_->AsInt64(1));
    row.BARKOD1 = stock_->IsNull(2) ? std::string() : stock_->AsString(2);
    row.STOKADI = stock_->IsNull(3) ? std::string() : stock_->AsString(3);
    return true;
}

void TServerSession::CloseStock() noexcept {
    if (!stockRead_ || !db_.Attached()) {
        stock_.reset();
        stockRead_.reset();
        return;
    }
    TCallWatch::TCall call(watch_, callLimit_);
    stock_.reset();
    try {
        stockRead_->Commit();
    } catch (const std::exception&) {
        // Read only: nothing is lost when it ends otherwise.
    }
    stockRead_.reset();
}

} // namespace kovrin
