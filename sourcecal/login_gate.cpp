/*
 * Checks a typed password against the stored hashes; with none stored, nothing is accepted.
 */
#include "sourcecal/login_gate.h"

#include "platform/password_hash.h"

namespace sourcecal {

bool LoginGate::Accepts(const std::string& typed) const
{
    bool accepted = false;
    // PasswordMatches stands left of the || so that it also runs after a match.
    for (const std::string& hash : hashes_)
        accepted = platform::PasswordMatches(hash, typed) || accepted;
    return accepted;
}

}  // namespace sourcecal
