#include "visa/prologix_visa.h"

#include "platform/text.h"
#include "visa/resource_name.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace visa {
namespace {

constexpr char kEscape = 27;
// A reply without its line feed is kept up to this length: its start, and its last bytes, where a
// mark may follow a reply cut short; the rest is read and dropped.
constexpr std::size_t kLongestKeptReply = 64 * 1024;
constexpr std::size_t kKeptEnd = 256;
// How long an adapter has to answer "++ver" when it is first opened.
constexpr std::uint32_t kVersionReplyMs = 2000;

// A serial line as the adapter's USB port presents it: raw bytes at 115200 baud, 8N1.
int openSerial(const std::string& device)
{
    // O_NONBLOCK makes reads and writes return EAGAIN instead of waiting, which the deadlines and
    // the loop in dropUnread() depend on. O_NOCTTY keeps the line from becoming the process's
    // controlling terminal.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    termios settings{};
    if (::tcgetattr(fd, &settings) == 0) {
        ::cfmakeraw(&settings);
        ::cfsetspeed(&settings, B115200);
        // CLOCAL ignores the modem control lines and CREAD turns the receiver on. The eight data
        // bits come from cfmakeraw, and the next line clears the second stop bit and parity.
        settings.c_cflag |= CLOCAL | CREAD;
        settings.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB);
        ::tcsetattr(fd, TCSANOW, &settings);
    }
    return fd;
}

}  // namespace

// Each special byte gains one ESC in front and the rest pass unchanged: "A+" and a line feed,
// three bytes, become A, ESC, "+", ESC, LF, five bytes.
std::string PrologixEscaped(std::string_view data)
{
    std::string escaped;
    escaped.reserve(data.size() + 2);
    for (const char c : data) {
        if (c == kEscape || c == '+' || c == '\r' || c == '\n')
            escaped += kEscape;
        escaped += c;
    }
    return escaped;
}

PrologixLink::~PrologixLink()
{
    if (fd >= 0)
        ::close(fd);
}

PrologixVisa::PrologixVisa() : StreamVisa(VI_INTF_GPIB, VI_ATTR_GPIB_PRIMARY_ADDR) {}

PrologixVisa::~PrologixVisa()
{
    sessions_.clear();
}

std::shared_ptr<PrologixVisa::Adapter> PrologixVisa::openAdapter(const PrologixResource& target, ViStatus* status)
{
    const auto kept = kept_.find(target.adapter());
    if (kept != kept_.end() && !kept->second->lost)
        return kept->second;
    int fd = -1;
    if (target.serial) {
        fd = openSerial(target.device);
        *status = VI_ERROR_RSRC_NFOUND;
    } else {
        fd = ConnectTcp(target.host, target.port, DeadlineAfter(kDefaultTimeoutMs), waker_, status);
    }
    if (fd < 0)
        return nullptr;
    auto adapter = std::make_shared<Adapter>(target.adapter(), fd);
    adapter->overTcp = !target.serial;
    *status = setUp(*adapter);
    if (failed(*status))
        return nullptr;
    kept_[target.adapter()] = adapter;
    return adapter;
}

ViStatus PrologixVisa::setUp(Adapter& adapter)
{
    const Deadline deadline = DeadlineAfter(kVersionReplyMs);
    ViStatus status = dropUnread(adapter, deadline);
    if (!failed(status))
        status = command(adapter, "++ver", deadline);
    std::string version;
    if (!failed(status))
        status = receiveLine(adapter, &version, deadline);
    // Anything else at the other end would take our set-up for messages to an instrument.
    if (failed(status) || platform::toLower(version).find("prologix") == std::string::npos)
        return status == VI_ERROR_CONN_LOST ? status : VI_ERROR_RSRC_NFOUND;
    adapter.version = platform::withoutLineFeed(version);
    for (const char* setting : {"++mode 1", "++auto 0", "++eoi 1", "++eos 3"}) {
        status = command(adapter, setting, DeadlineAfter(kDefaultTimeoutMs));
        if (failed(status))
            return status;
    }
    return VI_SUCCESS;
}

// The access mode and open time-out are ignored. Only the adapter is contacted here; the
// instrument's address is first sent by ready().
ViStatus PrologixVisa::open(ViSession rm, const std::string& resource, std::uint32_t, std::uint32_t, ViSession* vi)
{
    *vi = VI_NULL;
    const CallWaker::Call call(waker_);
    if (!sessions_.isManager(rm))
        return VI_ERROR_INV_OBJECT;
    const std::optional<PrologixResource> target = parsePrologixResource(resource);
    if (!target)
        return VI_ERROR_INV_RSRC_NAME;
    ViStatus status = VI_SUCCESS;
    std::shared_ptr<Adapter> adapter = openAdapter(*target, &status);
    if (!adapter)
        return status;
    *vi = sessions_.add(rm, target->address, std::move(adapter));
    return VI_SUCCESS;
}

