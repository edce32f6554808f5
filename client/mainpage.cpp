/*
 * Builds the main window and wires the program's parts together in the constructor: the tray icon,
 * version checker, questions, float window and main web view. It writes the built-in push server
 * into the settings before creating the view that reads it. Tray menu actions and page requests
 * come back as slots that show the window, ask or store the auto-start choice, or forward
 * do-not-disturb to the Caller. Page actions run as JavaScript in the main view's main frame. The
 * mainpagetexts functions only build MessageBoxContent values, which MainQuestions opens.
 */
#include "mainpage.h"

#include "browser.h"
#include "buildconfig.h"
#include "caller.h"
#include "clientupdater.h"
#include "desktopgeometry.h"
#include "mainquestions.h"
#include "minibrowser.h"
#include "pagescripts.h"
#include "pushbutton.h"
#include "settings.h"
#include "versionorder.h"
#include "weathertrayicon.h"
#include "windowdrag.h"
#include "workarea.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QMouseEvent>
#include <QWebFrame>

namespace {

// Shared by the update, auto-start and updater-failure boxes; the about box uses its own style
// sheet.
const QString questionStyle = QStringLiteral("background: white");

QString applicationName()
{
    return QCoreApplication::applicationName();
}

QString applicationPath()
{
    return QCoreApplication::applicationFilePath();
}

// The application icon in every size the page set has: the same picture the installed menu entry
// and the autostart entry name.
QIcon applicationIcon()
{
    // The "res:" prefix resolves through the search path main registers, so the folder is looked
    // up beside the program; each PNG becomes one size, and an empty or missing folder yields a
    // null icon.
    const QDir folder(QStringLiteral("res:images/app_icon"));
    QIcon icon;
    for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("*.png")}, QDir::Files))
        icon.addFile(file.filePath());
    return icon;
}

} // namespace

namespace mainpagetexts {

QString aboutText(const QString& identifier, const QString& version)
{
    const QString name
        = util::compareVersions(version, version) ? QStringLiteral("Varnoth ") + version : QStringLiteral("Varnoth");
    // The identifier is HTML-escaped because the box renders rich text; the fixed strings carry no
    // markup to escape.
    return QStringLiteral("<strong>") + name + QStringLiteral("</strong>") + QStringLiteral("<br /><br />")
        + QStringLiteral("版权所有 © Dorv Software Inc. 保留所有权利。") + QStringLiteral("<br /><br />")
        + QStringLiteral("客户端标识：") + identifier.toHtmlEscaped();
}

MessageBoxContent aboutBox(const QString& identifier, const QString& version)
{
    MessageBoxContent box;
    box.icon = QMessageBox::NoIcon;
    box.title = QStringLiteral("关于");
    box.text = aboutText(identifier, version);
    box.textFormat = Qt::RichText;
    box.buttons = QMessageBox::NoButton;
    box.styleSheet = QStringLiteral("messagebox-text-interaction-flags: 5");
    box.iconPixmap = QStringLiteral("res:images/about_icon.png");
    return box;
}

MessageBoxContent updateQuestion()
{
    MessageBoxContent box;
    box.icon = QMessageBox::Information;
    box.title = QStringLiteral("更新");
    box.text = QStringLiteral("是否更新到最新版本？");
    box.buttons = QMessageBox::Yes | QMessageBox::No;
    box.styleSheet = questionStyle;
    return box;
}

MessageBoxContent autoStartQuestion()
{
    MessageBoxContent box;
    box.icon = QMessageBox::Information;
    box.title = QStringLiteral("信息");
    box.text = QStringLiteral("是否允许开机自动启动？");
    box.buttons = QMessageBox::Yes | QMessageBox::No;
    box.styleSheet = questionStyle;
    return box;
}

MessageBoxContent updaterNotStarted()
{
    MessageBoxContent box;
    box.icon = QMessageBox::Warning;
    box.title = QStringLiteral("更新");
    box.text = QStringLiteral("无法启动更新程序，本次不更新，程序将继续运行。");
    box.buttons = QMessageBox::Ok;
    box.styleSheet = questionStyle;
    return box;
}

} // namespace mainpagetexts

