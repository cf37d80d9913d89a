// Makes the line that keeps a login password in Linkwright.ini, without the password itself:
//
//   linkwright-password            (type the password; it is not shown)
//   PasswordHash = pbkdf2-sha256$100000$...
//
// Add the line to the [Login] section; remove a line to withdraw its password.
#include "platform/password_hash.h"

#include <iostream>
#include <string>
#include <string_view>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr const char* kUsage =
    "Usage: linkwright-password\n"
    "Asks for a password without showing it (or reads it from standard input) and prints the line\n"
    "that keeps it in Linkwright.ini as a salted hash: put the line under [Login] for a login, or\n"
    "its hash at the end of a Signatory line for a signatory (see docs/settings.md). The password\n"
    "itself is stored nowhere.\n";

// Reads one line from the terminal without echoing it; from a pipe, reads it as it comes.
std::string readSecretLine()
{
    termios saved{};
    const bool terminal = isatty(STDIN_FILENO) != 0 && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        std::cerr << "Password: " << std::flush;
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::cerr << '\n';
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1) {
        const bool help = std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h";
        (help ? std::cout : std::cerr) << kUsage;
        return help ? 0 : 2;
    }
    const std::string password = readSecretLine();
    if (password.empty()) {
        std::cerr << "No password given; nothing made.\n";
        return 1;
    }
    std::cout << "PasswordHash = " << platform::HashPassword(password) << '\n';
    return 0;
}
