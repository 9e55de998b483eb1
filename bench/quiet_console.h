// Sends the program's console text (status lines, a line end per frame) to
// /dev/null while a benchmark runs, so its figures come out on the real
// standard output afterwards.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

class QuietConsole {
public:
    QuietConsole() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietConsole() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
    QuietConsole(const QuietConsole&) = delete;
    QuietConsole& operator=(const QuietConsole&) = delete;

private:
    int saved_ = -1;
};