MainPage::MainPage(Caller* caller, QWidget* parent)
    : QWidget(parent)
    , caller(caller)
{
    // Set application-wide, so every top-level window that sets no icon of its own uses this one.
    QApplication::setWindowIcon(applicationIcon());

    // No parent, so the tray icon is not deleted along with this window.
    tray = new WeatherTrayIcon(nullptr);
    tray->setVisible(true);
    connect(tray, &WeatherTrayIcon::showMain_s, this, &MainPage::showNormalAndBringToFront);
    connect(tray, &QSystemTrayIcon::activated, this, &MainPage::trayIconActived);
    connect(tray, &WeatherTrayIcon::showAbout_s, this, &MainPage::showAbout);
    connect(tray, &WeatherTrayIcon::autoStartAction_s, this, &MainPage::setAutoStart);
    connect(this, &MainPage::setAutoStart_s, tray, &WeatherTrayIcon::setAutoStartLabel);
    connect(tray, &WeatherTrayIcon::doNotDisturbAllAction_s, this, &MainPage::setDoNotDisturbAll);
    connect(this, &MainPage::setDoNotDistrubAll_s, tray, &WeatherTrayIcon::setDoNotDisturbAllLabel);

    // The question and quit connections are made before startcheck, so even an immediate
    // newversion or beginUpdate_s signal is not missed.
    updater = new clientupdater(this);
    asked = new MainQuestions(updater, this);
    connect(asked, &MainQuestions::autoStartAnswered, this, &MainPage::storeAutoStartAnswer);
    connect(updater, &clientupdater::newversion, this, &MainPage::noticeupdate);
    // Starting the update ends the program through the tray's quit entry.
    connect(updater, &clientupdater::beginUpdate_s, tray, &WeatherTrayIcon::quitApp);
    updater->startcheck();

    // The push client inside the main view reads the server list in its constructor: write the
    // built-in one before the view exists, over whatever was stored.
    const buildconfig::Values& built = buildconfig::values();
    Settings::instance().setServerInfos({ServerInfo{built.pushHost, built.pushPort}});

    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The fixed size is set before centring and before the main view copies width() and height().
    setGeometry(0, 0, 670, 490);

    connect(caller, &Caller::close_s, this, &QWidget::hide);
    connect(caller, &Caller::minimize_s, this, &QWidget::showMinimized);
    connect(caller, &Caller::weatherTrayIconChange_s, tray, &WeatherTrayIcon::setIconAndToolTip);
    // "全部免打扰" set in the page's settings ticks or clears the tray's entry at once.
    connect(caller, &Caller::doNotDisturbAll_changed, tray, &WeatherTrayIcon::setDoNotDisturbAllLabel);

    const QRect area = util::workArea();
    move(util::centredPosition(area, size()));

    // Placed from the same work area the main window was centred in.
    miniBrowser = new MiniBrowser(caller, this);
    miniBrowser->show();
    miniBrowser->move(util::floatWindowPosition(area));
    connect(miniBrowser, &MiniBrowser::mouseDoubleClick_s, this, &MainPage::showNormalAndBringToFront);
    connect(tray, &WeatherTrayIcon::showFloat_s, miniBrowser, &MiniBrowser::showFloatNormal);

    // The same bridge name that publishBridge uses in the other windows.
    browser = new Browser(caller, this, pagescripts::bridgeName());
    browser->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    browser->setGeometry(0, 0, width(), height());
    browser->load(QUrl(QStringLiteral("html:index.html"), QUrl::TolerantMode));

    setStyleSheet(QStringLiteral("background:transparent"));
    setAttribute(Qt::WA_TranslucentBackground, true);
    // Replacing flags hides a visible widget; the window is not shown yet here, and main shows it
    // afterwards.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowCloseButtonHint);

    // Runs after every load of the main view, not just the first; MainQuestions will not reopen a
    // question that is already open.
    connect(browser, &QWebView::loadFinished, this, &MainPage::noticeAutoStart);
}

