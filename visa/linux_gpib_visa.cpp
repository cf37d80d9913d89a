/*
 * Carries out the VISA calls of LinuxGpibVisa with the C functions of linux-gpib's library, found
 * by name at run time. A resource manager has to be opened first: that loads the library, and
 * searches and sessions are refused without its handle. A session call looks its handle up, makes
 * the board call on the session's descriptor and then turns the calling thread's status word into
 * a VISA status with lastStatus. Managers, sessions and find lists share one handle counter and
 * live in Objects until they are closed.
 */
#include "visa/linux_gpib_visa.h"

#include "visa/backend_library.h"

#include "visa/resource_name.h"
#include "visa/resource_pattern.h"

#include <array>
#include <map>
#include <vector>

namespace visa {
namespace {

// The board's status word and error codes, as its interface defines them.
constexpr int kStatusError = 0x8000;
constexpr int kStatusTimeout = 0x4000;
constexpr int kStatusEnd = 0x2000;
constexpr int kErrorNotController = 1;  // ECIC
constexpr int kErrorNoListener = 2;     // ENOL
constexpr int kErrorAborted = 6;        // EABO: the time-out
constexpr int kErrorNoBoard = 7;        // ENEB
constexpr int kNoSecondaryAddress = 0;

// The time-outs a board takes, by code: none, then 10 µs to 1000 s.
constexpr std::array<double, 18> kTimeoutMs{0,   0.01, 0.03, 0.1,  0.3,    1,      3,      10,     30,
                                            100, 300,  1000, 3000, 10000, 30000, 100000, 300000, 1000000};

// A reply is read in pieces of this size up to its END.
constexpr std::size_t kReadPiece = 1024;

using FnDev = int (*)(int board, int pad, int sad, int timo, int sendEoi, int eos);
using FnWrt = int (*)(int ud, const void* data, long count);
using FnRd = int (*)(int ud, void* buffer, long count);
using FnClr = int (*)(int ud);
using FnRsp = int (*)(int ud, char* statusByte);
using FnTmo = int (*)(int ud, int timo);
using FnOnl = int (*)(int ud, int online);
using FnLn = int (*)(int ud, int pad, int sad, short* found);
using FnThreadValue = int (*)();
using FnThreadCount = long (*)();

}  // namespace

// The loaded library and the functions found in it, kept in one object because the pointers lead
// into the library that `file` holds.
struct LinuxGpibVisa::Library {
    explicit Library(const std::filesystem::path& path) : file(path) {}

