// Makes the line that keeps a login password in Linkwright.ini, without the password itself:
//
//   linkwright-password            (type the password; it is not shown)
//   PasswordHash = pbkdf2-sha256$100000$...
//
// Add the line to the [Login] section; remove a line to withdraw its password.
#include "platform/password_hash.h"

#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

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

int main()
{
    const std::string password = readSecretLine();
    if (password.empty()) {
        std::cerr << "No password given; nothing made.\n";
        return 1;
    }
    std::cout << "PasswordHash = " << platform::HashPassword(password) << '\n';
    return 0;
}
