#include "platform/FileAccess.h"

#include <unistd.h>

#include <cerrno>

#include "platform/TextConversion.h"

namespace Platform {

int AccessError(const std::wstring& path, Access access)
{
    const int mode = access == Access::Read ? R_OK : W_OK | X_OK;
    return ::access(NarrowHostText(path).c_str(), mode) == 0 ? 0 : errno;
}

}  // namespace Platform
