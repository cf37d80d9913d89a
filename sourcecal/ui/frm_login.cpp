/*
 * Builds the password window and takes the engineer from a typed password into the self test. OK
 * and Return both lead to ok(), which keeps the window up for another try or runs the self test
 * and then leaves. Cancel and closing the window lead to leave(), which hides the window and emits
 * loginClosed. These handlers all pass through the one gate_.
 */
#include "sourcecal/ui/frm_login.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace sourcecal {

frmLogin::frmLogin(LoginGate gate, platform::Prompter& prompter, platform::Clock& clock,
                   std::function<void(RunWindow&, const std::function<void()>&)> runSelfTest, shell::RunFlags& flags,
                   QWidget* parent)
    : QWidget(parent, Qt::Window),
      login_(std::move(gate)),
      prompter_(prompter),
      gate_(clock),
      runSelfTest_(std::move(runSelfTest)),
      results_(std::make_unique<frmResults>(flags, clock, nullptr)),
      txtPassword_(new QLineEdit),
      cmdOK_(new QPushButton("OK")),
      cmdCancel_(new QPushButton("Cancel"))
{
    setWindowTitle("Login");
    auto* caution = new QLabel("Caution");
    caution->setObjectName("lblCaution");
    caution->setFont(QFont("Arial", 14, QFont::Bold));
    txtPassword_->setObjectName("txtPassword");
    txtPassword_->setEchoMode(QLineEdit::Password);
    auto* label = new QLabel("&Password:");
    label->setObjectName("lblPassword");
    label->setBuddy(txtPassword_);
    cmdOK_->setDefault(true);
    connect(cmdOK_, &QPushButton::clicked, this, [this] { gate_.run([this] { ok(); }); });
    connect(txtPassword_, &QLineEdit::returnPressed, this, [this] { gate_.run([this] { ok(); }); });
    connect(cmdCancel_, &QPushButton::clicked, this, [this] { gate_.run([this] { leave(); }); });

    auto* form = new QFormLayout;
    form->addRow(label, txtPassword_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK_);
    buttons->addWidget(cmdCancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caution);
    layout->addLayout(form);
    layout->addLayout(buttons);
    txtPassword_->clear();
}

frmLogin::~frmLogin() = default;

void frmLogin::ok()
{
    if (!login_.Accepts(txtPassword_->text().toStdString())) {
        prompter_.tell("Login", "Invalid Password, try again!");
        txtPassword_->setFocus();
        txtPassword_->selectAll();
        return;
    }
    txtPassword_->clear();
    // The hide function is handed over so that the self test picks the moment the login goes.
    // leave() runs after runSelfTest_ has returned, so loginClosed cannot come out while the test
    // is still going.
    runSelfTest_(*results_, [this] { hide(); });
    leave();
}

void frmLogin::leave()
{
    // Set before the signal goes out: a later close is then simply accepted, and closeEvent does
    // not emit loginClosed a second time.
    left_ = true;
    hide();
    emit loginClosed();
}

void frmLogin::closeEvent(QCloseEvent* event)
{
    if (left_) {
        event->accept();
        return;
    }
    event->ignore();
    if (gate_.mayClose([this] { close(); }))
        gate_.run([this] { leave(); });
}

}  // namespace sourcecal
