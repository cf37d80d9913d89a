/*
 * Keeps the issued certificates and the next number in one JSON file. There is no cached state:
 * each query reads the whole file again, so it sees what another program has added. Issuing takes
 * the lock, reads, gives the number, advances the counter and replaces the file, in that order;
 * reading before the lock could let two programs give the same number. Problems with the file
 * travel in the error text of the contents, and issuing stops on it rather than start a new count.
 */
#include "results/certificate_register.h"

#include "platform/text_file.h"
#include "results/json_fields.h"
#include "results/record_files.h"

#include <QDir>
#include <QJsonDocument>
#include <QLockFile>

#include <cstdio>

namespace results {
namespace {

// Written to the file and demanded unchanged when reading, so raising it makes existing registers
// unreadable unless reading also accepts the earlier value.
constexpr int kFormatVersion = 1;

QString registerText(const std::string& text)
{
    return QString::fromStdString(text);
}

// The field names must match those read back by entryFrom, and a new member of the entry has to be
// added in both places or copies will lose it.
QJsonObject entryJson(const IssuedCertificate& c)
{
    return {{"number", registerText(c.number)},
            {"run", registerText(c.run)},
            {"replaces", registerText(c.replaces)},
            {"issued", registerText(c.issued)},
            {"engineer", registerText(c.engineer)},
            {"signatory", registerText(c.signatory.name)},
            {"signatoryRole", registerText(c.signatory.role)},
            {"customer", registerText(c.customer)},
            {"serial", registerText(c.serial)},
            {"place", registerText(c.place)},
            {"temperatureC", OptionalNumberJson(c.temperatureC)},
            {"humidityPercent", OptionalNumberJson(c.humidityPercent)}};
}

IssuedCertificate entryFrom(JsonFields e)
{
    IssuedCertificate c;
    c.number = e.text("number");
    c.run = e.text("run");
    c.replaces = e.text("replaces");
    c.issued = e.text("issued");
    c.engineer = e.text("engineer");
    c.signatory = {e.text("signatory"), e.text("signatoryRole")};
    c.customer = e.text("customer");
    c.serial = e.text("serial");
    c.place = e.text("place");
    c.temperatureC = e.numberOrNone("temperatureC");
    c.humidityPercent = e.numberOrNone("humidityPercent");
    return c;
}

std::string registerJson(const CertificateRegister::Contents& contents)
{
    QJsonArray certificates;
    for (const IssuedCertificate& c : contents.certificates)
        certificates.append(entryJson(c));
    // JSON numbers are doubles, hence the cast; whole numbers survive it exactly up to 2^53, far
    // beyond any realistic count of certificates.
    const QJsonObject root{{"format", kFormatVersion},
                           {"next", static_cast<double>(contents.next)},
                           {"certificates", certificates}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

}  // namespace

// The stored entries hold this joined text, so changing the order or the separator would leave
// earlier certificates unmatched to their runs.
std::string RunKey(const std::string& serial, const std::string& started, const std::string& run)
{
    return serial + "/" + started + "/" + run;
}

std::string CertificateNumberText(long long number)
{
    // Six digits are a minimum width: 17 gives "000017", while 1000000 keeps all seven. The buffer
    // holds the longest long long with its sign and terminator.
    char text[32];
    std::snprintf(text, sizeof text, "%06lld", number);
    return text;
}

std::string CertificatesText(const std::vector<IssuedCertificate>& issued)
{
    std::string text;
    for (const IssuedCertificate& c : issued)
        text += (text.empty() ? "" : "; ") + c.number + (c.replaces.empty() ? "" : " replaces " + c.replaces);
    return text;
}

CertificateRegister::CertificateRegister(std::filesystem::path dataFolder) : dataFolder_(std::move(dataFolder)) {}

std::filesystem::path CertificateRegister::file() const
{
    return dataFolder_ / "Certificates" / "register.json";
}

CertificateRegister::Contents CertificateRegister::read() const
{
    // A register that does not exist yet is no error: the defaults stand, an empty list and a
    // counter of 1, so the first certificate becomes 000001.
    Contents contents;
    std::error_code error;
    if (!std::filesystem::exists(file(), error))
        return contents;
    std::string text;
    if (!platform::ReadWholeFile(file(), &text)) {
        contents.error = file().string() + ": could not be read.";
        return contents;
    }
    const JsonRead read = ReadJsonObject(text, file().string(), "certificate register");
    if (!read.root) {
        contents.error = read.error;
        return contents;
    }
    std::string damage;
    JsonFields root(*read.root, {}, damage);
    // The format is read first and may itself record damage; the message here is set only if there
    // is none, so the earlier and more exact cause is kept.
    if (root.integer("format") != kFormatVersion && damage.empty())
        damage = "it is of a format this program does not know";
    contents.next = static_cast<long long>(root.number("next"));
    const QJsonArray certificates = root.array("certificates");
    for (qsizetype i = 0; i < certificates.size(); ++i)
        contents.certificates.push_back(entryFrom(root.element("certificates", certificates, i)));
    // Numbers start at 1, so a smaller counter means a damaged file.
    if (contents.next < 1)
        root.damaged("next", "is not a certificate number");
    // The counter and entries read so far stay in the contents beside the error, so a caller must
    // look at the error before relying on them.
    if (!damage.empty())
        contents.error = DamagedRecordError(file().string(), "certificate register", damage);
    return contents;
}

std::vector<IssuedCertificate> CertificateRegister::issuedFor(const std::string& run) const
{
    std::vector<IssuedCertificate> issued;
    const Contents contents = read();
    if (!contents.error.empty())
        return issued;
    for (const IssuedCertificate& c : contents.certificates)
        if (c.run == run)
            issued.push_back(c);
    return issued;
}

std::string CertificateRegister::customerOf(const std::string& serial) const
{
    const Contents contents = read();
    // Searched from the newest entry back, so the latest customer wins when a test set has changed
    // hands. An empty serial matches nothing; otherwise all test sets without a serial would share
    // a customer.
    for (auto c = contents.certificates.rbegin(); c != contents.certificates.rend(); ++c)
        if (c->serial == serial && !serial.empty())
            return c->customer;
    return {};
}

platform::WriteResult CertificateRegister::issue(IssuedCertificate& certificate)
{
    std::error_code error;
    // The folder must exist before the lock file can be created in it; a folder already there is
    // not an error.
    std::filesystem::create_directories(file().parent_path(), error);
    if (error)
        return {false, "the folder " + file().parent_path().string() + " could not be made: " + error.message()};
    // Linkwright and Burstwise share the register: only one of them moves the counter at a time.
    QLockFile lock(registerText((file().parent_path() / "register.lock").string()));
    // Waits up to ten seconds for the other program. The lock is released when it goes out of
    // scope, on every return path and after the file has been replaced.
    if (!lock.tryLock(10000))
        return {false, "the certificate register " + file().string() + " is in use by another program."};
    Contents contents = read();
    if (!contents.error.empty())
        return {false, contents.error + " No number can be given safely until it is mended."};
    // The caller's certificate gets its number before it is added, so the stored entry and the
    // printed one agree. With a counter of 17 it becomes "000017" and 18 is written as the next.
    certificate.number = CertificateNumberText(contents.next);
    ++contents.next;
    contents.certificates.push_back(certificate);
    platform::WriteResult written = platform::ReplaceFile(file(), registerJson(contents));
    if (!written) {
        // The file was not replaced, so the number is taken back and the caller cannot print one
        // that was never registered.
        certificate.number.clear();
        written.error = "the certificate register " + file().string() + " could not be written: " + written.error + ".";
    }
    return written;
}

}  // namespace results
