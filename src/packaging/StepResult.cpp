#include "packaging/StepResult.h"

#include <boost/filesystem/exception.hpp>
#include <boost/filesystem/path.hpp>

#include "platform/TextConversion.h"

StepResult StepResult::Failure(std::wstring line, const std::vector<std::wstring>& toolLines)
{
    for (std::size_t shown = 0; shown < toolLines.size() && shown < kToolLines; ++shown)
        line += L"\n" + toolLines[shown];
    return StepResult(std::move(line));
}

const std::wstring& StepResult::Reason() const
{
    static const std::wstring none;
    return reason ? *reason : none;
}

namespace {

StepResult Described(CLogging& log, const boost::filesystem::filesystem_error& error)
{
    return LogFailure(log, "Boost file system error:", Platform::WidenHostText(error.what()));
}

boost::system::error_code SystemError(int error)
{
    return boost::system::error_code(error, boost::system::system_category());
}

}  // namespace

std::wstring FileSystemErrorText(const char* operation, const boost::filesystem::path& path,
                                 const boost::system::error_code& error)
{
    return Platform::WidenHostText(boost::filesystem::filesystem_error(operation, path, error).what());
}

StepResult FileSystemFailure(CLogging& log, const char* operation, const boost::filesystem::path& path,
                             const boost::system::error_code& error)
{
    return Described(log, boost::filesystem::filesystem_error(operation, path, error));
}

StepResult FileSystemFailure(CLogging& log, const char* operation, const boost::filesystem::path& path, int error)
{
    return FileSystemFailure(log, operation, path, SystemError(error));
}

StepResult FileSystemFailure(CLogging& log, const char* operation, const boost::filesystem::path& from,
                             const boost::filesystem::path& to, int error)
{
    return Described(log, boost::filesystem::filesystem_error(operation, from, to, SystemError(error)));
}
