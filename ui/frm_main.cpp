#include "ui/frm_main.h"

#include "common/infobox.h"
#include "common/text.h"
#include "config/log.h"
#include "config/log_categories.h"
#include "config/settings.h"
#include "server/connect_server.h"
#include "store/local_store.h"
#include "store/robot_store.h"
#include "ui/application.h"
#include "ui/box_keys.h"
#include "ui/frm_ayar.h"
#include "ui/scan_memo.h"
#include "ui/shelf_list.h"
#include "ui/ui_font.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHelpEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>
#include <QToolTip>

namespace kovrin {
namespace {

constexpr const char* Title = "Robot Entegrasyonu v.1.0";
// Shown in the title band's last line while the product shown came from the catalogue.
constexpr const char* CatalogueMark = "KATALOG";

QString Ui(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QIcon ConIcon(TConGlyph index) {
    return QIcon(index == TConGlyph::Connected ? QStringLiteral(":/assets/con_ok.png")
                                               : QStringLiteral(":/assets/con_fail.png"));
}

} // namespace

TFrmMain::TFrmMain(const std::string& home, QWidget* parent)
    : QWidget(parent),
      server(std::make_unique<TServerLink>(TServerLink::TOptions{
          AddBackslash(home) + LocalStoreFileName, AddBackslash(home) + CatalogueFileName})),
      catalogue(AddBackslash(home) + CatalogueFileName),
      workflow({settings, screen, book, sdb, *server, catalogue}) {
    settings.Home = home;
    // The first attach is the longest step of the start: it runs while the
    // widgets are built.
    AttachEarly(*server, home);
    BuildLayout();
    Timer1.setInterval(TickInterval);
    connect(&Timer1, &QTimer::timeout, this, &TFrmMain::Timer1Timer);
    server->OnConnectionChanged = [this](bool attached) {
        if (attached)
            DBAfterConnect();
        else
            DBAfterDisconnect();
    };
    server->OnConnectFinished = [this](const TConnectResult& result) {
        if (result.Outcome != TConnectOutcome::Connected)
            NoteFailure(std::string(ConnectFailedMessage) + ": " + result.Reason.Turkish);
        ConnectionAccepted(result);
    };
    server->OnTickFinished = [this](const TTickResult& result) { TickFinished(result); };
    server->OnCatalogueRefreshed = [this] { catalogue.Reopen(); };
    screen.Changed = [this] { DrawScreen(); };
    workflow.Beep = [] { QApplication::beep(); };
    // Two short beeps: a box counted before, told apart from a product not found.
    workflow.CountedBeep = [] {
        QApplication::beep();
        QTimer::singleShot(150, [] { QApplication::beep(); });
    };
    ShelfList->Lines = [this] { return workflow.ShelfLines(); };
    ShelfList->OnChosen = [this](const TShelfLine& line) { workflow.ChooseShelfLine(line); };
    ShelfList->OnRemove = [this](const TShelfLine& line) {
        const std::string name = line.STOKADI.empty() ? line.BARKOD1 : line.STOKADI;
        return QuestionBox(RemoveLineQuestion + name + " (" + std::to_string(line.MIKTAR) + ")") &&
               workflow.RemoveShelfLine(line);
    };
    Memo1->OnKeyPress = [this](const TKeyPress& key) { return KeyPressed(key); };
    // Before the start-up: the settings dialog may open inside it.
    boxKeys_ = std::make_unique<TBoxKeys>(Memo1);
    FormCreate();
}

TFrmMain::~TFrmMain() {
    // The server link goes first: nothing it delivers may reach a half-destroyed
    // window; nor may the codes still waiting for a box to close.
    boxKeys_.reset();
    server.reset();
}

void TFrmMain::FormCreate() {
    workflow.FSpinning = false;
    workflow.FScanCode.clear();
    try {
        const TConnectServer connect = [this](const TSettings& s) {
            return ConnectServer(*server, s, ReadCatalogueInfo(catalogue.Path()).Present);
        };
        settings.SettingsValid = LoadSettings(settings, connect);
        StartScanner();
        OpenLocalStore(sdb, settings.AppDir + LocalStoreFileName);
        TellSettingsOutOfRange(settings);
        workflow.RestoreCounts();
        catalogue.Reopen();
        ShowInfo(Title, TInfoMode::Title);
        if (settings.SettingsValid) {
            // Green when connected; red when the program counts from the
            // catalogue while the server does not answer yet.
            server->TellConnection();
            return;
        }
        FrmAyar = new TFrmAyar(this);
        FrmAyar->Edit1->setText(Ui(settings.ProgramPath));
        if (FrmAyar->exec() == TFrmAyar::mrOK) {
            settings.ProgramPath = AddBackslash(FrmAyar->Edit1->text().toStdString());
            settings.BarcodeSeparator = FrmAyar->Edit2->text().toStdString();
            settings.SettingsValid = ApplySettings(settings, connect);
            StartScanner();
            if (settings.SettingsValid)
                server->TellConnection();
            delete FrmAyar;
            FrmAyar = nullptr;
        }
        if (!settings.SettingsValid)
            terminateRequested_ = true;
    } catch (const std::exception& e) {
        ApplicationProperties1Exception(e.what());
    }
}

void TFrmMain::FormShow() {
    move(0, 23);
    workflow.FStep = 1;
    Check5->setChecked(false);
    Check10->setChecked(false);
}

void TFrmMain::FormActivate() {
    // Enabling a running timer must not restart its period.
    if (!Timer1.isActive())
        Timer1.start();
}

bool TFrmMain::FormCloseQuery() {
    Timer1.stop();
    if (workflow.SaveCountedRows())
        return true;
    // The operator stays (to free space, say) and closes again.
    Timer1.start();
    return false;
}

void TFrmMain::btnConClick() {
    // The forced close (the red shield at once) and the reconnect run on the
    // server's threads; the shield turns green when the attach succeeds, the
    // messages come with its result. Settings that do not hold are refused
    // whole (the operator is told why) and nothing is attached: the ones in
    // use stay until they are mended.
    server->Disconnect();
    if (ReloadSettings(settings))
        server->ConnectLater(ServerTargetOf(settings), ServerPolicyOf(settings));
}

void TFrmMain::ApplicationProperties1Exception(const char* what) {
    DiscardException(what);
}

void TFrmMain::ShowInfo(const std::string& Text, TInfoMode Mode) {
    screen.ShowInfo(Text, Mode);
}

void TFrmMain::SetMiktar(int Value) {
    screen.SetMiktar(Value);
}

void TFrmMain::FocusInput() {
    Memo1->setFocus(Qt::OtherFocusReason);
}

void TFrmMain::SpinButtonClick(QObject* Sender) {
    FocusInput();
    if (Sender == BArttir || Sender == BAzalt)
        workflow.SpinButtonClick(Sender == BArttir);
}

void TFrmMain::CheckClick(QObject* Sender) {
    FocusInput();
    // One group in which every button may be up: a button pressed down releases the other.
    if (Sender == Check5 && Check5->isChecked())
        Check10->setChecked(false);
    if (Sender == Check10 && Check10->isChecked())
        Check5->setChecked(false);
    workflow.FStep = StepFor(Check5->isChecked(), Check10->isChecked());
}

void TFrmMain::PSpinEditClick() {
    FocusInput();
}

void TFrmMain::FormKeyPress(QObject*, std::string& Key) {
    switch (scanInput_.Take(Key)) {
    case TCodeStep::End:
        ProcessScan();
        break;
    case TCodeStep::Append:
        Memo1->SetText(Memo1->Text() + Key);
        break;
    case TCodeStep::Drop:
        break;
    }
    Key.clear();
}

void TFrmMain::TakePortCodes() {
    // The port is read in any event loop, a message box's too: a code coming
    // while a box waits, or while another code is handled, waits its turn.
    if (takingPortCodes_)
        return;
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(100, this, &TFrmMain::TakePortCodes);
        return;
    }
    takingPortCodes_ = true;
    const std::unique_ptr<bool, void (*)(bool*)> taken(&takingPortCodes_,
                                                       [](bool* taking) { *taking = false; });
    while (!portCodes_.empty()) {
        const std::string code = std::move(portCodes_.front());
        portCodes_.pop_front();
        workflow.ProcessScan(code);
    }
}

bool TFrmMain::KeyPressed(const TKeyPress& key) {
    std::string character = scanInput_.Character(key);
    if (character.empty())
        return false;
    // What trimming takes off (the LF of a CR+LF scanner) does not begin a code.
    if (!usHintTold_ && Trim(Memo1->Text()).empty() && scanInput_.SuggestsUsKeyboard(key))
        usHintDue_ = true;
    FormKeyPress(Memo1, character);
    // Told after the code was handled, so that no box stops the scanner half-way.
    if (usHintDue_ && Memo1->Text().empty()) {
        usHintDue_ = false;
        usHintTold_ = true;
        Tell(LogApp, UsKeyboardHint);
        InfoBox(UsKeyboardHint);
    }
    return true;
}

void TFrmMain::StartScanner() {
    scanInput_ = TScanInput(settings.ScanKeyboard, settings.ScanSuffix, settings.BarcodeSeparator);
    serialScanner_.reset();
    if (settings.ScanPort.empty())
        return;
    serialScanner_ = std::make_unique<TSerialScanner>(
        TSerialScanner::TOptions{settings.ScanPort, settings.ScanBaud, settings.ScanSuffix});
    // A code from the port is handled as a typed one, in its turn; the line's
    // keys, if any, stay where they are.
    serialScanner_->OnCode = [this](const std::string& code) {
        portCodes_.push_back(code);
        TakePortCodes();
    };
    serialScanner_->OnNotice = [this](const std::string& text) {
        Tell(LogApp, text);
        screen.ShowBarcodeNote(text);
    };
    if (const std::string reason = serialScanner_->Start(); !reason.empty()) {
        const std::string text =
            std::string(ScannerPortFailedMessage) + ": " + settings.ScanPort + ": " + reason;
        Tell(LogApp, text);
        InfoBox(text);
    }
}

void TFrmMain::ProcessScan() {
    const std::string text = Memo1->Text();
    Memo1->SetText({});
    // A code the scanner typed while a box is open is handled once the box is gone.
    boxKeys_->AfterBoxes([this, text] { workflow.ProcessScan(text); });
}

void TFrmMain::SetConGlyph(QToolButton* Glyph, TConGlyph Index) {
    Glyph->setIcon(ConIcon(Index));
    conGlyph_ = Index;
    emit ConGlyphChanged(Index);
}

// The two are the one way the shield changes: the server link calls them
// when the connection turns connected or not connected.
void TFrmMain::DBAfterConnect() {
    SetConGlyph(btnCon, TConGlyph::Connected);
}

void TFrmMain::DBAfterDisconnect() {
    SetConGlyph(btnCon, TConGlyph::NotConnected);
    const TFailureReason reason = server->Reason();
    if (!reason.Turkish.empty())
        NoteFailure(std::string(ConnectFailedMessage) + ": " + reason.Turkish);
}

void TFrmMain::Timer1Timer() {
    // At most one tick at a time, and none while a tick's message box is open.
    if (tickBoxOpen_ || server->TickRunning())
        return;
    server->Tick();
}

void TFrmMain::TickFinished(const TTickResult& result) {
    RefreshUnsent();
    DrawScreen();
    if (result.ReachedServer)
        lastReached_ = QDateTime::currentDateTime();
    if (result.Failures.empty())
        return;
    NoteFailure(std::string(StoreFailedMessage) + result.Failures.front());
    for (std::size_t i = 1; i < result.Failures.size(); ++i)
        Tell(LogSync, StoreFailedMessage + result.Failures[i]);
    tickBoxOpen_ = true;
    InfoBox(std::string(StoreFailedMessage) + result.Failures.front());
    tickBoxOpen_ = false;
}

void TFrmMain::DrawScreen() {
    const std::string mark = CatalogueMark;
    for (auto [line, text] : {std::pair<QLabel*, const std::string*>{LblCon, &screen.LblCon},
                              {LblCon1, &screen.LblCon1},
                              {LblCon2, screen.FromCatalogue ? &mark : &screen.LblCon2}}) {
        // The title is fitted when it changes, not at every scan: measuring the
        // text at each size costs more than the product lookup itself.
        const QString caption = Ui(*text);
        if (line->text() == caption)
            continue;
        line->setText(caption);
        // Each title word fills its line: the largest bold size whose text fits.
        line->setFont(FitPixelSize(line->font(), caption, CaptionRoom(*line), line->height()));
    }
    // The shelf, and beside it a word about it: its count restarts, or no shelf is set yet.
    LRAF->setText(Ui(screen.LRAFNote.empty() ? screen.LRAF
                     : screen.LRAF.empty()   ? screen.LRAFNote
                                             : screen.LRAF + " (" + screen.LRAFNote + ")"));
    // A lookup out: the code scanned and a mark, until the answer comes; a
    // note about the product shown stands in for its barcode.
    const bool note = screen.Waiting.empty() && !screen.LBARKODNote.empty();
    const QString barcodeLine = Ui(!screen.Waiting.empty() ? screen.Waiting + " …"
                                   : note                  ? screen.LBARKODNote
                                                           : screen.LBARKOD);
    if (LBARKOD->text() != barcodeLine) {
        // A note runs longer than the line's own texts: it is fitted to the line.
        LBARKOD->setFont(note ? FitCaptions(barkodFont_, {barcodeLine}, CaptionRoom(*LBARKOD))
                              : barkodFont_);
        LBARKOD->setText(barcodeLine);
    }
    // A shelf code (its own shelf's again included) wrote rows into the store.
    if (book.StoreWrites() != drawnStoreWrites_) {
        drawnStoreWrites_ = book.StoreWrites();
        RefreshUnsent();
    }
    LblWaiting->setText(
        unsentInStore_ < 0
            ? QStringLiteral("Bekleyen: ?")
            : QStringLiteral("Bekleyen: %1").arg(workflow.RowsWaiting(unsentInStore_)));
    LSTOKADI->setText(Ui(screen.LSTOKADI));
    LSTOKADI1->setText(Ui(screen.LSTOKADI1));
    LSTOKADI2->setText(Ui(screen.LSTOKADI2));
    EdMIKTAR->setText(Ui(screen.EdMIKTAR));
}

void TFrmMain::RefreshUnsent() {
    unsentInStore_ = -1;
    try {
        unsentInStore_ = sdb.IsOpen() ? CountUnsent(sdb) : 0;
    } catch (const std::exception&) {
    }
}

TConnectionStatus TFrmMain::ConnectionStatus() {
    TConnectionStatus status;
    RefreshUnsent();
    // The rows of the open shelf wait too, as much as those in the store.
    status.Waiting = unsentInStore_ < 0 ? -1 : workflow.RowsWaiting(unsentInStore_);
    status.LastSync = lastReached_;
    status.Catalogue = ReadCatalogueInfo(catalogue.Path());
    status.Database = BuildDatabaseName(settings.ServerIp, settings.ServerTip, settings.DataDir);
    status.Link = server->LinkDescription();
    status.LastError = lastFailure_;
    status.LastErrorAt = lastFailureAt_;
    status.Now = QDateTime::currentDateTime();
    return status;
}

void TFrmMain::NoteFailure(const std::string& text) {
    lastFailure_ = text;
    lastFailureAt_ = QDateTime::currentDateTime();
}

void TFrmMain::ShowConnectionStatus() {
    InfoBox(ConnectionStatusText(ConnectionStatus()));
}

bool TFrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == btnCon) {
        switch (event->type()) {
        case QEvent::ToolTip:
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(),
                               Ui(ConnectionToolTipText(ConnectionStatus())), btnCon);
            return true;
        case QEvent::MouseButtonPress:
            conPressedAt_ = static_cast<QMouseEvent*>(event)->timestamp();
            break;
        case QEvent::MouseButtonRelease:
            // A finger cannot hover for the tooltip: held long, the button
            // shows the status instead of reconnecting. Timed by the input
            // events' own clock, which tells how long the finger was down.
            if (conPressedAt_ &&
                static_cast<QMouseEvent*>(event)->timestamp() - *conPressedAt_ >= LongPressMs) {
                conPressedAt_.reset();
                btnCon->setDown(false);
                ShowConnectionStatus();
                return true;
            }
            break;
        default:
            break;
        }
        return QWidget::eventFilter(watched, event);
    }
    if (watched == Panel2 && event->type() == QEvent::MouseButtonRelease)
        ShowConnectionStatus();
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::FocusIn)
        PSpinEditClick();
    return QWidget::eventFilter(watched, event);
}

void TFrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

void TFrmMain::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TFrmMain::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    // The window goes (it is deleted on close); as the main window its end ends the application.
    event->accept();
}

void TFrmMain::keyPressEvent(QKeyEvent* event) {
    // Keys reach the form itself only while no control has the focus.
    if (!KeyPressed(TScanMemo::KeyPressOf(*event)))
        QWidget::keyPressEvent(event);
}

} // namespace kovrin
