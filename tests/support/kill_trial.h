#pragma once
// Killing the real window (tests/support/scan_driver.cpp, a process of its
// own) with SIGKILL at random moments while it counts, and checking after each
// restart that the shelf and RX are what the screen showed before the kill.
// The suite runs a few trials, tools/soak-scan-kill.sh hundreds.

#include <QProcess>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace kovrin::test {

// How the driver's SQLite files meet a kill (support/power_cut_vfs.h).
struct PowerCut {
    bool On = false; // a kill is a power cut: what was not synced is lost
    long AtSync = 0; // the driver cuts its own power at this sync (0: never)
};

// The scan driver on a program directory.
class ScanDriver {
  public:
    // Starts it and waits for the first state (the one the start restored).
    explicit ScanDriver(const std::string& dir, PowerCut cut = {});
    ~ScanDriver();
    ScanDriver(const ScanDriver&) = delete;
    ScanDriver& operator=(const ScanDriver&) = delete;

    // The last state printed: "SHELF|SKOD,RAF,MIKTAR,BARKOD1,DURUM;...".
    const std::string& State() const { return state_; }
    // Every line printed so far.
    const std::vector<std::string>& Lines() const { return lines_; }
    // Sends Command and waits until it is done (its state, or "closed" or
    // "stayed" for a close); false when the driver ended or hung instead.
    bool Do(const std::string& command);
    // Sends Command without waiting.
    void Send(const std::string& command);
    // SIGKILL, then the lines printed before it; true when Command's answer
    // came before the kill.
    bool Kill();
    bool Running() const { return process_.state() == QProcess::Running; }
    // The syncs of SQLite files so far, under the power-cut model; -1 when it did not answer.
    long Syncs();

  private:
    bool WaitForAnswer(int timeoutMs);
    void Take();
    QProcess process_;
    QByteArray pending_;
    std::vector<std::string> lines_;
    std::string state_;
    std::size_t answered_ = 0; // answers (state, closed, stayed) so far
};

// What the operator did, and so what the screen and the store must hold: the
// shelf, RX in its order, the product shown and its quantity, and the rows
// written into the store by the shelf codes.
class CountModel {
  public:
    void Apply(const std::string& command);
    // A start shows no product.
    void Restart();
    // The close writes RX into the store.
    void Close();
    std::string State() const;
    // The store as "SKOD,RAF,MIKTAR,BARKOD1;" in key order.
    std::string Store() const;
    // A random command: mostly products and Karekod boxes, then plus, minus
    // and shelf codes.
    static std::string RandomCommand(std::mt19937& random);

  private:
    struct Row {
        int Skod;
        std::string Raf;
        int Miktar;
        std::string Barkod;
    };
    std::string shelf_;
    std::vector<Row> rx_;
    std::map<std::string, std::string> boxes_; // serial -> the shelf it was counted on
    bool refusedBox_ = false;                  // the product shown came from a box counted before
    int shownSkod_ = 0;
    int shownQty_ = 1;
    std::map<std::pair<int, std::string>, Row> store_;
};

// The Karekod of a box of SKOD 1 with serial number Serial.
std::string BoxCode(const std::string& serial);

// The store at Path in CountModel::Store's form.
std::string StoreText(const std::string& path);

struct KillTrialFigures {
    int Trials = 0;
    int Commands = 0;       // commands answered before the kills
    int KilledInFlight = 0; // kills while a command was still running
    int RestoredAfter = 0;  // ... whose command the restart showed as done
    int Failures = 0;
};

// One trial on the program directory Dir: the driver started (its restored
// state checked against Model), a random number of random commands, another
// one sent and the driver killed a random moment later (with Cut, a power cut). Empty when every
// state matched, else what differed.
std::string KillTrial(const std::string& dir, CountModel& model, std::mt19937& random,
                      KillTrialFigures& figures, PowerCut cut = {});
// The driver started once more and closed: the store must then hold what the
// model counted. Empty when it does.
std::string CloseAndCheck(const std::string& dir, const std::string& storePath, CountModel& model,
                          PowerCut cut = {});

} // namespace kovrin::test
