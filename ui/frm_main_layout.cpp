// The main window's controls at their places: a 240 x 270 screen of three bands
// and the scanner input line.

#include "ui/frm_main.h"
#include "ui/scan_memo.h"
#include "ui/shelf_list.h"
#include "ui/ui_font.h"

#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QToolButton>

namespace kovrin {
namespace {

const QColor Red(0xFF, 0x00, 0x00);
const QColor Blue(0x00, 0x00, 0xFF);
const QColor Green(0x00, 0x80, 0x00);
const QColor Black(0x00, 0x00, 0x00);

QWidget* Panel(QWidget* parent, int x, int y, int w, int h) {
    auto* panel = new QWidget(parent);
    panel->setGeometry(x, y, w, h);
    return panel;
}

QLabel* Label(QWidget* parent, int x, int y, int w, int h, const QColor& color,
              const QString& caption = {}) {
    auto* label = new QLabel(caption, parent);
    label->setGeometry(x, y, w, h);
    label->setTextFormat(Qt::PlainText);
    label->setFont(UiFont(16, true));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    if (!caption.isEmpty())
        FitCaption(*label, {caption});
    return label;
}

QLabel* Picture(QWidget* parent, int x, int y, int w, int h, const QString& resource) {
    auto* picture = new QLabel(parent);
    picture->setGeometry(x, y, w, h);
    picture->setAlignment(Qt::AlignCenter);
    const QPixmap pixmap(resource);
    picture->setPixmap(pixmap.scaled(w * picture->devicePixelRatio(),
                                     h * picture->devicePixelRatio(), Qt::KeepAspectRatio,
                                     Qt::SmoothTransformation));
    return picture;
}

QToolButton* Button(QWidget* parent, int x, int y, int w, int h) {
    auto* button = new QToolButton(parent);
    button->setGeometry(x, y, w, h);
    // The scanner types into whatever has the focus: buttons never take it.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

void TFrmMain::BuildLayout() {
    setWindowTitle(QStringLiteral("ZEPA-KOVRIN Robot Entegrasyonu"));
    setFixedSize(240, 270);
    setFont(UiFont(48, false));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    setAutoFillBackground(true);
    setWindowIcon(QIcon(QStringLiteral(":/assets/app.png")));

    PanelTop = Panel(this, 0, 0, 240, 56);
    Image1 = Picture(PanelTop, 0, 0, 104, 56, QStringLiteral(":/assets/logo.png"));
    Panel2 = Panel(PanelTop, 107, 0, 106, 56);
    LblCon = Label(Panel2, 0, 0, 106, 17, Black);
    LblCon1 = Label(Panel2, 0, 19, 106, 16, Black);
    LblCon2 = Label(Panel2, 0, 37, 106, 17, Black);
    for (QLabel* line : {LblCon, LblCon1, LblCon2})
        line->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    btnCon = Button(PanelTop, 216, 0, 24, 56);
    btnCon->setAutoRaise(true);
    btnCon->setIconSize(QSize(16, 16));
    btnCon->setAutoFillBackground(true);
    btnCon->setBackgroundRole(QPalette::Base);
    connect(btnCon, &QToolButton::clicked, this, [this] { btnConClick(); });

    PanelClient = Panel(this, 0, 56, 240, 173);
    // The captions on the left take the whole column up to the values.
    Label1 = Label(PanelClient, 7, 0, 70, 21, Red, QStringLiteral("RAF"));
    LRAF = Label(PanelClient, 79, 0, 154, 21, Red);
    Label2 = Label(PanelClient, 7, 25, 70, 21, Blue, QStringLiteral("BARKOD"));
    LBARKOD = Label(PanelClient, 79, 25, 154, 21, Blue);
    // Its longest fixed text: the barcodes it shows (13 or 14 digits) are narrower.
    FitCaption(*LBARKOD, {QString::fromUtf8(NotFoundText)});
    barkodFont_ = LBARKOD->font();
    LSTOKADI = Label(PanelClient, 7, 49, 226, 21, Green);
    LSTOKADI1 = Label(PanelClient, 7, 72, 226, 21, Green);
    LSTOKADI2 = Label(PanelClient, 7, 95, 226, 21, Green);
    Label4 = Label(PanelClient, 8, 119, 70, 21, Black, QStringLiteral("MİKTAR"));

    auto* frame = new QFrame(PanelClient);
    frame->setGeometry(7, 139, 224, 30);
    frame->setFrameShape(QFrame::Box);
    frame->setLineWidth(1);
    frame->setContentsMargins(2, 2, 2, 2);
    PSpinEdit = frame;
    // The quantity controls stand in the 220 x 26 inner area.
    auto* inner = Panel(PSpinEdit, 2, 2, 220, 26);
    BArttir = Button(inner, 0, 0, 35, 26);
    BArttir->setIcon(QIcon(QStringLiteral(":/assets/plus.png")));
    BArttir->setToolTip(QStringLiteral("Arttır"));
    EdMIKTAR = Label(inner, 38, 3, 58, 20, Black);
    EdMIKTAR->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    EdMIKTAR->setAutoFillBackground(true);
    EdMIKTAR->setBackgroundRole(QPalette::Base);
    BAzalt = Button(inner, 99, 0, 35, 26);
    BAzalt->setIcon(QIcon(QStringLiteral(":/assets/minus.png")));
    BAzalt->setToolTip(QStringLiteral("Azalt"));
    Check5 = Button(inner, 137, 0, 40, 26);
    Check5->setText(QStringLiteral("±5"));
    Check5->setToolTip(QStringLiteral("5 er Arttir/Azalt"));
    Check10 = Button(inner, 180, 0, 40, 26);
    Check10->setText(QStringLiteral("±10"));
    Check10->setToolTip(QStringLiteral("10'ar Arttır/Azalt"));
    for (QToolButton* check : {Check5, Check10}) {
        check->setCheckable(true);
        check->setFont(UiFont(16, true));
        FitCaption(*check, {check->text()});
        connect(check, &QToolButton::clicked, this, [this, check] { CheckClick(check); });
    }
    for (QToolButton* spin : {BArttir, BAzalt})
        connect(spin, &QToolButton::clicked, this, [this, spin] { SpinButtonClick(spin); });

    Memo1 = new TScanMemo(this);
    Memo1->setGeometry(0, 229, 240, 15);
    Memo1->setFont(UiFont(8, false));
    PanelBottom = Panel(this, 0, 244, 240, 26);
    Image2 = Picture(PanelBottom, 0, 0, 240, 26, QStringLiteral(":/assets/banner.png"));
    // Over the banner's right end: the counted rows that have not reached the server.
    LblWaiting = new QLabel(PanelBottom);
    LblWaiting->setGeometry(150, 5, 86, 16);
    LblWaiting->setTextFormat(Qt::PlainText);
    LblWaiting->setAlignment(Qt::AlignCenter);
    LblWaiting->setFont(UiFont(9, true));
    LblWaiting->setAutoFillBackground(true);
    LblWaiting->setAttribute(Qt::WA_TransparentForMouseEvents);
    ShelfList = new TShelfList(this, LRAF);

    for (QWidget* w : {static_cast<QWidget*>(PanelTop), static_cast<QWidget*>(Image1), Panel2,
                       static_cast<QWidget*>(LblCon), static_cast<QWidget*>(LblCon1),
                       static_cast<QWidget*>(LblCon2), PanelClient, PSpinEdit, inner,
                       static_cast<QWidget*>(EdMIKTAR), PanelBottom, static_cast<QWidget*>(Image2)})
        w->installEventFilter(this);
    btnCon->installEventFilter(this);
    setFocusProxy(Memo1);
    Memo1->setFocus();
}

} // namespace kovrin