    BackendLibrary file;
    FnDev dev = nullptr;
    FnWrt wrt = nullptr;
    FnRd rd = nullptr;
    FnClr clr = nullptr;
    FnRsp rsp = nullptr;
    FnTmo tmo = nullptr;
    FnOnl onl = nullptr;
    FnLn ln = nullptr;
    FnThreadValue status = nullptr;
    FnThreadValue error = nullptr;
    FnThreadCount count = nullptr;

};

// Handles of the three kinds come from one counter, so a number names one object of one kind and
// close can find the kind by trying each map. Counting starts at 1 because 0 is VI_NULL.
struct LinuxGpibVisa::Objects {
    struct Session {
        // The manager the session was opened on; closing that manager closes the session too.
        ViSession parent = VI_NULL;
        int board = 0;
        int address = 0;
        int descriptor = -1;
        // The time-out as the caller asked for it, not the longer one the board may be using.
        std::uint32_t timeoutMs = kDefaultTimeoutMs;
    };
    struct FindList {
        std::vector<std::string> found;
        // Index in `found` of the name findNext hands out next.
        std::size_t next = 0;
    };
    // Only the keys matter: a handle that is present is an open manager.
    std::map<ViObject, bool> managers;
    std::map<ViObject, Session> sessions;
    std::map<ViObject, FindList> lists;
    ViObject nextHandle = 1;
};

LinuxGpibVisa::LinuxGpibVisa(std::filesystem::path library)
    : path_(std::move(library)), objects_(std::make_unique<Objects>())
{
}

// Takes the descriptors of sessions still open offline, which gives them back to the driver.
// Without a loaded library there can be no session.
LinuxGpibVisa::~LinuxGpibVisa()
{
    if (library_)
        for (const auto& [handle, s] : objects_->sessions)
            library_->onl(s.descriptor, 0);
}

std::size_t LinuxGpibVisa::openObjects() const
{
    return objects_->managers.size() + objects_->sessions.size() + objects_->lists.size();
}

const LinuxGpibVisa::Library& LinuxGpibVisa::library()
{
    if (library_)
        return *library_;
    // Built aside and moved into library_ only when every function is found: resolve throws on a
    // missing one, library_ then stays empty, and the next call starts over instead of using half
    // a table.
    auto lib = std::make_unique<Library>(path_);
    lib->file.resolve(lib->dev, "ibdev");
    lib->file.resolve(lib->wrt, "ibwrt");
    lib->file.resolve(lib->rd, "ibrd");
    lib->file.resolve(lib->clr, "ibclr");
    lib->file.resolve(lib->rsp, "ibrsp");
    lib->file.resolve(lib->tmo, "ibtmo");
    lib->file.resolve(lib->onl, "ibonl");
    lib->file.resolve(lib->ln, "ibln");
    lib->file.resolve(lib->status, "ThreadIbsta");
    lib->file.resolve(lib->error, "ThreadIberr");
    lib->file.resolve(lib->count, "ThreadIbcntl");
    library_ = std::move(lib);
    return *library_;
}

// Picks the first table entry that is long enough: 1000 ms gives code 11 (1000 ms), 2000 ms gives
// code 12 (3000 ms). A value above the last entry ends at code 17, 1000 s.
int LinuxGpibVisa::TimeoutCode(std::uint32_t timeoutMs)
{
    if (timeoutMs == 0)
        return 1;  // VI_TMO_IMMEDIATE: the shortest the board has
    // Starts at 1 because code 0 means no time-out at all.
    for (std::size_t code = 1; code < kTimeoutMs.size(); ++code)
        if (kTimeoutMs[code] >= static_cast<double>(timeoutMs))
            return static_cast<int>(code);
    return static_cast<int>(kTimeoutMs.size() - 1);
}

// Needs library_ loaded, and must follow the board call directly on the same thread, as the next
// call replaces the values. The time-out bit is looked at only when the error bit is set: 0xC000
// is a time-out, 0x4000 alone a success.
ViStatus LinuxGpibVisa::lastStatus() const
{
    const int status = library_->status();
    if ((status & kStatusError) == 0)
        return VI_SUCCESS;
    if ((status & kStatusTimeout) != 0)
        return VI_ERROR_TMO;
    switch (library_->error()) {
    case kErrorAborted: return VI_ERROR_TMO;
    case kErrorNoListener: return VI_ERROR_NLISTENERS;
    case kErrorNotController:
    case kErrorNoBoard: return VI_ERROR_RSRC_NFOUND;
    default: return VI_ERROR_IO;
    }
}

ViStatus LinuxGpibVisa::openDefaultRM(ViSession* rm)
{
    // Loads before a handle is made, so a library that cannot be loaded throws here and leaves no
    // manager behind.
    library();
    *rm = objects_->nextHandle++;
    objects_->managers[*rm] = true;
    return VI_SUCCESS;
}

// With listeners at 5 and 12 and a pattern matching both, the count is 2 and `first` is
// GPIB0::5::INSTR; findNext then gives GPIB0::12::INSTR, and after that VI_ERROR_RSRC_NFOUND. When
// nothing is found no list is made and the handle stays VI_NULL.
ViStatus LinuxGpibVisa::findRsrc(ViSession rm, const std::string& expression, ViFindList* list, std::uint32_t* count,
                                 std::string* first)
{
    *list = VI_NULL;
    *count = 0;
    first->clear();
    if (objects_->managers.count(rm) == 0)
        return VI_ERROR_INV_OBJECT;
    const Library& lib = library();
    Objects::FindList found;
    // Board 0, the one a bench has; address 0 is the board itself.
    for (int address = 1; address <= 30; ++address) {
        const std::string resource = "GPIB0::" + std::to_string(address) + "::INSTR";
        // Tested before the board is asked, so addresses outside the pattern cause no bus traffic.
        if (!matchesResourcePattern(expression, resource))
            continue;
        short listener = 0;
        lib.ln(0, address, kNoSecondaryAddress, &listener);
        if (failed(lastStatus()))
            return VI_ERROR_RSRC_NFOUND;  // no board, or it is not the controller
        if (listener != 0)
            found.found.push_back(resource);
    }
    if (found.found.empty())
        return VI_ERROR_RSRC_NFOUND;
    *count = static_cast<std::uint32_t>(found.found.size());
    *first = found.found.front();
    // The first name has already gone out through `first`.
    found.next = 1;
    *list = objects_->nextHandle++;
    objects_->lists[*list] = std::move(found);
    return VI_SUCCESS;
}

ViStatus LinuxGpibVisa::findNext(ViFindList list, std::string* next)
{
    next->clear();
    const auto it = objects_->lists.find(list);
    if (it == objects_->lists.end())
        return VI_ERROR_INV_OBJECT;
    if (it->second.next >= it->second.found.size())
        return VI_ERROR_RSRC_NFOUND;
    *next = it->second.found[it->second.next++];
    return VI_SUCCESS;
}

ViStatus LinuxGpibVisa::open(ViSession rm, const std::string& resource, std::uint32_t, std::uint32_t, ViSession* vi)
{
    *vi = VI_NULL;
    if (objects_->managers.count(rm) == 0)
        return VI_ERROR_INV_OBJECT;
    const std::optional<GpibResource> target = parseGpibResource(resource);
    if (!target)
        return VI_ERROR_INV_RSRC_NAME;
    const Library& lib = library();
    // The last two arguments turn EOI on for the last byte written and leave end-of-string
    // handling off, so a reply's END does not depend on a character in it.
    const int descriptor =
        lib.dev(target->board, target->primary, kNoSecondaryAddress, TimeoutCode(kDefaultTimeoutMs), 1, 0);
    if (descriptor < 0) {
        const ViStatus status = lastStatus();
        // A negative descriptor is a failure even when the status word shows no error, so success
        // is never returned without a session.
        return failed(status) ? status : VI_ERROR_RSRC_NFOUND;
    }
    *vi = objects_->nextHandle++;
    // timeoutMs is left to its default, the same kDefaultTimeoutMs just given to ibdev; the two
    // must stay equal for getAttribute to tell the truth.
    objects_->sessions[*vi] = {rm, target->board, target->primary, descriptor};
    return VI_SUCCESS;
}

ViStatus LinuxGpibVisa::close(ViObject object)
{
    if (objects_->lists.erase(object) != 0)
        return VI_SUCCESS;
    const auto closeSession = [this](const Objects::Session& s) {
        if (library_)
            library_->onl(s.descriptor, 0);
    };
    if (objects_->managers.erase(object) != 0) {
        // The predicate also takes the descriptor offline, which works because erase_if calls it
        // once for each entry. Sessions of other managers are kept.
        std::erase_if(objects_->sessions, [&](const auto& entry) {
            if (entry.second.parent != object)
                return false;
            closeSession(entry.second);
            return true;
        });
        return VI_SUCCESS;
    }
    const auto it = objects_->sessions.find(object);
    if (it == objects_->sessions.end())
        return VI_ERROR_INV_OBJECT;
    closeSession(it->second);
    objects_->sessions.erase(it);
    return VI_SUCCESS;
}

ViStatus LinuxGpibVisa::getAttribute(ViObject object, ViAttr attribute, ViAttrState* value)
{
    const auto it = objects_->sessions.find(object);
    if (it == objects_->sessions.end())
        return VI_ERROR_INV_OBJECT;
    const Objects::Session& s = it->second;
    switch (attribute) {
    // After setting 2000 this reads back 2000, though the board waits 3000 ms.
    case VI_ATTR_TMO_VALUE: *value = s.timeoutMs; return VI_SUCCESS;
    case VI_ATTR_INTF_TYPE: *value = VI_INTF_GPIB; return VI_SUCCESS;
    case VI_ATTR_INTF_NUM: *value = static_cast<ViAttrState>(s.board); return VI_SUCCESS;
    case VI_ATTR_GPIB_PRIMARY_ADDR: *value = static_cast<ViAttrState>(s.address); return VI_SUCCESS;
    default: return VI_ERROR_NSUP_ATTR;
    }
}

ViStatus LinuxGpibVisa::setAttribute(ViObject object, ViAttr attribute, ViAttrState value)
{
    const auto it = objects_->sessions.find(object);
    if (it == objects_->sessions.end())
        return VI_ERROR_INV_OBJECT;
    if (attribute != VI_ATTR_TMO_VALUE)
        return VI_ERROR_NSUP_ATTR;
    // Checked before the cast to 32 bits, which would otherwise turn 0x100000000 into 0, the
    // immediate time-out.
    if (value > 0xFFFFFFFFu)
        return VI_ERROR_NSUP_ATTR_STATE;
    library().tmo(it->second.descriptor, TimeoutCode(static_cast<std::uint32_t>(value)));
    const ViStatus status = lastStatus();
    // Stored only once the board has taken it, so a refused time-out leaves the old value to be
    // read back.
    if (!failed(status))
        it->second.timeoutMs = static_cast<std::uint32_t>(value);
    return status;
}

ViStatus LinuxGpibVisa::statusDesc(ViObject, ViStatus status, std::string* text)
{
    *text = describeStatus(status);
    return VI_SUCCESS;
}

ViStatus LinuxGpibVisa::clear(ViSession vi)
{
    const auto it = objects_->sessions.find(vi);
    if (it == objects_->sessions.end())
        return VI_ERROR_INV_OBJECT;
    library().clr(it->second.descriptor);
    return lastStatus();
}

ViStatus LinuxGpibVisa::readStb(ViSession vi, std::uint16_t* statusByte)
{
    *statusByte = 0;
    const auto it = objects_->sessions.find(vi);
    if (it == objects_->sessions.end())
        return VI_ERROR_INV_OBJECT;
    char polled = 0;
    library().rsp(it->second.descriptor, &polled);
    const ViStatus status = lastStatus();
    // Through unsigned char, because a plain char may be signed: a status byte of 0xC0 would
    // otherwise widen to 0xFFC0.
    if (!failed(status))
        *statusByte = static_cast<unsigned char>(polled);
    return status;
}

ViStatus LinuxGpibVisa::printLine(ViSession vi, std::string_view command)
{
    const auto it = objects_->sessions.find(vi);
    if (it == objects_->sessions.end())
        return VI_ERROR_INV_OBJECT;
    // The line feed joins the command in one write because EOI goes with the last byte of each
    // write; sent separately, the command would end a byte early. "*idn?" goes out as 6 bytes.
    const std::string message = std::string(command) + "\n";
    library().wrt(it->second.descriptor, message.data(), static_cast<long>(message.size()));
    return lastStatus();
}

ViStatus LinuxGpibVisa::queryLine(ViSession vi, std::string_view command, std::string* reply, std::size_t capacity)
{
    reply->clear();
    const ViStatus written = printLine(vi, command);
    // No read after a failed write: no reply would be due, and the read could wait out the whole
    // time-out.
    if (failed(written))
        return written;
    return readLine(vi, reply, capacity);
}

// A reply of 2500 bytes arrives as 1024, 1024 and 452, the last with END. If a later piece fails,
// its status is returned and what was already kept stays in `reply`.
ViStatus LinuxGpibVisa::readLine(ViSession vi, std::string* reply, std::size_t capacity)
{
    reply->clear();
    const auto it = objects_->sessions.find(vi);
    if (it == objects_->sessions.end())
        return VI_ERROR_INV_OBJECT;
    const Library& lib = library();
    // Read to the END whatever the capacity, so the rest of a long reply never answers a later
    // query.
    char piece[kReadPiece];
    for (;;) {
        lib.rd(it->second.descriptor, piece, static_cast<long>(sizeof piece));
        const ViStatus status = lastStatus();
        if (failed(status))
            return status;
        // A negative count is taken as 0, since the cast to size_t would make it a huge length.
        const auto got = static_cast<std::size_t>(std::max(0L, lib.count()));
        AppendKept(reply, std::string_view(piece, got), capacity);
        // No board call has come since lastStatus, so this is still the read's status word.
        // Stopping on an empty piece keeps the loop from running on when neither data nor END
        // comes.
        if ((lib.status() & kStatusEnd) != 0 || got == 0)
            return VI_SUCCESS;
    }
}

}  // namespace visa
