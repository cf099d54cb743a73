#include "core/Logging.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <iomanip>

#include <boost/filesystem/path.hpp>

#include "core/SecretRedaction.h"
#include "platform/HostFolders.h"
#include "platform/PathEncoding.h"
#include "platform/StandardStreams.h"
#include "platform/StringTable.h"
#include "platform/TextConversion.h"
#include "platform/TrustedPlace.h"
#include "platform/WorkFolder.h"

namespace {

// Constructed during static initialisation, so every run starts a fresh file
// before anything else happens.
CLogging theLog;

bool IsControl(wchar_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// log.txt, then log-2.txt, log-3.txt, ...: one for each run going on at once.
constexpr int kLogFileCount = 64;

std::wstring LogFileName(int number)
{
    return number == 1 ? std::wstring(kLogFileName) : L"log-" + std::to_wstring(number) + L".txt";
}

std::wstring HexEscape(const wchar_t* prefix, unsigned value, int digits)
{
    wchar_t text[16];
    std::swprintf(text, 16, L"%ls%0*X", prefix, digits, value);
    return text;
}

}  // namespace

std::wstring EscapeControlCharacters(std::wstring_view text)
{
    if (std::none_of(text.begin(), text.end(), IsControl))
        return std::wstring(text);
    std::wstring escaped;
    escaped.reserve(text.size());
    for (const wchar_t c : text) {
        if (!IsControl(c))
            escaped.push_back(c);
        else if (c == L'\r')
            escaped.append(L"\\r");
        else if (c == L'\n')
            escaped.append(L"\\n");
        else if (c == L'\t')
            escaped.append(L"\\t");
        else if (c <= 0xFF)
            escaped.append(HexEscape(L"\\x", static_cast<unsigned>(c), 2));
        else
            escaped.append(HexEscape(L"\\u", static_cast<unsigned>(c), 4));
    }
    return escaped;
}

CLogging& GetLogging()
{
    return theLog;
}

CLogging::CLogging() : std::basic_ostringstream<wchar_t>(std::ios_base::out)
{
    // The log is the first file the program opens: standard streams come first.
    Platform::PrepareStandardStreams();
    Platform::UseUtf8ForPaths();
    const std::wstring appData = Platform::CommonAppDataFolder();
    const boost::filesystem::path folder = boost::filesystem::path(appData) / L"Veskor/Zastrel/Log";
    logFilePath = (folder / LogFileName(1)).wstring();
    // No application-data folder at all: no log, rather than one under the current folder.
    if (appData.empty()) {
        unavailable = L"there is no application-data folder (set ProgramData)";
        return;
    }
    // Each folder on the way is made for the user with a mode of its own and checked, so
    // that no other user can put a link or a file of theirs where the log goes.
    Platform::OwnFolders folders =
        Platform::OpenOwnFolders(Platform::NarrowHostText(appData), {"Veskor", "Zastrel", "Log"}, 0755);
    if (!folders.reason.empty()) {
        unavailable = Platform::WidenHostText(folders.reason);
        return;
    }
    // The file is emptied only once this run holds it: a run still writing it keeps it whole.
    for (int number = 1; number <= kLogFileCount; ++number) {
        const std::string name = Platform::NarrowHostText(LogFileName(number));
        fileLock = std::make_unique<Platform::RunLock>(folders.folder, name, 0644, Platform::RunLock::File::Keep);
        const auto state = fileLock->GetState();
        if (state == Platform::RunLock::State::Busy)
            continue;
        const std::wstring path = (folder / LogFileName(number)).wstring();
        if (state == Platform::RunLock::State::Unusable) {
            // Not a file of this run's to write: the reason is told, not another name tried.
            unavailable = path + L": " + Platform::WidenHostText(fileLock->Reason());
            break;
        }
        if (const int error = fileLock->Empty()) {
            unavailable = path + L": " + Platform::WidenHostText(Platform::SystemErrorText(error));
            break;
        }
        logFilePath = path;
        pending = "\xEF\xBB\xBF";
        FlushHeld();
        return;
    }
    if (unavailable.empty())
        unavailable = L"every log file from " + logFilePath + L" on is held by another run";
    fileLock.reset();
}

std::wstring CLogging::FailureNotice() const
{
    if (!unavailable.empty())
        return L"Package generation failed. No log was written: " + unavailable + L".";
    return Platform::LoadFormattedString(Platform::TextId::BuildFailed, logFilePath).value_or(std::wstring());
}

CLogging::~CLogging()
{
    FlushHeld();
}

CLogging& CLogging::operator<<(const char* text)
{
    if (std::strcmp(text, "\n") == 0) {
        WriteLine();
        return *this;
    }
    // Narrow items are written byte for byte; only their C0 controls and DEL are escaped,
    // since their bytes above 0x7F belong to multi-byte characters.
    std::wstring widened;
    for (const char* c = text; *c != '\0'; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte < 0x20 || byte == 0x7F)
            widened.append(EscapeControlCharacters(std::wstring(1, static_cast<wchar_t>(byte))));
        else
            widened.push_back(static_cast<wchar_t>(byte));
    }
    static_cast<std::wostream&>(*this) << RedactPkcs11Secrets(widened) << L' ';
    return *this;
}

