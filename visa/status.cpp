/*
 * Turns a VISA status into fixed text by searching a constant table, with a hexadecimal fallback
 * for the rest. StreamVisa::statusDesc hands this text out for backends that have no library to
 * ask.
 */
#include "visa/status.h"

#include <cstdio>

namespace visa {

std::string describeStatus(ViStatus status)
{
    struct Text {
        ViStatus status;
        const char* text;
    };
    // A status constant without a row here still gets a text, but only its number:
    // VI_WARN_UNKNOWN_STATUS comes out as "Unknown VISA status 0x3FFF0085."
    static constexpr Text texts[] = {
        {VI_SUCCESS, "VI_SUCCESS: The operation completed."},
        {VI_SUCCESS_MAX_CNT, "VI_SUCCESS_MAX_CNT: The read stopped because the buffer was full."},
        {VI_ERROR_SYSTEM_ERROR, "VI_ERROR_SYSTEM_ERROR: The VISA system failed."},
        {VI_ERROR_INV_OBJECT, "VI_ERROR_INV_OBJECT: The session or object is not valid."},
        {VI_ERROR_RSRC_LOCKED, "VI_ERROR_RSRC_LOCKED: Another session holds a lock on the resource."},
        {VI_ERROR_INV_EXPR, "VI_ERROR_INV_EXPR: The search expression is not valid."},
        {VI_ERROR_RSRC_NFOUND, "VI_ERROR_RSRC_NFOUND: No resource matches, or the resource is not present."},
        {VI_ERROR_INV_RSRC_NAME, "VI_ERROR_INV_RSRC_NAME: The resource name is not valid."},
        {VI_ERROR_TMO, "VI_ERROR_TMO: The time-out expired before the operation completed."},
        {VI_ERROR_NSUP_ATTR, "VI_ERROR_NSUP_ATTR: The session does not have this attribute."},
        {VI_ERROR_NSUP_ATTR_STATE, "VI_ERROR_NSUP_ATTR_STATE: The attribute cannot take this value."},
        {VI_ERROR_ABORT, "VI_ERROR_ABORT: The operation was aborted."},
        {VI_ERROR_IO, "VI_ERROR_IO: The operation failed with an I/O error."},
        {VI_ERROR_NSUP_OPER, "VI_ERROR_NSUP_OPER: The resource does not support this operation."},
        {VI_ERROR_NLISTENERS, "VI_ERROR_NLISTENERS: No device is listening at this address."},
        {VI_ERROR_LIBRARY_NFOUND, "VI_ERROR_LIBRARY_NFOUND: A library that VISA needs could not be loaded."},
        {VI_ERROR_CONN_LOST, "VI_ERROR_CONN_LOST: The connection of this session was lost."},
    };
    for (const Text& t : texts) {
        if (t.status == status)
            return t.text;
    }
    char unknown[64];
    // The cast keeps the bits of a negative status and gives %X the unsigned argument it requires:
    // -1073807360 prints as BFFF0000. The text is 31 characters at most, so the buffer cannot
    // truncate it.
    std::snprintf(unknown, sizeof unknown, "Unknown VISA status 0x%08X.", static_cast<unsigned>(status));
    return unknown;
}

}  // namespace visa
