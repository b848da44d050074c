#include "admin/AdminUnit.h"

#include <QCheckBox>
#include <QScreen>
#include <QTabBar>
#include <QToolButton>
#include <algorithm>

#include "admin/OptionsTab.h"
#include "admin/BankTab.h"
#include "admin/ClassesTab.h"
#include "admin/ReportTab.h"
#include "app/fmx_layout.h"
#include "app/handler.h"
#include "student/MainUnit.h"

TAdmin* Admin = nullptr;

namespace {

constexpr int kTabWidth = 107;  // a tab header's design width
// The client height for the bank, report and classes tabs: a dozen of the bank preview's rows
// above its list of problems; with the frame it fits a 768-high screen.
constexpr int kRoomyHeight = 700;
const QColor kBoxBase(0x2a, 0x2e, 0x36);  // the ground of the style's edit boxes and lists

// The window's own style: dark, with roomy touch-sized controls. Sizes stay with the layout:
// a minimum size here would override the designed ones.
const QString kStyle = QStringLiteral(R"(
QStackedWidget, TTabItem { background-color: #1e2127; }
QWidget { color: #e6e8ec; }
QTabWidget::pane { border: none; }
QTabBar { background-color: #15171b; }
QTabBar::tab {
    background-color: #15171b; color: #9aa1ad;
    border: none; border-bottom: 3px solid #2a2e36; padding: 0;
}
QTabBar::tab:hover { color: #ffffff; background-color: #20242b; }
QTabBar::tab:selected { color: #ffffff; background-color: #1e2127; border-bottom-color: #3b82f6; }
QLineEdit, QPlainTextEdit, QComboBox {
    background-color: #2a2e36; color: #f2f3f5;
    border: 1px solid #434956; border-radius: 4px; padding: 0 6px;
    selection-background-color: #3b82f6; selection-color: #ffffff;
}
QPlainTextEdit { padding: 4px 6px; }
QLineEdit:focus, QPlainTextEdit:focus, QComboBox:focus, QComboBox:on { border-color: #3b82f6; }
QComboBox { padding-right: 26px; }
QComboBox::drop-down { border: none; width: 26px; subcontrol-origin: padding; subcontrol-position: center right; }
QComboBox::down-arrow { image: none; width: 0; height: 0; border: none; }
QComboBox QAbstractItemView {
    background-color: #2a2e36; color: #f2f3f5; border: 1px solid #434956;
    selection-background-color: #3b82f6; outline: none;
}
QComboBox QAbstractItemView::item { padding: 6px 8px; }
QPushButton {
    background-color: #3b82f6; color: #ffffff;
    border: none; border-radius: 4px; padding: 0 12px;
}
QPushButton:hover { background-color: #5592f7; }
QPushButton:pressed { background-color: #2563d8; }
QPushButton:focus { border: 1px solid #bcd3fb; }
QScrollBar:vertical { background: #1e2127; width: 12px; margin: 0; }
QScrollBar::handle:vertical { background: #4a505c; border-radius: 5px; margin: 2px; }
QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QToolButton { background-color: #2a2e36; border: none; }
)");

}  // namespace

TAdmin::TAdmin()
    : TForm({.Caption = tr("Admin"),
             .ClientWidth = 642,
             .ClientHeight = 285,
             .Position = fmx::poScreenCenter,
             .BorderStyle = fmx::bsSizeable}) {
    setStyleSheet(kStyle);

    TabControl1 = new TTabControl({kTabWidth, 49}, this);
    TabControl1->tabBar()->setFont(fmx::Font(QStringLiteral("Calibri"), 15));
    fmx::place(TabControl1, fmx::Align::Client);
    TabItem1 = TabControl1->AddItem(tr("Mavzu qo'shish"));
    TabItem2 = TabControl1->AddItem(tr("O'zgartirish"));
    TabItem3 = TabControl1->AddItem(tr("Mavzu o'chirish"));
    TabItem4 = TabControl1->AddItem(tr("Savol qo'shish"));
    TabItem5 = TabControl1->AddItem(tr("O'zgartirish"));
    TabItem6 = TabControl1->AddItem(tr("Savol o'chirish"));
    SettingsTab = TabControl1->AddItem(tr("Sozlamalar"));
    Settings = std::make_unique<TOptionsTab>(SettingsTab, [this] { return ActiveConnection(); });
    ReportTab =
        new TReportTab(TabControl1->AddItem(tr("Hisobot")), [this] { return ActiveConnection(); });
    TabControl1->setCurrentIndex(0);

    Topics = std::make_unique<TTopicTabs>(TabItem1, TabItem2, TabItem3, *Query,
                                          [this] { return ActiveConnection(); });
    Questions = std::make_unique<TQuestionTabs>(TabItem4, TabItem5, TabItem6, *Query);

    BankItem = TabControl1->AddItem(tr("Savollar banki"));
    BankTab = new TBankTab([this] { return ActiveConnection(); }, BankItem);
    fmx::place(BankTab, fmx::Align::Client);
    fmx::connect(BankItem, &TTabItem::Click, BankTab, &TBankTab::TabClick);
    ClassesItem = TabControl1->AddItem(tr("Sinflar"));
    ClassesTab = new TClassesTab(ClassesItem, [this] { return ActiveConnection(); });
    fmx::connect(TabControl1, &QTabWidget::currentChanged, this, &TAdmin::TabControl1Change);
    // Past the designed six the strip scrolls; its arrows take no focus, as the keyboard
    // chooses tabs itself.
    for (auto* arrow : TabControl1->tabBar()->findChildren<QToolButton*>())
        arrow->setFocusPolicy(Qt::NoFocus);

    // The style sheet leaves check boxes to the palette, whose white base would hold the
    // window's light check marks: they get the boxes' dark base. Set on each, as a styled
    // widget starts from the application's palette, not its parent's.
    for (auto* box : findChildren<QCheckBox*>()) {
        QPalette dark = box->palette();
        dark.setColor(QPalette::Base, kBoxBase);
        box->setPalette(dark);
    }

    // The tabs beside the designed six have headers of the same size: the window is as wide
    // as all of them, so none is hidden behind a scroll arrow, unless its screen is narrower
    // (a side frame is 8 pixels on Windows); there the arrows scroll the strip.
    const int strip = std::min(TabControl1->count() * kTabWidth,
                               screen()->availableGeometry().width() - 2 * 8);
    if (strip > width()) resize(strip, height());
}

TAdmin::~TAdmin() = default;

TADOConnection* TAdmin::ActiveConnection() const {
    return connection_ ? connection_.get() : Main->Connection;
}

void TAdmin::TabControl1Change() {
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;
    QWidget* page = TabControl1->currentWidget();
    const bool roomy =
        page && (page == BankItem || page == ClassesItem ||
                 (ReportTab && page == ReportTab->parentWidget()));
    if (roomy && !heightBefore_ && height() < kRoomyHeight) {
        heightBefore_ = height();
        SetClientHeight(kRoomyHeight);
        grownHeight_ = height();
    } else if (!roomy && heightBefore_) {
        if (height() == grownHeight_) SetClientHeight(*heightBefore_);
        heightBefore_.reset();
    }
}

void TAdmin::SetClientHeight(int height) {
    const QRect outer = frameGeometry(), client = geometry();
    const QMargins frame(client.left() - outer.left(), client.top() - outer.top(),
                         outer.right() - client.right(), outer.bottom() - client.bottom());
    const QRect area = screen()->availableGeometry();
    height = std::min(height, area.height() - frame.top() - frame.bottom());
    if (!isVisible()) {
        resize(width(), height);  // placed when it is shown
        return;
    }
    QRect next(outer.left(), 0, outer.width(), height + frame.top() + frame.bottom());
    next.moveCenter({next.center().x(), outer.center().y()});
    next.moveTop(std::clamp(next.top(), area.top(), area.bottom() + 1 - next.height()));
    setGeometry(next.marginsRemoved(frame));
}

void TAdmin::UseConnection(std::unique_ptr<TADOConnection> connection) {
    Query->Disconnect();
    connection_ = std::move(connection);
}

void TAdmin::FormClose() {
    Main->Shape->hide();
    if (connection_) UseConnection(nullptr);
}
