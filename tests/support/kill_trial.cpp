#include "support/kill_trial.h"

#include "support/robot_rows.h"
#include "support/window_fixture.h"

#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

namespace kovrin::test {
namespace {

constexpr int kAnswerTimeoutMs = 60000;
// Main barcodes of the demo products SKOD 1 to 5.
const char* const Products[] = {ParasetamolBarcode, AmoksisilinBarcode, IbuprofenBarcode,
                                "8699717013483", "8699788013856"};
const char* const Shelves[] = {"A-01", "A-02", "B-01"};
// Serial numbers of the Karekod boxes of SKOD 1 the random commands scan.
const char* const Serials[] = {"K1", "K2", "K3", "K4", "K5", "K6"};

bool IsAnswer(const std::string& line) {
    return line.starts_with("state ") || line == "closed" || line == "stayed" ||
           line.starts_with("syncs ");
}

} // namespace

ScanDriver::ScanDriver(const std::string& dir, PowerCut cut) {
    process_.setProgram(QStringLiteral(KOVRIN_SCAN_DRIVER_EXE));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("KOVRIN_POWER_CUT"));
    environment.remove(QStringLiteral("KOVRIN_CUT_AT_SYNC"));
    if (cut.On)
        environment.insert(QStringLiteral("KOVRIN_POWER_CUT"), QStringLiteral("1"));
    if (cut.AtSync > 0)
        environment.insert(QStringLiteral("KOVRIN_CUT_AT_SYNC"), QString::number(cut.AtSync));
    process_.setProcessEnvironment(environment);
    process_.setArguments({QString::fromStdString(dir)});
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start();
    process_.waitForStarted(kAnswerTimeoutMs);
    WaitForAnswer(kAnswerTimeoutMs);
}

ScanDriver::~ScanDriver() {
    if (Running()) {
        process_.kill();
        process_.waitForFinished();
    }
}

void ScanDriver::Take() {
    pending_ += process_.readAllStandardOutput();
    for (qsizetype end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n')) {
        std::string line = pending_.left(end).toStdString();
        pending_.remove(0, end + 1);
        if (line.starts_with("state "))
            state_ = line.substr(6);
        if (IsAnswer(line))
            ++answered_;
        lines_.push_back(std::move(line));
    }
}

bool ScanDriver::WaitForAnswer(int timeoutMs) {
    const std::size_t wanted = answered_ + 1;
    QElapsedTimer clock;
    clock.start();
    while (answered_ < wanted && clock.elapsed() < timeoutMs) {
        process_.waitForReadyRead(50);
        Take();
        if (!Running() && answered_ < wanted) {
            Take();
            return answered_ >= wanted;
        }
    }
    return answered_ >= wanted;
}

void ScanDriver::Send(const std::string& command) {
    process_.write(QByteArray::fromStdString(command + "\n"));
    process_.waitForBytesWritten(kAnswerTimeoutMs);
}

bool ScanDriver::Do(const std::string& command) {
    Send(command);
    return WaitForAnswer(kAnswerTimeoutMs);
}

long ScanDriver::Syncs() {
    if (!Do("syncs") || !lines_.back().starts_with("syncs "))
        return -1;
    return std::stol(lines_.back().substr(6));
}

bool ScanDriver::Kill() {
    const std::size_t before = answered_;
    ::kill(static_cast<pid_t>(process_.processId()), SIGKILL);
    process_.waitForFinished(kAnswerTimeoutMs);
    Take();
    return answered_ > before;
}

std::string BoxCode(const std::string& serial) {
    return "0108699514012375"
           "21" +
           serial +
           "\x1d"
           "17280331"
           "10PL2403A";
}

void CountModel::Apply(const std::string& command) {
    const auto row = [this](int skod) {
        return std::find_if(rx_.begin(), rx_.end(),
                            [&](const Row& r) { return r.Skod == skod && r.Raf == shelf_; });
    };
    if (command.starts_with("scan @")) {
        for (const Row& r : rx_)
            store_[{r.Skod, r.Raf}] = r;
        rx_.clear();
        shelf_ = command.substr(6);
        refusedBox_ = false;
        // Counted afresh: the shelf's boxes count again.
        std::erase_if(boxes_, [this](const auto& box) { return box.second == shelf_; });
        shownSkod_ = 0;
        shownQty_ = 1;
    } else if (command.starts_with("scan 01")) {
        const std::string code = command.substr(5);
        const std::string serial = code.substr(18, code.find('\x1d') - 18);
        shownSkod_ = 1;
        shownQty_ = 1;
        refusedBox_ = false;
        if (shelf_.empty())
            return;
        auto r = row(1);
        if (boxes_.contains(serial)) {
            // Its count here, or none; plus and minus make no row of it.
            refusedBox_ = true;
            if (r != rx_.end())
                shownQty_ = r->Miktar;
            return;
        }
        boxes_[serial] = shelf_;
        if (r != rx_.end()) {
            r->Miktar = std::min(r->Miktar + 1, 9999);
            shownQty_ = r->Miktar;
        } else {
            rx_.push_back({1, shelf_, 1, ParasetamolBarcode});
        }
    } else if (command.starts_with("scan ")) {
        const std::string code = command.substr(5);
        shownSkod_ = static_cast<int>(std::find(std::begin(Products), std::end(Products), code) -
                                      std::begin(Products)) +
                     1;
        shownQty_ = 1;
        refusedBox_ = false;
        if (shelf_.empty())
            return;
        if (auto r = row(shownSkod_); r != rx_.end()) {
            r->Miktar = std::min(r->Miktar + 1, 9999);
            shownQty_ = r->Miktar;
        } else {
            rx_.push_back({shownSkod_, shelf_, 1, code});
        }
    } else if (command == "plus" || command == "minus") {
        if (refusedBox_ && (shelf_.empty() || row(shownSkod_) == rx_.end()))
            return;
        if (command == "plus" && shownQty_ < 9999)
            ++shownQty_;
        if (command == "minus" && shownQty_ > 1)
            --shownQty_;
        if (shelf_.empty() || shownSkod_ == 0)
            return;
        if (auto r = row(shownSkod_); r != rx_.end())
            r->Miktar = shownQty_;
        else
            rx_.push_back({shownSkod_, shelf_, shownQty_, Products[shownSkod_ - 1]});
    }
}

