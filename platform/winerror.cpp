#include "platform/winerror.h"

#include <cstdio>

namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD code) { t_lastError = code; }

namespace tessary {

std::string ErrorCodeText(DWORD code)
{
    struct Row {
        DWORD code;
        const char* text;
    };
    static const Row rows[] = {
        {ERROR_SUCCESS, "the operation completed"},
        {ERROR_INVALID_FUNCTION, "the function is not supported by this device"},
        {ERROR_FILE_NOT_FOUND, "the file was not found"},
        {ERROR_PATH_NOT_FOUND, "the folder was not found"},
        {ERROR_TOO_MANY_OPEN_FILES, "too many files are open"},
        {ERROR_ACCESS_DENIED, "access is denied or the device is in use"},
        {ERROR_INVALID_HANDLE, "the handle is not valid"},
        {ERROR_NOT_ENOUGH_MEMORY, "not enough memory"},
        {ERROR_OUTOFMEMORY, "not enough memory"},
        {ERROR_GEN_FAILURE, "the device does not work"},
        {ERROR_SHARING_VIOLATION, "the file is in use"},
        {ERROR_NOT_SUPPORTED, "the request is not supported"},
        {ERROR_DEV_NOT_EXIST, "the device does not exist"},
        {ERROR_ALREADY_EXISTS, "the file already exists"},
        {ERROR_INVALID_PARAMETER, "a parameter is not valid"},
        {ERROR_BROKEN_PIPE, "the other end of the line is gone"},
        {ERROR_DISK_FULL, "the disk is full"},
        {ERROR_INSUFFICIENT_BUFFER, "the buffer is too small"},
        {ERROR_FILENAME_EXCED_RANGE, "the file name is too long"},
        {ERROR_MORE_DATA, "more data is available"},
        {ERROR_NO_MORE_ITEMS, "no more items"},
        {ERROR_IO_PENDING, "the operation is in progress"},
        {ERROR_CANTWRITE, "the registry store cannot be written"},
        {ERROR_KEY_DELETED, "the registry key was deleted"},
        {ERROR_TIMEOUT, "the operation timed out"},
    };
    for (const auto& row : rows) {
        if (row.code == code) {
            char text[96];
            std::snprintf(text, sizeof text, "%s (%u)", row.text, code);
            return text;
        }
    }
    char text[32];
    std::snprintf(text, sizeof text, "error %u", code);
    return text;
}

}  // namespace tessary
