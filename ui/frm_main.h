#pragma once
// The main window: the title band with the connection button, the shelf,
// barcode, product and quantity displays, the scanner input line and the
// banner. Its handlers are thin: the rules live in the counting state
// (TScreenState, TScanWorkflow), the row writer and the server link, whose
// threads make every server call so that this window never waits on the network.

#include "config/settings.h"
#include "scan/connection_status.h"
#include "scan/scan_input.h"
#include "scan/scan_workflow.h"
#include "scan/screen_state.h"
#include "scan/serial_scanner.h"
#include "server/catalogue.h"
#include "server/server_link.h"
#include "store/count_book.h"
#include "store/sqlite_file.h"

#include <QDateTime>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QToolButton;

namespace kovrin {

// The picture on btnCon.
enum class TConGlyph {
    None = -1,        // none yet: before the first connection
    Connected = 0,    // a green shield with a check mark
    NotConnected = 1, // a red shield with a cross
};

// Synchronisation ticks come this often.
inline constexpr std::chrono::milliseconds TickInterval{30000};

class TBoxKeys;
class TFrmAyar;
class TScanMemo;
class TShelfList;

class TFrmMain : public QWidget {
    Q_OBJECT
  public:
    // Home: the program directory, where config.ini and the local store are.
    explicit TFrmMain(const std::string& home, QWidget* parent = nullptr);
    ~TFrmMain() override;

    // The settings did not work even after the settings dialog: the program ends.
    bool TerminateRequested() const { return terminateRequested_; }

    // Lifecycle.
    void FormCreate();
    void FormShow();
    void FormActivate();
    bool FormCloseQuery();
    void btnConClick();
    void ApplicationProperties1Exception(const char* what);

    // Screen.
    void ShowInfo(const std::string& Text, TInfoMode Mode);
    void SetMiktar(int Value);
    void FocusInput();
    void SpinButtonClick(QObject* Sender);
    void CheckClick(QObject* Sender);
    void PSpinEditClick();

    // Scanning.
    void FormKeyPress(QObject* Sender, std::string& Key);
    // A key from the scanner, wherever it was caught: decoded as the scan
    // settings say and handed to FormKeyPress. False when it types nothing.
    bool KeyPressed(const TKeyPress& key);
    void ProcessScan();

    // Stock data.
    void SetConGlyph(QToolButton* Glyph, TConGlyph Index);
    void DBAfterConnect();
    void DBAfterDisconnect();
    void Timer1Timer();

    TSettings& Settings() { return settings; }
    TScreenState& Screen() { return screen; }
    TScanWorkflow& Workflow() { return workflow; }
    TServerLink& Server() { return *server; }
    // Keys and codes that come while a message box is open.
    TBoxKeys& BoxKeys() { return *boxKeys_; }
    const TMemDataset& RX() const { return book.RX(); }
    TCountBook& Book() { return book; }
    // When a tick last reached the server; invalid before the first.
    QDateTime LastReached() const { return lastReached_; }
    // The last failure told, for the status box, with the time it came.
    void NoteFailure(const std::string& text);
    // The status box: rows waiting, last sync, catalogue, server, last failure.
    void ShowConnectionStatus();
    // Held at least this long, btnCon shows the status box instead of reconnecting.
    static constexpr int LongPressMs = 600;

    TConGlyph ConGlyph() const { return conGlyph_; }
    std::int16_t FStep() const { return workflow.FStep; }

    QTimer Timer1;
    TFrmAyar* FrmAyar = nullptr;

    QWidget* PanelTop;
    QLabel* Image1;
    QWidget* Panel2;
    QLabel* LblCon;
    QLabel* LblCon1;
    QLabel* LblCon2;
    QToolButton* btnCon;
    QWidget* PanelClient;
    QLabel* Label1;
    QLabel* LRAF;
    QLabel* Label2;
    QLabel* LBARKOD;
    QLabel* LSTOKADI;
    QLabel* LSTOKADI1;
    QLabel* LSTOKADI2;
    QLabel* Label4;
    QWidget* PSpinEdit;
    QToolButton* BArttir;
    QLabel* EdMIKTAR;
    QToolButton* BAzalt;
    QToolButton* Check5;
    QToolButton* Check10;
    TScanMemo* Memo1;
    QWidget* PanelBottom;
    QLabel* Image2;
    // How many counted rows have not reached the server, the open shelf's included.
    QLabel* LblWaiting;
    // Opened by a tap on LRAF.
    TShelfList* ShelfList;

  signals:
    // The picture on btnCon changed.
    void ConGlyphChanged(kovrin::TConGlyph index);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void BuildLayout();
    void DrawScreen();
    TConnectionStatus ConnectionStatus();
    // Takes up the scanner's settings: how keys are read, what ends a code,
    // and the serial port that codes come from as well.
    void StartScanner();
    void TickFinished(const TTickResult& result);
    // Reads again how many rows wait in the store (after a shelf write or a tick).
    void RefreshUnsent();

    TSettings settings;
    TSqliteFile sdb{"sdb"};
    TCountBook book;
    std::unique_ptr<TServerLink> server;
    std::unique_ptr<TBoxKeys> boxKeys_;
    TCatalogue catalogue;
    TScreenState screen;
    TScanWorkflow workflow;
    TScanInput scanInput_;
    // The scanner's serial port, when the settings name one.
    std::unique_ptr<TSerialScanner> serialScanner_;
    // Codes from the port not handled yet: one comes while a box is open, or
    // while an earlier one is being handled.
    std::deque<std::string> portCodes_;
    bool takingPortCodes_ = false;
    void TakePortCodes();
    // The hint that the scanner seems to send US key codes: due at the end of
    // the code, told once a run.
    bool usHintDue_ = false;
    bool usHintTold_ = false;
    bool terminateRequested_ = false;
    TConGlyph conGlyph_ = TConGlyph::None;
    // The message box of a tick is open: ticks falling due meanwhile are skipped.
    bool tickBoxOpen_ = false;
    QDateTime lastReached_;
    int unsentInStore_ = 0;              // -1: the store cannot be read
    unsigned long drawnStoreWrites_ = 0; // the book's store writes the count above knows of
    std::string lastFailure_;
    QDateTime lastFailureAt_;
    std::optional<quint64> conPressedAt_; // when btnCon went down, by the input's clock
    // LBARKOD's font, fitted to its fixed text; a note is fitted from it.
    QFont barkodFont_;
};

} // namespace kovrin
