/*
 * Decides whether a whole resource name fits a search expression, by recursion with backtracking.
 * Each step cuts one atom off the front of the pattern, looks for a repeat sign behind it, and
 * then tries the rest of the pattern on the rest of the name. No state is kept between calls, and
 * both strings are viewed, not copied.
 */
#include "visa/resource_pattern.h"

#include <cctype>

namespace visa {
namespace {

struct Atom {
    std::string_view text;  // the atom as written: "a", "?", "[0-9]" or "\*"
    std::size_t length;
};

char lower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

Atom nextAtom(std::string_view pattern)
{
    // A backslash with nothing after it falls through and stands for itself, as does a "[" that is
    // never closed.
    if (pattern[0] == '\\' && pattern.size() > 1)
        return {pattern.substr(0, 2), 2};
    if (pattern[0] == '[') {
        const std::size_t close = pattern.find(']', 1);
        if (close != std::string_view::npos)
            return {pattern.substr(0, close + 1), close + 1};
    }
    return {pattern.substr(0, 1), 1};
}

bool atomMatches(std::string_view atom, char c)
{
    if (atom == "?")
        return true;
    if (atom[0] == '\\' && atom.size() == 2)
        return lower(atom[1]) == lower(c);
    if (atom[0] == '[' && atom.size() > 2) {
        std::string_view set = atom.substr(1, atom.size() - 2);
        const bool negate = !set.empty() && set[0] == '^';
        if (negate)
            set.remove_prefix(1);
        bool inSet = false;
        for (std::size_t i = 0; i < set.size(); ++i) {
            // In "0-9a" the range uses up three characters, so i goes from 0 to 3 and "a" is
            // compared alone. A hyphen at the end, as in "a-", is a plain character.
            if (i + 2 < set.size() && set[i + 1] == '-') {
                inSet = inSet || (lower(c) >= lower(set[i]) && lower(c) <= lower(set[i + 2]));
                i += 2;
            } else {
                inSet = inSet || lower(set[i]) == lower(c);
            }
        }
        return inSet != negate;
    }
    return lower(atom[0]) == lower(c);
}

bool match(std::string_view pattern, std::string_view name)
{
    if (pattern.empty())
        return name.empty();
    const Atom atom = nextAtom(pattern);
    const std::string_view rest = pattern.substr(atom.length);
    const bool repeated = !rest.empty() && (rest[0] == '*' || rest[0] == '+');
    if (!repeated)
        return !name.empty() && atomMatches(atom.text, name[0]) && match(rest, name.substr(1));

    const std::string_view after = rest.substr(1);
    std::size_t taken = 0;
    if (rest[0] == '+') {
        if (name.empty() || !atomMatches(atom.text, name[0]))
            return false;
        taken = 1;
    }
    // The shortest run is tried first and grows by one: "1+" on "11" starts at taken = 1 with "1"
    // left over, then succeeds at taken = 2.
    for (;; ++taken) {
        if (match(after, name.substr(taken)))
            return true;
        if (taken >= name.size() || !atomMatches(atom.text, name[taken]))
            return false;
    }
}

}  // namespace

bool matchesResourcePattern(std::string_view pattern, std::string_view name)
{
    return match(pattern, name);
}

}  // namespace visa
