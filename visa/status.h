#pragma once

#include <cstdint>
#include <string>

namespace visa {

// Types and values of the VISA instrument I/O standard, as far as this program uses them.
using ViStatus = std::int32_t;
using ViSession = std::uint32_t;
using ViObject = ViSession;
using ViFindList = ViSession;
using ViAttr = std::uint32_t;
using ViAttrState = std::uint64_t;

inline constexpr ViSession VI_NULL = 0;

namespace detail {
constexpr ViStatus fromCode(std::uint32_t code) { return static_cast<ViStatus>(code); }
}  // namespace detail

inline constexpr ViStatus VI_SUCCESS = 0;
inline constexpr ViStatus VI_SUCCESS_MAX_CNT = detail::fromCode(0x3FFF0006u);
inline constexpr ViStatus VI_WARN_UNKNOWN_STATUS = detail::fromCode(0x3FFF0085u);
inline constexpr ViStatus VI_ERROR_SYSTEM_ERROR = detail::fromCode(0xBFFF0000u);
inline constexpr ViStatus VI_ERROR_INV_OBJECT = detail::fromCode(0xBFFF000Eu);
inline constexpr ViStatus VI_ERROR_RSRC_LOCKED = detail::fromCode(0xBFFF000Fu);
inline constexpr ViStatus VI_ERROR_INV_EXPR = detail::fromCode(0xBFFF0010u);
inline constexpr ViStatus VI_ERROR_RSRC_NFOUND = detail::fromCode(0xBFFF0011u);
inline constexpr ViStatus VI_ERROR_INV_RSRC_NAME = detail::fromCode(0xBFFF0012u);
inline constexpr ViStatus VI_ERROR_TMO = detail::fromCode(0xBFFF0015u);
inline constexpr ViStatus VI_ERROR_NSUP_ATTR = detail::fromCode(0xBFFF001Du);
inline constexpr ViStatus VI_ERROR_NSUP_ATTR_STATE = detail::fromCode(0xBFFF001Eu);
inline constexpr ViStatus VI_ERROR_ABORT = detail::fromCode(0xBFFF0030u);
inline constexpr ViStatus VI_ERROR_IO = detail::fromCode(0xBFFF003Eu);
inline constexpr ViStatus VI_ERROR_NSUP_OPER = detail::fromCode(0xBFFF0067u);
inline constexpr ViStatus VI_ERROR_NLISTENERS = detail::fromCode(0xBFFF005Fu);
inline constexpr ViStatus VI_ERROR_LIBRARY_NFOUND = detail::fromCode(0xBFFF009Eu);
inline constexpr ViStatus VI_ERROR_CONN_LOST = detail::fromCode(0xBFFF00A6u);

inline constexpr ViAttr VI_ATTR_TMO_VALUE = 0x3FFF001Au;
inline constexpr ViAttr VI_ATTR_INTF_TYPE = 0x3FFF0171u;
inline constexpr ViAttr VI_ATTR_GPIB_PRIMARY_ADDR = 0x3FFF0172u;
inline constexpr ViAttr VI_ATTR_INTF_NUM = 0x3FFF0176u;

inline constexpr ViAttrState VI_INTF_GPIB = 1;
inline constexpr ViAttrState VI_INTF_TCPIP = 6;

// viFlush masks: VI_READ_BUF drops the read buffer and, when the message in it had not ended,
// reads the device on to the message's END and drops that too.
inline constexpr std::uint16_t VI_READ_BUF = 1;
inline constexpr std::uint16_t VI_WRITE_BUF = 2;
inline constexpr std::uint16_t VI_READ_BUF_DISCARD = 4;
inline constexpr std::uint16_t VI_WRITE_BUF_DISCARD = 8;
inline constexpr std::uint32_t VI_NO_LOCK = 0;
inline constexpr std::uint32_t VI_TMO_IMMEDIATE = 0;
// What a session's time-out is when nobody sets it.
inline constexpr std::uint32_t kDefaultTimeoutMs = 2000;

// Buffer sizes of the standard's calls: a resource descriptor, a status description.
inline constexpr std::size_t VI_FIND_BUFLEN = 256;
inline constexpr std::size_t kStatusDescLength = 256;

// Errors are negative, warnings positive, success zero.
constexpr bool failed(ViStatus status) { return status < VI_SUCCESS; }

// The standard's meaning of a status, in our own words; used where a backend has no text of its own.
std::string describeStatus(ViStatus status);

}  // namespace visa
