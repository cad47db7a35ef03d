#pragma once
// The main window: the title band with the connection button, the shelf,
// barcode, product and quantity displays, the scanner input line and the
// banner. Its handlers are thin: the rules live in the counting state
// (TScreenState, TScanWorkflow) and the database routines (TSync and the row writer).

#include "config/settings.h"
#include "data/components.h"
#include "data/sync.h"
#include "scan/scan_workflow.h"
#include "scan/screen_state.h"

#include <QTimer>
#include <QWidget>
#include <string>

class QLabel;
class QToolButton;

namespace kovrin {

class TFrmAyar;
class TScanMemo;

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
    void FormClose();
    void btnConClick();
    void ApplicationProperties1Exception(const char* what);

    // Screen.
    void ShowInfo(const std::string& Text, int Mode);
    int GetMiktar() const;
    void SetMiktar(int Value);
    void FocusInput();
    void SpinButtonClick(QObject* Sender);
    void CheckClick(QObject* Sender);
    void PSpinEditClick();

    // Scanning.
    void FormKeyPress(QObject* Sender, std::string& Key);
    void ProcessScan();
    void FindProduct(const std::string& C);
    void StoreInRX(const std::string& R, const std::string& B, int K, int Q);

    // Stock data.
    void SetConGlyph(QToolButton* Glyph, int Index);
    void DBAfterConnect();
    void DBAfterDisconnect();
    bool StoreRobotRows(TSqlConnection& Target, TDataset& Source);
    void PurgeStoredRX();
    void Timer1Timer();

    TSettings& Settings() { return settings; }
    TRobotComponents& Components() { return c; }
    TScreenState& Screen() { return screen; }
    TScanWorkflow& Workflow() { return workflow; }
    TSync& Sync() { return sync; }
    // Picture shown on btnCon: 0 connected, 1 not connected, -1 none yet.
    int ConGlyph() const { return conGlyph_; }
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

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void BuildLayout();
    void DrawScreen();
    QString ConnectionToolTip();

    bool ConnectServer(const TSettings& s);

    TSettings settings;
    TRobotComponents c;
    TScreenState screen;
    TScanWorkflow workflow{c, screen, settings};
    TSync sync{c};
    bool terminateRequested_ = false;
    int conGlyph_ = -1;
};

} // namespace kovrin
