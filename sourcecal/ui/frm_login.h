#pragma once

#include "platform/clock.h"
#include "platform/handler_gate.h"
#include "platform/prompter.h"
#include "sourcecal/login_gate.h"
#include "sourcecal/ui/frm_results.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLineEdit;
class QPushButton;

namespace sourcecal {

// The login window of the diagnostic self test. The typed password goes to the login gate and
// nowhere else: it is masked, never logged, and cleared once it has been checked and accepted.
class frmLogin : public QWidget {
    Q_OBJECT
public:
    // `runSelfTest` runs the RFIO self test in the results window.
    frmLogin(LoginGate gate, platform::Prompter& prompter, platform::Clock& clock,
             std::function<void(RunWindow&, const std::function<void()>& hideLogin)> runSelfTest, shell::RunFlags& flags,
             QWidget* parent = nullptr);
    ~frmLogin() override;

    QLineEdit* txtPassword() const { return txtPassword_; }
    QPushButton* cmdOK() const { return cmdOK_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }
    frmResults* resultsDialog() const { return results_.get(); }

signals:
    void loginClosed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ok();
    void leave();

    LoginGate login_;
    platform::Prompter& prompter_;
    platform::HandlerGate gate_;
    std::function<void(RunWindow&, const std::function<void()>&)> runSelfTest_;
    std::unique_ptr<frmResults> results_;
    QLineEdit* txtPassword_;
    QPushButton* cmdOK_;
    QPushButton* cmdCancel_;
    bool left_ = false;
};

}  // namespace sourcecal
