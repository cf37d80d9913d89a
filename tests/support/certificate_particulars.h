#pragma once

#include "platform/password_hash.h"
#include "results/certificate_issuing.h"

namespace testing_support {

inline constexpr const char* kSignatoryPassword = "sign-off";

// The laboratory a certificate test issues for: one signatory, R. Quality, whose password is
// kSignatoryPassword.
inline platform::MetrologySettings TestLaboratory()
{
    platform::MetrologySettings m;
    m.laboratory.name = "Bench Lab Ltd";
    m.laboratory.address = "1 Test Road, Testbury";
    m.laboratory.signatories = {{"R. Quality", "Quality manager", platform::HashPassword(kSignatoryPassword, 1000)}};
    return m;
}

// What the engineer answers by default: authorised by R. Quality with the right password.
inline results::IssueAnswers TestAnswers()
{
    return {"A. Engineer", "At the laboratory", "Acme Mobile Ltd", 23.0, 45.0, 0, kSignatoryPassword};
}

// An issued certificate: numbered, authorised, with the laboratory and the conditions.
inline results::CertificateIssue TestIssue(const std::string& number)
{
    results::CertificateIssue i;
    i.number = number;
    i.issued = "2026-12-14";
    i.engineer = "A. Engineer";
    i.signatory = results::Signatory{"R. Quality", "Quality manager"};
    i.customer = "Acme Mobile Ltd";
    i.place = "At the laboratory";
    i.temperatureC = 23.0;
    i.humidityPercent = 45.0;
    i.programVersion = "Linkwright B.04.06";
    i.metrology = TestLaboratory();
    return i;
}

}  // namespace testing_support