void CountModel::Restart() {
    refusedBox_ = false;
    shownSkod_ = 0;
    shownQty_ = 1;
}

void CountModel::Close() {
    for (const Row& r : rx_)
        store_[{r.Skod, r.Raf}] = r;
    rx_.clear();
    shelf_.clear();
    Restart();
}

std::string CountModel::State() const {
    std::string text = shelf_ + "|";
    for (const Row& r : rx_)
        text += std::to_string(r.Skod) + "," + r.Raf + "," + std::to_string(r.Miktar) + "," +
                r.Barkod + ",;";
    return text;
}

std::string CountModel::Store() const {
    std::string text;
    for (const auto& [key, r] : store_)
        text += std::to_string(r.Skod) + "," + r.Raf + "," + std::to_string(r.Miktar) + "," +
                r.Barkod + ";";
    return text;
}

std::string CountModel::RandomCommand(std::mt19937& random) {
    const int kind = std::uniform_int_distribution<int>(0, 99)(random);
    if (kind < 42)
        return std::string("scan ") +
               Products[std::uniform_int_distribution<int>(0, std::size(Products) - 1)(random)];
    if (kind < 55)
        return "scan " +
               BoxCode(
                   Serials[std::uniform_int_distribution<int>(0, std::size(Serials) - 1)(random)]);
    if (kind < 70)
        return "plus";
    if (kind < 80)
        return "minus";
    return std::string("scan @") +
           Shelves[std::uniform_int_distribution<int>(0, std::size(Shelves) - 1)(random)];
}

std::string StoreText(const std::string& path) {
    std::string text;
    for (const TRxRow& r : LocalRows(path)) {
        char miktar[32];
        std::snprintf(miktar, sizeof miktar, "%g", r.MIKTAR);
        text += std::to_string(r.SKOD) + "," + r.RAF + "," + miktar + "," + r.BARKOD1 + ";";
    }
    return text;
}

std::string KillTrial(const std::string& dir, CountModel& model, std::mt19937& random,
                      KillTrialFigures& figures, PowerCut cut) {
    ++figures.Trials;
    ScanDriver driver(dir, cut);
    if (driver.State() != model.State())
        return "restored \"" + driver.State() + "\", the screen showed \"" + model.State() + "\"";
    const int answered = std::uniform_int_distribution<int>(0, 12)(random);
    for (int i = 0; i < answered; ++i) {
        const std::string command = CountModel::RandomCommand(random);
        if (!driver.Do(command))
            return "no answer to " + command;
        model.Apply(command);
        ++figures.Commands;
        if (driver.State() != model.State())
            return "after " + command + " the screen showed \"" + driver.State() +
                   "\", expected \"" + model.State() + "\"";
    }
    // The kill: while the last command runs, from its start to well after its end.
    const std::string last = CountModel::RandomCommand(random);
    driver.Send(last);
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, 6000)(random)));
    const bool lastAnswered = driver.Kill();
    CountModel after = model;
    after.Apply(last);
    after.Restart();
    model.Restart();
    if (lastAnswered) {
        ++figures.Commands;
        if (driver.State() != after.State())
            return "after " + last + " the screen showed \"" + driver.State() + "\", expected \"" +
                   after.State() + "\"";
        model = after;
        return {};
    }
    ++figures.KilledInFlight;
    // Not answered: the restart shows the state before it or after it, nothing else.
    ScanDriver check(dir, cut);
    if (check.State() == after.State() && check.State() != model.State()) {
        ++figures.RestoredAfter;
        model = after;
    } else if (check.State() != model.State()) {
        return "killed during " + last + ": restored \"" + check.State() + "\", expected \"" +
               model.State() + "\" or \"" + after.State() + "\"";
    }
    return {};
}

std::string CloseAndCheck(const std::string& dir, const std::string& storePath, CountModel& model,
                          PowerCut cut) {
    ScanDriver driver(dir, cut);
    if (driver.State() != model.State())
        return "restored \"" + driver.State() + "\", the screen showed \"" + model.State() + "\"";
    if (!driver.Do("close") || driver.Lines().back() != "closed")
        return "the close did not end the program";
    model.Close();
    const std::string stored = StoreText(storePath);
    if (stored != model.Store())
        return "the store holds \"" + stored + "\", counted were \"" + model.Store() + "\"";
    return {};
}

} // namespace kovrin::test
