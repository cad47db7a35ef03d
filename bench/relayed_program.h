#pragma once
// A program directory whose host database lies on a Firebird network server on
// 127.0.0.1 behind a loopback relay (store Wi-Fi), and the main window started
// from it, as tests/ui/network_fault_test.cpp starts it.

#include "support/firebird.h"
#include "support/program_dir.h"
#include "support/relay.h"
#include "ui/frm_main.h"

#include <memory>
#include <string>

namespace kovrin::bench {

class TRelayedProgram {
  public:
    // A new demo host database on Server and an empty local store. Keys are
    // lines added to config.ini after the account in section [server]; they
    // may open further sections.
    TRelayedProgram(test::FirebirdServer& server, const std::string& keys);

    const std::string& Home() const { return dir_.Path(); }
    std::string StorePath() const { return Home() + "VEvevDB.s3db"; }
    // The host database on the server, reached directly (not through the relay).
    const std::string& DatabaseName() const { return dbName_; }
    test::Relay& Link() { return *relay_; }

    // Creates, shows and activates the window and waits until its start-up
    // work on the server thread is done (a catalogue refresh included). Its
    // Timer1 is stopped: the benchmark starts the ticks. Throws when the
    // window does not come up connected.
    std::unique_ptr<TFrmMain> Start();

  private:
    TempProgramDir dir_;
    std::string dbName_;
    std::unique_ptr<test::Relay> relay_;
};

} // namespace kovrin::bench
