#pragma once

#include "platform/metrology_settings.h"
#include "platform/prompter.h"
#include "results/certificate.h"
#include "results/certificate_register.h"

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace results {

// A run to certify: its key in the register, its test set, and how its certificate is made.
struct CertificateSubject {
    std::string run;
    std::string serial;
    std::function<Certificate(const CertificateIssue&)> make;
};

// The subject of a run record.
CertificateSubject RunSubject(const RunRecord& record);

// What the dialog of a new certificate starts from.
struct IssueDefaults {
    std::string engineer;
    std::string customer;
    std::string place;
    std::vector<Signatory> signatories;
    std::string replaces;  // the certificate being corrected; empty for a first
    // Whether a password is that of signatory `index` (among `signatories`), so the form can
    // refuse a wrong one and keep all else the engineer typed.
    std::function<bool(int index, const std::string& password)> passwordMatches{};
};

// What the engineer answers in it.
struct IssueAnswers {
    std::string engineer;
    std::string place;
    std::string customer;
    std::optional<double> temperatureC;
    std::optional<double> humidityPercent;
    int signatory = -1;  // among the settings' signatories; -1: none, a draft
    std::string password;
};

// Decides under which number and with which particulars a run's certificate is printed: a copy
// of the one in force, a correction that replaces it, a first, or a draft when nobody
// authorises it. The engineer and the place are kept for the program session, the customer with
// the test set's serial number in the register.
class CertificateIssuing {
public:
    using Asker = std::function<std::optional<IssueAnswers>(const IssueDefaults&)>;

    struct Services {
        platform::Prompter& prompter;
        Asker ask;
        std::function<std::tm()> localTime;
        std::string programVersion;  // "Linkwright B.04.06"
        platform::MetrologySettings metrology;
        std::filesystem::path dataFolder;
    };

    explicit CertificateIssuing(Services services) : services_(std::move(services)) {}

    // The particulars of the certificate to print; nothing when the engineer stopped, the
    // signatory's password was wrong or the register could not be written (each told).
    std::optional<CertificateIssue> issueFor(const CertificateSubject& subject);

    platform::Prompter& prompter() { return services_.prompter; }

private:
    std::optional<CertificateIssue> askAndIssue(const CertificateSubject& subject, const std::string& replaces);
    CertificateIssue particulars(const IssuedCertificate& issued, bool copy) const;

    Services services_;
    std::string engineer_;
    std::string place_;
};

}  // namespace results
