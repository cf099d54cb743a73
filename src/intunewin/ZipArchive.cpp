#include "intunewin/ZipArchive.h"

#include <algorithm>
#include <cerrno>

namespace IntuneWin {

int ZipErrorCode(const zip_error_t* error)
{
    // zip_error_* take a pointer to non-const for no reason of their own.
    auto* mutableError = const_cast<zip_error_t*>(error);
    if (zip_error_code_zip(mutableError) == ZIP_ER_CANCELLED)
        return ECANCELED;
    if (zip_error_system_type(mutableError) == ZIP_ET_SYS && zip_error_code_system(mutableError) != 0)
        return zip_error_code_system(mutableError);
    return EIO;
}

std::string ZipErrorText(zip_error_t* error)
{
    return zip_error_strerror(error);
}

ZipProgress::ZipProgress(zip_t* archive, ProgressSpan span) : span(std::move(span))
{
    // libzip reports progress when it moved by this fraction, and asks whether to cancel
    // at each of its pieces.
    constexpr double kPrecision = 0.001;
    zip_register_progress_callback_with_state(archive, kPrecision, &ZipProgress::OnProgress, nullptr, this);
    zip_register_cancel_callback_with_state(archive, &ZipProgress::OnCancel, nullptr, this);
}

void ZipProgress::OnProgress(zip_t*, double fraction, void* self)
{
    static_cast<ZipProgress*>(self)->fraction = fraction;
}

int ZipProgress::OnCancel(zip_t*, void* self)
{
    auto& progress = *static_cast<ZipProgress*>(self);
    const auto& span = progress.span;
    const double share = std::min(1.0, progress.fraction / span.fractionDone);
    const auto done = span.base + static_cast<std::uint64_t>(share * static_cast<double>(span.span));
    progress.stopped = progress.stopped || !span.keepGoing(done);
    return progress.stopped ? 1 : 0;
}

}  // namespace IntuneWin
