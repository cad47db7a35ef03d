#pragma once
// An attachment to a Firebird database through the client library's C API:
// the server over the network ("host/port:path") or the embedded engine (a
// plain path). Transactions and statements made on it register with it, so
// that a detach (or a lost link) leaves none of them holding a handle that the
// client has already let go of.

#include <atomic>
#include <ibase.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kovrin {

class TFbStatement;
class TFbTransaction;

// How an attachment to a network server is let go.
enum class TFbDetach {
    Abort,    // the link is closed at once: never waits on a link that went silent
    Graceful, // the server is told (it ends the attachment as asked): only on a link that answers
};

// Whether the link to a network server must be encrypted (the client's WireCrypt).
enum class TFbWireCrypt {
    Enabled,  // encrypted when the server allows it, plain otherwise
    Required, // the attach fails unless the link is encrypted
};

struct TFbConnectParams {
    std::string Database; // "host/port:path", "host:path" or a plain path (embedded engine)
    std::string User;
    std::string Password;
    // Bounds the wait for the server's answer while attaching; 0 leaves the
    // client's own default (ConnectionTimeout in firebird.conf, 180 s). The
    // TCP connect before it is not bounded by this: a host that never answers
    // the connect (gone from the network) takes as long as the system lets a
    // connect take (net.ipv4.tcp_syn_retries, about 130 s by default on Linux).
    int ConnectTimeoutSeconds = 0;
    TFbWireCrypt WireCrypt = TFbWireCrypt::Enabled;
    // Asks the network server to compress the link (the client's
    // WireCompression); a server that cannot leaves it uncompressed. The
    // embedded engine has no link and ignores both.
    bool WireCompression = true;
};

// Cuts the calls of one attachment from any thread. Whoever may cut (a call
// watch) holds it as long as it likes: once its attachment began to detach it
// reaches the client no more, and a cut in progress holds the detach back
// until it ended (the client frees the link's locks while detaching). A new
// attach makes a new one, so an old holder never reaches the next attachment,
// whatever handle the client gives it.
class TFbCanceller {
  public:
    // Aborts the attachment (fb_cancel_operation with fb_cancel_abort): the
    // call in progress on it and every later call fail at once with an error
    // whose ConnectionLost() is true, a fetch of rows the client had already
    // read ahead included. Its owner still detaches it as usual. False once
    // detached, and when the client refused.
    bool Abort() noexcept;
    // Cancels the call in progress (fb_cancel_operation with fb_cancel_raise):
    // that call fails with isc_cancelled and the attachment stays usable. A
    // cancel that arrives after the call ended hits the next one. False once
    // detached, and when the client refused.
    bool CancelCall() noexcept;

  private:
    friend class TFbAttachment;
    // Held through the client's call, so that a detach waits for a cut in progress.
    std::mutex mutex_;
    isc_db_handle handle_ = 0; // under mutex_; 0 once the detach began
    std::atomic<bool> aborted_{false};
};

class TFbAttachment {
  public:
    TFbAttachment() = default;
    // Detaches quietly; transactions and statements still made on it are left
    // without a handle and refuse further use.
    ~TFbAttachment();
    TFbAttachment(const TFbAttachment&) = delete;
    TFbAttachment& operator=(const TFbAttachment&) = delete;

    // Attaches with the character set UTF8. Throws TFbError when the client
    // refuses, and when already attached.
    void Attach(const TFbConnectParams& params);
    // Rolls back the transactions still active on it, lets go of its
    // statements and detaches. Every handle is forgotten even when the client
    // reports an error (a dead link cannot be detached cleanly). By default an
    // attachment to a server is aborted first, so that a detach never waits
    // on a link that went silent; Graceful detaches it as the server expects,
    // for a link known to answer. No cut from another thread (TFbCanceller)
    // can overlap it: the client frees the link's locks while detaching.
    void Detach(TFbDetach how = TFbDetach::Abort) noexcept;
    bool Attached() const { return handle_ != 0; }
    // Attached to a network server, not to the embedded engine.
    bool Remote() const { return remote_; }
    // One round trip to the server (fb_ping); throws TFbError when the link or
    // the attachment is gone.
    void Ping();
    // The client's handle, 0 when not attached.
    isc_db_handle Handle() const { return handle_; }
    // Cuts the calls of the attachment of now from other threads; the one of
    // an attachment that is not attached cuts nothing.
    std::shared_ptr<TFbCanceller> Canceller() const { return canceller_; }

  private:
    friend class TFbStatement;
    friend class TFbTransaction;

    // Throws the error of an aborted attachment once it was aborted.
    void CheckNotAborted() const;

    isc_db_handle handle_ = 0;
    bool remote_ = false;
    std::shared_ptr<TFbCanceller> canceller_ = std::make_shared<TFbCanceller>();
    std::vector<TFbTransaction*> transactions_;
    std::vector<TFbStatement*> statements_;
};

} // namespace kovrin