CLogging& CLogging::operator<<(const std::wstring& text)
{
    // A key on a token may carry its PIN: no item reaches the file with it.
    static_cast<std::wostream&>(*this) << EscapeControlCharacters(RedactPkcs11Secrets(text)) << L' ';
    return *this;
}

CLogging& CLogging::operator<<(const int& value)
{
    static_cast<std::wostream&>(*this) << value << L' ';
    return *this;
}

std::wstring CLogging::WriteLine()
{
    std::wstring text = str();
    str(std::wstring());
    WriteStamped(text, false);
    text.erase(text.find_last_not_of(L' ') + 1);
    return text;
}

void CLogging::WriteLastLine(const std::wstring& text)
{
    WriteStamped(EscapeControlCharacters(RedactPkcs11Secrets(text)) + L' ', true);
}

void CLogging::WriteStamped(const std::wstring& text, bool last)
{
    const std::lock_guard hold(fileMutex);
    if (closed)
        return;
    // Lines come many a second: the stamp is made once a second.
    const std::time_t time = std::time(nullptr);
    if (time != stampTime) {
        std::tm local{};
        localtime_r(&time, &local);
        std::wostringstream made;
        made.fill(L'0');
        made << local.tm_year + 1900 << L'/' << std::setw(2) << local.tm_mon + 1 << L'/' << std::setw(2)
             << local.tm_mday << L' ' << std::setw(2) << local.tm_hour << L':' << std::setw(2) << local.tm_min << L':'
             << std::setw(2) << local.tm_sec;
        stamp = made.str();
        narrowStamp = Platform::NarrowHostText(stamp) + ' ';
        stampTime = time;
    }
    // Text mode on Windows turns the newline into CR LF; here the pair is written as is.
    if (fileLock) {
        pending += narrowStamp;
        pending += Platform::NarrowHostText(text);
        pending += "\r\n";
    }
    closed = last;
    // Only the program's thread batches: the last line, from another, is flushed without asking.
    if (last || batches == 0 || std::chrono::steady_clock::now() - lastFlush >= kBatchTime)
        FlushHeld();
}

void CLogging::Flush()
{
    const std::lock_guard hold(fileMutex);
    FlushHeld();
}

void CLogging::FlushHeld()
{
    if (fileLock && !pending.empty())
        Platform::WriteAll(fileLock->Descriptor(), pending.data(), pending.size());
    pending.clear();
    lastFlush = std::chrono::steady_clock::now();
}

std::wstring CLogging::GetLogFilePath() const
{
    return logFilePath;
}