// A write may take only part of the data: if 6 of 10 bytes go out, the loop continues with the
// other 4. The deadline is consulted only when the stream cannot take more.
ViStatus PrologixVisa::send(Adapter& adapter, std::string_view bytes, Deadline deadline)
{
    while (!bytes.empty()) {
        const ssize_t sent = ::write(adapter.fd, bytes.data(), bytes.size());
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waker_.wait(adapter.fd, POLLOUT, deadline))
                return VI_ERROR_TMO;
            continue;
        }
        // Marking the link lost makes ready() refuse it and openAdapter() replace it. Other errors
        // give VI_ERROR_IO and leave the link in use.
        adapter.lost = sent == 0 || ConnectionGone(errno);
        return adapter.lost ? VI_ERROR_CONN_LOST : VI_ERROR_IO;
    }
    return VI_SUCCESS;
}

ViStatus PrologixVisa::command(Adapter& adapter, const std::string& text, Deadline deadline)
{
    return send(adapter, text + "\n", deadline);
}

// The address is remembered only after the command was sent, so a failed send is repeated next
// time. The initial -1 matches no address from 0 to 30, so a new link is always told.
ViStatus PrologixVisa::address(Adapter& adapter, int primary, Deadline deadline)
{
    if (adapter.address == primary)
        return VI_SUCCESS;
    const ViStatus status = command(adapter, "++addr " + std::to_string(primary), deadline);
    if (!failed(status))
        adapter.address = primary;
    return status;
}

namespace {

// A line that ends with the adapter's version is a mark, also when the rest of a reply cut short
// came before it on the same line.
bool IsMark(const PrologixLink& adapter, std::string_view line)
{
    return !adapter.version.empty() && platform::withoutLineFeed(std::string(line)).ends_with(adapter.version);
}

// What has come, cut to its kept start and end when no line feed is in sight.
void Keep(PrologixLink& adapter, std::string_view chunk, std::size_t searched)
{
    adapter.received.append(chunk);
    if (adapter.received.find('\n', searched) == std::string::npos && adapter.received.size() > kLongestKeptReply)
        adapter.received.erase(kLongestKeptReply - kKeptEnd, adapter.received.size() - kLongestKeptReply);
}

}  // namespace

ViStatus PrologixVisa::dropUnread(Adapter& adapter, Deadline deadline)
{
    char scratch[4096];
    for (;;) {
        const ssize_t got = ::read(adapter.fd, scratch, sizeof scratch);
        if (got > 0) {
            Keep(adapter, std::string_view(scratch, static_cast<std::size_t>(got)), 0);
            // Whole lines go, each mark counted; the start of a line stays for the rest of it.
            for (std::size_t end = adapter.received.find('\n'); end != std::string::npos;
                 end = adapter.received.find('\n')) {
                adapter.marksSeen += IsMark(adapter, std::string_view(adapter.received).substr(0, end + 1)) ? 1 : 0;
                adapter.received.erase(0, end + 1);
            }
            // An adapter that never stops sending cannot hold the caller past its time-out.
            if (MsLeft(deadline) == 0)
                return VI_ERROR_TMO;
            continue;
        }
        if (got == 0 || (got < 0 && ConnectionGone(errno))) {
            adapter.lost = true;
            return VI_ERROR_CONN_LOST;
        }
        if (errno == EINTR)
            continue;
        return VI_SUCCESS;  // EAGAIN: nothing more has arrived
    }
}

ViStatus PrologixVisa::receiveLine(Adapter& adapter, std::string* line, Deadline deadline)
{
    std::size_t searched = 0;
    for (;;) {
        const std::size_t end = adapter.received.find('\n', searched);
        if (end != std::string::npos) {
            line->assign(adapter.received, 0, end + 1);
            adapter.received.erase(0, end + 1);
            return VI_SUCCESS;
        }
        searched = adapter.received.size();
        if (MsLeft(deadline) == 0 || !waker_.wait(adapter.fd, POLLIN, deadline))
            return VI_ERROR_TMO;
        char chunk[4096];
        const ssize_t got = ::read(adapter.fd, chunk, sizeof chunk);
        if (got > 0) {
            Keep(adapter, std::string_view(chunk, static_cast<std::size_t>(got)), searched);
            searched = std::min(searched, adapter.received.size());
            continue;
        }
        if (got == 0 || ConnectionGone(errno)) {
            adapter.lost = true;
            return VI_ERROR_CONN_LOST;
        }
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
            return VI_ERROR_IO;
    }
}

ViStatus PrologixVisa::request(Adapter& adapter, const std::string& text, Deadline deadline)
{
    const ViStatus status = send(adapter, "++ver\n" + text + "\n", deadline);
    adapter.marksSent += failed(status) ? 0 : 1;
    return status;
}