void MainPage::initNavButtons()
{
    const QImage arrow(QStringLiteral("images:right.png"));
    const QIcon nextIcon(QPixmap::fromImage(arrow));
    // One image serves both buttons: the previous arrow is the next arrow flipped horizontally.
    const QIcon prevIcon(QPixmap::fromImage(arrow.mirrored(true, false)));

    const auto makeButton = [](const QIcon& icon) {
        auto* button = new PushButton(nullptr);
        button->setIcon(icon);
        button->setIconSize(QSize(40, 40));
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        button->setFixedSize(40, 300);
        button->startHide();
        return button;
    };
    nextButton = makeButton(nextIcon);
    connect(nextButton, &QPushButton::clicked, this, &MainPage::next);
    prevButton = makeButton(prevIcon);
    connect(prevButton, &QPushButton::clicked, this, &MainPage::prev);

    auto* spacer = new QSpacerItem(width() - 2 * (nextButton->width() + prevButton->width()), height() - 100,
        QSizePolicy::Minimum, QSizePolicy::Minimum);
    spacer->setAlignment(Qt::AlignLeft);

    auto* row = new QHBoxLayout;
    row->addWidget(prevButton);
    row->addItem(spacer);
    row->addWidget(nextButton);
    setLayout(row);
    setLayoutDirection(Qt::LeftToRight);
}

void MainPage::next()
{
    runScript(pagescripts::nextScript());
}

void MainPage::prev()
{
    runScript(pagescripts::prevScript());
}

void MainPage::finish_move() { }

void MainPage::noticeupdate()
{
    asked->askUpdate();
}

void MainPage::showNormalAndBringToFront()
{
    showNormal();
    raise();
    activateWindow();
}

void MainPage::trayIconActived(QSystemTrayIcon::ActivationReason reason)
{
    // Desktops that speak StatusNotifierItem (KDE, GNOME with AppIndicator) send a single
    // activation and never a double click: both bring the window back.
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
        showNormalAndBringToFront();
}

void MainPage::showAbout()
{
    asked->showAbout(Settings::instance().getIden(), updater->getversion());
}

void MainPage::noticeAutoStart()
{
    Settings& settings = Settings::instance();
    emit setDoNotDistrubAll_s(settings.getDoNotDisturbAll());
    // If the autostart entry already exists, the tray is ticked and nothing is asked. Otherwise
    // the question is asked only while the settings show no stored answer.
    if (settings.getAutoStart(applicationName(), applicationPath())) {
        emit setAutoStart_s(true);
        return;
    }
    if (settings.getAutoStartMsg())
        return;
    asked->askAutoStart(); // a load of the page while it is open asks nothing more
}

// Whenever the auto-start question is answered.
void MainPage::storeAutoStartAnswer(bool yes)
{
    Settings& settings = Settings::instance();
    settings.setAutoStart(applicationName(), applicationPath(), yes);
    // The tick comes from re-reading the entry, not from `yes`, so a failed write shows unticked;
    // the answer is still marked as given, so the question is not asked again.
    emit setAutoStart_s(settings.getAutoStart(applicationName(), applicationPath()));
    settings.setAutoStartMsg(true);
}

// The check mark shows what the entry is after the change, which a failed write leaves as it was.
void MainPage::setAutoStart(bool on)
{
    Settings& settings = Settings::instance();
    settings.setAutoStart(applicationName(), applicationPath(), on);
    emit setAutoStart_s(settings.getAutoStart(applicationName(), applicationPath()));
}

void MainPage::setDoNotDisturbAll(bool on)
{
    caller->setDoNotDisturbAll(on); // stored as the page stores it, and a held reminder asks again
    // The tray label is read back from the settings rather than taken from `on`.
    emit setDoNotDistrubAll_s(Settings::instance().getDoNotDisturbAll());
    // Run after the store, so the page's script sees the new value.
    runScript(pagescripts::initDoNotDisturbScript());
}

void MainPage::mousePressEvent(QMouseEvent* event)
{
    // Accepted so the press goes no further; press and move share dragPosition to track the drag.
    event->accept();
    util::dragPress(this, event, dragPosition);
}

void MainPage::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    util::dragMove(this, event, dragPosition);
}

void MainPage::runScript(const QString& script)
{
    // Evaluated in the main view's top frame; the script's return value is discarded.
    browser->page()->mainFrame()->evaluateJavaScript(script);
}
