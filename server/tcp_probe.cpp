#include "server/tcp_probe.h"

#include "common/answer.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netdb.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kovrin {
namespace {

using TClock = std::chrono::steady_clock;

constexpr const char* FirebirdService = "3050";
// How often a wait looks at the stop flag.
constexpr std::chrono::milliseconds StopCheck{20};

bool Stopped(const std::atomic<bool>* stop) {
    return stop && stop->load();
}

int MsLeft(TClock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - TClock::now());
    return static_cast<int>(std::max<long long>(0, std::min(left.count(), StopCheck.count())));
}

// Addresses as getaddrinfo gives them, freed by whoever holds them last.
struct TFreeAddresses {
    void operator()(addrinfo* addresses) const { freeaddrinfo(addresses); }
};
using TAddresses = std::unique_ptr<addrinfo, TFreeAddresses>;

// The addresses of Host, or none when the lookup failed, took longer than
// Until or was stopped. The lookup runs on a thread of its own, which a caller
// that gives up leaves behind: it holds the answer too, and lets go of what it
// finds. (glibc's getaddrinfo_a starts its resolver threads where
// ThreadSanitizer cannot follow them.)
TAddresses Resolve(const std::string& host, const std::string& service, TClock::time_point until,
                   const std::atomic<bool>* stop) {
    auto answer = std::make_shared<TAnswer<TAddresses>>();
    try {
        std::thread([answer, host, service] {
            addrinfo hints{};
            hints.ai_socktype = SOCK_STREAM;
            hints.ai_flags = AI_NUMERICSERV;
            addrinfo* result = nullptr;
            if (getaddrinfo(host.c_str(), service.c_str(), &hints, &result) != 0)
                result = nullptr;
            answer->Give(TAddresses(result));
        }).detach();
    } catch (const std::system_error&) {
        return nullptr; // no thread for the lookup: the host counts as not answering
    }
    while (TClock::now() < until && !Stopped(stop)) {
        if (std::optional<TAddresses> addresses =
                answer->WaitUntil(std::min(until, TClock::now() + StopCheck)))
            return std::move(*addresses);
    }
    return nullptr;
}

// A TCP connection to Address opens (or is refused) before Until.
bool Connects(const addrinfo& address, TClock::time_point until, const std::atomic<bool>* stop) {
    const int fd = socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return true; // no socket for the probe: the client decides
    bool answers = true;
    if (connect(fd, address.ai_addr, address.ai_addrlen) != 0 && errno == EINPROGRESS) {
        answers = false;
        while (!answers && TClock::now() < until && !Stopped(stop)) {
            pollfd wait{fd, POLLOUT, 0};
            answers = poll(&wait, 1, MsLeft(until)) > 0;
        }
    }
    close(fd);
    return answers;
}

} // namespace

bool HostAnswers(const std::string& database, std::chrono::milliseconds limit,
                 const std::atomic<bool>* stop) {
    const std::size_t colon = database.find(':');
    // No node, or a drive letter: a file for the embedded engine.
    if (colon == std::string::npos || colon < 2)
        return true;
    const std::string node = database.substr(0, colon);
    const std::size_t slash = node.find('/');
    std::string host = node.substr(0, slash);
    std::string service = FirebirdService;
    if (slash != std::string::npos) {
        service = node.substr(slash + 1);
        int port = 0;
        const auto [end, error] =
            std::from_chars(service.data(), service.data() + service.size(), port);
        if (error != std::errc() || end != service.data() + service.size() || port < 1 ||
            port > 65535)
            return true; // a service name: the client looks it up
    }
    // "[::1]" as the client writes an IPv6 address.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    const TClock::time_point until = TClock::now() + limit;
    const TAddresses addresses = Resolve(host, service, until, stop);
    if (!addresses)
        return false;
    bool answers = false;
    for (const addrinfo* a = addresses.get(); a && !answers && !Stopped(stop); a = a->ai_next)
        answers = Connects(*a, until, stop);
    return answers && !Stopped(stop);
}

} // namespace kovrin