ViStatus PrologixVisa::receiveAnswer(Adapter& adapter, std::string* line, Deadline deadline)
{
    for (;;) {
        const ViStatus status = receiveLine(adapter, line, deadline);
        if (failed(status))
            return status;
        if (IsMark(adapter, *line)) {
            ++adapter.marksSeen;
            // The answer follows its mark: an adapter that holds it back until the mark is
            // acknowledged (Nagle's algorithm) must not wait for our delayed acknowledgement.
            if (adapter.overTcp)
                AcknowledgeAtOnce(adapter.fd);
        } else if (adapter.marksSeen >= adapter.answersAfterMark)
            return VI_SUCCESS;
        // Otherwise it came before the mark of this message's first request: it answers none.
    }
}

PrologixVisa::Session* PrologixVisa::ready(ViSession vi, bool newMessage, Deadline* deadline, ViStatus* status)
{
    Session* s = sessions_.session(vi);
    *status = s == nullptr ? VI_ERROR_INV_OBJECT : s->link->lost ? VI_ERROR_CONN_LOST : VI_SUCCESS;
    if (failed(*status))
        return nullptr;
    *deadline = DeadlineAfter(s->timeoutMs);
    // Whatever the adapter sent unread, and whatever it sends before the next mark, belongs to no
    // message of ours: an instrument drops an unread reply at a new message.
    if (newMessage) {
        *status = dropUnread(*s->link, *deadline);
        s->link->answersAfterMark = s->link->marksSent + 1;
    }
    if (!failed(*status))
        *status = address(*s->link, s->number, *deadline);
    return failed(*status) ? nullptr : s;
}

ViStatus PrologixVisa::clear(ViSession vi)
{
    const CallWaker::Call call(waker_);
    Deadline deadline;
    ViStatus status = VI_SUCCESS;
    Session* s = ready(vi, true, &deadline, &status);
    return s == nullptr ? status : command(*s->link, "++clr", deadline);
}

ViStatus PrologixVisa::readStb(ViSession vi, std::uint16_t* statusByte)
{
    *statusByte = 0;
    const CallWaker::Call call(waker_);
    Deadline deadline;
    ViStatus status = VI_SUCCESS;
    Session* s = ready(vi, true, &deadline, &status);
    if (s == nullptr)
        return status;
    // The adapter answers a serial poll of the address just told it at once, whatever its ++auto.
    std::string line;
    status = request(*s->link, "++spoll", deadline);
    if (!failed(status))
        status = receiveAnswer(*s->link, &line, deadline);
    // A poll answered late must not answer the read that follows it.
    s->link->answersAfterMark = s->link->marksSent + 1;
    if (failed(status))
        return status;
    const std::optional<std::uint16_t> polled = StatusByteFromText(line);
    *statusByte = polled.value_or(0);
    return polled ? VI_SUCCESS : VI_ERROR_IO;
}

ViStatus PrologixVisa::printLine(ViSession vi, std::string_view message)
{
    const CallWaker::Call call(waker_);
    Deadline deadline;
    ViStatus status = VI_SUCCESS;
    Session* s = ready(vi, true, &deadline, &status);
    // The inner line feed is escaped and reaches the instrument; the outer one is bare and ends
    // the line for the adapter. "*IDN?" goes out as "*IDN?", ESC, LF, LF.
    return s == nullptr ? status : send(*s->link, PrologixEscaped(std::string(message) + "\n") + "\n", deadline);
}

ViStatus PrologixVisa::readLine(ViSession vi, std::string* reply, std::size_t capacity)
{
    reply->clear();
    const CallWaker::Call call(waker_);
    Deadline deadline;
    ViStatus status = VI_SUCCESS;
    Session* s = ready(vi, false, &deadline, &status);
    if (s == nullptr)
        return status;
    Adapter& adapter = *s->link;
    // The adapter waits at most its own time-out for a reply: ask again until ours has passed.
    while (!failed(status)) {
        const std::uint32_t readMs =
            std::clamp<std::uint32_t>(static_cast<std::uint32_t>(MsLeft(deadline)), 1, kLongestAdapterReadMs);
        if (readMs != adapter.readTimeoutMs) {
            status = command(adapter, "++read_tmo_ms " + std::to_string(readMs), deadline);
            adapter.readTimeoutMs = failed(status) ? 0 : readMs;
        }
        if (!failed(status))
            status = request(adapter, "++read eoi", deadline);
        if (failed(status))
            return status;
        std::string line;
        const Deadline thisRead = std::min(deadline, DeadlineAfter(readMs + kAdapterSlackMs));
        status = receiveAnswer(adapter, &line, thisRead);
        if (!failed(status)) {
            AppendKept(reply, line, capacity);
            return VI_SUCCESS;
        }
        if (status == VI_ERROR_TMO && MsLeft(deadline) > 0)
            status = VI_SUCCESS;  // the adapter gave up first: ask again
    }
    return status;
}

}  // namespace visa
