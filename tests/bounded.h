// A call that may block or loop for ever, run where a hang costs seconds and names itself: in a
// child process that must answer within a deadline, and is killed when it does not.
#pragma once

#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bounded {

// What `work` answers, run in a child process; nothing when it has not answered within
// `seconds`. A child that ends without answering (a crash) answers with how it ended.
inline std::optional<std::string> answerWithin(int seconds, const std::function<std::string()>& work)
{
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return "no pipe for the child";
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return "no child process";
    }
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::close(channel[0]);
        std::string answer;
        try {
            answer = work();
        } catch (const std::exception& error) {
            answer = std::string("exception: ") + error.what();
        }
        for (std::size_t done = 0; done < answer.size();) {
            const ssize_t wrote = ::write(channel[1], answer.data() + done, answer.size() - done);
            if (wrote <= 0)
                break;
            done += std::size_t(wrote);
        }
        ::_exit(0);  // no destructors, no test framework at exit in the child
    }
    ::close(channel[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::string answer;
    bool ended = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd readable{channel[0], POLLIN, 0};
        if (::poll(&readable, 1, int(left.count())) <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = ::read(channel[0], buffer, sizeof buffer);
        if (got <= 0) {
            ended = true;
            break;
        }
        answer.append(buffer, std::size_t(got));
    }
    ::close(channel[0]);
    if (!ended)
        ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!ended)
        return std::nullopt;
    if (WIFSIGNALED(status))
        return "the child was ended by signal " + std::to_string(WTERMSIG(status));
    return answer;
}

}  // namespace bounded
