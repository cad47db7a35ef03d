#include "scan/serial_scanner.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace kovrin {
namespace {

// The termios speed of a rate in bits per second; B0 when it has none.
speed_t SpeedOf(int baud) {
    constexpr std::pair<int, speed_t> speeds[] = {
        {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
        {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
        {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
        {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
        {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
        {3500000, B3500000}, {4000000, B4000000},
    };
    for (const auto& [rate, speed] : speeds)
        if (rate == baud)
            return speed;
    return B0;
}

std::string SystemReason(int error) {
    return std::strerror(error);
}

} // namespace

TSerialScanner::TSerialScanner(TOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)),
      input_(TScanKeyboard::Layout, options_.Suffix, {}) {
    retry_.setInterval(options_.Retry);
    connect(&retry_, &QTimer::timeout, this, &TSerialScanner::TryAgain);
}

TSerialScanner::~TSerialScanner() {
    Close();
}

std::string TSerialScanner::Start() {
    std::string reason;
    if (!Open(reason))
        retry_.start();
    return reason;
}

bool TSerialScanner::Open(std::string& reason) {
    const speed_t speed = SpeedOf(options_.Baud);
    if (speed == B0) {
        reason = "no such rate: " + std::to_string(options_.Baud) + " baud";
        return false;
    }
    const int fd = ::open(options_.Path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reason = SystemReason(errno);
        return false;
    }
    // A scanner sends 8 data bits, no parity, one stop bit, no flow control;
    // every byte as it comes, nothing translated (a CR stays a CR).
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        reason = SystemReason(errno);
        ::close(fd);
        return false;
    }
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(CSTOPB | CRTSCTS);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        reason = SystemReason(errno);
        ::close(fd);
        return false;
    }
    // No other program reads the same scanner meanwhile.
    ::ioctl(fd, TIOCEXCL);
    fd_ = fd;
    line_.clear();
    input_ = TScanInput(TScanKeyboard::Layout, options_.Suffix, {});
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &TSerialScanner::Read);
    return true;
}

void TSerialScanner::Close() {
    notifier_.reset();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void TSerialScanner::Read() {
    char bytes[512];
    for (;;) {
        const ssize_t n = ::read(fd_, bytes, sizeof bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n <= 0) {
            Lost(n == 0 ? "hung up" : SystemReason(errno));
            return;
        }
        for (ssize_t i = 0; i < n; ++i) {
            const std::string c(1, bytes[i]);
            switch (input_.Take(c)) {
            case TCodeStep::End:
                if (OnCode)
                    OnCode(std::exchange(line_, {}));
                else
                    line_.clear();
                // The code's handling may have ended the reader's port.
                if (fd_ < 0)
                    return;
                break;
            case TCodeStep::Append:
                line_ += c;
                break;
            case TCodeStep::Drop:
                break;
            }
        }
    }
}

void TSerialScanner::Lost(const std::string& reason) {
    Close();
    retry_.start();
    if (OnNotice)
        OnNotice(std::string(ScannerPortLostMessage) + ": " + options_.Path + ": " + reason);
}

void TSerialScanner::TryAgain() {
    std::string reason;
    if (!Open(reason))
        return;
    retry_.stop();
    if (OnNotice)
        OnNotice(std::string(ScannerPortBackMessage) + ": " + options_.Path);
}

} // namespace kovrin
