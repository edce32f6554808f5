#include "mainpage.h"

#include "browser.h"
#include "buildconfig.h"
#include "caller.h"
#include "clientupdater.h"
#include "desktopgeometry.h"
#include "minibrowser.h"
#include "pagescripts.h"
#include "pushbutton.h"
#include "settings.h"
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
    const QDir folder(QStringLiteral("res:images/app_icon"));
    QIcon icon;
    for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("*.png")}, QDir::Files))
        icon.addFile(file.filePath());
    return icon;
}

} // namespace

namespace mainpagetexts {

QString aboutText(const QString& identifier)
{
    return QStringLiteral("<strong>Varnoth 1.0.0.4</strong>") + QStringLiteral("<br /><br />")
        + QStringLiteral("版权所有 © Dorv Software Inc. 保留所有权利。") + QStringLiteral("<br /><br />")
        + QStringLiteral("客户端标识：") + identifier.toHtmlEscaped();
}

MessageBoxContent aboutBox(const QString& identifier)
{
    MessageBoxContent box;
    box.icon = QMessageBox::NoIcon;
    box.title = QStringLiteral("关于");
    box.text = aboutText(identifier);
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
    , runBox(runMessageBox)
{
    QApplication::setWindowIcon(applicationIcon());

    tray = new WeatherTrayIcon(nullptr);
    tray->setVisible(true);
    connect(tray, SIGNAL(showMain_s()), this, SLOT(showNormalAndBringToFront()));
    connect(tray, SIGNAL(activated(QSystemTrayIcon::ActivationReason)), this,
        SLOT(trayIconActived(QSystemTrayIcon::ActivationReason)));
    connect(tray, SIGNAL(showAbout_s()), this, SLOT(showAbout()));
    connect(tray, SIGNAL(autoStartAction_s(bool)), this, SLOT(setAutoStart(bool)));
    connect(this, SIGNAL(setAutoStart_s(bool)), tray, SLOT(setAutoStartLabel(bool)));
    connect(tray, SIGNAL(doNotDisturbAllAction_s(bool)), this, SLOT(setDoNotDisturbAll(bool)));
    connect(this, SIGNAL(setDoNotDistrubAll_s(bool)), tray, SLOT(setDoNotDisturbAllLabel(bool)));

    updater = new clientupdater(this);
    connect(updater, SIGNAL(newversion()), this, SLOT(noticeupdate()));
    connect(updater, SIGNAL(beginUpdate_s()), tray, SLOT(quitApp()));
    updater->startcheck();

    // The push client inside the main view reads the server list in its constructor: write the
    // built-in one before the view exists, over whatever was stored.
    const buildconfig::Values& built = buildconfig::values();
    Settings::instance().setServerInfos({ServerInfo{built.pushHost, built.pushPort}});

    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setGeometry(0, 0, 670, 490);

    connect(caller, SIGNAL(close_s()), this, SLOT(hide()));
    connect(caller, SIGNAL(minimize_s()), this, SLOT(showMinimized()));
    connect(caller, SIGNAL(weatherTrayIconChange_s(QString, QString)), tray, SLOT(setIconAndToolTip(QString, QString)));

    const QRect area = util::workArea();
    move(util::centredPosition(area, size()));

    miniBrowser = new MiniBrowser(caller, this);
    miniBrowser->show();
    miniBrowser->move(util::floatWindowPosition(area));
    connect(miniBrowser, SIGNAL(mouseDoubleClick_s()), this, SLOT(showNormalAndBringToFront()));
    connect(tray, SIGNAL(showFloat_s()), miniBrowser, SLOT(showFloatNormal()));

    browser = new Browser(caller, this, pagescripts::bridgeName());
    browser->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    browser->setGeometry(0, 0, width(), height());
    browser->load(QUrl(QStringLiteral("html:index.html"), QUrl::TolerantMode));

    setStyleSheet(QStringLiteral("background:transparent"));
    setAttribute(Qt::WA_TranslucentBackground, true);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowCloseButtonHint);

    connect(browser, SIGNAL(loadFinished(bool)), this, SLOT(noticeAutoStart()));
    updatePromptShown = false;
}

void MainPage::setMessageBoxRunner(MessageBoxRunner runner)
{
    runBox = std::move(runner);
}

void MainPage::initNavButtons()
{
    const QImage arrow(QStringLiteral("images:right.png"));
    const QIcon nextIcon(QPixmap::fromImage(arrow));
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
    connect(nextButton, SIGNAL(clicked()), this, SLOT(next()));
    prevButton = makeButton(prevIcon);
    connect(prevButton, SIGNAL(clicked()), this, SLOT(prev()));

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
    if (updatePromptShown)
        return;
    const QMessageBox::StandardButton answer = runBox(mainpagetexts::updateQuestion());
    updatePromptShown = true;
    if (answer != QMessageBox::Yes)
        return;
    // The program quits only when the updater has been started; otherwise it keeps running.
    if (!updater->startupdate())
        runBox(mainpagetexts::updaterNotStarted());
    updatePromptShown = false;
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
    runBox(mainpagetexts::aboutBox(Settings::instance().getIden()));
}

void MainPage::noticeAutoStart()
{
    Settings& settings = Settings::instance();
    emit setDoNotDistrubAll_s(settings.getDoNotDisturbAll());
    if (settings.getAutoStart(applicationName(), applicationPath())) {
        emit setAutoStart_s(true);
        return;
    }
    if (settings.getAutoStartMsg())
        return;
    // A load of the page while the question is open (the box runs a nested event loop) must not
    // ask a second time.
    if (autoStartQuestionOpen)
        return;

    autoStartQuestionOpen = true;
    const bool yes = runBox(mainpagetexts::autoStartQuestion()) == QMessageBox::Yes;
    autoStartQuestionOpen = false;

    settings.setAutoStart(applicationName(), applicationPath(), yes);
    emit setAutoStart_s(yes);
    settings.setAutoStartMsg(true);
}

void MainPage::setAutoStart(bool on)
{
    Settings::instance().setAutoStart(applicationName(), applicationPath(), on);
    emit setAutoStart_s(on);
}

void MainPage::setDoNotDisturbAll(bool on)
{
    Settings::instance().setDoNotDisturbAll(on);
    emit setDoNotDistrubAll_s(on);
    runScript(pagescripts::initDoNotDisturbScript());
}

void MainPage::mousePressEvent(QMouseEvent* event)
{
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
    browser->page()->mainFrame()->evaluateJavaScript(script);
}
