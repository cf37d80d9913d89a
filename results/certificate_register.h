#pragma once

#include "platform/atomic_file.h"
#include "results/certificate.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace results {

// One certificate issued: its number, the run it certifies and everything the engineer said, so
// that a copy prints the same certificate.
struct IssuedCertificate {
    std::string number;
    std::string run;       // the run's key
    std::string replaces;  // the number of the certificate it corrects; empty for a first
    std::string issued;    // "2026-12-14"
    std::string engineer;
    Signatory signatory;
    std::string customer;
    std::string serial;  // the test set's, for the customer remembered with it
    std::string place;
    std::optional<double> temperatureC;
    std::optional<double> humidityPercent;

    bool operator==(const IssuedCertificate&) const = default;
};

// The key of a run in the register: its test set, its start and what it was.
std::string RunKey(const std::string& serial, const std::string& started, const std::string& run);

// The laboratory's register of certificates: one file in the data folder's "Certificates" folder
// holding the counter and every certificate issued. Numbers are never given twice: the register
// is written whole (write then rename) with the counter moved on before the certificate is
// printed, and between programs only one writes it at a time.
class CertificateRegister {
public:
    explicit CertificateRegister(std::filesystem::path dataFolder);

    std::filesystem::path file() const;

    struct Contents {
        long long next = 1;
        std::vector<IssuedCertificate> certificates;  // in the order they were issued
        std::string error;                            // the register could not be read, and why
    };
    Contents read() const;

    // The certificates issued for a run, oldest first: each after the first replaces the one
    // before it. Nothing when the register cannot be read.
    std::vector<IssuedCertificate> issuedFor(const std::string& run) const;

    // The customer last named for a test set; empty when none was.
    std::string customerOf(const std::string& serial) const;

    // Gives `certificate` the next number and records it. False, with why, when the register could
    // not be read or written: then no number was given.
    platform::WriteResult issue(IssuedCertificate& certificate);

private:
    std::filesystem::path dataFolder_;
};

// The certificates of one run as a list shows them: "000017; 000018 replaces 000017".
std::string CertificatesText(const std::vector<IssuedCertificate>& issued);

// "000017": a number as certificates print it.
std::string CertificateNumberText(long long number);

}  // namespace results
