/*
 * Asks, in a modal form, for what a certificate needs before it is issued: who did the work, for
 * whom, where, in what conditions and who authorises it. The caller gets a function that builds a
 * new form from the given defaults each time it is called. Pressing OK copies the fields into the
 * answers and checks them; the form closes only when they pass, otherwise it stays open with the
 * reason shown.
 */
#include "platform/text.h"
#include "results/ui/certificate_printing.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace results {
namespace {

QString dialogText(const std::string& text)
{
    return QString::fromStdString(text);
}

// A condition is optional; a word where a number belongs is refused.
bool readCondition(const QLineEdit& edit, std::optional<double>& value)
{
    const std::string text = platform::trim(edit.text().toStdString());
    // The value is overwritten on each try, so a number from an earlier attempt cannot linger.
    // Empty text gives no value and passes, "21.5" gives 21.5, and "warm" gives no value and is
    // refused.
    value = text.empty() ? std::nullopt : platform::parseDecimal(text);
    return text.empty() || value.has_value();
}

// The input widgets are members, not heap objects: the form layout makes them children of the
// dialog, but they are destroyed before the QDialog base deletes its children, so none is deleted
// twice. The defaults are copied because the signatories and the password check are needed again
// on OK.
class IssueDialog : public QDialog {
public:
    IssueDialog(QWidget* parent, const IssueDefaults& defaults) : QDialog(parent), defaults_(defaults)
    {
        setWindowTitle(defaults.replaces.empty() ? "Issue Certificate"
                                                 : dialogText("Correct Certificate " + defaults.replaces));
        auto* form = new QFormLayout(this);
        engineer_.setText(dialogText(defaults.engineer));
        customer_.setText(dialogText(defaults.customer));
        place_.setEditable(true);
        // The list is editable: the second entry is a beginning to be completed by typing, and a
        // default place need not be in the list.
        place_.addItems({"At the laboratory", "On site: "});
        if (!defaults.place.empty())
            place_.setCurrentText(dialogText(defaults.place));
        // This must stay the first entry. It is selected at the start, and it shifts the
        // signatories by one, which tryAccept takes off again.
        signatory_.addItem("Nobody: print a draft");
        for (const Signatory& s : defaults.signatories)
            signatory_.addItem(dialogText(s.name + ", " + s.role));
        password_.setEchoMode(QLineEdit::Password);
        engineer_.setObjectName("txtEngineer");
        customer_.setObjectName("txtCustomer");
        place_.setObjectName("cboPlace");
        temperature_.setObjectName("txtTemperature");
        humidity_.setObjectName("txtHumidity");
        signatory_.setObjectName("cboSignatory");
        password_.setObjectName("txtPassword");
        problem_.setObjectName("lblProblem");
        form->addRow("Engineer who did the work:", &engineer_);
        form->addRow("Customer:", &customer_);
        form->addRow("Place of the work:", &place_);
        form->addRow("Temperature (\u00b0C):", &temperature_);
        form->addRow("Relative humidity (%):", &humidity_);
        form->addRow("Authorised by:", &signatory_);
        form->addRow("Their password:", &password_);
        problem_.setStyleSheet("color: #b00000");
        form->addRow(&problem_);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        form->addRow(buttons);
        // OK goes through the checks instead of straight to accept(), which would close the form
        // with bad input.
        connect(buttons, &QDialogButtonBox::accepted, this, [this] { tryAccept(); });
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    }

    // Meaningful only after the dialog was accepted; after a cancel it may hold the fields of a
    // refused try.
    IssueAnswers answers() const { return answers_; }

private:
    void tryAccept()
    {
        answers_.engineer = platform::trim(engineer_.text().toStdString());
        answers_.customer = platform::trim(customer_.text().toStdString());
        answers_.place = platform::trim(place_.currentText().toStdString());
        // Entry 0, the draft, becomes -1, and entry 1 becomes 0, the first of the signatories.
        answers_.signatory = signatory_.currentIndex() - 1;
        answers_.password = password_.text().toStdString();
        // The first failed check sets the message and ends the try, so one problem shows at a
        // time. The password comes last, and is checked only when a signatory is chosen and the
        // caller supplied a check.
        if (answers_.engineer.empty())
            problem_.setText("Name the engineer who did the work.");
        else if (!readCondition(temperature_, answers_.temperatureC))
            problem_.setText("The temperature must be a number of degrees Celsius, or left empty.");
        else if (!readCondition(humidity_, answers_.humidityPercent))
            problem_.setText("The relative humidity must be a number of percent, or left empty.");
        else if (answers_.signatory >= 0 && defaults_.passwordMatches &&
                 !defaults_.passwordMatches(answers_.signatory, answers_.password))
            refusePassword();
        else
            accept();
    }

    // Only the password goes: the rest of the form stays as typed, for another try.
    void refusePassword()
    {
        // The index is 0 or more here, because tryAccept refuses a password only for a chosen
        // signatory.
        const Signatory& signatory = defaults_.signatories.at(static_cast<std::size_t>(answers_.signatory));
        problem_.setText(dialogText("That is not " + signatory.name + "'s password."));
        password_.clear();
        password_.setFocus();
    }

    QLineEdit engineer_;
    QLineEdit customer_;
    QComboBox place_;
    QLineEdit temperature_;
    QLineEdit humidity_;
    QComboBox signatory_;
    QLineEdit password_;
    QLabel problem_;
    IssueDefaults defaults_;
    IssueAnswers answers_;
};

}  // namespace

// The returned function keeps the bare parent pointer, so a parent given here must still exist
// whenever the function is called. Cancelling returns nothing, which differs from a draft: that
// returns answers with signatory -1.
CertificateIssuing::Asker CertificateIssueDialog(QWidget* parent)
{
    return [parent](const IssueDefaults& defaults) -> std::optional<IssueAnswers> {
        IssueDialog dialog(parent, defaults);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.answers();
    };
}

}  // namespace results
