// Times a program's start on an X server: from just before the process is created until its
// top-level window is viewable (mapped, inside its window manager frame). It watches the
// server's own events instead of polling, and treats every program alike.
//
//   startup_probe [--keep] [--directory DIR] -- PROGRAM [ARGUMENT...]
//
// Prints "<milliseconds> <pid> <window>". Without --keep the program is then ended (SIGTERM)
// and waited for; with --keep it is left running for the caller.
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kTimeout = std::chrono::seconds(30);

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "startup_probe: %s\n", message.c_str());
    std::exit(1);
}

template <class Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

template <class Reply>
ReplyPointer<Reply> own(Reply* reply)
{
    return {reply, &std::free};
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    const auto reply = own(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr));
    if (!reply)
        fail(std::string("no atom ") + name);
    return reply->atom;
}

// The program's own window once the window manager has put it on screen.
bool isViewableWindowOf(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t pidAtom, pid_t pid)
{
    const auto attributes =
        own(xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || attributes->override_redirect)
        return false;
    const auto property = own(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    return property && xcb_get_property_value_length(property.get()) == 4 &&
           *static_cast<const uint32_t*>(xcb_get_property_value(property.get())) == uint32_t(pid);
}

void endProgram(pid_t pid)
{
    ::kill(pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        ::usleep(5000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv)
{
    bool keep = false;
    const char* directory = nullptr;
    int first = 1;
    for (; first < argc; ++first) {
        const std::string argument = argv[first];
        if (argument == "--keep") {
            keep = true;
        } else if (argument == "--directory" && first + 1 < argc) {
            directory = argv[++first];
        } else if (argument == "--") {
            ++first;
            break;
        } else {
            fail("unknown argument " + argument);
        }
    }
    if (first >= argc)
        fail("usage: startup_probe [--keep] [--directory DIR] -- PROGRAM [ARGUMENT...]");

    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
        fail("cannot connect to the X server");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t pidAtom = atom(connection, "_NET_WM_PID");
    const uint32_t rootEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &rootEvents);
    // A round trip, so that the server watches the root window before the program starts.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));

    const Clock::time_point start = Clock::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0) {
        if (directory && ::chdir(directory) != 0)
            _exit(126);
        ::execvp(argv[first], argv + first);
        _exit(127);
    }

    // Top-level windows created since the start; the program's is among them. Each is watched
    // for its own mapping and reparenting; the mapping of its frame shows on the root window.
    std::vector<xcb_window_t> created;
    xcb_window_t shown = XCB_WINDOW_NONE;
    const int descriptor = xcb_get_file_descriptor(connection);
    while (shown == XCB_WINDOW_NONE) {
        if (Clock::now() - start > kTimeout) {
            endProgram(pid);
            fail("no window within the time limit");
        }
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            fail("the program ended before its window was shown");
        xcb_generic_event_t* event = xcb_poll_for_event(connection);
        if (!event) {
            if (xcb_connection_has_error(connection))
                fail("lost the X server");
            pollfd wait{descriptor, POLLIN, 0};
            ::poll(&wait, 1, 50);
            continue;
        }
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            const auto* creation = reinterpret_cast<xcb_create_notify_event_t*>(event);
            if (creation->parent == root && !creation->override_redirect) {
                created.push_back(creation->window);
                const uint32_t windowEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
                xcb_change_window_attributes(connection, creation->window, XCB_CW_EVENT_MASK, &windowEvents);
            }
        }
        if (type == XCB_CREATE_NOTIFY || type == XCB_MAP_NOTIFY || type == XCB_REPARENT_NOTIFY) {
            for (const xcb_window_t window : created) {
                if (isViewableWindowOf(connection, window, pidAtom, pid)) {
                    shown = window;
                    break;
                }
            }
        }
        std::free(event);
    }
    const double milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("%.1f %d %u\n", milliseconds, int(pid), unsigned(shown));
    std::fflush(stdout);
    xcb_disconnect(connection);
    if (!keep)
        endProgram(pid);
    return 0;
}
