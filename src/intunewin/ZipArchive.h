#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <zip.h>

namespace IntuneWin {

struct ZipDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
// An archive open through libzip; dropping it without zip_close leaves the file as it was.
using ZipHandle = std::unique_ptr<zip_t, ZipDiscard>;

struct ZipFileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFileHandle = std::unique_ptr<zip_file_t, ZipFileClose>;

// The system error code behind a libzip error: errno where the system said it, ECANCELED
// for a stop, EIO otherwise.
int ZipErrorCode(const zip_error_t* error);
// libzip's text for the error.
std::string ZipErrorText(zip_error_t* error);

// A stretch of a longer piece of work: its bytes start at `base` and run for `span`.
struct ProgressSpan {
    std::uint64_t base = 0;
    std::uint64_t span = 0;
    // Called with the bytes done of the whole work; false stops it.
    std::function<bool(std::uint64_t)> keepGoing;
    // libzip's fraction at which the span's bytes are done. It shares its progress among
    // the entries evenly, whatever their sizes: with a large entry and a small one after
    // it, the large one is done at 0.5.
    double fractionDone = 1.0;
};

// Passes libzip's progress while it writes an archive on as bytes of `span`, asking
// `keepGoing` between pieces and cancelling the write on its false. Registered with the
// archive until it is closed or discarded, so it must live as long as the archive does.
class ZipProgress {
public:
    ZipProgress(zip_t* archive, ProgressSpan span);
    ZipProgress(const ZipProgress&) = delete;
    ZipProgress& operator=(const ZipProgress&) = delete;

    // True once keepGoing said false. libzip asks once more when all is written and then
    // no longer cancels, so the caller must look here too.
    bool Stopped() const { return stopped; }

private:
    static void OnProgress(zip_t* archive, double fraction, void* self);
    static int OnCancel(zip_t* archive, void* self);

    ProgressSpan span;
    double fraction = 0;
    bool stopped = false;
};

}  // namespace IntuneWin
