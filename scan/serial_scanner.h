#pragma once
// A scanner on a serial port (USB CDC-ACM and the like): the code's bytes as
// they are, GS included, with no keyboard layout in between. Codes end at the
// suffix, as typed ones do. A port that goes away (the scanner unplugged) is
// tried again every few seconds and taken up again when it is back.
//
// The device is read directly (raw termios, a socket notifier): a terminal
// that hangs up, as a USB one does when it is unplugged, reads as end of file,
// which is the sign that it went away and must be let go.

#include "config/settings.h"
#include "scan/scan_input.h"

#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace kovrin {

// Told when the port could not be opened at start (the path and the reason follow).
inline constexpr const char* ScannerPortFailedMessage = "Okuyucu portu açılamadı";
// Told once when the port went away (the path follows), and when it is back.
inline constexpr const char* ScannerPortLostMessage = "Okuyucu bağlantısı koptu, bekleniyor";
inline constexpr const char* ScannerPortBackMessage = "Okuyucu yeniden bağlandı";

class TSerialScanner : public QObject {
    Q_OBJECT
  public:
    struct TOptions {
        std::string Path;
        int Baud = 9600;
        TScanSuffix Suffix = TScanSuffix::Enter;
        // How often a port that is not open is tried again.
        std::chrono::milliseconds Retry{3000};
    };
    explicit TSerialScanner(TOptions options, QObject* parent = nullptr);
    ~TSerialScanner() override;
    TSerialScanner(const TSerialScanner&) = delete;
    TSerialScanner& operator=(const TSerialScanner&) = delete;

    // Opens the port. Empty when it opened; otherwise why not: it is then
    // tried again every Retry, and its coming is told through OnNotice.
    std::string Start();
    bool IsOpen() const { return fd_ >= 0; }

    // A whole code, without its suffix.
    std::function<void(const std::string& code)> OnCode;
    // The port went away or came back: told once each time.
    std::function<void(const std::string& text)> OnNotice;

  private:
    bool Open(std::string& reason);
    void Close();
    void Read();
    void Lost(const std::string& reason);
    void TryAgain();

    TOptions options_;
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer retry_;
    TScanInput input_;
    // The bytes of the code coming; a code cut by a lost port is dropped.
    std::string line_;
};

} // namespace kovrin
