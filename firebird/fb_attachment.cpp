#include "firebird/fb_attachment.h"

#include "firebird/fb_error.h"
#include "firebird/fb_statement.h"
#include "firebird/fb_transaction.h"
#include "firebird/parameter_block.h"

#include <cstdint>
#include <mutex>
#include <utility>

namespace kovrin {
namespace {

// Database parameter block, version 1: items of a code, a one-byte length and
// the value.
class TDpb {
  public:
    TDpb() { bytes_.push_back(static_cast<char>(isc_dpb_version1)); }

    void AddString(char item, const std::string& value, const char* what) {
        if (value.size() > 255)
            throw TFbError(std::string(what) + " is longer than 255 bytes");
        bytes_ += item;
        bytes_ += static_cast<char>(value.size());
        bytes_ += value;
    }
    void AddInt(char item, std::int32_t value) { AppendIntItem(bytes_, item, value); }
    const std::string& Bytes() const { return bytes_; }

  private:
    std::string bytes_;
};

// "host:path", "host/port:path" and "inet://host/path" name a server; a plain
// path, one after a drive letter included, is a file for the embedded engine.
bool IsRemote(const std::string& database) {
    const std::size_t colon = database.find(':');
    return colon != std::string::npos && colon >= 2;
}

// The attachment's own lines of client configuration (firebird.conf syntax),
// which take precedence over the client's firebird.conf.
std::string ClientConfig(const TFbConnectParams& params) {
    return std::string("WireCrypt = ") +
           (params.WireCrypt == TFbWireCrypt::Required ? "Required" : "Enabled") +
           "\nWireCompression = " + (params.WireCompression ? "true" : "false") + "\n";
}

} // namespace

TFbAttachment::~TFbAttachment() {
    Detach();
    for (TFbTransaction* t : transactions_)
        t->attachment_ = nullptr;
    for (TFbStatement* s : statements_)
        s->attachment_ = nullptr;
}

void TFbAttachment::Attach(const TFbConnectParams& params) {
    if (Attached())
        throw TFbError("the database is already attached");
    TDpb dpb;
    dpb.AddString(isc_dpb_user_name, params.User, "the user name");
    dpb.AddString(isc_dpb_password, params.Password, "the password");
    dpb.AddString(isc_dpb_lc_ctype, "UTF8", "the character set");
    if (params.ConnectTimeoutSeconds > 0)
        dpb.AddInt(isc_dpb_connect_timeout, params.ConnectTimeoutSeconds);
    dpb.AddString(isc_dpb_config, ClientConfig(params), "the client configuration");

    ISC_STATUS_ARRAY status{};
    isc_db_handle handle = 0;
    isc_attach_database(status, 0, params.Database.c_str(), &handle,
                        static_cast<short>(dpb.Bytes().size()), dpb.Bytes().data());
    CheckStatus(status);
    auto canceller = std::make_shared<TFbCanceller>();
    canceller->handle_ = handle; // no other thread holds it yet
    handle_ = handle;
    remote_ = IsRemote(params.Database);
    canceller_ = std::move(canceller);
}

void TFbAttachment::Detach(TFbDetach how) noexcept {
    isc_db_handle handle = handle_;
    ISC_STATUS_ARRAY status{};
    if (handle) {
        {
            // Waits for a cut in progress; none reaches the client after this.
            const std::lock_guard lock(canceller_->mutex_);
            canceller_->handle_ = 0;
        }
        // Rolling back and detaching talk to the server and would wait out a
        // silent link; the abort closes the link at once, and the server rolls
        // back what was open. The embedded engine has no link, and its abort
        // would end the attachment on a thread of its own while the file is
        // still in use.
        if (remote_ && how == TFbDetach::Abort) {
            canceller_->aborted_ = true;
            fb_cancel_operation(status, &handle, fb_cancel_abort);
        }
    }
    // The client refuses to detach with transactions open.
    for (TFbTransaction* t : transactions_)
        t->Release();
    // The client drops the statements with the attachment.
    for (TFbStatement* s : statements_)
        s->Forget();
    if (!handle)
        return;
    isc_detach_database(status, &handle);
    handle_ = 0;
}

void TFbAttachment::Ping() {
    CheckNotAborted();
    if (!handle_)
        throw TFbError("cannot ping: the database is not attached");
    ISC_STATUS_ARRAY status{};
    fb_ping(status, &handle_);
    CheckStatus(status);
}

void TFbAttachment::CheckNotAborted() const {
    if (canceller_->aborted_) {
        const ISC_STATUS status[] = {isc_arg_gds, isc_att_shutdown, isc_arg_end};
        throw TFbError(status);
    }
}

bool TFbCanceller::CancelCall() noexcept {
    const std::lock_guard lock(mutex_);
    if (!handle_)
        return false;
    ISC_STATUS_ARRAY status{};
    isc_db_handle handle = handle_;
    return fb_cancel_operation(status, &handle, fb_cancel_raise) == 0;
}

bool TFbCanceller::Abort() noexcept {
    const std::lock_guard lock(mutex_);
    if (!handle_)
        return false;
    aborted_ = true;
    ISC_STATUS_ARRAY status{};
    isc_db_handle handle = handle_;
    return fb_cancel_operation(status, &handle, fb_cancel_abort) == 0;
}

} // namespace kovrin
