#pragma once

#include <string>
#include <vector>

namespace sourcecal {

// The diagnostic self test's password check. The accepted passwords are kept only as salted
// hashes in the settings file; a typed password is compared exactly (case and blanks count)
// against every one of them, so the time taken says nothing about which matched.
class LoginGate {
public:
    explicit LoginGate(std::vector<std::string> passwordHashes) : hashes_(std::move(passwordHashes)) {}
    bool Accepts(const std::string& typed) const;

private:
    std::vector<std::string> hashes_;
};

}  // namespace sourcecal
